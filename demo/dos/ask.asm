; A program (.COM) that asks "Datei existiert. Überschreiben (J/N)?" and reads the answer, through
; DOS (function 01h) or, assembled with -DBIOS, through the BIOS (INT 16h); it writes the answer
; to ANTWORT.TXT in the current directory and ends with errorlevel 0 for J, 1 for anything else.
org 100h
  mov dx, question
  mov ah, 9
  int 21h
%ifdef BIOS
  xor ah, ah
  int 16h
  mov [answer], al
  mov dl, al
  mov ah, 2
  int 21h
%else
  mov ah, 1
  int 21h
  mov [answer], al
%endif
  mov dx, line_end
  mov ah, 9
  int 21h
  mov dx, file_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc .failed
  mov bx, ax
  mov dx, answer
  mov cx, 1
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
  mov al, [answer]
  or al, 20h
  cmp al, 'j'
  jne .no
  mov ax, 4C00h
  int 21h
.no:
  mov ax, 4C01h
  int 21h
.failed:
  mov ax, 4C02h
  int 21h

question db 'Datei existiert. ', 9Ah, 'berschreiben (J/N)? $'
line_end db 13, 10, '$'
file_name db 'ANTWORT.TXT', 0
answer db 0
