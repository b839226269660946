/*
 * Brings up Direct3D 9 in one process-wide record and works out which display set-ups the adapter
 * offers. InitializeD3D9 fills that record in a fixed order: library, Direct3D object, adapter,
 * then the combinations that D3D9DeviceInfo enumerates by reading the adapter and device type back
 * from the record. ChoosePresentParams later scores those combinations without asking Direct3D
 * again. The back-buffer functions work on the same record, and CleanupD3D9 drops the object
 * before the library handle. A second global holds the platform hooks, with a default in place of
 * each one not supplied.
 */
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"

namespace
{
// Holds raw pointers that nothing frees by itself: info is deleted in CleanupD3D9 or replaced in
// InitializeD3D9, while the device and its surfaces go in DestroyD3D9Device.
D3D9Globals g_D3D9;

void* NoWindow()
{
    return nullptr;
}
void DefaultWindowSize(int32_t* width, int32_t* height)
{
    *width = 640;
    *height = 480;
}
int32_t NoVideoMemory(void*, const char** method)
{
    *method = "";
    return 0;
}
void LogEndProcess(const char* reason)
{
    // The reason is an argument and not the format string, so a percent sign in it is printed as
    // it stands.
    ORVEX_ERROR("%s", reason);
}
// Leaves the output record untouched, so a caller may read it only after a true result.
bool NoDisplay(int32_t, D3D9DisplayInfo*)
{
    return false;
}
void* NoDisplayWindow(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return nullptr;
}
void NoWindowCall(void*) {}
// The initialisers are positional and must follow the member order of D3D9PlatformHooks. The two
// NoWindowCall entries fill showDisplayWindow and destroyDisplayWindow.
const D3D9PlatformHooks kDefaultHooks = {&NoWindow,  &DefaultWindowSize, &NoVideoMemory, &LogEndProcess,
                                         &NoDisplay, &NoDisplayWindow,   &NoWindowCall,  &NoWindowCall};
// No member is ever null: it starts as a full copy of the defaults, and SetD3D9PlatformHooks skips
// null members. Callers can therefore call through it without a test.
D3D9PlatformHooks g_Hooks = kDefaultHooks;

void Unload()
{
    // The module table keeps a loaded module until the process ends; forgetting
    // the handle is what unloading means to the back end.
    g_D3D9.library = nullptr;
}

// A missing option gives 0, and so does text that does not start with a number, because strtol
// then returns 0. A negative number is passed on, and InitializeD3D9 turns it into adapter 0.
int32_t AdapterOption()
{
    const char* value = GetFirstValueForCommandLineArgument("adapter");
    return value == nullptr ? 0 : static_cast<int32_t>(std::strtol(value, nullptr, 10));
}

// Maps a format with unused bits to the one of the same layout that has alpha there; other formats
// come back unchanged. ChoosePresentParams uses it to recognise the back buffer that pairs with an
// adapter format, such as A8R8G8B8 with X8R8G8B8.
uint32_t AlphaVariant(uint32_t format)
{
    switch (format)
    {
    case d3d9::kFmtX8R8G8B8:
        return d3d9::kFmtA8R8G8B8;
    case d3d9::kFmtX4R4G4B4:
        return d3d9::kFmtA4R4G4B4;
    case d3d9::kFmtX1R5G5B5:
        return d3d9::kFmtA1R5G5B5;
    default:
        return format;
    }
}

bool HasAlpha(uint32_t format)
{
    switch (format)
    {
    case d3d9::kFmtA8R8G8B8:
    case d3d9::kFmtA1R5G5B5:
    case d3d9::kFmtA4R4G4B4:
    case d3d9::kFmtA8R3G3B2:
    case d3d9::kFmtA2B10G10R10:
    case d3d9::kFmtA2R10G10B10:
        return true;
    default:
        return false;
    }
}
} // namespace

D3D9Globals& GetD3D9Globals()
{
    return g_D3D9;
}

void SetD3D9PlatformHooks(const D3D9PlatformHooks* hooks)
{
    // Starting from the defaults means a hook from an earlier call does not survive when the new
    // record leaves that member null.
    g_Hooks = kDefaultHooks;
    if (hooks == nullptr)
        return;
    // Generic because each member has its own function pointer type; a null source leaves the
    // default in place.
    const auto take = [](auto& into, auto from)
    {
        if (from != nullptr)
            into = from;
    };
    take(g_Hooks.mainWindow, hooks->mainWindow);
    take(g_Hooks.mainWindowSize, hooks->mainWindowSize);
    take(g_Hooks.videoMemoryMB, hooks->videoMemoryMB);
    take(g_Hooks.endProcess, hooks->endProcess);
    take(g_Hooks.displayInfo, hooks->displayInfo);
    take(g_Hooks.createDisplayWindow, hooks->createDisplayWindow);
    take(g_Hooks.showDisplayWindow, hooks->showDisplayWindow);
    take(g_Hooks.destroyDisplayWindow, hooks->destroyDisplayWindow);
}

// Refers to the live record, so a reference that is kept sees the hooks of a later
// SetD3D9PlatformHooks call.
const D3D9PlatformHooks& GetD3D9PlatformHooks()
{
    return g_Hooks;
}

const char* GetD3D9ErrorString(d3d9::HResult result)
{
    static const struct
    {
        uint32_t code;
        const char* text;
    } kErrors[] = {
        {0x0876086F, "no mipmap autogen"},
        {0x88760818, "wrong texture format"},
        {0x88760819, "unsupported color op"},
        {0x8876081A, "unsupported color arg"},
        {0x8876081B, "unsupported alpha op"},
        {0x8876081C, "unsupported alpha arg"},
        {0x8876081D, "too many texture operations"},
        {0x8876081E, "conflicting texture filters"},
        {0x8876081F, "unsupported factor value"},
        {0x88760821, "conflicting render states"},
        {0x88760822, "unsupported texture filter"},
        {0x88760826, "conflicting texture palettes"},
        {0x88760827, "internal driver error"},
        {0x88760866, "requested item not found"},
        {0x88760867, "more data than fits into buffer"},
        {0x88760868, "device lost"},
        {0x88760869, "device not reset"},
        {0x8876086A, "queried technique not available"},
        {0x8876017C, "out of VRAM"},
        {0x8876086B, "invalid device"},
        {0x8876086C, "invalid call"},
        {0x8876086D, "driver invalid call"},
        {0x8876021C, "was still drawing"},
        {0x00000000, "S_OK"},
        {0x80004005, "E_FAIL"},
        {0x80070057, "E_INVALIDARG"},
        {0x8007000E, "out of memory"},
    };
    // Failure codes are negative as signed values, so the comparison with the hexadecimal table is
    // made on the unsigned bits.
    const uint32_t code = static_cast<uint32_t>(result);
    for (const auto& entry : kErrors)
    {
        if (entry.code == code)
            return entry.text;
    }
    // One buffer per thread: a text stays valid while another thread formats.
    thread_local char unknown[48];
    // The longest text is 22 characters, 8 hex digits and the terminator, 31 bytes in all, which
    // fits the 48-byte buffer.
    std::snprintf(unknown, sizeof(unknown), "unknown error, code 0x%X", code);
    return unknown;
}

int32_t GetD3D9FormatBits(uint32_t format)
{
    switch (format)
    {
    case 0:
    case d3d9::kFmtNULL:
        return 0;
    case 20: // R8G8B8 counts as its 32-bit kin
    case d3d9::kFmtA8R8G8B8:
    case d3d9::kFmtX8R8G8B8:
    case d3d9::kFmtA2B10G10R10:
    case 32: // A8B8G8R8
    case d3d9::kFmtA2R10G10B10:
    case d3d9::kFmtD24S8:
    case d3d9::kFmtD24X8:
    case d3d9::kFmtD24X4S4:
    case d3d9::kFmtG16R16F:
    case d3d9::kFmtR32F:
    case d3d9::kFmtINTZ:
        return 32;
    case d3d9::kFmtR5G6B5:
    case d3d9::kFmtX1R5G5B5:
    case d3d9::kFmtA1R5G5B5:
    case d3d9::kFmtA4R4G4B4:
    case d3d9::kFmtX4R4G4B4:
    case d3d9::kFmtA8L8:
    case 70: // D16_LOCKABLE
    case d3d9::kFmtD15S1:
    case d3d9::kFmtD16:
    case d3d9::kFmtL16:
    case d3d9::kFmtR16F:
    case d3d9::kFmtDF16:
        return 16;
    case d3d9::kFmtA8:
    case d3d9::kFmtL8:
    // Block formats count their average per pixel: DXT3 and DXT5 store a 4 x 4 block in 16 bytes,
    // so 128 bits over 16 pixels give 8.
    case d3d9::kFmtDXT3:
    case d3d9::kFmtDXT5:
        return 8;
    case d3d9::kFmtA16B16G16R16F:
    case d3d9::kFmtG32R32F:
        return 64;
    case d3d9::kFmtA32B32G32R32F:
        return 128;
    // A DXT1 block takes 8 bytes, so 64 bits over 16 pixels give 4.
    case d3d9::kFmtDXT1:
        return 4;
    default:
        ORVEX_ERROR("Unknown D3D format %x", format);
        return 32;
    }
}

// Needs g_D3D9.adapter and g_D3D9.deviceType to be set already. Returns false when the caps cannot
// be read or when no combination is left, and then the lists may be partly filled.
bool D3D9DeviceInfo::Enumerate(d3d9::Direct3D* d3d)
{
    static const uint32_t kCandidates[] = {d3d9::kFmtX8R8G8B8, d3d9::kFmtX1R5G5B5, d3d9::kFmtR5G6B5,
                                           d3d9::kFmtA2R10G10B10};
    const uint32_t adapter = g_D3D9.adapter;
    adapterFormats.clear();
    combos.clear();
    bool haveDefault = false;
    defaultAdapterFormat = d3d9::kFmtX8R8G8B8;
    for (const uint32_t candidate : kCandidates)
    {
        const uint32_t count = d3d->GetAdapterModeCount(adapter, candidate);
        for (uint32_t m = 0; m < count; ++m)
        {
            d3d9::DisplayMode mode;
            if (!d3d9::Succeeded(d3d->EnumAdapterModes(adapter, candidate, m, &mode)))
                continue;
            // Drops modes below 512 x 384 and the 8-bit colour formats: 640 x 480 stays, while 640
            // x 350 fails on its height.
            if (mode.width < 512 || mode.height < 384 || mode.format == d3d9::kFmtR3G3B2 ||
                mode.format == d3d9::kFmtA8R3G3B2)
                continue;
            // Many modes share one format, so each format is stored once; otherwise
            // BuildDeviceCombos would repeat its checks for every resolution.
            bool known = false;
            for (const uint32_t format : adapterFormats)
                known = known || format == mode.format;
            if (!known)
                adapterFormats.push_back(mode.format);
            // The first candidate with an accepted mode becomes the default, so the order of
            // kCandidates is an order of preference. With no accepted mode X8R8G8B8 remains.
            if (!haveDefault)
            {
                defaultAdapterFormat = candidate;
                haveDefault = true;
            }
        }
    }
    // Must come before BuildDeviceCombos, which copies the presentation intervals from caps into
    // each combination.
    if (!d3d9::Succeeded(d3d->GetDeviceCaps(adapter, g_D3D9.deviceType, &caps)))
        return false;
    BuildDeviceCombos(d3d);
    return !combos.empty();
}

// Tries each adapter format with six back-buffer formats, full screen and windowed, so at most 12
// combinations a format. It only appends; Enumerate has emptied the list before.
void D3D9DeviceInfo::BuildDeviceCombos(d3d9::Direct3D* d3d)
{
    static const uint32_t kBackBufferFormats[] = {d3d9::kFmtA8R8G8B8, d3d9::kFmtX8R8G8B8, d3d9::kFmtA2R10G10B10,
                                                  d3d9::kFmtR5G6B5,   d3d9::kFmtA1R5G5B5, d3d9::kFmtX1R5G5B5};
    // The order matters: accepted formats keep it, and ChoosePresentParams takes the first one, so
    // D24S8 wins wherever it is supported.
    static const uint32_t kDepthFormats[] = {d3d9::kFmtD24S8, d3d9::kFmtD24X8, d3d9::kFmtD24X4S4,
                                             d3d9::kFmtD16,   d3d9::kFmtD15S1, d3d9::kFmtD32};
    const uint32_t adapter = g_D3D9.adapter;
    const uint32_t type = g_D3D9.deviceType;
    for (const uint32_t adapterFormat : adapterFormats)
    {
        for (const uint32_t backBufferFormat : kBackBufferFormats)
        {
            for (const int32_t windowed : {0, 1})
            {
                if (!d3d9::Succeeded(d3d->CheckDeviceType(adapter, type, adapterFormat, backBufferFormat, windowed)))
                    continue;
                D3D9DeviceCombo combo;
                combo.adapterFormat = adapterFormat;
                combo.backBufferFormat = backBufferFormat;
                combo.windowed = static_cast<uint8_t>(windowed);
                combo.presentationIntervals = caps.presentationIntervals;
                for (const uint32_t depth : kDepthFormats)
                {
                    // Two questions are needed: whether the format can be a depth surface at all
                    // in this adapter format, and whether it can be used together with this back
                    // buffer.
                    if (d3d9::Succeeded(d3d->CheckDeviceFormat(adapter, type, adapterFormat, d3d9::kUsageDepthStencil,
                                                               d3d9::kRTypeSurface, depth)) &&
                        d3d9::Succeeded(
                            d3d->CheckDepthStencilMatch(adapter, type, adapterFormat, backBufferFormat, depth)))
                        combo.depthStencilFormats.push_back(depth);
                }
                // Skipping these keeps the rule that a stored combination has at least one depth
                // format, on which the front() call in ChoosePresentParams relies.
                if (combo.depthStencilFormats.empty())
                    continue;
                combo.multiSampleTypes.push_back(0);
                // Starts at 2 because in Direct3D 9 type 1 is the non-maskable kind and not a
                // sample count.
                for (uint32_t samples = 2; samples <= 16; ++samples)
                {
                    if (d3d9::Succeeded(d3d->CheckDeviceMultiSampleType(adapter, type, backBufferFormat, windowed,
                                                                        samples, nullptr)))
                        combo.multiSampleTypes.push_back(samples);
                }
                // The counts above were tested for the back buffer only. Depth formats are asked
                // separately here, and a refused pair is noted while both of its halves stay in
                // their lists.
                for (const uint32_t depth : combo.depthStencilFormats)
                {
                    for (const uint32_t samples : combo.multiSampleTypes)
                    {
                        if (!d3d9::Succeeded(
                                d3d->CheckDeviceMultiSampleType(adapter, type, depth, windowed, samples, nullptr)))
                            combo.conflicts.emplace_back(depth, samples);
                    }
                }
                combos.push_back(std::move(combo));
            }
        }
    }
}

// Picks the highest-scoring combination for the wanted mode and writes its formats, sampling and
// interval; the other fields of params are left as the caller set them.
void D3D9DeviceInfo::ChoosePresentParams(uint32_t desktopFormat, bool windowed, int32_t vSyncCount,
                                         d3d9::PresentParameters& params) const
{
    const D3D9DeviceCombo* best = nullptr;
    // Starts below the lowest possible score, so a combination that scores 0 is still chosen when
    // nothing better exists.
    int32_t bestScore = -1;
    for (const D3D9DeviceCombo& combo : combos)
    {
        if ((combo.windowed != 0) != windowed)
            continue;
        // A window shares the desktop's display mode, so only combinations in the desktop format
        // qualify. Full screen may change the mode, and there a match merely adds a point.
        if (windowed && combo.adapterFormat != desktopFormat)
            continue;
        // On an X8R8G8B8 desktop, an A8R8G8B8 back buffer scores 1 + 1 + 1 = 3, A2R10G10B10 scores
        // 1 + 0 + 1 = 2 and X8R8G8B8 scores 1.
        const int32_t score = (combo.adapterFormat == desktopFormat ? 1 : 0) +
                              (combo.backBufferFormat == AlphaVariant(combo.adapterFormat) ? 1 : 0) +
                              (HasAlpha(combo.backBufferFormat) ? 1 : 0);
        // The strict comparison keeps the earlier combination on a tie, so the order of building
        // decides.
        if (score > bestScore)
        {
            best = &combo;
            bestScore = score;
        }
    }
    // With no match the parameters are still filled, from the desktop format and D16, and device
    // creation gives the verdict.
    if (best == nullptr)
    {
        params.backBufferFormat = desktopFormat;
        params.autoDepthStencilFormat = d3d9::kFmtD16;
        params.multiSampleType = 0;
        params.multiSampleQuality = 0;
        params.presentationInterval = d3d9::kPresentIntervalDefault;
        return;
    }
    params.backBufferFormat = best->backBufferFormat;
    params.autoDepthStencilFormat = best->depthStencilFormats.front();
    // The first entry is 0, so the device starts without multisampling whatever else the
    // combination supports.
    params.multiSampleType = best->multiSampleTypes.front();
    params.multiSampleQuality = 0;
    // A window waits for one refresh at most, so a count of 2 is treated as 1 here.
    if (windowed && vSyncCount > 1)
        vSyncCount = 1;
    const uint32_t intervals = best->presentationIntervals;
    // A count of 2 without support for interval two falls through to interval one. A negative
    // count, or an interval the caps lack, ends at the default.
    if (vSyncCount > 1 && (intervals & d3d9::kPresentIntervalTwo) != 0)
        params.presentationInterval = d3d9::kPresentIntervalTwo;
    else if (vSyncCount > 0 && (intervals & d3d9::kPresentIntervalOne) != 0)
        params.presentationInterval = d3d9::kPresentIntervalOne;
    else if (vSyncCount == 0 && (intervals & d3d9::kPresentIntervalImmediate) != 0)
        params.presentationInterval = d3d9::kPresentIntervalImmediate;
    else
        params.presentationInterval = d3d9::kPresentIntervalDefault;
}

// Each early failure undoes what was set up before it. Only a failed enumeration leaves the
// objects in place, so the caller must run CleanupD3D9 after that one.
bool InitializeD3D9(uint32_t deviceType)
{
    // Stored first because the enumeration reads the type from the record and not from an
    // argument.
    g_D3D9.deviceType = deviceType;
    const D3DSystemModules& modules = GetD3DSystemModules();
    g_D3D9.library = modules.loadLibrary("d3d9.dll");
    if (g_D3D9.library == nullptr)
    {
        ConsolePrintf("d3d: no D3D9 installed\n");
        return false;
    }
    void* entry = modules.getProcAddress(g_D3D9.library, "Direct3DCreate9");
    if (entry == nullptr)
    {
        ConsolePrintf("d3d: Direct3DCreate9 not found\n");
        Unload();
        return false;
    }
    g_D3D9.d3d = reinterpret_cast<d3d9::CreateFunction>(entry)(d3d9::kSdkVersion);
    if (g_D3D9.d3d == nullptr)
    {
        ConsolePrintf("d3d: no 9.0c available\n");
        Unload();
        return false;
    }
    const int32_t option = AdapterOption();
    g_D3D9.adapter = option < 0 ? 0u : static_cast<uint32_t>(option);
    // An index past the last adapter falls back to the first: with two adapters, an option of 5
    // selects 0.
    if (g_D3D9.adapter >= g_D3D9.d3d->GetAdapterCount())
        g_D3D9.adapter = 0;
    d3d9::DisplayMode mode;
    const d3d9::HResult modeResult = g_D3D9.d3d->GetAdapterDisplayMode(g_D3D9.adapter, &mode);
    if (!d3d9::Succeeded(modeResult))
    {
        ConsolePrintf("d3d: failed to get adapter mode (adapter %d error 0x%08x)\n", static_cast<int>(g_D3D9.adapter),
                      static_cast<uint32_t>(modeResult));
        // The object's code lives in the library, so it is released before the handle is
        // forgotten.
        d3d9::ReleaseAndNull(g_D3D9.d3d);
        Unload();
        return false;
    }
    // Asks for a windowed device whose back buffer has the desktop's own format.
    if (!d3d9::Succeeded(g_D3D9.d3d->CheckDeviceType(g_D3D9.adapter, deviceType, mode.format, mode.format, 1)))
    {
        ConsolePrintf("d3d: no support for this device type (accelerated/ref)\n");
        d3d9::ReleaseAndNull(g_D3D9.d3d);
        Unload();
        return false;
    }
    // A repeated start replaces the earlier enumeration, so pointers into the old info must not be
    // kept across this call.
    delete g_D3D9.info;
    g_D3D9.info = new D3D9DeviceInfo();
    if (!g_D3D9.info->Enumerate(g_D3D9.d3d))
    {
        // The library and the Direct3D object stay: CleanupD3D9 releases them.
        ConsolePrintf("d3d: no video modes available\n");
        return false;
    }
    return true;
}

// Does not touch the device or its surfaces; DestroyD3D9Device is the counterpart for those.
void CleanupD3D9()
{
    delete g_D3D9.info;
    g_D3D9.info = nullptr;
    d3d9::ReleaseAndNull(g_D3D9.d3d);
    Unload();
}

void DestroyD3D9Device()
{
    // Both must be set: a device without a recorded window is left alone.
    if (g_D3D9.device == nullptr || g_D3D9.deviceWindow == nullptr)
        return;
    D3D9BackBufferSurfaces& surfaces = g_D3D9.backBuffer;
    // The surfaces belong to the device, so their references are given up before the device's own.
    d3d9::ReleaseAndNull(surfaces.presentation);
    d3d9::ReleaseAndNull(surfaces.mainColor);
    d3d9::ReleaseAndNull(surfaces.resolve);
    d3d9::ReleaseAndNull(surfaces.mainDepth);
    d3d9::ReleaseAndNull(g_D3D9.device);
    g_D3D9.deviceWindow = nullptr;
}

// The colour size and the bound depth format must be in the record before the call. The device
// must still have its swap chain's buffer as render target 0, as it has after creation or a reset.
void CreateD3D9BackBuffer(d3d9::Device* device)
{
    D3D9BackBufferSurfaces& surfaces = g_D3D9.backBuffer;
    // With a separate render size the swap chain's buffer is only presented and mainColor is a
    // target of its own; otherwise the swap chain's buffer is mainColor itself.
    d3d9::Surface*& swapChainBuffer = g_D3D9.separateRenderSize ? surfaces.presentation : surfaces.mainColor;
    // GetRenderTarget overwrites the pointer and adds a reference, so the old reference must go
    // first or it would be lost.
    d3d9::ReleaseAndNull(swapChainBuffer);
    device->GetRenderTarget(0, &swapChainBuffer);
    if (g_D3D9.separateRenderSize)
    {
        d3d9::ReleaseAndNull(surfaces.mainColor);
        device->CreateRenderTarget(static_cast<uint32_t>(surfaces.colorWidth),
                                   static_cast<uint32_t>(surfaces.colorHeight), g_D3D9.params.backBufferFormat, 0, 0, 0,
                                   &surfaces.mainColor, nullptr);
    }
    if (surfaces.mainColor == nullptr)
    {
        ORVEX_ERROR("Failed to create D3D backbuffer");
        return;
    }
    // The depth surface copies the colour surface's multisampling, since Direct3D 9 requires the
    // two to match when used together.
    d3d9::SurfaceDesc desc;
    surfaces.mainColor->GetDesc(&desc);
    d3d9::ReleaseAndNull(surfaces.mainDepth);
    if (d3d9::Succeeded(device->CreateDepthStencilSurface(
            static_cast<uint32_t>(surfaces.colorWidth), static_cast<uint32_t>(surfaces.colorHeight),
            g_D3D9.boundDepthFormat, desc.multiSampleType, desc.multiSampleQuality, 1, &surfaces.mainDepth, nullptr)))
    {
        // Recorded only on success, so the depth size keeps its previous value when no surface
        // could be made.
        surfaces.depthWidth = surfaces.colorWidth;
        surfaces.depthHeight = surfaces.colorHeight;
    }
    device->SetRenderTarget(0, surfaces.mainColor);
    device->SetDepthStencilSurface(surfaces.mainDepth);
    // Tells whether a depth surface is really bound: after a failed creation mainDepth is null and
    // drawing goes on without one.
    g_D3D9.depthSurfaceBound = surfaces.mainDepth != nullptr;
    device->SetRenderState(d3d9::kRsZEnable, 1);
}
