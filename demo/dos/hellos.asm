; A hostile program (.COM) that floods every serial port with the agent's hello frame, straight
; to each UART as fast as it takes the bytes, and never ends.
org 100h
again:
  mov si, uarts
.uart:
  lodsw
  test ax, ax
  jz again
  mov dx, ax
  push si
  mov si, hello
  mov cx, hello_length
.byte:
  ; the transmitter empty, or a while waited
  push cx
  mov cx, 1000
  add dx, 5
.ready:
  in al, dx
  test al, 20h
  loopz .ready
  sub dx, 5
  pop cx
  lodsb
  out dx, al
  loop .byte
  pop si
  jmp .uart
uarts dw 3F8h, 2F8h, 3E8h, 2E8h, 0
hello db 0A5h, 'H', 1, 2, 'H' + 1 + 2
hello_length equ $ - hello
