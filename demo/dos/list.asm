; A program (.COM) that lists the current directory's files (FindFirst and FindNext of *.*) on
; standard output, one name a line, and ends with errorlevel 0. Built with FREE, it then writes
; a line of its drive's free space as DOS tells it (function 36h): "free CLUSTERS of TOTAL
; clusters of SECTORS x BYTES".
org 100h
  mov dx, pattern
  xor cx, cx
  mov ah, 4Eh
.next:
  int 21h
  jc .done
  mov si, 80h+1Eh               ; the name in the DTA, NUL-terminated
  mov dx, si
  xor cx, cx
.measure:
  cmp byte [si], 0
  je .measured
  inc si
  inc cx
  jmp .measure
.measured:
  mov bx, 1
  mov ah, 40h
  int 21h
  mov dx, line_end
  mov cx, 2
  mov bx, 1
  mov ah, 40h
  int 21h
  mov ah, 4Fh
  jmp .next
.done:
%ifdef FREE
  mov ah, 36h
  xor dl, dl                    ; the current drive
  int 21h
  push dx
  push cx
  push ax
  push bx
  mov dx, free_text
  call text
  pop ax                        ; free clusters
  call number
  mov dx, of_text
  call text
  pop cx
  pop ax
  pop dx
  push ax
  push cx
  mov ax, dx                    ; total clusters
  call number
  mov dx, clusters_text
  call text
  pop ax                        ; sectors a cluster
  call number
  mov dx, times_text
  call text
  pop ax                        ; bytes a sector
  call number
  mov dx, line_end
  mov cx, 2
  mov bx, 1
  mov ah, 40h
  int 21h
%endif
  mov ax, 4C00h
  int 21h

%ifdef FREE
; Writes the '$'-ended text at DX.
text:
  mov ah, 09h
  int 21h
  ret

; Writes AX in decimal.
number:
  mov bx, 10
  xor cx, cx
.divide:
  xor dx, dx
  div bx
  push dx
  inc cx
  test ax, ax
  jnz .divide
.write:
  pop dx
  add dl, '0'
  mov ah, 02h
  int 21h
  loop .write
  ret

free_text db 'free $'
of_text db ' of $'
clusters_text db ' clusters of $'
times_text db ' x $'
%endif
pattern db '*.*', 0
line_end db 13, 10
