; The timer at 1 kHz: the transmitter fed, keys moved, the screen scanned.

timer:
  pusha
  inc word [cs:ticks]
  add word [cs:pit_sum], PIT_DIVISOR
  jnc .own_end
  pushf
  call far [cs:old08]           ; the BIOS tick; it ends the interrupt
  jmp .work
.own_end:
  mov al, 20h
  out 20h, al
.work:
  call kick_tx
  call move_keys
  cmp byte [cs:busy], 0
  jne .done
  cmp byte [cs:quiet], 0
  jne .done
  test byte [cs:view_flags], VIEW_SCREEN
  jz .done
  test word [cs:ticks], 3
  jnz .done
  ; only once what was sent is gone: the screen catches up at the line's pace, skipping states
  mov ax, [cs:ring_head]
  cmp ax, [cs:ring_tail]
  jne .done
  call scan_some
.done:
  popa
  iret
