; The agent's half of the name view: the engine refuses Ä, Ö, Ü and ß in a path, so every path
; a DOS program gives DOS goes on with those letters (in either case) traded for the bytes the
; view takes for them, and every name DOS hands back comes with the letters restored. A path
; holding any other letter the engine refuses (or á) on a drive the view serves is spelled by
; the view: the agent asks it through its question file (a spelling of its own, at the drive's
; root), and asks it again for the name each spelling DOS hands back stands for. The program's
; own memory stays as it gave it: paths are translated into buffers of the agent's. The two
; tables are the host's (engine/name_view.h); a test compares them byte by byte.

NAMES_IN_DX equ 1               ; DS:DX names a path
NAMES_IN_SI equ 2               ; DS:SI names a path
NAMES_IN_DI equ 4               ; ES:DI names a path
NAMES_OUT_DTA equ 8             ; a name found is in the DTA
NAMES_OUT_DX equ 10h            ; DOS writes a name where DS:DX pointed
NAMES_OUT_SI equ 20h            ; ... where DS:SI pointed
NAMES_OUT_DI equ 40h            ; ... where ES:DI pointed
NAMES_FCB equ 80h               ; DS:DX is an FCB, and a find's result in the DTA one too
NAMES_LAST equ 6Ch
NAMES_PATH equ 128
names_second equ names_first + NAMES_PATH   ; both in agent.asm, before the stack

; Entered from the INT 21h hook for every function it does not handle itself.
names_int21:
  cmp ah, NAMES_LAST
  ja .chain
  push bx
  mov bl, ah
  xor bh, bh
  mov bl, [cs:names_kind+bx]
  test bl, bl
  jnz names_call
  pop bx
.chain:
  jmp far [cs:old21]

; BL: the function's kind; the caller's BX on the stack.
names_call:
  sti
  push bp
  mov bp, sp
  push ds                       ; [bp-2]
  push es                       ; [bp-4]
  push dx                       ; [bp-6]
  push si                       ; [bp-8]
  push di                       ; [bp-10]
  xor bh, bh
  push bx                       ; [bp-12] the kind
  push ax                       ; [bp-14]
  push cx                       ; [bp-16]
  cld
  test bl, NAMES_IN_DX
  jz .not_dx
  mov si, dx
  mov di, names_first
  call names_copy_spelled
  mov di, names_first
  call names_spell_asked
  mov dx, names_first
.not_dx:
  test byte [bp-12], NAMES_IN_SI
  jz .not_si
  mov si, [bp-8]
  mov di, names_first
  call names_copy_spelled
  mov di, names_first
  call names_spell_asked
  mov si, names_first
.not_si:
  mov di, [bp-10]
  test byte [bp-12], NAMES_IN_DI
  jz .not_di
  push ds
  push si
  mov ds, [bp-4]
  mov si, di
  mov di, names_second
  call names_copy_spelled
  pop si
  pop ds
  push cs
  pop es
  mov di, names_second
  call names_spell_asked
.not_di:
  test byte [bp-12], NAMES_FCB
  jz .not_fcb
  call names_spell_fcb          ; in place: put back from names_second afterwards
.not_fcb:
  test byte [bp-12], NAMES_IN_DX | NAMES_IN_SI
  jz .call
  push cs
  pop ds
.call:
  mov ax, [bp-14]
  mov cx, [bp-16]
  mov bx, [bp+2]
  pushf
  call far [cs:old21]
  pushf                         ; [bp-18] as DOS answered
  mov [bp+2], bx
  push ax
  push cx
  cld
  mov ds, [bp-2]
  mov es, [bp-4]
  mov dx, [bp-6]
  mov si, [bp-8]
  mov di, [bp-10]
  test byte [bp-12], NAMES_FCB
  jz .not_fcb_out
  call names_restore_fcb
  cmp al, 0
  jne .out                      ; nothing found
  test byte [bp-12], NAMES_OUT_DTA
  jz .out
  call names_dta
  lea di, [bx+1]
  cmp byte [es:bx], 0FFh
  jne .fcb_name
  add di, 7                     ; the extended FCB's
.fcb_name:
  mov cx, 11
  call names_read
  jmp .out
.not_fcb_out:
  test byte [bp-18], 1
  jnz .out                      ; DOS failed: nothing handed back
  test byte [bp-12], NAMES_OUT_SI
  jz .not_out_si
  push es
  push ds
  pop es
  mov di, si
  mov cx, 64                    ; what DOS gives a current directory
  call names_read_asked
  mov cx, NAMES_PATH
  call names_read
  pop es
.not_out_si:
  test byte [bp-12], NAMES_OUT_DI
  jz .not_out_di
  mov cx, NAMES_PATH
  call names_read_asked
  call names_read
.not_out_di:
  test byte [bp-12], NAMES_OUT_DX
  jz .not_out_dx
  push ds
  pop es
  mov di, dx
  push cs
  pop ds
  mov si, names_first
  mov cx, NAMES_PATH
.copy_back:
  lodsb
  stosb
  test al, al
  loopnz .copy_back
  mov di, dx
  mov cx, NAMES_PATH
  call names_read_asked
  call names_read
.not_out_dx:
  test byte [bp-12], NAMES_OUT_DTA
  jz .out
  call names_dta
  lea di, [bx+1Eh]
  mov cx, 13
  call names_read_asked
  call names_read
.out:
  pop cx
  pop ax
  popf
  lea sp, [bp-10]
  pop di
  pop si
  pop dx
  pop es
  pop ds
  pop bp
  pop bx
  retf 2

; ES:BX := the DTA.
names_dta:
  push ax
  mov ah, 2Fh
  pushf
  call far [cs:old21]
  pop ax
  ret

; Copies the path at DS:SI to CS:DI, its letters traded; cut to NAMES_PATH bytes with its NUL.
names_copy_spelled:
  push ax
  push bx
  push cx
  xor bh, bh
  mov cx, NAMES_PATH-1
.byte:
  lodsb
  test al, al
  jz .end
  jns .keep
  mov bl, al
  mov al, [cs:names_spelling-80h+bx]
.keep:
  mov [cs:di], al
  inc di
  loop .byte
  xor al, al
.end:
  mov [cs:di], al
  pop cx
  pop bx
  pop ax
  ret

; Restores the letters of the name at ES:DI: CX bytes or up to its NUL.
names_read:
  push ax
  push bx
  push di
  xor bh, bh
  jcxz .end
.byte:
  mov al, [es:di]
  test al, al
  jz .end
  jns .next
  mov bl, al
  mov al, [cs:names_reading-80h+bx]
  mov [es:di], al
.next:
  inc di
  loop .byte
.end:
  pop di
  pop bx
  pop ax
  ret

; The FCB at DS:DX (extended or not) of the call framed at BP: its name (and a rename's new
; name, 16 bytes on) kept in names_second and traded in place; names_restore_fcb puts them back.
names_fcb_name:
  mov si, dx
  cmp byte [si], 0FFh
  jne .plain
  add si, 7
.plain:
  inc si
  mov cx, 11
  cmp byte [bp-13], 17h
  jne .one
  mov cx, 27
.one:
  ret

names_spell_fcb:
  push ax
  push bx
  push cx
  push si
  push di
  call names_fcb_name
  mov di, names_second
  xor bh, bh
.byte:
  mov al, [si]
  mov [cs:di], al
  push cx
  sub cx, 12
  cmp cx, 4                     ; between the two names of a rename: the FCB's own fields
  pop cx
  jbe .next
  test al, al
  jns .next
  mov bl, al
  mov al, [cs:names_spelling-80h+bx]
  mov [si], al
.next:
  inc si
  inc di
  loop .byte
  pop di
  pop si
  pop cx
  pop bx
  pop ax
  ret
names_restore_fcb:
  push cx
  push si
  push di
  push es
  push ds
  pop es
  call names_fcb_name
  mov di, si
  push ds
  push cs
  pop ds
  mov si, names_second
  rep movsb
  pop ds
  pop es
  pop di
  pop si
  pop cx
  ret

; At the start: the drives the view serves, named by the second word of the agent's command
; tail (the first names the run file: "Y:\RUN.DAT ACD"); the first is the one the view is asked
; through.
names_start:
  push ax
  push bx
  push cx
  push si
  mov si, 81h
  xor ch, ch
  mov cl, [80h]
.blank:
  jcxz .done
  cmp byte [si], ' '
  jne .word
  inc si
  dec cx
  jmp .blank
.word:
  jcxz .done
  cmp byte [si], ' '
  je .letters
  inc si
  dec cx
  jmp .word
.letters:
  jcxz .done
.letter:
  lodsb
  and al, 0DFh
  sub al, 'A'
  cmp al, 26
  jae .next
  mov bl, al
  xor bh, bh
  mov byte [names_views+bx], 1
  cmp byte [names_question], 0
  jne .next
  add al, 'A'
  mov [names_question], al
.next:
  loop .letter
.done:
  pop si
  pop cx
  pop bx
  pop ax
  ret

; The path at CS:DI, traded, spelled by the view in place when it holds a byte the engine
; refuses (or á) and lies on a drive the view serves.
names_spell_asked:
  cmp byte [cs:names_question], 0
  je .none
  push ax
  push bx
  push cx
  push si
  push es
  push cs
  pop es
  mov al, [cs:di]
  cmp byte [cs:di+1], ':'
  je .lettered
  mov ah, 19h
  pushf
  call far [cs:old21]
  add al, 'A'
.lettered:
  and al, 0DFh
  sub al, 'A'
  cmp al, 26
  jae .out
  mov bl, al
  xor bh, bh
  cmp byte [cs:names_views+bx], 0
  je .out
  mov si, di
.scan:
  mov al, [cs:si]
  inc si
  test al, al
  jz .out
  cmp al, 80h
  jb .scan
  cmp al, 0BDh                  ; the four stand-ins the engine takes
  je .scan
  cmp al, 0E5h
  je .scan
  cmp al, 0F6h
  je .scan
  cmp al, 0FFh
  je .scan
  mov al, 'S'
  mov cx, NAMES_PATH
  call names_ask
.out:
  pop es
  pop si
  pop cx
  pop bx
  pop ax
.none:
  ret

; The name at ES:DI (CX bytes or up to its NUL) as DOS handed it back, each spelling of the
; view's in it (it holds á) asked for the name it stands for, in place.
names_read_asked:
  cmp byte [cs:names_question], 0
  je .none
  push ax
  push cx
  push di
.scan:
  jcxz .out
  mov al, [es:di]
  inc di
  dec cx
  test al, al
  jz .out
  cmp al, 0A0h
  jne .scan
  pop di
  pop cx
  push cx
  push di
  mov al, 'R'
  call names_ask
.out:
  pop di
  pop cx
  pop ax
.none:
  ret

; Asks the view question AL ('S' or 'R') about the name at ES:DI, of at most CX bytes with its
; NUL, and puts the answer in its place when it fits; leaves it as it is when the view cannot
; be asked (no handle free, say).
names_ask:
  push ax
  push bx
  push cx
  push dx
  push si
  push di
  push ds
  push es
  mov [cs:names_asked], al
  mov [cs:names_room], cx
  push cs
  pop ds
  mov dx, names_question
  mov ax, 3D02h
  pushf
  call far [cs:old21]
  jc .done
  mov bx, ax
  mov dx, names_asked
  mov cx, 1
  mov ah, 40h
  pushf
  call far [cs:old21]
  jc .close
  ; the name and its NUL, within the room
  mov cx, [cs:names_room]
  mov si, di
.measure:
  cmp byte [es:si], 0
  je .measured
  inc si
  loop .measure
  jmp .close                    ; no NUL within the room: not asked
.measured:
  mov cx, si
  sub cx, di
  inc cx
  push es
  pop ds
  mov dx, di
  mov ah, 40h
  pushf
  call far [cs:old21]
  push cs
  pop ds
  jc .close
  mov ax, 4200h
  xor cx, cx
  xor dx, dx
  pushf
  call far [cs:old21]
  jc .close
  mov dx, names_answer
  mov cx, NAMES_PATH
  mov ah, 3Fh
  pushf
  call far [cs:old21]
  jc .close
  ; the answer ends in its NUL, within the room
  mov cx, ax
  cmp cx, [cs:names_room]
  jbe .within
  mov cx, [cs:names_room]
.within:
  mov si, names_answer
.find:
  jcxz .close
  dec cx
  lodsb
  test al, al
  jnz .find
  mov cx, si
  sub cx, names_answer
  mov si, names_answer
  cld
  rep movsb                     ; DS:SI (ours) to ES:DI (the name's place)
.close:
  mov ah, 3Eh
  pushf
  call far [cs:old21]
.done:
  pop es
  pop ds
  pop di
  pop si
  pop dx
  pop cx
  pop bx
  pop ax
  ret

names_views times 26 db 0       ; by drive, A first: the view serves it
names_question db 0, ':\'        ; the drive the view is asked through, set at the start
  db 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, 0A0h, '.', 0A0h, 0A0h, 0A0h, 0   ; kQuestionFile
names_asked db 0
names_room dw 0
names_answer times NAMES_PATH db 0

names_kind:
%assign function 0
%rep NAMES_LAST+1
  %if (function >= 39h && function <= 3Dh) || function = 41h || function = 43h || function = 4Bh || function = 5Bh
    db NAMES_IN_DX
  %elif function = 4Eh
    db NAMES_IN_DX | NAMES_OUT_DTA
  %elif function = 4Fh
    db NAMES_OUT_DTA
  %elif function = 56h
    db NAMES_IN_DX | NAMES_IN_DI
  %elif function = 5Ah
    db NAMES_IN_DX | NAMES_OUT_DX
  %elif function = 6Ch
    db NAMES_IN_SI
  %elif function = 47h
    db NAMES_OUT_SI
  %elif function = 60h
    db NAMES_IN_SI | NAMES_OUT_DI
  %elif function = 11h || function = 12h
    db NAMES_FCB | NAMES_OUT_DTA
  %elif function = 0Fh || function = 13h || function = 16h || function = 17h || function = 23h
    db NAMES_FCB
  %else
    db 0
  %endif
  %assign function function+1
%endrep

; For each byte from 80h: what it becomes in a path given to DOS, then in a name DOS hands back.
  db 'NAMES'
names_spelling:
%assign value 80h
%rep 80h
  %if value = 84h || value = 8Eh
    db 0BDh                     ; Ä
  %elif value = 94h || value = 99h
    db 0E5h                     ; Ö
  %elif value = 81h || value = 9Ah
    db 0F6h                     ; Ü
  %elif value = 0E1h
    db 0FFh                     ; ß
  %else
    db value
  %endif
  %assign value value+1
%endrep
names_reading:
%assign value 80h
%rep 80h
  %if value = 0BDh
    db 8Eh
  %elif value = 0E5h
    db 99h
  %elif value = 0F6h
    db 9Ah
  %elif value = 0FFh
    db 0E1h
  %else
    db value
  %endif
  %assign value value+1
%endrep
