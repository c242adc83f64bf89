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
  mov word [cs:rx_count], 0
  mov byte [cs:rx_state], 3
  jmp .out
.not_length:
  cmp bl, 3
  jne .sum
  ; the body: the run's number and the payload, which lie one after the other
  mov bx, [cs:rx_count]
  mov [cs:rx_run+bx], al
  add [cs:rx_sum], al
  inc bx
  mov [cs:rx_count], bx
  push ax
  mov al, [cs:rx_length]
  xor ah, ah
  add ax, RUN_NUMBER_LENGTH
  cmp bx, ax
  pop ax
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

; ZF set when the frame received is of the run under way (or last taken).
rx_of_run:
  push ax
  mov ax, [cs:rx_run]
  cmp ax, [cs:run_number]
  jne .out
  mov ax, [cs:rx_run+2]
  cmp ax, [cs:run_number+2]
.out:
  pop ax
  ret

; A whole frame arrived. A run command under a new number is taken when no run is under way
; (the keys queued go: they were another run's); else it is asked for again once the run
; ended. Keys and the quit count only for the run under way.
rx_frame:
  push ax
  push bx
  push cx
  mov al, [cs:rx_type]
  cmp al, HOST_RUN
  jne .not_run
  cmp byte [cs:rx_length], HOST_RUN_LONGEST
  jne .done
  call rx_of_run
  je .done                      ; sent again: taken already
  cmp byte [cs:run_ready], 0
  je .take
  mov byte [cs:run_refused], 1
  jmp .done
.take:
  mov ax, [cs:run_number]
  mov [cs:previous_run], ax
  mov ax, [cs:run_number+2]
  mov [cs:previous_run+2], ax
  mov ax, [cs:rx_run]
  mov [cs:run_number], ax
  mov ax, [cs:rx_run+2]
  mov [cs:run_number+2], ax
  mov ax, [cs:rx_payload]
  mov [cs:run_file_length], ax
  mov ax, [cs:rx_payload+2]
  mov [cs:run_file_sum], ax
  mov ax, [cs:key_head]
  mov [cs:key_tail], ax
  mov byte [cs:keys_received], 0
  mov byte [cs:run_ready], 1
  jmp .done
.not_run:
  ; an output file read by the host is free again, also when it says so after the run's end
  cmp al, HOST_OUTPUT_FREE
  jne .not_free
  call rx_of_run
  jne .done
  mov byte [cs:output_other_free], 1
  jmp .done
.not_free:
  cmp byte [cs:run_ready], 0
  je .done
  call rx_of_run
  jne .done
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
  cmp al, HOST_QUIT
  jne .done
  mov byte [cs:quit_ready], 1
.done:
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
