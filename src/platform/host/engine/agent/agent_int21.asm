; INT 21h: the console output copied to the host, and DOS's key reads announced as waits.

int21:
  cmp ah, 2
  je .character
  cmp ah, 6
  je .direct
  cmp ah, 9
  je .string
  cmp ah, 40h
  je .write
  cmp ah, 1
  je .input
  cmp ah, 7
  je .input
  cmp ah, 8
  je .input
  cmp ah, 0Ah
  je .input
  cmp ah, 0Ch
  je .flush_input
  cmp ah, 3Fh
  je .read
.chain:
  jmp near names_int21          ; the names in paths (agent_names.asm); as long as the far jump
  nop                           ; it replaced, so nothing before it moves
  nop

.direct:
  cmp dl, 0FFh
  je .chain
.character:
  sti
  push ax
  push si
  push ds
  mov [cs:one_byte], dl
  push cs
  pop ds
  mov si, one_byte
  mov ax, (AGENT_OUTPUT << 8) | 1
  call send_frame
  pop ds
  pop si
  pop ax
  jmp .chain

.string:
  sti
  push ax
  push cx
  push si
  mov si, dx
  xor cx, cx
.measure:
  cmp byte [si], '$'
  je .measured
  inc si
  inc cx
  cmp cx, 8000h                 ; an unterminated string is copied only this far
  jb .measure
.measured:
  mov si, dx
  call send_output
  pop si
  pop cx
  pop ax
  jmp .chain

.write:
  call handle_is_console_output
  jnz .chain
  sti
  push si
  mov si, dx
  call send_output
  pop si
  jmp .chain

.flush_input:
  cmp al, 1
  je .input
  cmp al, 7
  je .input
  cmp al, 8
  je .input
  cmp al, 0Ah
  je .input
  jmp .chain
.read:
  cmp bx, 0
  jne .chain
.input:
  push bx
  xor bx, bx
  call handle_is_console_input
  pop bx
  jnz .chain
  sti
  call move_keys
  call keys_empty
  jnz .chain
  call announce_read
  jmp .chain

one_byte db 0

; CX bytes at DS:SI as console output, in frames of at most 255 bytes.
send_output:
  push ax
  push cx
  push si
.frame:
  jcxz .done
  mov ax, cx
  cmp ax, AGENT_OUTPUT_LONGEST
  jbe .fits
  mov ax, AGENT_OUTPUT_LONGEST
.fits:
  sub cx, ax
  mov ah, AGENT_OUTPUT
  call send_frame
  xor ah, ah
  add si, ax
  jmp .frame
.done:
  pop si
  pop cx
  pop ax
  ret

; ZF set when handle BX is a character device that is the console's output (or input).
handle_is_console_output:
  push ax
  mov al, 2
  jmp handle_check
handle_is_console_input:
  push ax
  mov al, 1
handle_check:
  push bx
  push dx
  push ax
  mov ax, 4400h
  pushf
  call far [cs:old21]
  pop ax
  jc .no
  test dl, 80h
  jz .no
  and dl, al
  cmp dl, al
  jmp .out
.no:
  or al, 1                      ; clears ZF
.out:
  pop dx
  pop bx
  pop ax
  ret
