/*
 * Prints the native stack of the first crash to standard output and then offers the crash to the
 * installed crash handler. The fatal-signal handler calls TopLevelExceptionFilter, which leads to
 * ProcessInternalCrash; that counts the entries and lets the first one through to PrintCrashStack.
 * The stack is walked by frame pointers, the process's mappings are read once, and each frame is
 * then named from the mapping that holds it. The static buffers are shared by these steps without
 * a lock, which works because a single entry gets past the counter.
 */
#include "Runtime/Core/Log/CrashEntry.h"

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/ElfSymbols.h"
#include "Runtime/Core/Log/NativeStackText.h"

namespace
{
enum
{
    kMaxCrashFrames = 1024,
    kMapsBufferSize = 256 * 1024,
    kMaxMappings = 4096,
    kLineSize = 2048,
    kSymbolNameSize = 1024,
    kSymbolScratchSize = 64 * 1024,
};

// One line of the maps text: a half-open address range, so an address equal to end belongs to the
// next mapping.
struct Mapping
{
    uintptr_t start;
    uintptr_t end;
    uintptr_t fileOffset; // of the mapping's first byte in its file
    uint32_t nameOffset;  // into g_Maps, 0 when the mapping has no file
};

// Counted up at each entry and not reset here, so one stack is printed in the life of the process.
std::atomic<int> g_EntryCount{0};
bool g_FilterInstalled = false;

// All of the crash path's memory.
uintptr_t g_CrashFrames[kMaxCrashFrames];
// The mappings refer to their names by offset into this text, so it must stay unchanged until the
// last frame is printed.
char g_Maps[kMapsBufferSize];
Mapping g_Mappings[kMaxMappings];
int g_MappingCount = 0;
char g_Line[kLineSize];
char g_SymbolName[kSymbolNameSize];
char g_Function[kSymbolNameSize + 64];
uint8_t g_SymbolScratch[kSymbolScratchSize];

void WriteText(const char* text, size_t length)
{
    while (length > 0)
    {
        // A short write goes on from where it stopped; an error or a zero result drops the rest of
        // the text.
        ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteText(const char* text)
{
    WriteText(text, std::strlen(text));
}

// Leaves p on the first character that is not a lower-case hex digit: "7f10-" gives 0x7f10 with p
// at the dash. With no digit at all the result is 0 and p does not move.
uintptr_t ParseHex(const char*& p)
{
    uintptr_t value = 0;
    for (;; ++p)
    {
        char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uintptr_t(c - 'a' + 10);
        else
            return value;
    }
}

// Reads /proc/self/maps into g_Maps and indexes its lines; names are
// terminated in place.
void ReadMappings()
{
    g_MappingCount = 0;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    size_t used = 0;
    // One read may return just part of the file, so the loop runs to its end. The last byte is
    // kept for the terminator, and text beyond the buffer is left out.
    while (used + 1 < sizeof(g_Maps))
    {
        ssize_t n = read(fd, g_Maps + used, sizeof(g_Maps) - 1 - used);
        if (n <= 0)
            break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    g_Maps[used] = '\0';
    // Offset 0 is kept as "no name": the first line never starts with one.
    char* line = g_Maps;
    while (*line != '\0' && g_MappingCount < kMaxMappings)
    {
        char* end = std::strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        // For "00400000-00452000 r-xp 00001000 08:02 1735 /usr/bin/x" this yields start 0x400000,
        // end 0x452000, file offset 0x1000 and the name from its first slash on.
        const char* p = line;
        Mapping& mapping = g_Mappings[g_MappingCount];
        mapping.start = ParseHex(p);
        if (*p == '-')
            ++p;
        mapping.end = ParseHex(p);
        // " <permissions> <offset> ...": the offset follows the permissions.
        while (*p == ' ')
            ++p;
        while (*p != ' ' && *p != '\0')
            ++p;
        while (*p == ' ')
            ++p;
        mapping.fileOffset = ParseHex(p);
        mapping.nameOffset = 0;
        // Device and inode hold no slash, so the first one starts the path. Anonymous mappings and
        // names such as "[heap]" have none and keep offset 0.
        const char* name = std::strchr(p, '/');
        if (name != nullptr)
            mapping.nameOffset = static_cast<uint32_t>(name - g_Maps);
        // An empty or unreadable range does not take its slot; the next line overwrites it.
        if (mapping.end > mapping.start)
            ++g_MappingCount;
        if (end == nullptr)
            break;
        line = end + 1;
    }
}

// Returns null for an address outside the indexed ranges; ModuleOf and FunctionAt both accept
// that.
const Mapping* MappingAt(uintptr_t address)
{
    for (int i = 0; i < g_MappingCount; ++i)
    {
        const Mapping& mapping = g_Mappings[i];
        if (address >= mapping.start && address < mapping.end)
            return &mapping;
    }
    return nullptr;
}

const char* ModuleOf(const Mapping* mapping)
{
    if (mapping == nullptr || mapping->nameOffset == 0)
        return "";
    const char* name = g_Maps + mapping->nameOffset;
    const char* slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

// The frame's function from its file's symbols, raw as the file names it
// (demangling allocates); "<module>+0x<link-time address>" when the file
// names none. A return address is looked up one byte back: a call that ends
// its function returns past the function's end.
const char* FunctionAt(const Mapping* mapping, uintptr_t address, bool returnAddress)
{
    if (mapping == nullptr || mapping->nameOffset == 0)
        return "(function-name not available)";
    const uintptr_t lookup = returnAddress ? address - 1 : address;
    uint64_t linked = 0;
    bool linkedKnown = false;
    bool named = false;
    int fd = open(g_Maps + mapping->nameOffset, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        ElfByteSource source;
        ElfSymbol symbol;
        // The address becomes an offset in the file first: with a mapping at 0x7f0000001000 and
        // file offset 0x1000, lookup 0x7f0000001234 gives 0x1234. The ELF headers then turn that
        // into the link-time address which the symbols use.
        if (MakeElfFileSource(&fd, source) &&
            ElfFileOffsetToAddress(source, lookup - mapping->start + mapping->fileOffset, linked))
        {
            linkedKnown = true;
            named = FindElfFunctionSymbol(source, linked, g_SymbolScratch, sizeof(g_SymbolScratch), g_SymbolName,
                                          sizeof(g_SymbolName), symbol);
        }
        close(fd);
    }
    if (named)
        return g_SymbolName;
    // Adds back the byte taken off for the lookup, so the printed address is the frame's own. If
    // the link-time address is unknown, the file offset is printed in its place.
    const uint64_t offset = linkedKnown ? linked + (address - lookup) : address - mapping->start + mapping->fileOffset;
    orvex::CrashFormat(g_Function, sizeof(g_Function), "%s+0x%zx", ModuleOf(mapping), size_t(offset));
    return g_Function;
}

void PrintCrashStack(const void* signalContext)
{
    // Stays 0 when no signal context supplies the crash point; the walk then starts from this
    // function's own frame.
    uintptr_t pc = 0;
    uintptr_t framePointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#if defined(__x86_64__)
    if (signalContext != nullptr)
    {
        const greg_t* registers = static_cast<const ucontext_t*>(signalContext)->uc_mcontext.gregs;
        pc = static_cast<uintptr_t>(registers[REG_RIP]);
        framePointer = static_cast<uintptr_t>(registers[REG_RBP]);
    }
#endif
    int count = WalkNativeStackFrames(pc, framePointer, g_CrashFrames, kMaxCrashFrames);
    ReadMappings();
    for (int i = 0; i < count; ++i)
    {
        const Mapping* mapping = MappingAt(g_CrashFrames[i]);
        // Frame 0 is an exact instruction address only when the signal context gave it; the frames
        // above it are return addresses.
        const bool returnAddress = i > 0 || pc == 0;
        int length = FormatNativeStackFrame(g_Line, sizeof(g_Line), g_CrashFrames[i], ModuleOf(mapping), "", 0,
                                            FunctionAt(mapping, g_CrashFrames[i], returnAddress));
        WriteText(g_Line, static_cast<size_t>(length));
    }
    if (count == 0)
        WriteText("<Missing stacktrace information>\n");
}
} // namespace

namespace winutils
{
int ProcessInternalCrash(const orvex::CrashExceptionInfo& info, const void* signalContext, bool handToCrashHandler)
{
    // The atomic increment gives each entrant its own number, even if two threads crash together.
    int entry = ++g_EntryCount;
    if (entry == 2)
        WriteText("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)");
    if (entry != 1)
        return 0;
    // Written before the walk, so the log marks the crash even if the walk itself faults.
    WriteText("Crash!!!\n");
    WriteText("\n========== OUTPUTING STACK TRACE ==================\n\n");
    PrintCrashStack(signalContext);
    WriteText("\n========== END OF STACKTRACE ===========\n\n");
    if (!handToCrashHandler)
        return 0;
    return orvex::ProcessInstalledCrash(info);
}
} // namespace winutils

int TopLevelExceptionFilter(const orvex::CrashExceptionInfo& info, const void* signalContext)
{
    return winutils::ProcessInternalCrash(info, signalContext, true);
}

void InstallUnhandledExceptionFilter()
{
    if (g_FilterInstalled)
        return;
    g_FilterInstalled = true;
    // The entry is set before the signals are acquired, so a crash right after that already finds
    // it.
    orvex::SetCrashEntry(&TopLevelExceptionFilter);
    orvex::AcquireCrashSignals();
}

void UninstallUnhandledExceptionFilter()
{
    if (!g_FilterInstalled)
        return;
    g_FilterInstalled = false;
    // The crash handler may still hold the signals after this; a crash then goes to it directly,
    // without the printed stack.
    orvex::SetCrashEntry(nullptr);
    orvex::ReleaseCrashSignals();
}
