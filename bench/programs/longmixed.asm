; The executor benchmark's mixed workload repeated 189 times, about one
; hundred million instructions, for timing a whole batch-mode run to a
; breakpoint. The breakpoint goes on "done" (address in the listing).
        .area   CSEG (ABS,CODE)
        .org    0x0000
        ljmp    start
        .org    0x000B              ; timer 0 vector, used by the interrupt benchmark
        reti

        .org    0x0030
start:  mov     sp,#0x60
        mov     0x7E,#189
again:  mov     r6,#40
outer:  mov     r5,#0
inner:  mov     a,r5                ; arithmetic
        add     a,#0x37
        addc    a,r6
        da      a
        subb    a,#0x12
        mov     b,#7
        mul     ab
        mov     b,#3
        inc     b
        div     ab
        anl     a,#0xF0             ; logic
        orl     a,r5
        xrl     a,#0x55
        rl      a
        rrc     a
        swap    a
        cpl     a
        mov     0x30,a
        setb    c                   ; bits
        anl     c,0xE7
        mov     0x00,c
        cpl     0x01
        jnb     0x01,skip
        orl     c,0x01
skip:   jc      carry
        inc     0x31
carry:  mov     dptr,#0x1000        ; external memory
        movx    @dptr,a
        inc     dptr
        movx    a,@dptr
        mov     r0,#0x40
        mov     p2,#0x10
        movx    @r0,a
        mov     a,r5                ; code tables
        anl     a,#0x07
        mov     dptr,#table
        movc    a,@a+dptr
        push    acc                 ; stack, calls
        lcall   sub1
        pop     acc
        acall   sub2
        cjne    a,#0x10,notten
notten: djnz    r5,inner
        djnz    r6,outer
        djnz    0x7E,again
done:   nop
        .db     0xA5

sub1:   push    0x30
        mov     a,0x30
        xch     a,r4
        pop     0x30
        ret

sub2:   inc     r3
        mov     @r0,a
        jz      zero
        dec     a
zero:   ret

table:  .db     1, 2, 4, 8, 16, 32, 64, 128
