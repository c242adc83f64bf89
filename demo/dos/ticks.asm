; A program (.COM) that times 91 BIOS ticks (5 seconds of DOS's clock) by asking the BIOS for the
; time of day (INT 1Ah) again and again, busy as a program counting down is; assembled with
; -DHALT it rests (HLT) between its questions.
org 100h
  xor ah, ah
  int 1Ah
  mov [start], dx
.again:
%ifdef HALT
  hlt
%endif
  xor ah, ah
  int 1Ah
  sub dx, [start]
  cmp dx, 91
  jb .again
  mov ax, 4C00h
  int 21h
start dw 0
