/*
 * Starts Direct3D 12 and keeps what the start-up yields in g_State, which the getters at the end
 * read. InitializeD3D12 loads the libraries, then makes the factory, adapter, device and queues in
 * that order, since each step uses the ones before it. A step that fails prints its reason and
 * runs ShutdownD3D12, so a failed start leaves the same empty state as a shutdown. The getters
 * lend their pointers without adding a reference, and these are null while nothing is started.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

#include <cstdlib>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"

namespace d3d12backend
{
// Indexed by descriptor heap type, 0 to 3. The step between descriptors depends on the GPU, so the
// entries are zero until a device has been asked.
uint32_t D3D12DescriptorIncrement[4] = {};

namespace
{
constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr d3d12::HResult kUnexpected = static_cast<d3d12::HResult>(0x8000FFFFu);

// A default-constructed value means "not started", and ShutdownD3D12 assigns one to reset
// everything. Each interface pointer here holds a reference that ShutdownD3D12 gives back.
struct D3D12State
{
    void* d3d12Module = nullptr;
    void* dxgiModule = nullptr;
    bool debugLayer = false;
    bool warp = false;
    bool tearing = false;
    d3d11::DxgiFactory4* factory = nullptr;
    d3d11::DxgiAdapter3* adapter = nullptr;
    d3d11::DxgiOutput* output = nullptr;
    d3d12::Device* device = nullptr;
    d3d12::DebugDevice* debugDevice = nullptr;
    d3d12::CommandQueue* directQueue = nullptr;
    d3d12::CommandQueue* copyQueue = nullptr;
    // Points into d3d12.dll, so it is not reference counted.
    d3d12::SerializeRootSignatureFunction serializer = nullptr;
    uint32_t resourceBindingTier = 0;
    int32_t featureLevel = 0;
    D3D12MemorySettings memory;
};
D3D12State g_State;

// The debug layer's storage filter: an allow list and a deny list, each of
// categories, severities and message identifiers.
struct InfoQueueFilterList
{
    // Direct3D reads this layout directly, so the order and types of the fields must not change. A
    // count of 0 means the list sets no condition.
    uint32_t categoryCount;
    const int32_t* categories;
    uint32_t severityCount;
    const int32_t* severities;
    uint32_t idCount;
    const int32_t* ids;
};
struct InfoQueueFilter
{
    InfoQueueFilterList allow;
    InfoQueueFilterList deny;
};

template<class Interface>
Interface* Query(d3d11::Unknown* from, const d3d11::InterfaceId& id, d3d12::HResult* result = nullptr)
{
    // A successful QueryInterface adds a reference that the caller has to release; the reference
    // behind `from` is untouched. The optional result lets the caller print why null came back.
    void* found = nullptr;
    const d3d12::HResult hr = from->QueryInterface(id, &found);
    if (result != nullptr)
        *result = hr;
    return d3d12::Succeeded(hr) ? static_cast<Interface*>(found) : nullptr;
}

template<class Interface>
Interface* Query(d3d12::Unknown* from, const d3d12::InterfaceId& id, d3d12::HResult* result = nullptr)
{
    void* found = nullptr;
    const d3d12::HResult hr = from->QueryInterface(id, &found);
    if (result != nullptr)
        *result = hr;
    return d3d12::Succeeded(hr) ? static_cast<Interface*>(found) : nullptr;
}

bool Fail(const char* message)
{
    // Printed through "%s" so that a percent sign in the message is not read as a format. The
    // constant false lets a start-up step report, clean up and leave in one return statement.
    ConsolePrintf("%s", message);
    ShutdownD3D12();
    return false;
}

bool Fail(const char* format, d3d12::HResult result)
{
    // The format must hold exactly one unsigned hexadecimal field, for the HRESULT.
    ConsolePrintf(format, static_cast<uint32_t>(result));
    ShutdownD3D12();
    return false;
}

// The player's "adapter" option (0 when absent or not a number).
uint32_t OutputOption()
{
    const char* value = GetFirstValueForCommandLineArgument("adapter");
    // strtol stops at the first character that is not a digit: "2x" gives 2 and "x" gives 0.
    // Negative numbers become 0 as well, which FindDXGIOutput answers with null.
    const long index = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    return index > 0 ? static_cast<uint32_t>(index) : 0u;
}

// Needs g_State.device to be set. The HRESULT is written on success and on failure, so the caller
// can print it.
d3d12::CommandQueue* CreateQueue(uint32_t type, d3d12::HResult* result)
{
    const d3d12::CommandQueueDesc desc = {type, 0, 1u /* disable GPU timeout */, 0};
    void* queue = nullptr;
    *result = g_State.device->CreateCommandQueue(&desc, d3d12::kIidCommandQueue, &queue);
    return d3d12::Succeeded(*result) ? static_cast<d3d12::CommandQueue*>(queue) : nullptr;
}

// Fills g_State.adapter with the WARP software adapter or the one at the requested index. An
// output is looked up only for an indexed adapter. On false the state has already been torn down,
// so the caller just returns.
bool ChooseAdapter()
{
    d3d11::DxgiAdapter* adapter = nullptr;
    if (HasCommandLineArgument("force-driver-type-warp"))
    {
        void* warp = nullptr;
        const d3d12::HResult hr = g_State.factory->EnumWarpAdapter(d3d11::kIidDxgiAdapter, &warp);
        if (!d3d12::Succeeded(hr) || warp == nullptr)
            return Fail("d3d12: could not enum WARP adapter (0x%08x).\n", hr);
        adapter = static_cast<d3d11::DxgiAdapter*>(warp);
        g_State.warp = true;
    }
    else
    {
        // A negative index, like 0, selects the first adapter.
        const int32_t gpu = GetGfxDeviceArgs().gpuIndex;
        adapter = FindDXGIAdapter(g_State.factory, gpu > 0 ? static_cast<uint32_t>(gpu) : 0u);
        if (adapter == nullptr)
            return Fail("d3d12: could not find an adapter (0x%08x).\n", kUnexpected);
        g_State.output = FindDXGIOutput(adapter, OutputOption());
    }
    d3d12::HResult hr = d3d12::kOk;
    g_State.adapter = Query<d3d11::DxgiAdapter3>(adapter, d3d11::kIidDxgiAdapter3, &hr);
    // The query took its own reference, so the plain one is dropped here, before the null check,
    // and both outcomes release it.
    adapter->Release();
    if (g_State.adapter == nullptr)
        return Fail("d3d12: QueryInterface failed for IDXGIAdapter3 (0x%08x).\n", hr);
    return true;
}

void QueryFeatureLevel()
{
    // The driver answers with the highest level of this list that the device supports.
    const int32_t levels[4] = {d3d12::kFeatureLevel11_0, d3d12::kFeatureLevel11_1, d3d12::kFeatureLevel12_0,
                               d3d12::kFeatureLevel12_1};
    d3d12::FeatureDataFeatureLevels query = {4, levels, 0};
    const d3d12::HResult hr = g_State.device->CheckFeatureSupport(d3d12::kFeatureFeatureLevels, &query, sizeof(query));
    // Set before the result is examined. Level 11.0 is a sound fallback because the device was
    // created with it as the minimum, so a failed query does not stop the start-up.
    g_State.featureLevel = d3d12::kFeatureLevel11_0;
    if (hr != d3d12::kOk)
        ConsolePrintf("d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0.\n",
                      static_cast<uint32_t>(hr));
    else
        g_State.featureLevel = query.maxSupportedFeatureLevel;
}

// An optional feature: without the newer factory interface, or with a negative answer, the flag
// keeps its false and the start-up goes on.
void QueryTearing()
{
    d3d11::DxgiFactory5* factory5 = Query<d3d11::DxgiFactory5>(g_State.factory, d3d11::kIidDxgiFactory5);
    if (factory5 == nullptr)
        return;
    int32_t allow = 0;
    if (d3d12::Succeeded(
            factory5->CheckFeatureSupport(d3d11::kDxgiFeaturePresentAllowTearing, &allow, sizeof(allow))) &&
        allow != 0)
        g_State.tearing = true;
    factory5->Release();
}
} // namespace

// Expects the empty state, because each step overwrites its field without releasing an earlier
// value; call ShutdownD3D12 before starting again.
bool InitializeD3D12()
{
    const D3DSystemModules& modules = GetD3DSystemModules();
    g_State.d3d12Module = modules.loadLibrary("d3d12.dll");
    if (g_State.d3d12Module == nullptr)
        return Fail("d3d12: no D3D12 installed.\n");
    ConsolePrintf("d3d12: loaded!\n");
    g_State.dxgiModule = modules.loadLibrary("dxgi.dll");
    if (g_State.dxgiModule == nullptr)
        return Fail("d3d12: could not load dxgi.dll.\n");

    // Has to come before the device is created, since turning the layer on afterwards removes an
    // existing device. It also precedes the factory, whose creation flag depends on debugLayer.
    // EnableD3D12DebugLayer does not clean up after itself, so that is done here.
    if (HasCommandLineArgument("force-d3d12-debug") && !EnableD3D12DebugLayer())
    {
        ShutdownD3D12();
        return false;
    }

    auto createFactory = reinterpret_cast<d3d11::CreateDxgiFactory2Function>(
        modules.getProcAddress(g_State.dxgiModule, "CreateDXGIFactory2"));
    if (createFactory == nullptr)
        return Fail("d3d12: CreateDXGIFactory not found.\n");
    void* factory = nullptr;
    d3d12::HResult hr =
        createFactory(g_State.debugLayer ? d3d11::kCreateFactoryDebug : 0u, d3d11::kIidDxgiFactory4, &factory);
    if (!d3d12::Succeeded(hr) || factory == nullptr)
        return Fail("d3d12: could not create a DXGI factory (0x%08x).\n", hr);
    g_State.factory = static_cast<d3d11::DxgiFactory4*>(factory);

    if (!ChooseAdapter())
        return false;

    auto createDevice =
        reinterpret_cast<d3d12::CreateDeviceFunction>(modules.getProcAddress(g_State.d3d12Module, "D3D12CreateDevice"));
    if (createDevice == nullptr)
        return Fail("d3d12: D3D12CreateDevice not found.\n");
    void* device = nullptr;
    // 11.0 is the least level accepted, not the level reported later; QueryFeatureLevel finds the
    // real one.
    hr = createDevice(g_State.adapter, d3d12::kFeatureLevel11_0, d3d12::kIidDevice, &device);
    if (!d3d12::Succeeded(hr) || device == nullptr)
        return Fail("d3d12: failed to create D3D12 device (0x%08x).\n", hr);
    g_State.device = static_cast<d3d12::Device*>(device);

    // Applied after ChooseAdapter because the video memory reservation is made on the adapter.
    // These values replace settings stored before the start-up.
    const D3D12MemorySettings settings = {64 * kMiB, 64 * kMiB, 128 * kMiB};
    SetD3D12MemorySettings(&settings);

    if (g_State.debugLayer)
    {
        g_State.debugDevice = Query<d3d12::DebugDevice>(g_State.device, d3d12::kIidDebugDevice, &hr);
        if (g_State.debugDevice == nullptr)
            return Fail("d3d12: failed to create a debug device (0x%08x).\n", hr);
    }

    g_State.serializer = reinterpret_cast<d3d12::SerializeRootSignatureFunction>(
        modules.getProcAddress(g_State.d3d12Module, "D3D12SerializeRootSignature"));
    if (g_State.serializer == nullptr)
        return Fail("d3d12: D3D12SerializeRootSignature not found.\n");

    // A queue that cannot be made fails the start-up like every other step.
    g_State.directQueue = CreateQueue(d3d12::kCommandListDirect, &hr);
    if (g_State.directQueue == nullptr)
        return Fail("d3d12: could not create a command queue (0x%08x).\n", hr);
    g_State.copyQueue = CreateQueue(d3d12::kCommandListCopy, &hr);
    if (g_State.copyQueue == nullptr)
        return Fail("d3d12: could not create a command queue (0x%08x).\n", hr);

    // Heap types 0 to 3 are the resource view, sampler, render target and depth-stencil heaps.
    for (uint32_t type = 0; type < 4; ++type)
        D3D12DescriptorIncrement[type] = g_State.device->GetDescriptorHandleIncrementSize(type);

    d3d12::FeatureDataOptions options = {};
    // CheckFeatureSupport rejects a record whose size is not the expected one, so a change in its
    // layout is caught while compiling.
    static_assert(sizeof(options) == 60, "the options record is 60 bytes");
    hr = g_State.device->CheckFeatureSupport(d3d12::kFeatureOptions, &options, sizeof(options));
    if (!d3d12::Succeeded(hr))
        return Fail("d3d12: failed to check D3D12 feature support (0x%08x).\n", hr);
    g_State.resourceBindingTier = options.resourceBindingTier;

    // The last three steps return nothing and cannot fail the start-up: each falls back to a
    // default or does nothing.
    QueryFeatureLevel();
    FilterD3D12DebugMessages(g_State.device);
    QueryTearing();
    return true;
}

// Releases the queues and the debug device before the device, and the output and adapter before
// the factory. It also runs after a partial start, when the later pointers are still null.
void ShutdownD3D12()
{
    d3d12::ReleaseAndNull(g_State.copyQueue);
    d3d12::ReleaseAndNull(g_State.directQueue);
    d3d12::ReleaseAndNull(g_State.debugDevice);
    d3d12::ReleaseAndNull(g_State.device);
    d3d11::ReleaseAndNull(g_State.output);
    d3d11::ReleaseAndNull(g_State.adapter);
    d3d11::ReleaseAndNull(g_State.factory);
    // The module hooks have no unload: the libraries are forgotten and loaded
    // again by the next start-up.
    g_State = D3D12State();
    for (uint32_t& increment : D3D12DescriptorIncrement)
        increment = 0;
}

// Needs d3d12Module to be loaded. On failure it only prints and returns false, leaving the cleanup
// to the caller.
bool EnableD3D12DebugLayer()
{
    auto getDebug = reinterpret_cast<d3d12::GetDebugInterfaceFunction>(
        GetD3DSystemModules().getProcAddress(g_State.d3d12Module, "D3D12GetDebugInterface"));
    if (getDebug == nullptr)
    {
        ConsolePrintf("d3d12: D3D12GetDebugInterface not found.\n");
        return false;
    }
    void* debug = nullptr;
    const d3d12::HResult hr = getDebug(d3d12::kIidDebug, &debug);
    if (!d3d12::Succeeded(hr) || debug == nullptr)
    {
        ConsolePrintf("d3d12: could not get the debug interface (0x%08x).\n", static_cast<uint32_t>(hr));
        return false;
    }
    static_cast<d3d12::Debug*>(debug)->EnableDebugLayer();
    // The interface is needed only for the call; the layer stays on after its release.
    static_cast<d3d12::Debug*>(debug)->Release();
    // Set only once the layer is on, as the debug factory flag and the debug device query both
    // follow it.
    g_State.debugLayer = true;
    return true;
}

// Walks the adapters in order and releases those it passes: index 2 releases adapters 0 and 1 and
// returns the third. The caller owns the returned reference. Enumeration fails past the last
// adapter, so too large an index gives null.
d3d11::DxgiAdapter* FindDXGIAdapter(d3d11::DxgiFactory* factory, uint32_t index)
{
    for (uint32_t i = 0;; ++i)
    {
        d3d11::DxgiAdapter* adapter = nullptr;
        if (!d3d11::Succeeded(factory->EnumAdapters(i, &adapter)) || adapter == nullptr)
            return nullptr;
        if (i == index)
            return adapter;
        adapter->Release();
    }
}

d3d11::DxgiOutput* FindDXGIOutput(d3d11::DxgiAdapter* adapter, uint32_t index)
{
    // Index 0 stands for no particular output. Other values count from zero in the enumeration, so
    // 1 returns the second output, with a reference the caller owns.
    if (index == 0)
        return nullptr;
    for (uint32_t i = 0;; ++i)
    {
        d3d11::DxgiOutput* output = nullptr;
        if (!d3d11::Succeeded(adapter->EnumOutputs(i, &output)) || output == nullptr)
            return nullptr;
        if (i == index)
            return output;
        output->Release();
    }
}

void FilterD3D12DebugMessages(d3d12::Device* device)
{
    // The device offers this interface only with the debug layer on, so in a normal run the
    // function ends here.
    d3d12::InfoQueue* queue = Query<d3d12::InfoQueue>(device, d3d12::kIidInfoQueue);
    if (queue == nullptr)
        return;
    InfoQueueFilter filter = {};
    // Must equal the number of entries in kD3D12DeniedMessages. The allow list stays empty, so
    // messages not denied are still stored.
    filter.deny.idCount = 3;
    filter.deny.ids = kD3D12DeniedMessages;
    queue->AddStorageFilterEntries(&filter);
    queue->Release();
}

// Null changes nothing. Without an adapter the settings are only stored and no reservation is
// requested.
void SetD3D12MemorySettings(const D3D12MemorySettings* settings)
{
    if (settings == nullptr)
        return;
    g_State.memory = *settings;
    if (g_State.adapter != nullptr)
        g_State.adapter->SetVideoMemoryReservation(0, d3d11::kMemorySegmentGroupLocal,
                                                   settings->videoMemoryReservation);
}

const D3D12MemorySettings& GetD3D12MemorySettings()
{
    // A reference to the live settings: a later SetD3D12MemorySettings or ShutdownD3D12 changes
    // what it shows.
    return g_State.memory;
}

d3d12::Device* GetD3D12Device()
{
    return g_State.device;
}
d3d12::CommandQueue* GetD3D12DirectQueue()
{
    return g_State.directQueue;
}
d3d12::CommandQueue* GetD3D12CopyQueue()
{
    return g_State.copyQueue;
}
int32_t GetD3D12FeatureLevel()
{
    // Zero until QueryFeatureLevel has run.
    return g_State.featureLevel;
}
uint32_t GetD3D12ResourceBindingTier()
{
    return g_State.resourceBindingTier;
}
d3d11::DxgiFactory4* GetDXGIFactory()
{
    return g_State.factory;
}
d3d11::DxgiAdapter3* GetDXGIAdapter()
{
    return g_State.adapter;
}
d3d11::DxgiOutput* GetDXGIOutput()
{
    // Null unless a positive "adapter" option named an existing output; with WARP it is null too.
    return g_State.output;
}
d3d12::SerializeRootSignatureFunction GetD3D12RootSignatureSerializer()
{
    // Valid only while the start-up stands; ShutdownD3D12 sets it back to null.
    return g_State.serializer;
}
bool IsD3D12Warp()
{
    return g_State.warp;
}
bool IsTearingSupported()
{
    return g_State.tearing;
}
bool IsD3D12DebugLayerEnabled()
{
    return g_State.debugLayer;
}
} // namespace d3d12backend
