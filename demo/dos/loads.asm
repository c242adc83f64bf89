; An MZ program whose header DOS's loader takes as it is, though it looks wrong: assembled with
; -DSHORT_END the file ends 351 bytes before the last page its header names, with -DPAGE_600 the
; header's last-page count is 600, with -DTABLE_BEHIND its relocation table lies behind the load
; image. It says that it was loaded and ends with errorlevel 42, or with 1 where the relocation
; of its one segment word did not happen.
bits 16
org 0

HEADER_BYTES equ 32

; The image starts 2 paragraphs into the file, so a code segment of load - 2 makes every label
; here its own offset.
  db 'MZ'
%ifdef SHORT_END
  dw (image_end + 351 - $$) % 512
  dw ((image_end + 351 - $$) + 511) / 512
%elifdef PAGE_600
  dw 600
  dw ((image_end - $$) + 511) / 512
%else
  dw (image_end - $$) % 512
  dw ((image_end - $$) + 511) / 512
%endif
%ifdef TABLE_BEHIND
  dw 1                          ; relocations
%else
  dw 0
%endif
  dw HEADER_BYTES / 16
  dw 10h                        ; paragraphs beyond the image: the stack
  dw 0FFFFh
  dw 0FFFEh                     ; SS, as CS
  dw image_end + 100h
  dw 0
  dw start
  dw 0FFFEh                     ; CS
%ifdef TABLE_BEHIND
  dw relocations
%else
  dw 1Ch
%endif
  dw 0
  times HEADER_BYTES - ($ - $$) db 0

start:
  push cs
  pop ds
%ifdef TABLE_BEHIND
  ; the loader adds the load segment to this word: it is CS then
  mov ax, cs
  cmp ax, [relocated]
  jne .not_relocated
%endif
  mov dx, text
  mov ah, 9
  int 21h
  mov ax, 4C2Ah
  int 21h
.not_relocated:
  mov ax, 4C01h
  int 21h

relocated dw 0FFFEh
text db 'Geladen', 13, 10, '$'
image_end:

%ifdef TABLE_BEHIND
relocations:
  dw relocated - HEADER_BYTES, 0
%endif
