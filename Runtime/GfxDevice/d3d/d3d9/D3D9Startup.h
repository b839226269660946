#pragma once

// Direct3D 9 start-up: loading "d3d9.dll" through the shell's module hooks
// (D3D11Modules.h holds the pair both back ends use), the Direct3D object,
// the adapter, and the enumeration of display modes into device
// combinations, from which the presentation parameters are chosen. The
// module-wide state is one record: the back end works on one process-wide
// device, and every Direct3D 9 file reads the same objects.
//
// The shell fills D3D9PlatformHooks (the main window and its size, the
// video-memory query for a monitor, ending the process, the display records
// and their windows); the defaults give no window, 640 x 480, no memory
// answer, a logged reason and no displays.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

struct D3D9DeviceCombo
{
    uint32_t adapterFormat = 0;
    uint32_t backBufferFormat = 0;
    uint8_t windowed = 0;
    uint32_t presentationIntervals = 0;
    std::vector<uint32_t> depthStencilFormats;
    // The first entry is always 0 (none).
    std::vector<uint32_t> multiSampleTypes;
    // (depth format, samples) pairs the adapter refuses.
    std::vector<std::pair<uint32_t, uint32_t>> conflicts;
};

class D3D9DeviceInfo
{
public:
    bool Enumerate(d3d9::Direct3D* d3d);
    void BuildDeviceCombos(d3d9::Direct3D* d3d);
    void ChoosePresentParams(uint32_t desktopFormat, bool windowed, int32_t vSyncCount,
                             d3d9::PresentParameters& params) const;

    std::vector<D3D9DeviceCombo> combos;
    uint32_t defaultAdapterFormat = d3d9::kFmtX8R8G8B8;
    std::vector<uint32_t> adapterFormats;
    d3d9::Caps caps;
};

// The four surfaces of the swap chain's side.
struct D3D9BackBufferSurfaces
{
    d3d9::Surface* presentation = nullptr;
    d3d9::Surface* mainColor = nullptr;
    d3d9::Surface* resolve = nullptr;
    d3d9::Surface* mainDepth = nullptr;
    int32_t colorWidth = 0, colorHeight = 0;
    int32_t presentationWidth = 0, presentationHeight = 0;
    int32_t depthWidth = 0, depthHeight = 0;
};

struct D3D9Globals
{
    void* library = nullptr;
    d3d9::Direct3D* d3d = nullptr;
    uint32_t adapter = 0;
    uint32_t deviceType = d3d9::kDevTypeHal;
    D3D9DeviceInfo* info = nullptr;
    d3d9::Device* device = nullptr;
    void* deviceWindow = nullptr;
    d3d9::DisplayMode desktopMode;
    d3d9::PresentParameters params;
    bool presentationWindowed = true;
    bool separateRenderSize = false;
    bool depthSurfaceBound = true;
    uint32_t boundDepthFormat = d3d9::kFmtD16;
    D3D9BackBufferSurfaces backBuffer;
    // The adapter's caps as the capability fill read them.
    d3d9::Caps caps;
};

D3D9Globals& GetD3D9Globals();

// What the display manager reads of the screen code's display record.
struct D3D9DisplayInfo
{
    bool primary = false;
    // A monitor was found for it.
    bool available = false;
    bool active = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct D3D9PlatformHooks
{
    // The main window and its size (the screen's).
    void* (*mainWindow)();
    void (*mainWindowSize)(int32_t* width, int32_t* height);
    // Megabytes of video memory behind a monitor, naming the method used
    // (0 when unknown).
    int32_t (*videoMemoryMB)(void* monitor, const char** method);
    // Ends the process with a reason (the reference device missing). The
    // default only logs it: device creation then fails as any other.
    void (*endProcess)(const char* reason);
    // The display's record; false when there is none.
    bool (*displayInfo)(int32_t index, D3D9DisplayInfo* out);
    // Display `index`'s popup window at the rectangle, stored in its record
    // too; null when none can be made.
    void* (*createDisplayWindow)(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*showDisplayWindow)(void* window);
    void (*destroyDisplayWindow)(void* window);
};
// Null members (or null) restore the defaults.
void SetD3D9PlatformHooks(const D3D9PlatformHooks* hooks);
const D3D9PlatformHooks& GetD3D9PlatformHooks();
ORVEX_HOOK_PROVIDERS(D3D9PlatformHooks, "the shell's screen services (orvex_platform)")
ORVEX_HOOK_MEMBERS(D3D9PlatformHooks, mainWindow, mainWindowSize, videoMemoryMB, endProcess, displayInfo,
                   createDisplayWindow, showDisplayWindow, destroyDisplayWindow)

bool InitializeD3D9(uint32_t deviceType);
void CleanupD3D9();
// Releases the back-buffer surfaces and the device (when one was created).
void DestroyD3D9Device();
// (Re)creates the back-buffer surfaces and binds them.
void CreateD3D9BackBuffer(d3d9::Device* device);

// The text of a Direct3D 9 result; unknown codes are formatted into a
// buffer of the calling thread, valid until its next unknown code.
const char* GetD3D9ErrorString(d3d9::HResult result);
// Bits per pixel of a format; an unknown one is logged and counts 32.
int32_t GetD3D9FormatBits(uint32_t format);
