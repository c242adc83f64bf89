; A program (.COM) that waits for a key through the BIOS, as many DOS programs do; without a
; keyboard it waits for ever.
org 100h
  mov dx, text
  mov ah, 9
  int 21h
  xor ah, ah
  int 16h
  mov ax, 4C00h
  int 21h
text db 'Bitte eine Taste dr', 81h, 'cken', 13, 10, '$'
