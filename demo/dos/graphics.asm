; A program (.COM) that shows graphics (mode 13h, a line of pixels) until a key is typed (BIOS),
; then in text mode 3 asks "Weiter (J/N)?" through DOS and ends with errorlevel 0 for J, 1 for
; anything else.
org 100h
  mov ax, 13h
  int 10h
  mov ax, 0A000h
  mov es, ax
  mov di, 100 * 320
  mov cx, 320
  mov al, 14
  rep stosb
  xor ah, ah
  int 16h
  mov ax, 3
  int 10h
  mov dx, question
  mov ah, 9
  int 21h
  mov ah, 1
  int 21h
  or al, 20h
  cmp al, 'j'
  jne .no
  mov ax, 4C00h
  int 21h
.no:
  mov ax, 4C01h
  int 21h
question db 'Weiter (J/N)? $'
