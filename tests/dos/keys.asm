; For the tests of the DOS programs: puts keys into the BIOS's keyboard
; buffer (int 16h, function 05h), for the program run after it to read.
; KEYS is given when assembling: words of scan code * 256 + character,
; nasm -f bin -DKEYS=0x5100,0x011B -o KEYS.COM keys.asm
        cpu     8086
        org     100h

        mov     si, keys
.next:
        cmp     si, keys_end
        je      .done
        lodsw
        mov     cx, ax
        mov     ah, 05h
        int     16h
        jmp     .next
.done:
        mov     ax, 4C00h
        int     21h

keys    dw      KEYS
keys_end:
