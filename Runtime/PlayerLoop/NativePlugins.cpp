#include "Runtime/PlayerLoop/NativePlugins.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
constexpr PluginArchitecture kHostArchitecture = kPluginArchitectureX64;
const char kArchitectureFolder[] = "x86_64";
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
constexpr PluginArchitecture kHostArchitecture = kPluginArchitectureARM;
const char kArchitectureFolder[] = "arm64";
#else
#error "native plug-ins: unknown machine"
#endif

// One resolved name. Entries are allocated one by one so that the path's
// characters stay where they are while the cache grows.
struct ResolvedPlugin
{
    CoreString name{kMemManager};
    CoreString path{kMemManager};
};

struct NativePluginState
{
    dynamic_array<ResolvedPlugin*> resolved{kMemManager};
    dynamic_array<NativePluginRecord> records{kMemManager};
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

// The header of a regular file that is not a link; false when there is no
// such file.
bool ReadLibraryHeader(const char* path, LibraryHeader& header)
{
    header = LibraryHeader();
    PosixDisk::EntryInfo info;
    if (PosixDisk::Query(path, PosixDisk::kLinkItself, &info) != 0 || !info.isRegularFile)
        return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    unsigned char bytes[sizeof(Elf64_Ehdr)];
    ssize_t got = read(fd, bytes, sizeof(bytes));
    close(fd);
    ParseLibraryHeader(bytes, got > 0 ? size_t(got) : 0, header);
    return true;
}

bool EndsWithSo(const char* name)
{
    size_t length = std::strlen(name);
    return length > 3 && std::strcmp(name + length - 3, ".so") == 0;
}

bool IsFolder(const CoreString& path)
{
    PosixDisk::EntryInfo info;
    return PosixDisk::Query(path.c_str(), PosixDisk::kFollowLinks, &info) == 0 && info.isDirectory;
}

// The first candidate for `name` in `folder` that is a regular file (not a
// link) with an ELF header.
bool FindLibraryInFolder(CoreString folder, const char* name, CoreString& path)
{
    if (!IsAcceptableName(name) || folder.empty())
        return false;
    folder.Append("/");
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
        LibraryHeader header;
        if (ReadLibraryHeader(candidates[i].c_str(), header) && header.elf)
        {
            path = candidates[i];
            return true;
        }
    }
    return false;
}

CoreString DataSubfolder(const char* name)
{
    CoreString folder = GetDataPath();
    if (folder.empty())
        return folder;
    return folder.Append("/").Append(name);
}

CoreString PluginsFolder()
{
    CoreString folder = DataSubfolder("Plugins");
    if (folder.empty())
        return folder;
    CoreString architecture(folder);
    architecture.Append("/").Append(kArchitectureFolder);
    return IsFolder(architecture) ? architecture : folder;
}

ResolvedPlugin* FindResolved(NativePluginState& state, const char* name)
{
    for (ResolvedPlugin* entry : state.resolved)
    {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}

bool HasRecord(const NativePluginState& state, void* module)
{
    for (const NativePluginRecord& record : state.records)
    {
        if (record.module == module)
            return true;
    }
    return false;
}

// Holds the device for the calling thread while a plug-in's entry point may
// use it, when that thread may not use the device directly.
class DeviceOwnership
{
public:
    explicit DeviceOwnership(GfxDevice* device) : m_Device(device != nullptr && !IsMainThread() ? device : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~DeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    DeviceOwnership(const DeviceOwnership&) = delete;
    DeviceOwnership& operator=(const DeviceOwnership&) = delete;

private:
    GfxDevice* m_Device;
};
} // namespace

bool ParseLibraryHeader(const void* data, size_t size, LibraryHeader& header)
{
    header = LibraryHeader();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // e_machine lies at the same offset in both classes.
    if (bytes == nullptr || size < EI_NIDENT + 4 || std::memcmp(bytes, ELFMAG, SELFMAG) != 0)
        return false;
    header.elf = true;
    bool little = bytes[EI_DATA] == ELFDATA2LSB;
    uint16_t type = little ? uint16_t(bytes[16] | bytes[17] << 8) : uint16_t(bytes[17] | bytes[16] << 8);
    header.machine = little ? uint16_t(bytes[18] | bytes[19] << 8) : uint16_t(bytes[19] | bytes[18] << 8);
    header.sharedObjectOfThisMachine = size >= sizeof(Elf64_Ehdr) && little && bytes[EI_CLASS] == ELFCLASS64 &&
                                       type == ET_DYN && header.machine == kHostMachine;
    return true;
}

const char* GetPluginArchitectureName(int32_t architecture)
{
    switch (architecture)
    {
    case kPluginArchitectureUnknown:
        return "Unknown";
    case kPluginArchitectureX86:
        return "x86";
    case kPluginArchitectureX64:
        return "x64";
    case kPluginArchitectureARM:
        return "ARM";
    default:
        return "Unidentified";
    }
}

CoreString FindMonoFolderLibraryPath(const char* name)
{
    CoreString path;
    if (FindLibraryInFolder(DataSubfolder("Mono"), name, path))
        return path;
    return CoreString(name != nullptr ? name : "");
}

CoreString FindPluginLibraryPath(const char* name)
{
    CoreString path;
    if (FindLibraryInFolder(PluginsFolder(), name, path))
        return path;
    return CoreString(name != nullptr ? name : "");
}

bool ResolveNativePluginPath(const char* name, CoreString& path)
{
    return FindLibraryInFolder(DataSubfolder("Mono"), name, path) || FindLibraryInFolder(PluginsFolder(), name, path);
}

PluginArchitecture GetLibraryMachineType(const char* path)
{
    LibraryHeader header;
    if (path == nullptr || !ReadLibraryHeader(path, header) || !header.elf)
        return kPluginArchitectureUnknown;
    switch (header.machine)
    {
    case EM_NONE:
        return kPluginArchitectureUnknown;
    case EM_386:
        return kPluginArchitectureX86;
    case EM_X86_64:
        return kPluginArchitectureX64;
    case EM_ARM:
    case EM_AARCH64:
        return kPluginArchitectureARM;
    default:
        ORVEX_ERROR("Failed to determine '%s' machine type, the value vas 0x%04x", path, unsigned(header.machine));
        return kPluginArchitectureUnknown;
    }
}

bool ReportPluginArchitectureMismatch(const char* path)
{
    LibraryHeader header;
    if (path != nullptr && ReadLibraryHeader(path, header) && header.sharedObjectOfThisMachine)
        return false;
    PluginArchitecture architecture = GetLibraryMachineType(path);
    const char* expected = GetPluginArchitectureName(kHostArchitecture);
    // A header of this machine that is not a loadable 64-bit shared object
    // still cannot be loaded here: it is named as an unknown architecture.
    if (architecture == kHostArchitecture)
        architecture = kPluginArchitectureUnknown;
    ORVEX_ERROR("Failed to load '%s', expected %s architecture, but was %s architecture. You must recompile your "
                "plugin for %s architecture.",
                path != nullptr ? path : "", expected, GetPluginArchitectureName(architecture), expected);
    return true;
}

void* LoadNativePluginLibrary(const char* path)
{
    // Foreign files are never handed to the dynamic loader.
    if (ReportPluginArchitectureMismatch(path))
        return nullptr;
    return OpenNativePluginModule(path);
}

void RegisterNativePlugin(void* module)
{
    NativePluginExports exports;
    exports.setGraphicsDevice =
        reinterpret_cast<OrvexSetGraphicsDeviceFunction>(FindNativePluginSymbol(module, "OrvexSetGraphicsDevice"));
    exports.renderEvent =
        reinterpret_cast<OrvexRenderEventFunction>(FindNativePluginSymbol(module, "OrvexRenderEvent"));
    exports.getAudioEffectDefinitions = reinterpret_cast<OrvexGetAudioEffectDefinitionsFunction>(
        FindNativePluginSymbol(module, "OrvexGetAudioEffectDefinitions"));
    exports.load = reinterpret_cast<OrvexPluginLoadFunction>(FindNativePluginSymbol(module, "OrvexPluginLoad"));
    exports.unload = reinterpret_cast<OrvexPluginUnloadFunction>(FindNativePluginSymbol(module, "OrvexPluginUnload"));
    AddNativePluginRecord(module, exports);
}

void AddNativePluginRecord(void* module, const NativePluginExports& exports)
{
    Mutex::AutoLock lock(PluginLock());
    NativePluginState& state = GetState();
    if (module == nullptr || HasRecord(state, module))
        return;
    state.records.push_back(NativePluginRecord{module, exports});

    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    {
        DeviceOwnership ownership(device);
        // The load entry, then the event queue.
        StartNativePluginModule(module);
        if (exports.load != nullptr && device != nullptr && IsOpenGLRenderer(device->GetRenderer()))
            device->InvalidateState();
    }
    if (device != nullptr && exports.setGraphicsDevice != nullptr)
    {
        DeviceOwnership ownership(device);
        exports.setGraphicsDevice(device->GetNativeGfxDevice(), device->GetRenderer(), kGfxDeviceEventInitialize);
    }
}

const char* FindNativePlugin(const char* name, void** module)
{
    if (module != nullptr)
        *module = nullptr;
    const char* key = name != nullptr ? name : "";
    ResolvedPlugin* entry = nullptr;
    {
        Mutex::AutoLock lock(PluginLock());
        NativePluginState& state = GetState();
        entry = FindResolved(state, key);
        if (entry == nullptr)
        {
            entry = ORVEX_NEW(ResolvedPlugin, kMemManager);
            entry->name = key;
            entry->path = FindMonoFolderLibraryPath(key);
            if (entry->path == key)
                entry->path = FindPluginLibraryPath(key);
            if (entry->path == key)
                ORVEX_LOG("Native plugin '%s' was not found as a library in the Mono or Plugins folder of the data "
                          "folder.",
                          key);
            state.resolved.push_back(entry);
        }
    }
    if (entry->path.empty() || entry->path == key)
        return entry->path.c_str();

    void* loaded = LoadNativePluginLibrary(entry->path.c_str());
    if (loaded == nullptr)
        return name;
    {
        Mutex::AutoLock lock(PluginLock());
        if (HasRecord(GetState(), loaded))
        {
            // The module is recorded already: drop the extra reference.
            UnloadNativePlugin(loaded);
        }
        else
        {
            RegisterNativePlugin(loaded);
        }
    }
    if (module != nullptr)
        *module = loaded;
    return entry->path.c_str();
}

void SendGraphicsDeviceEventToPlugins(void* device, int32_t renderer, int32_t eventType)
{
    SendGraphicsDeviceEvent(eventType, static_cast<GfxDeviceRenderer>(renderer));
    Mutex::AutoLock lock(PluginLock());
    if (s_State == nullptr)
        return;
    // A plug-in that loads another one while it handles the event appends to
    // the list; read the count each time round.
    for (uint32_t i = 0; i < s_State->records.size(); ++i)
    {
        OrvexSetGraphicsDeviceFunction setDevice = s_State->records[i].exports.setGraphicsDevice;
        if (setDevice != nullptr)
            setDevice(device, renderer, eventType);
    }
}

void SendRenderEventToPlugins(int32_t eventId)
{
    if (!IsGfxDevice())
        return;
    // The real device walks the records through its plug-in render-event
    // hooks (GetNativePluginRenderEventCount, GetNativePluginRenderEvent).
    Mutex::AutoLock lock(PluginLock());
    GetRealGfxDevice().IssuePluginEvent(eventId);
}

int32_t GetNativePluginRenderEventCount()
{
    return static_cast<int32_t>(GetNativePluginCount());
}

OrvexRenderEventFunction GetNativePluginRenderEvent(int32_t index)
{
    Mutex::AutoLock lock(PluginLock());
    if (s_State == nullptr || index < 0 || static_cast<uint32_t>(index) >= s_State->records.size())
        return nullptr;
    return s_State->records[index].exports.renderEvent;
}

uint32_t GetNativePluginCount()
{
    Mutex::AutoLock lock(PluginLock());
    return s_State != nullptr ? static_cast<uint32_t>(s_State->records.size()) : 0;
}

int32_t GetNativePluginAudioEffectDefinitions(uint32_t index, void** definitions)
{
    OrvexGetAudioEffectDefinitionsFunction get = nullptr;
    {
        Mutex::AutoLock lock(PluginLock());
        if (s_State == nullptr || index >= s_State->records.size())
            return 0;
        get = s_State->records[index].exports.getAudioEffectDefinitions;
    }
    return get != nullptr ? get(definitions) : 0;
}

void UnloadAllNativePlugins()
{
    Mutex::AutoLock lock(PluginLock());
    if (s_State == nullptr)
        return;
    for (const NativePluginRecord& record : s_State->records)
        UnloadNativePlugin(record.module);
    for (ResolvedPlugin* entry : s_State->resolved)
        ORVEX_DELETE(entry, kMemManager);
    ORVEX_DELETE(s_State, kMemManager);
    s_State = nullptr;
}
