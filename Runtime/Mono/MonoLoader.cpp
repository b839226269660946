#include "Runtime/Mono/MonoLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoRootDomain.h"

MonoFunctionTable g_MonoFunctions;

namespace
{
constexpr size_t kRuntimeTableEntries = 0
#define ORVEX_MONO_FUNCTION(ret, name, params) +1
#define ORVEX_MONO_ADDED_FUNCTION(ret, name, params)
#include "Runtime/Mono/MonoFunctions.def"
#undef ORVEX_MONO_ADDED_FUNCTION
#undef ORVEX_MONO_FUNCTION
    ;
static_assert(kRuntimeTableEntries == kMonoRuntimeTableEntryCount, "the runtime table has 216 entries");
} // namespace

namespace
{
void* s_Runtime = nullptr;
void* s_Extension = nullptr;
bool s_RuntimeStarted = false;
MonoLoaderPrinter s_Printer = nullptr;

struct EntrySlot
{
    const char* name;
    void** field;
};

// Every field of the table with its export name, in binding order.
const std::vector<EntrySlot>& EntrySlots()
{
    static const std::vector<EntrySlot> slots = {
#define ORVEX_MONO_FUNCTION(ret, name, params) {#name, reinterpret_cast<void**>(&g_MonoFunctions.name)},
#include "Runtime/Mono/MonoFunctions.def"
#undef ORVEX_MONO_FUNCTION
    };
    return slots;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CoreString text = FormatStringV(format, arguments);
    va_end(arguments);
    if (s_Printer != nullptr)
        s_Printer(text.c_str());
    else
        ORVEX_ERROR("%s", text.c_str());
}

void ClearTable()
{
    std::memset(&g_MonoFunctions, 0, sizeof(g_MonoFunctions));
}

void CloseLibraries()
{
    ClearTable();
    if (s_Extension != nullptr)
        dlclose(s_Extension);
    if (s_Runtime != nullptr)
        dlclose(s_Runtime);
    s_Extension = nullptr;
    s_Runtime = nullptr;
}

// The file the dynamic loader chose for a handle.
const char* LoadedFile(void* handle, const char* fallback)
{
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
        return map->l_name;
    return fallback;
}

// The extension library in `folder` (a path ending in '/'); null when it is
// not there or does not load.
void* OpenExtensionIn(const char* folder, size_t length)
{
    CoreString path(folder, CoreString::size_type(length));
    path += kMonoExtensionLibraryName;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The extension library beside the runtime library, else beside the
// executable, else the one the dynamic loader finds by name (the run path;
// sanitizer runtimes that wrap dlopen hide the executable's run path, hence
// the explicit folder). Null (and logged) when none loads.
void* OpenExtension(const CoreString& libraryPath)
{
    void* handle = nullptr;
    if (const char* slash = std::strrchr(libraryPath.c_str(), '/'))
        handle = OpenExtensionIn(libraryPath.c_str(), size_t(slash + 1 - libraryPath.c_str()));
    char executable[4096];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (handle == nullptr && length > 0)
    {
        executable[length] = '\0';
        if (const char* slash = std::strrchr(executable, '/'))
            handle = OpenExtensionIn(executable, size_t(slash + 1 - executable));
    }
    if (handle == nullptr)
        handle = dlopen(kMonoExtensionLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        ORVEX_LOG("mono: no runtime extension library (%s)", dlerror());
    else
        ORVEX_LOG("Loaded mono extension library \"%s\"", LoadedFile(handle, kMonoExtensionLibraryName));
    return handle;
}

// Binds every entry, first from the runtime, then from the extension
// library; false after reporting each entry neither has.
bool BindTable(const CoreString& libraryPath)
{
    bool complete = true;
    bool extensionTried = false;
    for (const EntrySlot& slot : EntrySlots())
    {
        void* address = dlsym(s_Runtime, slot.name);
        if (address == nullptr && !extensionTried)
        {
            extensionTried = true;
            s_Extension = OpenExtension(libraryPath);
        }
        if (address == nullptr && s_Extension != nullptr)
            address = dlsym(s_Extension, slot.name);
        *slot.field = address;
        if (address == nullptr)
        {
            Print("mono: function %s not found", slot.name);
            complete = false;
        }
    }
    if (complete && s_Extension != nullptr)
    {
        // The extension library calls the runtime through the bound table.
        typedef void (*AttachFunction)(MonoFunctionTable*);
        AttachFunction attach = reinterpret_cast<AttachFunction>(dlsym(s_Extension, kMonoExtensionAttachName));
        if (attach == nullptr)
        {
            Print("mono: function %s not found", kMonoExtensionAttachName);
            return false;
        }
        attach(&g_MonoFunctions);
    }
    return complete;
}

// The error number of a library dlopen refused: the file's own (a path that
// is not there: ENOENT), else ENOEXEC for a file that is no loadable library.
int LoadError(const char* path, const char* reason)
{
    if (std::strchr(path, '/') != nullptr)
        return access(path, R_OK) != 0 ? errno : ENOEXEC;
    return reason != nullptr && std::strstr(reason, "No such file") != nullptr ? ENOENT : ENOEXEC;
}

// The process's arguments as it was started (NUL-separated in
// /proc/self/cmdline), each a heap copy.
std::vector<char*> ProcessArguments()
{
    std::vector<char*> arguments;
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return arguments;
    std::vector<char> text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.insert(text.end(), buffer, buffer + count);
    std::fclose(file);
    if (!text.empty() && text.back() != '\0')
        text.push_back('\0');
    for (size_t start = 0; start < text.size();)
    {
        arguments.push_back(strdup(&text[start]));
        start += std::strlen(&text[start]) + 1;
    }
    return arguments;
}
} // namespace

bool LoadMono(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
              const CoreString& libraryPath)
{
    if (s_Runtime != nullptr)
        return s_RuntimeStarted;
    ClearTable();
    // Global, so that lookups through the process's global scope (native
    // plug-ins built against the runtime, its "__Internal" calls) find its
    // exports.
    s_Runtime = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (s_Runtime == nullptr)
    {
        const char* reason = dlerror();
        ORVEX_LOG("mono: %s", reason != nullptr ? reason : "not loadable");
        int error = LoadError(libraryPath.c_str(), reason);
        Print("Unable to load mono library from \"%s\" (error = %d).", libraryPath.c_str(), error);
        return false;
    }
    ORVEX_LOG("Loaded mono library \"%s\"", LoadedFile(s_Runtime, libraryPath.c_str()));
    if (!BindTable(libraryPath))
    {
        CloseLibraries();
        return false;
    }

    std::vector<char*> arguments = ProcessArguments();
    bool ready = InitializeMonoRootDomain(assemblyFolders, configFolder, int(arguments.size()),
                                          arguments.empty() ? nullptr : const_cast<const char**>(arguments.data()));
    for (char* argument : arguments)
        std::free(argument);
    if (!ready)
    {
        Print("mono: initialization failed");
        CloseLibraries();
        return false;
    }
    s_RuntimeStarted = true;
    return true;
}

void UnloadMono()
{
    if (s_RuntimeStarted)
    {
        // The runtime's threads (finalizer, collector) still run its code.
        ClearTable();
        s_Extension = nullptr;
        s_Runtime = nullptr;
        s_RuntimeStarted = false;
        return;
    }
    CloseLibraries();
}

bool IsMonoLoaded()
{
    return s_RuntimeStarted;
}

void SetMonoLoaderPrinter(MonoLoaderPrinter printer)
{
    s_Printer = printer;
}
