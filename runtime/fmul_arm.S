/*
 * __aeabi_fmul on the target: single-precision multiply, rounding to nearest with
 * ties to even. The common operands are handled here; everything else goes on to
 * __rt_fmul, the whole routine in C++ (fmul.cpp), with both operands untouched.
 *
 *   1. Both exponents in 1..254 and a product exponent that can neither overflow
 *      nor underflow: one 24 x 32 -> 56-bit multiply, normalise by at most one
 *      place, pack, round on the low word.
 *   2. A zero operand with a finite other operand: a zero of the product's sign.
 *   3. A NaN operand: the quiet NaN of the routine's rule (a signalling NaN first,
 *      then the first NaN operand); an infinity by a non-zero: a signed infinity.
 *   4. Results that may be subnormal: the same product, shifted down to the
 *      smallest exponent with the bits shifted out kept for the rounding.
 *   5. A subnormal operand: normalised, then as in 1 or 4; two subnormals: zero.
 *   6. The rest (an infinity by zero, results near or beyond the top of the
 *      range): __rt_fmul.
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

.Lspecial:
        movs    r2, r0, lsl #1          @ r2 <- |a| << 1; Z if a is a zero
        movsne  r3, r1, lsl #1          @ r3 <- |b| << 1; Z if b is a zero
        bne     .Lnonzero
        orr     r3, r0, r1              @ r3 <- the other operand, in exponent bits
        and     r3, ip, r3, lsr #23     @ r3 <- its exponent
        teq     r3, ip                  @ infinity or NaN?
        beq     __rt_fmul               @ zero by infinity, or a NaN
        eor     r0, r0, r1
        and     r0, r0, #0x80000000     @ r0 <- zero of the product's sign
        bx      lr

.Lnonzero:                              @ r2 = |a| << 1, r3 = |b| << 1, neither 0
        cmp     r2, #0xFF000000         @ a NaN?
        cmpls   r3, #0xFF000000         @ or b?
        bhi     .Lnan
        cmp     r2, #0xFF000000         @ a infinite?
        cmpne   r3, #0xFF000000         @ or b?
        bne     .Lsubnormal             @ no: a subnormal operand
        eor     r0, r0, r1
        and     r0, r0, #0x80000000     @ r0 <- sign
        orr     r0, r0, #0x7F000000
        orr     r0, r0, #0x00800000     @ r0 <- infinity of the product's sign
        bx      lr

.Lout_of_range:                         @ r2 = biased exponent - 1 of a product below 2
        cmp     r2, #0
        bge     __rt_fmul               @ overflow possible
        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
        mov     r0, r0, lsl #8
        orr     r0, r0, #0x80000000     @ r0 <- significand of a, its 1 at bit 31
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
1:      mov     r2, r2, lsl #7          @ r2 <- a's fraction at bits 30..8
        mov     ip, #0                  @ ip <- places to shift it up
        normalise_word r2, ip           @ r2 <- a's significand, its 1 at bit 31
        rsb     ip, ip, r3, lsr #24     @ ip <- expB - places
        sub     ip, ip, #0x7F           @ ip <- biased exponent - 1 of a product below 2
                                        @ (a's exponent counting as 1 - places): at
                                        @ most 126, so never an overflow
        eor     r3, r0, r1              @ r3 <- sign of the product in bit 31
        mov     r0, r2
        movs    r2, ip
        bpl     .Lmultiply
        b       .Ltiny

.Lzero_product:
        eor     r0, r0, r1
        and     r0, r0, #0x80000000     @ r0 <- zero of the product's sign
        bx      lr

.Lnan:                                  @ quiet bit (22) at bit 23 of r2 and r3
        cmp     r2, #0xFF000000         @ a not a NaN:
        bls     .Lquiet_b               @   b
        tst     r2, #0x00800000         @ a signalling:
        beq     .Lquiet_a               @   a
        cmp     r3, #0xFF000000         @ a quiet, b not a NaN:
        bls     .Lquiet_a               @   a
        tst     r3, #0x00800000         @ a quiet, b quiet: a; b signalling: b
        bne     .Lquiet_a
.Lquiet_b:
        orr     r0, r1, #0x00400000     @ r0 <- b, quieted
        bx      lr
.Lquiet_a:
        orr     r0, r0, #0x00400000     @ r0 <- a, quieted
        bx      lr
        .size   __aeabi_fmul, . - __aeabi_fmul
