#pragma once

// The native call stack as text, one line per frame, innermost first.
//
// The calling thread's text is captured by the unwinder, which also steps
// through libraries built without frame pointers. A crash cannot use it (it
// may lock and allocate), so the crash entry walks the chain of saved frame
// pointers instead (WalkNativeStackFrames; every target of ours builds with
// frame pointers): stack memory is read only through process_vm_readv,
// bounded by the thread's stack range when the thread recorded one, so a
// corrupt chain ends the walk instead of faulting. Both print their frames
// with FormatNativeStackFrame.
//
// Frames that lie in code the scripting runtime compiled are named through
// the managed-frame provider (CoreHooks.h) with the module "Mono JIT Code";
// the others through dladdr (module and symbol), else the symbols of the
// module's file (ElfSymbols.h: static and hidden functions), demangled; a
// frame no symbol holds reads "<module>+0x<link-time address>".
//
// Threading: any thread; one process-wide lock serialises the text walks.

#include <cstddef>
#include <cstdint>

// Leaves out the skip innermost frames (the caller of GetNativeStacktraceText
// is the first frame). The result is allocated under kMemString; release it
// with FreeNativeStacktraceText. Null only when memory ran out.
char* GetNativeStacktraceText(int32_t skip);
void FreeNativeStacktraceText(char* text);

// One frame line: "0x<address> (<module>) [<file>:<line>] <function> \n" when
// a source file is known (only its last path component is printed), else
// "0x<address> (<module>) <function>\n"; an empty module reads "(<unknown>)".
// Writes at most size bytes including the terminator; returns the length
// written. Async-signal-safe.
int FormatNativeStackFrame(char* out, size_t size, uintptr_t address, const char* module, const char* file,
                           int32_t line, const char* function);

// Records the calling thread's stack range; later walks on this thread stay
// inside it. Called at thread start and when the crash signals are installed.
void RememberThreadStackRange();

// Return addresses of the frame chain that starts at framePointer: pc first
// when it is not 0, then one address per frame, at most maxFrames. The walk
// stops at a zero return address, at a frame pointer that is not 8-byte
// aligned or not above the previous one, that leaves the thread's recorded
// stack range (without one: that is more than 1 MiB above the previous), or
// whose words cannot be read. Async-signal-safe.
int WalkNativeStackFrames(uintptr_t pc, uintptr_t framePointer, uintptr_t* frames, int maxFrames);
