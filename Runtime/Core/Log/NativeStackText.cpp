// Native stack text: the unwinder (backtrace) for the frames of the calling
// thread, the managed-frame provider, dladdr and then the module file's
// symbols (ElfSymbols.h) for their names, demangled for reading. No source
// lines are available for native frames without debug information readers,
// so they print without the bracketed part.

#include "Runtime/Core/Log/NativeStackText.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/ElfSymbols.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
enum
{
    kMaxFrames = 1024,
    kUnboundedFrameStep = 1 << 20,
    kSymbolNameSize = 1024,
    kSymbolScratchSize = 64 * 1024,
};

Mutex g_NativeStackLock;
void* g_Frames[kMaxFrames];
// Used under the lock.
char g_SymbolName[kSymbolNameSize];
uint8_t g_SymbolScratch[kSymbolScratchSize];
ManagedFrameInfoProvider g_ManagedFrameInfoProvider = nullptr;

thread_local uintptr_t t_StackLow = 0;
thread_local uintptr_t t_StackHigh = 0;

class TextBuilder
{
public:
    ~TextBuilder()
    {
        if (m_Data != nullptr)
            ORVEX_FREE(kMemString, m_Data);
    }
    void Append(const char* text, size_t length)
    {
        if (m_Length + length + 1 > m_Capacity)
        {
            size_t capacity = (m_Length + length + 1) * 2;
            char* data = static_cast<char*>(ORVEX_REALLOC(kMemString, m_Data, capacity));
            if (data == nullptr)
                return;
            m_Data = data;
            m_Capacity = capacity;
        }
        std::memcpy(m_Data + m_Length, text, length);
        m_Length += length;
        m_Data[m_Length] = '\0';
    }
    char* Release()
    {
        if (m_Data == nullptr)
            Append("", 0);
        char* data = m_Data;
        m_Data = nullptr;
        return data;
    }

private:
    char* m_Data = nullptr;
    size_t m_Length = 0;
    size_t m_Capacity = 0;
};

const char* LastComponent(const char* path)
{
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            last = p + 1;
    return last;
}

// The function holding the return address from the symbols of its module's
// file (the static and hidden ones dladdr does not see), raw; null when the
// file names none. `linked` receives the address's link-time value. Called
// under the lock.
const char* FunctionFromModuleFile(uintptr_t address, const link_map* module, uint64_t& linked)
{
    linked = address - module->l_addr;
    // The main program's map has no name; its file is the executable.
    const char* path = module->l_name != nullptr && module->l_name[0] != '\0' ? module->l_name : "/proc/self/exe";
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ElfByteSource source;
    ElfSymbol symbol;
    // A return address is looked up one byte back: a call that ends its
    // function returns past the function's end.
    const bool named = MakeElfFileSource(&fd, source) &&
                       FindElfFunctionSymbol(source, linked - 1, g_SymbolScratch, sizeof(g_SymbolScratch),
                                             g_SymbolName, sizeof(g_SymbolName), symbol);
    close(fd);
    return named ? g_SymbolName : nullptr;
}

// Two words of this process's memory at address, without faulting.
bool ReadFrameWords(uintptr_t address, uintptr_t words[2])
{
    iovec local = {words, 2 * sizeof(uintptr_t)};
    iovec remote = {reinterpret_cast<void*>(address), 2 * sizeof(uintptr_t)};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(2 * sizeof(uintptr_t));
}
} // namespace

void SetManagedFrameInfoProvider(ManagedFrameInfoProvider provider)
{
    g_ManagedFrameInfoProvider = provider;
}

int FormatNativeStackFrame(char* out, size_t size, uintptr_t address, const char* module, const char* file,
                           int32_t line, const char* function)
{
    if (module == nullptr || module[0] == '\0')
        module = "(<unknown>)";
    if (function == nullptr)
        function = "";
    // The address is printed with its own prefix: the platform's "%p" adds
    // one already.
    if (file != nullptr && file[0] != '\0')
        return static_cast<int>(orvex::CrashFormat(out, size, "0x%016zx (%s) [%s:%d] %s \n", size_t(address), module,
                                                   LastComponent(file), line, function));
    return static_cast<int>(orvex::CrashFormat(out, size, "0x%016zx (%s) %s\n", size_t(address), module, function));
}

void RememberThreadStackRange()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr)
    {
        t_StackLow = reinterpret_cast<uintptr_t>(low);
        t_StackHigh = t_StackLow + size;
    }
    pthread_attr_destroy(&attributes);
}

int WalkNativeStackFrames(uintptr_t pc, uintptr_t framePointer, uintptr_t* frames, int maxFrames)
{
    int count = 0;
    if (pc != 0 && count < maxFrames)
        frames[count++] = pc;
    const uintptr_t low = t_StackLow;
    const uintptr_t high = t_StackHigh;
    uintptr_t frame = framePointer;
    uintptr_t previous = 0;
    while (count < maxFrames)
    {
        if (frame == 0 || (frame & (sizeof(uintptr_t) - 1)) != 0 || frame <= previous)
            break;
        if (high != 0 ? frame < low || frame > high - 2 * sizeof(uintptr_t)
                      : previous != 0 && frame - previous > kUnboundedFrameStep)
            break;
        // words[0]: the caller's frame pointer, words[1]: the return address.
        uintptr_t words[2];
        if (!ReadFrameWords(frame, words) || words[1] == 0)
            break;
        frames[count++] = words[1];
        previous = frame;
        frame = words[0];
    }
    return count;
}

__attribute__((noinline)) char* GetNativeStacktraceText(int32_t skip)
{
    Mutex::AutoLock lock(g_NativeStackLock);
    TextBuilder text;
    // Frame 0 is this function itself.
    int count = backtrace(g_Frames, kMaxFrames);
    int produced = 0;
    for (int i = 1; i < count; ++i)
    {
        if (skip > 0)
        {
            --skip;
            continue;
        }
        uintptr_t address = reinterpret_cast<uintptr_t>(g_Frames[i]);
        char line[4096];
        int length = 0;
        ManagedFrameInfo managed;
        if (g_ManagedFrameInfoProvider != nullptr && g_ManagedFrameInfoProvider(address, &managed))
        {
            length = FormatNativeStackFrame(line, sizeof(line), address, "Mono JIT Code", managed.file, managed.line,
                                            managed.fullName);
        }
        else
        {
            Dl_info info;
            std::memset(&info, 0, sizeof(info));
            link_map* map = nullptr;
            const char* module = "";
            const char* function = "";
            char* demangled = nullptr;
            char offsetName[512];
            if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0)
            {
                if (info.dli_fname != nullptr)
                    module = LastComponent(info.dli_fname);
                const char* raw = info.dli_sname;
                uint64_t linked = 0;
                if (raw == nullptr && map != nullptr)
                {
                    raw = FunctionFromModuleFile(address, map, linked);
                    if (raw == nullptr)
                    {
                        orvex::CrashFormat(offsetName, sizeof(offsetName), "%s+0x%zx", module, size_t(linked));
                        function = offsetName;
                    }
                }
                if (raw != nullptr)
                {
                    int status = 0;
                    demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
                    function = demangled != nullptr ? demangled : raw;
                }
            }
            length = FormatNativeStackFrame(line, sizeof(line), address, module, "", 0, function);
            std::free(demangled); // allocated by the demangler itself
        }
        if (length > 0)
            text.Append(line, static_cast<size_t>(length));
        ++produced;
    }
    if (produced == 0)
    {
        static const char kMissing[] = "<Missing stacktrace information>\n";
        text.Append(kMissing, sizeof(kMissing) - 1);
    }
    return text.Release();
}

void FreeNativeStacktraceText(char* text)
{
    if (text != nullptr)
        ORVEX_FREE(kMemString, text);
}
