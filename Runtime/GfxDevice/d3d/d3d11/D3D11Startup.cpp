/*
 * Brings up the process's single Direct3D 11 device and keeps what start-up obtains in one
 * file-local record. InitializeD3D11 drives the sequence: libraries, DXGI factory, adapter and
 * output, device and context, then the optional interfaces. Later steps read what earlier ones
 * stored in the record, so the order matters. A failing step hands over to CleanupD3D11Device,
 * which releases the objects but keeps the library handles for the next attempt. The adapter,
 * output and device pointers returned from the record are borrowed; GetDXGIAdapterByIndex gives
 * its caller a reference instead.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"

namespace
{
// Owns one reference to each non-null interface in it. Code outside this file sees it as const
// through GetD3D11Globals, so changes go through the functions here.
D3D11Globals g_D3D11;

// Replaces `into` with the requested interface of `from`. The old reference goes first, so a null
// source or an unsupported interface leaves `into` null rather than stale. A successful
// QueryInterface has already added the reference that the record then owns.
template<class Interface>
void QueryInto(d3d11::Unknown* from, const d3d11::InterfaceId& id, Interface*& into)
{
    ReleaseAndNull(into);
    if (from == nullptr)
        return;
    void* found = nullptr;
    if (d3d11::Succeeded(from->QueryInterface(id, &found)))
        into = static_cast<Interface*>(static_cast<d3d11::Unknown*>(found));
}

// The value of the player's "adapter" option (0 when absent or not a number).
int32_t PlayerAdapterOption()
{
    const char* value = GetFirstValueForCommandLineArgument("adapter");
    return static_cast<int32_t>(std::strtol(value, nullptr, 10));
}
} // namespace

const D3D11Globals& GetD3D11Globals()
{
    return g_D3D11;
}

d3d11::HResult LoadD3D11Libraries()
{
    const D3DSystemModules& modules = GetD3DSystemModules();
    if (g_D3D11.d3d11Module == nullptr)
    {
        g_D3D11.d3d11Module = modules.loadLibrary("d3d11.dll");
        if (g_D3D11.d3d11Module == nullptr)
        {
            // The doubled letter is the text players and tools know.
            ConsolePrintf("d3d11: could not load dd3d11.dll, probably D3D11 is not installed.\n");
            return d3d11::kCantLoadLibrary;
        }
    }
    if (g_D3D11.dxgiModule == nullptr)
    {
        g_D3D11.dxgiModule = modules.loadLibrary("dxgi.dll");
        if (g_D3D11.dxgiModule == nullptr)
        {
            ConsolePrintf("d3d11: could not load dxgi.dll.\n");
            return d3d11::kCantLoadLibrary;
        }
    }
    return d3d11::kOk;
}

// Needs dxgiModule from LoadD3D11Libraries. An existing factory is reused, which lets both
// InitializeD3D11 and GetDXGIAdapterByIndex call this freely.
d3d11::HResult InitDXGIFactory()
{
    if (g_D3D11.factory != nullptr)
        return d3d11::kOk;
    const D3DSystemModules& modules = GetD3DSystemModules();
    // CreateDXGIFactory1 came later than CreateDXGIFactory, so a system with an older DXGI has
    // just the second. Both take the same arguments, hence the one function type for either entry.
    void* entry = modules.getProcAddress(g_D3D11.dxgiModule, "CreateDXGIFactory1");
    if (entry == nullptr)
    {
        ConsolePrintf("d3d11: CreateDXGIFactory1(...) not found, fallbacking to CreateDXGIFactory(...).\n");
        entry = modules.getProcAddress(g_D3D11.dxgiModule, "CreateDXGIFactory");
        if (entry == nullptr)
        {
            ConsolePrintf("d3d11: CreateDXGIFactory(...) not found.\n");
            return d3d11::kFail;
        }
    }
    void* factory = nullptr;
    const d3d11::HResult result =
        reinterpret_cast<d3d11::CreateFactoryFunction>(entry)(d3d11::kIidDxgiFactory, &factory);
    if (d3d11::Succeeded(result))
        g_D3D11.factory = static_cast<d3d11::DxgiFactory*>(static_cast<d3d11::Unknown*>(factory));
    return result;
}

// The single-threaded flag is on by default. It removes the runtime's own locking, so device calls
// must not overlap between threads unless the option turns it off.
uint32_t GetD3D11CreationFlags()
{
    uint32_t flags = 0;
    if (!HasCommandLineArgument("force-d3d11-no-singlethreaded"))
        flags |= d3d11::kCreateDeviceSingleThreaded;
    if (HasCommandLineArgument("force-d3d11-nothreads"))
        flags |= d3d11::kCreateDevicePreventInternalThreadingOptimizations;
    return flags;
}

int32_t GetD3D11DriverType()
{
    return HasCommandLineArgument("force-driver-type-warp") ? d3d11::kDriverTypeWarp : d3d11::kDriverTypeHardware;
}

// Walks the factory's adapters until one matches and stores it in the record, which owns the
// reference; the returned pointer is borrowed. For WARP, or without a factory, the walk is
// skipped, the driver type stays as given and the stored adapter becomes null.
d3d11::DxgiAdapter* ChooseD3D11Adapter(int32_t& driverType)
{
    d3d11::DxgiAdapter* adapter = nullptr;
    if (driverType != d3d11::kDriverTypeWarp && g_D3D11.factory != nullptr)
    {
        // The headset's adapter when the VR module names one, else the
        // "gpu" option's adapter.
        VRModuleInterface* vr = GetVRModuleInterface();
        const uint64_t* luid = vr != nullptr ? vr->GetAdapterLuid() : nullptr;
        const bool byLuid = luid != nullptr;
        // The 64-bit identifier is split to fit the two halves of the DXGI one: 0x0000000200000001
        // gives low part 1 and high part 2.
        const uint32_t lowPart = byLuid ? static_cast<uint32_t>(*luid) : 0;
        const int32_t highPart = byLuid ? static_cast<int32_t>(*luid >> 32) : 0;
        // A negative index turns into a huge unsigned number that no adapter reaches, so the
        // search ends with none and the default hardware adapter is used.
        const uint32_t wanted = static_cast<uint32_t>(GetGfxDeviceArgs().gpuIndex);
        for (uint32_t index = 0;; ++index)
        {
            d3d11::DxgiAdapter* candidate = nullptr;
            if (!d3d11::Succeeded(g_D3D11.factory->EnumAdapters(index, &candidate)) || candidate == nullptr)
                break;
            d3d11::AdapterDesc desc;
            const bool match = byLuid ? d3d11::Succeeded(candidate->GetDesc(&desc)) &&
                                            desc.adapterLuid.lowPart == lowPart && desc.adapterLuid.highPart == highPart
                                      : index == wanted;
            if (match)
            {
                adapter = candidate;
                break;
            }
            // EnumAdapters adds a reference to each candidate; those passed over are released
            // here, while the match leaves the loop with its reference kept.
            candidate->Release();
        }
        // D3D11CreateDevice rejects an explicit adapter combined with the hardware driver type, so
        // a found adapter needs the unknown type. Without one, the hardware type lets the system
        // pick.
        driverType = adapter != nullptr ? d3d11::kDriverTypeUnknown : d3d11::kDriverTypeHardware;
    }
    ReleaseAndNull(g_D3D11.adapter);
    g_D3D11.adapter = adapter;
    return adapter;
}

// Index 0 and negative values mean no particular output and store null. Index 1 selects the
// adapter's second output, since the enumeration counts from zero. An index past the last output
// also yields null.
d3d11::DxgiOutput* GetAdapterOutput(int32_t index, d3d11::DxgiAdapter* adapter)
{
    d3d11::DxgiOutput* output = nullptr;
    if (index > 0 && adapter != nullptr)
    {
        for (int32_t i = 0;; ++i)
        {
            d3d11::DxgiOutput* candidate = nullptr;
            if (!d3d11::Succeeded(adapter->EnumOutputs(static_cast<uint32_t>(i), &candidate)) || candidate == nullptr)
                break;
            if (i == index)
            {
                output = candidate;
                break;
            }
            candidate->Release();
        }
    }
    ReleaseAndNull(g_D3D11.output);
    g_D3D11.output = output;
    return output;
}

// D3D11CreateDevice takes the first level it can support, so the order is the preference. With
// nothing forced and allow11_1 set, the list is 11.1, 11.0, 10.1, 10.0. Forcing 10.0 gives 10.0,
// 11.0, 10.1, 10.0: the forced level is tried first and the others remain as fallbacks.
std::vector<int32_t> BuildD3D11FeatureLevelList(bool allow11_1)
{
    const GfxDeviceArgs& args = GetGfxDeviceArgs();
    std::vector<int32_t> levels;
    if (args.forceFeatureLevel10_0)
        levels.push_back(d3d11::kFeatureLevel10_0);
    if (args.forceFeatureLevel10_1)
        levels.push_back(d3d11::kFeatureLevel10_1);
    if (args.forceFeatureLevel11_0)
        levels.push_back(d3d11::kFeatureLevel11_0);
    if (args.forceFeatureLevel11_1)
        levels.push_back(d3d11::kFeatureLevel11_1);
    if (levels.empty() && allow11_1)
        levels.push_back(d3d11::kFeatureLevel11_1);
    levels.push_back(d3d11::kFeatureLevel11_0);
    levels.push_back(d3d11::kFeatureLevel10_1);
    levels.push_back(d3d11::kFeatureLevel10_0);
    return levels;
}

// Creates on the adapter that ChooseD3D11Adapter stored, so that must run first, with the driver
// type it rewrote. An existing device makes the call fail rather than be replaced.
d3d11::HResult CreateD3D11DeviceAndContext(int32_t driverType, uint32_t flags, bool allow11_1, int32_t* level)
{
    void* entry = GetD3DSystemModules().getProcAddress(g_D3D11.d3d11Module, "D3D11CreateDevice");
    if (entry == nullptr)
    {
        ConsolePrintf("d3d11: D3D11CreateDevice(...) not found.\n");
        return d3d11::kFail;
    }
    const d3d11::CreateDeviceFunction create = reinterpret_cast<d3d11::CreateDeviceFunction>(entry);
    const std::vector<int32_t> levels = BuildD3D11FeatureLevelList(allow11_1);
    if (g_D3D11.device != nullptr)
        return d3d11::kFail;
    const uint32_t count = static_cast<uint32_t>(levels.size());
    if (driverType != d3d11::kDriverTypeWarp)
    {
        const d3d11::HResult result = create(g_D3D11.adapter, driverType, nullptr, flags, levels.data(), count,
                                             d3d11::kSdkVersion, &g_D3D11.device, level, &g_D3D11.context);
        // Outside batch mode the hardware result is final, failure included. In batch mode a
        // missing device falls through to WARP below, where a requested WARP driver type arrives
        // directly.
        if (g_D3D11.device != nullptr || !IsBatchMode())
            return result;
    }
    // WARP takes no adapter, so the chosen adapter and its output are dropped before the creation.
    ReleaseAndNull(g_D3D11.adapter);
    ReleaseAndNull(g_D3D11.output);
    ReleaseAndNull(g_D3D11.context);
    ReleaseAndNull(g_D3D11.device);
    const d3d11::HResult result = create(nullptr, d3d11::kDriverTypeWarp, nullptr, flags, levels.data(), count,
                                         d3d11::kSdkVersion, &g_D3D11.device, level, &g_D3D11.context);
    g_D3D11.usesWarp = d3d11::Succeeded(result);
    return result;
}

// Reports success even when interfaces are missing, because they depend on the installed runtime.
// Users test the pointers: a null factory2, for instance, sends swap-chain creation down the older
// path.
d3d11::HResult QueryD3D11Interfaces()
{
    QueryInto(g_D3D11.device, d3d11::kIidDevice1, g_D3D11.device1);
    QueryInto(g_D3D11.device, d3d11::kIidDevice2, g_D3D11.device2);
    QueryInto(g_D3D11.context, d3d11::kIidDeviceContext1, g_D3D11.context1);
    QueryInto(g_D3D11.context, d3d11::kIidDeviceContext2, g_D3D11.context2);
    QueryInto(g_D3D11.factory, d3d11::kIidDxgiFactory2, g_D3D11.factory2);
    QueryInto(g_D3D11.device, d3d11::kIidDxgiDevice3, g_D3D11.dxgiDevice3);
    return d3d11::kOk;
}

void CleanupD3D11Device()
{
    // ClearState drops the references that the pipeline bindings hold, and Flush lets the driver
    // carry out destruction it has deferred. Both need the context, so they come before the
    // releases.
    if (g_D3D11.context != nullptr)
    {
        g_D3D11.context->ClearState();
        g_D3D11.context->Flush();
    }
    ReleaseAndNull(g_D3D11.output);
    ReleaseAndNull(g_D3D11.adapter);
    ReleaseAndNull(g_D3D11.device);
    ReleaseAndNull(g_D3D11.device1);
    ReleaseAndNull(g_D3D11.device2);
    ReleaseAndNull(g_D3D11.dxgiDevice3);
    ReleaseAndNull(g_D3D11.context);
    ReleaseAndNull(g_D3D11.context1);
    ReleaseAndNull(g_D3D11.context2);
    ReleaseAndNull(g_D3D11.factory);
    ReleaseAndNull(g_D3D11.factory2);
    g_D3D11.featureLevel = 0;
    g_D3D11.usesWarp = false;
}

bool InitializeD3D11()
{
    d3d11::HResult result = LoadD3D11Libraries();
    if (!d3d11::Succeeded(result))
    {
        ConsolePrintf("d3d11: failed to load directx dlls (%x).\n", static_cast<uint32_t>(result));
        CleanupD3D11Device();
        return false;
    }
    result = InitDXGIFactory();
    if (!d3d11::Succeeded(result))
    {
        ConsolePrintf("d3d11: failed to create factory (%x).\n", static_cast<uint32_t>(result));
        CleanupD3D11Device();
        return false;
    }
    const uint32_t flags = GetD3D11CreationFlags();
    int32_t driverType = GetD3D11DriverType();
    d3d11::DxgiAdapter* adapter = ChooseD3D11Adapter(driverType);
    GetAdapterOutput(PlayerAdapterOption(), adapter);
    int32_t level = 0;
    result = CreateD3D11DeviceAndContext(driverType, flags, true, &level);
    // A runtime that knows nothing of level 11.1 rejects the whole list as an invalid argument
    // instead of skipping the entry, so the creation is repeated with allow11_1 off.
    if (result == d3d11::kInvalidArg)
    {
        ConsolePrintf("d3d11: D3D_FEATURE_LEVEL_11_1 not-recognized (only 11.0 runtime installed?)\n");
        result = CreateD3D11DeviceAndContext(driverType, flags, false, &level);
    }
    if (!d3d11::Succeeded(result))
    {
        ConsolePrintf("d3d11: failed to create device and context (%x).\n", static_cast<uint32_t>(result));
        CleanupD3D11Device();
        return false;
    }
    g_D3D11.featureLevel = level;
    QueryD3D11Interfaces();
    return true;
}

void SetD3D11DebugName(d3d11::Unknown* object, const char* format, ...)
{
    if (object == nullptr)
        return;
    // Names longer than 127 characters are cut by vsnprintf, which still terminates the text. The
    // length passed on excludes the terminator.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    object->SetPrivateData(d3d11::kDebugObjectName, 0, nullptr);
    object->SetPrivateData(d3d11::kDebugObjectName, static_cast<uint32_t>(std::strlen(text)), text);
}

// Drops the handles without unloading anything. The factory and device are untouched, so they need
// CleanupD3D11Device of their own.
void ForgetD3D11Libraries()
{
    g_D3D11.d3d11Module = nullptr;
    g_D3D11.dxgiModule = nullptr;
}

d3d11::Device* GetD3D11Device()
{
    return g_D3D11.device;
}

// Creates the factory when there is none yet and leaves it in the record for later users. The
// libraries must already be loaded.
d3d11::DxgiAdapter* GetDXGIAdapterByIndex(uint32_t index)
{
    if (!d3d11::Succeeded(InitDXGIFactory()))
        return nullptr;
    d3d11::DxgiAdapter* adapter = nullptr;
    if (!d3d11::Succeeded(g_D3D11.factory->EnumAdapters(index, &adapter)))
        return nullptr;
    return adapter;
}
