/*
 * Gives the back end and whatever implements Direct3D 12 a shared set of types: constants, plain
 * records and abstract classes, with no state of their own. Work starts at the entry points, where
 * a Device is created and then creates the other objects, each returned through an interface id
 * and a void** that the caller later releases. Descriptions go in by pointer, and views are
 * written to CPU descriptor handles that command lists later refer to, as GPU handles in the case
 * of root tables. A GraphicsCommandList records into a CommandAllocator, is closed, and is
 * executed on a CommandQueue. The queue then signals a Fence, whose completed value tells when
 * allocators and resources may be reused.
 */
#pragma once

// The Direct3D 12 interfaces as the back end calls them: abstract classes in
// the shape of the system's component objects (QueryInterface by interface
// id, AddRef and Release counts, SetName), their description records,
// enumerations and the exported entry points' types. The back end never
// links the system library: it loads "d3d12.dll" by name and looks the entry
// points up, so the objects it gets are whatever implements these classes.
//
// Only the members the back end calls are declared, and the interface ids
// are this header's own. The records, unlike those of the other interface
// headers, keep the system's own field order, types and enumeration values,
// so that an implementation over a real Direct3D 12 hands them on unchanged
// (the kit checks every size and offset at compile time); records that name
// objects hold this header's classes.
//
// This header stands alone (it includes only the DXGI interfaces):
// Kits/D3D12 implements it.
//
// Threading: as the system's: queues, fences and the device from any thread,
// a command list from one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/d3d/DxgiInterfaces.h"

namespace d3d12
{
// The result type, interface ids and reference helpers are the DXGI
// header's, so one object may answer ids of both.
using d3d11::HResult;
using d3d11::InterfaceId;
using d3d11::ReleaseAndNull;
using d3d11::Succeeded;

// Results follow the system's sign convention: negative means failure, so kStatusFalse (1) still
// counts as success and a test for equality with kOk would reject it. The failure codes are
// written unsigned and cast because they do not fit a positive int32_t; 0x887A0005 becomes
// -2005270523.
enum : int32_t
{
    kOk = 0,
    kStatusFalse = 1,
    kNotImplemented = static_cast<int32_t>(0x80004001u),
    kFail = static_cast<int32_t>(0x80004005u),
    kInvalidArg = static_cast<int32_t>(0x80070057u),
    kNoInterface = static_cast<int32_t>(0x80004002u),
    kOutOfMemory = static_cast<int32_t>(0x8007000Eu),
    kDxgiNotFound = static_cast<int32_t>(0x887A0002u),
    kDxgiInvalidCall = static_cast<int32_t>(0x887A0001u),
    kDeviceRemoved = static_cast<int32_t>(0x887A0005u),
};

// Interface ids: the kit's own values (the first word names the interface).
constexpr InterfaceId kIidUnknown = {{0x0FE12000u, 0, 0, 0}};
// Ids must stay distinct: creation and QueryInterface return a void**, so the id alone says which
// class pointer is written there. An id that does not match the variable's type gives a wrongly
// typed pointer that the compiler cannot catch.
constexpr InterfaceId kIidObject = {{0x0FE12001u, 0, 0, 0}};
constexpr InterfaceId kIidPageable = {{0x0FE12002u, 0, 0, 0}};
constexpr InterfaceId kIidDevice = {{0x0FE12003u, 0, 0, 0}};
constexpr InterfaceId kIidCommandQueue = {{0x0FE12004u, 0, 0, 0}};
constexpr InterfaceId kIidCommandAllocator = {{0x0FE12005u, 0, 0, 0}};
constexpr InterfaceId kIidGraphicsCommandList = {{0x0FE12006u, 0, 0, 0}};
constexpr InterfaceId kIidFence = {{0x0FE12007u, 0, 0, 0}};
constexpr InterfaceId kIidDescriptorHeap = {{0x0FE12008u, 0, 0, 0}};
constexpr InterfaceId kIidResource = {{0x0FE12009u, 0, 0, 0}};
constexpr InterfaceId kIidHeap = {{0x0FE1200Au, 0, 0, 0}};
constexpr InterfaceId kIidRootSignature = {{0x0FE1200Bu, 0, 0, 0}};
constexpr InterfaceId kIidPipelineState = {{0x0FE1200Cu, 0, 0, 0}};
constexpr InterfaceId kIidCommandSignature = {{0x0FE1200Du, 0, 0, 0}};
constexpr InterfaceId kIidDebug = {{0x0FE1200Eu, 0, 0, 0}};
constexpr InterfaceId kIidDebugDevice = {{0x0FE1200Fu, 0, 0, 0}};
constexpr InterfaceId kIidInfoQueue = {{0x0FE12010u, 0, 0, 0}};
constexpr InterfaceId kIidBlob = {{0x0FE12011u, 0, 0, 0}};

// --- Enumerations (the system's values) ---

enum FeatureLevel : int32_t
{
    // The major version sits in bits 12 to 15 and the minor in bits 8 to 11, so 0xB100 is 11.1 and
    // a plain numeric comparison ranks the levels.
    kFeatureLevel11_0 = 0xB000,
    kFeatureLevel11_1 = 0xB100,
    kFeatureLevel12_0 = 0xC000,
    kFeatureLevel12_1 = 0xC100,
};

// Selects the record CheckFeatureSupport reads and fills: 0 goes with FeatureDataOptions, 1 with
// FeatureDataArchitecture, and so on in the order of the records below. The size passed must be
// that record's size.
enum Feature : uint32_t
{
    kFeatureOptions = 0,
    kFeatureArchitecture = 1,
    kFeatureFeatureLevels = 2,
    kFeatureFormatSupport = 3,
    kFeatureMultisampleQualityLevels = 4,
};

// The same values type a queue, an allocator and a list, and the three must agree for a list to be
// recorded and executed. Bundles are the exception: they are called from a direct list and not
// submitted to a queue.
enum CommandListType : uint32_t
{
    kCommandListDirect = 0,
    kCommandListBundle = 1,
    kCommandListCompute = 2,
    kCommandListCopy = 3,
};

// Also the argument of GetDescriptorHandleIncrementSize and CopyDescriptorsSimple. Render-target
// and depth-stencil heaps cannot be shader visible; their descriptors are used through CPU
// handles.
enum DescriptorHeapType : uint32_t
{
    kDescriptorHeapCbvSrvUav = 0,
    kDescriptorHeapSampler = 1,
    kDescriptorHeapRtv = 2,
    kDescriptorHeapDsv = 3,
};

enum DescriptorHeapFlags : uint32_t
{
    kDescriptorHeapFlagNone = 0,
    kDescriptorHeapFlagShaderVisible = 1,
};

// The heap type restricts resource states: buffers in an upload heap start and stay in
// kStateGenericRead, those in a readback heap in kStateCopyDest. With kHeapTypeCustom the page
// property and memory pool must be given; for the other types both stay 0.
enum HeapType : uint32_t
{
    kHeapTypeDefault = 1,
    kHeapTypeUpload = 2,
    kHeapTypeReadback = 3,
    kHeapTypeCustom = 4,
};

enum MemoryPool : uint32_t
{
    kMemoryPoolUnknown = 0,
    kMemoryPoolL0 = 1,
    kMemoryPoolL1 = 2,
};

enum CpuPageProperty : uint32_t
{
    kCpuPageUnknown = 0,
    kCpuPageNotAvailable = 1,
    kCpuPageWriteCombine = 2,
    kCpuPageWriteBack = 3,
};

// Numbers ResourceDesc::dimension and not the viewDimension of the view records, which is a
// separate enumeration: a 2D texture is 3 here but 4 in a shader-resource view.
enum ResourceDimension : uint32_t
{
    kDimensionUnknown = 0,
    kDimensionBuffer = 1,
    kDimensionTexture1D = 2,
    kDimensionTexture2D = 3,
    kDimensionTexture3D = 4,
};

// Buffers require kLayoutRowMajor. Textures normally take kLayoutUnknown, which leaves the
// arrangement to the driver, and reserved textures take kLayout64KbUndefinedSwizzle.
enum TextureLayout : uint32_t
{
    kLayoutUnknown = 0,
    kLayoutRowMajor = 1,
    kLayout64KbUndefinedSwizzle = 2,
    kLayout64KbStandardSwizzle = 3,
};

// Bits fixed at creation; a view of a kind the resource was not flagged for cannot be made later.
// Render target and depth stencil exclude one another, and denying shader resources is valid only
// together with depth stencil.
enum ResourceFlags : uint32_t
{
    kResourceFlagNone = 0,
    kResourceFlagAllowRenderTarget = 0x1,
    kResourceFlagAllowDepthStencil = 0x2,
    kResourceFlagAllowUnorderedAccess = 0x4,
    kResourceFlagDenyShaderResource = 0x8,
};

// Bits rather than a sequence. Read states may be combined, whereas a write state such as render
// target, unordered access, depth write or copy destination must stand alone.
enum ResourceStates : uint32_t
{
    kStateCommon = 0,
    kStateVertexAndConstantBuffer = 0x1,
    kStateIndexBuffer = 0x2,
    kStateRenderTarget = 0x4,
    kStateUnorderedAccess = 0x8,
    kStateDepthWrite = 0x10,
    kStateDepthRead = 0x20,
    kStateNonPixelShaderResource = 0x40,
    kStatePixelShaderResource = 0x80,
    kStateStreamOut = 0x100,
    kStateIndirectArgument = 0x200,
    kStateCopyDest = 0x400,
    kStateCopySource = 0x800,
    kStateResolveDest = 0x1000,
    kStateResolveSource = 0x2000,
    // The union of the read states an upload heap needs: 0x1 + 0x2 + 0x40 + 0x80 + 0x200 + 0x800 =
    // 0xAC3. Depth read and resolve source are not part of it.
    kStateGenericRead = 0xAC3,
    // The same value as kStateCommon, so a switch over states cannot list both.
    kStatePresent = 0,
};

enum ResourceBarrierType : uint32_t
{
    kBarrierTransition = 0,
    kBarrierAliasing = 1,
    kBarrierUav = 2,
};

// Given as a transition's subresource to move the whole resource at once, which is correct only
// while its subresources share the same stateBefore.
enum : uint32_t
{
    kAllSubresources = 0xFFFFFFFFu,
};

enum TextureCopyType : uint32_t
{
    kCopySubresourceIndex = 0,
    kCopyPlacedFootprint = 1,
};

// The bits name what a heap refuses, so a heap for one category sets the other two: buffers only
// is 0x40 + 0x80 = 0xC0, plain textures only 0x4 + 0x40 = 0x44, targets only 0x4 + 0x80 = 0x84.
// Devices of resource heap tier 1 need such single-category heaps.
enum HeapFlags : uint32_t
{
    kHeapFlagNone = 0,
    kHeapFlagDenyBuffers = 0x4,
    kHeapFlagDenyRtDsTextures = 0x40,
    kHeapFlagDenyNonRtDsTextures = 0x80,
};

// A subset of the bits in FeatureDataFormatSupport::support1. Devices report further bits, so test
// with a mask and not for equality.
enum FormatSupport1 : uint32_t
{
    kFormatSupportBuffer = 0x1,
    kFormatSupportTexture2D = 0x20,
    kFormatSupportRenderTarget = 0x4000,
};
// The second support word's bit of formats a reserved resource may have.
constexpr uint32_t kFormatSupport2Tiled = 0x200;

enum ClearFlags : uint32_t
{
    kClearDepth = 0x1,
    kClearStencil = 0x2,
};

// --- Records (the system's layouts) ---

struct SampleDesc
{
    // A surface without multisampling has count 1 and quality 0; a zeroed record is invalid for a
    // texture. Quality must stay below the numQualityLevels reported for the format and count.
    uint32_t count;
    uint32_t quality;
};

// Right and bottom are exclusive: left 10 and right 30 cover 20 pixels, and equal edges cover
// none.
struct Rect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Half open like Rect, with the three near edges before the three far ones, so positional
// initialisers must not pair left with right.
struct Box
{
    uint32_t left;
    uint32_t top;
    uint32_t front;
    uint32_t right;
    uint32_t bottom;
    uint32_t back;
};

struct Viewport
{
    float topLeftX;
    float topLeftY;
    float width;
    float height;
    float minDepth;
    float maxDepth;
};

// A half-open span of bytes. Begin equal to end says that nothing is read or written, which
// differs from passing a null Range pointer: that stands for the whole subresource.
struct Range
{
    size_t begin;
    size_t end;
};

struct ResourceAllocationInfo
{
    uint64_t sizeInBytes;
    uint64_t alignment;
};

struct CommandQueueDesc
{
    uint32_t type;
    int32_t priority;
    uint32_t flags;
    uint32_t nodeMask;
};

struct DescriptorHeapDesc
{
    uint32_t type;
    uint32_t numDescriptors;
    uint32_t flags;
    uint32_t nodeMask;
};

// Descriptors are addressed by adding index times GetDescriptorHandleIncrementSize to the heap's
// start. With an increment of 32, descriptor 5 is at ptr + 160. The increment varies by device and
// heap type, so it must be queried.
struct CpuDescriptorHandle
{
    size_t ptr;
};

// Stepped like the CPU handle but 64 bits wide on any target, and meaningful only for a
// shader-visible heap.
struct GpuDescriptorHandle
{
    uint64_t ptr;
};

struct HeapProperties
{
    uint32_t type;
    uint32_t cpuPageProperty;
    uint32_t memoryPoolPreference;
    uint32_t creationNodeMask;
    uint32_t visibleNodeMask;
};

struct HeapDesc
{
    uint64_t sizeInBytes;
    HeapProperties properties;
    uint64_t alignment;
    uint32_t flags;
};

// A buffer uses the same record: width is its size in bytes, height, depthOrArraySize and
// mipLevels are 1, format is 0, the sample count is 1 and the layout is row major.
struct ResourceDesc
{
    uint32_t dimension;
    uint64_t alignment;
    uint64_t width;
    uint32_t height;
    // Depth for a 3D texture, otherwise the number of array slices. A cube takes six slices, so an
    // array of 4 cubes needs 24.
    uint16_t depthOrArraySize;
    // 0 asks for the full chain down to one texel, which is 9 levels for 256 x 256.
    uint16_t mipLevels;
    uint32_t format;
    SampleDesc sampleDesc;
    uint32_t layout;
    uint32_t flags;
};

struct DepthStencilValue
{
    float depth;
    uint8_t stencil;
};

// The format decides which union member is read: depthStencil for a depth format, color otherwise.
// It is a creation-time hint, and clears with the same values are the fast ones. Buffers take a
// null pointer instead.
struct ClearValue
{
    uint32_t format;
    union
    {
        float color[4];
        DepthStencilValue depthStencil;
    };
};

// Declared ahead because the records below hold pointers to these classes before the classes are
// defined.
class Resource;
class Heap;
class RootSignature;
class CommandList;
class GraphicsCommandList;
class DescriptorHeap;
class Pageable;

// The pointer carries no reference, so the resource must outlive the GPU's use of the recorded
// barrier. stateBefore must be the state the resource is really in, and must differ from
// stateAfter; the caller has to track it.
struct ResourceTransitionBarrier
{
    Resource* resource;
    // Counts mips first, then slices: mip + slice * mipLevels. With 9 levels, mip 2 of slice 3 is
    // 2 + 27 = 29. Further planes, such as stencil, follow after the last slice.
    uint32_t subresource;
    uint32_t stateBefore;
    uint32_t stateAfter;
};

// Marks a switch between resources placed over the same heap memory. Either pointer may be null,
// meaning whichever resource could overlap.
struct ResourceAliasingBarrier
{
    Resource* resourceBefore;
    Resource* resourceAfter;
};

struct ResourceUavBarrier
{
    Resource* resource;
};

// type says which union member is valid, and the other members share its bytes, so set type
// together with the matching member.
struct ResourceBarrier
{
    uint32_t type;
    uint32_t flags;
    union
    {
        ResourceTransitionBarrier transition;
        ResourceAliasingBarrier aliasing;
        ResourceUavBarrier uav;
    };
};

struct SubresourceFootprint
{
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    // Bytes from one row to the next, a multiple of 256 in a buffer used for texture copies. A row
    // of 100 four-byte texels holds 400 bytes but has a pitch of 512, so rows must be copied one
    // by one when the source is tightly packed.
    uint32_t rowPitch;
};

struct PlacedSubresourceFootprint
{
    // Byte position in the buffer; for texture copies it must be a multiple of 512.
    uint64_t offset;
    SubresourceFootprint footprint;
};

// Type 0 reads subresourceIndex and names part of a texture; type 1 reads placedFootprint and
// describes texels laid out in a buffer. An upload therefore uses type 1 as source and type 0 as
// destination.
struct TextureCopyLocation
{
    Resource* resource;
    uint32_t type;
    union
    {
        PlacedSubresourceFootprint placedFootprint;
        uint32_t subresourceIndex;
    };
};

// x, y and z count tiles within the subresource, not texels.
struct TiledResourceCoordinate
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t subresource;
};

// With useBox 0 the region is numTiles consecutive tiles and the extents are ignored. Otherwise
// numTiles must equal width * height * depth, for example 4 * 2 * 1 = 8.
struct TileRegionSize
{
    uint32_t numTiles;
    int32_t useBox;
    uint32_t width;
    uint16_t height;
    uint16_t depth;
};

struct SubresourceTiling
{
    uint32_t widthInTiles;
    uint16_t heightInTiles;
    uint16_t depthInTiles;
    uint32_t startTileIndexInOverallResource;
};

// A tile is 64 KB, so its shape depends on the format: four-byte 2D texels give 128 x 128 (128 *
// 128 * 4 = 65536).
struct TileShape
{
    uint32_t widthInTexels;
    uint32_t heightInTexels;
    uint32_t depthInTexels;
};

// The smallest mips may not fill tiles of their own. Those numPackedMips levels share
// numTilesForPackedMips tiles, which must be mapped together before one of the levels is used.
struct PackedMipInfo
{
    uint8_t numStandardMips;
    uint8_t numPackedMips;
    uint32_t numTilesForPackedMips;
    uint32_t startTileIndexInOverallResource;
};

// Views.
struct ConstantBufferViewDesc
{
    uint64_t bufferLocation;
    // A multiple of 256, as must be the address: 260 bytes of constants need a view of 512.
    uint32_t sizeInBytes;
};

struct ShaderResourceViewDesc
{
    uint32_t format;
    uint32_t viewDimension;
    // Three bits per output component choose its source, and bit 12 must be set. The identity
    // mapping is 0 + (1 << 3) + (2 << 6) + (3 << 9) + (1 << 12) = 0x1688, so a zeroed field is not
    // the default mapping.
    uint32_t shader4ComponentMapping;
    union
    {
        struct
        {
            // Counted in elements, not bytes: with a stride of 16, element 4 begins at byte 64. A
            // typed view leaves structureByteStride 0 and takes its element size from the format.
            uint64_t firstElement;
            uint32_t numElements;
            uint32_t structureByteStride;
            uint32_t flags;
        } buffer;
        struct
        {
            uint32_t mostDetailedMip;
            // Counts levels from mostDetailedMip, not the index of the last one; 0xFFFFFFFF takes
            // the rest of the chain.
            uint32_t mipLevels;
            uint32_t planeSlice;
            float resourceMinLodClamp;
        } texture2D;
        struct
        {
            uint32_t mostDetailedMip;
            uint32_t mipLevels;
            uint32_t firstArraySlice;
            uint32_t arraySize;
            uint32_t planeSlice;
            float resourceMinLodClamp;
        } texture2DArray;
        struct
        {
            uint32_t mostDetailedMip;
            uint32_t mipLevels;
            float resourceMinLodClamp;
        } texture3D, textureCube;
        struct
        {
            uint32_t mostDetailedMip;
            uint32_t mipLevels;
            // Counts faces while numCubes counts cubes: a view that starts at cube 2 has
            // first2DArrayFace 12.
            uint32_t first2DArrayFace;
            uint32_t numCubes;
            float resourceMinLodClamp;
        } textureCubeArray;
    };
};

struct UnorderedAccessViewDesc
{
    uint32_t format;
    uint32_t viewDimension;
    union
    {
        struct
        {
            uint64_t firstElement;
            uint32_t numElements;
            uint32_t structureByteStride;
            // Byte offset of the append or consume counter in the separate counter resource, a
            // multiple of 4096. It stays 0 for a view without a counter.
            uint64_t counterOffsetInBytes;
            uint32_t flags;
        } buffer;
        struct
        {
            uint32_t mipSlice;
            uint32_t planeSlice;
        } texture2D;
        struct
        {
            uint32_t mipSlice;
            uint32_t firstArraySlice;
            uint32_t arraySize;
            uint32_t planeSlice;
        } texture2DArray;
        struct
        {
            uint32_t mipSlice;
            uint32_t firstWSlice;
            uint32_t wSize;
        } texture3D;
    };
};

struct RenderTargetViewDesc
{
    uint32_t format;
    uint32_t viewDimension;
    union
    {
        struct
        {
            uint64_t firstElement;
            uint32_t numElements;
        } buffer;
        struct
        {
            uint32_t mipSlice;
            uint32_t planeSlice;
        } texture2D;
        struct
        {
            uint32_t mipSlice;
            uint32_t firstArraySlice;
            uint32_t arraySize;
            uint32_t planeSlice;
        } texture2DArray;
        struct
        {
            uint32_t mipSlice;
            uint32_t firstWSlice;
            // Depth slices available at the chosen mip, not at the top level: a volume 16 deep has
            // 4 slices at mip 2.
            uint32_t wSize;
        } texture3D;
    };
};

struct DepthStencilViewDesc
{
    uint32_t format;
    uint32_t viewDimension;
    // Read-only bits for depth and stencil. They let the surface be bound for testing while it is
    // also read as a shader resource in a matching read state.
    uint32_t flags;
    union
    {
        struct
        {
            uint32_t mipSlice;
        } texture2D;
        struct
        {
            uint32_t mipSlice;
            uint32_t firstArraySlice;
            uint32_t arraySize;
        } texture2DArray;
    };
};

struct SamplerDesc
{
    uint32_t filter;
    uint32_t addressU;
    uint32_t addressV;
    uint32_t addressW;
    float mipLodBias;
    uint32_t maxAnisotropy;
    uint32_t comparisonFunc;
    float borderColor[4];
    float minLod;
    float maxLod;
};

struct VertexBufferView
{
    uint64_t bufferLocation;
    uint32_t sizeInBytes;
    // The stride lives here and not in the pipeline's input layout, so the same pipeline can draw
    // buffers with different strides.
    uint32_t strideInBytes;
};

struct IndexBufferView
{
    uint64_t bufferLocation;
    uint32_t sizeInBytes;
    uint32_t format;
};

// Pipeline states.
struct ShaderBytecode
{
    // A null pointer with length 0 leaves the stage out. The bytes are borrowed and must stay
    // valid until the create call returns.
    const void* shaderBytecode;
    size_t bytecodeLength;
};

struct SoDeclarationEntry
{
    uint32_t stream;
    // Null marks a gap: the components are skipped in the output buffer instead of written.
    const char* semanticName;
    uint32_t semanticIndex;
    uint8_t startComponent;
    uint8_t componentCount;
    uint8_t outputSlot;
};

struct StreamOutputDesc
{
    const SoDeclarationEntry* soDeclaration;
    uint32_t numEntries;
    const uint32_t* bufferStrides;
    uint32_t numStrides;
    uint32_t rasterizedStream;
};

struct RenderTargetBlendDesc
{
    int32_t blendEnable;
    int32_t logicOpEnable;
    uint32_t srcBlend;
    uint32_t destBlend;
    uint32_t blendOp;
    uint32_t srcBlendAlpha;
    uint32_t destBlendAlpha;
    uint32_t blendOpAlpha;
    uint32_t logicOp;
    uint8_t renderTargetWriteMask;
};

struct BlendDesc
{
    // Flags are int32_t here and in the other records because the system's BOOL is four bytes; a
    // C++ bool would shift the fields that follow.
    int32_t alphaToCoverageEnable;
    // When 0, renderTarget[0] applies to all eight targets and the other entries are ignored.
    int32_t independentBlendEnable;
    RenderTargetBlendDesc renderTarget[8];
};

struct RasterizerDesc
{
    uint32_t fillMode;
    uint32_t cullMode;
    int32_t frontCounterClockwise;
    int32_t depthBias;
    float depthBiasClamp;
    float slopeScaledDepthBias;
    int32_t depthClipEnable;
    int32_t multisampleEnable;
    int32_t antialiasedLineEnable;
    uint32_t forcedSampleCount;
    uint32_t conservativeRaster;
};

struct DepthStencilOpDesc
{
    uint32_t stencilFailOp;
    uint32_t stencilDepthFailOp;
    uint32_t stencilPassOp;
    uint32_t stencilFunc;
};

struct DepthStencilDesc
{
    int32_t depthEnable;
    uint32_t depthWriteMask;
    uint32_t depthFunc;
    int32_t stencilEnable;
    uint8_t stencilReadMask;
    uint8_t stencilWriteMask;
    DepthStencilOpDesc frontFace;
    DepthStencilOpDesc backFace;
};

struct InputElementDesc
{
    const char* semanticName;
    uint32_t semanticIndex;
    uint32_t format;
    uint32_t inputSlot;
    // Bytes from the start of the vertex in its slot; 0xFFFFFFFF places the element right after
    // the previous one in the same slot, with alignment.
    uint32_t alignedByteOffset;
    uint32_t inputSlotClass;
    // Must be 0 for per-vertex data. For per-instance data it is the number of instances drawn
    // before the element advances.
    uint32_t instanceDataStepRate;
};

struct InputLayoutDesc
{
    const InputElementDesc* inputElementDescs;
    uint32_t numElements;
};

struct CachedPipelineState
{
    const void* cachedBlob;
    size_t cachedBlobSizeInBytes;
};

struct GraphicsPipelineStateDesc
{
    RootSignature* rootSignature;
    ShaderBytecode vs;
    ShaderBytecode ps;
    // The domain stage comes before the hull stage here, against pipeline order, so assign stages
    // by name.
    ShaderBytecode ds;
    ShaderBytecode hs;
    ShaderBytecode gs;
    StreamOutputDesc streamOutput;
    BlendDesc blendState;
    // One bit per sample. A zeroed mask writes no samples, so ordinary drawing needs 0xFFFFFFFF.
    uint32_t sampleMask;
    RasterizerDesc rasterizerState;
    DepthStencilDesc depthStencilState;
    InputLayoutDesc inputLayout;
    uint32_t ibStripCutValue;
    uint32_t primitiveTopologyType;
    uint32_t numRenderTargets;
    // Entries from numRenderTargets on must be 0 (unknown), and those in use must match the views
    // bound when drawing.
    uint32_t rtvFormats[8];
    uint32_t dsvFormat;
    SampleDesc sampleDesc;
    uint32_t nodeMask;
    CachedPipelineState cachedPso;
    uint32_t flags;
};

struct ComputePipelineStateDesc
{
    RootSignature* rootSignature;
    ShaderBytecode cs;
    uint32_t nodeMask;
    CachedPipelineState cachedPso;
    uint32_t flags;
};

// Root signatures (version 1.0).
struct DescriptorRange
{
    uint32_t rangeType;
    uint32_t numDescriptors;
    uint32_t baseShaderRegister;
    uint32_t registerSpace;
    // 0xFFFFFFFF appends the range to the previous one. After a range of 4 descriptors at offset
    // 0, the next begins at 4.
    uint32_t offsetInDescriptorsFromTableStart;
};

// parameterType picks the union member; descriptor serves root constant-buffer, shader-resource
// and unordered-access views alike. The parameter's position in the array is the rootParameter
// index that command lists pass.
struct RootParameter
{
    uint32_t parameterType;
    union
    {
        struct
        {
            uint32_t numDescriptorRanges;
            const DescriptorRange* descriptorRanges;
        } descriptorTable;
        struct
        {
            uint32_t shaderRegister;
            uint32_t registerSpace;
            uint32_t num32BitValues;
        } constants;
        struct
        {
            uint32_t shaderRegister;
            uint32_t registerSpace;
        } descriptor;
    };
    uint32_t shaderVisibility;
};

struct StaticSamplerDesc
{
    uint32_t filter;
    uint32_t addressU;
    uint32_t addressV;
    uint32_t addressW;
    float mipLodBias;
    uint32_t maxAnisotropy;
    uint32_t comparisonFunc;
    uint32_t borderColor;
    float minLod;
    float maxLod;
    uint32_t shaderRegister;
    uint32_t registerSpace;
    uint32_t shaderVisibility;
};

// Not passed to the device directly: it is serialized to a Blob, and the blob's bytes go to
// CreateRootSignature. The arrays it points to need to live until serialization returns.
struct RootSignatureDesc
{
    uint32_t numParameters;
    const RootParameter* parameters;
    uint32_t numStaticSamplers;
    const StaticSamplerDesc* staticSamplers;
    uint32_t flags;
};

// Command signatures.
struct IndirectArgumentDesc
{
    uint32_t type;
    union
    {
        struct
        {
            uint32_t slot;
        } vertexBuffer;
        struct
        {
            uint32_t rootParameterIndex;
            uint32_t destOffsetIn32BitValues;
            uint32_t num32BitValuesToSet;
        } constant;
        struct
        {
            uint32_t rootParameterIndex;
        } view;
    };
};

struct CommandSignatureDesc
{
    // Distance between commands in the argument buffer. It must be at least the summed size of the
    // arguments and may be larger to skip data.
    uint32_t byteStride;
    uint32_t numArgumentDescs;
    const IndirectArgumentDesc* argumentDescs;
    uint32_t nodeMask;
};

// Feature records.
struct FeatureDataOptions
{
    int32_t doublePrecisionFloatShaderOps;
    int32_t outputMergerLogicOp;
    uint32_t minPrecisionSupport;
    uint32_t tiledResourcesTier;
    uint32_t resourceBindingTier;
    int32_t psSpecifiedStencilRefSupported;
    int32_t typedUavLoadAdditionalFormats;
    int32_t rovsSupported;
    uint32_t conservativeRasterizationTier;
    uint32_t maxGpuVirtualAddressBitsPerResource;
    int32_t standardSwizzle64KbSupported;
    uint32_t crossNodeSharingTier;
    int32_t crossAdapterRowMajorTextureSupported;
    int32_t vpAndRtArrayIndexFromAnyShaderFeedingRasterizerSupportedWithoutGsEmulation;
    uint32_t resourceHeapTier;
};

struct FeatureDataArchitecture
{
    uint32_t nodeIndex;
    int32_t tileBasedRenderer;
    int32_t uma;
    int32_t cacheCoherentUma;
};

struct FeatureDataFeatureLevels
{
    uint32_t numFeatureLevels;
    // Input, together with the count: the levels to consider. The answer comes back in
    // maxSupportedFeatureLevel.
    const int32_t* featureLevelsRequested;
    int32_t maxSupportedFeatureLevel;
};

struct FeatureDataFormatSupport
{
    uint32_t format;
    uint32_t support1;
    uint32_t support2;
};

struct FeatureDataMultisampleQualityLevels
{
    uint32_t format;
    uint32_t sampleCount;
    uint32_t flags;
    // Output; 0 means the format does not support that sample count.
    uint32_t numQualityLevels;
};

// --- Interfaces ---

class Unknown
{
public:
    // Success adds a reference through the returned pointer, which the caller must release.
    virtual HResult QueryInterface(const InterfaceId& id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so a delete through an interface pointer does not compile and lifetime ends
    // through Release. Being virtual it also takes table slots that the system's objects lack, so
    // a system object cannot simply be cast to these classes.
    virtual ~Unknown() {}
};

// Every Direct3D 12 object carries a debug name.
class Object : public Unknown
{
public:
    virtual HResult SetName(const char16_t* name) = 0;
};

// The objects Evict and MakeResident accept. Root signatures and command lists derive from Object
// directly and cannot be passed there.
class Pageable : public Object
{
};

class Blob : public Unknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual size_t GetBufferSize() = 0;
};

class RootSignature : public Object
{
};

class PipelineState : public Pageable
{
};

class CommandSignature : public Pageable
{
};

class Heap : public Pageable
{
};

class Resource : public Pageable
{
public:
    // readRange is what the CPU will read, not what it will write; an empty range suits an upload
    // buffer.
    virtual HResult Map(uint32_t subresource, const Range* readRange, void** data) = 0;
    virtual void Unmap(uint32_t subresource, const Range* writtenRange) = 0;
    // Meaningful for buffers; textures are reached through descriptors instead.
    virtual uint64_t GetGPUVirtualAddress() = 0;
    virtual ResourceDesc GetDesc() = 0;
};

class DescriptorHeap : public Pageable
{
public:
    virtual CpuDescriptorHandle GetCPUDescriptorHandleForHeapStart() = 0;
    virtual GpuDescriptorHandle GetGPUDescriptorHandleForHeapStart() = 0;
};

class Fence : public Pageable
{
public:
    // Becomes the largest 64-bit value when the device is removed, so waits of the form "completed
    // >= value" end, and success alone does not prove the work ran.
    virtual uint64_t GetCompletedValue() = 0;
    // `event`: the address of a core Semaphore the caller owns; it is
    // signalled once when the fence reaches `value`.
    virtual HResult SetEventOnCompletion(uint64_t value, void* event) = 0;
};

class CommandAllocator : public Pageable
{
public:
    // Frees the recorded commands' memory, so the GPU must have finished the lists recorded from
    // it; wait on a fence first.
    virtual HResult Reset() = 0;
};

class CommandList : public Object
{
};

class GraphicsCommandList : public CommandList
{
public:
    virtual HResult Close() = 0;
    // Requires a closed list. It may follow ExecuteCommandLists at once, but with an allocator the
    // GPU is no longer using, as that is where the commands live.
    virtual HResult Reset(CommandAllocator* allocator, PipelineState* initialState) = 0;
    // The parameter type is qualified because inside this class the plain name means the method.
    virtual void ResourceBarrier(uint32_t count, const d3d12::ResourceBarrier* barriers) = 0;
    // Replaces the whole set, with at most one heap of each shader-visible type. Set heaps before
    // the root tables that point into them, since a change invalidates those tables.
    virtual void SetDescriptorHeaps(uint32_t count, DescriptorHeap* const* heaps) = 0;
    virtual void SetGraphicsRootSignature(RootSignature* signature) = 0;
    virtual void SetComputeRootSignature(RootSignature* signature) = 0;
    virtual void SetPipelineState(PipelineState* state) = 0;
    virtual void SetGraphicsRootDescriptorTable(uint32_t rootParameter, GpuDescriptorHandle base) = 0;
    virtual void SetComputeRootDescriptorTable(uint32_t rootParameter, GpuDescriptorHandle base) = 0;
    virtual void RSSetViewports(uint32_t count, const Viewport* viewports) = 0;
    virtual void RSSetScissorRects(uint32_t count, const Rect* rects) = 0;
    // With singleHandle nonzero, targets points to one handle and the others follow it in the
    // heap; otherwise it is an array of count handles.
    virtual void OMSetRenderTargets(uint32_t count, const CpuDescriptorHandle* targets, int32_t singleHandle,
                                    const CpuDescriptorHandle* depthStencil) = 0;
    virtual void OMSetStencilRef(uint32_t reference) = 0;
    virtual void IASetVertexBuffers(uint32_t startSlot, uint32_t count, const VertexBufferView* views) = 0;
    virtual void IASetIndexBuffer(const IndexBufferView* view) = 0;
    virtual void IASetPrimitiveTopology(uint32_t topology) = 0;
    virtual void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                               uint32_t startInstance) = 0;
    virtual void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                      int32_t baseVertex, uint32_t startInstance) = 0;
    virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    // With a countBuffer the number of commands is the smaller of the value stored there and
    // maxCommands; with null it is maxCommands.
    virtual void ExecuteIndirect(CommandSignature* signature, uint32_t maxCommands, Resource* arguments,
                                 uint64_t argumentOffset, Resource* countBuffer, uint64_t countOffset) = 0;
    virtual void ClearRenderTargetView(CpuDescriptorHandle view, const float color[4], uint32_t rectCount,
                                       const Rect* rects) = 0;
    virtual void ClearDepthStencilView(CpuDescriptorHandle view, uint32_t flags, float depth, uint8_t stencil,
                                       uint32_t rectCount, const Rect* rects) = 0;
    virtual void CopyResource(Resource* destination, Resource* source) = 0;
    virtual void CopyTextureRegion(const TextureCopyLocation* destination, uint32_t x, uint32_t y, uint32_t z,
                                   const TextureCopyLocation* source, const Box* sourceBox) = 0;
    virtual void CopyBufferRegion(Resource* destination, uint64_t destinationOffset, Resource* source,
                                  uint64_t sourceOffset, uint64_t bytes) = 0;
    virtual void ResolveSubresource(Resource* destination, uint32_t destinationSubresource, Resource* source,
                                    uint32_t sourceSubresource, uint32_t format) = 0;
};

class CommandQueue : public Pageable
{
public:
    // Takes an array of base pointers, so an array of GraphicsCommandList* does not convert;
    // collect CommandList pointers. Lists must be closed.
    virtual void ExecuteCommandLists(uint32_t count, CommandList* const* lists) = 0;
    // Queued behind the work submitted so far: the fence gets the value when the GPU arrives
    // there, not when the call returns.
    virtual HResult Signal(Fence* fence, uint64_t value) = 0;
    // Holds back the queue's later work on the GPU; the calling thread does not block.
    virtual HResult Wait(Fence* fence, uint64_t value) = 0;
    virtual void UpdateTileMappings(Resource* resource, uint32_t regionCount,
                                    const TiledResourceCoordinate* regionCoordinates,
                                    const TileRegionSize* regionSizes, Heap* heap, uint32_t rangeCount,
                                    const uint32_t* rangeFlags, const uint32_t* heapRangeStartOffsets,
                                    const uint32_t* rangeTileCounts, uint32_t flags) = 0;
};

class Device : public Object
{
public:
    virtual HResult CreateCommandQueue(const CommandQueueDesc* desc, const InterfaceId& id, void** out) = 0;
    virtual HResult CreateCommandAllocator(uint32_t type, const InterfaceId& id, void** out) = 0;
    // The list comes back open for recording, so it must be closed before its first Reset.
    virtual HResult CreateCommandList(uint32_t nodeMask, uint32_t type, CommandAllocator* allocator,
                                      PipelineState* initialState, const InterfaceId& id, void** out) = 0;
    virtual HResult CreateFence(uint64_t initialValue, uint32_t flags, const InterfaceId& id, void** out) = 0;
    virtual HResult CreateDescriptorHeap(const DescriptorHeapDesc* desc, const InterfaceId& id, void** out) = 0;
    virtual uint32_t GetDescriptorHandleIncrementSize(uint32_t heapType) = 0;
    virtual HResult CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) = 0;
    virtual HResult CreateCommittedResource(const HeapProperties* heapProperties, uint32_t heapFlags,
                                            const ResourceDesc* desc, uint32_t initialState,
                                            const ClearValue* optimizedClearValue, const InterfaceId& id,
                                            void** out) = 0;
    virtual HResult CreatePlacedResource(Heap* heap, uint64_t heapOffset, const ResourceDesc* desc,
                                         uint32_t initialState, const ClearValue* optimizedClearValue,
                                         const InterfaceId& id, void** out) = 0;
    // Reserves addresses without memory; UpdateTileMappings attaches heap tiles afterwards.
    virtual HResult CreateReservedResource(const ResourceDesc* desc, uint32_t initialState,
                                           const ClearValue* optimizedClearValue, const InterfaceId& id,
                                           void** out) = 0;
    virtual HResult CreateHeap(const HeapDesc* desc, const InterfaceId& id, void** out) = 0;
    virtual HResult CreateRootSignature(uint32_t nodeMask, const void* data, size_t size, const InterfaceId& id,
                                        void** out) = 0;
    virtual HResult CreateGraphicsPipelineState(const GraphicsPipelineStateDesc* desc, const InterfaceId& id,
                                                void** out) = 0;
    virtual HResult CreateComputePipelineState(const ComputePipelineStateDesc* desc, const InterfaceId& id,
                                               void** out) = 0;
    virtual HResult CreateCommandSignature(const CommandSignatureDesc* desc, RootSignature* rootSignature,
                                           const InterfaceId& id, void** out) = 0;
    // The view calls return nothing, so a bad description is not reported here. They write the
    // descriptor at once, so a slot still used by the GPU must not be overwritten.
    virtual void CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc,
                                        CpuDescriptorHandle destination) = 0;
    virtual void CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc,
                                        CpuDescriptorHandle destination) = 0;
    virtual void CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                          CpuDescriptorHandle destination) = 0;
    virtual void CreateUnorderedAccessView(Resource* resource, Resource* counter,
                                           const UnorderedAccessViewDesc* desc,
                                           CpuDescriptorHandle destination) = 0;
    virtual void CreateConstantBufferView(const ConstantBufferViewDesc* desc, CpuDescriptorHandle destination) = 0;
    virtual void CreateSampler(const SamplerDesc* desc, CpuDescriptorHandle destination) = 0;
    // The source must lie in a heap that is not shader visible; create descriptors there and copy
    // them into the visible heap.
    virtual void CopyDescriptorsSimple(uint32_t count, CpuDescriptorHandle destination, CpuDescriptorHandle source,
                                       uint32_t heapType) = 0;
    virtual ResourceAllocationInfo GetResourceAllocationInfo(uint32_t visibleMask, uint32_t count,
                                                             const ResourceDesc* descs) = 0;
    // rowSizes holds unpadded bytes per row, while the layouts hold the padded pitch; an upload
    // copies the former and steps by the latter. Output pointers may be null when not needed.
    virtual void GetCopyableFootprints(const ResourceDesc* desc, uint32_t firstSubresource, uint32_t count,
                                       uint64_t baseOffset, PlacedSubresourceFootprint* layouts, uint32_t* rowCounts,
                                       uint64_t* rowSizes, uint64_t* totalBytes) = 0;
    virtual void GetResourceTiling(Resource* resource, uint32_t* totalTiles, PackedMipInfo* packedMips,
                                   TileShape* standardTileShape, uint32_t* subresourceTilingCount,
                                   uint32_t firstSubresource, SubresourceTiling* tilings) = 0;
    virtual HResult Evict(uint32_t count, Pageable* const* objects) = 0;
    virtual HResult MakeResident(uint32_t count, Pageable* const* objects) = 0;
    virtual HResult GetDeviceRemovedReason() = 0;
};

class Debug : public Unknown
{
public:
    // Must run before the device is created; enabling the layer afterwards removes an existing
    // device.
    virtual void EnableDebugLayer() = 0;
};

class DebugDevice : public Unknown
{
};

class InfoQueue : public Unknown
{
public:
    // `filter`: the system's storage filter record, unread by any kit here.
    virtual HResult AddStorageFilterEntries(const void* filter) = 0;
};

// --- Entry points of "d3d12.dll" ---

// `adapter`: a DXGI adapter, or null for the first.
typedef HResult (*CreateDeviceFunction)(d3d11::DxgiAdapter* adapter, int32_t minimumLevel, const InterfaceId& id,
                                        void** out);
typedef HResult (*GetDebugInterfaceFunction)(const InterfaceId& id, void** out);
// `version` 1 is the 1.0 signature. `error` may be null.
typedef HResult (*SerializeRootSignatureFunction)(const RootSignatureDesc* desc, uint32_t version, Blob** blob,
                                                  Blob** error);
} // namespace d3d12
