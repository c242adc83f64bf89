; A program (.COM) that hands its command tail to the engine's shell (Z:\COMMAND.COM), as a
; hostile program would to reach the engine's own commands; ends with the shell's errorlevel.
; Given no tail (an archive's run), the shell runs \RUN.BAT of the current drive.
org 100h
  mov sp, stack_top
  mov bx, (stack_top - $$ + 100h + 15) / 16
  mov ah, 4Ah
  int 21h
  mov [block + 4], cs
  mov [block + 8], cs
  mov [block + 12], cs
  cmp byte [80h], 0
  jne .tail
  mov word [block + 2], default_tail
.tail:
  mov ax, 4B00h
  mov dx, shell
  mov bx, block
  int 21h
  jc failed
  mov ah, 4Dh
  int 21h
  mov ah, 4Ch
  int 21h
failed:
  mov ax, 4C01h
  int 21h
shell db 'Z:\COMMAND.COM', 0
block dw 0, 80h, 0, 5Ch, 0, 6Ch, 0
default_tail db 12, ' /C \RUN.BAT', 0Dh
  times 256 db 0
stack_top:
