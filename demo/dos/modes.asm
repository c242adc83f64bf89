; A program (.COM) that asks "Weiter (J/N)?" through DOS (function 01h) in every text mode in
; turn, the mode named before the question: 80x50 (the 8x8 font after mode 3) below 40 numbered
; lines, 80x43 (350 lines, the 8x8 font), 80x28 (the 8x14 font), 40x25 (mode 1); then it shows
; graphics (mode 13h, a line of pixels) until a key is typed (BIOS), and asks a last time in
; mode 3. It writes the five answers to ANTWORT.TXT in the current directory and ends with
; errorlevel 0.
org 100h
  mov ax, 3
  int 10h
  mov ax, 1112h
  xor bl, bl
  int 10h
.line:
  mov dx, line
  mov ah, 9
  int 21h
  inc byte [number+1]
  cmp byte [number+1], '9'
  jbe .numbered
  mov byte [number+1], '0'
  inc byte [number]
.numbered:
  cmp word [number], '41'
  jne .line
  mov dx, in_80x50
  call ask

  mov ax, 1201h                 ; 350 lines, for 43 rows of the 8x8 font
  mov bl, 30h
  int 10h
  mov ax, 3
  int 10h
  mov ax, 1112h
  xor bl, bl
  int 10h
  mov dx, in_80x43
  call ask

  mov ax, 1202h                 ; 400 lines again
  mov bl, 30h
  int 10h
  mov ax, 3
  int 10h
  mov ax, 1111h
  xor bl, bl
  int 10h
  mov dx, in_80x28
  call ask

  mov ax, 1
  int 10h
  mov dx, in_40x25
  call ask

  mov ax, 13h
  int 10h
  push es
  mov ax, 0A000h
  mov es, ax
  mov di, 100 * 320
  mov cx, 320
  mov al, 14
  rep stosb
  pop es
  xor ah, ah
  int 16h
  mov di, [answered]
  mov [di], al
  inc word [answered]

  mov ax, 3
  int 10h
  mov dx, in_80x25
  call ask

  mov dx, file_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .failed
  mov bx, ax
  mov dx, answers
  mov cx, [answered]
  sub cx, answers
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h
.failed:
  mov ax, 4C02h
  int 21h

; Writes the mode's name at DX and the question, reads the answer and keeps it.
ask:
  mov ah, 9
  int 21h
  mov dx, question
  mov ah, 9
  int 21h
  mov ah, 1
  int 21h
  mov di, [answered]
  mov [di], al
  inc word [answered]
  mov dx, line_end
  mov ah, 9
  int 21h
  ret

line db 'Zeile '
number db '01', 13, 10, '$'
in_80x50 db '80x50: $'
in_80x43 db '80x43: $'
in_80x28 db '80x28: $'
in_40x25 db '40x25: $'
in_80x25 db '80x25: $'
question db 'Weiter (J/N)? $'
line_end db 13, 10, '$'
file_name db 'ANTWORT.TXT', 0
answered dw answers
answers times 8 db 0
