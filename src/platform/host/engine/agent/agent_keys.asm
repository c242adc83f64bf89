; Keys: the host's keys moved into the BIOS keyboard buffer, and a key wait announced.

; Moves queued keys into the BIOS keyboard buffer while it has room, once the run's own program
; runs (the keys typed before wait for it); interrupts off inside.
move_keys:
  pushf
  push ax
  push bx
  push dx
  push ds
  cli
  cmp byte [cs:quiet], 0
  jne .done
  mov ax, 40h
  mov ds, ax
.next:
  mov bx, [cs:key_tail]
  cmp bx, [cs:key_head]
  je .done
  mov dx, [1Ch]                 ; the BIOS buffer's tail, and the place after it
  add dx, 2
  cmp dx, [82h]
  jb .inside
  mov dx, [80h]
.inside:
  cmp dx, [1Ah]
  je .done                      ; full
  mov ax, [cs:key_queue+bx]
  mov bx, [1Ch]
  mov [bx], ax
  mov [1Ch], dx
  mov bx, [cs:key_tail]
  add bx, 2
  and bx, 2*KEY_QUEUE-1
  mov [cs:key_tail], bx
  mov byte [cs:wait_sent], 0    ; a new key: the next wait is a new one
  jmp .next
.done:
  pop ds
  pop dx
  pop bx
  pop ax
  popf
  ret

; For INT 16h functions 00h and 01h (AH bit 4 clear), which do not give the keys only the
; enhanced keyboard has (F11, F12, Ctrl-Up, Alt-Left ...: no character, a scan code above 84h):
; the BIOS drops them from the buffer's head, and so does the agent before it looks for a key,
; so that the program's wait is seen as one.
drop_enhanced_keys:
  test ah, 10h
  jnz .done
  pushf
  push ax
  push bx
  push ds
  mov ax, 40h
  mov ds, ax
.next:
  call move_keys
  cli
  mov bx, [1Ah]
  cmp bx, [1Ch]
  je .out
  mov ax, [bx]
  cmp al, 0
  jne .out
  cmp ah, 84h
  jbe .out
  add bx, 2
  cmp bx, [82h]
  jb .inside
  mov bx, [80h]
.inside:
  mov [1Ah], bx
  sti
  jmp .next
.out:
  pop ds
  pop bx
  pop ax
  popf
.done:
  ret

; ZF set when neither the BIOS buffer nor the queue holds a key.
keys_empty:
  push ax
  push ds
  mov ax, 40h
  mov ds, ax
  mov ax, [1Ah]
  cmp ax, [1Ch]
  jne .done
  mov ax, [cs:key_head]
  cmp ax, [cs:key_tail]
.done:
  pop ds
  pop ax
  ret

; The program waits for a key with none in the buffer: the screen as it is now, then the
; announcement, once per wait; a poll found to be a read after all is announced again as one.
; announce_read: it blocks in a key read; announce_poll: it polls between work, or rests.
announce_read:
  cmp byte [cs:wait_sent], 2
  je announce_done
  mov byte [cs:wait_blocked], 1
  jmp announce_wait
announce_poll:
  cmp byte [cs:wait_sent], 0
  jne announce_done
  mov byte [cs:wait_blocked], 0
announce_wait:
  call flush_screen
  pushf
  push ax
  push si
  push ds
  ; a key that came since the caller looked is no wait: the count goes with the look, so a wait
  ; announced as a key arrives names the keys before it, and the host takes it for an old one
  cli
  call keys_empty
  jnz .no_wait
  mov al, [cs:wait_blocked]
  inc al
  mov [cs:wait_sent], al
  mov al, [cs:keys_received]
  mov [cs:wait_count], al
  sti
  push cs
  pop ds
  mov si, wait_count
  FIXED_FRAME AGENT_KEY_WAIT    ; the keys taken in, and whether it blocks
  call send_frame
.no_wait:
  pop ds
  pop si
  pop ax
  popf
announce_done:
  ret
