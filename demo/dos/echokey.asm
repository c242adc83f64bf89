; A program (.COM) that echoes each key it reads through the BIOS by teletype, until Esc.
org 100h
.key:
  xor ah, ah
  int 16h
  cmp al, 27
  je .end
  mov ah, 0Eh
  xor bh, bh
  int 10h
  jmp .key
.end:
  mov ax, 4C00h
  int 21h
