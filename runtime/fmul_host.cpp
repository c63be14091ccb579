#include "aeabi.hpp"

// The host has no fast path in front of the C++ routine.
uint32_t __aeabi_fmul(uint32_t a, uint32_t b) { return __rt_fmul(a, b); }
