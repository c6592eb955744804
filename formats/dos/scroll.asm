; A DOS .EXE program that shows a drawing on the PC's colour text screen and
; scrolls it: Up and Down by a line, PgUp and PgDn by a screen, Home and End
; to either end; Esc ends it. The editor writes this code and then the
; drawing: one byte of rows (25, or 50 for 80x50 in the 8x8 font), then the
; page's 200 lines of 80 cells, each its character and its attribute.
;   nasm -f bin -o scroll.bin scroll.asm
        cpu     8086

LINES           equ     200
LINE_BYTES      equ     160
DRAWING_BYTES   equ     1 + LINES * LINE_BYTES
STACK_BYTES     equ     512

KEY_ESC         equ     01h
KEY_HOME        equ     47h
KEY_UP          equ     48h
KEY_PGUP        equ     49h
KEY_END         equ     4Fh
KEY_DOWN        equ     50h
KEY_PGDN        equ     51h

; The MZ header: the image is this code, the drawing after it and the stack
; after that, all in one segment.
        section header start=0
        db      'MZ'
        dw      FILE_BYTES % 512                ; bytes in the last 512-byte page
        dw      (FILE_BYTES + 511) / 512        ; pages, the last one counted
        dw      0                               ; relocations
        dw      HEADER_BYTES / 16               ; header paragraphs
        dw      (STACK_BYTES + 15) / 16         ; paragraphs needed past the image
        dw      (STACK_BYTES + 15) / 16         ; and the most it asks for
        dw      0                               ; SS, from the image's segment
        dw      (IMAGE_BYTES + STACK_BYTES) & 0FFFEh ; SP, even
        dw      0                               ; checksum, unused
        dw      start                           ; IP
        dw      0                               ; CS, from the image's segment
        dw      1Ch                             ; relocation table: none
        dw      0                               ; overlay
        align   16, db 0
HEADER_BYTES    equ     $ - $$

        section code follows=header vstart=0
start:
        push    cs
        pop     ds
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
        mov     al, [rows]
        xor     ah, ah
        mov     [screen_lines], ax
        mov     bx, LINES
        sub     bx, ax
        mov     [last_top], bx
        mov     ax, 0B800h
        mov     es, ax
        cld

show:                           ; lines top.. on the whole screen
        mov     ax, [top]
        mov     bx, LINE_BYTES
        mul     bx
        add     ax, cells
        mov     si, ax
        xor     di, di
        mov     ax, [screen_lines]
        mov     bx, 80
        mul     bx
        mov     cx, ax
        rep     movsw

read_key:
        xor     ah, ah
        int     16h
        mov     bx, [top]
        cmp     ah, KEY_ESC
        je      finish
        cmp     ah, KEY_UP
        jne     .down
        dec     bx
        jmp     move
.down:  cmp     ah, KEY_DOWN
        jne     .pgup
        inc     bx
        jmp     move
.pgup:  cmp     ah, KEY_PGUP
        jne     .pgdn
        sub     bx, [screen_lines]
        jmp     move
.pgdn:  cmp     ah, KEY_PGDN
        jne     .home
        add     bx, [screen_lines]
        jmp     move
.home:  cmp     ah, KEY_HOME
        jne     .end
        xor     bx, bx
        jmp     move
.end:   cmp     ah, KEY_END
        jne     read_key        ; any other key: nothing
        mov     bx, [last_top]

move:                           ; bx: the wanted top, brought into 0..last_top
        cmp     bx, 0
        jge     .not_above
        xor     bx, bx
.not_above:
        cmp     bx, [last_top]
        jle     .not_below
        mov     bx, [last_top]
.not_below:
        mov     [top], bx
        jmp     show

finish:
        mov     ax, 0003h       ; the screen as DOS wants it back
        int     10h
        mov     ax, 4C00h
        int     21h

top             dw      0       ; the line on the first row, from 0
screen_lines    dw      0
last_top        dw      0

rows:                           ; the drawing follows here
cells           equ     rows + 1
IMAGE_BYTES     equ     rows - start + DRAWING_BYTES
FILE_BYTES      equ     HEADER_BYTES + IMAGE_BYTES
