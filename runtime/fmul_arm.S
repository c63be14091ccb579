/*
 * __aeabi_fmul on the target: single-precision multiply, rounding to nearest with
 * ties to even. fmul.cpp is its reference model, which the target tests compare
 * it with.
 *
 *   1. Both exponents in 1..254 and a product exponent that can neither overflow
 *      nor underflow: one 24 x 32 -> 56-bit multiply, normalise by at most one
 *      place, pack, round on the low word.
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
 * Registers: r0 = a, r1 = b, result in r0; r2, r3, ip scratch; no stack.
 */
        .syntax unified
        .arm
        .text

#include "normalise_word_arm.inc"

/* The product of r0 (a's significand, its 1 at bit 31) and b's significand (from
 * b in r1): r1 <- its 24 significant bits, leading 1 at bit 23, ip <- the bits
 * below them; r2 (biased exponent - 1 of a product below 2) raised by one where
 * the significands' product is 2 or more. */
        .macro  multiply_significands
        orr     r1, r1, #0x00800000     @ r1 <- b with its implicit 1 at bit 23
        bic     r1, r1, #0xFF000000     @ r1 <- significand of b, its 1 at bit 23
        umull   ip, r1, r0, r1          @ r1:ip <- product in [2^54, 2^56)
        cmp     r1, #0x00800000         @ product of the significands 2 or more?
        addcs   r2, r2, #1              @ yes: one binade up, no shift
        bcs     1f
        adds    ip, ip, ip              @ no: shift the product up one place,
        adc     r1, r1, r1              @ r1 <- 24 significant bits, leading 1 at bit 23
1:
        .endm

        .global __aeabi_fmul
        .type   __aeabi_fmul, %function
__aeabi_fmul:
        mov     ip, #0xFF               @ ip <- exponent mask
        ands    r2, ip, r0, lsr #23     @ r2 <- expA; Z if 0
        teqne   r2, ip                  @ Z if 0xFF
        andsne  r3, ip, r1, lsr #23     @ r3 <- expB; Z if 0
        teqne   r3, ip                  @ Z if 0xFF
        beq     .Lspecial               @ a zero, subnormal, infinity or NaN

        add     r2, r2, r3              @ r2 <- expA + expB
        sub     r2, r2, #0x80           @ r2 <- biased exponent - 1 of a product below 2
        cmp     r2, #0xFC               @ that, or one more, out of 0..253?
        bhi     .Lout_of_range          @ overflow or underflow possible

        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
        mov     r0, r0, lsl #8          @ r0 <- fraction of a at bits 30..8
        orr     r0, r0, #0x80000000     @ r0 <- significand of a, its 1 at bit 31
.Lmultiply:
        multiply_significands
.Lpack:
        and     r0, r3, #0x80000000     @ r0 <- sign
        add     r0, r0, r2, lsl #23     @ + exponent - 1
        add     r0, r0, r1              @ + significand, whose leading 1 adds the 1
        cmp     ip, #0x80000000         @ rounding bits: C if at least half, Z if half
        adc     r0, r0, #0              @ round up at half or more (a carry runs into
                                        @ the exponent, to infinity at the top)
        biceq   r0, r0, #1              @ exactly half: to even
        bx      lr

.Lspecial:                              @ r2 = expA
        and     r3, ip, r1, lsr #23     @ r3 <- expB
        teq     r2, ip
        teqne   r3, ip
        beq     .Linf_or_nan            @ an exponent 0xFF
        movs    r2, r0, lsl #1          @ r2 <- |a| << 1; Z if a is a zero
        movsne  r3, r1, lsl #1          @ r3 <- |b| << 1; Z if b is a zero
        bne     .Lsubnormal             @ neither: a subnormal operand
.Lzero_product:
        eor     r0, r0, r1
        and     r0, r0, #0x80000000     @ r0 <- zero of the product's sign
        bx      lr

.Linf_or_nan:                           @ r2 = expA, r3 = expB
        cmp     r2, #0xFF               @ a NaN: exponent 0xFF (C set, and kept
        movseq  ip, r0, lsl #9          @ from the exponent's bit 23) and a
        bhi     .La_nan                 @ fraction not 0 (NE): HI
        cmp     r3, #0xFF
        movseq  ip, r1, lsl #9
        bhi     .Lquiet_b               @ b a NaN, a not: b
        movs    r2, r0, lsl #1          @ an infinity: by a zero?
        movsne  r3, r1, lsl #1
        beq     .Ldefault_nan
        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
.Linfinity:                             @ the product overflows, r3 its sign
        and     r0, r3, #0x80000000
        orr     r0, r0, #0x7F000000
        orr     r0, r0, #0x00800000     @ r0 <- infinity of the product's sign
        bx      lr

.Ldefault_nan:                          @ an infinity by a zero
        mov     r0, #0x7F000000
        orr     r0, r0, #0x00C00000     @ r0 <- the default NaN
        bx      lr

.Lout_of_range:                         @ r2 = biased exponent - 1 of a product below 2
        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
        mov     r0, r0, lsl #8
        orr     r0, r0, #0x80000000     @ r0 <- significand of a, its 1 at bit 31
        cmp     r2, #0
        bge     .Lnear_overflow
.Ltiny:                                 @ r2 < 0: the product may be subnormal
        multiply_significands
        cmp     r2, #0
        bge     .Lpack                  @ normal after all
        rsb     r2, r2, #0              @ r2 <- places below the smallest exponent
        cmp     r2, #25
        movhi   r2, #25                 @ (from 25 on, all below half the smallest subnormal)
        rsb     r0, r2, #32
        cmp     ip, #0                  @ NE if a bit below the significand is set
        mov     ip, r1, lsl r0          @ ip <- the bits shifted out,
        orrne   ip, ip, #1              @ with a sticky bit
        mov     r1, r1, lsr r2          @ r1 <- the subnormal significand
        mov     r2, #0                  @ exponent field 0 (a carry makes the smallest normal)
        b       .Lpack

.Lnear_overflow:                        @ r2 >= 0xFD
        cmp     r2, #0xFD               @ 0xFE or more: the product overflows
        bhi     .Linfinity
        multiply_significands           @ 0xFD: fits, unless the significands'
        cmp     r2, #0xFD               @ product is 2 or more
        beq     .Lpack                  @ (rounding may still carry into infinity)
        b       .Linfinity

.Lsubnormal:                            @ r2 = |a| << 1, r3 = |b| << 1: finite, non-zero
        cmp     r3, #0x01000000         @ b normal:
        bcs     1f                      @   a is the subnormal one
        cmp     r2, #0x01000000         @ both subnormal:
        bcc     .Lzero_product          @   the product rounds to zero
        eor     r0, r0, r1              @ swap a and b, and r2 and r3
        eor     r1, r1, r0
        eor     r0, r0, r1
        eor     r2, r2, r3
        eor     r3, r3, r2
        eor     r2, r2, r3
1:      movs    r2, r2, lsl #8          @ r2 <- a's fraction one place up, at bits 31..9
        mov     ip, #1                  @ ip <- places shifted up
        bmi     2f                      @ its leading 1 at bit 31
        movs    r2, r2, lsl #1          @ two places
        mov     ip, #2
        bmi     2f
        normalise_word r2, ip           @ r2 <- a's significand, its 1 at bit 31
2:      rsb     ip, ip, r3, lsr #24     @ ip <- expB - places
        sub     ip, ip, #0x7F           @ ip <- biased exponent - 1 of a product below 2
                                        @ (a's exponent counting as 1 - places): at
                                        @ most 126, so never an overflow
        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
        mov     r0, r2
        movs    r2, ip
        bpl     .Lmultiply
        b       .Ltiny

.La_nan:                                @ a, quieted, unless a quiet a meets a signalling b
        tst     r0, #0x00400000         @ a signalling:
        beq     .Lquiet_a               @   a
        cmp     r3, #0xFF               @ b not a NaN:
        movseq  ip, r1, lsl #9
        bls     .Lquiet_a               @   a
        tst     r1, #0x00400000         @ b quiet too:
        bne     .Lquiet_a               @   a; b signalling: b
.Lquiet_b:
        orr     r0, r1, #0x00400000     @ r0 <- b, quieted
        bx      lr
.Lquiet_a:
        orr     r0, r0, #0x00400000     @ r0 <- a, quieted
        bx      lr
        .size   __aeabi_fmul, . - __aeabi_fmul
