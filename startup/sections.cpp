// Markers of the dynamic relocation tables. Each zero-length array sits in a
// section of its own so that the linker script can place it exactly at the start
// or end of the table it marks; they take no storage.
extern "C" {
char _rel_dyn_start[0] __attribute__((section(".__rel_dyn_start")));
char _rel_dyn_end[0] __attribute__((section(".__rel_dyn_end")));
char _dynsym_start[0] __attribute__((section(".__dynsym_start")));
}
