; A printer tool's test, as such a tool makes one: it names the serial ports the BIOS lists and
; their count on standard output ("Ports: 03F8 02F8 03E8 0000, 3"), then prints to COM1
; through the engine's shell ("ECHO D > COM1": the engine's shell waits a second for each
; character a port without a printer does not take), through DOS on a handle to COM1, and
; through the BIOS (INT 14h); ends with errorlevel 0.
org 100h
  mov sp, stack_top
  mov bx, (stack_top - $$ + 100h + 15) / 16
  mov ah, 4Ah
  int 21h
  ; the ports the BIOS knows
  push ds
  mov ax, 40h
  mov ds, ax
  mov si, 0
  mov di, ports_text + 7
  mov cx, 4
.port:
  mov ax, [si]
  call hex_word
  inc di
  add si, 2
  loop .port
  mov ax, [10h]
  pop ds
  shr ax, 9
  and al, 7
  add al, '0'
  mov [ports_count], al
  mov ah, 40h
  mov bx, 1
  mov cx, ports_length
  mov dx, ports_text
  int 21h
  ; the shell's ECHO into COM1
  mov [block + 4], cs
  mov [block + 8], cs
  mov [block + 12], cs
  mov ax, 4B00h
  mov dx, shell
  mov bx, block
  int 21h
  jc failed
  ; DOS, on a handle
  mov ax, 3D01h
  mov dx, com1
  int 21h
  jc failed
  mov bx, ax
  mov ah, 40h
  mov cx, text_length
  mov dx, text
  int 21h
  mov ah, 3Eh
  int 21h
  ; the BIOS: the port set up (9600 baud, 8N1), then each byte
  xor ah, ah
  mov al, 0E3h
  xor dx, dx
  int 14h
  mov si, text
  mov cx, text_length
.byte:
  lodsb
  mov ah, 1
  xor dx, dx
  int 14h
  loop .byte
  mov ax, 4C00h
  int 21h
failed:
  mov ax, 4C01h
  int 21h

; AX as four hex digits at ES:DI (DI moves past them).
hex_word:
  push cx
  mov cx, 4
.digit:
  rol ax, 4
  push ax
  and al, 0Fh
  add al, '0'
  cmp al, '9'
  jbe .decimal
  add al, 'A' - '9' - 1
.decimal:
  mov [es:di], al
  inc di
  pop ax
  loop .digit
  pop cx
  ret

ports_text db 'Ports: 0000 0000 0000 0000, '
ports_count db '0', 13, 10
ports_length equ $ - ports_text
shell db 'Z:\COMMAND.COM', 0
tail db tail_length, ' /C ECHO D > COM1'
tail_length equ $ - tail - 1
  db 13
com1 db 'COM1', 0
text db 'Druckertest', 13, 10
text_length equ $ - text
block dw 0, tail, 0, 5Ch, 0, 6Ch, 0
  times 256 db 0
stack_top:
