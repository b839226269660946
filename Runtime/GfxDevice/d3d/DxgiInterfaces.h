#pragma once

// The component-object base and the DXGI interfaces as both Direct3D back
// ends call them: the result codes, interface ids, the unknown interface
// with its named private data, and the factory, adapter, output, device and
// swap-chain classes (up to the factory 5, adapter 3 and swap chain 3 of the
// Direct3D 12 back end) with their description records. The names stay in the
// namespace of the first back end that used them (d3d11); the Direct3D 12
// interface header includes this one for its adapters and swap chains.
//
// Only the members the back ends call are declared. Enumeration values that
// the system defines are kept as it defines them; everything else (the
// interface ids, the layout of the records) is this header's own.
//
// This header stands alone (no engine includes): Kits/DXGI implements it.
//
// Threading: the objects are used by the thread that owns the device.

#include <cstddef>
#include <cstdint>

namespace d3d11
{
typedef int32_t HResult;

enum : int32_t
{
    kOk = 0,
    kFail = static_cast<int32_t>(0x80004005u),
    kInvalidArg = static_cast<int32_t>(0x80070057u),
    kNoInterface = static_cast<int32_t>(0x80004002u),
    kOutOfMemory = static_cast<int32_t>(0x8007000Eu),
    kCantLoadLibrary = static_cast<int32_t>(0x80029C4Au),
    kDxgiNotFound = static_cast<int32_t>(0x887A0002u),
    kDxgiInvalidCall = static_cast<int32_t>(0x887A0001u),
};

inline bool Succeeded(HResult result)
{
    return result >= 0;
}

// Releases the object when there is one and nulls the pointer.
template<class Object>
void ReleaseAndNull(Object*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

struct InterfaceId
{
    uint32_t words[4];
    bool operator==(const InterfaceId& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};

// Interface ids: the kits' own values (the first word names the interface).
constexpr InterfaceId kIidUnknown = {{0x0FE1A000u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiFactory = {{0x0FE1A010u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiFactory2 = {{0x0FE1A011u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiAdapter = {{0x0FE1A012u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiOutput = {{0x0FE1A013u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiDevice = {{0x0FE1A014u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiDevice3 = {{0x0FE1A015u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiSwapChain = {{0x0FE1A022u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiFactory4 = {{0x0FE1A016u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiFactory5 = {{0x0FE1A017u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiAdapter3 = {{0x0FE1A018u, 0, 0, 0}};
constexpr InterfaceId kIidDxgiSwapChain3 = {{0x0FE1A019u, 0, 0, 0}};
// The private-data name of an object's debug name.
constexpr InterfaceId kDebugObjectName = {{0x0FE1A0FFu, 0, 0, 0}};

class Unknown
{
public:
    virtual HResult QueryInterface(const InterfaceId& id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // size 0 with null data removes the entry.
    virtual HResult SetPrivateData(const InterfaceId& name, uint32_t size, const void* data) = 0;
    // *size: the room in data on entry, the bytes written on return.
    virtual HResult GetPrivateData(const InterfaceId& name, uint32_t* size, void* data) = 0;

protected:
    virtual ~Unknown() {}
};

// --- DXGI ---

struct Luid
{
    uint32_t lowPart = 0;
    int32_t highPart = 0;
};

struct AdapterDesc
{
    char16_t description[128] = {};
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
    Luid adapterLuid;
};

class DxgiOutput : public Unknown
{
};

class DxgiAdapter : public Unknown
{
public:
    virtual HResult EnumOutputs(uint32_t index, DxgiOutput** out) = 0;
    virtual HResult GetDesc(AdapterDesc* out) = 0;
};

// The memory segment groups of QueryVideoMemoryInfo.
enum MemorySegmentGroup : uint32_t
{
    kMemorySegmentGroupLocal = 0,
    kMemorySegmentGroupNonLocal = 1,
};

struct VideoMemoryInfo
{
    uint64_t budget = 0;
    uint64_t currentUsage = 0;
    uint64_t availableForReservation = 0;
    uint64_t currentReservation = 0;
};

// The adapter the Direct3D 12 back end keeps.
class DxgiAdapter3 : public DxgiAdapter
{
public:
    virtual HResult QueryVideoMemoryInfo(uint32_t node, uint32_t group, VideoMemoryInfo* out) = 0;
    virtual HResult SetVideoMemoryReservation(uint32_t node, uint32_t group, uint64_t bytes) = 0;
};

// Swap chains.
constexpr HResult kStatusFalse = 1;

enum DxgiUsage : uint32_t
{
    kDxgiUsageShaderInput = 0x10,
    kDxgiUsageRenderTargetOutput = 0x20,
};

enum SwapEffect : uint32_t
{
    kSwapEffectDiscard = 0,
    kSwapEffectFlipSequential = 3,
};

enum SwapChainFlag : uint32_t
{
    kSwapChainFlagAllowModeSwitch = 2,
    kSwapChainFlagAllowTearing = 0x800,
};

// Present1's flags.
enum PresentFlag : uint32_t
{
    kPresentRestart = 4,
    kPresentAllowTearing = 0x200,
};

// CreateDXGIFactory2's flags.
constexpr uint32_t kCreateFactoryDebug = 1;

// MakeWindowAssociation's flags.
enum WindowAssociation : uint32_t
{
    kMwaNoWindowChanges = 1,
    kMwaNoAltEnter = 2,
};

struct SwapChainModeDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshNumerator = 0;
    uint32_t refreshDenominator = 0;
    uint32_t format = 0;
    uint32_t scanlineOrdering = 0;
    uint32_t scaling = 0;
};

struct SwapChainDesc
{
    SwapChainModeDesc mode;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    uint32_t bufferUsage = 0;
    uint32_t bufferCount = 1;
    void* window = nullptr;
    bool windowed = true;
    uint32_t swapEffect = kSwapEffectDiscard;
    uint32_t flags = 0;
};

// The later factory's description (the window is an argument).
struct SwapChainDesc1
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    bool stereo = false;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    uint32_t bufferUsage = 0;
    uint32_t bufferCount = 1;
    uint32_t scaling = 0;
    uint32_t swapEffect = kSwapEffectDiscard;
    uint32_t alphaMode = 0;
    uint32_t flags = 0;
};

struct SwapChainFullscreenDesc
{
    uint32_t refreshNumerator = 0;
    uint32_t refreshDenominator = 0;
    uint32_t scanlineOrdering = 0;
    uint32_t scaling = 0;
    bool windowed = true;
};

class DxgiSwapChain : public Unknown
{
public:
    // Buffer `index` as the interface asked for, with a reference.
    virtual HResult GetBuffer(uint32_t index, const InterfaceId& id, void** out) = 0;
    virtual HResult Present(uint32_t syncInterval, uint32_t flags) = 0;
    virtual HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags) = 0;
    virtual HResult ResizeTarget(const SwapChainModeDesc* mode) = 0;
    virtual HResult SetFullscreenState(bool fullscreen, DxgiOutput* output) = 0;
    virtual HResult GetFullscreenState(bool* fullscreen, DxgiOutput** output) = 0;
    virtual HResult GetDesc(SwapChainDesc* out) = 0;
};

class DxgiSwapChain1 : public DxgiSwapChain
{
};

struct PresentParameters
{
    uint32_t dirtyRectCount = 0;
    void* dirtyRects = nullptr;
    void* scrollRect = nullptr;
    void* scrollOffset = nullptr;
};

// The flip-model swap chain the Direct3D 12 back end keeps (with the later
// swap chain's present and full-screen description).
class DxgiSwapChain3 : public DxgiSwapChain1
{
public:
    virtual HResult Present1(uint32_t syncInterval, uint32_t flags, const PresentParameters* parameters) = 0;
    virtual HResult GetFullscreenDesc(SwapChainFullscreenDesc* out) = 0;
    virtual uint32_t GetCurrentBackBufferIndex() = 0;
};

class DxgiFactory : public Unknown
{
public:
    virtual HResult EnumAdapters(uint32_t index, DxgiAdapter** out) = 0;
    // `device`: the Direct3D device the buffers belong to.
    virtual HResult CreateSwapChain(Unknown* device, SwapChainDesc* desc, DxgiSwapChain** out) = 0;
    virtual HResult MakeWindowAssociation(void* window, uint32_t flags) = 0;
};

class DxgiFactory2 : public DxgiFactory
{
public:
    virtual bool IsWindowedStereoEnabled() = 0;
    virtual HResult CreateSwapChainForHwnd(Unknown* device, void* window, const SwapChainDesc1* desc,
                                           const SwapChainFullscreenDesc* fullscreen, DxgiOutput* restrictTo,
                                           DxgiSwapChain1** out) = 0;
};

class DxgiFactory4 : public DxgiFactory2
{
public:
    // The software adapter, as the interface `id` asks.
    virtual HResult EnumWarpAdapter(const InterfaceId& id, void** out) = 0;
};

// CheckFeatureSupport's features.
enum DxgiFeature : uint32_t
{
    kDxgiFeaturePresentAllowTearing = 0,
};

class DxgiFactory5 : public DxgiFactory4
{
public:
    virtual HResult CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) = 0;
};

// The export of "dxgi.dll" the Direct3D 12 back end calls.
typedef HResult (*CreateDxgiFactory2Function)(uint32_t flags, const InterfaceId& id, void** out);

class DxgiDevice : public Unknown
{
public:
    virtual HResult GetAdapter(DxgiAdapter** out) = 0;
    // -7..7; the device's GPU scheduling priority.
    virtual HResult SetGPUThreadPriority(int32_t priority) = 0;
};
} // namespace d3d11
