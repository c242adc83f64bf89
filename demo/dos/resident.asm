; A program (.COM) that stays resident, as a driver loaded by one program for the next: when a
; copy of it is resident already (INT 60h leads to its mark) it ends with errorlevel 7, else it
; takes INT 60h and ends resident with errorlevel 0.
org 100h
  jmp start
mark db 'EINRICHT-RESIDENT'
mark_length equ $ - mark
resident:
  iret
resident_end:

start:
  mov ax, 3560h
  int 21h
  mov di, bx
  sub di, mark_length
  mov si, mark
  mov cx, mark_length
  cld
  repe cmpsb
  je .seen
  mov dx, resident
  mov ax, 2560h
  int 21h
  mov dx, resident_end - $$ + 100h + 15
  shr dx, 4
  mov ax, 3100h
  int 21h
.seen:
  mov ax, 4C07h
  int 21h
