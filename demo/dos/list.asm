; A program (.COM) that lists the current directory's files (FindFirst and FindNext of *.*) on
; standard output, one name a line, and ends with errorlevel 0.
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
  mov ax, 4C00h
  int 21h
pattern db '*.*', 0
line_end db 13, 10
