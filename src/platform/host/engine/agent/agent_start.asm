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
  ; the run file's name: the command tail's first word
  mov si, 81h
  mov di, run_file_name
  mov cx, 79
.skip:
  lodsb
  cmp al, ' '
  je .skip
.name:
  cmp al, ' '
  jbe .named
  stosb
  lodsb
  loop .name
.named:
  mov byte [di], 0
  call open_output
  ; the port is ours alone: programs that look for serial ports in the BIOS's data find the
  ; others, not this one
  push ds
  mov ax, 40h
  mov ds, ax
  mov ax, [(COM_PORT - 1) * 2]
  mov [cs:saved_port], ax
  mov word [(COM_PORT - 1) * 2], 0
  mov ax, [10h]
  mov [cs:saved_equipment], ax
  xor bx, bx
  xor cx, cx
.count:
  cmp word [bx], 0
  je .counted
  inc cx
.counted:
  add bx, 2
  cmp bx, 8
  jb .count
  shl cx, 9
  and ax, 0F1FFh
  or ax, cx
  mov [10h], ax
  ; nothing is attached to the others: the BIOS says so at once, not after a second a byte
  mov word [7Ch], 0
  mov byte [7Eh], 0
  pop ds
  ; the port, with FIFOs where the UART has them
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
  mov dx, RBR
  in al, dx
  mov dx, LSR
  in al, dx
  ; the vectors
  mov ax, 3508h
  int 21h
  mov [old08], bx
  mov [old08+2], es
  mov ax, 3500h + SERIAL_VECTOR
  int 21h
  mov [old_serial], bx
  mov [old_serial+2], es
  mov ax, 3514h
  int 21h
  mov [old14], bx
  mov [old14+2], es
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
  mov dx, int14
  mov ax, 2514h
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
  mov al, 1
  call port_setup
  sti
  jmp main_loop
