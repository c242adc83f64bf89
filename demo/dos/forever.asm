; A program (.COM) that never ends and reads no key: it counts in the top left corner of the
; screen for ever, or, assembled with -DSILENT, shows nothing while it loops.
org 100h
  mov ax, 0B800h
  mov es, ax
.again:
%ifndef SILENT
  inc byte [es:0]
%endif
  jmp .again
