; Start-up, not kept: the port, the timer, the vectors, and the agent made resident.

  FRAME_KINDS                   ; the frames it was built with, for the tests; never run

start:
  mov sp, stack_top
  call names_start              ; before anything else uses the command tail's place
  ; keep only what the agent needs; the rest is for the programs it runs
  mov bx, resident_end - $$ + 100h + 15
  shr bx, 4
  mov ah, 4Ah
  int 21h
  call clear_screen
  ; the port: 115200 baud, 8N1, FIFOs where the UART has them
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
  mov al, 03h
  out dx, al
  mov dx, FCR
  mov al, 07h
  out dx, al
  mov dx, IIR
  in al, dx
  and al, 0C0h
  cmp al, 0C0h
  jne .no_fifo
  mov byte [fifo_depth], 16
.no_fifo:
  mov dx, MCR
  mov al, 0Bh
  out dx, al
  mov dx, RBR
  in al, dx
  mov dx, LSR
  in al, dx
  ; the vectors
  mov ax, 3508h
  int 21h
  mov [old08], bx
  mov [old08+2], es
  mov ax, 350Ch
  int 21h
  mov [old0C], bx
  mov [old0C+2], es
  mov ax, 3516h
  int 21h
  mov [old16], bx
  mov [old16+2], es
  mov ax, 3521h
  int 21h
  mov [old21], bx
  mov [old21+2], es
  push cs
  pop es
  cli
  mov dx, serial_irq
  mov ax, 250Ch
  int 21h
  mov dx, timer
  mov ax, 2508h
  int 21h
  mov dx, int16
  mov ax, 2516h
  int 21h
  mov dx, int21
  mov ax, 2521h
  int 21h
  mov al, 36h
  out 43h, al
  mov ax, PIT_DIVISOR
  out 40h, al
  mov al, ah
  out 40h, al
  in al, 21h
  mov [saved_mask], al
  and al, 0EFh
  out 21h, al
  mov dx, IER
  mov al, 03h                   ; received data, transmitter empty
  out dx, al
  sti
  jmp main_loop
