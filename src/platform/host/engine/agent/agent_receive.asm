; Reception: the serial interrupt and the frames the host sends.

; One received byte in AL.
rx_byte:
  push bx
  mov bl, [cs:rx_state]
  cmp bl, 0
  jne .not_hunt
  cmp al, FRAME_START
  jne .out
  mov byte [cs:rx_state], 1
  jmp .out
.not_hunt:
  cmp bl, 1
  jne .not_type
  mov [cs:rx_type], al
  mov [cs:rx_sum], al
  mov byte [cs:rx_state], 2
  jmp .out
.not_type:
  cmp bl, 2
  jne .not_length
  mov [cs:rx_length], al
  add [cs:rx_sum], al
  mov byte [cs:rx_count], 0
  mov byte [cs:rx_state], 3
  cmp al, 0
  jne .out
  mov byte [cs:rx_state], 4
  jmp .out
.not_length:
  cmp bl, 3
  jne .sum
  xor bh, bh
  mov bl, [cs:rx_count]
  mov [cs:rx_payload+bx], al
  add [cs:rx_sum], al
  inc bl
  mov [cs:rx_count], bl
  cmp bl, [cs:rx_length]
  jne .out
  mov byte [cs:rx_state], 4
  jmp .out
.sum:
  mov byte [cs:rx_state], 0
  cmp al, [cs:rx_sum]
  jne .out                      ; damaged: dropped
  call rx_frame
.out:
  pop bx
  ret

; A whole frame arrived: keys go to the queue; the frames that prepare a run are kept in order
; until the run command, which must count them all, or they are dropped; quit is kept for the
; loop.
rx_frame:
  push ax
  push bx
  push cx
  push si
  push di
  mov al, [cs:rx_type]
  cmp al, HOST_KEY
  jne .not_key
  cmp byte [cs:rx_length], HOST_KEY_LONGEST
  jne .done
  mov bx, [cs:key_head]
  mov ax, bx
  add ax, 2
  and ax, 2*KEY_QUEUE-1
  cmp ax, [cs:key_tail]
  je .done                      ; queue full: the host sends no more than it holds
  mov cx, [cs:rx_payload]       ; ASCII, then the scan code
  mov [cs:key_queue+bx], cx
  mov [cs:key_head], ax
  inc byte [cs:keys_received]
  call move_keys
  jmp .done
.not_key:
  cmp al, HOST_DIRECTORY
  je .preparing
  cmp al, HOST_PREPARE
  jne .not_preparing
.preparing:
  cmp byte [cs:run_ready], 0
  jne .done                     ; one run at a time
  xor ch, ch
  mov cl, [cs:rx_length]
  mov di, [cs:command_length]
  mov bx, di
  add bx, cx
  add bx, 2
  cmp bx, COMMANDS_SIZE
  jbe .fits
  mov byte [cs:command_overflow], 1
  jmp .done
.fits:
  mov [cs:command_length], bx
  inc byte [cs:command_frames]
  mov [cs:commands+di], al
  mov [cs:commands+di+1], cl
  add di, commands+2
  jmp .copy_payload
.not_preparing:
  cmp al, HOST_RUN
  jne .not_run
  cmp byte [cs:run_ready], 0
  jne .done                     ; one run at a time
  xor ch, ch
  mov cl, [cs:rx_length]
  cmp cl, HOST_RUN_SHORTEST
  jb .drop_run
  mov al, [cs:rx_payload+1]
  cmp al, [cs:last_run]
  je .sent_again
  mov al, [cs:rx_payload]
  cmp al, [cs:command_frames]
  jne .drop_run
  cmp byte [cs:command_overflow], 0
  jne .drop_run
  mov al, [cs:rx_payload+1]
  mov [cs:last_run], al
  mov [cs:run_length], cl
  mov di, run_command
  mov byte [cs:run_ready], 1
.copy_payload:
  mov si, rx_payload
.copy:
  jcxz .done
  mov al, [cs:si]
  mov [cs:di], al
  inc si
  inc di
  dec cx
  jmp .copy
.drop_run:
  ; frames of a run were lost: all of it goes, and the hello asks the host for it again
  mov byte [cs:commanded], 0
.sent_again:
  mov word [cs:command_length], 0
  mov byte [cs:command_frames], 0
  mov byte [cs:command_overflow], 0
  jmp .done
.not_run:
  cmp al, HOST_QUIT
  jne .done
  mov byte [cs:quit_ready], 1
.done:
  pop di
  pop si
  pop cx
  pop bx
  pop ax
  ret

serial_irq:
  pusha
  mov cx, 8                     ; bounded, whatever the port reports
.again:
  mov dx, IIR
  in al, dx
  test al, 1
  jnz .done
.receive:
  mov dx, LSR
  in al, dx
  test al, 1
  jz .send
  mov dx, RBR
  in al, dx
  call rx_byte
  jmp .receive
.send:
  call kick_tx
  loop .again
.done:
  mov al, 20h
  out 20h, al
  popa
  iret
