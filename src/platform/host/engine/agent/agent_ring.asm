; The send ring: frames queued for the host, fed to the transmitter as it empties.

; AX := free bytes in the ring.
ring_free:
  mov ax, [cs:ring_tail]
  sub ax, [cs:ring_head]
  dec ax
  and ax, RING_SIZE-1
  ret

; Appends AL to the ring and to the frame's sum; the caller made room.
put_byte:
  push bx
  mov bx, [cs:ring_head]
  mov [cs:ring+bx], al
  inc bx
  and bx, RING_SIZE-1
  mov [cs:ring_head], bx
  add [cs:frame_sum], al
  pop bx
  ret

; Starts a frame of type AH and length AL, under the run's number.
frame_start:
  push ax
  mov al, FRAME_START
  call put_byte
  mov byte [cs:frame_sum], 0
  mov al, ah
  call put_byte
  pop ax
  call put_byte
  push ax
  push bx
  pushf
  cli                           ; the number taken whole
  xor bx, bx
.number:
  mov al, [cs:run_number+bx]
  call put_byte
  inc bx
  cmp bx, RUN_NUMBER_LENGTH
  jb .number
  popf
  pop bx
  pop ax
  ret

frame_end:
  mov al, [cs:frame_sum]
  call put_byte
  call kick_tx
  ret

; Fills the transmitter when it is empty; safe in and outside interrupts.
kick_tx:
  pushf
  push ax
  push bx
  push cx
  push dx
  cli
  mov dx, LSR
  in al, dx
  test al, 20h
  jz .done
  xor ch, ch
  mov cl, [cs:fifo_depth]
.next:
  mov bx, [cs:ring_tail]
  cmp bx, [cs:ring_head]
  je .done
  mov al, [cs:ring+bx]
  mov dx, COM
  out dx, al
  inc bx
  and bx, RING_SIZE-1
  mov [cs:ring_tail], bx
  loop .next
.done:
  pop dx
  pop cx
  pop bx
  pop ax
  popf
  ret

; Waits outside an interrupt until AX bytes are free in the ring.
wait_room:
  push bx
  mov bx, ax
.again:
  call ring_free
  cmp ax, bx
  jae .done
  sti
  call kick_tx
  hlt
  jmp .again
.done:
  pop bx
  ret

; Sends a frame of type AH whose payload (AL bytes, at most 255) lies at DS:SI, outside an
; interrupt; waits for room.
send_frame:
  push ax
  push cx
  push si
  mov cx, ax
  xor ch, ch
  push ax
  ; busy before the room is looked at: the timer's scan would take the room found
  mov byte [cs:busy], 1
  mov ax, cx
  add ax, FRAME_HEADER + 1
  call wait_room
  pop ax
  call frame_start
  jcxz .end
.byte:
  lodsb
  call put_byte
  loop .byte
.end:
  call frame_end
  mov byte [cs:busy], 0
  pop si
  pop cx
  pop ax
  ret
