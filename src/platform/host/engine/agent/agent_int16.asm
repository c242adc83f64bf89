; INT 16h: the BIOS keyboard, whose waits are announced and idled.

int16:
  cmp ah, 0
  je .read
  cmp ah, 10h
  je .read
  cmp ah, 1
  je .poll
  cmp ah, 11h
  je .poll
  jmp far [cs:old16]
.read:
  sti
  mov byte [cs:polling], 0
.wait:
  call move_keys
  call drop_enhanced_keys
  call keys_empty
  jnz .chain
  call announce_read
  hlt
  jmp .wait
.chain:
  jmp far [cs:old16]
.poll:
  sti
  call move_keys
  call drop_enhanced_keys
  call keys_empty
  jz .none
  mov byte [cs:polling], 0
  jmp far [cs:old16]
.none:
  push ax
  mov ax, [cs:ticks]
  cmp byte [cs:polling], 0
  jne .polled_before
  mov byte [cs:polling], 1
  mov [cs:poll_since], ax
  mov [cs:poll_last], ax
  pop ax
  jmp far [cs:old16]
.polled_before:
  ; a pause between two polls is work between them: the wait starts anew
  push bx
  mov bx, ax
  sub bx, [cs:poll_last]
  cmp bx, POLL_GAP_TICKS
  pop bx
  jbe .close_enough
  mov [cs:poll_since], ax
.close_enough:
  ; polled again within the same tick: the program does nothing else, so it may rest a tick
  cmp ax, [cs:poll_last]
  mov [cs:poll_last], ax
  pushf
  sub ax, [cs:poll_since]
  cmp ax, POLL_IDLE_TICKS
  jb .not_yet
  call announce_poll
.not_yet:
  popf
  jne .no_rest
  hlt
.no_rest:
  pop ax
  jmp far [cs:old16]
