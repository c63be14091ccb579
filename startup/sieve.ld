/*
 * Memory image of the showcase: one loadable segment linked at address 0, loaded
 * anywhere in RAM at a word address. The start-up reads the symbols below through
 * its parameter block; their names are the interface between the two.
 */
OUTPUT_FORMAT("elf32-bigarm")
OUTPUT_ARCH(arm)
ENTRY(_start)

STACKSIZE = 0x100;
__SRAM_size = 0x3000;           /* a nominal RAM size; it bounds nothing */

PHDRS
{
  image PT_LOAD FLAGS(7);       /* readable, writable, executable */
}

SECTIONS
{
  . = 0;

  /* The start-up comes first: its entry points lie at fixed image offsets. */
  .text : ALIGN(8)
  {
    __SRAM_start = .;
    KEEP(*(.text.crt0))
    . = ALIGN(8);
    *(.text .text.*)
  } :image

  .rodata : ALIGN(8)
  {
    *(.rodata .rodata.*)
  } :image

  /*
   * The address table, then the initialised address words: together the simple
   * relocation range that the start-up moves by the load offset. This link makes
   * no dynamic tables, so their markers lie at the start of the address table;
   * sieve-pie.ld places them around the tables of the position-independent link.
   */
  .got : ALIGN(4)
  {
    KEEP(*(.__rel_dyn_start .__rel_dyn_end .__dynsym_start))
    __got_start = .;
    __simple_relocate_start = .;
    *(.got .got.plt)
    __got_end = .;
  } :image

  .data.rel : ALIGN(4)
  {
    __data_rel_start = .;
    *(.data.rel.ro.local .data.rel.ro .data.rel.local .data.rel .data.rel.*)
    __data_rel_end = .;
    __simple_relocate_end = .;
  } :image

  /* The initialisation array and watchdogTrigger open initialised data. */
  .data : ALIGN(8)
  {
    __data_vaddr = .;
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    KEEP(*(.data.watchdog_trigger))
    *(.data .data.*)
  } :image
  __data_laddr = LOADADDR(.data);
  __data_size = SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    /* End 4 past a multiple of 8, so that the stack top is too: the start-up's
       rounding then always has something to do. */
    . = ((. + 3) & ~7) | 4;
    __bss_end = .;
  } :image

  /* The primary stack: never cleared, grows down from its end. */
  .stack (NOLOAD) : ALIGN(1)
  {
    __stack_start = .;
    . += STACKSIZE;
    __stack_end = .;
  } :image
  __heap_start = __stack_end;
  end = __stack_end;

  /DISCARD/ :
  {
    *(.ARM.exidx* .ARM.extab*)  /* no exceptions, no unwinding tables */
    *(.note* .comment)
  }

  ASSERT(_start == 4, "_start must lie at image offset 4")
  ASSERT(_start_secondary == 0x100, "_start_secondary must lie at image offset 0x100")
  ASSERT(_start_secondary_pc - _start_pc == 0xfc, "secondary entry must be 0xfc past _start_pc")
  ASSERT(_GLOBAL_OFFSET_TABLE_ == __got_end - 12, "three reserved words must end the address table")
  ASSERT(__stack_end - __stack_start == STACKSIZE, "stack region has the wrong size")
  ASSERT((_rel_dyn_end - _rel_dyn_start) % 8 == 0, "the relocation table must be whole entries")
}
