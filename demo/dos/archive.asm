; A self-extracting archive (an MZ program): unpacks the files appended to its own program file
; into the current directory. After the program come records of a 13-byte name (zero-padded),
; a 32-bit size and the bytes, an empty name ending them, and last the 32-bit file offset of the
; first record.
bits 16
org 0

%include "own_path.inc"

; The header. The image starts 2 paragraphs into the file, so a code segment of load - 2 makes
; every label here its own offset.
  db 'MZ'
  dw (file_end - $$) % 512
  dw ((file_end - $$) + 511) / 512
  dw 0                          ; relocations
  dw 2                          ; header paragraphs
  dw (BUFFER_BYTES + STACK_BYTES) / 16 + 1
  dw 0FFFFh
  dw 0FFFEh                     ; SS, as CS
  dw stack_top
  dw 0
  dw start
  dw 0FFFEh                     ; CS
  dw 1Ch
  dw 0
  times 32 - ($ - $$) db 0

BUFFER_BYTES equ 4096
STACK_BYTES equ 512

start:
  mov ax, cs
  mov ds, ax
  point_at_own_path [es:2Ch]
  push ds
  push es
  pop ds
  mov dx, di
  mov ax, 3D00h
  int 21h
  pop ds
  jc fail
  mov [archive], ax

  mov bx, ax
  mov ax, 4202h
  mov cx, 0FFFFh
  mov dx, -4
  int 21h
  jc fail
  mov ah, 3Fh
  mov cx, 4
  mov dx, first_record
  int 21h
  jc fail
  mov ax, 4200h
  mov dx, [first_record]
  mov cx, [first_record + 2]
  int 21h
  jc fail

next_record:
  mov bx, [archive]
  mov ah, 3Fh
  mov cx, 17
  mov dx, record
  int 21h
  jc fail
  cmp ax, 17
  jne fail
  cmp byte [record], 0
  je done
  mov dx, record
  xor cx, cx
  mov ah, 3Ch
  int 21h
  jc fail
  mov [unpacked], ax
  mov ax, [record + 13]
  mov [left], ax
  mov ax, [record + 15]
  mov [left + 2], ax

copy:
  mov cx, BUFFER_BYTES
  cmp word [left + 2], 0
  jne .chunk
  cmp word [left], BUFFER_BYTES
  jae .chunk
  mov cx, [left]
.chunk:
  jcxz close_unpacked
  mov bx, [archive]
  mov dx, buffer
  mov ah, 3Fh
  int 21h
  jc fail
  cmp ax, cx
  jne fail
  mov bx, [unpacked]
  mov ah, 40h
  int 21h
  jc fail
  cmp ax, cx
  jne fail
  sub [left], cx
  sbb word [left + 2], 0
  jmp copy

close_unpacked:
  mov bx, [unpacked]
  mov ah, 3Eh
  int 21h
  ; "NAME entpackt" on standard output
  mov si, record
  xor cx, cx
.length:
  cmp byte [si], 0
  je .show
  inc si
  inc cx
  jmp .length
.show:
  mov dx, record
  mov bx, 1
  mov ah, 40h
  int 21h
  mov dx, unpacked_text
  mov cx, unpacked_length
  mov ah, 40h
  int 21h
  jmp next_record

done:
  mov bx, [archive]
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h

fail:
  mov dx, fail_text
  mov ah, 9
  int 21h
  mov ax, 4C01h
  int 21h

unpacked_text db ' entpackt', 13, 10
unpacked_length equ $ - unpacked_text
fail_text db 'Archiv beschaedigt', 13, 10, '$'
archive dw 0
unpacked dw 0
first_record dd 0
left dd 0
record times 17 db 0

file_end:
buffer equ file_end
stack_top equ file_end + BUFFER_BYTES + STACK_BYTES
