; A program (.COM) that logs each key it reads through the BIOS (INT 16h AH=10h, or AH=00h when
; assembled with -DPLAIN) as the BIOS gives it: AX in four hex digits and a blank, on standard
; output and in TASTEN.LOG in the current directory, after "Tasten: " on standard output alone;
; Esc (011B) is the last.
org 100h
  mov dx, prompt
  mov ah, 9
  int 21h
  mov dx, log_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .failed
  mov [log], ax
.key:
%ifdef PLAIN
  xor ah, ah
%else
  mov ah, 10h
%endif
  int 16h
  mov [value], ax
  mov di, text
  mov cx, 4
.digit:
  rol ax, 4
  mov bx, ax
  and bx, 0Fh
  mov bl, [hex+bx]
  mov [di], bl
  inc di
  loop .digit
  mov dx, text
  mov cx, 5
  call write_both
  cmp word [value], 011Bh
  jne .key
  mov dx, line_end
  mov cx, 2
  call write_both
  mov bx, [log]
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h
.failed:
  mov ax, 4C01h
  int 21h

; CX bytes at DX to standard output and to the log.
write_both:
  mov bx, 1
  mov ah, 40h
  int 21h
  mov bx, [log]
  mov ah, 40h
  int 21h
  ret

prompt db 'Tasten: $'
log_name db 'TASTEN.LOG', 0
hex db '0123456789ABCDEF'
line_end db 13, 10
log dw 0
value dw 0
text db 'XXXX '
