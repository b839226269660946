/*
 * Catches fatal signals, translates them into exception codes and writes a text report into a
 * crash folder. Install gathers the user name, executable path and module list while the process
 * still runs normally, and the report is later written from those fixed buffers. On a signal,
 * CrashSignalHandler fills a CrashExceptionInfo, gives it to the crash entry or else to the
 * installed handler, restores other signal actions and raises the signal again. The crash entry
 * and the handler share one counted set of signal actions. Report text passes through one static
 * buffer and file, which g_CrashInProgress keeps to one report at a time.
 */
#include "Runtime/Core/Log/CrashHandler.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/NativeStackText.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
namespace
{
enum
{
    kPathSize = 1040,
    kMaxAttachedFiles = 16,
    kMaxModules = 256,
    kModuleNamePool = 65536,
    kReportBufferSize = 8192,
    // Buffer size less 1024: at a fill of 7168 or below, one more piece of up to 1024 bytes still
    // fits into the 8192.
    kReportFlushAt = 7168,
    kStackDumpBytes = 8192,
    kAltStackSize = 65536,
};

// The position in this list is also the index into g_PreviousActions.
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
const int kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

DefaultExecutionEnvironment g_DefaultEnvironment;
DefaultCrashReporter g_DefaultReporter;
detail::WindowsFileToolImpl g_DefaultFileTool;
// These three pointers are never null: they start at the built-in objects, and their setters turn
// null back into those.
ExecutionEnvironment* g_Environment = &g_DefaultEnvironment;
CrashReporter* g_Reporter = &g_DefaultReporter;
WindowsFileTool* g_FileTool = &g_DefaultFileTool;
CrashClock g_Clock = nullptr;

// At most one handler is installed at a time. The CrashHandler object owns the memory; this
// pointer only refers to it.
CrashHandlerImpl* g_InstalledHandler = nullptr;
// Guards the static report file and buffer when two different handlers are asked at once.
std::atomic<bool> g_CrashInProgress{false};
std::atomic<CrashEntry> g_CrashEntry{nullptr};
// Number of users holding the signal actions; they are installed on the step from 0 to 1 and
// restored on the step back to 0.
int g_SignalUsers = 0;
struct sigaction g_PreviousActions[kCrashSignalCount];
// Serves the thread that first acquires the signals. An alternate stack belongs to one thread, so
// others need a ThreadSignalStack.
alignas(16) char g_AltStack[kAltStackSize];

// The text report buffer.
int g_ReportFile = -1;
char g_ReportBuffer[kReportBufferSize];
size_t g_ReportPending = 0;
uint8_t g_StackBytes[kStackDumpBytes];

time_t Now()
{
    return g_Clock != nullptr ? g_Clock() : time(nullptr);
}

void CopyText(char* target, size_t size, const char* source)
{
    CrashFormat(target, size, "%s", source != nullptr ? source : "");
}

// The pending text is dropped when no file is open or the write fails, so the buffer is usable
// again after each call.
void FlushReport()
{
    if (g_ReportPending > 0 && g_ReportFile >= 0)
        g_FileTool->WriteFile(g_ReportFile, g_ReportBuffer, g_ReportPending);
    g_ReportPending = 0;
}

void CrashLogPrintf(const char* format, ...)
{
    // Flushing before formatting is what guarantees the 1024 bytes offered below.
    if (g_ReportPending > kReportFlushAt)
        FlushReport();
    va_list args;
    va_start(args, format);
    g_ReportPending += CrashFormatV(g_ReportBuffer + g_ReportPending, 1024, format, args);
    va_end(args);
}

// Splits long text into pieces that fit the room left by the flush: 2500 bytes go in as 1023, 1023
// and 454.
void CrashLogWrite(const char* text, size_t length)
{
    while (length > 0)
    {
        if (g_ReportPending > kReportFlushAt)
            FlushReport();
        size_t part = length < 1023 ? length : 1023;
        std::memcpy(g_ReportBuffer + g_ReportPending, text, part);
        g_ReportPending += part;
        text += part;
        length -= part;
    }
}

// Reads memory of this process without faulting: false when it is not
// mapped readable.
size_t ReadOwnMemory(void* target, uintptr_t address, size_t size)
{
    // The kernel does the copy and reports an unmapped address as an error, where a plain read
    // would raise a second fault. If the range is readable just in part, the result is the number
    // of bytes copied from its start.
    iovec local = {target, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Seconds east of UTC, or 0 if the conversion fails. It is called while setting up, since local
// time conversion may read time zone files and take locks; the crash path uses the stored
// utcOffset.
long LocalUtcOffset(time_t t)
{
    struct tm local;
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

// One byte more than a full megabyte counts as another: 1048576 gives 1 and 1048577 gives 2.
uint64_t MegabytesRoundedUp(uint64_t bytes)
{
    return (bytes + 1048575) >> 20;
}

// One loaded file as found by Install. The time is stored as finished text, so the crash path has
// nothing left to convert.
struct ModuleRecord
{
    uintptr_t base;
    uint64_t size;
    long long fileSize;
    uint32_t nameOffset;
    char fileTime[32];
};
} // namespace

// Looks for a non-zero tracer pid in the process status. If the status can't be read the answer is
// false, so a crash is still reported.
bool DefaultExecutionEnvironment::IsDebuggerAttached()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    const char* tracer = std::strstr(buffer, "TracerPid:");
    if (tracer == nullptr)
        return false;
    // Skips the 10 characters of "TracerPid:".
    tracer += 10;
    while (*tracer == ' ' || *tracer == '\t')
        ++tracer;
    // The pid has no leading zeros, so its first digit is enough: "0" means no tracer.
    return *tracer >= '1' && *tracer <= '9';
}

namespace detail
{
int WindowsFileToolImpl::CreateFile(const char* path)
{
    // An existing file is emptied, a symbolic link as the last path part is refused, and just the
    // owner may read the result. O_SYNC makes each write wait for the storage. A failure gives a
    // negative value, which HandleCrash tests for.
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_SYNC, 0600);
}

bool WindowsFileToolImpl::WriteFile(int file, const void* bytes, size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    while (count > 0)
    {
        ssize_t n = write(file, p, count);
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void WindowsFileToolImpl::CloseFile(int file)
{
    close(file);
}

bool WindowsFileToolImpl::DeleteFile(const char* path)
{
    return unlink(path) == 0;
}

bool WindowsFileToolImpl::CreateDirectory(const char* path)
{
    // Makes the last path part only, so the parent must exist. A folder that is already there also
    // gives false.
    return mkdir(path, 0700) == 0;
}

bool WindowsFileToolImpl::RemoveDirectory(const char* path)
{
    return rmdir(path) == 0;
}
} // namespace detail

ExecutionEnvironment* GetExecutionEnvironment()
{
    return g_Environment;
}
// A CrashHandler copies this pointer when it is constructed, so an environment set later does not
// reach an existing handler. The caller keeps ownership, and the object must outlive its use.
void SetExecutionEnvironment(ExecutionEnvironment* environment)
{
    g_Environment = environment != nullptr ? environment : &g_DefaultEnvironment;
}
CrashReporter* GetCrashReporter()
{
    return g_Reporter;
}
// Like the environment, the reporter is copied by a handler at construction.
void SetCrashReporter(CrashReporter* reporter)
{
    g_Reporter = reporter != nullptr ? reporter : &g_DefaultReporter;
}
WindowsFileTool* GetWindowsFileTool()
{
    return g_FileTool;
}
void SetWindowsFileTool(WindowsFileTool* tool)
{
    g_FileTool = tool != nullptr ? tool : &g_DefaultFileTool;
}
// Set the clock before constructing a handler, because the constructor may already put the time
// into the folder name. Null goes back to the system time.
void SetCrashClock(CrashClock clock)
{
    g_Clock = clock;
}

// The state of one handler, held in fixed arrays so that reporting a crash needs no memory from
// the heap for it.
class CrashHandlerImpl
{
public:
    // A non-empty value selects send mode; an empty one leaves the report in a local folder.
    char sendBase[kPathSize];
    char applicationName[256];
    char info[256];
    bool silent = false;
    CrashHandler::CrashCallback callback = nullptr;
    char attachedPaths[kMaxAttachedFiles][kPathSize];
    char attachedNames[kMaxAttachedFiles][64];
    int attachedCount = 0;
    char folderName[64];
    char folderPath[kPathSize];
    char textReportPath[kPathSize];
    char minidumpPath[kPathSize];
    ExecutionEnvironment* environment;
    CrashReporter* reporter;
    WindowsFileTool* fileTool;
    // Set by the first HandleCrash and not cleared again, so a handler makes at most one attempt
    // at a report.
    std::atomic<bool> handled{false};

    // Gathered by Install.
    char executable[kPathSize];
    char userName[200];
    long utcOffset = 0;
    ModuleRecord modules[kMaxModules];
    int moduleCount = 0;
    // The module paths one after another, each with its terminator; ModuleRecord::nameOffset
    // points to the start of one.
    char moduleNames[kModuleNamePool];
    uint32_t moduleNamesUsed = 0;

    void GatherProcessInfo();
    bool HandleCrash(const CrashExceptionInfo& info);
    const char* ModuleNameAt(uintptr_t address) const;
    void WriteReport(const CrashExceptionInfo& info, const char* moduleText);
    void WriteSystemInfo();
    void WriteStackDump(uintptr_t stackPointer);
    void WriteModuleList();
    bool DeleteFolderRecursive(const char* path);
};

namespace
{
// Called by dl_iterate_phdr for each loaded object: returning 0 goes on to the next, any other
// value ends the enumeration. Objects that don't qualify are skipped with 0, and a full table or
// name pool ends it with 1.
int AddModule(dl_phdr_info* info, size_t, void* data)
{
    CrashHandlerImpl& impl = *static_cast<CrashHandlerImpl*>(data);
    if (impl.moduleCount >= kMaxModules)
        return 1;
    const char* name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : nullptr;
    if (name == nullptr && impl.moduleCount == 0)
        name = impl.executable; // the first entry is the executable itself
    if (name == nullptr || name[0] != '/')
        return 0; // no file name: not a module (the vDSO)
    // The image spans from the lowest to the highest loaded segment, gaps included: segments
    // 0x1000 to 0x3000 and 0x5000 to 0x6000 give base 0x1000 and size 0x5000.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (start < low)
            low = start;
        if (start + header.p_memsz > high)
            high = start + header.p_memsz;
    }
    if (low >= high)
        return 0;
    char magic[4];
    // Goes through ReadOwnMemory so that an unreadable first page skips the module and does not
    // fault.
    if (ReadOwnMemory(magic, low, 4) != 4 || std::memcmp(magic,
                                                         "\x7f"
                                                         "ELF",
                                                         4) != 0)
        return 0;
    size_t length = std::strlen(name);
    if (impl.moduleNamesUsed + length + 1 > sizeof(impl.moduleNames))
        return 1;
    ModuleRecord& record = impl.modules[impl.moduleCount++];
    record.base = low;
    record.size = high - low;
    record.nameOffset = impl.moduleNamesUsed;
    std::memcpy(impl.moduleNames + impl.moduleNamesUsed, name, length + 1);
    impl.moduleNamesUsed += static_cast<uint32_t>(length + 1);
    struct stat status;
    // If the file can't be examined, for example because it was deleted after loading, the module
    // stays in the list with size 0 and no time.
    if (stat(name, &status) == 0)
    {
        record.fileSize = status.st_size;
        FormatCrashTimeStamp(status.st_mtime, LocalUtcOffset(status.st_mtime), record.fileTime,
                             sizeof(record.fileTime));
    }
    else
    {
        record.fileSize = 0;
        record.fileTime[0] = '\0';
    }
    return 0;
}

bool MapSignal(int signal, const siginfo_t* info, const ucontext_t* context, CrashExceptionInfo& out)
{
    // Clears everything first, so the registers read as zero when there is no context or the
    // processor is not x86-64.
    std::memset(&out, 0, sizeof(out));
    // A non-positive si_code marks a signal sent from user space: si_addr
    // then overlays the sender's pid, not an address.
    if (info != nullptr && info->si_code <= 0)
    {
        out.sentSignal = signal;
        out.senderPid = static_cast<int>(info->si_pid);
    }
    switch (signal)
    {
    case SIGSEGV:
        out.code = kExceptionAccessViolation;
        // A signal sent by a process has no fault address. The parameter count stays 0, and
        // WriteReport then leaves out the line about the accessed location.
        if (out.sentSignal != 0)
            break;
        out.parameterCount = 2;
#if defined(__x86_64__)
        // Bit 1 of the page-fault error code: the access was a write.
        out.parameters[0] = context != nullptr && (context->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
        out.parameters[1] = reinterpret_cast<uintptr_t>(info->si_addr);
        break;
    case SIGBUS:
        out.code = info->si_code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
        break;
    case SIGILL:
        out.code = info->si_code == ILL_PRVOPC ? 0xC0000096u : 0xC000001Du;
        break;
    case SIGFPE:
        // The kernel's si_code tells the arithmetic faults apart; a value not listed here, such as
        // that of a sent signal, takes the default code.
        switch (info->si_code)
        {
        case FPE_INTDIV:
            out.code = 0xC0000094u;
            break;
        case FPE_INTOVF:
            out.code = 0xC0000095u;
            break;
        case FPE_FLTDIV:
            out.code = 0xC000008Eu;
            break;
        case FPE_FLTOVF:
            out.code = 0xC0000091u;
            break;
        case FPE_FLTUND:
            out.code = 0xC0000093u;
            break;
        case FPE_FLTRES:
            out.code = 0xC000008Fu;
            break;
        case FPE_FLTSUB:
            out.code = 0xC000008Cu;
            break;
        default:
            out.code = 0xC0000090u;
            break;
        }
        break;
    case SIGTRAP:
        out.code = kExceptionBreakpoint;
        break;
    default:
        // An abort: the fatal application exit, not in the name table.
        out.code = 0x40000015u;
        break;
    }
#if defined(__x86_64__)
    if (context != nullptr)
    {
        const greg_t* r = context->uc_mcontext.gregs;
        CrashRegisters& regs = out.registers;
        regs.rdi = static_cast<uint64_t>(r[REG_RDI]);
        regs.rsi = static_cast<uint64_t>(r[REG_RSI]);
        regs.rax = static_cast<uint64_t>(r[REG_RAX]);
        regs.rbx = static_cast<uint64_t>(r[REG_RBX]);
        regs.rcx = static_cast<uint64_t>(r[REG_RCX]);
        regs.rdx = static_cast<uint64_t>(r[REG_RDX]);
        regs.rip = static_cast<uint64_t>(r[REG_RIP]);
        regs.rbp = static_cast<uint64_t>(r[REG_RBP]);
        regs.rsp = static_cast<uint64_t>(r[REG_RSP]);
        regs.eflags = static_cast<uint64_t>(r[REG_EFL]);
        // One 64-bit slot packs several segment registers, cs in the low 16 bits and ss in the top
        // 16: 0x002b000000000033 gives cs 0x33 and ss 0x2b.
        uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
        regs.cs = static_cast<uint32_t>(segments & 0xFFFF);
        regs.ss = static_cast<uint32_t>((segments >> 48) & 0xFFFF);
    }
#endif
    return true;
}

// Replaces our handler for all crash signals at once, either by the default action or by what was
// saved when the signals were acquired.
void RestoreActions(bool toDefault)
{
    for (int i = 0; i < kCrashSignalCount; ++i)
    {
        if (toDefault)
        {
            struct sigaction action;
            std::memset(&action, 0, sizeof(action));
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(kCrashSignals[i], &action, nullptr);
        }
        else
        {
            sigaction(kCrashSignals[i], &g_PreviousActions[i], nullptr);
        }
    }
}

// Runs on the crashing thread for each signal in kCrashSignals. When a crash entry is set, it
// alone gets the crash, and it reaches the handler through ProcessInstalledCrash.
void CrashSignalHandler(int signal, siginfo_t* info, void* context)
{
    CrashExceptionInfo crash;
    MapSignal(signal, info, static_cast<const ucontext_t*>(context), crash);
    CrashHandlerImpl* impl = g_InstalledHandler;
    CrashEntry entry = g_CrashEntry.load();
    bool handled = false;
    // Breakpoints are not reported; they go on to whatever action was there before.
    if (crash.code == kExceptionBreakpoint)
        handled = false;
    else if (entry != nullptr)
        handled = entry(crash, context) != 0;
    else if (impl != nullptr && !impl->environment->IsDebuggerAttached())
        handled = impl->HandleCrash(crash);
    // Handled: end with the default action so the exit status shows the
    // signal. Not handled: whatever handled the signal before us decides.
    RestoreActions(handled);
    // The actions must be restored first, or this would enter the same handler again. With
    // SA_NODEFER the signal is not blocked while the handler runs, so it takes effect here.
    raise(signal);
}
} // namespace

void CrashHandlerImpl::GatherProcessInfo()
{
    // readlink does not terminate its result, so one byte is held back for the terminator.
    ssize_t n = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (n <= 0)
        CopyText(executable, sizeof(executable), "Unknown");
    else
        executable[n] = '\0';

    // Set beforehand, so the name stays "Unknown" when the lookup below fails. The lookup may read
    // files and allocate, which is why it is done at install time.
    CopyText(userName, sizeof(userName), "Unknown");
    char buffer[4096];
    struct passwd entry;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr)
        CopyText(userName, sizeof(userName), result->pw_name);

    utcOffset = LocalUtcOffset(Now());
    moduleCount = 0;
    moduleNamesUsed = 0;
    // The list is a snapshot: libraries loaded after Install are missing from the report, and an
    // address inside one is named "Unknown".
    dl_iterate_phdr(&AddModule, this);
}

const char* CrashHandlerImpl::ModuleNameAt(uintptr_t address) const
{
    for (int i = 0; i < moduleCount; ++i)
    {
        const ModuleRecord& module = modules[i];
        // Comparing the distance from the base avoids an overflow of base plus size.
        if (address >= module.base && address - module.base < module.size)
        {
            const char* name = moduleNames + module.nameOffset;
            const char* slash = std::strrchr(name, '/');
            return slash != nullptr ? slash + 1 : name;
        }
    }
    return "Unknown";
}

// Returns true when the report was written and, in send mode, also sent. On false the signal
// handler puts the previous signal actions back.
bool CrashHandlerImpl::HandleCrash(const CrashExceptionInfo& crash)
{
    if (handled.exchange(true))
        return false;
    // The flag above belongs to this handler, while this one covers all handlers, since they share
    // the static report buffer.
    if (g_CrashInProgress.exchange(true))
        return false;
    // Clears the flag on each way out. It is declared after both tests, so an entrant that was
    // turned away can't clear the flag of the one still working.
    struct InProgress
    {
        ~InProgress() { g_CrashInProgress.store(false); }
    } inProgress;

    // Decided before the folder is created, so a crash in a module that is turned down leaves
    // nothing on disk.
    const char* moduleText = ModuleNameAt(static_cast<uintptr_t>(crash.registers.rip));
    if (IsForeignCrashModule(moduleText))
        return false;

    // The result is not needed: the folder may already exist, and a real failure shows when the
    // report file can't be created.
    fileTool->CreateDirectory(folderPath);
    // Runs after the folder was requested and before the report is written, so the callback can
    // put its own files there.
    if (callback != nullptr)
        callback(folderPath);
    reporter->SetValue("AppName", applicationName);
    reporter->SetValue("Info", info);
    reporter->SetValue("FilesPath", folderPath);

    g_ReportFile = fileTool->CreateFile(textReportPath);
    if (g_ReportFile < 0)
    {
        // Removing works on an empty folder only, so files the callback has put there are kept.
        fileTool->RemoveDirectory(folderPath);
        return false;
    }
    reporter->AttachFile("Error log", textReportPath);
    WriteReport(crash, moduleText);
    // The last part of the report is still in the buffer and has to go out before the file is
    // closed.
    FlushReport();
    fileTool->CloseFile(g_ReportFile);
    g_ReportFile = -1;

    // No minidump writer exists on this platform: the dump file is created
    // and, the writer being missing, deleted again.
    int dump = fileTool->CreateFile(minidumpPath);
    if (dump >= 0)
    {
        fileTool->CloseFile(dump);
        fileTool->DeleteFile(minidumpPath);
    }

    // The paths are handed to the reporter at the time of the crash; the files themselves are not
    // opened here.
    for (int i = 0; i < attachedCount; ++i)
        reporter->AttachFile(attachedNames[i], attachedPaths[i]);

    if (sendBase[0] != '\0')
    {
        if (!reporter->Send(""))
        {
            // Without a successful send the folder is of no further use, so it is removed with
            // everything in it.
            DeleteFolderRecursive(folderPath);
            return false;
        }
    }
    else if (!silent)
    {
        char message[2048];
        size_t length = CrashFormat(message, sizeof(message),
                                    "The game crashed.\nThe crash report folder named \"%s\" next to game "
                                    "executable.\nIt would be great if you'd send it to the developer of the game!\n",
                                    folderName);
        // Uses write directly because stdio may hold a lock or a damaged buffer at the time of a
        // crash.
        ssize_t ignored = write(STDERR_FILENO, message, length);
        (void)ignored;
    }
    return true;
}

// Writes the sections in a fixed order: what happened, the system, the registers, the code bytes,
// the stack and the modules. Memory of the crashed program is read through ReadOwnMemory, so a bad
// instruction or stack pointer doesn't end the report.
void CrashHandlerImpl::WriteReport(const CrashExceptionInfo& crash, const char* moduleText)
{
    const CrashRegisters& r = crash.registers;
    CrashLogPrintf("%s [version: %s]\r\n\r\n", applicationName, info);
    CrashLogPrintf("%s caused %s (0x%08x)\r\n  in module %s at %04x:%016lx.\r\n\r\n", moduleText,
                   GetExceptionName(crash.code), crash.code, moduleText, r.cs, static_cast<unsigned long>(r.rip));
    WriteSystemInfo();
    if (crash.code == kExceptionAccessViolation && crash.parameterCount >= 2)
    {
        char line[128];
        CrashFormat(line, sizeof(line), "%s location %08lx caused an access violation.\r\n",
                    crash.parameters[0] != 0 ? "Write to" : "Read from",
                    static_cast<unsigned long>(crash.parameters[1]));
        CrashLogPrintf("%s", line);
    }
    if (crash.sentSignal != 0)
    {
        char line[160];
        // Gives the name without its "SIG" prefix, or null for an unknown number, which prints as
        // "?".
        const char* name = sigabbrev_np(crash.sentSignal);
        // The usual case for abort, which raises the signal from within the process.
        if (crash.senderPid == getpid())
            CrashFormat(line, sizeof(line),
                        "Signal %d (SIG%s) was raised by this process itself; there is no fault address.\r\n",
                        crash.sentSignal, name != nullptr ? name : "?");
        else
            CrashFormat(line, sizeof(line), "Signal %d (SIG%s) was sent by process %d; there is no fault address.\r\n",
                        crash.sentSignal, name != nullptr ? name : "?", crash.senderPid);
        CrashLogPrintf("%s", line);
    }
    CrashLogPrintf("\r\n");
    CrashLogPrintf("Context:\r\n");
    CrashLogPrintf("RDI:    0x%016lx  RSI: 0x%016lx  RAX:   0x%016lx\r\n", static_cast<unsigned long>(r.rdi),
                   static_cast<unsigned long>(r.rsi), static_cast<unsigned long>(r.rax));
    CrashLogPrintf("RBX:    0x%016lx  RCX: 0x%016lx  RDX:   0x%016lx\r\n", static_cast<unsigned long>(r.rbx),
                   static_cast<unsigned long>(r.rcx), static_cast<unsigned long>(r.rdx));
    CrashLogPrintf("RIP:    0x%016lx  RBP: 0x%016lx  SegCs: 0x%08x\r\n", static_cast<unsigned long>(r.rip),
                   static_cast<unsigned long>(r.rbp), r.cs);
    CrashLogPrintf("EFlags: 0x%08x  RSP: 0x%016lx  SegSs: 0x%08x\r\n", static_cast<unsigned>(r.eflags),
                   static_cast<unsigned long>(r.rsp), r.ss);
    CrashLogPrintf("\r\nBytes at CS:EIP:\r\n");
    for (int i = 0; i < 16; ++i)
    {
        uint8_t byte;
        if (ReadOwnMemory(&byte, static_cast<uintptr_t>(r.rip) + i, 1) == 1)
            CrashLogPrintf("%02x ", byte);
        else
            CrashLogPrintf("?? ");
    }
    WriteStackDump(static_cast<uintptr_t>(r.rsp));
    WriteModuleList();
    CrashLogPrintf("\r\n== [end of %s] ==\r\n", "error.log");
}

void CrashHandlerImpl::WriteSystemInfo()
{
    char stamp[32];
    FormatCrashTimeStamp(Now(), utcOffset, stamp, sizeof(stamp));
    CrashLogPrintf("Error occurred at %s.\r\n", stamp);
    CrashLogPrintf("%s, run by %s.\r\n", executable, userName);
    struct sysinfo system;
    if (sysinfo(&system) == 0)
    {
        // A unit of 0 is taken as 1, so the figures below are then already in bytes.
        uint64_t unit = system.mem_unit != 0 ? system.mem_unit : 1;
        uint64_t total = system.totalram * unit;
        uint64_t free = system.freeram * unit;
        // The percentage comes from whole numbers and is cut off: a total of 8000 with 2000 free
        // gives 75. The test for 0 avoids a division by zero.
        CrashLogPrintf("%d%% memory in use.\r\n", total != 0 ? static_cast<int>((total - free) * 100 / total) : 0);
        CrashLogPrintf("%d MB physical memory [%d MB free].\r\n", static_cast<int>(MegabytesRoundedUp(total)),
                       static_cast<int>(MegabytesRoundedUp(free)));
        CrashLogPrintf("%d MB paging file [%d MB free].\r\n",
                       static_cast<int>(MegabytesRoundedUp(system.totalswap * unit)),
                       static_cast<int>(MegabytesRoundedUp(system.freeswap * unit)));
    }
    // The user address space of a 64-bit process: 47 bits, less what is
    // mapped (the first figure of /proc/self/statm, in pages).
    uint64_t space = 1ull << 47;
    // Stays 0 when the file can't be read; the whole address space is then shown as free.
    uint64_t used = 0;
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        char text[128];
        ssize_t n = read(fd, text, sizeof(text) - 1);
        close(fd);
        // Takes the digits up to the first space, so "1234 56" gives 1234 pages, which is 5054464
        // bytes with 4096-byte pages.
        for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            used = used * 10 + static_cast<uint64_t>(text[i] - '0');
        used *= static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    }
    CrashLogPrintf("%d MB user address space [%d MB free].\r\n", static_cast<int>(MegabytesRoundedUp(space)),
                   static_cast<int>(MegabytesRoundedUp(space - used)));
    // The reporter gets the same time text as the report, and gets it before HandleCrash may call
    // Send.
    reporter->SetValue("Time", stamp);
}

void CrashHandlerImpl::WriteStackDump(uintptr_t stackPointer)
{
    CrashLogPrintf("\r\n\r\nStack:\r\n");
    // The dump ends where the stack's mapping ends or 8 KB above the stack
    // pointer, whichever comes first.
    size_t count = ReadOwnMemory(g_StackBytes, stackPointer, sizeof(g_StackBytes));
    // Nothing could be read at the stack pointer, as after a stack overflow or when no registers
    // were captured.
    if (count == 0)
    {
        CrashLogPrintf("Exception encountered during stack dump.\r\n");
        return;
    }
    // The rows go out through CrashLogWrite, so they are buffered and flushed in order with the
    // rest of the report.
    WriteCrashStackRows(g_StackBytes, count, stackPointer, &CrashLogWrite);
    CrashLogPrintf("\r\n");
}

void CrashHandlerImpl::WriteModuleList()
{
    for (int i = 0; i < moduleCount; ++i)
    {
        const ModuleRecord& module = modules[i];
        CrashLogPrintf("Module %d\r\n", i + 1);
        CrashLogPrintf("%s\r\n", moduleNames + module.nameOffset);
        CrashLogPrintf("Image Base: 0x%016lx  Image Size: 0x%08lx\r\n", static_cast<unsigned long>(module.base),
                       static_cast<unsigned long>(module.size));
        CrashLogPrintf("File Size:  %-10d  File Time:  %s\r\n", static_cast<int>(module.fileSize), module.fileTime);
        // Shared objects carry no version resource: the fields stay empty.
        CrashLogPrintf("Version:\r\n");
        CrashLogPrintf("   Company:    %s\r\n", "");
        CrashLogPrintf("   Product:    %s\r\n", "");
        CrashLogPrintf("   FileDesc:   %s\r\n", "");
        CrashLogPrintf("   FileVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
        CrashLogPrintf("   ProdVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
        CrashLogPrintf("\r\n");
    }
}

// Only reached in send mode when the reporter fails; not async-signal-safe
// (directory enumeration allocates), as no transport exists on this platform.
bool CrashHandlerImpl::DeleteFolderRecursive(const char* path)
{
    DIR* folder = opendir(path);
    if (folder == nullptr)
        return false;
    // One failure does not stop the clean-up. Each deletion stands left of "&& ok", so it is still
    // tried after an earlier one has failed.
    bool ok = true;
    while (dirent* entry = readdir(folder))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        char child[kPathSize];
        CrashFormat(child, sizeof(child), "%s/%s", path, entry->d_name);
        struct stat status;
        // lstat looks at a link itself, so a link to a directory is deleted as a file and the
        // directory it points to is left alone.
        if (lstat(child, &status) == 0 && S_ISDIR(status.st_mode))
            ok = DeleteFolderRecursive(child) && ok;
        else
            ok = fileTool->DeleteFile(child) && ok;
    }
    closedir(folder);
    return fileTool->RemoveDirectory(path) && ok;
}

// Settles all names and paths in advance, so the crash path has no path to build. Nothing is
// created on disk until a crash is handled.
CrashHandler::CrashHandler(const char* sendBase, const char* applicationName, const char* info,
                           const char* parentFolder)
    : m_Impl(ORVEX_NEW(CrashHandlerImpl, kMemDefault))
{
    CrashHandlerImpl& impl = *m_Impl;
    CopyText(impl.sendBase, sizeof(impl.sendBase), sendBase);
    CopyText(impl.applicationName, sizeof(impl.applicationName), applicationName);
    CopyText(impl.info, sizeof(impl.info), info);
    impl.environment = g_Environment;
    impl.reporter = g_Reporter;
    impl.fileTool = g_FileTool;
    impl.executable[0] = '\0';
    CopyText(impl.userName, sizeof(impl.userName), "Unknown");
    time_t now = Now();
    impl.utcOffset = LocalUtcOffset(now);
    if (impl.sendBase[0] != '\0')
    {
        // Send mode: a fresh random folder name in the temporary folder.
        uint8_t bytes[16] = {};
        int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            ssize_t ignored = read(fd, bytes, sizeof(bytes));
            (void)ignored;
            close(fd);
        }
        // 32 digits and a terminator. Each step writes two digits and a terminator, which the next
        // step overwrites.
        char hex[33];
        for (int i = 0; i < 16; ++i)
            CrashFormat(hex + i * 2, 3, "%02x", bytes[i]);
        const char* temp = getenv("TMPDIR");
        CrashFormat(impl.folderName, sizeof(impl.folderName), "crash_%s", hex);
        CrashFormat(impl.folderPath, sizeof(impl.folderPath), "%s/%s/", temp != nullptr ? temp : "/tmp",
                    impl.folderName);
    }
    else
    {
        char stamp[32];
        // The stamp is the time of construction, not of the crash; the report itself carries the
        // latter.
        FormatCrashTimeStamp(now, impl.utcOffset, stamp, sizeof(stamp));
        CrashFormat(impl.folderName, sizeof(impl.folderName), "Crash_%s", stamp);
        CrashFormat(impl.folderPath, sizeof(impl.folderPath), "%s/%s/", parentFolder != nullptr ? parentFolder : ".",
                    impl.folderName);
    }
    // folderPath already ends in a slash, so the file names are appended directly.
    CrashFormat(impl.textReportPath, sizeof(impl.textReportPath), "%serror.log", impl.folderPath);
    CrashFormat(impl.minidumpPath, sizeof(impl.minidumpPath), "%scrash.dmp", impl.folderPath);
}

// Gives the calling thread its own stack for signal handlers, without which a stack overflow would
// leave the handler no room to run. If the thread already has one, or a step fails, m_Mapping
// stays null and the destructor does nothing.
ThreadSignalStack::ThreadSignalStack() : m_Mapping(nullptr), m_MappingSize(0)
{
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;

    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = kAltStackSize;
    long systemSize = sysconf(_SC_SIGSTKSZ);
    if (systemSize > 0 && static_cast<size_t>(systemSize) > size)
        size = static_cast<size_t>(systemSize);
    // Rounds up to whole pages: with 4096-byte pages 65536 stays as it is and 70000 becomes 73728.
    size = (size + page - 1) / page * page;

    // One guard page below the stack: an overflow of the handler itself
    // faults instead of writing over a neighbouring mapping.
    void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    mprotect(mapping, page, PROT_NONE);

    stack_t alternate;
    std::memset(&alternate, 0, sizeof(alternate));
    alternate.ss_sp = static_cast<char*>(mapping) + page;
    alternate.ss_size = size;
    if (sigaltstack(&alternate, nullptr) != 0)
    {
        munmap(mapping, size + page);
        return;
    }
    m_Mapping = mapping;
    // Includes the guard page, because the destructor unmaps both together.
    m_MappingSize = size + page;
    RememberThreadStackRange();
}

// Has to run on the thread that constructed the object, since sigaltstack changes the calling
// thread only.
ThreadSignalStack::~ThreadSignalStack()
{
    if (m_Mapping == nullptr)
        return;
    stack_t disable;
    std::memset(&disable, 0, sizeof(disable));
    disable.ss_flags = SS_DISABLE;
    // Must come before the unmapping, or a signal in between would run on memory that is gone.
    sigaltstack(&disable, nullptr);
    munmap(m_Mapping, m_MappingSize);
}

CrashHandler::~CrashHandler()
{
    Uninstall();
}

// The callback is called while the crash is handled, normally inside the signal handler, so it
// must keep to async-signal-safe calls. silent suppresses the message on standard error.
void CrashHandler::SetCrashCallback(CrashCallback callback, bool silent)
{
    if (m_Impl == nullptr)
        return;
    m_Impl->callback = callback;
    m_Impl->silent = silent;
}

bool CrashHandler::Install()
{
    if (m_Impl == nullptr)
        return false;
    // Installing the same handler again succeeds without effect; a second handler is refused while
    // another is installed.
    if (g_InstalledHandler != nullptr)
        return g_InstalledHandler == m_Impl;
    // The data is gathered before the handler is published below, so a crash in between can't see
    // a half-filled module list.
    m_Impl->GatherProcessInfo();
    AcquireCrashSignals();
    g_InstalledHandler = m_Impl;
    return true;
}

// Also frees the state, so the object can't be installed again: later calls find m_Impl null and
// do nothing, or return false, 0 or an empty string.
void CrashHandler::Uninstall()
{
    if (m_Impl == nullptr)
        return;
    if (g_InstalledHandler == m_Impl)
    {
        // Cleared before the state is freed, so a later signal does not find a dangling pointer.
        g_InstalledHandler = nullptr;
        ReleaseCrashSignals();
    }
    ORVEX_DELETE(m_Impl, kMemDefault);
    m_Impl = nullptr;
}

bool CrashHandler::IsInstalled() const
{
    return m_Impl != nullptr && g_InstalledHandler == m_Impl;
}

// Notes the file for the report. Once kMaxAttachedFiles are registered, further ones are ignored
// without notice.
void CrashHandler::AttachFile(const char* path, const char* name)
{
    if (m_Impl == nullptr || m_Impl->attachedCount >= kMaxAttachedFiles)
        return;
    int index = m_Impl->attachedCount++;
    CopyText(m_Impl->attachedPaths[index], kPathSize, path);
    CopyText(m_Impl->attachedNames[index], sizeof(m_Impl->attachedNames[index]), name);
}

void AcquireCrashSignals()
{
    // Installing twice would save our own handler as the previous action, and an unhandled crash
    // would then raise the signal into it again and again.
    if (g_SignalUsers++ > 0)
        return;
    stack_t current;
    // An alternate stack the thread already has is kept.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0)
    {
        stack_t alternate;
        std::memset(&alternate, 0, sizeof(alternate));
        alternate.ss_sp = g_AltStack;
        alternate.ss_size = sizeof(g_AltStack);
        sigaltstack(&alternate, nullptr);
    }
    RememberThreadStackRange();

    // SA_NODEFER: a fault while a crash is reported enters the handler again,
    // so that the crash entry can tell a second crash from the first.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCrashSignalCount; ++i)
        sigaction(kCrashSignals[i], &action, &g_PreviousActions[i]);
}

void ReleaseCrashSignals()
{
    // A release too many is ignored, and the actions go back when the last user leaves. The
    // alternate stack stays registered; its memory is static and remains valid.
    if (g_SignalUsers == 0 || --g_SignalUsers > 0)
        return;
    RestoreActions(false);
}

void SetCrashEntry(CrashEntry entry)
{
    // Atomic, because a crashing thread may read it at any moment. Null makes crashes go to the
    // installed handler directly.
    g_CrashEntry.store(entry);
}

// The way from the crash entry to the handler. Returns 0 when no handler is installed, a debugger
// is attached or the handler turned the crash down.
int ProcessInstalledCrash(const CrashExceptionInfo& info)
{
    CrashHandlerImpl* impl = g_InstalledHandler;
    if (impl == nullptr || impl->environment->IsDebuggerAttached())
        return 0;
    return impl->HandleCrash(info) ? 1 : 0;
}

// Works on this object whether or not it is installed. Without Install the module list is empty,
// so the crash module reads "Unknown".
int CrashHandler::ProcessCrash(const CrashExceptionInfo& info)
{
    if (m_Impl == nullptr || m_Impl->environment->IsDebuggerAttached())
        return 0;
    return m_Impl->HandleCrash(info) ? 1 : 0;
}

// The text belongs to the handler's state and is valid until Uninstall.
const char* CrashHandler::GetReportFolderName() const
{
    return m_Impl != nullptr ? m_Impl->folderName : "";
}

const char* CrashHandler::GetReportFolderPath() const
{
    return m_Impl != nullptr ? m_Impl->folderPath : "";
}
} // namespace orvex
