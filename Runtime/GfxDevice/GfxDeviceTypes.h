#pragma once

// The plain records every graphics device shares: renderer numbers, the
// render-state descriptions, the render-surface head, texture and buffer
// identifiers and the live-buffer links. No operations beyond defaults.

#include <cstdint>

// Renderer numbers are the platform identity of a device (plug-ins and
// scripts see them); names in GetGfxRendererName.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererVulkan = 21,
    kGfxRendererCount = 23,
};

// The name of a renderer in messages: "" for numbers without a name,
// "Unknown device type" outside 0..22.
const char* GetGfxRendererName(int32_t renderer);

enum GfxCompareFunction : uint8_t
{
    kGfxCompareLess = 2,
    kGfxCompareAlways = 8,
};

enum GfxBlendFactor : uint8_t
{
    kGfxBlendZero = 0,
    kGfxBlendOne = 1,
};

struct RenderTargetBlendDesc
{
    uint8_t writeMask = 15; // R 8, G 4, B 2, A 1
    uint8_t srcBlend = kGfxBlendOne;
    uint8_t dstBlend = kGfxBlendZero;
    uint8_t srcBlendAlpha = kGfxBlendOne;
    uint8_t dstBlendAlpha = kGfxBlendZero;
    uint8_t blendOp = 0;      // Add; 5 to 20 are logic operations
    uint8_t blendOpAlpha = 0; // Add
};

struct BlendStateDesc
{
    enum
    {
        kSeparateTargets = 1,
        kAlphaToCoverage = 2,
    };
    RenderTargetBlendDesc renderTargets[8];
    uint32_t flags = 0;
};

struct DepthStateDesc
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kGfxCompareLess;
};

struct StencilFaceDesc
{
    uint8_t func = kGfxCompareAlways;
    uint8_t passOp = 0; // Keep
    uint8_t failOp = 0;
    uint8_t zFailOp = 0;
};

struct StencilStateDesc
{
    uint8_t enabled = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    StencilFaceDesc front;
    StencilFaceDesc back;
};

struct RasterStateDesc
{
    int32_t cullMode = 2; // back faces
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint32_t flags = 0;
};

// Opaque device state objects: each device returns its own, one per distinct
// description.
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// The common head of every API's render-target record; an API appends its own
// fields, so the size is the device's RenderSurfaceStructMemorySize.
struct RenderSurfaceBase
{
    enum
    {
        kCreateFailed = 0x40,
    };
    int32_t textureId;
    int32_t width;
    int32_t height;
    int32_t depthSlices;
    int32_t samples;
    uint32_t flags;
    int32_t dimension; // 2 for 2D
    uint8_t contents;
    uint8_t colorSurface; // 1 colour, 0 depth
    uint8_t backBuffer;
    // The actions the next binding of the surface takes over (and resets to
    // 0): load 0 load, 1 clear, 2 contents not needed; store 1 contents not
    // needed, anything else store.
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t padding[3];
};
static_assert(sizeof(RenderSurfaceBase) == 36, "the common surface head is 36 bytes");
typedef RenderSurfaceBase RenderSurface;
typedef RenderSurfaceBase* RenderSurfaceHandle;

// What SetRenderTargetsAndRemember passes on, with the load and store
// action of every surface (the values of the surface head's bytes).
struct RenderTargetSetup
{
    int32_t colorCount = 0;
    RenderSurface* color[8] = {};
    RenderSurface* depth = nullptr;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[8] = {};
    uint8_t colorStoreAction[8] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// 32-bit identifiers handed out by the engine; 0 is none.
typedef int32_t TextureID;
typedef int32_t ComputeBufferID;

// One texture for SetTextures: the texture, the unit and sampler unit it is
// bound to, and its sampler state.
struct TextureBinding
{
    TextureID textureId;
    int16_t textureUnit;
    int16_t samplerUnit;
    int32_t samplerState;
};
static_assert(sizeof(TextureBinding) == 12, "a packed texture binding is 12 bytes");

// The two links every GPU buffer record carries for its device's live list.
struct GfxBufferLink
{
    GfxBufferLink* prev = nullptr;
    GfxBufferLink* next = nullptr;
    bool IsInList() const { return next != nullptr; }
};

struct GfxBufferDesc
{
    int32_t size = 0;
    int32_t target = 0; // vertex, index, ...
    int32_t usage = 0;  // 0 static, 1 dynamic, 2 stream
    int32_t stride = 0;

    bool operator==(const GfxBufferDesc& other) const
    {
        return size == other.size && target == other.target && usage == other.usage && stride == other.stride;
    }
};

// A GPU buffer as the device interface hands it out; back ends derive.
struct GfxBuffer : GfxBufferLink
{
    GfxBufferDesc desc;
    virtual ~GfxBuffer() = default;
    // Whether the device lost the content (a lost context); such a buffer is
    // made again rather than updated.
    virtual bool IsContentLost() const { return false; }
};

// One vertex stream of a DrawBuffers call.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One indexed range of a DrawBuffers call; an instance count of 0 draws one
// instance.
struct DrawBufferRange
{
    int32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t firstInstance = 0;
};

// An object released with ReleaseRefCountedObject and its kin: the count
// drops atomically and the last release destroys the object.
struct GfxRefCountedObject
{
    int32_t refCount = 1;
    int32_t memoryLabel = 0;
    virtual ~GfxRefCountedObject() = default;
};
