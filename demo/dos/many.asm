; A program (.COM) that creates COUNT empty files in its current directory, F0000001.DAT on,
; as an archive of many small files does; errorlevel 1 when one cannot be made.
org 100h
  mov word [number], 0
  mov word [number + 2], 0
next:
  ; the name's eight digits from the count, in decimal
  add word [number], 1
  adc word [number + 2], 0
  mov ax, [number]
  mov dx, [number + 2]
  mov di, name + 7
  mov cx, 7
.digit:
  ; DX:AX / 10, the remainder a digit
  push ax
  mov ax, dx
  xor dx, dx
  mov bx, 10
  div bx
  mov si, ax                    ; high quotient
  pop ax
  div bx
  add dl, '0'
  mov [di], dl
  dec di
  mov dx, si
  loop .digit
  mov ah, 3Ch
  xor cx, cx
  mov dx, name
  int 21h
  jc failed
  mov bx, ax
  mov ah, 3Eh
  int 21h
  cmp word [number + 2], COUNT >> 16
  jne next
  cmp word [number], COUNT & 0FFFFh
  jne next
  mov ax, 4C00h
  int 21h
failed:
  mov ax, 4C01h
  int 21h
number dw 0, 0
name db 'F0000000.DAT', 0
