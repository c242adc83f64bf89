; A program (.COM) that says so and ends with errorlevel 3.
org 100h
  mov dx, text
  mov ah, 9
  int 21h
  mov ax, 4C03h
  int 21h
text db 'Fehlerstufe 3, wie gew', 81h, 'nscht', 13, 10, '$'
