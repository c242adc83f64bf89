; A tool (a .COM program) that appends its command tail to a log in the current directory and
; says so on standard output. Assembled with -DLOG_NAME='NAME.LOG' -DTOOL_NAME='NAME'; with
; -DCONFIGURES it also does what the configuration tool does: "/new DIR\" writes ANLAGE.DAT
; naming DIR\FONTS\, "/printer FLAGS" writes PRI_FLAG.DAT, both beside the program itself.
org 100h

%include "own_path.inc"

start:
  xor ch, ch
  mov cl, [80h]
  mov [tail_length], cx
  mov dx, tool_text
  mov cx, tool_length
  call show
  mov dx, 81h
  mov cx, [tail_length]
  call show
  mov dx, line_end
  mov cx, 2
  call show

  mov dx, log_name
  mov ax, 3D01h
  int 21h
  jnc .opened
  mov dx, log_name
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc fail
.opened:
  mov bx, ax
  mov ax, 4202h
  xor cx, cx
  xor dx, dx
  int 21h
  mov dx, 81h
  mov cx, [tail_length]
  mov ah, 40h
  int 21h
  mov dx, line_end
  mov cx, 2
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
%ifdef CONFIGURES
  call configure
%endif
  mov ax, 4C00h
  int 21h

fail:
  mov ax, 4C01h
  int 21h

; DS:DX, CX bytes to standard output
show:
  mov bx, 1
  mov ah, 40h
  int 21h
  ret

%ifdef CONFIGURES
; The option after the first '/', and the word after it; the tail ends with a carriage return.
configure:
  mov si, 81h
.find:
  lodsb
  cmp al, 13
  je .none
  cmp al, '/'
  jne .find
  mov al, [si]
  or al, 20h
  mov [option], al
.option_word:
  lodsb
  cmp al, 13
  je .none
  cmp al, ' '
  jne .option_word
.blanks:
  cmp byte [si], ' '
  jne .word
  inc si
  jmp .blanks
.word:
  mov bx, si
.word_end:
  mov al, [si]
  cmp al, 13
  je .got
  cmp al, ' '
  je .got
  inc si
  jmp .word_end
.got:
  mov cx, si
  sub cx, bx
  cmp byte [option], 'n'
  je new_installation
  cmp byte [option], 'p'
  je printers
.none:
  ret

; ANLAGE.DAT: a length byte, DIR followed by FONTS\, zeros up to 654 bytes
new_installation:
  cmp cx, 200
  ja configure.none
  mov si, bx
  mov di, settings + 1
  push cx
  rep movsb
  mov si, fonts
  mov cx, 6
  rep movsb
  pop cx
  add cl, 6
  mov [settings], cl
  mov dx, settings_name
  mov si, settings
  mov cx, 654
  jmp write_file

; PRI_FLAG.DAT: bit k of the first byte for a '1' in place k (1 to 7), then a zero byte
printers:
  mov si, bx
  xor al, al
  mov dl, 1
.flag:
  cmp dl, 8
  jae .write
  jcxz .write
  cmp byte [si], '1'
  jne .next
  push cx
  mov cl, dl
  mov ah, 1
  shl ah, cl
  or al, ah
  pop cx
.next:
  inc si
  inc dl
  dec cx
  jmp .flag
.write:
  mov [printer_flags], al
  mov dx, printer_name
  mov si, printer_flags
  mov cx, 2
  ; falls through

; DS:DX the file name (placed beside the program), DS:SI the bytes, CX their count
write_file:
  push cx
  push si
  call beside_program
  xor cx, cx
  mov ah, 3Ch
  int 21h
  pop dx
  pop cx
  jc .done
  mov bx, ax
  mov ah, 40h
  int 21h
  mov ah, 3Eh
  int 21h
.done:
  ret

; DS:DX a file name; afterwards DS:DX names it in the program's own directory.
beside_program:
  push ds
  mov si, dx
  point_at_own_path [2Ch]
  mov bx, path
  mov bp, path
.copy:
  mov al, [es:di]
  mov [bx], al
  inc di
  inc bx
  cmp al, '\'
  jne .not_separator
  mov bp, bx
.not_separator:
  cmp al, 0
  jne .copy
.name:
  lodsb
  mov [bp], al
  inc bp
  cmp al, 0
  jne .name
  push cs
  pop es
  pop ds
  mov dx, path
  ret

option db 0
fonts db 'FONTS\'
settings_name db 'ANLAGE.DAT', 0
printer_name db 'PRI_FLAG.DAT', 0
printer_flags db 0, 0
settings times 654 db 0
path times 160 db 0
%endif

tail_length dw 0
line_end db 13, 10
tool_text db TOOL_NAME, ':'
tool_length equ $ - tool_text
log_name db LOG_NAME, 0
