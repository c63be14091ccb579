/*
 * Start-up of the position-independent image: both entry points, the start-up
 * parameter block, the dynamic relocation pass, the call veneer and the halt loop.
 *
 * The image is linked at 0 and may be loaded at any word address. The primary core
 * enters at _start (image offset 4) with nothing prepared:
 *   1. find the load offset from the address _start_pc really runs at;
 *   2. relocate: apply a dynamic relocation table, if the image carries one
 *      (no stack yet; a non-empty table leaves the offset 0 from here on);
 *   3. sp <- .SP + offset, rounded down to 8; fp <- 0. The stack exists from here;
 *   4. clear zero-initialised data, byte by byte (it holds whatever RAM held);
 *   5. move every word of the simple relocation range by the offset;
 *   6. call the watchdog initialisation routine, if any;
 *   7. store the watchdog trigger routine (or 0) into watchdogTrigger;
 *   8. call the entries of the initialisation array, in ascending order;
 *   9. call main; 10. when it returns, halt in _exit.crt0.
 * The secondary core enters at _start_secondary (image offset 0x100) once the
 * primary has done steps 1 to 5; it takes a stack above the image and runs
 * background. Every call of a routine goes through crt0_veneer.
 *
 * Registers the primary keeps across calls (callee-saved by the AAPCS):
 *   r4 = load offset, r5/r6 = initialisation array cursor and end.
 */
        .syntax unified
        .arm
        .cfi_sections .debug_frame      @ call-frame information for the debugger only
        .section .text.crt0, "ax", %progbits

        .word   0                       @ image offset 0: never read or executed

/*
 * Each routine below is opened and closed as one (.type, .size, call-frame
 * information), so a debugger knows its extent. The entry points and the halt
 * loop say that no frame lies above them: their return address is undefined.
 */
        .global _start
        .type   _start, %function
_start:
        .cfi_startproc
        .cfi_undefined lr               @ outermost frame
        bl      _start_pc               @ lr <- run address of _start_pc
        .global _start_pc
_start_pc:
        bic     r4, lr, #1              @ r4 <- run address of _start_pc
        ldr     r0, .BASE               @ r0 <- its link address
        sub     r4, r4, r0              @ r4 <- load offset

        mov     r0, r4                  @ r0 <- load offset for the pass
        bl      relocate                @ r0 <- offset still to add
        mov     r4, r0                  @ r4 <- load offset from here on

        ldr     r0, .SP
        add     r0, r0, r4              @ r0 <- run address of the stack top
        bic     sp, r0, #7              @ sp <- rounded down to 8
        mov     fp, #0                  @ fp <- 0: outermost frame

        ldr     r1, .BSS_S              @ r1 <- cursor
        ldr     r2, .BSS_E              @ r2 <- end
        mov     r3, #0
bss_clear:
        cmp     r1, r2
        beq     bss_done
        strb    r3, [r1, r4]            @ one byte of zero-initialised data <- 0
        add     r1, r1, #1
        b       bss_clear
bss_done:

        ldr     r1, .RELOC_S            @ r1 <- cursor
        ldr     r2, .RELOC_E            @ r2 <- end
got_check:
        cmp     r1, r2
        beq     got_done
        ldr     r3, [r1, r4]
        add     r3, r3, r4              @ r3 <- address word moved by the offset
        str     r3, [r1, r4]
        add     r1, r1, #4
        b       got_check
got_done:

        ldr     ip, .WDG_INIT
        cmp     ip, #0
        beq     wdg_init_done
        add     ip, ip, r4              @ ip <- run address of the routine
        bl      crt0_veneer
wdg_init_done:

        ldr     r0, .WDG_TRIGGER
        cmp     r0, #0
        addne   r0, r0, r4              @ r0 <- run address of the trigger, or 0
        ldr     r1, .WDG_HOOK
        str     r0, [r1, r4]            @ watchdogTrigger <- r0, in both cases

        ldr     r5, .INIT_S             @ r5 <- cursor
        ldr     r6, .INIT_E             @ r6 <- end
init_call:
        cmp     r5, r6
        beq     init_done
        ldr     ip, [r5, r4]            @ ip <- link address of the entry
        add     ip, ip, r4              @ ip <- its run address
        bl      crt0_veneer
        add     r5, r5, #4
        b       init_call
init_done:

        ldr     ip, .MAIN
        add     ip, ip, r4              @ ip <- run address of main
        bl      crt0_veneer
        nop                             @ main returned
        .cfi_endproc
        .size   _start, . - _start

        .global _exit.crt0
        .type   _exit.crt0, %function
_exit.crt0:
        .cfi_startproc
        .cfi_undefined lr               @ outermost frame: nothing returns from here
        b       _exit.crt0              @ halt loop, for good
        .cfi_endproc
        .size   _exit.crt0, . - _exit.crt0

/* Calls the routine at ip with two zero arguments; it returns to our caller. */
        .global crt0_veneer
        .type   crt0_veneer, %function
crt0_veneer:
        .cfi_startproc
        mov     r0, #0                  @ argc <- 0
        mov     r1, #0                  @ argv <- null
        bx      ip                      @ bit 0 of ip selects Thumb
        .cfi_endproc
        .size   crt0_veneer, . - crt0_veneer

        .org    0x100                   @ zero words up to the secondary entry

        .global _start_secondary
        .type   _start_secondary, %function
_start_secondary:
        .cfi_startproc
        .cfi_undefined lr               @ outermost frame
        bl      _start_secondary_pc     @ lr <- run address of _start_secondary_pc
        .global _start_secondary_pc
_start_secondary_pc:
        bic     r4, lr, #1
        ldr     r0, .BASE
        sub     r4, r4, r0
        sub     r4, r4, #0x80
        sub     r4, r4, #0x7c           @ r4 <- load offset (0xfc past _start_pc)
        ldr     r0, .SP
        add     r0, r0, r4
        add     sp, r0, #0xf0           @ sp <- 240 bytes above the image, unrounded
        mov     fp, #0
        ldr     ip, .BACKGROUND
        add     ip, ip, r4              @ ip <- run address of background
        bl      crt0_veneer
        nop                             @ background never returns
        b       _exit.crt0
        .cfi_endproc
        .size   _start_secondary, . - _start_secondary

/*
 * The start-up parameter block, filled by the link. .DATA_SIZE is a size, not an
 * address: a 32-bit absolute word would get an R_ARM_RELATIVE entry in the
 * position-independent link (ld gives every such word one, absolute symbols
 * included), and the relocation pass would move it by the load offset. Its low
 * halfword is filled as a 16-bit field instead, which the link resolves alone;
 * ld reports a size that does not fit.
 */
.BASE:          .word   _start_pc
.SP:            .word   __stack_end
.BSS_S:         .word   __bss_start
.BSS_E:         .word   __bss_end
.INIT_S:        .word   __init_array_start
.INIT_E:        .word   __init_array_end
.RELOC_S:       .word   __simple_relocate_start
.RELOC_E:       .word   __simple_relocate_end
.DATA_S:        .word   __data_vaddr
.DATA_LADDR:    .word   __data_laddr
.DATA_SIZE:     .hword  0
        .reloc  ., R_ARM_ABS16, __data_size
                .hword  0               @ <- __data_size
.WDG_INIT:      .word   0               @ watchdog initialisation routine, 0 for none
.WDG_TRIGGER:   .word   0               @ watchdog trigger routine, 0 for none
.WDG_HOOK:      .word   watchdogTrigger
.MAIN:          .word   main
.BACKGROUND:    .word   background

/*
 * Dynamic relocation pass. In: r0 = load offset. Out: r0 = the offset that later
 * steps still add: unchanged for an empty table, 0 once a table has been applied.
 * Uses no stack; clobbers r1-r3, r5-r7 and ip. An entry of a type other than
 * R_ARM_RELATIVE (23) and R_ARM_ABS32 (2) halts the core, unapplied.
 */
        .global relocate
        .type   relocate, %function
relocate:
        .cfi_startproc
        ldr     r1, .REL_DYN_S          @ r1 <- table start
        ldr     r2, .REL_DYN_E          @ r2 <- table end
        cmp     r1, r2
        bxeq    lr                      @ empty table: offset unchanged
        ldr     r3, .DYNSYM_S           @ r3 <- dynamic symbol table
        add     r1, r1, r0              @ run addresses of all three
        add     r2, r2, r0
        add     r3, r3, r0
relocate_next:
        cmp     r1, r2
        beq     relocate_done
        ldr     r5, [r1]                @ r5 <- r_offset
        ldr     r6, [r1, #4]            @ r6 <- r_info
        add     r5, r5, r0              @ r5 <- run address of the word
        ldr     r7, [r5]                @ r7 <- addend, the word in place
        and     ip, r6, #0xff           @ ip <- relocation type
        cmp     ip, #23
        beq     relocate_fix_rel
        cmp     ip, #2
        bne     _exit.crt0              @ unknown type: halt, unapplied
relocate_fix_abs:
        lsr     r6, r6, #8              @ r6 <- symbol index
        add     r6, r3, r6, lsl #4      @ r6 <- its 16-byte symbol entry
        ldr     r6, [r6, #4]            @ r6 <- st_value
        add     r7, r7, r6              @ r7 <- addend + symbol value
relocate_fix_rel:
        add     r7, r7, r0              @ r7 <- moved by the load offset
        str     r7, [r5]
        add     r1, r1, #8              @ next 8-byte entry
        b       relocate_next
relocate_done:
        mov     r0, #0                  @ every address word now holds its run value
        bx      lr
        .cfi_endproc
        .size   relocate, . - relocate

.REL_DYN_S:     .word   _rel_dyn_start
.REL_DYN_E:     .word   _rel_dyn_end
.DYNSYM_S:      .word   _dynsym_start

        .balign 8, 0                    @ zero fill: the routines of the image start 8-aligned

/* watchdogTrigger lives with the start-up: the first word of initialised data. */
        .section .data.watchdog_trigger, "aw", %progbits
        .global watchdogTrigger
        .type   watchdogTrigger, %object
        .size   watchdogTrigger, 4
watchdogTrigger:
        .word   0
