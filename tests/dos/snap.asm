; For the tests of the DOS programs: stays resident and, each time a program
; asks the BIOS to wait for a key (int 16h, function 00h or 10h), first
; writes what the screen shows to SNAPA.BIN, SNAPB.BIN, ... in the current
; directory. Run with any argument (SNAP NOW), it writes SNAPZ.BIN once and
; ends. Each file: the BIOS's video mode, rows - 1, columns (a word) and
; cursor shape (a word, bit 13 set when hidden), then the 8,000 bytes of
; text memory at B800h, 50 rows of 80 cells.
        cpu     8086
        org     100h

        jmp     install

old_keyboard    dd      0
name            db      'SNAPA.BIN', 0
facts           times 6 db 0

keyboard:
        cmp     ah, 00h
        je      .snap
        cmp     ah, 10h
        je      .snap
        jmp     far [cs:old_keyboard]
.snap:
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    ds
        push    es
        call    write_snapshot
        inc     byte [cs:name + 4]
        pop     es
        pop     ds
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        jmp     far [cs:old_keyboard]

write_snapshot:
        push    cs
        pop     ds
        mov     ax, 40h
        mov     es, ax
        mov     al, [es:49h]
        mov     [facts], al
        mov     al, [es:84h]
        mov     [facts + 1], al
        mov     ax, [es:4Ah]
        mov     [facts + 2], ax
        mov     ax, [es:60h]
        mov     [facts + 4], ax
        mov     ah, 3Ch         ; create the file
        xor     cx, cx
        mov     dx, name
        int     21h
        jc      .done
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 6
        mov     dx, facts
        int     21h
        mov     ax, 0B800h
        mov     ds, ax
        mov     ah, 40h
        mov     cx, 8000
        xor     dx, dx
        int     21h
        mov     ah, 3Eh
        int     21h
.done:
        ret

install:
        cmp     byte [80h], 0
        je      .resident
        mov     byte [name + 4], 'Z'
        call    write_snapshot
        mov     ax, 4C00h
        int     21h
.resident:
        mov     ax, 3516h
        int     21h
        mov     [old_keyboard], bx
        mov     [old_keyboard + 2], es
        mov     ax, 2516h
        mov     dx, keyboard
        int     21h
        mov     dx, (install - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
