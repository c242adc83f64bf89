; The text copy: what the program writes to the console through DOS, appended to a file of the
; private drive (the line is too slow for it), two files in turn so that neither grows beyond
; OUTPUT_LIMIT: a file full is closed, the host told its length ('Y') and the other written,
; once the host has read it and said so ('F'). Without a file the copy goes over the line.

; CX bytes at DS:SI: the text copy, when the host wants it. Called where DOS may be called.
copy_output:
  test byte [cs:view_flags], VIEW_TEXT
  jz .out
  push cx
  push si
  cmp word [cs:output_handle], 0FFFFh
  je .line
  call file_output
  jnc .done
.line:
  call send_output
.done:
  pop si
  pop cx
.out:
  ret

; CX bytes at DS:SI into the output file, written out, so the host can read them at once. CF set
; when the file failed: it is given up, and SI and CX are left at what it did not take.
file_output:
  push ax
  push bx
  push dx
  push es
  push bp
  mov ah, 51h                   ; the file is the agent's: its PSP, while it is written
  call dos
  mov bp, bx
  mov bx, cs
  mov ah, 50h
  call dos
  ; DOS keeps the stack of each call in the current PSP, and returns there from the EXEC of the
  ; running program: the agent's own is kept
  mov ax, [cs:2Eh]
  mov [cs:exec_stack], ax
  mov ax, [cs:30h]
  mov [cs:exec_stack+2], ax
.more:
  jcxz .written
  mov ax, OUTPUT_LIMIT
  sub ax, [cs:output_length]
  jnz .room
  call next_output_file
  jc .failed
  jmp .more
.room:
  cmp ax, cx
  jbe .part
  mov ax, cx
.part:
  push cx
  mov cx, ax
  mov dx, si
  mov bx, [cs:output_handle]
  mov ah, 40h
  call dos
  pop cx
  jc .failed
  add [cs:output_length], ax
  add si, ax
  sub cx, ax
  test ax, ax
  jz .failed                    ; the drive is full
  ; the engine's commit does nothing; a seek writes out what its file holds back
  push cx
  xor cx, cx
  xor dx, dx
  mov ax, 4201h
  call dos
  pop cx
  jmp .more
.written:
  clc
  jmp .out
.failed:
  mov word [cs:output_handle], 0FFFFh
  stc
.out:
  pushf
  mov ax, [cs:exec_stack]
  mov [cs:2Eh], ax
  mov ax, [cs:exec_stack+2]
  mov [cs:30h], ax
  mov bx, bp
  mov ah, 50h
  call dos
  popf
  pop bp
  pop es
  pop dx
  pop bx
  pop ax
  ret

; The file in use is full: the other one, once the host has read it, is emptied and written
; from its start, then the host is told the length of the full one. Both stay open for the run
; of the machine.
next_output_file:
  push ax
  push bx
  push cx
  push dx
.wait:
  cmp byte [cs:output_other_free], 0
  jne .free
  sti
  call kick_tx
  hlt
  jmp .wait
.free:
  mov bl, [cs:output_file]
  xor bh, bh
  xor bl, 1
  shl bx, 1
  mov bx, [cs:output_handles+bx]
  xor cx, cx
  xor dx, dx
  mov ax, 4200h
  call dos
  jc .out
  mov ah, 40h                   ; nothing written: the file ends here
  call dos
  jc .out
  mov byte [cs:output_other_free], 0
  xchg bx, [cs:output_handle]
  mov al, [cs:output_file]
  mov [cs:output_ended], al
  mov ax, [cs:output_length]
  mov [cs:output_ended+1], ax
  push si
  push ds
  push cs
  pop ds
  mov si, output_ended
  FIXED_FRAME AGENT_OUTPUT_ENDED ; the file, its length
  call send_frame
  pop ds
  pop si
  xor byte [cs:output_file], 1
  mov word [cs:output_length], 0
  clc
.out:
  pop dx
  pop cx
  pop bx
  pop ax
  ret

; DOS itself, past every hook.
dos:
  pushf
  call far [cs:old21]
  ret

exec_stack dd 0
output_handle dw 0FFFFh         ; the one written
output_handles dw 0FFFFh, 0FFFFh
output_file db 0                ; the file written: 0 or 1
output_length dw 0
output_other_free db 1          ; the host has read the other file
output_ended times 3 db 0
output_name db '?:\OUT'
output_digit db '0', '.TXT', 0

; At the start, DOS's safe point: both files created on the drive the agent was started from,
; which is the private one; the first in use.
open_output:
  push ax
  push cx
  push dx
  push di
  push es
  mov es, [2Ch]
  xor di, di
.scan:
  cmp word [es:di], 0
  je .found
  inc di
  jmp .scan
.found:
  mov al, [es:di+4]
  mov [output_name], al
  mov dx, output_name
  call open_output_file
  jc .out
  mov [output_handles], ax
  mov byte [output_digit], '1'
  call open_output_file
  jc .out
  mov [output_handles+2], ax
  mov ax, [output_handles]
  mov [output_handle], ax
.out:
  pop es
  pop di
  pop dx
  pop cx
  pop ax
  ret

; The file named at DX created empty and opened for the agent alone: the programs it runs do
; not share it, so they have all their handles and cannot write to it. AX the handle, CF on
; failure.
open_output_file:
  push bx
  push cx
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .out
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov ax, 3DC2h                 ; read and write, shared, not inherited
  int 21h
.out:
  pop cx
  pop bx
  ret
