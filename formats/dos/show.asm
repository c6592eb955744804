; A DOS .COM program that shows a drawing on the PC's colour text screen
; until a key is pressed. The editor writes this code and then the drawing:
; one byte of rows (25, or 50 for 80x50 in the 8x8 font), then the page's
; 200 lines of 80 cells, each its character and its attribute.
;   nasm -f bin -o show.bin show.asm
        cpu     8086
        org     100h

start:
        mov     ax, 0003h       ; 80x25 colour text, blinking on
        int     10h
        cmp     byte [rows], 50
        jne     .hide_cursor
        mov     ax, 1112h       ; the 8x8 font: the BIOS makes it 50 rows
        xor     bl, bl
        int     10h
.hide_cursor:
        mov     ah, 01h         ; a cursor that starts below its cell: none
        mov     cx, 2000h
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        xor     di, di
        mov     si, cells
        mov     al, [rows]
        mov     ah, 80
        mul     ah              ; ax: the screen's cells
        mov     cx, ax
        cld
        rep     movsw
        xor     ah, ah          ; wait for a key
        int     16h
        mov     ax, 0003h       ; the screen as DOS wants it back
        int     10h
        mov     ax, 4C00h
        int     21h

rows:                           ; the drawing follows here
cells   equ     rows + 1
