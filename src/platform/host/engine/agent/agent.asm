; The resident DOS agent: einricht's end of the engine's COM1 line. It mirrors the 80x25 text
; page, the cursor and the console output of the DOS program it runs, puts the keys it is sent
; into the BIOS keyboard buffer, says when the program waits for a key, and idles those waits.
; The wire format is the one of engine/channel.h: A5h, type, length, payload, sum of the three.
cpu 286
org 100h

COM equ 3F8h                    ; COM1 and its interrupt (IRQ 4)
RBR equ COM
IER equ COM+1
IIR equ COM+2
FCR equ COM+2
LCR equ COM+3
MCR equ COM+4
LSR equ COM+5
PIT_DIVISOR equ 1193            ; a 1 kHz tick; the BIOS tick is chained at its own 18.2 Hz
RING_SIZE equ 8192              ; what waits to be sent; a power of two
COMMANDS_SIZE equ 4096           ; the frames that prepare a run
KEY_QUEUE equ 64                ; keys received beyond the BIOS buffer's room; a power of two
MAGIC equ 0A5h
POLL_IDLE_TICKS equ 50          ; INT 16h AH 1 without a key this long: a key wait
POLL_GAP_TICKS equ 5            ; polls further apart than this are no wait
HELLO_TICKS equ 100

  jmp start

; --- Resident data -----------------------------------------------------------------------
old08 dd 0
old0C dd 0
old16 dd 0
old21 dd 0
saved_mask db 0
ticks dw 0
pit_sum dw 0
busy db 0                       ; a frame is being written outside an interrupt, or its room awaited
ring_head dw 0                  ; next byte written
ring_tail dw 0                  ; next byte sent
fifo_depth db 1
frame_sum db 0
; Reception: the parser's state and the frame being received.
rx_state db 0                   ; 0 hunt, 1 type, 2 length, 3 payload, 4 sum
rx_type db 0
rx_length db 0
rx_count db 0
rx_sum db 0
rx_payload times 256 db 0
keys_received db 0              ; keys taken in, counted modulo 256; a key wait names it
key_head dw 0
key_tail dw 0
key_queue times KEY_QUEUE dw 0
wait_sent db 0                  ; the present key wait is announced
wait_count db 0                 ; the keys taken in when it was
poll_since dw 0
poll_last dw 0
polling db 0
run_ready db 0                  ; a run command has arrived
quit_ready db 0
commanded db 0                  ; a run came since the start: the hello is said no more
quiet db 0                      ; preparing a run: the screen is not sent
command_frames db 0             ; preparing frames received before the run command
command_overflow db 0
command_length dw 0
last_run db 0                   ; the number of the run last taken: a run sent again is dropped
run_command times 256 db 0
run_length db 0
; The screen as last sent.
sent_mode db 0FFh
sent_columns db 0
sent_rows db 0
sent_cursor dw 0FFFFh
sent_shape dw 0FFFFh
text_mode db 0                  ; the mode is an 80x25 text mode
video_segment dw 0B800h
page_offset dw 0
scan_row db 0                   ; where the interrupt-time scan goes on
dirty times 25 db 1             ; rows to be sent whole
row_offset dw 0
span_first dw 0
span_count dw 0
shadow times 4000 db 0

; --- The send ring -------------------------------------------------------------------------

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

; Starts a frame of type AH and length AL.
frame_start:
  push ax
  mov al, MAGIC
  call put_byte
  mov byte [cs:frame_sum], 0
  mov al, ah
  call put_byte
  pop ax
  call put_byte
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
  add ax, 4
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

; --- Keys ----------------------------------------------------------------------------------

; Moves queued keys into the BIOS keyboard buffer while it has room; interrupts off inside.
move_keys:
  pushf
  push ax
  push bx
  push dx
  push ds
  cli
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
; announcement, once per wait.
announce_wait:
  cmp byte [cs:wait_sent], 0
  jne .done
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
  mov al, [cs:keys_received]
  mov [cs:wait_count], al
  mov byte [cs:wait_sent], 1
  sti
  push cs
  pop ds
  mov si, wait_count
  mov ax, 5701h                 ; 'W', one byte
  call send_frame
.no_wait:
  pop ds
  pop si
  pop ax
  popf
.done:
  ret

; --- Reception (serial interrupt) -----------------------------------------------------------

; One received byte in AL.
rx_byte:
  push bx
  mov bl, [cs:rx_state]
  cmp bl, 0
  jne .not_hunt
  cmp al, MAGIC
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
  cmp al, 'K'
  jne .not_key
  cmp byte [cs:rx_length], 2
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
  cmp al, 'D'
  je .preparing
  cmp al, 'P'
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
  cmp al, 'X'
  jne .not_run
  cmp byte [cs:run_ready], 0
  jne .done                     ; one run at a time
  xor ch, ch
  mov cl, [cs:rx_length]
  cmp cl, 5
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
  cmp al, 'Q'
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

; --- The timer ------------------------------------------------------------------------------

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
  test word [cs:ticks], 3
  jnz .done
  call scan_some
.done:
  popa
  iret

; --- The screen -----------------------------------------------------------------------------

; Reads the video state; a changed mode is sent (when there is room) and makes every row dirty.
; CF set when the change could not be sent yet.
check_mode:
  push ax
  push bx
  push cx
  push ds
  mov ax, 40h
  mov ds, ax
  mov al, [49h]
  mov bl, [4Ah]
  mov cl, [84h]
  cmp cl, 0
  jne .rows_known
  mov cl, 24
.rows_known:
  inc cl
  mov ah, [cs:sent_mode]
  cmp al, ah
  jne .changed
  cmp bl, [cs:sent_columns]
  jne .changed
  cmp cl, [cs:sent_rows]
  jne .changed
  jmp .page
.changed:
  push ax
  call ring_free
  cmp ax, 8
  pop ax
  jb .no_room
  mov [cs:sent_mode], al
  mov [cs:sent_columns], bl
  mov [cs:sent_rows], cl
  push ax
  mov ax, 4D03h                 ; 'M', three bytes
  call frame_start
  pop ax
  call put_byte
  mov al, bl
  call put_byte
  mov al, cl
  call put_byte
  call frame_end
  mov al, [cs:sent_mode]
  ; 80x25 text: modes 2, 3 (B800h) and 7 (B000h)
  mov byte [cs:text_mode], 0
  cmp bl, 80
  jne .dirty
  cmp cl, 25
  jne .dirty
  mov word [cs:video_segment], 0B800h
  cmp al, 2
  je .text
  cmp al, 3
  je .text
  cmp al, 7
  jne .dirty
  mov word [cs:video_segment], 0B000h
.text:
  mov byte [cs:text_mode], 1
.dirty:
  push di
  push es
  push cs
  pop es
  mov di, dirty
  mov cx, 25
  mov al, 1
  cld
  rep stosb
  pop es
  pop di
.page:
  mov ax, [4Eh]
  cmp ax, 4000*7
  jbe .page_ok
  xor ax, ax
.page_ok:
  mov [cs:page_offset], ax
  clc
  jmp .out
.no_room:
  stc
.out:
  pop ds
  pop cx
  pop bx
  pop ax
  ret

; Sends row BX's changed cells (or all, when dirty). CF set when the ring lacked room; the
; row then stays as it was and is tried again.
scan_one_row:
  push ax
  push cx
  push dx
  push si
  push di
  push ds
  push es
  cld
  mov ax, bx
  mov cx, 160
  mul cx
  mov [cs:row_offset], ax
  push cs
  pop ds
  mov es, [cs:video_segment]
  cmp byte [cs:dirty+bx], 0
  je .compare
  mov word [cs:span_first], 0
  mov word [cs:span_count], 80
  jmp .have_span
.compare:
  mov si, shadow
  add si, ax
  mov di, [cs:page_offset]
  add di, ax
  mov cx, 80
  repe cmpsw
  jne .differs
  clc
  jmp .out
.differs:
  mov ax, 79
  sub ax, cx
  mov [cs:span_first], ax
  mov si, shadow+158
  add si, [cs:row_offset]
  mov di, [cs:page_offset]
  add di, 158
  add di, [cs:row_offset]
  mov cx, 80
  std
  repe cmpsw
  cld
  ; the last differing cell is CX now
  sub cx, [cs:span_first]
  inc cx
  mov [cs:span_count], cx
.have_span:
  ; room for the largest frame of this span: two bytes a cell, two before, four around, and
  ; one more, since a one-cell fill frame takes nine
  call ring_free
  mov cx, [cs:span_count]
  shl cx, 1
  add cx, 7
  cmp ax, cx
  jae .room
  stc
  jmp .out
.room:
  ; the span into the shadow first, then sent from there: what is sent is what is kept
  mov cx, [cs:span_count]
  mov ax, [cs:span_first]
  shl ax, 1
  add ax, [cs:row_offset]
  mov di, shadow
  add di, ax
  mov si, [cs:page_offset]
  add si, ax
  push ds
  push es
  pop ds                        ; DS = video
  pop es                        ; ES = CS
  rep movsw
  push cs
  pop ds
  mov byte [cs:dirty+bx], 0
  ; the kind of frame: all cells alike, one attribute, or cell by cell
  mov si, shadow
  add si, ax                    ; AX still the span's offset in the page
  mov cx, [cs:span_count]
  mov dx, [si]                  ; the first cell
  push si
  push cx
  xor di, di                    ; bit 0: cells differ, bit 1: attributes differ
.classify:
  lodsw
  cmp ax, dx
  je .alike
  or di, 1
  cmp ah, dh
  je .alike
  or di, 2
.alike:
  loop .classify
  pop cx
  pop si
  test di, 1
  jnz .not_fill
  mov ax, 4605h                 ; 'F': row, column, count, character, attribute
  call frame_start
  call row_and_column
  mov al, cl
  call put_byte
  mov al, dl
  call put_byte
  mov al, dh
  call put_byte
  call frame_end
  jmp .sent
.not_fill:
  test di, 2
  jnz .cells
  mov al, cl
  add al, 3
  mov ah, 'T'                   ; row, column, attribute, characters
  call frame_start
  call row_and_column
  mov al, dh
  call put_byte
.text:
  lodsw
  call put_byte
  loop .text
  jmp .ended
.cells:
  mov al, cl
  shl al, 1
  add al, 2
  mov ah, 'R'                   ; row, column, character and attribute of each cell
  call frame_start
  call row_and_column
.cell:
  lodsw
  call put_byte
  mov al, ah
  call put_byte
  loop .cell
.ended:
  call frame_end
.sent:
  clc
.out:
  pop es
  pop ds
  pop di
  pop si
  pop dx
  pop cx
  pop ax
  ret

row_and_column:
  mov al, bl
  call put_byte
  mov al, [cs:span_first]
  call put_byte
  ret

; Sends the cursor when it moved or changed its shape; CF set when there was no room.
check_cursor:
  push ax
  push bx
  push cx
  push ds
  mov ax, 40h
  mov ds, ax
  xor bh, bh
  mov bl, [62h]
  and bl, 7
  shl bx, 1
  mov ax, [50h+bx]              ; column, row
  mov cx, [60h]                 ; end line, start line
  cmp ax, [cs:sent_cursor]
  jne .changed
  cmp cx, [cs:sent_shape]
  je .same
.changed:
  push ax
  call ring_free
  cmp ax, 8
  pop ax
  jb .no_room
  mov [cs:sent_cursor], ax
  mov [cs:sent_shape], cx
  push ax
  mov ax, 4304h                 ; 'C': column, row, start line, end line
  call frame_start
  pop ax
  call put_byte
  mov al, ah
  call put_byte
  mov al, ch
  call put_byte
  mov al, cl
  call put_byte
  call frame_end
.same:
  clc
  jmp .out
.no_room:
  stc
.out:
  pop ds
  pop cx
  pop bx
  pop ax
  ret

; In the timer: the rows from where the last scan stopped, as far as the ring has room.
scan_some:
  push bx
  push cx
  call check_mode
  jc .out
  cmp byte [cs:text_mode], 0
  je .out
  xor bh, bh
  mov bl, [cs:scan_row]
  mov cx, 25
.row:
  call scan_one_row
  jc .stopped
  inc bl
  cmp bl, 25
  jb .next
  xor bl, bl
.next:
  loop .row
  call check_cursor
.stopped:
  mov [cs:scan_row], bl
.out:
  pop cx
  pop bx
  ret

; Outside an interrupt: the whole screen as it is now, waiting for room where needed.
flush_screen:
  push ax
  push bx
  mov byte [cs:busy], 1
.mode:
  call check_mode
  jnc .mode_sent
  call pause_for_room
  jmp .mode
.mode_sent:
  cmp byte [cs:text_mode], 0
  je .done
  xor bx, bx
.row:
  call scan_one_row
  jnc .row_sent
  call pause_for_room
  jmp .row
.row_sent:
  inc bx
  cmp bx, 25
  jb .row
.cursor:
  call check_cursor
  jnc .done
  call pause_for_room
  jmp .cursor
.done:
  mov byte [cs:busy], 0
  pop bx
  pop ax
  ret

pause_for_room:
  sti
  call kick_tx
  hlt
  ret

; --- INT 16h --------------------------------------------------------------------------------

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
  call keys_empty
  jnz .chain
  call announce_wait
  hlt
  jmp .wait
.chain:
  jmp far [cs:old16]
.poll:
  sti
  call move_keys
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
  call announce_wait
.not_yet:
  popf
  jne .no_rest
  hlt
.no_rest:
  pop ax
  jmp far [cs:old16]

; --- INT 21h --------------------------------------------------------------------------------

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
  mov ax, 4F01h                 ; 'O', one byte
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
  call announce_wait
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
  cmp ax, 255
  jbe .fits
  mov ax, 255
.fits:
  sub cx, ax
  mov ah, 'O'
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

; --- The running loop -----------------------------------------------------------------------

; Until a run comes whole, the hello is said again now and then: the engine drops what is sent
; in the first moments after the port is set up. Afterwards the host knows the agent waits once
; a run has ended.
main_loop:
  cmp byte [cs:commanded], 0
  jne .wait
.hello:
  push cs
  pop ds
  mov si, version
  mov ax, 4801h                 ; 'H': the protocol's version
  call send_frame
  mov bx, [cs:ticks]
.wait:
  cmp byte [cs:quit_ready], 0
  jne quit
  cmp byte [cs:run_ready], 0
  jne run
  sti
  hlt
  cmp byte [cs:commanded], 0
  jne .wait
  mov ax, [cs:ticks]
  sub ax, bx
  cmp ax, HELLO_TICKS
  jb .wait
  jmp .hello

; A run: its preparing frames in order ('D': flags, a drive's directory "X:\DIR", rescanned
; first when bit 0 is set; 'P': a program with its tail, run unseen), then its program on a
; fresh screen with a keyboard of its own, its drive current. The run command: the count of
; the frames before it, the run's number (1-255, the last one's again when it was sent twice),
; the drive letter, the program's path, a NUL, its command tail.
run:
  cld
  push cs
  pop ds
  push cs
  pop es
  mov byte [commanded], 1
  mov byte [quiet], 1
  mov si, commands
.step:
  mov ax, commands
  add ax, [command_length]
  cmp si, ax
  jae .prepared
  mov dl, [si]
  xor ch, ch
  mov cl, [si+1]
  add si, 2
  mov ax, si
  add ax, cx
  mov [step_next], ax
  cmp dl, 'P'
  jne .directory
  call exec_command
  jmp .stepped
.directory:
  call set_directory
.stepped:
  push cs
  pop ds
  push cs
  pop es
  cld
  mov si, [step_next]
  jmp .step
.prepared:
  mov word [command_length], 0
  mov byte [command_frames], 0
  mov dl, [run_command+2]
  and dl, 0DFh
  sub dl, 'A'
  mov ah, 0Eh
  int 21h
  call fresh_console
  mov byte [quiet], 0
  mov si, run_command+3
  xor ch, ch
  mov cl, [run_length]
  sub cx, 3
  call exec_command
  jc .not_run
  mov ah, 4Dh
  int 21h
  mov [result], ax              ; errorlevel, then how the program ended
  call move_keys
  call flush_screen
  mov byte [quiet], 1           ; until the next run: nothing of the old one is sent
  mov byte [run_ready], 0
  mov si, result
  mov ax, 4502h                 ; 'E': errorlevel, how it ended
  call send_frame
  jmp main_loop
.not_run:
  mov [result], ax
  mov byte [quiet], 1
  mov byte [run_ready], 0
  mov si, result
  mov ax, 4E01h                 ; 'N': the DOS code of the failed start
  call send_frame
  jmp main_loop

; A 'D' frame's payload at SI, CX bytes: the flags, then the path.
set_directory:
  lodsb
  dec cx
  cmp cx, 127
  jbe .fits
  mov cx, 127
.fits:
  mov di, directory
  rep movsb
  mov byte [di], 0
  test al, 1
  jz .change
  mov dl, [directory]
  and dl, 0DFh
  sub dl, 'A'
  mov ah, 0Eh
  int 21h
  mov si, rescan_program
  mov cx, rescan_length
  call exec_command
  push cs
  pop ds
.change:
  mov dx, directory
  mov ah, 3Bh
  int 21h
  ret

; EXECs the program whose path, a NUL and the command tail lie at SI, CX bytes; CF and AX as
; EXEC leaves them (CF with AX 1 when there is no NUL). The tail goes as it is, cut to 126,
; and the two FCBs are parsed from it as DOS's shell does.
exec_command:
  mov [exec_program], si
  mov di, si
  jcxz .refused
  mov al, 0
  repne scasb
  jne .refused
  ; DI: the tail's start, CX: its length
  cmp cx, 126
  jbe .tail_fits
  mov cx, 126
.tail_fits:
  mov [command_line], cl
  mov si, di
  mov di, command_line+1
  rep movsb
  mov byte [di], 0Dh
  mov si, command_line+1
  mov di, fcb1
  mov ax, 2901h
  int 21h
  mov di, fcb2
  mov ax, 2901h
  int 21h
  mov word [exec_block], 0      ; a copy of our environment
  mov word [exec_block+2], command_line
  mov [exec_block+4], cs
  mov word [exec_block+6], fcb1
  mov [exec_block+8], cs
  mov word [exec_block+10], fcb2
  mov [exec_block+12], cs
  mov [saved_sp], sp
  mov [saved_ss], ss
  mov dx, [exec_program]
  mov bx, exec_block
  mov ax, 4B00h
  int 21h
  cli
  mov ss, [cs:saved_ss]
  mov sp, [cs:saved_sp]
  sti
  push cs
  pop ds
  push cs
  pop es
  ret
.refused:
  mov ax, 1
  stc
  ret

; What each program finds, as in a machine of its own: the text mode set anew (a blank page,
; the cursor at the top in its usual shape) and no key typed. The host's mirror starts blank as
; well, so the shadow is taken for blank: what differs from it is sent, and the cursor.
fresh_console:
  mov ax, 3
  int 10h
  mov di, shadow
  mov cx, 2000
  mov ax, 0720h
  rep stosw
  cli
  push ds
  mov ax, 40h
  mov ds, ax
  mov ax, [1Ch]
  mov [1Ah], ax
  pop ds
  mov ax, [key_head]
  mov [key_tail], ax
  mov byte [keys_received], 0
  mov byte [wait_sent], 0
  mov byte [polling], 0
  mov byte [sent_mode], 3
  mov byte [sent_columns], 80
  mov byte [sent_rows], 25
  mov byte [text_mode], 1
  mov word [video_segment], 0B800h
  mov word [sent_cursor], 0FFFFh
  mov word [sent_shape], 0FFFFh
  mov byte [scan_row], 0
  mov di, dirty
  mov cx, 25
  xor al, al
  rep stosb
  sti
  ret

; Restores what the agent changed and leaves; the engine's batch goes on.
quit:
  cli
  mov al, 36h
  out 43h, al
  xor al, al
  out 40h, al
  out 40h, al
  mov dx, IER
  xor al, al
  out dx, al
  in al, 21h
  and al, 0EFh
  mov ah, [cs:saved_mask]
  and ah, 10h
  or al, ah
  out 21h, al
  push ds
  lds dx, [cs:old08]
  mov ax, 2508h
  int 21h
  lds dx, [cs:old0C]
  mov ax, 250Ch
  int 21h
  lds dx, [cs:old16]
  mov ax, 2516h
  int 21h
  lds dx, [cs:old21]
  mov ax, 2521h
  int 21h
  pop ds
  sti
  mov ax, 4C00h
  int 21h

clear_screen:
  push ax
  push bx
  push cx
  push dx
  mov ax, 0600h
  mov bh, 07h
  xor cx, cx
  mov dx, 184Fh
  int 10h
  mov ah, 2
  xor bh, bh
  xor dx, dx
  int 10h
  pop dx
  pop cx
  pop bx
  pop ax
  ret

version db 2
rescan_program db 'Z:\RESCAN.COM', 0
rescan_length equ $ - rescan_program
step_next dw 0
exec_program dw 0
directory times 128 db 0
saved_sp dw 0
saved_ss dw 0
result dw 0
exec_block times 14 db 0
command_line times 128 db 0
fcb1 times 37 db 0
fcb2 times 37 db 0

ring times RING_SIZE db 0
commands times COMMANDS_SIZE db 0
names_first times 256 db 0         ; two paths of agent_names.asm
  times 512 db 0
stack_top:
%include "agent_names.asm"      ; last: nothing of the busy code before it moves
  align 16, db 0
resident_end:
  times 16 db 0                 ; the header DOS writes for the memory freed below: not code

; --- Start-up: not kept ---------------------------------------------------------------------

start:
  mov sp, stack_top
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
