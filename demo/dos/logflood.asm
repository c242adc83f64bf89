; A hostile program (.COM) that makes the engine print: it mounts the system's read-only /usr
; as E: through the engine's own MOUNT, creates E:\ABCDEFGH.TXT CREATES times (each failure a
; line of the engine's log, about 50 bytes), then makes the engine end with an error of its own.
org 100h
  mov sp, stack_top
  mov bx, (stack_top - $$ + 100h + 15) / 16
  mov ah, 4Ah
  int 21h
  mov [block + 4], cs
  mov [block + 8], cs
  mov [block + 12], cs
  mov ax, 4B00h
  mov dx, mount
  mov bx, block
  int 21h
  push cs
  pop ds
  mov word [left], CREATES & 0FFFFh
  mov word [left + 2], CREATES >> 16
again:
  mov ax, [left]
  or ax, [left + 2]
  jz done
  sub word [left], 1
  sbb word [left + 2], 0
  mov ah, 3Ch
  xor cx, cx
  mov dx, name
  int 21h
  jc again
  mov bx, ax                    ; made after all: closed, and on
  mov ah, 3Eh
  int 21h
  jmp again
done:
  mov ax, 33F0h                 ; a call the engine does not know: it ends
  int 21h
  mov ax, 4C00h
  int 21h
mount db 'Z:\MOUNT.COM', 0
tail db 7, ' E /usr', 0Dh
block dw 0, tail, 0, 5Ch, 0, 6Ch, 0
name db 'E:\ABCDEFGH.TXT', 0
left dw 0, 0
  times 256 db 0
stack_top:
