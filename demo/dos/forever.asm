; A program (.COM) that never ends and reads no key: it counts in the top left corner of the
; screen for ever, or, assembled with -DSILENT, shows nothing while it loops. Assembled with
; -DPOLL it looks for Esc between its counting, as a busy program that may be stopped does
; (INT 16h AH 01h), and ends when it finds it.
org 100h
  mov ax, 0B800h
  mov es, ax
.again:
%ifndef SILENT
  inc byte [es:0]
%endif
%ifdef POLL
  mov ah, 1
  int 16h
  jz .again
  xor ah, ah
  int 16h
  cmp al, 27
  jne .again
  mov ax, 4C00h
  int 21h
%else
  jmp .again
%endif
