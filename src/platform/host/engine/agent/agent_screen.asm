; The screen: the video state, each row's changed cells and the cursor, sent as frames.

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
  cmp ax, FRAME_HEADER + AGENT_MODE_LONGEST + 1
  pop ax
  jb .no_room
  mov [cs:sent_mode], al
  mov [cs:sent_columns], bl
  mov [cs:sent_rows], cl
  push ax
  FIXED_FRAME AGENT_MODE        ; mode, columns, rows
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
  ; room for the largest frame of this span: two bytes a cell, two before, the header and the
  ; sum around, and one more, since a one-cell fill frame is one longer
  call ring_free
  mov cx, [cs:span_count]
  shl cx, 1
  add cx, FRAME_HEADER + 4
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
  FIXED_FRAME AGENT_FILL        ; row, column, count, character, attribute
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
  mov ah, AGENT_TEXT            ; row, column, attribute, characters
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
  mov ah, AGENT_CELLS           ; row, column, character and attribute of each cell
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
  cmp ax, FRAME_HEADER + AGENT_CURSOR_LONGEST + 1
  pop ax
  jb .no_room
  mov [cs:sent_cursor], ax
  mov [cs:sent_shape], cx
  push ax
  FIXED_FRAME AGENT_CURSOR      ; column, row, start line, end line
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

; The page moved up since it was sent: when its row 0 is no longer the one sent there but the
; one sent K rows lower, and its row 1 the one sent K+1 rows lower (where there is one), the
; move goes as one frame and the shadow moves alike, so that only the rows that came in are
; sent after it.
detect_scroll:
  push ax
  push bx
  push cx
  push dx
  push si
  push di
  push ds
  push es
  cld
  push cs
  pop es
  mov di, dirty                 ; a row to be sent whole has nothing to compare with
  mov cx, 25
  xor al, al
  repe scasb
  jne .out
  mov ds, [cs:video_segment]
  mov si, [cs:page_offset]
  mov di, shadow
  mov cx, 80
  repe cmpsw
  je .out
  mov bx, 1
.try:
  cmp bx, 25
  jae .out
  mov ax, bx
  mov cx, 160
  mul cx
  mov si, [cs:page_offset]
  mov di, shadow
  add di, ax
  mov cx, 80
  repe cmpsw
  jne .next
  cmp bx, 24
  jae .found
  mov si, [cs:page_offset]
  add si, 160
  mov di, shadow+160
  add di, ax
  mov cx, 80
  repe cmpsw
  je .found
.next:
  inc bx
  jmp .try
.found:
  push ax
  call ring_free
  cmp ax, FRAME_HEADER + AGENT_SCROLL_LONGEST + 1
  pop ax
  jb .out
  push ax
  FIXED_FRAME AGENT_SCROLL      ; the rows moved
  call frame_start
  mov al, bl
  call put_byte
  call frame_end
  pop ax
  push cs
  pop ds
  mov si, shadow
  add si, ax
  mov di, shadow
  mov ax, 80                    ; 80 cells a row: (25 - K) * 80 words moved, K * 80 blanked
  mul bx
  mov cx, 2000
  sub cx, ax
  rep movsw
  mov cx, ax
  mov ax, 0720h
  rep stosw
.out:
  pop es
  pop ds
  pop di
  pop si
  pop dx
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
  cmp byte [cs:scan_row], 0
  jne .going_on
  call detect_scroll
.going_on:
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
  call detect_scroll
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
