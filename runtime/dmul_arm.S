/*
 * __aeabi_dmul on the target: double-precision multiply, rounding to nearest
 * with ties to even. The common operands are handled here; everything else goes
 * on to __rt_dmul, the whole routine in C++ (dmul.cpp), with the operands
 * untouched. A double travels as a register pair, high word first (big-endian):
 * a in r0:r1, b in r2:r3, the result in r0:r1.
 *
 *   1. Both exponents in 1..2046 and a product exponent that can neither
 *      overflow nor underflow: the 64-bit significand of a by the 53-bit one of
 *      b in four 32 x 32 -> 64 multiplies, whose top 53 bits land where the
 *      result's fraction goes; normalise by at most one place, pack, round.
 *   2. A zero operand with a finite other operand: a zero of the product's sign.
 *   3. A NaN operand: the quiet NaN of __rt_nan_f64 (a signalling NaN first,
 *      then the first NaN operand); an infinity by a non-zero: a signed infinity.
 *   4. The rest (subnormal operands, an infinity by zero, results near or beyond
 *      the ends of the range): __rt_dmul.
 *
 * Registers: r4 to r6 and lr saved (16 bytes of stack), ip scratch.
 */
        .syntax unified
        .arm
        .text

        .global __aeabi_dmul
        .type   __aeabi_dmul, %function
__aeabi_dmul:
        push    {r4, r5, r6, lr}
        mov     ip, #0x700
        orr     ip, ip, #0xFF           @ ip <- exponent mask 0x7FF
        ands    r4, ip, r0, lsr #20     @ r4 <- expA; Z if 0
        teqne   r4, ip                  @ Z if 0x7FF
        andsne  r5, ip, r2, lsr #20     @ r5 <- expB; Z if 0
        teqne   r5, ip                  @ Z if 0x7FF
        beq     .Lspecial               @ a zero, subnormal, infinity or NaN

        add     r4, r4, r5              @ r4 <- expA + expB
        sub     r4, r4, #0x400          @ r4 <- biased exponent - 1 of a product below 2
        sub     r5, ip, #2
        cmp     r4, r5                  @ that, or one more, out of 0..0x7FD?
        bcs     .Lgeneral               @ overflow or underflow possible

        eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
        mov     lr, r0, lsl #11
        orr     lr, lr, r1, lsr #21
        orr     lr, lr, #0x80000000     @ lr <- high word of a's significand (1 at bit 63)
        mov     r1, r1, lsl #11         @ r1 <- its low word
        bic     r2, r2, ip, lsl #21
        orr     r2, r2, #0x00100000     @ r2 <- high word of b's significand (1 at bit 52)
                                        @ r3 is its low word
        umull   ip, r6, r1, r3          @ r6:ip <- low a * low b
        mov     r0, #0
        umlal   r6, r0, lr, r3          @ r0:r6 <- + high a * low b, at bit 32
        umull   r3, r1, r2, r1          @ r1:r3 <- high b * low a
        adds    r6, r6, r3
        adcs    r1, r0, r1              @ r1:r6 <- the two middle products and the carry
        mov     r0, #0
        adc     r0, r0, #0              @ r0 <- their carry into bit 96
        umlal   r1, r0, r2, lr          @ r0:r1 <- + high a * high b, at bit 64
                                        @ the product is r0:r1:r6:ip, its 1 at bit 115 or 116

        cmp     r0, #0x00100000         @ product of the significands 2 or more?
        addcs   r4, r4, #1              @ yes: one binade up, no shift
        bcs     .Lpack
        adds    r6, r6, r6              @ no: shift the product up one place,
        adcs    r1, r1, r1              @ r0:r1 <- 53 significant bits, leading 1 at bit 52
        adc     r0, r0, r0
.Lpack:
        and     r5, r5, #0x80000000     @ r5 <- sign
        add     r0, r0, r4, lsl #20     @ + exponent - 1 (the leading 1 adds the 1)
        orr     r0, r0, r5
        cmp     r6, #0x80000000         @ rounding word: C if at least half
        cmpeq   ip, #0                  @ exactly half so far: Z if nothing below, C stays
        movseq  r6, r1, lsr #1          @ exactly half: C <- the lowest kept bit (to even)
        adcs    r1, r1, #0              @ round up (a carry runs into the exponent)
        adc     r0, r0, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lspecial:
        orrs    r4, r1, r0, lsl #1      @ Z if a is a zero
        orrsne  r5, r3, r2, lsl #1      @ Z if b is a zero
        bne     .Lnonzero
        orr     r4, r0, r2              @ r4 <- the other operand's high word, in exponent bits
        and     r4, ip, r4, lsr #20     @ r4 <- its exponent
        teq     r4, ip                  @ infinity or NaN?
        beq     .Lgeneral               @ zero by infinity, or a NaN
        eor     r0, r0, r2
        and     r0, r0, #0x80000000     @ r0:r1 <- zero of the product's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lnonzero:                              @ neither is a zero; cmn with 2^21 compares
                                        @ a high word shifted up with 0xFFE00000
        mov     r4, r0, lsl #1          @ r4 <- high word of a without its sign
        mov     r5, r2, lsl #1          @ r5 <- high word of b without its sign
        cmn     r4, #0x00200000         @ a NaN: HI
        cmpeq   r1, #0
        bhi     .Lnan
        cmn     r5, #0x00200000         @ b NaN: HI
        cmpeq   r3, #0
        bhi     .Lnan
        cmn     r4, #0x00200000         @ no NaN; a infinite?
        cmncc   r5, #0x00200000         @ or b?
        bcc     .Lgeneral               @ no: a subnormal operand
        eor     r0, r0, r2
        and     r0, r0, #0x80000000     @ r0 <- sign
        orr     r0, r0, #0x7F000000
        orr     r0, r0, #0x00F00000     @ r0:r1 <- infinity of the product's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lnan:
        pop     {r4, r5, r6, lr}
        b       __rt_nan_f64

.Lgeneral:                              @ r0 to r3 as the caller passed them
        pop     {r4, r5, r6, lr}
        b       __rt_dmul
        .size   __aeabi_dmul, . - __aeabi_dmul
