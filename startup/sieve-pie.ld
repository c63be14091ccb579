/*
 * The position-independent link: the dynamic relocation and symbol tables, with the
 * markers the relocation pass reads, inserted before the address table of the
 * layout in sieve.ld. Given to the link ahead of sieve.ld.
 */
SECTIONS
{
  /*
   * ld's own entries cover every address word of the code and data, but not the
   * three reserved words of the address table, which it fills itself; the three
   * entries in front of them move those words too, so that every word of the
   * address table is covered. Type 23 is R_ARM_RELATIVE.
   */
  .rel.dyn : ALIGN(4)
  {
    KEEP(*(.__rel_dyn_start))
    LONG(_GLOBAL_OFFSET_TABLE_)      LONG(23)
    LONG(_GLOBAL_OFFSET_TABLE_ + 4)  LONG(23)
    LONG(_GLOBAL_OFFSET_TABLE_ + 8)  LONG(23)
    *(.rel.dyn .rel.*)
  } :image
  /* Its own section: the linker appends the relocations it makes after all input. */
  .rel_dyn_end : { KEEP(*(.__rel_dyn_end)) } :image
  .dynsym : ALIGN(4)
  {
    KEEP(*(.__dynsym_start))
    *(.dynsym)
  } :image
  .dynstr : { *(.dynstr) } :image
  .hash : { *(.hash) } :image
  .gnu.hash : { *(.gnu.hash) } :image
  .dynamic : ALIGN(4) { *(.dynamic) } :image
}
INSERT BEFORE .got;
