; A program (.COM) that does nothing and ends with errorlevel 0: what a DOS child costs.
org 100h
  mov ax, 4C00h
  int 21h
