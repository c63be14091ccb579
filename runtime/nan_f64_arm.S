/*
 * __rt_nan_f64: the quiet NaN a double operation returns when an operand is a
 * NaN: a signalling NaN first, then the first NaN operand, quieted, its payload
 * kept. a in r0:r1, b in r2:r3 (high words first), at least one of them a NaN;
 * the result in r0:r1. Entered by a branch from the operations, with their
 * stack already given back; ip scratch, no stack.
 */
        .syntax unified
        .arm
        .text

        .global __rt_nan_f64
        .type   __rt_nan_f64, %function
__rt_nan_f64:
        mov     ip, r0, lsl #1          @ ip <- a's high word without its sign
        cmn     ip, #0x00200000         @ a not a NaN (not above 0xFFE00000:00000000):
        cmpeq   r1, #0
        bls     .Lquiet_b               @   b
        tst     r0, #0x00080000         @ a signalling (quiet bit clear):
        beq     .Lquiet_a               @   a
        mov     ip, r2, lsl #1
        cmn     ip, #0x00200000         @ a quiet, b not a NaN:
        cmpeq   r3, #0
        bls     .Lquiet_a               @   a
        tst     r2, #0x00080000         @ a quiet, b quiet: a; b signalling: b
        bne     .Lquiet_a
.Lquiet_b:
        orr     r0, r2, #0x00080000     @ r0:r1 <- b, quieted
        mov     r1, r3
        bx      lr
.Lquiet_a:
        orr     r0, r0, #0x00080000     @ r0:r1 <- a, quieted
        bx      lr
        .size   __rt_nan_f64, . - __rt_nan_f64
