; A program (.COM) that names letters beyond ASCII as DOS programs do: in its current
; directory it makes ÄNDERUNG.TXT and a directory ÜBER with ÄNDERUNG.TXT in it (named there in
; lower case, then renamed ÖL.TXT), then writes to NAMES.LOG, a line each: "D:" the current
; directory, "E:" the one after changing into ÜBER, "F:" each entry *.* finds, "C:" what an FCB
; search of ÄNDERUNG.TXT finds, "R:" what ÄNDERUNG.TXT holds, "T:" the true name of ÜBER.
; Errorlevel: 0, else the number of the step that failed.
org 100h
  cld
  mov byte [step], 1
  mov ah, 39h
  mov dx, directory
  int 21h
  jc failed
  inc byte [step]               ; 2
  mov dx, changes
  call make_file
  jc failed
  inc byte [step]               ; 3
  mov dx, inner
  call make_file
  jc failed
  inc byte [step]               ; 4
  mov al, 'D'
  call log_directory
  jc failed
  inc byte [step]               ; 5
  mov ah, 3Bh
  mov dx, directory
  int 21h
  jc failed
  mov al, 'E'
  call log_directory
  jc failed
  mov ah, 3Bh
  mov dx, parent
  int 21h
  jc failed
  inc byte [step]               ; 6
  mov ah, 4Eh
  mov cx, 10h
  mov dx, everything
  int 21h
  jc failed
.found:
  mov al, 'F'
  call log_start
  mov si, 80h + 1Eh
  call log_text
  call log_end
  mov ah, 4Fh
  int 21h
  jnc .found
  inc byte [step]               ; 7
  mov ah, 11h
  mov dx, fcb
  int 21h
  cmp al, 0
  jne failed
  mov al, 'C'
  call log_start
  mov si, 80h + 1
  mov cx, 11
  call log_bytes
  call log_end
  inc byte [step]               ; 8
  mov ax, 3D00h
  mov dx, changes
  int 21h
  jc failed
  mov bx, ax
  mov al, 'R'
  call log_start
  mov ah, 3Fh
  mov cx, 64
  mov dx, [log_at]
  int 21h
  jc failed
  add [log_at], ax
  mov ah, 3Eh
  int 21h
  inc byte [step]               ; 9
  mov ah, 56h
  mov dx, inner
  push ds
  pop es
  mov di, renamed
  int 21h
  jc failed
  inc byte [step]               ; 10
  mov al, 'T'
  call log_start
  mov ah, 60h
  mov si, directory
  mov di, [log_at]
  int 21h
  jc failed
  mov si, di
  call log_text_at
  call log_end
  inc byte [step]               ; 11
  mov ah, 3Ch
  xor cx, cx
  mov dx, log_name
  int 21h
  jc failed
  mov bx, ax
  mov ah, 40h
  mov cx, [log_at]
  sub cx, log
  mov dx, log
  int 21h
  jc failed
  mov ah, 3Eh
  int 21h
  mov ax, 4C00h
  int 21h
failed:
  mov ah, 4Ch
  mov al, [step]
  int 21h

; Creates the file named at DX holding the text of `content`; CF on failure.
make_file:
  mov ah, 3Ch
  xor cx, cx
  int 21h
  jc .out
  mov bx, ax
  mov ah, 40h
  mov cx, content_end - content
  mov dx, content
  int 21h
  mov ah, 3Eh
  int 21h
.out:
  ret

; A line of kind AL holding the current directory (as DOS gives it, without the drive).
log_directory:
  call log_start
  mov si, [log_at]
  mov ah, 47h
  xor dl, dl
  int 21h
  jc .out
.end:
  cmp byte [si], 0
  je .found_end
  inc si
  jmp .end
.found_end:
  mov [log_at], si
  call log_end
  clc
.out:
  ret

log_start:
  mov di, [log_at]
  mov [di], al
  mov byte [di+1], ':'
  add word [log_at], 2
  ret

log_end:
  mov di, [log_at]
  mov word [di], 0A0Dh
  add word [log_at], 2
  ret

; The text at SI up to its NUL; log_text_at: the text already at the log's end.
log_text_at:
  mov di, si
  jmp log_text.byte
log_text:
  mov di, [log_at]
.byte:
  lodsb
  cmp al, 0
  je .done
  mov [di], al
  inc di
  jmp .byte
.done:
  mov [log_at], di
  ret

; CX bytes at SI.
log_bytes:
  mov di, [log_at]
  rep movsb
  mov [log_at], di
  ret

step db 0
directory db 9Ah, 'BER', 0
changes db 8Eh, 'NDERUNG.TXT', 0
inner db 81h, 'ber\', 84h, 'nderung.txt', 0
renamed db 9Ah, 'BER\', 94h, 'l.txt', 0
parent db '..', 0
everything db '*.*', 0
log_name db 'NAMES.LOG', 0
fcb db 0, 8Eh, 'NDERUNGTXT'
  times 25 db 0
content db 'neu', 13, 10
content_end:
log_at dw log
log:
