; The agent's serial port, its own: set up at the start and again after every program (which may
; have changed any of it), and no port of the programs' through the BIOS.

; 115200 baud in characters of five bits (5N1), the FIFOs on where the UART has them (emptied
; when AL is 7, kept when 1), its interrupts on, unmasked at the PIC and taken by the agent.
; The engine times each character by the length set here, seven bit times, yet its direct serial
; line carries whole bytes both ways: the line is 10/7 as fast as at 8N1 (16.5 KB/s). Interrupts
; off inside.
port_setup:
  pushf
  push ax
  push dx
  push ds
  cli
  mov ah, al
  mov dx, LCR
  mov al, 80h
  out dx, al
  mov dx, COM
  mov al, 1
  out dx, al
  inc dx
  xor al, al
  out dx, al
  mov dx, LCR
  mov al, 00h
  out dx, al
  mov dx, FCR
  mov al, ah
  out dx, al
  mov dx, MCR
  mov al, 0Bh
  out dx, al
  mov dx, IER
  mov al, 03h                   ; received data, transmitter empty
  out dx, al
  in al, 21h
  and al, ~SERIAL_MASK & 0FFh
  out 21h, al
  xor ax, ax
  mov ds, ax
  mov word [SERIAL_VECTOR * 4], serial_irq
  mov [SERIAL_VECTOR * 4 + 2], cs
  pop ds
  pop dx
  pop ax
  popf
  ret

; INT 14h on the agent's port finds no port there.
int14:
  cmp dx, COM_PORT - 1
  je .none
  jmp far [cs:old14]
.none:
  mov ah, 80h                   ; timed out: nothing attached
  iret
