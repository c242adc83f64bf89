; The running loop: the hello, each run's preparing frames and its program, and the quit.

; Until a run comes whole, the hello is said again now and then, under the number of the run
; taken last: the engine drops what is sent in the first moments after the port is set up.
; Afterwards the host knows the agent waits once a run has ended.
main_loop:
  cmp byte [cs:commanded], 0
  jne .wait
.hello:
  push cs
  pop ds
  mov si, version
  FIXED_FRAME AGENT_HELLO       ; the protocol's version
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

; A run: its file's records in order (RECORD_DIRECTORY: flags, a drive's directory "X:\DIR",
; rescanned first when bit 0 is set; RECORD_PREPARE: a program with its tail, run unseen, its
; output to NUL; RECORD_VIEW: what the host wants of the run, VIEW_SCREEN and VIEW_TEXT), then
; its program (RECORD_PROGRAM: the drive letter, the program's path, a NUL, its command
; tail) on a fresh screen with a keyboard of its own, its drive current. A file that is not
; what the run command said is no run: the hello asks for it again.
run:
  cld
  push cs
  pop ds
  push cs
  pop es
  mov byte [commanded], 1
  mov byte [quiet], 1
  call read_run_file
  jc .no_run
  call quiet_output
  mov si, commands
.step:
  mov ax, commands
  add ax, [command_length]
  cmp si, ax
  jae .no_run                   ; no program
  mov dl, [si]
  xor ch, ch
  mov cl, [si+1]
  add si, 2
  mov ax, si
  add ax, cx
  mov [step_next], ax
  cmp dl, RECORD_PROGRAM
  je .program
  cmp dl, RECORD_VIEW
  jne .not_view
  lodsb
  mov [view_flags], al
  jmp .stepped
.not_view:
  cmp dl, RECORD_PREPARE
  jne .not_prepare
  call exec_command
  jmp .stepped
.not_prepare:
  cmp dl, RECORD_DIRECTORY
  jne .stepped
  call set_directory
.stepped:
  push cs
  pop ds
  push cs
  pop es
  cld
  mov si, [step_next]
  jmp .step
.no_run:
  call loud_output
  cli
  mov ax, [previous_run]
  mov [run_number], ax
  mov ax, [previous_run+2]
  mov [run_number+2], ax
  mov byte [run_ready], 0
  mov byte [commanded], 0
  sti
  jmp main_loop
.program:
  cmp cx, RECORD_PROGRAM_SHORTEST
  jb .no_run
  call loud_output
  mov dl, [si]
  and dl, 0DFh
  sub dl, 'A'
  mov ah, 0Eh
  int 21h
  push si
  push cx
  call fresh_console
  pop cx
  pop si
  mov byte [quiet], 0
  call move_keys                ; the keys typed before it
  inc si
  dec cx
  call exec_command
  pushf
  mov al, 1
  call port_setup               ; as the program may have left it
  popf
  jc .not_run
  mov ah, 4Dh
  int 21h
  mov [result], ax              ; errorlevel, then how the program ended
  call move_keys
  call flush_screen
  mov byte [quiet], 1           ; until the next run: nothing of the old one is sent
  mov si, result
  FIXED_FRAME AGENT_ENDED       ; errorlevel, how it ended
  jmp .ended
.not_run:
  mov [result], ax
  mov byte [quiet], 1
  mov si, result
  FIXED_FRAME AGENT_NOT_STARTED ; the DOS code of the failed start
.ended:
  call send_frame               ; under the run's number, which stays until the run is over
  cli
  mov byte [run_ready], 0
  cmp byte [run_refused], 0
  je .over
  mov byte [run_refused], 0
  mov byte [commanded], 0       ; a run came meanwhile: the hello asks for it again
.over:
  sti
  jmp main_loop

; The run file into commands: CF set when it cannot be read or is not of the length and sum
; the run command gave.
read_run_file:
  mov dx, run_file_name
  mov ax, 3D00h
  int 21h
  jc .out
  mov bx, ax
  mov ah, 3Fh
  mov cx, COMMANDS_SIZE
  mov dx, commands
  int 21h
  pushf
  push ax
  mov ah, 3Eh
  int 21h
  pop ax
  popf
  jc .out
  cmp ax, [run_file_length]
  jne .false
  mov [command_length], ax
  mov cx, ax
  mov si, commands
  xor dx, dx
  xor ah, ah
.sum:
  jcxz .summed
  lodsb
  add dx, ax
  dec cx
  jmp .sum
.summed:
  cmp dx, [run_file_sum]
  je .out                       ; CF clear from the compare
.false:
  stc
.out:
  ret

; A directory record's payload at SI, CX bytes: the flags, then the path.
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
  cmp cx, TAIL_LENGTH
  jbe .tail_fits
  mov cx, TAIL_LENGTH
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

; What each program finds, as on DOS: the page, its mode and the cursor as the program before
; left them (a mode that is no text is set anew as mode 3), and no key typed but those typed for
; it. The host's mirror keeps the page as last sent, which is the shadow; the cursor is sent
; again, since the setup's own shape showed meanwhile.
fresh_console:
  push ds
  mov ax, 40h
  mov ds, ax
  mov al, [49h]
  pop ds
  cmp al, 3
  jbe .text
  cmp al, 7
  je .text
  mov ax, 3
  int 10h
.text:
  cli
  push ds
  mov ax, 40h
  mov ds, ax
  mov ax, [1Ch]
  mov [1Ah], ax
  pop ds
  mov byte [wait_sent], 0
  mov byte [polling], 0
  mov word [sent_cursor], 0FFFFh
  mov word [sent_shape], 0FFFFh
  mov byte [scan_row], 0
  sti
  ret

; The preparing programs run unseen: their standard output goes to NUL meanwhile, so nothing of
; theirs is on the page the next program finds.
quiet_output:
  pusha
  mov bx, 1
  mov ah, 45h
  int 21h
  jc .out
  mov [saved_output], ax
  mov dx, nul_name
  mov ax, 3D01h
  int 21h
  jc .out
  mov bx, ax
  mov cx, 1
  mov ah, 46h
  int 21h
  mov ah, 3Eh
  int 21h
.out:
  popa
  ret

loud_output:
  pusha
  mov bx, [saved_output]
  cmp bx, 0FFFFh
  je .out
  mov cx, 1
  mov ah, 46h
  int 21h
  mov ah, 3Eh
  int 21h
  mov word [saved_output], 0FFFFh
.out:
  popa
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
  and al, ~SERIAL_MASK & 0FFh
  mov ah, [cs:saved_mask]
  and ah, SERIAL_MASK
  or al, ah
  out 21h, al
  push ds
  mov ax, 40h
  mov ds, ax
  mov ax, [cs:saved_port]
  mov [6], ax
  mov ax, [cs:saved_equipment]
  mov [10h], ax
  lds dx, [cs:old08]
  mov ax, 2508h
  int 21h
  lds dx, [cs:old_serial]
  mov ax, 2500h + SERIAL_VECTOR
  int 21h
  lds dx, [cs:old14]
  mov ax, 2514h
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

version db AGENT_VERSION
saved_port dw 0                 ; the BIOS's entry of the agent's port, and its equipment word
saved_equipment dw 0
rescan_program db 'Z:\RESCAN.COM', 0
rescan_length equ $ - rescan_program
step_next dw 0
saved_output dw 0FFFFh
nul_name db 'NUL', 0
exec_program dw 0
directory times 128 db 0
run_file_name times 80 db 0       ; from the agent's command tail
saved_sp dw 0
saved_ss dw 0
result dw 0
exec_block times 14 db 0
command_line times 128 db 0
fcb1 times 37 db 0
fcb2 times 37 db 0
