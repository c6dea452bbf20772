; Benchmark program for the terminal and timer windows.
;
; Timer 0 in mode 1 overflows every 1000 machine cycles (1 ms at 12 MHz);
; its routine reloads it and sets the bit 00H. The main loop waits for that
; bit and prints one line through the serial port, "tick " and a 16-bit line
; number in hexadecimal, waiting for TI after every byte. The serial port
; stays in mode 0 (SCON as reset leaves it): a byte takes ten machine cycles
; on the line, with or without a terminal.

        .area   PROG    (ABS,CODE)

        .org    0x0000
        ljmp    main

        .org    0x000b
        ljmp    tick

        .org    0x0030
main:   mov     sp,#0x5f
        mov     tmod,#0x01
        mov     th0,#0xfc
        mov     tl0,#0x18
        mov     r6,#0
        mov     r7,#0
        clr     0x00
        mov     ie,#0x82
        setb    tr0
wait:   jnb     0x00,wait
        clr     0x00
        mov     dptr,#text
print:  clr     a
        movc    a,@a+dptr
        jz      number
        acall   send
        inc     dptr
        sjmp    print
number: mov     a,r7
        acall   hexbyte
        mov     a,r6
        acall   hexbyte
        mov     a,#0x0d
        acall   send
        mov     a,#0x0a
        acall   send
        inc     r6
        cjne    r6,#0,wait
        inc     r7
        sjmp    wait

; Sends A as two hexadecimal digits.
hexbyte: push   acc
        swap    a
        acall   hexdigit
        pop     acc
hexdigit: anl   a,#0x0f
        add     a,#0x90
        da      a
        addc    a,#0x40
        da      a
send:   mov     sbuf,a
sendw:  jnb     ti,sendw
        clr     ti
        ret

; Reloads timer 0 for the next millisecond (the two cycles since the
; overflow included) and flags it.
tick:   mov     th0,#0xfc
        mov     tl0,#0x1a
        setb    0x00
        reti

text:   .ascii  "tick "
        .db     0
