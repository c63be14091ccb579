/*
 * __aeabi_idiv on the target: signed 32-bit division rounding toward zero. A
 * zero divisor gives INT_MAX, INT_MIN or 0 by the dividend's sign; a divisor of
 * +-1 gives n * d (INT_MIN / -1 wraps to INT_MIN).
 *
 *   1. A divisor 0 or +-1, a dividend 0, and a dividend smaller than the
 *      divisor: no division.
 *   2. Otherwise the divisor is aligned under the dividend, four places at a time
 *      and then one, and the quotient settled four bits a round by compare and
 *      subtract. In the last round the steps below the quotient's bit 0 subtract
 *      a truncated divisor: they set no quotient bit, and leave no true
 *      remainder, which __aeabi_idivmod forms from the quotient.
 *
 * __rt_idiv_nonzero is the same for a divisor known not to be 0.
 * Registers: r0 = n, r1 = d, the quotient in r0; r2, r3, ip scratch; no stack.
 */
        .syntax unified
        .arm
        .text

        .global __aeabi_idiv
        .type   __aeabi_idiv, %function
__aeabi_idiv:
        cmp     r1, #0
        beq     .Lby_zero
        .global __rt_idiv_nonzero
__rt_idiv_nonzero:
        add     r2, r1, #1
        cmp     r2, #2                  @ divisor +-1?
        mulls   r0, r1, r0              @ r0 <- n * d
        bxls    lr
        eor     ip, r0, r1              @ ip <- the quotient's sign in bit 31
        cmp     r0, #0
        rsblt   r0, r0, #0              @ r0 <- |n|
        bxeq    lr                      @ n = 0: quotient 0, in r0
        cmp     r1, #0
        rsblt   r1, r1, #0              @ r1 <- |d|
        cmp     r0, r1
        bcc     .Lzero_quotient         @ |n| < |d|: 0
        mov     r2, #1                  @ r2 <- the quotient bit r1 stands for
        cmp     r1, r0, lsr #4          @ while d << 4 <= n (d <= n >> 4: no overflow)
        bhi     2f
1:      mov     r1, r1, lsl #4
        mov     r2, r2, lsl #4
        cmp     r1, r0, lsr #4
        bls     1b
2:      cmp     r1, r0, lsr #1          @ while d << 1 <= n
        bhi     4f
3:      mov     r1, r1, lsl #1
        mov     r2, r2, lsl #1
        cmp     r1, r0, lsr #1
        bls     3b
4:      mov     r3, #0                  @ r3 <- quotient
5:      cmp     r0, r1                  @ four steps: take d >> k from the rest
        subcs   r0, r0, r1              @ where it fits, setting the quotient bit
        orrcs   r3, r3, r2
        cmp     r0, r1, lsr #1
        subcs   r0, r0, r1, lsr #1
        orrcs   r3, r3, r2, lsr #1
        cmp     r0, r1, lsr #2
        subcs   r0, r0, r1, lsr #2
        orrcs   r3, r3, r2, lsr #2
        cmp     r0, r1, lsr #3
        subcs   r0, r0, r1, lsr #3
        orrcs   r3, r3, r2, lsr #3
        movs    r2, r2, lsr #4          @ next round, if any bit is left
        movne   r1, r1, lsr #4
        bne     5b
        eor     r0, r3, ip, asr #31     @ r0 <- the quotient with its sign: its
        sub     r0, r0, ip, asr #31     @ complement plus 1 where ip is negative
        bx      lr

.Lzero_quotient:
        mov     r0, #0
        bx      lr

.Lby_zero:
        cmp     r0, #0
        mvngt   r0, #0x80000000         @ INT_MAX
        movlt   r0, #0x80000000         @ INT_MIN (0 stays 0)
        bx      lr
        .size   __aeabi_idiv, . - __aeabi_idiv
