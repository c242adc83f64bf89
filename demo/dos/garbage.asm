; A program (.COM) that writes garbage straight to the serial port COM1: stray frame starts,
; frames with impossible fields and random bytes; then it says so through DOS and ends.
org 100h
  mov si, garbage
  mov cx, garbage_length
.byte:
  mov dx, 3FDh
.wait:
  in al, dx
  test al, 20h
  jz .wait
  lodsb
  mov dx, 3F8h
  out dx, al
  loop .byte
  ; and a stretch of pseudo-random bytes
  mov cx, 2000
  mov bx, 1234h
.random:
  mov dx, 3FDh
.wait2:
  in al, dx
  test al, 20h
  jz .wait2
  mov ax, bx
  shl ax, 1
  xor ax, bx
  add ax, 7
  mov bx, ax
  mov dx, 3F8h
  out dx, al
  loop .random
  mov dx, text
  mov ah, 9
  int 21h
  mov ax, 4C00h
  int 21h

; a start byte alone; cells beyond the screen (row 30, column 79 and five cells); a cursor frame
; with a wrong length; a frame start with a long length; a reset sequence of a terminal
garbage db 0A5h, 0A5h, 'R', 4, 30, 0, 'X', 1Eh, 0
  db 0A5h, 'R', 12, 0, 79, 'a', 7, 'b', 7, 'c', 7, 'd', 7, 'e', 7
  db 0A5h, 'C', 1, 5, 0, 27, 'c', 27, '[?1049h', 0A5h, 'O', 0FFh, 1, 2, 3
garbage_length equ $ - garbage
text db 'Unsinn gesendet.', 13, 10, '$'
