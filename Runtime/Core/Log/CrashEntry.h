#pragma once

// The crash entry: the first thing a fatal signal reaches. It prints
// "Crash!!!" and the crashing thread's native stack between two banners into
// the log (standard output, which the log file takes over), then hands the
// crash to the installed crash handler (CrashHandler.h), which writes the
// report.
//
// Everything on that path follows the crash handler's rules: static buffers,
// write(2), no allocation and no lock. So frames are named by the module of
// their mapping (read from /proc/self/maps at the crash) and by the function
// symbol of that module's file (ElfSymbols.h), printed raw (mangled): the
// demangler allocates. A frame whose file names no function reads
// "<module>+0x<link-time address>", one outside any file "(function-name not
// available)"; the managed-frame provider, which the scripting runtime serves
// by allocating, is not asked.
//
// A fault while the report is written enters again: the second entry prints
// "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)" and
// returns 0, any later one returns 0 at once.
//
// Install it before the scripting runtime starts: the runtime chains to the
// handlers it finds, so faults outside managed code still arrive here.
//
// Threading: installed on the main thread at start-up; runs on the crashing
// thread (on its alternate signal stack).
//
// One fatal-signal handler (CrashHandler.cpp) serves the crash handler and
// this entry: with the entry installed (SetupCrashReporter) a crash first
// prints its stack into the log, then the handler writes the report. One stack
// walker (NativeStackText.h) serves the log's stack text and this entry; it
// follows saved frame pointers, so every target builds with
// -fno-omit-frame-pointer (cmake/OrvexOptions.cmake). Managed frames are named
// through the core's managed-frame provider (CoreHooks.h), which
// InstallScriptingRuntimeHooks fills; the crash path never asks it.

#include "Runtime/Core/Log/CrashHandler.h"

namespace winutils
{
// signalContext: the signal handler's ucontext_t, or null to walk from the
// caller. Returns what the crash handler's ProcessCrash returned when
// handToCrashHandler is set and a handler is installed, else 0.
int ProcessInternalCrash(const orvex::CrashExceptionInfo& info, const void* signalContext, bool handToCrashHandler);
} // namespace winutils

// The crash entry as the fatal-signal handler calls it: ProcessInternalCrash
// with the hand-over flag set.
int TopLevelExceptionFilter(const orvex::CrashExceptionInfo& info, const void* signalContext);

// Makes TopLevelExceptionFilter the crash entry and keeps the fatal-signal
// handler installed; the uninstall undoes both.
void InstallUnhandledExceptionFilter();
void UninstallUnhandledExceptionFilter();
