#include "Kits/Win32/Win32System.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/Win32/Win32WindowClasses.h"

namespace
{
using namespace win32;

void SetError(int32_t* error, int32_t value)
{
    if (error != nullptr)
        *error = value;
}

int32_t ShellDllGetVersion(DllVersionInfo* info)
{
    if (info == nullptr || info->size < sizeof(DllVersionInfo))
        return kResultInvalidArgument;
    info->majorVersion = 6;
    info->minorVersion = 0;
    info->buildNumber = 0;
    info->platformId = 2;
    return kResultOk;
}

struct Export
{
    const char* name;
    void* address;
};

struct BuiltinModule
{
    const char* name;
    std::vector<Export> exports;
    int32_t loads = 0;
    // Loaded with the process (GetModuleHandleA finds it unloaded).
    bool resident = false;
};

// A module of the system-module folder, opened by the dynamic loader.
struct SystemModule
{
    std::string path;
    void* library = nullptr;
    int32_t loads = 0;
};

struct ModuleState
{
    std::mutex lock;
    // A list, so module handles stay valid while modules come and go.
    std::list<BuiltinModule> modules;
    std::list<SystemModule> systemModules;
    bool folderSet = false;
    std::string folder;
};

ModuleState& Modules()
{
    static ModuleState* state = []
    {
        ModuleState* made = new ModuleState();
        made->modules.push_back(
            BuiltinModule{"shell32.dll", {{"DllGetVersion", reinterpret_cast<void*>(&ShellDllGetVersion)}}});
        return made;
    }();
    return *state;
}

// A name without an extension stands for its ".dll", as the system reads it.
BuiltinModule* FindModule(ModuleState& state, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* slash = std::strrchr(name, '/');
    const bool bare = std::strchr(slash != nullptr ? slash : name, '.') == nullptr;
    const std::string withExtension = bare ? std::string(name) + ".dll" : std::string();
    for (BuiltinModule& module : state.modules)
    {
        if (strcasecmp(module.name, name) == 0 || (bare && strcasecmp(module.name, withExtension.c_str()) == 0))
            return &module;
    }
    return nullptr;
}

SystemModule* FindSystemModule(ModuleState& state, const void* handle)
{
    for (SystemModule& module : state.systemModules)
    {
        if (&module == handle)
            return &module;
    }
    return nullptr;
}

// The file a module name stands for in the system-module folder, or empty
// when there is no folder or the name carries a path.
std::string SystemModulePath(const ModuleState& state, const char* name)
{
    std::string folder = state.folder;
    if (!state.folderSet)
    {
        const char* variable = std::getenv("ORVEX_SYSTEM_MODULE_PATH");
        folder = variable != nullptr ? variable : "";
    }
    std::string file = name;
    if (folder.empty() || file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos)
        return std::string();
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0)
        file.resize(file.size() - 4);
    file += ".so";
    if (folder.back() != '/')
        folder += '/';
    return folder + file;
}

// Opens a module of the system-module folder; null when it is not there.
// A name is looked up in the folder at every load, so a module loaded
// before is found again only while the folder still holds it.
// Module names ignore ASCII case: the name as given, then in lower case.
SystemModule* LoadSystemModule(ModuleState& state, const char* name)
{
    std::string lower = name;
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    std::string path;
    struct stat info;
    for (const std::string& candidate : {std::string(name), lower})
    {
        path = SystemModulePath(state, candidate.c_str());
        // stat follows links: a link to a regular file counts as that file.
        if (!path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            break;
        path.clear();
    }
    if (path.empty())
        return nullptr;
    for (SystemModule& module : state.systemModules)
    {
        if (module.path == path)
        {
            ++module.loads;
            return &module;
        }
    }
    // Never unmapped: a module's threads may outlive its last FreeLibrary.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr)
        return nullptr;
    state.systemModules.push_back(SystemModule{path, library, 1});
    return &state.systemModules.back();
}

std::atomic<bool> g_CoTaskMemAllocFails{false};

struct SystemText
{
    uint32_t code;
    const char16_t* text;
};

const SystemText kSystemTexts[] = {
    {0, u"The operation completed successfully.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {1400, u"Invalid window handle.\r\n"},
    {1407, u"Cannot find window class.\r\n"},
    {1410, u"Class already exists.\r\n"},
    {1411, u"Class does not exist.\r\n"},
    {1412, u"Class still has open windows.\r\n"},
    {1413, u"Invalid index.\r\n"},
};

void AppendNumber(std::u16string& out, uint64_t value, int base, bool negative, bool prefix)
{
    char digits[32];
    int count = 0;
    do
    {
        int digit = static_cast<int>(value % static_cast<uint64_t>(base));
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= static_cast<uint64_t>(base);
    } while (value != 0);
    if (negative)
        out += u'-';
    if (prefix)
        out += u"0x";
    while (count > 0)
        out += static_cast<char16_t>(digits[--count]);
}

// One insert at `text` (just after its number); false for a bad type.
bool AppendInsert(std::u16string& out, const char16_t*& text, const FormatInsert& insert)
{
    std::u16string type = u"s";
    if (*text == u'!')
    {
        const char16_t* end = text + 1;
        while (*end != 0 && *end != u'!')
            ++end;
        if (*end != u'!')
            return false;
        type.assign(text + 1, end);
        text = end + 1;
    }
    if (type == u"s")
        out += insert.text != nullptr ? insert.text : u"";
    else if (type == u"u")
        AppendNumber(out, static_cast<uint32_t>(insert.number), 10, false, false);
    else if (type == u"d")
    {
        const int32_t value = static_cast<int32_t>(insert.number);
        const uint64_t magnitude =
            value < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
        AppendNumber(out, magnitude, 10, value < 0, false);
    }
    else if (type == u"x" || type == u"#x")
        AppendNumber(out, static_cast<uint32_t>(insert.number), 16, false, type == u"#x");
    else
        return false;
    return true;
}

// Expands `source` into `out`; false with *error on a bad insert.
bool Expand(const char16_t* source, const FormatInsert* inserts, uint32_t insertCount, std::u16string& out,
            int32_t* error)
{
    for (const char16_t* text = source; *text != 0;)
    {
        if (*text != u'%')
        {
            out += *text++;
            continue;
        }
        const char16_t next = text[1];
        if (next >= u'1' && next <= u'9')
        {
            uint32_t number = static_cast<uint32_t>(next - u'0');
            text += 2;
            if (*text >= u'0' && *text <= u'9')
                number = number * 10 + static_cast<uint32_t>(*text++ - u'0');
            if (inserts == nullptr || number > insertCount || !AppendInsert(out, text, inserts[number - 1]))
            {
                SetError(error, kErrorInvalidParameter);
                return false;
            }
            continue;
        }
        text += next != 0 ? 2 : 1;
        switch (next)
        {
        case u'0':
            return true;
        case u'n':
            out += u"\r\n";
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case 0:
            break;
        default:
            out += next;
            break;
        }
    }
    return true;
}

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + static_cast<int64_t>(now.tv_nsec);
}
} // namespace

namespace win32
{
void* LoadLibrary(const char* name, int32_t* error)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    BuiltinModule* module = FindModule(state, name);
    if (module == nullptr)
    {
        if (name != nullptr)
        {
            if (SystemModule* system = LoadSystemModule(state, name))
            {
                SetError(error, kErrorNone);
                return system;
            }
        }
        SetError(error, kErrorModuleNotFound);
        return nullptr;
    }
    ++module->loads;
    SetError(error, kErrorNone);
    return module;
}

void SetSystemModuleFolder(const char* folder)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    state.folderSet = folder != nullptr;
    state.folder = folder != nullptr ? folder : "";
}

void* CoTaskMemAlloc(size_t size)
{
    if (g_CoTaskMemAllocFails.load())
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

void SetCoTaskMemAllocFailure(bool fail)
{
    g_CoTaskMemAllocFails.store(fail);
}

void* GetProcAddress(void* handle, const char* name, int32_t* error)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    if (SystemModule* system = FindSystemModule(state, handle))
    {
        void* address = name != nullptr ? dlsym(system->library, name) : nullptr;
        SetError(error, address != nullptr ? kErrorNone : kErrorProcedureNotFound);
        return address;
    }
    for (BuiltinModule& module : state.modules)
    {
        if (&module != handle || (module.loads == 0 && !module.resident))
            continue;
        for (const Export& entry : module.exports)
        {
            if (name != nullptr && std::strcmp(entry.name, name) == 0)
            {
                SetError(error, kErrorNone);
                return entry.address;
            }
        }
        SetError(error, kErrorProcedureNotFound);
        return nullptr;
    }
    SetError(error, kErrorInvalidHandle);
    return nullptr;
}

bool FreeLibrary(void* handle)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    if (SystemModule* system = FindSystemModule(state, handle))
    {
        if (--system->loads == 0)
        {
            dlclose(system->library);
            state.systemModules.remove_if([system](const SystemModule& module) { return &module == system; });
        }
        return true;
    }
    for (BuiltinModule& module : state.modules)
    {
        if (&module == handle && module.loads > 0)
        {
            --module.loads;
            return true;
        }
    }
    return false;
}

void AddBuiltinModule(const char* name, const ModuleExport* exports, size_t count, bool resident)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    if (name == nullptr || FindModule(state, name) != nullptr)
        return;
    BuiltinModule module{name, {}};
    for (size_t i = 0; i < count; ++i)
        module.exports.push_back(Export{exports[i].name, exports[i].address});
    module.resident = resident;
    state.modules.push_back(std::move(module));
}

void RemoveBuiltinModule(const char* name)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    if (name == nullptr || strcasecmp(name, "shell32.dll") == 0)
        return;
    state.modules.remove_if([name](const BuiltinModule& module) { return strcasecmp(module.name, name) == 0; });
}

void* GetModuleHandleA(const char* name)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    BuiltinModule* module = FindModule(state, name);
    return module != nullptr && (module->resident || module->loads > 0) ? module : nullptr;
}

void OverrideModuleExport(const char* moduleName, const char* name, void* address)
{
    ModuleState& state = Modules();
    std::lock_guard<std::mutex> hold(state.lock);
    BuiltinModule* module = FindModule(state, moduleName);
    if (module == nullptr || name == nullptr)
        return;
    // The built-in address comes back when the override is removed.
    if (address == nullptr && strcasecmp(moduleName, "shell32.dll") == 0 && std::strcmp(name, "DllGetVersion") == 0)
        address = reinterpret_cast<void*>(&ShellDllGetVersion);
    std::erase_if(module->exports, [name](const Export& entry) { return std::strcmp(entry.name, name) == 0; });
    if (address != nullptr)
        module->exports.push_back(Export{name, address});
}

uint32_t FormatMessage(uint32_t flags, const char16_t* source, uint32_t messageId, uint32_t, char16_t** buffer,
                       const FormatInsert* inserts, uint32_t insertCount, int32_t* error)
{
    if (buffer == nullptr)
    {
        SetError(error, kErrorInvalidParameter);
        return 0;
    }
    *buffer = nullptr;
    const char16_t* format = nullptr;
    if ((flags & kFormatFromString) != 0)
    {
        format = source;
    }
    else if ((flags & kFormatFromSystem) != 0)
    {
        for (const SystemText& entry : kSystemTexts)
        {
            if (entry.code == messageId)
                format = entry.text;
        }
        if (format == nullptr)
        {
            SetError(error, kErrorMessageNotFound);
            return 0;
        }
    }
    if (format == nullptr)
    {
        SetError(error, kErrorInvalidParameter);
        return 0;
    }
    std::u16string text;
    if ((flags & kFormatIgnoreInserts) != 0)
        text = format;
    else if (!Expand(format, inserts, insertCount, text, error))
        return 0;
    char16_t* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr)
    {
        SetError(error, kErrorNotEnoughMemory);
        return 0;
    }
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    *buffer = copy;
    SetError(error, kErrorNone);
    return static_cast<uint32_t>(text.size());
}

void LocalFree(void* memory)
{
    std::free(memory);
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    if (frequency == nullptr)
        return false;
    *frequency = 1000000000;
    return true;
}

bool QueryPerformanceCounter(int64_t* counter)
{
    if (counter == nullptr)
        return false;
    *counter = MonotonicNanoseconds();
    return true;
}

uint32_t GetTickCount()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(MonotonicNanoseconds()) / 1000000u);
}

uint32_t TimeGetTime()
{
    return GetTickCount();
}

uint32_t TimeBeginPeriod(uint32_t)
{
    return 0;
}

uint32_t TimeEndPeriod(uint32_t)
{
    return 0;
}
} // namespace win32
