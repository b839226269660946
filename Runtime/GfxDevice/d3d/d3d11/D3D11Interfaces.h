#pragma once

// The Direct3D 11 interfaces as the back end calls them: abstract
// classes in the shape of the system's component objects (QueryInterface by
// interface id, AddRef and Release counts, named private data), their
// description records, enumerations and the exported entry points' types.
// The back end never links the system libraries: it loads "d3d11.dll" and
// "dxgi.dll" by name and looks the entry points up, so the objects it gets
// are whatever implements these classes.
//
// Only the members the back end calls are declared. Enumeration values that
// the system defines are kept as it defines them; everything else (the
// interface ids, the layout of the records) is this header's own.
//
// This header stands alone (no engine includes): the graphics kits
// (Kits/D3D11, Kits/DXGI) implement it.
//
// Threading: the objects are used by the thread that owns the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/d3d/DxgiInterfaces.h"

namespace d3d11
{
// Interface ids of the Direct3D 11 objects (the kits' own values).
constexpr InterfaceId kIidDevice = {{0x0FE1A001u, 0, 0, 0}};
constexpr InterfaceId kIidDevice1 = {{0x0FE1A002u, 0, 0, 0}};
constexpr InterfaceId kIidDevice2 = {{0x0FE1A003u, 0, 0, 0}};
constexpr InterfaceId kIidDeviceContext = {{0x0FE1A004u, 0, 0, 0}};
constexpr InterfaceId kIidDeviceContext1 = {{0x0FE1A005u, 0, 0, 0}};
constexpr InterfaceId kIidDeviceContext2 = {{0x0FE1A006u, 0, 0, 0}};
constexpr InterfaceId kIidTexture2D = {{0x0FE1A020u, 0, 0, 0}};
constexpr InterfaceId kIidTexture3D = {{0x0FE1A021u, 0, 0, 0}};

// --- Direct3D 11 ---

enum DriverType : int32_t
{
    kDriverTypeUnknown = 0,
    kDriverTypeHardware = 1,
    kDriverTypeWarp = 5,
};

enum FeatureLevel : int32_t
{
    kFeatureLevel9_1 = 0x9100,
    kFeatureLevel9_2 = 0x9200,
    kFeatureLevel9_3 = 0x9300,
    kFeatureLevel10_0 = 0xa000,
    kFeatureLevel10_1 = 0xa100,
    kFeatureLevel11_0 = 0xb000,
    kFeatureLevel11_1 = 0xb100,
};

enum CreateDeviceFlags : uint32_t
{
    kCreateDeviceSingleThreaded = 1,
    kCreateDevicePreventInternalThreadingOptimizations = 8,
};

constexpr uint32_t kSdkVersion = 7;

enum FormatSupport : uint32_t
{
    kFormatSupportTexture2D = 0x20,
};

enum Feature : int32_t
{
    kFeatureD3D11Options = 5,
    kFeatureD3D11Options1 = 10,
};

struct FeatureDataOptions
{
    int32_t outputMergerLogicOp = 0;
};

struct FeatureDataOptions1
{
    int32_t tiledResourcesTier = 0;
};

enum QueryKind : int32_t
{
    kQueryEvent = 0,
    kQueryTimestamp = 2,
    kQueryTimestampDisjoint = 3,
};

struct QueryDesc
{
    int32_t query = 0;
    uint32_t miscFlags = 0;
};

class Query : public Unknown
{
};

// --- State objects ---

enum Blend : uint8_t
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
    kBlendSrcAlphaSat = 11,
};

enum BlendOp : uint8_t
{
    kBlendOpAdd = 1,
    kBlendOpSubtract = 2,
    kBlendOpRevSubtract = 3,
    kBlendOpMin = 4,
    kBlendOpMax = 5,
};

enum ComparisonFunc : uint8_t
{
    kComparisonNever = 1,
    kComparisonLess = 2,
    kComparisonEqual = 3,
    kComparisonLessEqual = 4,
    kComparisonGreater = 5,
    kComparisonNotEqual = 6,
    kComparisonGreaterEqual = 7,
    kComparisonAlways = 8,
};

enum FillMode : int32_t
{
    kFillWireframe = 2,
    kFillSolid = 3,
};

enum CullMode : int32_t
{
    kCullNone = 1,
    kCullFront = 2,
    kCullBack = 3,
};

enum Filter : int32_t
{
    kFilterMinMagMipPoint = 0,
    kFilterMinMagLinearMipPoint = 0x14,
    kFilterMinMagMipLinear = 0x15,
    kFilterAnisotropic = 0x55,
    kFilterComparisonMinMagMipPoint = 0x80,
    kFilterComparisonMinMagLinearMipPoint = 0x94,
};

enum TextureAddressMode : int32_t
{
    kAddressWrap = 1,
    kAddressClamp = 3,
};

struct RenderTargetBlendDesc
{
    bool blendEnable = false;
    uint8_t srcBlend = kBlendOne;
    uint8_t destBlend = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t destBlendAlpha = kBlendZero;
    uint8_t blendOpAlpha = kBlendOpAdd;
    // Red 1, green 2, blue 4, alpha 8.
    uint8_t renderTargetWriteMask = 15;
    // The later blend description's logic operation.
    bool logicOpEnable = false;
    uint8_t logicOp = 0;
};

struct BlendDesc
{
    bool alphaToCoverageEnable = false;
    bool independentBlendEnable = false;
    RenderTargetBlendDesc renderTarget[8];
};

struct DepthStencilOpDesc
{
    uint8_t stencilFailOp = 1;
    uint8_t stencilDepthFailOp = 1;
    uint8_t stencilPassOp = 1;
    uint8_t stencilFunc = kComparisonAlways;
};

struct DepthStencilDesc
{
    bool depthEnable = true;
    // 0 zero, 1 all.
    int32_t depthWriteMask = 1;
    uint8_t depthFunc = kComparisonLess;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    DepthStencilOpDesc frontFace;
    DepthStencilOpDesc backFace;
};

struct RasterizerDesc
{
    int32_t fillMode = kFillSolid;
    int32_t cullMode = kCullBack;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

struct SamplerDesc
{
    int32_t filter = kFilterMinMagMipLinear;
    int32_t addressU = kAddressClamp;
    int32_t addressV = kAddressClamp;
    int32_t addressW = kAddressClamp;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    int32_t comparisonFunc = kComparisonNever;
    float borderColor[4] = {};
    float minLOD = 0.0f;
    float maxLOD = 0.0f;
};

class BlendState : public Unknown
{
};
class DepthStencilState : public Unknown
{
};
class RasterizerState : public Unknown
{
};
class SamplerState : public Unknown
{
};

class VertexShader : public Unknown
{
};
class PixelShader : public Unknown
{
};
class GeometryShader : public Unknown
{
};
class HullShader : public Unknown
{
};
class DomainShader : public Unknown
{
};

// The DXGI formats input elements use.
enum ElementFormat : uint32_t
{
    kFormatUnknown = 0,
    kFormatR32G32B32A32Float = 2,
    kFormatR32Typeless = 39,
    kFormatR32Uint = 42,
    kFormatR32G32B32A32Sint = 4,
    kFormatR32G32B32Float = 6,
    kFormatR16G16B16A16Float = 10,
    kFormatR32G32Float = 16,
    kFormatR32G32Sint = 18,
    kFormatR8G8B8A8Unorm = 28,
    kFormatR8G8B8A8Snorm = 31,
    kFormatR16G16Float = 34,
    kFormatR32Float = 41,
    kFormatR32Sint = 43,
    kFormatR16Uint = 57,
};

struct InputElementDesc
{
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t format = kFormatUnknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    // 0 per vertex.
    uint32_t inputSlotClass = 0;
    uint32_t instanceDataStepRate = 0;
};

class InputLayout : public Unknown
{
};

// --- Buffers ---

enum Usage : uint32_t
{
    kUsageDefault = 0,
    kUsageImmutable = 1,
    kUsageDynamic = 2,
    kUsageStaging = 3,
};

enum BindFlag : uint32_t
{
    kBindVertexBuffer = 0x1,
    kBindIndexBuffer = 0x2,
    kBindConstantBuffer = 0x4,
    kBindShaderResource = 0x8,
    kBindStreamOutput = 0x10,
    kBindRenderTarget = 0x20,
    kBindDepthStencil = 0x40,
    kBindUnorderedAccess = 0x80,
};

enum ResourceMiscFlag : uint32_t
{
    kMiscDrawIndirectArgs = 0x10,
    kMiscBufferAllowRawViews = 0x20,
    kMiscBufferStructured = 0x40,
    kMiscGenerateMips = 0x1,
    kMiscTextureCube = 0x4,
    kMiscTilePool = 0x20000,
    kMiscTiled = 0x40000,
};

// Texture formats of render surfaces (DXGI numbering).
enum SurfaceFormat : uint32_t
{
    kFormatR32G8X24Typeless = 19,
    kFormatD32FloatS8X24Uint = 20,
    kFormatR32FloatX8X24Typeless = 21,
    kFormatD32Float = 40,
    kFormatD24UnormS8Uint = 45,
    kFormatR16Typeless = 53,
    kFormatD16Unorm = 55,
    kFormatR16Unorm = 56,
};

struct Texture2DDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 1;
    uint32_t arraySize = 1;
    uint32_t format = 0;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    uint32_t usage = 0;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
};

class Texture2D : public Unknown
{
public:
    virtual void GetDesc(Texture2DDesc* out) = 0;
};

struct Texture3DDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 1;
    uint32_t format = 0;
    uint32_t usage = 0;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
};

class Texture3D : public Unknown
{
public:
    virtual void GetDesc(Texture3DDesc* out) = 0;
};

// The DXGI formats sampled textures use (beside those above).
enum TextureFormatDXGI : uint32_t
{
    kFormatR8G8B8A8UnormSrgb = 29,
    kFormatR8G8B8A8Uint = 30,
    kFormatR16Float = 54,
    kFormatA8Unorm = 65,
    kFormatR9G9B9E5SharedExp = 67,
    kFormatG8R8G8B8Unorm = 69,
    kFormatBC1Unorm = 71,
    kFormatBC1UnormSrgb = 72,
    kFormatBC2Unorm = 74,
    kFormatBC2UnormSrgb = 75,
    kFormatBC3Unorm = 77,
    kFormatBC3UnormSrgb = 78,
    kFormatBC4Unorm = 80,
    kFormatBC5Unorm = 83,
    kFormatB8G8R8A8Unorm = 87,
    kFormatBC6HUf16 = 95,
    kFormatBC7Unorm = 98,
    kFormatBC7UnormSrgb = 99,
};

// Tiled resources: a tile is 64 KB of the tile pool.
constexpr uint32_t kTileBytes = 65536;

struct TiledResourceCoordinate
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t subresource = 0;
};

struct TileRegionSize
{
    uint32_t numTiles = 1;
    bool useBox = false;
    uint32_t width = 1;
    uint16_t height = 1;
    uint16_t depth = 1;
};

// A tile's size in texels.
struct TileShape
{
    uint32_t widthInTexels = 0;
    uint32_t heightInTexels = 0;
    uint32_t depthInTexels = 0;
};

enum TileRangeFlag : uint32_t
{
    kTileRangeNull = 1,
    kTileRangeSkip = 2,
    kTileRangeReuseSingleTile = 4,
};

enum TileMappingFlag : uint32_t
{
    kTileMappingNoOverwrite = 1,
};

enum DsvDimension : uint32_t
{
    kDsvDimensionTexture2D = 3,
    kDsvDimensionTexture2DArray = 4,
    kDsvDimensionTexture2DMS = 5,
    kDsvDimensionTexture2DMSArray = 6,
};

struct DepthStencilViewDesc
{
    uint32_t format = 0;
    uint32_t viewDimension = kDsvDimensionTexture2D;
    uint32_t mipSlice = 0;
    uint32_t firstArraySlice = 0;
    uint32_t arraySize = 1;
};

class DepthStencilView : public Unknown
{
};

enum RtvDimension : uint32_t
{
    kRtvDimensionTexture2D = 4,
    kRtvDimensionTexture2DArray = 5,
    kRtvDimensionTexture2DMS = 6,
    kRtvDimensionTexture2DMSArray = 7,
    kRtvDimensionTexture3D = 8,
};

// One mip of a texture; arrays and volumes: `arraySize` slices (volumes:
// depth slices) from `firstArraySlice`.
struct RenderTargetViewDesc
{
    uint32_t format = 0;
    uint32_t viewDimension = kRtvDimensionTexture2D;
    uint32_t mipSlice = 0;
    uint32_t firstArraySlice = 0;
    uint32_t arraySize = 1;
};

class RenderTargetView : public Unknown
{
};

// ClearDepthStencilView's flags.
enum ClearFlag : uint32_t
{
    kClearDepth = 1,
    kClearStencil = 2,
};

enum CpuAccessFlag : uint32_t
{
    kCpuAccessWrite = 0x10000,
    kCpuAccessRead = 0x20000,
};

enum MapType : int32_t
{
    kMapRead = 1,
    kMapWrite = 2,
    kMapReadWrite = 3,
    kMapWriteDiscard = 4,
    kMapWriteNoOverwrite = 5,
};

struct BufferDesc
{
    uint32_t byteWidth = 0;
    uint32_t usage = kUsageDefault;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
    uint32_t structureByteStride = 0;
};

struct SubresourceData
{
    const void* sysMem = nullptr;
    uint32_t sysMemPitch = 0;
    uint32_t sysMemSlicePitch = 0;
};

struct MappedSubresource
{
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

class Buffer : public Unknown
{
public:
    virtual void GetDesc(BufferDesc* out) = 0;
};

// A byte range of a buffer: left..right on x, 0..1 on y and z.
struct Box
{
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t front = 0;
    uint32_t right = 0;
    uint32_t bottom = 1;
    uint32_t back = 1;
};

enum PrimitiveTopology : int32_t
{
    kTopologyUndefined = 0,
    kTopologyPointList = 1,
    kTopologyLineList = 2,
    kTopologyLineStrip = 3,
    kTopologyTriangleList = 4,
    kTopologyTriangleStrip = 5,
    kTopology1ControlPointPatchList = 33,
    kTopology2ControlPointPatchList = 34,
    kTopology3ControlPointPatchList = 35,
    kTopology4ControlPointPatchList = 36,
};

struct Viewport
{
    float topLeftX = 0.0f;
    float topLeftY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One stream-output element.
struct SoDeclarationEntry
{
    uint32_t stream = 0;
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint8_t startComponent = 0;
    uint8_t componentCount = 0;
    uint8_t outputSlot = 0;
};
constexpr uint32_t kSoNoRasterizedStream = 0xFFFFFFFFu;

enum SrvDimension : uint32_t
{
    kSrvDimensionBuffer = 1,
    kSrvDimensionTexture2D = 4,
    kSrvDimensionTexture2DArray = 5,
    kSrvDimensionTexture2DMS = 6,
    kSrvDimensionTexture2DMSArray = 7,
    kSrvDimensionTexture3D = 8,
    kSrvDimensionTextureCube = 9,
    kSrvDimensionTextureCubeArray = 10,
    kSrvDimensionBufferEx = 11,
};

// Of an extended buffer view.
constexpr uint32_t kBufferExSrvFlagRaw = 1;

struct ShaderResourceViewDesc
{
    uint32_t format = kFormatUnknown;
    uint32_t viewDimension = kSrvDimensionBuffer;
    uint32_t firstElement = 0;
    uint32_t numElements = 0;
    // Extended buffer views only.
    uint32_t flags = 0;
    // Texture views: the mips and slices seen.
    uint32_t mostDetailedMip = 0;
    uint32_t mipLevels = 1;
    // Slices seen (cube arrays: cubes).
    uint32_t arraySize = 1;
    // The first slice (cube arrays: the first face).
    uint32_t firstArraySlice = 0;
};

class ShaderResourceView : public Unknown
{
public:
    // The viewed resource, with a reference for the caller.
    virtual void GetResource(Unknown** out) = 0;
};

enum UavDimension : uint32_t
{
    kUavDimensionBuffer = 1,
    kUavDimensionTexture2D = 4,
    kUavDimensionTexture2DArray = 5,
    kUavDimensionTexture3D = 8,
};

enum BufferUavFlag : uint32_t
{
    kBufferUavFlagRaw = 1,
    kBufferUavFlagAppend = 2,
    kBufferUavFlagCounter = 4,
};

struct UnorderedAccessViewDesc
{
    uint32_t format = kFormatUnknown;
    uint32_t viewDimension = kUavDimensionBuffer;
    uint32_t firstElement = 0;
    uint32_t numElements = 0;
    uint32_t flags = 0;
    // Texture views: the mip, and the slices (volumes: depth slices) seen.
    uint32_t mipSlice = 0;
    uint32_t firstArraySlice = 0;
    uint32_t arraySize = 1;
};

// An append or counter view holds a hidden counter.
class UnorderedAccessView : public Unknown
{
};

class ComputeShader : public Unknown
{
};

// The initial count that keeps a view's counter as it is.
constexpr uint32_t kKeepUavCounter = 0xFFFFFFFFu;

class DeviceContext : public Unknown
{
public:
    virtual void ClearState() = 0;
    virtual void Flush() = 0;
    virtual void OMSetBlendState(BlendState* state, const float* blendFactor, uint32_t sampleMask) = 0;
    virtual void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) = 0;
    virtual void RSSetState(RasterizerState* state) = 0;
    // Buffers and textures made with CPU access.
    virtual HResult Map(Unknown* resource, uint32_t subresource, int32_t mapType, uint32_t flags,
                        MappedSubresource* out) = 0;
    virtual void Unmap(Unknown* resource, uint32_t subresource) = 0;
    virtual void VSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void GSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void HSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void DSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void OMGetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) = 0;
    // No class instances.
    virtual void VSSetShader(VertexShader* shader) = 0;
    virtual void PSSetShader(PixelShader* shader) = 0;
    virtual void GSSetShader(GeometryShader* shader) = 0;
    virtual void HSSetShader(HullShader* shader) = 0;
    virtual void DSSetShader(DomainShader* shader) = 0;
    // The Get calls add a reference to what they answer.
    virtual void VSGetShader(VertexShader** shader) = 0;
    virtual void PSGetShader(PixelShader** shader) = 0;
    virtual void GSGetShader(GeometryShader** shader) = 0;
    virtual void HSGetShader(HullShader** shader) = 0;
    virtual void DSGetShader(DomainShader** shader) = 0;
    virtual void VSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void VSGetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView** views) = 0;
    virtual void IASetInputLayout(InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) = 0;
    virtual void IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset) = 0;
    virtual void IASetPrimitiveTopology(int32_t topology) = 0;
    virtual void IAGetPrimitiveTopology(int32_t* topology) = 0;
    virtual void RSSetViewports(uint32_t count, const Viewport* viewports) = 0;
    virtual void RSSetScissorRects(uint32_t count, const Rect* rects) = 0;
    virtual void SOSetTargets(uint32_t count, Buffer* const* buffers, const uint32_t* offsets) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                               uint32_t startInstance) = 0;
    virtual void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                      int32_t baseVertex, uint32_t startInstance) = 0;
    virtual void DrawInstancedIndirect(Buffer* arguments, uint32_t offset) = 0;
    virtual void DrawIndexedInstancedIndirect(Buffer* arguments, uint32_t offset) = 0;
    // Resource binding of the other stages (the vertex stage's is above).
    virtual void PSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void GSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void HSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void DSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    // Compute: the program, its resources, views with their counts
    // (null counts, or kKeepUavCounter, keep the counters), samplers and
    // constant buffers, and the dispatches.
    virtual void CSSetShader(ComputeShader* shader) = 0;
    virtual void CSSetShaderResources(uint32_t slot, uint32_t count, ShaderResourceView* const* views) = 0;
    virtual void CSSetUnorderedAccessViews(uint32_t slot, uint32_t count, UnorderedAccessView* const* views,
                                           const uint32_t* initialCounts) = 0;
    virtual void CSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void CSSetConstantBuffers(uint32_t slot, uint32_t count, Buffer* const* buffers) = 0;
    virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void DispatchIndirect(Buffer* arguments, uint32_t offset) = 0;
    // Transfers between resources of equal size, a box of bytes from memory
    // (null box: the whole resource), and a view's hidden counter written as
    // 4 bytes into a buffer.
    virtual void CopyResource(Unknown* destination, Unknown* source) = 0;
    virtual void UpdateSubresource(Unknown* destination, uint32_t subresource, const Box* box, const void* data,
                                   uint32_t rowPitch, uint32_t depthPitch) = 0;
    virtual void CopyStructureCount(Buffer* destination, uint32_t offset, UnorderedAccessView* source) = 0;
    // Output merger targets (null views leave a slot empty) and their
    // clears.
    virtual void OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) = 0;
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* views,
                                                           DepthStencilView* depth, uint32_t uavStart,
                                                           uint32_t uavCount, UnorderedAccessView* const* uavs,
                                                           const uint32_t* initialCounts) = 0;
    virtual void ClearRenderTargetView(RenderTargetView* view, const float color[4]) = 0;
    virtual void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    // Texture transfers: a box of texels (null: the whole subresource) from
    // one subresource to a point of another; the mips of a view made from
    // its top mip.
    virtual void CopySubresourceRegion(Unknown* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                                       uint32_t z, Unknown* source, uint32_t sourceSubresource, const Box* box) = 0;
    virtual void GenerateMips(ShaderResourceView* view) = 0;
    // A multisampled subresource into a single-sampled one.
    virtual void ResolveSubresource(Unknown* destination, uint32_t destinationSubresource, Unknown* source,
                                    uint32_t sourceSubresource, uint32_t format) = 0;
    // Queries: End marks the point; GetData answers kStatusFalse until the
    // GPU passed it.
    virtual void End(Query* query) = 0;
    virtual HResult GetData(Query* query, void* data, uint32_t size, uint32_t flags) = 0;
    // Samplers of the graphics stages.
    virtual void VSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void PSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void GSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void HSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
    virtual void DSSetSamplers(uint32_t slot, uint32_t count, SamplerState* const* samplers) = 0;
};

class Device : public Unknown
{
public:
    virtual int32_t GetFeatureLevel() = 0;
    virtual HResult CheckFormatSupport(uint32_t format, uint32_t* support) = 0;
    virtual HResult CheckMultisampleQualityLevels(uint32_t format, uint32_t sampleCount, uint32_t* levels) = 0;
    virtual HResult CheckFeatureSupport(int32_t feature, void* data, uint32_t size) = 0;
    virtual HResult CreateQuery(const QueryDesc* desc, Query** out) = 0;
    virtual HResult CreateBlendState(const BlendDesc* desc, BlendState** out) = 0;
    virtual HResult CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) = 0;
    virtual HResult CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) = 0;
    virtual HResult CreateSamplerState(const SamplerDesc* desc, SamplerState** out) = 0;
    // The bytecode is a DXBC container; no class linkage.
    virtual HResult CreateVertexShader(const void* bytecode, size_t size, void* linkage, VertexShader** out) = 0;
    virtual HResult CreatePixelShader(const void* bytecode, size_t size, void* linkage, PixelShader** out) = 0;
    virtual HResult CreateGeometryShader(const void* bytecode, size_t size, void* linkage, GeometryShader** out) = 0;
    virtual HResult CreateHullShader(const void* bytecode, size_t size, void* linkage, HullShader** out) = 0;
    virtual HResult CreateDomainShader(const void* bytecode, size_t size, void* linkage, DomainShader** out) = 0;
    // Fails when the signature (a DXBC container with an input signature)
    // reads an element the description lacks.
    virtual HResult CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) = 0;
    virtual HResult CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* signature,
                                      size_t signatureSize, InputLayout** out) = 0;
    virtual HResult CreateGeometryShaderWithStreamOutput(const void* bytecode, size_t size,
                                                         const SoDeclarationEntry* entries, uint32_t entryCount,
                                                         const uint32_t* strides, uint32_t strideCount,
                                                         uint32_t rasterizedStream, void* linkage,
                                                         GeometryShader** out) = 0;
    virtual HResult CreateShaderResourceView(Unknown* resource, const ShaderResourceViewDesc* desc,
                                             ShaderResourceView** out) = 0;
    virtual HResult CreateUnorderedAccessView(Unknown* resource, const UnorderedAccessViewDesc* desc,
                                              UnorderedAccessView** out) = 0;
    virtual HResult CreateComputeShader(const void* bytecode, size_t size, void* linkage, ComputeShader** out) = 0;
    virtual HResult CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) = 0;
    virtual HResult CreateDepthStencilView(Unknown* resource, const DepthStencilViewDesc* desc,
                                           DepthStencilView** out) = 0;
    virtual HResult CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) = 0;
    virtual HResult CreateRenderTargetView(Unknown* resource, const RenderTargetViewDesc* desc,
                                           RenderTargetView** out) = 0;
};

// The optional interfaces of later runtimes.
class Device1 : public Unknown
{
public:
    // The blend description with its targets' logic operations.
    virtual HResult CreateBlendState1(const BlendDesc* desc, BlendState** out) = 0;
};
// Tiled resources.
class Device2 : public Unknown
{
public:
    // Tiled textures (MiscFlags kMiscTiled) among the others.
    virtual HResult CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) = 0;
    // The mips made of whole tiles (the rest are packed) and the tile's
    // shape.
    virtual void GetResourceTiling(Unknown* resource, uint32_t* standardMips, TileShape* shape) = 0;
};
class DeviceContext1 : public Unknown
{
};
class DeviceContext2 : public Unknown
{
public:
    // Null coordinates and sizes: one region, the whole resource. A null
    // pool unmaps every tile.
    virtual HResult UpdateTileMappings(Unknown* resource, uint32_t regionCount, const TiledResourceCoordinate* coords,
                                       const TileRegionSize* sizes, Buffer* pool, uint32_t rangeCount,
                                       const uint32_t* rangeFlags, const uint32_t* poolStartOffsets,
                                       const uint32_t* rangeTileCounts, uint32_t flags) = 0;
    // One region's tiles from memory, tile after tile.
    virtual void UpdateTiles(Unknown* resource, const TiledResourceCoordinate* coord, const TileRegionSize* size,
                             const void* data, uint32_t flags) = 0;
    // Grows a tile pool, keeping its tiles.
    virtual HResult ResizeTilePool(Buffer* pool, uint64_t newSize) = 0;
};
class DxgiDevice3 : public Unknown
{
};

// The exports: "D3D11CreateDevice" of "d3d11.dll", "CreateDXGIFactory1" and
// "CreateDXGIFactory" of "dxgi.dll".
typedef HResult (*CreateDeviceFunction)(DxgiAdapter* adapter, int32_t driverType, void* software, uint32_t flags,
                                        const int32_t* featureLevels, uint32_t levelCount, uint32_t sdkVersion,
                                        Device** device, int32_t* featureLevel, DeviceContext** context);
typedef HResult (*CreateFactoryFunction)(const InterfaceId& id, void** factory);
} // namespace d3d11
