; The resident DOS agent: einricht's end of the engine's serial line (COM4, on an interrupt of
; its own). It mirrors the 80x25 text
; page, the cursor and the console output of the DOS program it runs, puts the keys it is sent
; into the BIOS keyboard buffer, says when the program waits for a key, and idles those waits.
; The frames and their limits are engine/channel_frames.h's, through the equates the build
; writes from it (channel.inc).
cpu 286
org 100h

%include "channel.inc"

; AX := the type and the length of a frame whose payload has one length only, as frame_start
; and send_frame take them.
%macro FIXED_FRAME 1
%if %{1}_SHORTEST != %{1}_LONGEST
%error %1 has payloads of more than one length
%endif
  mov ax, (%1 << 8) | %{1}_LONGEST
%endmacro

COM equ COM_BASE                ; the port and its interrupt
SERIAL_VECTOR equ 8 + COM_IRQ
SERIAL_MASK equ 1 << COM_IRQ
RBR equ COM
IER equ COM+1
IIR equ COM+2
FCR equ COM+2
LCR equ COM+3
MCR equ COM+4
LSR equ COM+5
PIT_DIVISOR equ 1193            ; a 1 kHz tick; the BIOS tick is chained at its own 18.2 Hz
RING_SIZE equ 8192              ; what waits to be sent; a power of two
KEY_QUEUE equ 64                ; keys received beyond the BIOS buffer's room; a power of two
POLL_IDLE_TICKS equ 50          ; INT 16h AH 1 without a key this long: a key wait
POLL_GAP_TICKS equ 5            ; polls further apart than this are no wait
HELLO_TICKS equ 100

  jmp start

; --- Resident data -----------------------------------------------------------------------
old08 dd 0
old_serial dd 0
old14 dd 0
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
; The run under way, or the last one taken: its number goes with every frame sent.
run_number dd 0
previous_run dd 0               ; taken back when the run's file proves false
run_file_length dw 0            ; as the run command gives them
run_file_sum dw 0
run_refused db 0                ; a run came while one ran: a hello asks for it afterwards
; Reception: the parser's state and the frame being received.
rx_state db 0                   ; 0 hunt, 1 type, 2 length, 3 body, 4 sum
rx_type db 0
rx_length db 0
rx_count dw 0                   ; of the body: the run's number, then the payload
rx_sum db 0
rx_run dd 0
rx_payload times LONGEST_PAYLOAD+1 db 0
keys_received db 0              ; keys taken in, counted modulo 256; a key wait names it
key_head dw 0
key_tail dw 0
key_queue times KEY_QUEUE dw 0
wait_sent db 0                  ; the present key wait is announced: 1 as a poll, 2 as a read
wait_count db 0                 ; the keys taken in when it was
wait_blocked db 0               ; 1: it blocks in a key read, 0: it polls (the frame's second byte)
poll_since dw 0
poll_last dw 0
polling db 0
run_ready db 0                  ; a run command has arrived
quit_ready db 0
commanded db 0                  ; a run came since the start: the hello is said no more
quiet db 1                      ; no program of a run's own: no screen sent, no key given
command_length dw 0             ; of the run file read into commands
view_flags db VIEW_SCREEN | VIEW_TEXT ; what the host wants of the run (RECORD_VIEW)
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

%include "agent_ring.asm"
%include "agent_port.asm"
%include "agent_keys.asm"
%include "agent_receive.asm"
%include "agent_timer.asm"
%include "agent_screen.asm"
%include "agent_int16.asm"
%include "agent_int21.asm"
%include "agent_output.asm"
%include "agent_runs.asm"

; Buffers and the stack, kept with the code.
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
%include "agent_start.asm"
