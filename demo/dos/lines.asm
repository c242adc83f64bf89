; A program (.COM) that writes COUNT numbered lines ("Zeile 00001"), through DOS's function 40h,
; or 09h with -DDOLLAR, or 02h a character at a time with -DCHARS; then it waits for a key through
; the BIOS (not with -DNOWAIT) and ends with errorlevel 0. For the tests and the benchmarks of
; much output: every line must arrive.
org 100h
  mov word [number], 1
next:
  mov ax, [number]
  mov di, digits+4
  mov bx, 10
  mov cx, 5
.digit:
  xor dx, dx
  div bx
  add dl, '0'
  mov [di], dl
  dec di
  loop .digit
%ifdef DOLLAR
  mov dx, line
  mov ah, 9
  int 21h
%elifdef CHARS
  mov si, line
.char:
  mov dl, [si]
  cmp dl, '$'
  je .written
  mov ah, 2
  int 21h
  inc si
  jmp .char
.written:
%else
  mov ah, 40h
  mov bx, 1
  mov cx, line_length
  mov dx, line
  int 21h
%endif
  inc word [number]
  cmp word [number], COUNT
  jbe next
%ifndef NOWAIT
  xor ah, ah
  int 16h
%endif
  mov ax, 4C00h
  int 21h

number dw 0
line db 'Zeile '
digits db '00000', 13, 10
line_length equ $ - line
  db '$'
