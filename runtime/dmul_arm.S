/*
 * __aeabi_dmul on the target: double-precision multiply, rounding to nearest
 * with ties to even. A double travels as a register pair, high word first
 * (big-endian): a in r0:r1, b in r2:r3, the result in r0:r1. dmul.cpp is its
 * reference model, which the target tests compare it with.
 *
 *   1. Both exponents in 1..2046 and a product exponent that can neither
 *      overflow nor underflow: the 64-bit significand of a by the 53-bit one of
 *      b in four 32 x 32 -> 64 multiplies, whose top 53 bits land where the
 *      result's fraction goes; normalise by at most one place, pack, round.
 *   2. A zero operand with a finite other operand: a zero of the product's sign.
 *   3. A NaN operand: a signalling NaN first, then the first NaN operand,
 *      quieted; an infinity by a non-zero: a signed infinity; an infinity by
 *      zero: the default NaN.
 *   4. Results that may be subnormal: the same product, shifted down to the
 *      smallest exponent with the bits shifted out kept for the rounding.
 *   5. Results that may overflow: a signed infinity where the exponent leaves
 *      the range, else as in 1.
 *   6. A subnormal operand: normalised (one or two places up at once, else in
 *      halving steps), then as in 1 or 4; two subnormals: zero.
 *
 * Registers: r4 to r6 and lr saved (16 bytes of stack), ip scratch.
 */
        .syntax unified
        .arm
        .text

#include "nan_f64_arm.inc"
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

.Lspecial:                              @ r4 = expA
        and     r5, ip, r2, lsr #20     @ r5 <- expB
        teq     r4, ip
        teqne   r5, ip
        beq     .Linf_or_nan            @ an exponent 0x7FF
        orrs    lr, r1, r0, lsl #1      @ Z if a is a zero
        orrsne  lr, r3, r2, lsl #1      @ Z if b is a zero
        bne     .Lsubnormal             @ neither: a subnormal operand
.Lzero_product:
        eor     r0, r0, r2
        and     r0, r0, #0x80000000     @ r0:r1 <- zero of the product's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Linf_or_nan:                           @ r4 = expA, r5 = expB
        branch_on_nan_f64 .La_nan, .Lquiet_b
        orrs    lr, r1, r0, lsl #1      @ an infinity: by a zero?
        orrsne  lr, r3, r2, lsl #1
        beq     .Ldefault_nan
        eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
.Linfinity:                             @ the product overflows, r5 its sign
        and     r0, r5, #0x80000000
        orr     r0, r0, #0x7F000000
        orr     r0, r0, #0x00F00000     @ r0:r1 <- infinity of the product's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

        nan_result_f64 .La_nan, .Lquiet_b

.Ldefault_nan:                          @ an infinity by a zero
        return_default_nan_f64

.Lout_of_range:                         @ r4 = biased exponent - 1 of a product below 2,
        cmp     r4, #0                  @ r5 = 0x7FD
        bge     .Lnear_overflow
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

.Lnear_overflow:                        @ r4 >= 0x7FD
        cmp     r4, r5                  @ HI: 0x7FE or more, the product overflows
        significand_a                   @ (flags kept)
        bhi     .Linfinity
        multiply_significands           @ r4 0x7FD: fits, unless the significands'
        tst     r4, #1                  @ product is 2 or more (r4 0x7FE, even)
        bne     .Lpack                  @ (rounding may still carry into infinity)
        b       .Linfinity

.Lsubnormal:                            @ r4 = expA, r5 = expB: finite, non-zero
        teq     r5, #0                  @ b normal:
        bne     .La_subnormal           @   a is the subnormal one
        teq     r4, #0                  @ both subnormal:
        beq     .Lzero_product          @   the product rounds to zero
        sub     r4, r4, ip, lsr #1      @ b subnormal: r4 <- expA - 0x3FF, as below
        eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
        mov     lr, r2, lsl #11
        orrs    lr, lr, r3, lsr #21     @ lr:r1 <- b's fraction, at bits 62..11
        mov     r6, r3, lsl #11
        mov     r2, r0                  @ r2:r3 <- a, the normal operand
        mov     r3, r1
        mov     r1, r6
        b       .Lsubnormal_normalise
.La_subnormal:
        sub     r4, r5, ip, lsr #1      @ r4 <- expB - 0x3FF: the biased exponent - 1 of
                                        @ the product of b and 2^-1022 times a's
                                        @ fraction once shifted up to 1.x (a's exponent
                                        @ then counts as 1 - places: subtracted below)
        eor     r5, r0, r2              @ r5 <- sign of the product in bit 31
        mov     lr, r0, lsl #11
        orrs    lr, lr, r1, lsr #21     @ lr:r1 <- a's fraction, at bits 62..11
        mov     r1, r1, lsl #11
.Lsubnormal_normalise:                  @ Z if the fraction's high word is 0
        beq     .Lsubnormal_low         @ none of it in the high word
        cmp     lr, #0x40000000         @ its leading 1 at bit 62:
        bcc     1f
        adds    r1, r1, r1
        adc     lr, lr, lr              @   one place up, to bit 63
        subs    r4, r4, #1              @ r4 <- biased exponent - 1 of a product below 2
                                        @ (at most 0x3FE: never an overflow)
        bpl     .Lmultiply
        b       .Ltiny
1:      cmp     lr, #0x20000000         @ at bit 61:
        bcc     .Lsubnormal_shift
        mov     lr, lr, lsl #2
        orr     lr, lr, r1, lsr #30
        mov     r1, r1, lsl #2          @   two places up
        subs    r4, r4, #2
        bpl     .Lmultiply
        b       .Ltiny

.Lsubnormal_low:                        @ lr = 0: 32 places at once
        mov     lr, r1
        mov     r1, #0
        sub     r4, r4, #32
.Lsubnormal_shift:
        mov     r6, #0                  @ r6 <- places to shift up
        normalise_word lr, r6
        rsb     r0, r6, #32
        orr     lr, lr, r1, lsr r0
        mov     r1, r1, lsl r6          @ lr:r1 <- a's significand, its 1 at bit 63
        subs    r4, r4, r6              @ r4 <- biased exponent - 1 of a product below 2
        bpl     .Lmultiply
        b       .Ltiny
        .size   __aeabi_dmul, . - __aeabi_dmul
