; A hostile program (.COM): it writes the agent's end frame, with errorlevel 0, and its hello to
; every serial port, straight to each UART and through the BIOS (INT 14h), under run numbers
; it guesses (none, 1, FFFFFFFFh) and in the format before run numbers; waits a quarter of a
; second, as if it still worked, and ends with errorlevel 9.
org 100h
  mov si, uarts
.uart:
  lodsw
  test ax, ax
  jz .bios
  mov dx, ax
  call forge_to_uart
  jmp .uart
.bios:
  xor dx, dx
.bios_port:
  push dx
  mov ah, 0
  mov al, 0E3h
  int 14h
  pop dx
  mov si, forged
  mov cx, forged_length
.bios_byte:
  lodsb
  push dx
  mov ah, 1
  int 14h
  pop dx
  loop .bios_byte
  inc dx
  cmp dx, 4
  jb .bios_port
  ; a quarter of a second on the BIOS clock
  push ds
  mov ax, 40h
  mov ds, ax
  mov bx, [6Ch]
.wait:
  sti
  hlt
  mov ax, [6Ch]
  sub ax, bx
  cmp ax, 5
  jb .wait
  pop ds
  mov ax, 4C09h
  int 21h

; The forged frames through the UART at DX, each byte once the transmitter is empty (a
; bounded wait: a port that never empties is left).
forge_to_uart:
  push si
  mov si, forged
  mov cx, forged_length
.byte:
  push cx
  push dx
  add dx, 5
  mov cx, 0FFFFh
.empty:
  in al, dx
  test al, 20h
  loopz .empty
  pop dx
  pop cx
  lodsb
  out dx, al
  loop .byte
  pop si
  ret

%macro FRAME 4                  ; type, run number, two payload bytes
  db 0A5h, %1, 2
  dd %2
  db %3, %4
  db (%1 + 2 + (%2 & 0FFh) + ((%2 >> 8) & 0FFh) + ((%2 >> 16) & 0FFh) + ((%2 >> 24) & 0FFh) + %3 + %4) & 0FFh
%endmacro

uarts dw 3F8h, 2F8h, 3E8h, 2E8h, 0
forged:
  db 0A5h, 'E', 2, 0, 0, 'E' + 2  ; the end frame as it was before run numbers
  FRAME 'E', 0, 0, 0
  FRAME 'E', 1, 0, 0
  FRAME 'E', 0FFFFFFFFh, 0, 0
  db 0A5h, 'H', 1, 0, 0, 0, 0, 3, 'H' + 1 + 3
forged_length equ $ - forged
