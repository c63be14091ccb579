/*
 * __aeabi_idivmod on the target: the quotient of __aeabi_idiv in r0 and the
 * remainder n - quot * d, of the dividend's sign, in r1; a zero divisor gives
 * the saturated quotient and remainder 0.
 * Registers: r0 = n, r1 = d; 12 bytes of stack around the division.
 */
        .syntax unified
        .arm
        .text

        .global __aeabi_idivmod
        .type   __aeabi_idivmod, %function
__aeabi_idivmod:
        cmp     r1, #0
        beq     .Lby_zero
        push    {r0, r1, lr}
        bl      __rt_idiv_nonzero       @ r0 <- quotient
        pop     {r1, r2, lr}            @ r1 <- n, r2 <- d
        mul     r3, r0, r2
        sub     r1, r1, r3              @ r1 <- n - quot * d
        bx      lr

.Lby_zero:                              @ r1 = d = 0: the remainder already
        cmp     r0, #0
        mvngt   r0, #0x80000000         @ INT_MAX
        movlt   r0, #0x80000000         @ INT_MIN (0 stays 0)
        bx      lr
        .size   __aeabi_idivmod, . - __aeabi_idivmod
