; A program (.COM) that writes, through DOS to its standard output, what would take a terminal
; over: a window title (OSC 0), a clipboard write (OSC 52), the alternate screen and mouse
; reports switched on; then a line of its own.
org 100h
  mov ah, 40h
  mov bx, 1
  mov cx, text_length
  mov dx, text
  int 21h
  mov ax, 4C00h
  int 21h
text db 1Bh, ']0;UEBERNOMMEN', 7
  db 1Bh, ']52;c;aGFsbG8=', 7
  db 1Bh, '[?1049h', 1Bh, '[?1000h'
  db 'fertig', 0Dh, 0Ah
text_length equ $ - text
