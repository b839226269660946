#pragma once

// The native call stack of the calling thread as text, one line per frame,
// innermost first (the caller of GetNativeStacktraceText is the first frame).
//
// Threading: any thread; one process-wide lock serialises the walks.

#include <cstddef>
#include <cstdint>

// Leaves out the skip innermost frames. The result is allocated under
// kMemString; release it with FreeNativeStacktraceText. Null only when memory
// ran out.
char* GetNativeStacktraceText(int32_t skip);
void FreeNativeStacktraceText(char* text);

// One frame line: "0x<address> (<module>) [<file>:<line>] <function> \n" when
// a source file is known (only its last path component is printed), else
// "0x<address> (<module>) <function>\n"; an empty module reads "(<unknown>)".
// Writes at most size bytes including the terminator; returns the length it
// wanted.
int FormatNativeStackFrame(char* out, size_t size, uintptr_t address, const char* module, const char* file,
                           int32_t line, const char* function);
