; A program (.COM) that writes through the BIOS (INT 10h) on a page it clears first (service
; 06h): a line in white on red at row 3, column 5 (service 09h, one character at a time), a line
; by teletype (service 0Eh) below it, and then waits for a key through the BIOS before it ends.
org 100h
  mov ax, 0600h
  mov bh, 07h
  xor cx, cx
  mov dx, 184Fh
  int 10h
  mov si, red_text
  mov dl, 4
.red:
  lodsb
  cmp al, 0
  je .teletype
  push ax
  mov ah, 2
  xor bh, bh
  mov dh, 2
  int 10h
  pop ax
  mov ah, 9
  xor bh, bh
  mov bl, 4Fh
  mov cx, 1
  int 10h
  inc dl
  jmp .red
.teletype:
  mov ah, 2
  xor bh, bh
  mov dx, 0404h
  int 10h
  mov si, plain_text
.plain:
  lodsb
  cmp al, 0
  je .key
  mov ah, 0Eh
  xor bh, bh
  int 10h
  jmp .plain
.key:
  xor ah, ah
  int 16h
  mov ax, 4C00h
  int 21h

red_text db 'Achtung: Diskette 2 einlegen', 0
plain_text db 'Weiter mit einer Taste', 0
