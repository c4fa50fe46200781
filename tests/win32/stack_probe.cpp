// Calls a function with 32-bit arguments pushed right to left, the way both
// cdecl and stdcall callers pass them, and measures how many bytes of them the
// callee left on the stack.  A stdcall callee pops its arguments (0 left); a
// cdecl callee leaves them to the caller (4 per argument).  The caller's stack
// is repaired either way, so a wrong convention is reported, not crashed on.
#include "stack_probe.h"

static_assert(sizeof(void*) == 4, "the probe is written for 32-bit x86");

// int stack_left_by_call(const void* fn, const uint32_t* args, int count,
//                        uint32_t* result)   -- cdecl
asm(R"(
    .text
    .globl _stack_left_by_call
    .def _stack_left_by_call; .scl 2; .type 32; .endef
_stack_left_by_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    calll *%eax
    movl 20(%ebp), %ecx
    movl %eax, (%ecx)
    movl %edi, %eax
    subl %esp, %eax
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
