; A program (.COM) that draws a progress bar straight into video memory (B800h), a step each
; timer tick, the bar in yellow on blue; the whole bar stands for a second, then it ends with a
; line through DOS.
org 100h
  mov ax, 0B800h
  mov es, ax
  ; row 12, columns 20-59: the frame of the bar, light grey on blue
  mov di, (11 * 80 + 19) * 2
  mov cx, 40
  mov ax, 17B0h
  rep stosw
  mov di, (10 * 80 + 19) * 2
  mov si, title
.title:
  lodsb
  cmp al, 0
  je .steps
  mov ah, 1Fh
  stosw
  jmp .title
.steps:
  xor bx, bx
.step:
  mov ah, 0
  int 1Ah
  mov [tick], dx
.wait:
  mov ah, 0
  int 1Ah
  cmp dx, [tick]
  je .wait
  mov di, (11 * 80 + 19) * 2
  add di, bx
  add di, bx
  mov ax, 1EDBh
  stosw
  inc bx
  cmp bx, 40
  jb .step
  mov ah, 0
  int 1Ah
  add dx, 18
  mov [tick], dx
.stand:
  mov ah, 0
  int 1Ah
  cmp dx, [tick]
  jb .stand
  mov dx, done
  mov ah, 9
  int 21h
  mov ax, 4C00h
  int 21h

title db 'Entpacke ARCHIV.DAT', 0
tick dw 0
done db 'Fertig entpackt.', 13, 10, '$'
