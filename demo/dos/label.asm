; A program (.COM) that prints the volume label of the current drive, as a search of *.* with
; attribute 8 finds it; errorlevel 1 when there is none.
org 100h
  mov ah, 4Eh
  mov cx, 8
  mov dx, pattern
  int 21h
  jc .none
  mov si, 80h + 1Eh
  mov di, si
.length:
  cmp byte [di], 0
  je .show
  inc di
  jmp .length
.show:
  mov byte [di], '$'
  mov dx, si
  mov ah, 9
  int 21h
  mov ax, 4C00h
  int 21h
.none:
  mov ax, 4C01h
  int 21h
pattern db '*.*', 0
