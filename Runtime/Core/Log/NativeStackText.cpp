// Native stack text: backtrace for the frames, dladdr for module and symbol
// names, demangled for reading. No source lines are available without debug
// information readers, so frames print without the bracketed part.

#include "Runtime/Core/Log/NativeStackText.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
enum
{
    kMaxFrames = 1024,
};

Mutex g_NativeStackLock;
void* g_Frames[kMaxFrames];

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

const char* LastComponent(const char* path, char separator)
{
    const char* slash = std::strrchr(path, separator);
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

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
    {
        char normalized[2048];
        std::snprintf(normalized, sizeof(normalized), "%s", file);
        for (char* p = normalized; *p; ++p)
            if (*p == '\\')
                *p = '/';
        return std::snprintf(out, size, "0x%016zx (%s) [%s:%d] %s \n", static_cast<size_t>(address), module,
                             LastComponent(normalized, '/'), line, function);
    }
    return std::snprintf(out, size, "0x%016zx (%s) %s\n", static_cast<size_t>(address), module, function);
}

__attribute__((noinline)) char* GetNativeStacktraceText(int32_t skip)
{
    Mutex::AutoLock lock(g_NativeStackLock);
    TextBuilder text;
    int count = backtrace(g_Frames, kMaxFrames);
    // Frame 0 is this function itself.
    int produced = 0;
    for (int i = 1; i < count; ++i)
    {
        if (skip > 0)
        {
            --skip;
            continue;
        }
        uintptr_t address = reinterpret_cast<uintptr_t>(g_Frames[i]);
        if (address == 0)
            continue;
        Dl_info info;
        std::memset(&info, 0, sizeof(info));
        const char* module = "";
        const char* function = "";
        char* demangled = nullptr;
        if (dladdr(g_Frames[i], &info) != 0)
        {
            if (info.dli_fname != nullptr)
                module = LastComponent(info.dli_fname, '/');
            if (info.dli_sname != nullptr)
            {
                int status = 0;
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                function = demangled != nullptr ? demangled : info.dli_sname;
            }
        }
        char line[4096];
        int length = FormatNativeStackFrame(line, sizeof(line), address, module, "", 0, function);
        std::free(demangled); // allocated by the demangler itself
        if (length > 0)
            text.Append(line, static_cast<size_t>(length) < sizeof(line) ? length : sizeof(line) - 1);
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
