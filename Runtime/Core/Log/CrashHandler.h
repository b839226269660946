#pragma once

// The crash handler: turns a fatal signal into a report folder beside the
// executable holding "error.log" and the files attached in advance. The
// report holds raw stack memory, registers, the user name and paths, so it is
// written locally only (folder mode 0700) and nothing uploads it.
//
// Everything the report needs that would allocate (user name, executable
// path, module list, the time-zone offset) is gathered by Install; the signal
// handler itself runs on an alternate stack, uses one static buffer and only
// async-signal-safe calls, then restores the default action and re-raises so
// the exit status shows the signal.
//
// Threading: construct, install and attach files on the main thread at
// start-up. A crash is handled on the thread that crashed, once per process.
//
// A stack overflow leaves no room on the faulting stack, so the handler needs
// an alternate signal stack on every thread that may crash: Install gives the
// installing thread one, and every engine Thread's start routine holds a
// ThreadSignalStack for its lifetime (Runtime/Core/Threads/Thread.cpp).
//
// Signals SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP are caught with
// sigaction and mapped to the report's exception codes (SIGTRAP is a
// breakpoint and is left alone). The handler formats with its own printf
// subset (CrashFormat, CrashReportFormat.h) and reads memory that may not be
// mapped with process_vm_readv. Registers and stack rows are printed in 64-bit
// form (16 hex digits, rows of four 64-bit words, blank groups of 17). With no
// minidump writer, "crash.dmp" is created and deleted again.

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace orvex
{
class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerAttached() = 0;
    virtual ~ExecutionEnvironment() {}
};

class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    // Reads the tracer of this process from /proc (async-signal-safe).
    bool IsDebuggerAttached() override;
};

// Receives the report's values and files. Texts are UTF-8; they are borrowed
// for the duration of the call (the crash path cannot allocate).
class CrashReporter
{
public:
    virtual void SetValue(const char* name, const char* value) = 0;
    virtual void AttachFile(const char* name, const char* path) = 0;
    virtual bool Send(const char* text) = 0;
    virtual ~CrashReporter() {}
};

class DefaultCrashReporter : public CrashReporter
{
public:
    void SetValue(const char*, const char*) override {}
    void AttachFile(const char*, const char*) override {}
    bool Send(const char*) override { return true; }
};

// The file operations of the report; paths are UTF-8. Descriptors are POSIX.
class WindowsFileTool
{
public:
    // Creates (or truncates) a file for writing with mode 0600; -1 on failure.
    virtual int CreateFile(const char* path) = 0;
    virtual bool WriteFile(int file, const void* bytes, size_t count) = 0;
    virtual void CloseFile(int file) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    // Creates a folder only its owner can enter (0700).
    virtual bool CreateDirectory(const char* path) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
    virtual ~WindowsFileTool() {}
};

namespace detail
{
class WindowsFileToolImpl : public WindowsFileTool
{
public:
    int CreateFile(const char* path) override;
    bool WriteFile(int file, const void* bytes, size_t count) override;
    void CloseFile(int file) override;
    bool DeleteFile(const char* path) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
};
} // namespace detail

// The instances a CrashHandler binds to at construction; tests replace them.
ExecutionEnvironment* GetExecutionEnvironment();
void SetExecutionEnvironment(ExecutionEnvironment* environment);
CrashReporter* GetCrashReporter();
void SetCrashReporter(CrashReporter* reporter);
WindowsFileTool* GetWindowsFileTool();
void SetWindowsFileTool(WindowsFileTool* tool);

// The clock of the report's time stamps (seconds since the epoch); tests
// inject a fixed time. Null restores the system clock.
typedef time_t (*CrashClock)();
void SetCrashClock(CrashClock clock);

// A fatal event in the form the report describes it: the exception code
// (signals are mapped to the matching codes), its parameters and the
// registers at the fault.
struct CrashRegisters
{
    uint64_t rdi, rsi, rax, rbx, rcx, rdx, rip, rbp, rsp, eflags;
    uint32_t cs, ss;
};

struct CrashExceptionInfo
{
    uint32_t code;
    uint32_t parameterCount;
    uintptr_t parameters[2];
    CrashRegisters registers;
    // A signal another process sent (kill, sigqueue, tgkill) rather than
    // one the fault raised: its number and the sender's process id, and no
    // parameters. 0 for a fault.
    int sentSignal;
    int senderPid;
};

enum : uint32_t
{
    kExceptionBreakpoint = 0x80000003u,
    kExceptionAccessViolation = 0xC0000005u,
};

// Gives the calling thread an alternate signal stack of its own for as long
// as the object lives, large enough for the handler's work, with an
// inaccessible page below it. A thread that has one already keeps it and
// nothing is freed. Construct and destroy on the same thread.
class ThreadSignalStack
{
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* m_Mapping;
    size_t m_MappingSize;
};

// The crash entry: when one is set, the fatal-signal handler calls it (on the
// crashing thread, in signal context) instead of handing the crash to the
// installed handler itself; it returns nonzero when the crash was handled
// (the process then ends by the signal's default action), zero to leave the
// signal to whatever handled it before. signalContext is the handler's
// ucontext_t. The crash entry of the player is winutils::ProcessInternalCrash
// (CrashEntry.h).
typedef int (*CrashEntry)(const CrashExceptionInfo& info, const void* signalContext);
void SetCrashEntry(CrashEntry entry);

// The fatal-signal handler is installed while anyone uses it: an installed
// CrashHandler, or the crash entry's installer. The first user saves the
// previous actions and gives the calling thread an alternate stack when it
// has none; the last one restores the previous actions.
void AcquireCrashSignals();
void ReleaseCrashSignals();

// What the installed handler's ProcessCrash returns for the crash; 0 when no
// handler is installed.
int ProcessInstalledCrash(const CrashExceptionInfo& info);

class CrashHandlerImpl;

class CrashHandler
{
public:
    typedef void (*CrashCallback)(const char* reportFolderPath);

    // sendBase null or empty: local mode, the report folder is
    // parentFolder/"Crash_"<time stamp>/.
    CrashHandler(const char* sendBase, const char* applicationName, const char* info, const char* parentFolder);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool silent);
    // False when another handler is installed already (nothing changes).
    bool Install();
    void Uninstall();
    bool IsInstalled() const;
    void AttachFile(const char* path, const char* name);

    // 0 when a debugger is attached; otherwise 1 when the report was
    // written, else 0.
    int ProcessCrash(const CrashExceptionInfo& info);

    const char* GetReportFolderName() const;
    const char* GetReportFolderPath() const;

private:
    CrashHandlerImpl* m_Impl;
};
} // namespace orvex
