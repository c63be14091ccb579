/*
 * __aeabi_i2d on the target: int to double. Zero, the one value the conversion
 * has no exponent for, returns here; every other value goes on to __rt_i2d, the
 * routine in C++ (i2d.cpp). The result is a register pair, high word in r0.
 */
        .syntax unified
        .arm
        .text

        .global __aeabi_i2d
        .type   __aeabi_i2d, %function
__aeabi_i2d:
        teq     r0, #0
        moveq   r1, #0                  @ r0:r1 <- +0
        bxeq    lr
        b       __rt_i2d
        .size   __aeabi_i2d, . - __aeabi_i2d
