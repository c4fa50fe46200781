// Counts heap allocations made anywhere in the process: a program that links
// alloc_count.c replaces malloc and its relatives with counting wrappers
// around the C library's own allocator.  operator new reaches malloc, so C++
// allocations are counted too.
#pragma once

#include <cstdint>

// Allocations (malloc, calloc, realloc, the aligned forms) since start.
extern "C" uint64_t allocation_count(void);
