/*
 * __aeabi_dadd and __aeabi_dsub on the target: double-precision add and
 * subtract, rounding to nearest with ties to even. A double travels as a
 * register pair, high word first (big-endian): a in r0:r1, b in r2:r3, the
 * result in r0:r1. The subtraction adds -b, except that a NaN b keeps its own
 * sign in the result: r6 holds the sign flipped into b (0 for an addition).
 *
 *   1. Both operands normal: the one of smaller exponent is shifted right under
 *      the other, the bits shifted out kept in a guard word (with a sticky bit);
 *      the magnitudes are added or subtracted; the sum is normalised (one place
 *      right, or left: one place, or after a cancellation as many as it takes,
 *      down to a subnormal result), rounded on the guard word and packed.
 *      Exponents 55 or more apart: the larger operand is the result.
 *   2. A zero operand: the other operand (two zeros: -0 only from -0 + -0).
 *   3. A NaN operand: a signalling NaN first, then the first NaN operand,
 *      quieted; infinities: the infinity, or the default NaN for infinities of
 *      opposite signs.
 *   4. A subnormal operand: absorbed by a normal one far enough above it; else
 *      as in 1, its exponent counted as 1 and without the implicit 1. Two
 *      subnormals: their exact sum or difference.
 * dadd.cpp and dsub.cpp are its reference models, which the target tests and
 * the benchmark compare it with.
 *
 * Registers: r4 to r6 and lr saved (16 bytes of stack), ip scratch.
 */
        .syntax unified
        .arm
        .text

#include "nan_f64_arm.inc"
#include "normalise_word_arm.inc"

/* b's significand (r2:r3, its 1 at bit 52) shifted right by d (r5, 0..54) under
 * a's: r2:r3 <- the shifted significand, r6 <- the bits shifted out, bit 0 also
 * set where any bit fell below them. align_near shifts by less than 32 and falls
 * through; for more it branches to \far, where align_far shifts and branches to
 * \aligned. */
        .macro  align_near far
        rsbs    ip, r5, #32             @ ip <- 32 - d
        ble     \far                    @ d of 32 or more
        mov     r6, r3, lsl ip          @ r6 <- the bits shifted out
        mov     r3, r3, lsr r5
        orr     r3, r3, r2, lsl ip
        mov     r2, r2, lsr r5          @ r2:r3 <- b >> d
        .endm

        .macro  align_far aligned       @ ip = 32 - d
        rsb     ip, ip, #0              @ ip <- d - 32
        rsb     r5, ip, #32             @ r5 <- 64 - d
        movs    r6, r3, lsl r5          @ Z if no bit falls below the guard word
        mov     r6, r3, lsr ip
        orr     r6, r6, r2, lsl r5      @ r6 <- the guard word
        orrne   r6, r6, #1              @ with the sticky bit
        mov     r3, r2, lsr ip
        mov     r2, #0                  @ r2:r3 <- b >> d
        b       \aligned
        .endm

/* The operands' classes, on their exponents: each of the cases but the common
 * one returns or branches away; the common one continues with r4 = expA and
 * r5 = d = expA - expB >= 0 (both normal, b not absorbed), ip = 0x7FF. */
        .macro  classify
        mov     ip, #0x700
        orr     ip, ip, #0xFF           @ ip <- exponent mask 0x7FF
        ands    r4, ip, r0, lsr #20     @ r4 <- expA; Z if 0
        andsne  r5, ip, r2, lsr #20     @ r5 <- expB; Z if 0
        beq     .Lzero_or_subnormal
        teq     r4, ip
        teqne   r5, ip
        beq     .Linf_or_nan            @ an exponent 0x7FF
        subs    r5, r4, r5              @ r5 <- d = expA - expB
        bcc     .Lb_larger
        cmp     r5, #55
        bcs     .Lreturn_a              @ b under half an ulp of a: a
        .endm

/* Swaps a and b, through lr. */
        .macro  swap_operands
        mov     lr, r0
        mov     r0, r2
        mov     r2, lr
        mov     lr, r1
        mov     r1, r3
        mov     r3, lr
        .endm

        .global __aeabi_dsub
        .type   __aeabi_dsub, %function
__aeabi_dsub:
        push    {r4, r5, r6, lr}
        mov     r6, #0x80000000         @ r6 <- the sign flipped into b
        eor     r2, r2, r6              @ a - b = a + -b
        classify
        b       .Lsignificands
        .size   __aeabi_dsub, . - __aeabi_dsub

        .global __aeabi_dadd
        .type   __aeabi_dadd, %function
__aeabi_dadd:
        push    {r4, r5, r6, lr}
        mov     r6, #0                  @ r6 <- no sign flipped into b
        classify
.Lsignificands:                         @ r4 = the larger exponent, a's; r5 = d
        orr     r2, r2, #0x00100000     @ b's implicit 1 (a subnormal b has none)
.Lsignificands_b_subnormal:
        teq     r0, r2                  @ MI if the signs differ
        and     lr, r0, #0x80000000     @ lr <- the result's sign, a's
        bic     r0, r0, ip, lsl #21
        orr     r0, r0, #0x00100000     @ r0:r1 <- a's significand, its 1 at bit 52
        bic     r2, r2, ip, lsl #21     @ r2:r3 <- b's significand
        bmi     .Lsubtract
        align_near .Ladd_far
.Ladd_aligned:
        adds    r1, r1, r3
        adc     r0, r0, r2              @ r0:r1 <- a + b: 1 at bit 52 or 53
        cmp     r0, #0x00200000
        bcc     .Lround
        and     ip, r6, #1              @ the sticky bit, kept
        movs    r0, r0, lsr #1
        movs    r1, r1, rrx
        mov     r6, r6, rrx
        orr     r6, r6, ip              @ r0:r1:r6 <- one place right
        add     r4, r4, #1
        add     ip, r4, #1
        cmp     ip, #0x800              @ exponent now 0x7FF?
        bne     .Lround
        orr     r0, lr, #0x7F000000
        orr     r0, r0, #0x00F00000     @ r0:r1 <- infinity of the sum's sign
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lb_larger:                             @ r5 = expA - expB < 0
        rsb     r5, r5, #0              @ r5 <- d
        cmp     r5, #55
        bcs     .Lreturn_b              @ a under half an ulp of b: b
        add     r4, r4, r5              @ r4 <- expB
        swap_operands
        b       .Lsignificands

.Ladd_far:
        align_far .Ladd_aligned

.Lsubtract:
        align_near .Lsub_far
.Lsub_aligned:
        rsbs    r6, r6, #0
        sbcs    r1, r1, r3
        sbcs    r0, r0, r2              @ r0:r1:r6 <- a - b; CC if negative (d = 0 only)
        bcc     .Lnegative
.Lnormalise:
        cmp     r0, #0x00100000
        bcs     .Lround                 @ 1 still at bit 52
        cmp     r4, #1
        beq     .Lexponent_one
        adds    r6, r6, r6
        adcs    r1, r1, r1
        adc     r0, r0, r0              @ one place left (the most that d >= 2 needs)
        sub     r4, r4, #1
        cmp     r0, #0x00100000
        bcs     .Lround
        @ a cancellation (d <= 1): the difference is exact in r0:r1, r6 = 0
        orrs    ip, r0, r1
        beq     .Lzero_result           @ equal magnitudes: +0
        movs    ip, r0                  @ ip <- the word holding the leading 1,
        mvnne   r5, #10                 @ r5 <- -11 for the high word (to bit 52)
        moveq   ip, r1
        moveq   r5, #21                 @ or 21 for the low word
        normalise_word ip, r5           @ r5 <- + its leading zeros: places to bit 52
        sub     ip, r4, #1
        cmp     r5, ip
        movhi   r5, ip                  @ but to exponent 1 at most (a subnormal result)
        sub     r4, r4, r5
        rsbs    ip, r5, #32
        movgt   r0, r0, lsl r5          @ fewer than 32 places
        orrgt   r0, r0, r1, lsr ip
        movgt   r1, r1, lsl r5
        rsble   ip, ip, #0              @ 32 or more
        movle   r0, r1, lsl ip
        movle   r1, #0                  @ r0:r1 <- shifted left
        sub     r4, r4, #1              @ exact: pack without rounding
        add     r0, r0, r4, lsl #20
        orr     r0, r0, lr
        pop     {r4, r5, r6, lr}
        bx      lr

.Lsub_far:
        align_far .Lsub_aligned

.Lexponent_one:                         @ a subnormal result, as it stands, or 0
        orrs    ip, r0, r1
        bne     .Lround
        b       .Lzero_result

.Lnegative:                             @ |b| > |a|, equal exponents: r6 = 0
        rsbs    r1, r1, #0
        rsc     r0, r0, #0              @ r0:r1 <- b - a
        eor     lr, lr, #0x80000000     @ b's sign
        b       .Lnormalise

.Lround:                                @ r0:r1 significand, r6 guard word,
                                        @ r4 exponent, lr sign
        sub     r4, r4, #1
        add     r0, r0, r4, lsl #20     @ + exponent - 1 (the leading 1 adds the 1)
        orr     r0, r0, lr
        cmp     r6, #0x80000000         @ C if at least half
        movseq  ip, r1, lsr #1          @ exactly half: C <- the lowest kept bit (to even)
        adcs    r1, r1, #0              @ round up (a carry runs into the exponent)
        adc     r0, r0, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lzero_or_subnormal:                    @ r4 = expA
        and     r5, ip, r2, lsr #20     @ r5 <- expB
        teq     r4, ip
        teqne   r5, ip
        beq     .Linf_or_nan            @ the other operand infinite or NaN
        subs    lr, r4, r5              @ exponents apart (a subnormal's counts as 1)
        bmi     .Lb_above
        cmp     lr, #56                 @ b zero or subnormal:
        bge     .Lreturn_a              @   absorbed, or zero
        orrs    lr, r3, r2, lsl #1
        beq     .Lb_zero
        teq     r4, #0                  @ b subnormal, a normal:
        subne   r5, r4, #1              @   r5 <- d
        bne     .Lsignificands_b_subnormal
        b       .Lsubnormals            @ both subnormal, or a zero

.Lb_above:                              @ a zero or subnormal, b normal
        cmn     lr, #56
        ble     .Lreturn_b              @ a absorbed, or zero
        orrs    lr, r1, r0, lsl #1
        beq     .Lreturn_b              @ a zero
        mov     r4, r5                  @ a subnormal: r4 <- expB,
        sub     r5, r5, #1              @ r5 <- d,
        swap_operands                   @ and b the subnormal one
        b       .Lsignificands_b_subnormal

.Lb_zero:                               @ a + 0 is a, but for a zero a:
        orrs    ip, r1, r0, lsl #1
        andeq   r0, r0, r2              @ -0 only if both are -0
        pop     {r4, r5, r6, lr}
        bx      lr

.Lsubnormals:                           @ the sum is exact (a may be a zero)
        teq     r0, r2
        bic     r2, r2, #0x80000000     @ r2:r3 <- |b|
        bmi     1f
        adds    r1, r1, r3              @ signs alike: a + |b|, a carry out of the
        adc     r0, r0, r2              @ fraction making the smallest normal
        pop     {r4, r5, r6, lr}
        bx      lr
1:      and     lr, r0, #0x80000000     @ lr <- a's sign
        bic     r0, r0, #0x80000000
        subs    r1, r1, r3
        sbcs    r0, r0, r2              @ r0:r1 <- |a| - |b|
        bcs     2f
        rsbs    r1, r1, #0
        rsc     r0, r0, #0              @ |b| - |a|,
        eor     lr, lr, #0x80000000     @ with b's sign
2:      orrs    ip, r0, r1
        beq     .Lzero_result           @ equal magnitudes: +0
        orr     r0, r0, lr
        pop     {r4, r5, r6, lr}
        bx      lr

.Lreturn_b:
        mov     r0, r2
        mov     r1, r3
.Lreturn_a:
        pop     {r4, r5, r6, lr}
        bx      lr

.Lzero_result:
        mov     r0, #0
        mov     r1, #0
        pop     {r4, r5, r6, lr}
        bx      lr

.Linf_or_nan:                           @ r4 = expA, r5 = expB
        branch_on_nan_f64 .La_nan, .Lquiet_b
        teq     r4, ip                  @ a finite: b is the infinity
        bne     .Lreturn_b
        teq     r5, ip                  @ b finite: a
        bne     .Lreturn_a
        teq     r0, r2                  @ both infinite: of one sign, a
        bpl     .Lreturn_a
        return_default_nan_f64          @ of opposite signs: the default NaN

        nan_result_f64 .La_nan, .Lquiet_b, r6
        .size   __aeabi_dadd, . - __aeabi_dadd
