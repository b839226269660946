/*
 * Answers DXGI enumeration, description, memory and swap chain requests from state at file scope:
 * a factory profile, an adapter source and the display source's monitors. Adapter and output
 * objects store little more than an index and look the data up again on each call, so a changed
 * profile or source shows through objects that already exist. A profile decides the adapter list
 * when set; otherwise the source's list counts while a factory holds it, and one bare adapter
 * stands in when that list is empty. Swap chains are built by the installed makers, which must be
 * set before a factory is asked for one.
 */
#include "Kits/DXGI/DxgiFactory.h"

#include "Kits/Win32/Win32Displays.h"

namespace dxgi
{
namespace
{
// The attached monitors with a rectangle, as output indices into the source.
bool OutputMonitor(uint32_t index, size_t& monitor)
{
    // The index counts only usable monitors, while the result is a position in the full source
    // list. With a detached monitor at 0 and usable ones at 1 and 2, index 1 gives 2. On false the
    // caller's variable is left as it was.
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    uint32_t seen = 0;
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        if (!monitors[i].attached || !monitors[i].hasMonitor)
            continue;
        if (seen++ == index)
        {
            monitor = i;
            return true;
        }
    }
    return false;
}

// An owned heap copy; null means no profile is in force, which the code below tests before each
// use.
FactoryProfile* g_Profile = nullptr;
SwapChainMaker g_SwapChainMaker = nullptr;
QueueSwapChainMaker g_QueueSwapChainMaker = nullptr;
uint32_t g_WindowAssociation = 0;
uint64_t g_Reservation = 0;
AdapterSource* g_Source = nullptr;
// Factories holding the source (while none does, the bare adapter).
int g_SourceHolders = 0;

// Installing a source is not enough: its adapters are read only after some factory's acquire has
// succeeded.
bool SourceListed()
{
    return g_Source != nullptr && g_SourceHolders > 0;
}

// Asks the source afresh on each call, so callers keep the returned copy while they index into it.
std::vector<SourceAdapter> SourceAdapters()
{
    return SourceListed() ? g_Source->adapters() : std::vector<SourceAdapter>();
}

// A profile with no adapters really gives 0, whereas a source with none gives 1. A source listing
// three gives 3.
uint32_t AdapterCount()
{
    if (g_Profile != nullptr)
        return static_cast<uint32_t>(g_Profile->adapters.size());
    // A machine whose API lists no device keeps the bare adapter, so the
    // screen code still sees the display source's monitors.
    const size_t listed = SourceListed() ? SourceAdapters().size() : 0;
    return listed > 0 ? static_cast<uint32_t>(listed) : 1u;
}
} // namespace

void SetAdapterSource(const AdapterSource* source)
{
    delete g_Source;
    g_Source = source == nullptr ? nullptr : new AdapterSource(*source);
}

uint64_t GetVideoMemoryReservation()
{
    return g_Reservation;
}

// Replacing the profile frees the old copy, so a pointer obtained earlier from GetFactoryProfile
// must not be used after this call.
void SetFactoryProfile(const FactoryProfile* profile)
{
    delete g_Profile;
    g_Profile = profile == nullptr ? nullptr : new FactoryProfile(*profile);
}

const FactoryProfile* GetFactoryProfile()
{
    return g_Profile;
}

void* Output::Find(const d3d11::InterfaceId& id)
{
    // The cast comes before the conversion to void pointer so that the address is that of the
    // requested interface.
    return id == d3d11::kIidDxgiOutput ? static_cast<d3d11::DxgiOutput*>(this) : nullptr;
}

int32_t Output::GetDesc(OutputDesc& out)
{
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    // The list is read anew on each call and may have become shorter since this output was made.
    if (m_Monitor >= monitors.size())
        return kNotFound;
    const win32::SourceMonitor& monitor = monitors[m_Monitor];
    out = OutputDesc();
    // Copies at most 31 characters, leaving the last element zero as terminator. Going through
    // unsigned char keeps a byte such as 0xE9 at 0x00E9 where a signed char would widen to 0xFFE9.
    for (size_t i = 0; i + 1 < 32 && i < monitor.deviceName.size(); ++i)
        out.deviceName[i] = static_cast<unsigned char>(monitor.deviceName[i]);
    out.desktopCoordinates = monitor.rect;
    out.attachedToDesktop = monitor.attached;
    return kOk;
}

int32_t Output::GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, ModeDesc* modes)
{
    const std::vector<win32::SourceMonitor>& monitors = win32::GetDisplaySource();
    if (count == nullptr || m_Monitor >= monitors.size())
        return kInvalidCall;
    const std::vector<win32::SourceMode>& listed = monitors[m_Monitor].modes;
    uint32_t matching = 0;
    for (const win32::SourceMode& mode : listed)
        matching += mode.bitsPerPixel == 32 ? 1 : 0;
    // Another format is not an error: the caller gets a count of zero and success.
    if (format != kFormatR8G8B8A8Unorm)
        matching = 0;
    if (modes == nullptr)
    {
        *count = matching;
        return kOk;
    }
    uint32_t written = 0;
    for (const win32::SourceMode& mode : listed)
    {
        if (format != kFormatR8G8B8A8Unorm || mode.bitsPerPixel != 32)
            continue;
        // Room is checked only once a further matching mode turns up, so a buffer of exactly the
        // right size succeeds. With three matches and room for two, two are written and kMoreData
        // is returned, with the count still 2.
        if (written == *count)
            return kMoreData;
        ModeDesc& desc = modes[written++];
        desc.width = static_cast<uint32_t>(mode.width);
        desc.height = static_cast<uint32_t>(mode.height);
        desc.refreshRate.numerator = mode.refreshNumerator;
        desc.refreshRate.denominator = mode.refreshDenominator;
        desc.format = format;
    }
    *count = written;
    return kOk;
}

int32_t Adapter::EnumOutputs(uint32_t index, Output** out)
{
    if (out == nullptr)
        return kNotFound;
    *out = nullptr;
    // With a profile this value stands, making the index itself the position in the display
    // source's list; without one, OutputMonitor overwrites it.
    size_t monitor = index;
    // The monitors are the first adapter's (a software adapter has none).
    if (g_Profile == nullptr
            ? m_Warp || m_Index != 0 || !OutputMonitor(index, monitor)
            : m_Index >= g_Profile->adapters.size() || index >= g_Profile->adapters[m_Index].outputCount)
        return kNotFound;
    *out = new Output(monitor);
    return kOk;
}

int32_t Adapter::EnumOutputs(uint32_t index, d3d11::DxgiOutput** out)
{
    // A pointer to an Output pointer does not convert to the interface's pointer type, so the
    // result passes through a local. It stays null on failure, and so does the caller's pointer.
    Output* output = nullptr;
    int32_t result = EnumOutputs(index, &output);
    if (out != nullptr)
        *out = output;
    return result;
}

int32_t Adapter::GetDesc(d3d11::AdapterDesc* out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = d3d11::AdapterDesc();
    // The software adapter skips the profile because its index is a place in the source's list,
    // not in the profile's.
    if (g_Profile != nullptr && !m_Warp)
    {
        if (m_Index < g_Profile->adapters.size())
            *out = g_Profile->adapters[m_Index].desc;
        return kOk;
    }
    const std::vector<SourceAdapter> adapters = SourceAdapters();
    if (m_Index < adapters.size())
        *out = adapters[m_Index].desc;
    // Only the two identifiers are replaced; the other fields keep what the source described.
    if (m_Warp)
    {
        out->vendorId = kWarpVendorId;
        out->deviceId = kWarpDeviceId;
    }
    return kOk;
}

d3d11::HResult Adapter::QueryVideoMemoryInfo(uint32_t node, uint32_t group, d3d11::VideoMemoryInfo* out)
{
    if (out == nullptr || node != 0)
        return d3d11::kInvalidArg;
    *out = d3d11::VideoMemoryInfo();
    // The other group reports all zeros with success, as the structure was cleared just above.
    if (group != d3d11::kMemorySegmentGroupLocal)
        return kOk;
    // The source's figures go in first and the profile then overrides each one separately, so a
    // test can fix the budget and still see live usage.
    const std::vector<SourceAdapter> adapters = SourceAdapters();
    if (m_Index < adapters.size())
    {
        out->budget = adapters[m_Index].budget;
        // The source pointer cannot be null here, since an entry in the list proves that a source
        // is installed.
        out->currentUsage = g_Source->usage(m_Index);
    }
    if (g_Profile != nullptr && !m_Warp && m_Index < g_Profile->adapters.size())
    {
        const AdapterProfile& adapter = g_Profile->adapters[m_Index];
        // Zero is a real override; only a negative value keeps the source's figure.
        if (adapter.budget >= 0)
            out->budget = static_cast<uint64_t>(adapter.budget);
        if (adapter.usage >= 0)
            out->currentUsage = static_cast<uint64_t>(adapter.usage);
    }
    // Taken after the overrides, so a profile budget of 1000 bytes gives 500. The reservation
    // reported next is one value shared by all adapters.
    out->availableForReservation = out->budget / 2;
    out->currentReservation = g_Reservation;
    return kOk;
}

d3d11::HResult Adapter::SetVideoMemoryReservation(uint32_t node, uint32_t group, uint64_t bytes)
{
    if (node != 0)
        return d3d11::kInvalidArg;
    // A reservation for the other group succeeds without being stored.
    if (group == d3d11::kMemorySegmentGroupLocal)
        g_Reservation = bytes;
    return kOk;
}

void* Adapter::Find(const d3d11::InterfaceId& id)
{
    if (id == d3d11::kIidDxgiAdapter)
        return static_cast<d3d11::DxgiAdapter*>(this);
    if (id == d3d11::kIidDxgiAdapter3)
        return static_cast<d3d11::DxgiAdapter3*>(this);
    return nullptr;
}

Factory::Factory() : Object("Factory")
{
    // A refused acquire leaves the factory usable but not counted, and the flag makes the
    // destructor release only what was acquired.
    if (g_Source != nullptr && g_Source->acquire())
    {
        m_HoldsSource = true;
        ++g_SourceHolders;
    }
}

Factory::~Factory()
{
    if (!m_HoldsSource)
        return;
    // Lowered before the release, so the source no longer counts as listed while its last holder
    // lets go.
    --g_SourceHolders;
    if (g_Source != nullptr)
        g_Source->release();
}

int32_t Factory::EnumAdapters(uint32_t index, Adapter** out)
{
    if (out == nullptr)
        return kNotFound;
    *out = nullptr;
    if (index >= AdapterCount())
        return kNotFound;
    *out = new Adapter(index);
    return kOk;
}

int32_t Factory::EnumAdapters(uint32_t index, d3d11::DxgiAdapter** out)
{
    Adapter* adapter = nullptr;
    int32_t result = EnumAdapters(index, &adapter);
    if (out != nullptr)
        *out = adapter;
    return result;
}

bool Factory::IsWindowedStereoEnabled()
{
    return g_Profile != nullptr && g_Profile->windowedStereo;
}

void SetSwapChainMaker(SwapChainMaker maker)
{
    g_SwapChainMaker = maker;
}

void SetQueueSwapChainMaker(QueueSwapChainMaker maker)
{
    g_QueueSwapChainMaker = maker;
}

uint32_t GetWindowAssociationFlags()
{
    return g_WindowAssociation;
}

// This older path asks only the device maker, never the queue maker, and leaves the request's
// stereo and later flags false.
d3d11::HResult Factory::CreateSwapChain(d3d11::Unknown* device, d3d11::SwapChainDesc* desc, d3d11::DxgiSwapChain** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    if (device == nullptr || desc == nullptr || desc->window == nullptr || g_SwapChainMaker == nullptr)
        return kInvalidCall;
    SwapChainRequest request;
    request.window = desc->window;
    request.width = desc->mode.width;
    request.height = desc->mode.height;
    request.refreshNumerator = desc->mode.refreshNumerator;
    request.format = desc->mode.format;
    request.bufferUsage = desc->bufferUsage;
    request.bufferCount = desc->bufferCount;
    request.swapEffect = desc->swapEffect;
    request.flags = desc->flags;
    return g_SwapChainMaker(device, request, out);
}

d3d11::HResult Factory::MakeWindowAssociation(void*, uint32_t flags)
{
    g_WindowAssociation = flags;
    return kOk;
}

d3d11::HResult Factory::CreateSwapChainForHwnd(d3d11::Unknown* device, void* window, const d3d11::SwapChainDesc1* desc,
                                               const d3d11::SwapChainFullscreenDesc* fullscreen, d3d11::DxgiOutput*,
                                               d3d11::DxgiSwapChain1** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    // Either maker is enough to go on, because which one owns the device is not known until they
    // are asked.
    if (device == nullptr || window == nullptr || desc == nullptr ||
        (g_SwapChainMaker == nullptr && g_QueueSwapChainMaker == nullptr) ||
        (desc->stereo && !IsWindowedStereoEnabled()))
        return kInvalidCall;
    SwapChainRequest request;
    request.window = window;
    request.width = desc->width;
    request.height = desc->height;
    request.refreshNumerator = fullscreen != nullptr ? fullscreen->refreshNumerator : 0;
    request.format = desc->format;
    request.bufferUsage = desc->bufferUsage;
    request.bufferCount = desc->bufferCount;
    request.swapEffect = desc->swapEffect;
    request.flags = desc->flags;
    request.stereo = desc->stereo;
    request.later = true;
    // The makers hand back the base interface, which is cast down for the caller below. A maker
    // answering a request marked later must therefore supply an object that implements
    // DxgiSwapChain1.
    d3d11::DxgiSwapChain* made = nullptr;
    d3d11::HResult result = kInvalidCall;
    // When the queue maker returns true its result is final, even a failure; only false passes the
    // request on to the device maker.
    if (g_QueueSwapChainMaker == nullptr || !g_QueueSwapChainMaker(device, request, &made, &result))
        result = g_SwapChainMaker != nullptr ? g_SwapChainMaker(device, request, &made) : kInvalidCall;
    *out = static_cast<d3d11::DxgiSwapChain1*>(made);
    return result;
}

d3d11::HResult Factory::EnumWarpAdapter(const d3d11::InterfaceId& id, void** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    if (g_Profile != nullptr && !g_Profile->warpAdapter)
        return kNotFound;
    const std::vector<SourceAdapter> adapters = SourceAdapters();
    for (size_t i = 0; i < adapters.size(); ++i)
    {
        if (!adapters[i].software)
            continue;
        // The index is the place in the source's list, so the description and memory queries find
        // this same entry.
        Adapter* adapter = new Adapter(static_cast<uint32_t>(i), true);
        const d3d11::HResult result = adapter->QueryInterface(id, out);
        // Drops the creating reference. After a successful query the caller's reference keeps the
        // adapter alive; after a failed one the adapter goes away here.
        adapter->Release();
        return result;
    }
    return kNotFound;
}

d3d11::HResult Factory::CheckFeatureSupport(uint32_t feature, void* data, uint32_t size)
{
    if (feature != d3d11::kDxgiFeaturePresentAllowTearing || data == nullptr || size != sizeof(int32_t))
        return d3d11::kInvalidArg;
    // The tearing callback is optional, and a source without one counts as not supporting it. A
    // profile value of 0 or more then replaces this answer.
    int32_t allow = SourceListed() && g_Source->allowTearing != nullptr && g_Source->allowTearing() ? 1 : 0;
    if (g_Profile != nullptr && g_Profile->allowTearing >= 0)
        allow = g_Profile->allowTearing != 0 ? 1 : 0;
    *static_cast<int32_t*>(data) = allow;
    return kOk;
}

void* Factory::Find(const d3d11::InterfaceId& id)
{
    if (id == d3d11::kIidDxgiFactory)
        return static_cast<d3d11::DxgiFactory*>(this);
    if (id == d3d11::kIidDxgiFactory2 && (g_Profile == nullptr || g_Profile->hasFactory2))
        return static_cast<d3d11::DxgiFactory2*>(this);
    // Interfaces 4 and 5 both need the profile's hasFactory2 and hasFactory5. With both true and
    // dropsFactory5 also true, a request for 4 succeeds and one for 5 gets null.
    const bool later = g_Profile == nullptr || (g_Profile->hasFactory2 && g_Profile->hasFactory5);
    if (id == d3d11::kIidDxgiFactory4 && later)
        return static_cast<d3d11::DxgiFactory4*>(this);
    if (id == d3d11::kIidDxgiFactory5 && later && (g_Profile == nullptr || !g_Profile->dropsFactory5))
        return static_cast<d3d11::DxgiFactory5*>(this);
    return nullptr;
}

int32_t CreateDXGIFactory(Factory** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    // Only a negative result counts as failure and stops creation; any other value is ignored and
    // kOk is returned.
    if (g_Profile != nullptr && g_Profile->createResult < 0)
        return g_Profile->createResult;
    *out = new Factory();
    return kOk;
}

d3d11::HResult CreateDXGIFactory1Export(const d3d11::InterfaceId& id, void** out)
{
    if (out == nullptr)
        return kInvalidCall;
    *out = nullptr;
    Factory* factory = nullptr;
    int32_t result = CreateDXGIFactory(&factory);
    if (result < 0)
        return result;
    // The query adds the caller's reference and the release drops the creating one, so an
    // unsupported id destroys the new factory and returns the query's error.
    result = factory->QueryInterface(id, out);
    factory->Release();
    return result;
}

d3d11::HResult CreateDXGIFactoryExport(const d3d11::InterfaceId& id, void** out)
{
    return CreateDXGIFactory1Export(id, out);
}

d3d11::HResult CreateDXGIFactory2Export(uint32_t, const d3d11::InterfaceId& id, void** out)
{
    return CreateDXGIFactory1Export(id, out);
}
} // namespace dxgi
