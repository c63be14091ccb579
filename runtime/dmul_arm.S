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
 *   4. Results that may be subnormal: the same product, shifted down to the
 *      smallest exponent with the bits shifted out kept for the rounding.
 *   5. A subnormal operand: normalised, then as in 1 or 4; two subnormals: zero.
 *   6. The rest (an infinity by zero, results near or beyond the top of the
 *      range): __rt_dmul.
 *
 * Registers: r4 to r6 and lr saved (16 bytes of stack), ip scratch.
 */
        .syntax unified
        .arm
        .text

#include "normalise_word_arm.inc"

/* a's significand from a in r0:r1: lr:r1 <- its 64 bits, 1 at bit 63; r5 <- the
 * product's sign in bit 31. */
        .macro  significand_a
        eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
        mov     lr, r0, lsl #11
        orr     lr, lr, r1, lsr #21
        orr     lr, lr, #0x80000000     @ lr <- high word of a's significand (1 at bit 63)
        mov     r1, r1, lsl #11         @ r1 <- its low word
        .endm

/* The product of lr:r1 (a's significand) and b's (from b in r2:r3; ip = 0x7FF):
 * r0:r1 <- its 53 significant bits, leading 1 at bit 52, r6 <- the next 32 bits,
 * ip <- the lowest 32; r4 (biased exponent - 1 of a product below 2) raised by
 * one where the significands' product is 2 or more. */
        .macro  multiply_significands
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
        bcs     1f
        adds    r6, r6, r6              @ no: shift the product up one place,
        adcs    r1, r1, r1              @ r0:r1 <- 53 significant bits, leading 1 at bit 52
        adc     r0, r0, r0
1:
        .endm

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
        bcs     .Lout_of_range          @ overflow or underflow possible

        significand_a
.Lmultiply:
        multiply_significands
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
        bcc     .Lsubnormal             @ no: a subnormal operand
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

.Lout_of_range:                         @ r4 = biased exponent - 1 of a product below 2
        cmp     r4, #0
        bge     .Lgeneral               @ overflow possible
        significand_a
.Ltiny:                                 @ r4 < 0: the product may be subnormal
        multiply_significands
        cmp     r4, #0
        bge     .Lpack                  @ normal after all
        rsb     r4, r4, #0              @ r4 <- places below the smallest exponent
        cmp     r4, #55
        movhi   r4, #55                 @ (from 55 on, all below half the smallest subnormal)
        cmp     ip, #0
        orrne   r6, r6, #1              @ r6 <- the rounding word, with a sticky bit
        rsbs    ip, r4, #32             @ ip <- 32 - places
        bls     1f
        movs    r2, r6, lsl ip          @ fewer than 32 places: NE if bits fall out
        mov     r6, r6, lsr r4
        orr     r6, r6, r1, lsl ip
        mov     r1, r1, lsr r4
        orr     r1, r1, r0, lsl ip
        mov     r0, r0, lsr r4          @ r0:r1:r6 <- shifted down
        b       2f
1:      rsb     ip, ip, #0              @ 32 places or more: ip <- places - 32,
        rsb     r2, ip, #32             @ r2 <- 64 - places
        orrs    r3, r6, r1, lsl r2      @ NE if bits fall out
        mov     r6, r1, lsr ip
        orr     r6, r6, r0, lsl r2
        mov     r1, r0, lsr ip
        mov     r0, #0                  @ r0:r1:r6 <- shifted down
2:      orrne   r6, r6, #1              @ with the sticky bit
        mov     ip, #0
        mov     r4, #0                  @ exponent field 0 (a carry makes the smallest normal)
        b       .Lpack

.Lsubnormal:                            @ r4 = aH << 1, r5 = bH << 1: finite, non-zero
        cmp     r5, #0x00200000         @ b normal:
        bcs     1f                      @   a is the subnormal one
        cmp     r4, #0x00200000         @ both subnormal:
        bcc     .Lzero_product          @   the product rounds to zero
        mov     lr, r0                  @ swap a and b
        mov     r0, r2
        mov     r2, lr
        mov     lr, r1
        mov     r1, r3
        mov     r3, lr
1:      eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
        and     r4, ip, r2, lsr #20
        sub     r4, r4, ip, lsr #1      @ r4 <- expB + 1 - 0x400 (0x7FF >> 1 = 0x3FF), before a's shift
        mov     lr, r0, lsl #11
        orrs    lr, lr, r1, lsr #21     @ lr:r1 <- a's fraction, at bits 62..11
        mov     r1, r1, lsl #11
        moveq   lr, r1                  @ high word 0: 32 places at once
        moveq   r1, #0
        subeq   r4, r4, #32
        mov     r6, #0                  @ r6 <- places to shift up
        normalise_word lr, r6
        rsb     r0, r6, #32
        orr     lr, lr, r1, lsr r0
        mov     r1, r1, lsl r6          @ lr:r1 <- a's significand, its 1 at bit 63
        subs    r4, r4, r6              @ r4 <- biased exponent - 1 of a product below 2
                                        @ (at most 0x3FE: never an overflow)
        bpl     .Lmultiply
        b       .Ltiny

.Lzero_product:
        eor     r0, r0, r2
        and     r0, r0, #0x80000000     @ r0:r1 <- zero of the product's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lgeneral:                              @ r0 to r3 as the caller passed them
        pop     {r4, r5, r6, lr}
        b       __rt_dmul
        .size   __aeabi_dmul, . - __aeabi_dmul
