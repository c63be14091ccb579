#include "aeabi.hpp"

// The host has no fast path in front of the C++ routines.
uint64_t __aeabi_dmul(uint64_t a, uint64_t b) { return __rt_dmul(a, b); }
uint32_t __aeabi_fmul(uint32_t a, uint32_t b) { return __rt_fmul(a, b); }
