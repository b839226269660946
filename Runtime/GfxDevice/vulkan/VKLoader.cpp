/*
 * Opens the Vulkan loader at run time and fills the vkapi pointers in two stages: the bootstrap
 * entries come from the library's own symbols, the rest from vkGetInstanceProcAddr once an
 * instance exists. Both stages walk slot arrays generated from the same VKFunctions.def list that
 * defines the pointers. The library handle and the table are file-level state shared without a
 * lock; unloading clears both, so the two stages must run again, in order, after a reload. The
 * remaining functions name and report VkResult values and choose which offered extensions to
 * enable.
 */
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

namespace vkapi
{
#define ORVEX_VK_BOOTSTRAP(name) PFN_##name name = nullptr;
#define ORVEX_VK_FUNCTION(name) PFN_##name name = nullptr;
// Declared with the generic function type, unlike the two kinds above, so a caller has to cast the
// pointer to the entry's real signature before calling it.
#define ORVEX_VK_PLATFORM_FUNCTION(name) PFN_vkVoidFunction name = nullptr;
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
} // namespace vkapi

namespace
{
const char kDefaultLibraryName[] = "libvulkan.so.1";
// Holds the caller's pointer, not a copy, so a name that was set must stay valid for as long as a
// load may still read it.
const char* s_LibraryName = kDefaultLibraryName;
void* s_Library = nullptr;
// Counts successful dlopen calls, including one whose bootstrap binding then fails, and is never
// decreased by an unload.
int32_t s_OpenCount = 0;
bool s_ExitHandlerRegistered = false;

// Pairs an entry's exported name with the address of its vkapi pointer. Viewing each pointer as a
// void* lets one loop fill variables of many different function types.
struct EntrySlot
{
    const char* name;
    void** address;
};

const EntrySlot kBootstrapSlots[] = {
#define ORVEX_VK_BOOTSTRAP(name) {#name, reinterpret_cast<void**>(&vkapi::name)},
#define ORVEX_VK_FUNCTION(name)
#define ORVEX_VK_PLATFORM_FUNCTION(name)
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
};

const EntrySlot kDeviceSlots[] = {
#define ORVEX_VK_BOOTSTRAP(name)
#define ORVEX_VK_FUNCTION(name) {#name, reinterpret_cast<void**>(&vkapi::name)},
#define ORVEX_VK_PLATFORM_FUNCTION(name) {#name, reinterpret_cast<void**>(&vkapi::name)},
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
};

void ClearTable()
{
    for (const EntrySlot& slot : kBootstrapSlots)
        *slot.address = nullptr;
    for (const EntrySlot& slot : kDeviceSlots)
        *slot.address = nullptr;
}

void UnloadAtExit()
{
    UnloadVulkanLibrary();
}

// The sanitizer builds keep every library of the Vulkan path mapped past its
// dlclose (the loader, and the driver, the layers and what they pulled in,
// which the loader closes with the instance): the leak report at exit walks
// the stacks of what they allocated, and a frame in a library unmapped by
// then names no module, so no suppression can match it.
#if ORVEX_SANITIZER_BUILD
const int kKeepMappedFlag = RTLD_NODELETE;

// Callback for dl_iterate_phdr. The name is copied into a string because it is used after the
// iteration ends; entries with an empty name are skipped, as they give dlopen no file to find.
int CollectLoadedLibrary(dl_phdr_info* info, size_t, void* names)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
        static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
    // Zero continues the iteration; any other value would end it early.
    return 0;
}

void KeepLoadedLibrariesMapped()
{
    // Collected first: dlopen must not run inside the iteration.
    std::vector<std::string> names;
    dl_iterate_phdr(&CollectLoadedLibrary, &names);
    for (const std::string& name : names)
    {
        // RTLD_NOLOAD yields a handle only for a library that is already loaded, so nothing new is
        // brought in. RTLD_NODELETE then sticks to that library, and the dlclose gives back just
        // the reference taken here.
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
}
#else
const int kKeepMappedFlag = 0;

// Empty counterpart, so that LoadVulkanDeviceFunctions can call it in every build without a
// condition.
void KeepLoadedLibrariesMapped()
{
}
#endif
} // namespace

// The counts come from VKFunctions.def, so adding or removing an entry there stops the build until
// the number here is changed too.
static_assert(sizeof(kBootstrapSlots) / sizeof(kBootstrapSlots[0]) == 7, "seven bootstrap entries");
static_assert(sizeof(kDeviceSlots) / sizeof(kDeviceSlots[0]) == 150, "150 instance-level entries");

// Affects the next load that really opens a library; one already open stays in use until it is
// unloaded.
void SetVulkanLibraryName(const char* name)
{
    s_LibraryName = name != nullptr ? name : kDefaultLibraryName;
}

bool LoadVulkanLibrary()
{
    if (s_Library != nullptr)
        return true;
    ClearTable();
    s_Library = dlopen(s_LibraryName, RTLD_NOW | RTLD_LOCAL | kKeepMappedFlag);
    if (s_Library == nullptr)
        return false;
    ++s_OpenCount;
    // s_Library is already set at this point, which is what lets UnloadVulkanLibrary close it and
    // wipe the partly filled slots when a symbol is missing.
    for (const EntrySlot& slot : kBootstrapSlots)
    {
        *slot.address = dlsym(s_Library, slot.name);
        if (*slot.address == nullptr)
        {
            ConsolePrintf("Failed to load bootstrap Vulkan functions.");
            UnloadVulkanLibrary();
            return false;
        }
    }
    // Registered once per process, however often the library is reloaded. If it was unloaded by
    // hand before exit, the handler finds no handle and does nothing more than clear the table.
    if (!s_ExitHandlerRegistered)
    {
        s_ExitHandlerRegistered = true;
        std::atexit(&UnloadAtExit);
    }
    return true;
}

int32_t UnloadVulkanLibrary()
{
    // Cleared before dlclose, so no table entry still points into code that may be unmapped.
    ClearTable();
    if (s_Library == nullptr)
        return 0;
    int32_t result = dlclose(s_Library);
    s_Library = nullptr;
    return result;
}

bool IsVulkanLibraryLoaded()
{
    return s_Library != nullptr;
}

int32_t GetVulkanLibraryOpenCount()
{
    return s_OpenCount;
}

bool VulkanLibrariesStayMapped()
{
    return kKeepMappedFlag != 0;
}

void LoadVulkanDeviceFunctions(VkInstance instance)
{
    // Null until the bootstrap stage has succeeded, and again after an unload; the call then
    // leaves the table as it is.
    if (vkapi::vkGetInstanceProcAddr == nullptr)
        return;
    // The entries are fetched for this instance, so a newly created instance needs another call.
    for (const EntrySlot& slot : kDeviceSlots)
        *slot.address = reinterpret_cast<void*>(vkapi::vkGetInstanceProcAddr(instance, slot.name));
    // The instance has loaded the driver and the layers by now.
    KeepLoadedLibrariesMapped();
}

const char* VkResultToString(int32_t result)
{
    switch (result)
    {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_EVENT_SET: return "VK_EVENT_SET";
    case VK_EVENT_RESET: return "VK_EVENT_RESET";
    case VK_INCOMPLETE: return "VK_INCOMPLETE";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case VK_ERROR_VALIDATION_FAILED_EXT: return "VK_ERROR_VALIDATION_FAILED_EXT";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    default: return "Unknown error";
    }
}

// Only VK_SUCCESS passes: non-error codes such as VK_INCOMPLETE or VK_SUBOPTIMAL_KHR are also
// printed and return false, so a caller that accepts them must test the result itself.
bool CheckVkResult(int32_t result, const char* file, int32_t line)
{
    if (result == VK_SUCCESS)
        return true;
    ConsolePrintf("Vulkan error %s (%d) file: %s, line: %d\n", VkResultToString(result), result, file, line);
    return false;
}

bool IsVulkanInitVerbose()
{
    const char* value = std::getenv("ORVEX_VULKAN_VERBOSE");
    // An empty value counts as unset. Only the exact text "0" switches it off, so "00" or "false"
    // switches it on.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void SelectVulkanExtensions(const VkExtensionProperties* available, int32_t availableCount, const char* const* wanted,
                            int32_t wantedCount, dynamic_array<const char*>& enabled)
{
    SelectVulkanExtensions(available, availableCount, wanted, wantedCount, enabled, IsVulkanInitVerbose());
}

// The result follows the order of `available`, not of `wanted`. With A, B, A, C offered and C, A
// wanted, the states become 1, 0, 2, 1 and `enabled` holds A, C; the summary reads count=4,
// enabled=2: A, C. The stored pointers are those of `wanted`, so its strings must outlive
// `enabled`, while `available` may be released.
void SelectVulkanExtensions(const VkExtensionProperties* available, int32_t availableCount, const char* const* wanted,
                            int32_t wantedCount, dynamic_array<const char*>& enabled, bool listEach)
{
    enabled.clear_dealloc();
    // Per record: 0 offered, 1 enabled, 2 a repeat of an enabled name (not
    // listed again).
    dynamic_array<uint8_t> states(kMemTempAlloc);
    // A negative count becomes zero before the cast, which would otherwise turn it into a huge
    // size. The zero fill gives each record the "offered" state.
    states.resize_initialized(static_cast<size_t>(availableCount > 0 ? availableCount : 0));
    for (int32_t index = 0; index < availableCount; ++index)
    {
        const VkExtensionProperties& record = available[index];
        bool seen = false;
        for (const char* name : enabled)
            seen = seen || std::strcmp(name, record.extensionName) == 0;
        if (seen)
        {
            states[static_cast<size_t>(index)] = 2;
            continue;
        }
        // The state test ends the search at the first match, so a name listed twice in `wanted` is
        // still enabled once.
        for (int32_t i = 0; i < wantedCount && states[static_cast<size_t>(index)] == 0; ++i)
        {
            if (std::strcmp(wanted[i], record.extensionName) == 0)
            {
                enabled.push_back(wanted[i]);
                states[static_cast<size_t>(index)] = 1;
            }
        }
    }
    CoreString names;
    // The first name is preceded by ": " and later ones by ", "; with nothing enabled the text
    // stays empty and the line ends after the count.
    for (const char* name : enabled)
        names.Append(names.empty() ? ": " : ", ").Append(name);
    ConsolePrintf("[Vulkan init] extensions: count=%d, enabled=%d%s\n", availableCount,
                  static_cast<int32_t>(enabled.size()), names.c_str());
    if (!listEach)
        return;
    for (int32_t index = 0; index < availableCount; ++index)
        if (states[static_cast<size_t>(index)] != 2)
            ConsolePrintf("[Vulkan init] extensions: name=%s, enabled=%d\n", available[index].extensionName,
                          states[static_cast<size_t>(index)]);
}
