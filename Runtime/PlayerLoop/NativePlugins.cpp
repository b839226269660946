#include "Runtime/PlayerLoop/NativePlugins.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"

namespace
{
#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#else
#error "native plug-ins: unknown machine"
#endif

struct ResolvedPlugin
{
    CoreString name;
    CoreString path;
    void* module = nullptr;
};

struct LoadedPlugin
{
    void* module = nullptr;
    OrvexSetGraphicsDeviceFunction setGraphicsDevice = nullptr;
};

struct NativePluginState
{
    dynamic_array<ResolvedPlugin> resolved{kMemManager};
    dynamic_array<LoadedPlugin> loaded{kMemManager};
};

NativePluginState* s_State = nullptr;

Mutex& PluginLock()
{
    static Mutex lock;
    return lock;
}

NativePluginState& GetState()
{
    if (s_State == nullptr)
        s_State = ORVEX_NEW(NativePluginState, kMemManager);
    return *s_State;
}

bool IsAcceptableName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return false;
    return std::strstr(name, "..") == nullptr;
}

// A regular file, not a link, whose header is that of a 64-bit shared
// library for this machine.
bool IsSharedLibraryForThisMachine(const CoreString& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    Elf64_Ehdr header;
    ssize_t got = read(fd, &header, sizeof(header));
    close(fd);
    if (got != static_cast<ssize_t>(sizeof(header)))
        return false;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_type == ET_DYN && header.e_machine == kHostMachine;
}

bool EndsWithSo(const char* name)
{
    size_t length = std::strlen(name);
    return length > 3 && std::strcmp(name + length - 3, ".so") == 0;
}

ResolvedPlugin* FindResolved(NativePluginState& state, const char* name)
{
    for (ResolvedPlugin& entry : state.resolved)
    {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
} // namespace

bool ResolveNativePluginPath(const char* name, CoreString& path)
{
    if (!IsAcceptableName(name))
        return false;
    CoreString folder = GetDataPath();
    if (folder.empty())
        return false;
    folder.Append("/Plugins/");
    CoreString candidates[3] = {CoreString(folder), CoreString(folder), CoreString(folder)};
    candidates[0].Append(name);
    int32_t count = 1;
    if (!EndsWithSo(name))
    {
        candidates[1].Append(name).Append(".so");
        candidates[2].Append("lib").Append(name).Append(".so");
        count = 3;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (IsSharedLibraryForThisMachine(candidates[i]))
        {
            path = candidates[i];
            return true;
        }
    }
    return false;
}

CoreString FindNativePlugin(const char* name, void** module)
{
    if (module != nullptr)
        *module = nullptr;
    Mutex::AutoLock lock(PluginLock());
    NativePluginState& state = GetState();
    if (ResolvedPlugin* known = FindResolved(state, name != nullptr ? name : ""))
    {
        if (module != nullptr)
            *module = known->module;
        return known->path;
    }

    CoreString path;
    if (!ResolveNativePluginPath(name, path))
    {
        ORVEX_ERROR("Native plugin '%s' was not found as a library in the Plugins folder of the data folder.",
                    name != nullptr ? name : "");
        return CoreString(name != nullptr ? name : "");
    }
    void* loaded = LoadNativePlugin(path.c_str());
    if (loaded == nullptr)
        return CoreString(name);

    bool recorded = false;
    for (const LoadedPlugin& plugin : state.loaded)
        recorded = recorded || plugin.module == loaded;
    if (recorded)
    {
        // Another name led to the same module: drop the extra reference.
        UnloadNativePlugin(loaded);
    }
    else
    {
        LoadedPlugin& plugin = state.loaded.emplace_back();
        plugin.module = loaded;
        plugin.setGraphicsDevice =
            reinterpret_cast<OrvexSetGraphicsDeviceFunction>(FindNativePluginSymbol(loaded, "OrvexSetGraphicsDevice"));
    }
    ResolvedPlugin& entry = state.resolved.emplace_back();
    entry.name = name;
    entry.path = path;
    entry.module = loaded;
    if (module != nullptr)
        *module = loaded;
    return path;
}

void SendGraphicsDeviceEventToPlugins(void* device, int32_t renderer, int32_t eventType)
{
    SendGraphicsDeviceEvent(eventType, static_cast<GfxDeviceRenderer>(renderer));
    Mutex::AutoLock lock(PluginLock());
    if (s_State == nullptr)
        return;
    // A plug-in that loads another one while it handles the event appends to
    // the list; read the count each time round.
    for (uint32_t i = 0; i < s_State->loaded.size(); ++i)
    {
        OrvexSetGraphicsDeviceFunction setDevice = s_State->loaded[i].setGraphicsDevice;
        if (setDevice != nullptr)
            setDevice(device, renderer, eventType);
    }
}

uint32_t GetLoadedNativePluginCount()
{
    Mutex::AutoLock lock(PluginLock());
    return s_State != nullptr ? static_cast<uint32_t>(s_State->loaded.size()) : 0;
}

void UnloadAllNativePlugins()
{
    Mutex::AutoLock lock(PluginLock());
    if (s_State == nullptr)
        return;
    for (const LoadedPlugin& plugin : s_State->loaded)
        UnloadNativePlugin(plugin.module);
    ORVEX_DELETE(s_State, kMemManager);
    s_State = nullptr;
}
