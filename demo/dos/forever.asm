; A program (.COM) that never ends and reads no key: it counts in the top left corner of the
; screen for ever.
org 100h
  mov ax, 0B800h
  mov es, ax
.again:
  inc byte [es:0]
  jmp .again
