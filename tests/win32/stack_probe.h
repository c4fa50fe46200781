// Measures the calling convention of a 32-bit x86 function from the outside.
#pragma once

#include <cstdint>

extern "C" {
// Pushes args[count - 1] .. args[0], calls fn, stores its EAX in *result, puts
// the stack pointer back, and returns the number of argument bytes that fn
// left on the stack: 0 for a stdcall function, 4 * count for a cdecl one.
// EBX, ESI, EDI and EBP must survive the call (both conventions keep them).
int stack_left_by_call(const void* fn, const uint32_t* args, int count, uint32_t* result);
}
