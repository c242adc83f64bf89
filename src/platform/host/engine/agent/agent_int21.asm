; INT 21h: the console output copied to the host, DOS's key reads announced as waits, and what
; DOS echoes of them copied too.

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
  je .echoed_input
  cmp ah, 7
  je .input
  cmp ah, 8
  je .input
  cmp ah, 0Ah
  je .echoed_input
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
  mov al, dl
  call copy_one_byte
  pop ax
  jmp .chain

.string:
  sti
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
  call copy_output
  pop si
  pop cx
  jmp .chain

.write:
  call handle_is_console_output
  jnz .chain
  sti
  push si
  mov si, dx
  call copy_output
  pop si
  jmp .chain

.flush_input:
  cmp al, 1
  je .echoed_input
  cmp al, 7
  je .input
  cmp al, 8
  je .input
  cmp al, 0Ah
  je .echoed_input
  jmp .chain
.read:
  cmp bx, 0
  jne .chain
.echoed_input:
  call waits_for_input
  jnz .chain
  test byte [cs:view_flags], VIEW_TEXT
  jz .chain
  jmp echoed_read
.input:
  call waits_for_input
  jmp .chain

; ZF clear when standard input is no console; else the wait announced when no key is there.
waits_for_input:
  push bx
  xor bx, bx
  call handle_is_console_input
  pop bx
  jnz .out
  sti
  call move_keys
  call keys_empty
  jnz .keys
  call announce_read
.keys:
  cmp al, al                    ; sets ZF
.out:
  ret

; A console read whose echo DOS writes itself, past this hook: read here, and what the read took
; in (AH 01h: AL; 0Ah: the line and its CR; 3Fh: the bytes read) copied as DOS echoed it.
echoed_read:
  push ax
  pushf
  call far [cs:old21]
  pushf
  push bp
  mov bp, sp
  push ax
  push cx
  push si
  mov ah, [bp+5]                ; the function asked for: BP, the flags, then AX
  cmp ah, 0Ch
  jne .function
  mov ah, [bp+4]                ; 0Ch: the function in AL
.function:
  cmp ah, 1
  jne .not_one
  cmp al, 0
  je .done                      ; an extended key shows nothing
  call copy_one_byte
  jmp .done
.not_one:
  cmp ah, 0Ah
  jne .handle
  mov si, dx
  xor ch, ch
  mov cl, [si+1]
  add si, 2
  inc cx                        ; the CR that ended it
  call copy_output
  jmp .done
.handle:
  test byte [bp+2], 1           ; the read failed
  jnz .done
  mov cx, ax
  mov si, dx
  call copy_output
.done:
  mov cx, [bp+2]                ; DOS's flags over the caller's, for the IRET
  mov [bp+10], cx
  pop si
  pop cx
  pop ax
  pop bp
  add sp, 4                     ; the flags, the function asked for
  iret

; AL as console output.
copy_one_byte:
  push cx
  push si
  push ds
  mov [cs:one_byte], al
  push cs
  pop ds
  mov si, one_byte
  mov cx, 1
  call copy_output
  pop ds
  pop si
  pop cx
  ret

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
