/*
 * __aeabi_i2d on the target: int to double. Every int is exact in a double, so
 * there is no rounding: the magnitude is only normalised and packed. The result
 * is a register pair, high word in r0.
 *
 *   1. Zero, the one value with no exponent: +0.
 *   2. Otherwise the sign is taken off, the magnitude shifted up until its
 *      leading 1 is at bit 31 (INT_MIN's magnitude, 2^31, is there already),
 *      and its places below bit 31 set the exponent 0x41E - places.
 *
 * Registers: r0 = a; r1 to r3, ip scratch; no stack.
 */
        .syntax unified
        .arm
        .text

#include "normalise_word_arm.inc"

        .global __aeabi_i2d
        .type   __aeabi_i2d, %function
__aeabi_i2d:
        teq     r0, #0
        moveq   r1, #0                  @ r0:r1 <- +0
        bxeq    lr
        ands    r2, r0, #0x80000000     @ r2 <- the sign
        rsbne   r0, r0, #0              @ r0 <- |a|
        mov     ip, #0                  @ ip <- places to shift it up
        normalise_word r0, ip           @ r0 <- |a|, its leading 1 at bit 31
        rsb     r3, ip, #0x400
        add     r3, r3, #0x1D           @ r3 <- exponent - 1 (the leading 1 adds the 1)
        mov     r1, r0, lsl #21         @ r1 <- the low word of the fraction
        add     r2, r2, r3, lsl #20
        add     r0, r2, r0, lsr #11     @ r0 <- sign, exponent, high bits of the fraction
        bx      lr
        .size   __aeabi_i2d, . - __aeabi_i2d
