/*
 * Declares the slice of Direct3D 9 through which the back end reaches the system. Control starts
 * at a CreateFunction, whose Direct3D object answers questions about adapters and creates the
 * Device; the Device in turn makes the textures, buffers, shaders, queries and swap chains that
 * its other calls use. The object classes derive from Unknown, so ownership is a matter of
 * reference counts: what a create or get call hands out has to be released by its receiver. The
 * enumerations are unscoped with fixed underlying types, so their values pass straight into
 * integer parameters and combine as flags.
 */
#pragma once

// The Direct3D 9 interfaces as the back end calls them: abstract classes in
// the shape of the system's component objects (Release counts), their
// records and enumerations, and the exported entry point's type. The back
// end never links the system library: it loads "d3d9.dll" by name and looks
// "Direct3DCreate9" up, so the objects it gets are whatever implements these
// classes.
//
// Only the members the back end calls are declared, and only the record
// fields it reads. Enumeration values and result codes that the system
// defines are kept as it defines them; the layout of the records is this
// header's own.
//
// This header stands alone (no engine includes): the Direct3D 9 kit
// (Kits/D3D9) implements it.
//
// Threading: the objects are used by the thread that owns the device.

#include <cstdint>

namespace d3d9
{
// Signed on purpose of the test in Succeeded: failure codes have the top bit set and so read as
// negative numbers.
typedef int32_t HResult;

// Failure codes do not fit a signed 32-bit literal, and an enumerator of type int32_t may not
// narrow, so the conversion is spelled out here. 0x80004005 becomes -2147467259.
constexpr HResult Code(uint32_t value)
{
    return static_cast<HResult>(value);
}

enum : int32_t
{
    kOk = 0,
    kFail = Code(0x80004005u),
    kInvalidArg = Code(0x80070057u),
    kOutOfMemory = Code(0x8007000Eu),
    kErrDriverInternalError = Code(0x88760827u),
    kErrNotFound = Code(0x88760866u),
    // The device cannot be used or reset yet; kErrDeviceNotReset is the later state, in which a
    // reset may be tried.
    kErrDeviceLost = Code(0x88760868u),
    kErrDeviceNotReset = Code(0x88760869u),
    kErrNotAvailable = Code(0x8876086Au),
    kErrInvalidCall = Code(0x8876086Cu),
    kErrOutOfVideoMemory = Code(0x8876017Cu),
};

// Success is wider than kOk: a pending query's result of 1 passes as well, so code that waits for
// completion must compare with kOk instead.
inline bool Succeeded(HResult result)
{
    return result >= 0;
}

constexpr uint32_t kSdkVersion = 32;

// The first character lands in the lowest byte: 'D', 'X', 'T', '1' (0x44, 0x58, 0x54, 0x31) gives
// 0x31545844. Going through uint8_t keeps a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Formats (D3DFORMAT values).
enum : uint32_t
{
    kFmtUnknown = 0,
    // Direct3D 9 names list channels from the highest bits down, so on a little-endian machine
    // these pixels lie in memory as blue, green, red, alpha.
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtR3G3B2 = 27,
    kFmtA8 = 28,
    kFmtA8R3G3B2 = 29,
    kFmtX4R4G4B4 = 30,
    kFmtA2B10G10R10 = 31,
    kFmtG16R16 = 34,
    kFmtA2R10G10B10 = 35,
    kFmtA16B16G16R16 = 36,
    kFmtL8 = 50,
    kFmtA8L8 = 51,
    kFmtD32 = 71,
    kFmtD15S1 = 73,
    kFmtD24S8 = 75,
    kFmtD24X8 = 77,
    kFmtD24X4S4 = 79,
    kFmtD16 = 80,
    kFmtL16 = 81,
    kFmtR16F = 111,
    kFmtG16R16F = 112,
    kFmtA16B16G16R16F = 113,
    kFmtR32F = 114,
    kFmtG32R32F = 115,
    kFmtA32B32G32R32F = 116,
};
// Block-compressed: a locked level's pitch covers a row of 4x4 blocks, not a row of pixels. A
// block takes 8 bytes here and 16 in DXT3 and DXT5.
constexpr uint32_t kFmtDXT1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFmtDXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t kFmtDXT5 = FourCC('D', 'X', 'T', '5');
constexpr uint32_t kFmtGRGB = FourCC('G', 'R', 'G', 'B');
// From here on the codes are driver extensions rather than standard formats, so support has to be
// asked for with CheckDeviceFormat before use.
constexpr uint32_t kFmtINTZ = FourCC('I', 'N', 'T', 'Z');
constexpr uint32_t kFmtDF16 = FourCC('D', 'F', '1', '6');
constexpr uint32_t kFmtNULL = FourCC('N', 'U', 'L', 'L');
constexpr uint32_t kFmtRESZ = FourCC('R', 'E', 'S', 'Z');
// Not a storage format: drivers that know it take the code as a value of the kRsAdaptiveTessY
// render state to switch alpha-to-coverage on.
constexpr uint32_t kFmtATOC = FourCC('A', 'T', 'O', 'C');
constexpr uint32_t kFmtATI1 = FourCC('A', 'T', 'I', '1');
constexpr uint32_t kFmtATI2 = FourCC('A', 'T', 'I', '2');

enum : uint32_t
{
    kDevTypeHal = 1,
    kDevTypeRef = 2,
};

enum : uint32_t
{
    kRTypeSurface = 1,
    kRTypeTexture = 3,
    kRTypeVolumeTexture = 4,
    kRTypeCubeTexture = 5,
};

enum : uint32_t
{
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageAutoGenMipMap = 0x400,
    // The query flags are meant for CheckDeviceFormat, not for creating resources.
    kUsageQuerySrgbRead = 0x10000,
    kUsageQuerySrgbWrite = 0x40000,
    kUsageQueryVertexTexture = 0x100000,
};

enum : uint32_t
{
    // Without this flag Direct3D 9 may lower the calling thread's x87 precision to single, which
    // changes the results of unrelated double arithmetic.
    kCreateFpuPreserve = 0x2,
    kCreateMultithreaded = 0x4,
    // Software and hardware vertex processing exclude each other; device creation takes one of
    // them.
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
};

enum : uint32_t
{
    kPresentIntervalDefault = 0,
    kPresentIntervalOne = 0x1,
    kPresentIntervalTwo = 0x2,
    kPresentIntervalImmediate = 0x80000000u,
};

enum : uint32_t
{
    // The back buffer's contents are undefined after a present, so each frame has to draw
    // everything it shows. Multisampled back buffers require this effect.
    kSwapEffectDiscard = 1,
};

enum : uint32_t
{
    kQueryTypeEvent = 8,
    // Raw ticks; dividing a difference by the result of the frequency query turns it into seconds.
    kQueryTypeTimestamp = 10,
    kQueryTypeTimestampFreq = 12,
};

enum : uint32_t
{
    kClearTarget = 0x1,
    kClearZBuffer = 0x2,
    // Clearing stencil fails when the bound depth format has no stencil bits, such as kFmtD24X8 or
    // kFmtD16.
    kClearStencil = 0x4,
};

enum : uint32_t
{
    kTexFilterNone = 0,
    kTexFilterLinear = 2,
};

// Multisample types are the sample counts 2..16; 0 is none.
enum : uint32_t
{
    // A sample count of 1 has to be passed as 0, because Direct3D 9 gives the value 1 another
    // meaning (non-maskable multisampling).
    kMultiSampleNone = 0,
};

// Vertex declaration elements (D3DVERTEXELEMENT9) and their values.
struct VertexElement
{
    uint16_t stream;
    // In bytes from the start of the vertex within its stream.
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    // Tells elements of the same usage apart, as with several texture coordinate sets.
    uint8_t usageIndex;
};
// Types, methods and usages share this enumeration and overlap: kDeclTypeFloat1,
// kDeclMethodDefault and kDeclUsagePosition are all 0. The compiler does not notice a value put in
// the wrong field.
enum : uint8_t
{
    kDeclTypeFloat1 = 0,
    kDeclTypeFloat2 = 1,
    kDeclTypeFloat3 = 2,
    kDeclTypeFloat4 = 3,
    kDeclTypeColor = 4,
    kDeclTypeFloat16x2 = 15,
    kDeclTypeFloat16x4 = 16,
    kDeclTypeUnused = 17,
    kDeclMethodDefault = 0,
    kDeclUsagePosition = 0,
    kDeclUsageNormal = 3,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageColor = 10,
};
constexpr uint16_t kDeclStreamEnd = 0xFF;

// Render states (D3DRENDERSTATETYPE values).
enum : uint32_t
{
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaBlendEnable = 27,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsPointSize = 154,
    kRsColorWriteEnable = 168,
    kRsBlendOp = 171,
    kRsScissorTestEnable = 174,
    // Takes a float, although SetRenderState accepts only integers: the float's bits are passed
    // unchanged, so 1.0f travels as 0x3F800000. A numeric conversion would send 1, a nearly zero
    // float. kRsDepthBias works the same way.
    kRsSlopeScaleDepthBias = 175,
    kRsAdaptiveTessY = 181,
    // The counter-clockwise stencil states below take effect only while this is on; otherwise the
    // ordinary stencil states serve both windings.
    kRsTwoSidedStencilMode = 185,
    kRsCcwStencilFail = 186,
    kRsCcwStencilZFail = 187,
    kRsCcwStencilPass = 188,
    kRsCcwStencilFunc = 189,
    // Masks for targets 1 to 3; they are independent of the first target's only where
    // kPrimitiveMiscIndependentWriteMasks is reported.
    kRsColorWriteEnable1 = 190,
    kRsColorWriteEnable2 = 191,
    kRsColorWriteEnable3 = 192,
    kRsSrgbWriteEnable = 194,
    kRsDepthBias = 195,
    // While off, alpha is blended with the colour factors and operation, and the three states
    // below are ignored.
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};

// Several families of values share the same small numbers (kBlendZero, kBlendOpAdd, kCmpNever,
// kStencilOpKeep and kCullNone are all 1), so a value from the wrong family compiles and silently
// selects something else.
enum : uint32_t
{
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    // The colour factor is the smaller of source alpha and one minus destination alpha: 0.75 over
    // 0.5 gives 0.5. The alpha factor is 1.
    kBlendSrcAlphaSat = 11,
    kBlendOpAdd = 1,
    // Source minus destination; kBlendOpRevSubtract swaps them. With 0.8 and 0.3 the results are
    // 0.5 and -0.5.
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
    kStencilOpKeep = 1,
    kStencilOpZero = 2,
    kStencilOpReplace = 3,
    // Stops at the largest value, while kStencilOpIncr wraps: in an 8-bit stencil 255 stays 255
    // here and becomes 0 there. The decrements differ likewise at 0.
    kStencilOpIncrSat = 4,
    kStencilOpDecrSat = 5,
    kStencilOpInvert = 6,
    kStencilOpIncr = 7,
    kStencilOpDecr = 8,
    kCullNone = 1,
    kCullCW = 2,
    kCullCCW = 3,
    kFillWireframe = 2,
    kFillSolid = 3,
};

enum : uint32_t
{
    kUsageWriteOnly = 0x8,
    kUsageDynamic = 0x200,
    // Resources in this pool must be released before a device reset and made again after it;
    // managed and system memory ones survive.
    kPoolDefault = 0,
    kPoolManaged = 1,
    kPoolSystemMem = 2,
    kLockReadOnly = 0x10,
    // A promise not to touch data that issued draws may still read, which spares the wait for the
    // GPU. kLockDiscard gives up the old contents instead; both belong to dynamic buffers.
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
    kFmtIndex16 = 101,
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
};

// Sampler states and their values.
enum : uint32_t
{
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampAddressW = 3,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    // A float passed as its bits, like the depth bias render states.
    kSampMipMapLodBias = 8,
    kSampMaxAnisotropy = 10,
    kSampSrgbTexture = 11,
    kAddressWrap = 1,
    kAddressClamp = 3,
    // As a mip filter this turns mipmapping off, so only the top level is sampled.
    kFilterNone = 0,
    kFilterPoint = 1,
    kFilterLinear = 2,
    kFilterAnisotropic = 3,
    kFilterCapsMagAnisotropic = 0x4000000,
    // Vertex shader samplers are numbered apart from the pixel shader's, which start at 0, and go
    // through the same SetTexture and SetSamplerState calls.
    kVertexTextureSampler0 = 257,
};

struct Viewport
{
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// The caps fields the back end reads (bits as the system defines them).
enum : uint32_t
{
    kDevCapsHwTransformAndLight = 0x10000,
    kPrimitiveMiscBlendOp = 0x800,
    kPrimitiveMiscSeparateAlphaBlend = 0x20000,
    kPrimitiveMiscMrtIndependentBitDepths = 0x40000,
    kPrimitiveMiscMrtPostPixelShaderBlending = 0x80000,
    kPrimitiveMiscIndependentWriteMasks = 0x4000,
    kRasterMipMapLodBias = 0x2000,
    kRasterScissorTest = 0x1000000,
    kRasterSlopeScaleDepthBias = 0x2000000,
    kRasterDepthBias = 0x4000000,
    kRasterAnisotropy = 0x20000,
    // On its own it demands power-of-two sizes. Together with kTextureCapsNonPow2Conditional other
    // sizes are allowed under restrictions, among them clamped addressing and no mipmaps, so the
    // two bits have to be read together.
    kTextureCapsPow2 = 0x2,
    kTextureCapsNonPow2Conditional = 0x100,
    kTextureCapsVolumeMap = 0x2000,
    kTextureCapsMipMap = 0x4000,
    kTextureCapsMipVolumeMap = 0x8000,
    kTextureCapsMipCubeMap = 0x10000,
    kCaps2CanAutoGenMipMap = 0x40000000u,
    // Two bits, 0x100 and 0x200, one for each half-float type. Support for both needs (declTypes &
    // 0x300) == 0x300; a nonzero test would accept one alone.
    kDeclTypesFloat16Pair = 0x300,
};

// Builds a vertex shader version: 3 and 0 give 0xFFFE0300. Each part must stay below 256 or it
// spills into its neighbour. Pixel shader versions begin with 0xFFFF, so only their low sixteen
// bits compare with a value made here.
inline uint32_t ShaderVersion(uint32_t major, uint32_t minor)
{
    return 0xFFFE0000u | (major << 8) | minor;
}

// The zero defaults read as "nothing supported" until GetDeviceCaps fills the record.
struct Caps
{
    uint32_t deviceType = kDevTypeHal;
    uint32_t adapterOrdinal = 0;
    uint32_t caps2 = 0;
    uint32_t presentationIntervals = 0;
    uint32_t devCaps = 0;
    uint32_t primitiveMiscCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t maxAnisotropy = 0;
    uint32_t stencilCaps = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;
    uint32_t declTypes = 0;
    uint32_t numSimultaneousRTs = 0;
};

struct DisplayMode
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t format = 0;
};

// driverVersion packs four 16-bit parts: 0x0008000F000A0001 reads as 8.15.10.1.
struct AdapterIdentifier
{
    char driver[512] = {};
    char description[512] = {};
    char deviceName[32] = {};
    // High half first: product, version; low half: sub-version, build.
    uint64_t driverVersion = 0;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
};

// The defaults matter: assigning a fresh PresentParameters is how DisplayManagerD3D9 clears a
// display's old settings, and the fields it does not set afterwards rely on them.
struct PresentParameters
{
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = 0;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = 0;
    void* deviceWindow = nullptr;
    int32_t windowed = 0;
    // Zero means the swap chain or device brings no depth buffer, so the caller creates and binds
    // its own.
    int32_t enableAutoDepthStencil = 0;
    uint32_t autoDepthStencilFormat = 0;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
};

struct SurfaceDesc
{
    uint32_t format = 0;
    uint32_t type = kRTypeSurface;
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Rect
{
    // Right and bottom are exclusive: {0, 0, 64, 32} covers 64 by 32 pixels.
    int32_t left, top, right, bottom;
};

class Unknown
{
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so holders of an interface pointer cannot delete the object and have to go
    // through Release.
    virtual ~Unknown() = default;
};

// Releases the object when there is one and nulls the pointer.
template<class Object>
void ReleaseAndNull(Object*& object)
{
    // Gives up just the caller's reference; the object lives on while others hold one. Nulling
    // afterwards makes a second call on the same pointer do nothing.
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

struct LockedRect
{
    // Bytes from one row to the next, which may exceed the pixels' own size: 100 pixels of 4 bytes
    // need 400, yet the pitch may be 512. Copies have to step by the pitch.
    int32_t pitch;
    void* bits;
};

class Surface : public Unknown
{
public:
    virtual HResult GetDesc(SurfaceDesc* desc) = 0;
    virtual HResult LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    virtual HResult UnlockRect() = 0;
};

// Both values are 0x1 but belong to different calls, Issue and GetData. The flush pushes queued
// commands to the GPU; without it a loop polling GetData might never see the query finish.
enum : uint32_t
{
    kIssueEnd = 0x1,
    kGetDataFlush = 0x1,
};

class Query : public Unknown
{
public:
    virtual HResult Issue(uint32_t flags) = 0;
    // S_FALSE (1) while the query has not completed.
    virtual HResult GetData(void* data, uint32_t size, uint32_t flags) = 0;
};

// Adds nothing to Unknown, but being a type apart from PixelShader it lets the compiler reject a
// shader passed to the wrong stage.
class VertexShader : public Unknown
{
};
class PixelShader : public Unknown
{
};

class VertexDeclaration : public Unknown
{
};

// Row y of slice z starts at z * slicePitch + y * rowPitch bytes. With pitches of 16384 and 256,
// row 3 of slice 2 is at 33536.
struct LockedBox
{
    int32_t rowPitch;
    int32_t slicePitch;
    void* bits;
};

// 2D and cube textures share this shape: a cube texture's levels are
// addressed face by face (face * level count + level); GetType tells them
// apart.
class Texture : public Unknown
{
public:
    virtual uint32_t GetLevelCount() = 0;
    // For a cube texture with 5 levels, level 1 of face 2 is passed as 2 * 5 + 1 = 11, and
    // UnlockRect needs the same number.
    virtual HResult LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
    virtual HResult UnlockRect(uint32_t level) = 0;
    virtual uint32_t GetType() = 0;
    virtual HResult GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
    // A new reference to the surface of a level (of a cube face).
    virtual HResult GetSurfaceLevel(uint32_t level, Surface** surface) = 0;
    // Takes face and level separately, unlike the combined index of LockRect.
    virtual HResult GetCubeMapSurface(uint32_t face, uint32_t level, Surface** surface) = 0;
    // Volume textures: a level's slices.
    virtual HResult LockBox(uint32_t level, LockedBox* locked, uint32_t flags) = 0;
    virtual HResult UnlockBox(uint32_t level) = 0;
};

enum : uint32_t
{
    kBackBufferTypeMono = 0,
};

// An additional swap chain (a display's window).
class SwapChain : public Unknown
{
public:
    virtual HResult Present(const Rect* source, const Rect* dest, void* window, const void* dirty, uint32_t flags) = 0;
    // A new reference to the back buffer.
    virtual HResult GetBackBuffer(uint32_t index, uint32_t type, Surface** surface) = 0;
};

// Vertex and index buffers share their shape.
class Buffer : public Unknown
{
public:
    // Size 0 locks from the offset to the end.
    virtual HResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    // The pointer from Lock is invalid from here on, and the buffer has to be unlocked before a
    // draw reads it.
    virtual HResult Unlock() = 0;
};
class VertexBuffer : public Buffer
{
};
class IndexBuffer : public Buffer
{
};

class Device : public Unknown
{
public:
    // Zero levels asks for the full mip chain: 9 levels for a 256 by 256 texture.
    virtual HResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool, Texture** texture, void* shared) = 0;
    // The code is the compiled shader's tokens, taken as they are.
    virtual HResult CreateVertexShader(const uint32_t* code, VertexShader** shader) = 0;
    virtual HResult CreatePixelShader(const uint32_t* code, PixelShader** shader) = 0;
    virtual HResult SetTexture(uint32_t sampler, Texture* texture) = 0;
    virtual HResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual HResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       VertexBuffer** buffer, void* shared) = 0;
    virtual HResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      IndexBuffer** buffer, void* shared) = 0;
    virtual HResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual HResult SetIndices(IndexBuffer* buffer) = 0;
    // The count is in primitives, not vertices: 12 vertices make 4 triangles as a list and 10 as a
    // strip.
    virtual HResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) = 0;
    // baseVertex is added to each index after it is read: index 5 with base 100 fetches vertex
    // 105. minVertex and the vertex count describe the range before that addition.
    virtual HResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertices,
                                         uint32_t startIndex, uint32_t count) = 0;
    // Drives recovery from a lost device: kErrDeviceLost means wait, kErrDeviceNotReset means
    // Reset may be called.
    virtual HResult TestCooperativeLevel() = 0;
    // Fails while default-pool resources or additional swap chains are alive, so their owners must
    // let go first.
    virtual HResult Reset(PresentParameters* params) = 0;
    virtual HResult Present(const Rect* source, const Rect* dest, void* window, const void* dirty) = 0;
    virtual HResult BeginScene() = 0;
    virtual HResult EndScene() = 0;
    virtual HResult Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                          uint32_t stencil) = 0;
    virtual HResult SetRenderState(uint32_t state, uint32_t value) = 0;
    // Adds a reference that the caller has to release; one left over would block a later Reset.
    virtual HResult GetRenderTarget(uint32_t index, Surface** surface) = 0;
    // Setting target 0 also resets the viewport to the whole surface, so a custom viewport has to
    // be set afterwards.
    virtual HResult SetRenderTarget(uint32_t index, Surface* surface) = 0;
    virtual HResult SetDepthStencilSurface(Surface* surface) = 0;
    virtual HResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                       uint32_t quality, int32_t lockable, Surface** surface, void* shared) = 0;
    virtual HResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                              uint32_t quality, int32_t discard, Surface** surface, void* shared) = 0;
    virtual HResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                Surface** surface, void* shared) = 0;
    // Copies to system memory: dest has to be a kPoolSystemMem surface of the target's size and
    // format, and the target must not be multisampled. StretchRect can resolve a multisampled one
    // first.
    virtual HResult GetRenderTargetData(Surface* target, Surface* dest) = 0;
    virtual HResult StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                                uint32_t filter) = 0;
    virtual HResult SetViewport(const Viewport* viewport) = 0;
    virtual HResult SetScissorRect(const Rect* rect) = 0;
    // The count is in registers of four floats, so 4 reads 16 values, enough for a 4x4 matrix.
    virtual HResult SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count) = 0;
    virtual HResult SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count) = 0;
    // A null `query` asks only whether the type is available.
    virtual HResult CreateQuery(uint32_t type, Query** query) = 0;
    virtual HResult SetVertexShader(VertexShader* shader) = 0;
    virtual HResult SetPixelShader(PixelShader* shader) = 0;
    virtual HResult SetVertexShaderConstantI(uint32_t first, const int32_t* values, uint32_t count) = 0;
    // One int32_t per register here, whereas the integer constants take four.
    virtual HResult SetVertexShaderConstantB(uint32_t first, const int32_t* values, uint32_t count) = 0;
    virtual HResult SetPixelShaderConstantI(uint32_t first, const int32_t* values, uint32_t count) = 0;
    virtual HResult SetPixelShaderConstantB(uint32_t first, const int32_t* values, uint32_t count) = 0;
    // The elements end with {kDeclStreamEnd, 0, kDeclTypeUnused}.
    virtual HResult CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) = 0;
    virtual HResult SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual HResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                      Texture** texture, void* shared) = 0;
    virtual HResult CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, uint32_t format, uint32_t pool, Texture** texture,
                                        void* shared) = 0;
    virtual HResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HResult CreateAdditionalSwapChain(PresentParameters* params, SwapChain** swapChain) = 0;
    // Reads the vertices from caller memory and leaves stream 0 unbound, so the next buffered draw
    // has to set its stream source again.
    virtual HResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) = 0;
};

class Direct3D : public Unknown
{
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* identifier) = 0;
    // The count holds for this format alone; EnumAdapterModes then takes mode numbers from 0 to
    // one less.
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) = 0;
    virtual HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
    virtual HResult CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t backBufferFormat,
                                    int32_t windowed) = 0;
    // The answer depends on usage and resource type as well as format: one that works as a plain
    // surface may be refused as a texture.
    virtual HResult CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                                      uint32_t resourceType, uint32_t format) = 0;
    // Valid multiSampleQuality values run from 0 to one less than the number returned in
    // qualityLevels.
    virtual HResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t type, uint32_t format, int32_t windowed,
                                               uint32_t multiSample, uint32_t* qualityLevels) = 0;
    virtual HResult CheckDepthStencilMatch(uint32_t adapter, uint32_t type, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
    virtual HResult GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps) = 0;
    virtual void* GetAdapterMonitor(uint32_t adapter) = 0;
    virtual HResult CreateDevice(uint32_t adapter, uint32_t type, void* window, uint32_t behaviorFlags,
                                 PresentParameters* params, Device** device) = 0;
};

// Returns null on failure, for instance when the runtime does not accept the version; otherwise
// the caller owns one reference.
typedef Direct3D* (*CreateFunction)(uint32_t sdkVersion);
} // namespace d3d9
