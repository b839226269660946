// The kit's adapters: the instance's Vulkan physical devices described for
// the graphics infrastructure's factory (Kits/DXGI), the memory the kit's
// live resources and heaps hold on each, and "dxgi.dll"'s later export.

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32System.h"

#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_WIN32_WCHAR
#define VKD3D_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#include <vkd3d.h>
#undef min
#undef max

#include "Kits/D3D12/KitObjects.h"

namespace d3d12kit
{
namespace
{
// Two locks split the state here. This one covers the byte counts, which resource and heap
// wrappers change through ChargeAdapter at their own pace, and g_ListMutex covers the listing made
// for factories. Neither function that takes this lock calls out while holding it.
std::mutex g_UsageMutex;
// Bytes in use, keyed by the physical device's place in the instance's enumeration, the same index
// KitDevice keeps as m_Adapter.
std::map<uint32_t, uint64_t> g_Usage;
// The instance the factories hold, and how many hold it.
vkd3d_instance* g_FactoryInstance = nullptr;
// Counts successful AcquireForFactory calls not yet matched by ReleaseForFactory; at zero the
// instance pointer and the listing are dropped.
int g_FactoryHolders = 0;
// The held instance's physical devices and whether each reports its memory
// budget, listed once while the instance is held: asking the loader again
// at every budget query (each new default-heap resource asks) cost more
// than the resource's creation.
struct ListedDevice
{
    // A plain Vulkan handle owned by the instance, so it must not be used once that instance is
    // gone; nothing here destroys it.
    VkPhysicalDevice device;
    bool budgeted;
};
// Taken while the listing is filled, read or invalidated, so two factories asking at once don't
// both rebuild it.
std::mutex g_ListMutex;
std::vector<ListedDevice> g_ListedDevices;
// Tells a listing that was made and found no devices from one not made yet; an empty vector alone
// could not.
bool g_DevicesListed = false;
// "dxgi.dll" is the kit's (another kit's module of the name stays).
bool g_OwnsDxgi = false;

// Asks by loading: a module that can be loaded is registered. The handle is freed at once, so the
// question leaves no extra reference behind.
bool Registered(const char* module)
{
    int32_t error = 0;
    void* handle = win32::LoadLibrary(module, &error);
    if (handle != nullptr)
        win32::FreeLibrary(handle);
    return handle != nullptr;
}

// UTF-8 to UTF-16 (characters of the basic plane; others become '?').
void CopyName(const char* name, char16_t* out, size_t room)
{
    // Stops one unit short of the room to keep space for the terminator: with a room of 128, at
    // most 127 units are written. The room must be at least 1.
    size_t written = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0 && written + 1 < room;)
    {
        uint32_t code = *c++;
        // The lead byte gives the number of continuation bytes, and the mask below strips its
        // length bits. For E2 84 A2, more is 2 and code starts as 2, then becomes 0x84 and finally
        // 0x2122.
        int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        code &= more == 3 ? 0x07u : more == 2 ? 0x0Fu : more == 1 ? 0x1Fu : 0x7Fu;
        // The terminating zero is not a continuation byte, so a name cut off in mid-character ends
        // the loop without reading past its end. The unfinished character leaves more above zero
        // and comes out as one '?'.
        for (; more > 0 && (*c & 0xC0) == 0x80; --more)
            code = (code << 6) | (*c++ & 0x3Fu);
        out[written++] = more != 0 || code > 0xFFFF ? u'?' : static_cast<char16_t>(code);
    }
    out[written] = 0;
}

// Answers false when the extensions can't be listed, so a failed query reads the same as an
// extension that is not offered.
bool OffersExtension(VkInstance instance, VkPhysicalDevice device, const char* name)
{
    auto enumerate = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
        Vkd3d().vkGetInstanceProcAddr(instance, "vkEnumerateDeviceExtensionProperties"));
    uint32_t count = 0;
    // The first call fetches the count alone; the second fills the array sized from it.
    if (enumerate == nullptr || enumerate(device, nullptr, &count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> extensions(count);
    // Vulkan's errors are negative. VK_INCOMPLETE is positive and passes, because count then holds
    // the number of entries really written.
    if (enumerate(device, nullptr, &count, extensions.data()) < 0)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (std::string(extensions[i].extensionName) == name)
            return true;
    return false;
}

// The later query by its core name, else the extension's.
template<class Function>
Function Later(VkInstance instance, const char* name)
{
    // Null when the instance knows neither name, for instance vkGetPhysicalDeviceProperties2 nor
    // vkGetPhysicalDeviceProperties2KHR, so callers must test the result.
    auto function = reinterpret_cast<Function>(Vkd3d().vkGetInstanceProcAddr(instance, name));
    if (function == nullptr)
        function = reinterpret_cast<Function>(Vkd3d().vkGetInstanceProcAddr(instance, (std::string(name) + "KHR").c_str()));
    return function;
}

// Builds a fresh description at each call. The index serves as the adapter's identity when the
// driver gives none, and budgeted must be true only for a device offering VK_EXT_memory_budget.
dxgi::SourceAdapter Describe(VkInstance instance, VkPhysicalDevice device, uint32_t index, bool budgeted)
{
    dxgi::SourceAdapter adapter;
    VkPhysicalDeviceIDProperties ids = {};
    ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    VkPhysicalDeviceProperties2 properties = {};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // Chaining ids lets one query fill both the properties and the device's LUID.
    properties.pNext = &ids;
    auto getProperties2 = Later<PFN_vkGetPhysicalDeviceProperties2>(instance, "vkGetPhysicalDeviceProperties2");
    // The older query takes no chain, so after it ids is still zeroed and the LUID falls back to
    // the index below.
    if (getProperties2 != nullptr)
    {
        getProperties2(device, &properties);
    }
    else
    {
        auto getProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
            Vkd3d().vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceProperties"));
        if (getProperties != nullptr)
            getProperties(device, &properties.properties);
    }
    const VkPhysicalDeviceProperties& vulkan = properties.properties;
    CopyName(vulkan.deviceName, adapter.desc.description, 128);
    adapter.desc.vendorId = vulkan.vendorID;
    adapter.desc.deviceId = vulkan.deviceID;
    // Vulkan's LUID is eight bytes: the first four become the low part, the last four the high
    // part. Without a valid one the enumeration index keeps adapters of one instance apart.
    if (getProperties2 != nullptr && ids.deviceLUIDValid)
    {
        std::memcpy(&adapter.desc.adapterLuid.lowPart, ids.deviceLUID, 4);
        std::memcpy(&adapter.desc.adapterLuid.highPart, ids.deviceLUID + 4, 4);
    }
    else
    {
        adapter.desc.adapterLuid.lowPart = index;
    }
    adapter.software = vulkan.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;

    VkPhysicalDeviceMemoryBudgetPropertiesEXT budget = {};
    budget.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    VkPhysicalDeviceMemoryProperties2 memory = {};
    memory.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
    auto getMemory2 = Later<PFN_vkGetPhysicalDeviceMemoryProperties2>(instance, "vkGetPhysicalDeviceMemoryProperties2");
    // The budget record may be chained only where the extension exists. Whether pNext was set also
    // tells the loop below which figure to add.
    if (budgeted && getMemory2 != nullptr)
    {
        memory.pNext = &budget;
        getMemory2(device, &memory);
    }
    else
    {
        auto getMemory = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
            Vkd3d().vkGetInstanceProcAddr(instance, "vkGetPhysicalDeviceMemoryProperties"));
        if (getMemory != nullptr)
            getMemory(device, &memory.memoryProperties);
    }
    // Sums the device-local heaps: heaps of 8192 and 256 MiB give 8448 MiB. The budget is summed
    // beside it, from the driver's figures or, without them, from the same sizes.
    uint64_t local = 0;
    for (uint32_t i = 0; i < memory.memoryProperties.memoryHeapCount; ++i)
    {
        if ((memory.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0)
            continue;
        local += memory.memoryProperties.memoryHeaps[i].size;
        adapter.budget += memory.pNext != nullptr ? budget.heapBudget[i] : memory.memoryProperties.memoryHeaps[i].size;
    }
    // A device of its own memory reports it as video memory; the others
    // share the system's.
    if (vulkan.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ||
        vulkan.deviceType == VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU)
        adapter.desc.dedicatedVideoMemory = local;
    else
        adapter.desc.sharedSystemMemory = local;
    return adapter;
}

// Each call that returns true must be matched by one ReleaseForFactory; a false one took nothing.
bool AcquireForFactory()
{
    HRESULT result = S_OK;
    vkd3d_instance* instance = AcquireInstance(&result);
    if (instance == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(g_ListMutex);
    // Handles listed from another instance would be invalid with this one, so the listing is
    // remade on next use.
    if (instance != g_FactoryInstance)
        g_DevicesListed = false;
    g_FactoryInstance = instance;
    ++g_FactoryHolders;
    return true;
}

void ReleaseForFactory()
{
    std::unique_lock<std::mutex> lock(g_ListMutex);
    if (--g_FactoryHolders == 0)
    {
        g_FactoryInstance = nullptr;
        g_DevicesListed = false;
    }
    // The instance is let go outside the lock, just as AcquireForFactory gets it before locking,
    // so g_ListMutex is not held across either call.
    lock.unlock();
    ReleaseInstance();
}

// Returns an empty list while no factory holds the instance. The devices are listed once, but each
// is described anew, so the budgets are current at every call.
std::vector<dxgi::SourceAdapter> ListAdapters()
{
    std::vector<dxgi::SourceAdapter> adapters;
    std::lock_guard<std::mutex> lock(g_ListMutex);
    if (g_FactoryInstance == nullptr)
        return adapters;
    VkInstance vulkan = Vkd3d().vkd3d_instance_get_vk_instance(g_FactoryInstance);
    if (!g_DevicesListed)
    {
        g_ListedDevices.clear();
        // The enumeration's order is kept, since the position becomes the index passed to
        // Describe.
        for (VkPhysicalDevice device : EnumeratePhysicalDevices(g_FactoryInstance))
            g_ListedDevices.push_back({device, OffersExtension(vulkan, device, "VK_EXT_memory_budget")});
        g_DevicesListed = true;
    }
    for (size_t i = 0; i < g_ListedDevices.size(); ++i)
        adapters.push_back(
            Describe(vulkan, g_ListedDevices[i].device, static_cast<uint32_t>(i), g_ListedDevices[i].budgeted));
    // A profile budget of zero or more replaces the figure of every adapter; a negative one leaves
    // the measured budgets.
    if (GetDeviceProfile().localBudget >= 0)
        for (dxgi::SourceAdapter& adapter : adapters)
            adapter.budget = static_cast<uint64_t>(GetDeviceProfile().localBudget);
    return adapters;
}

// Tearing needs a surface that presents immediately.
bool AllowTearing()
{
    if (g_FactoryInstance == nullptr)
        return false;
    // The first device answers for the whole factory, and without devices the answer is no.
    const std::vector<VkPhysicalDevice> devices = EnumeratePhysicalDevices(g_FactoryInstance);
    return !devices.empty() &&
           OffersImmediatePresentation(Vkd3d().vkd3d_instance_get_vk_instance(g_FactoryInstance), devices[0],
                                       Vkd3d().vkGetInstanceProcAddr);
}
} // namespace

// Positive bytes add and negative ones give back: 1000 followed by -400 leaves 600. An adapter not
// seen before starts at 0.
void ChargeAdapter(uint32_t adapter, int64_t bytes)
{
    std::lock_guard<std::mutex> lock(g_UsageMutex);
    uint64_t& used = g_Usage[adapter];
    used = static_cast<uint64_t>(static_cast<int64_t>(used) + bytes);
}

uint64_t AdapterUsage(uint32_t adapter)
{
    std::lock_guard<std::mutex> lock(g_UsageMutex);
    // Looks up without inserting, so asking about an unused adapter adds no entry.
    auto it = g_Usage.find(adapter);
    return it == g_Usage.end() ? 0 : it->second;
}

void InstallAdapterSource()
{
    dxgi::AdapterSource source;
    source.acquire = &AcquireForFactory;
    source.release = &ReleaseForFactory;
    source.adapters = &ListAdapters;
    source.usage = &AdapterUsage;
    source.allowTearing = &AllowTearing;
    dxgi::SetAdapterSource(&source);
    static const win32::ModuleExport exports[] = {
        {"CreateDXGIFactory2", reinterpret_cast<void*>(&dxgi::CreateDXGIFactory2Export)}};
    // The source is set by now in either case. An existing module, the kit's own from an earlier
    // call or another's, is left as it is and not registered twice.
    if (g_OwnsDxgi || Registered("dxgi.dll"))
        return;
    // With a count of 0 the module still loads but exports nothing, which is how a profile
    // presents a system without CreateDXGIFactory2. The table is static, so it outlives this call.
    win32::AddBuiltinModule("dxgi.dll", exports, GetDeviceProfile().exportsCreateFactory2 ? 1 : 0, false);
    g_OwnsDxgi = true;
}

void RemoveAdapterSource()
{
    dxgi::SetAdapterSource(nullptr);
    // Removes the module only if InstallAdapterSource registered it; clearing the flag afterwards
    // lets a later install register it again.
    if (g_OwnsDxgi)
        win32::RemoveBuiltinModule("dxgi.dll");
    g_OwnsDxgi = false;
}
} // namespace d3d12kit
