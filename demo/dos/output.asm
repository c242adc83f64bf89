; A program (.COM) that writes BLOCKS blocks of BLOCK (at most 60000) letters x to its standard
; output, for the tests and benchmarks of large output; ends with errorlevel 0.
org 100h
  mov cx, BLOCK
  mov di, buffer
  mov al, 'x'
  rep stosb
  mov si, BLOCKS
next:
  mov ah, 40h
  mov bx, 1
  mov cx, BLOCK
  mov dx, buffer
  int 21h
  dec si
  jnz next
  mov ax, 4C00h
  int 21h
buffer:
