#pragma once

// The Direct3D 12 device: two classes. GfxDeviceD3D12Base records into one
// command list (alone it is a graphics job's context device);
// GfxDeviceD3D12, derived from it, is the core device the factory returns:
// it owns the frame fence and the copy fence, the command-list pool, the
// frame ring of three slots, the node pool and the release lists, the
// context-device pool, the three indirect command signatures, the device
// mutex and the submission object (D3D12SubmissionQueue.h).
//
// Frames: a slot's fence value starts at 3, which the frame fence already
// holds, so the first three frames never wait; each end of frame signals
// the next value, moves to the next slot and waits until that slot's value
// is reached (at most two frames queued on the GPU). A list submitted by a
// Flush carries the value of the frame's end and is reset only once that
// value was reached. PresentFrame presents the extra displays, then the
// main window's swap chain, and ends the frame; until the screen code made
// the main window's DXGI swap chain it presents nothing and ends the frame.
//
// Operations of the recording paths still to come answer with the device's
// one-time line; the groups of what this device never does are named once
// in GfxDeviceD3D12Operations.
//
// Threading: the core device on the thread that owns the device; context
// devices on job threads; the pools they share are lock-free stacks.

#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DeviceState.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"

namespace d3d12backend
{
class D3D12DisplayManager;
class D3D12Fence;
class D3D12SamplerCache;
class D3D12SubmissionQueue;
class D3D12SwapChain;
class D3D12TextureRegistry;
class UploadRing;

// What a frame hands back when its slot comes round again: upload buffers,
// RTV and DSV descriptor blocks, and the objects released after the frame.
struct D3D12FrameReleaseList
{
    LockFreeStack uploadBuffers;
    LockFreeStack rtvBlocks;
    LockFreeStack dsvBlocks;
    LockFreeStack deferredReleases;
};

// One object queued for release: 0 a GPU program of this device, 1 any
// COM object, 2 a compute program record (its first word points at its
// bytecode buffer; both are freed under the device label).
struct ReleaseEntry
{
    LockFreeNode link;
    uint32_t kind;
    void* object;
};
enum : uint32_t
{
    kReleaseProgram = 0,
    kReleaseObject = 1,
    kReleaseComputeProgram = 2,
};

struct D3D12FrameSlot
{
    uint64_t fenceValue;
    D3D12FrameReleaseList* releaseList;
};
} // namespace d3d12backend

// What the Direct3D 12 device never does, by operation group
// (UnsupportedOperations.h).
using GfxDeviceD3D12Operations =
    WithOperationGroups<NamedGfxDevice<"GfxDeviceD3D12">, ImmediateDrawingDevice, UnsupportedDriverExtras,
                        UnsupportedDeviceLoss, UnsupportedSurfaceHints, UnsupportedComputeBindings>;

class GfxDeviceD3D12Base : public GfxDeviceD3D12Operations
{
public:
    explicit GfxDeviceD3D12Base(MemoryLabel label);
    ~GfxDeviceD3D12Base() override;

    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    // A context device neither presents nor submits.
    void PresentFrame() override {}
    void Flush() override {}
    void* GetNativeGfxDevice() override;
    // Not available on this device (its records are allocated by
    // AllocRenderSurface): logs an error at every call and answers 0.
    size_t RenderSurfaceStructMemorySize(bool) const override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void RegisterNativeTexture(TextureID id, void* native) override;

    // The device's own operations.
    virtual void UpdateNativeTexture(TextureID id, void* native);
    // The cached objects of the core device, made on a miss (null when the
    // creation failed; a failure is not retried).
    virtual d3d12::PipelineState* GetGraphicsPipelineState(const d3d12backend::GraphicsPipelineKey& key);
    virtual d3d12::PipelineState* GetComputePipelineState(const d3d12::ComputePipelineStateDesc& desc);
    virtual d3d12backend::RootSignatureRecord* GetRootSignature(const d3d12backend::RootSignatureKey& key);

    // Programs of types 13..22 are this device's own; they are destroyed
    // through the release queue, with the pipeline states that use them.
    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output) override;
    // Textures (GfxDeviceD3D12Textures.cpp): made, deleted and given their
    // sampler states on the core device; uploads record into the calling
    // device's list.
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t lightmapFormat,
                         int32_t colorSpace) override;
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mipCount, uint32_t flags) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t cubeCount,
                                int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    // A rectangle outside its mip (or a mip past the texture's) is refused
    // with an error.
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override;
    void DeleteTexture(TextureID id) override;
    // Texture-to-texture copies on this device's list: both textures must
    // exist and share a format family, and an element, mip or region must
    // lie inside both textures; otherwise an error and no copy.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                            int32_t dstElement, int32_t dstMip) override;
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool, int32_t, int32_t) override;
    void* GetNativeTexturePointer(TextureID id) override;
    // The resource's debug name (a texture missing from the registry or a
    // buffer without a resource: nothing).
    void SetTextureName(TextureID id, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // Vertex and index buffers (D3D12Buffers.cpp): made and deleted on the
    // core device, written through the calling thread's device.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void* GetNativeVertexBufferPtr(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPtr(GfxBuffer* buffer) override;
    // The core device's declaration of a channel layout.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    // The streams' views (and the index buffer's) for a draw: each buffer's
    // last use becomes the value of the frame being recorded and DEFAULT
    // buffers are moved to GENERIC_READ in the current list. Returns the
    // number of views written.
    int32_t BindVertexAndIndexBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                      d3d12::VertexBufferView* views, d3d12::IndexBufferView* indexView);
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    // A buffer bound to a program's register (the binding code's).
    virtual void SetShaderBuffer(int32_t stage, int32_t reg, ComputeBufferID buffer);
    // The device's constant buffers by name and size (programs write their
    // values into them).
    ConstantBufferCacheD3D11& GetConstantBufferMap() { return *m_ConstantBuffers; }
    void DestroyGpuProgram(GpuProgram* program) override;

    d3d12backend::D3D12CommandList* GetCurrentCommandList() const { return m_CurrentList; }
    void SetCurrentCommandList(d3d12backend::D3D12CommandList* list) { m_CurrentList = list; }
    d3d12backend::D3D12FrameReleaseList* GetCurrentFrameReleaseList() const { return m_FrameReleaseList; }
    void SetCurrentFrameReleaseList(d3d12backend::D3D12FrameReleaseList* list) { m_FrameReleaseList = list; }
    d3d12backend::D3D12BarrierArray& GetBarriers() { return m_Barriers; }

    // Render state, bindings and targets (GfxDeviceD3D12State.cpp): the
    // operations write the state block; draws, dispatches and clears commit
    // it into the current list.
    void InvalidateState() override;
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // The viewport and scissor are stored as the engine gives them; with
    // stereo on, the state block's wanted record takes them moved into the
    // current eye's area (the eye's stereo viewport origin added; eye 2,
    // mono, as given). A new eye gives the stored rectangles again.
    void SetStereoActiveEye(int32_t eye) override;
    Rectf AdjustForStereoEye(const Rectf& rect) const;
    void SetViewport(const Rectf& rect) override;
    Rectf GetViewport() const override;
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    Rectf GetScissorRect() const override;
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetRandomWriteTargetTexture(int32_t slot, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t slot, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    bool IsShaderActive(int32_t stage) const override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int32_t GetActiveRenderTargetCount() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Surfaces that stop being targets and ask for automatic mips get them
    // (every slice of a 2D array bound at slice -1), then the set is bound.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t face, uint32_t flags) override;
    // The binding alone.
    void BindRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                           int32_t mipLevel, int32_t face);
    // Copies the current depth surface into the destination surface's
    // resource when both have one.
    void ResolveDepthIntoTexture(RenderSurfaceHandle destination, RenderSurfaceHandle depth) override;
    // Every slot holding the texture gets the null view and the default
    // sampler (before the texture changes or becomes a target).
    void UnbindTexture(TextureID id);
    // Shader values (GfxDeviceD3D12Draw.cpp).
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts) override;
    void ApplyShaderParameters(const ShaderParameterPack* stageValues) override;
    // A renderer's own values over the material's: each stage with a
    // program and a layout packs what the sheet holds through its program
    // and applies it (constant-buffer values, textures, buffers).
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override;
    void BeforeDrawCall() override;
    // The device's constant buffer of (name, size), made on a miss with the
    // initial data when given; its CPU data.
    uint8_t* RegisterConstantBuffer(int32_t name, int32_t size, const void* initial);
    // Each stage's table of constant buffers from its program's layout.
    void ResolveConstantBuffers();
    // Draws (GfxDeviceD3D12Draw.cpp).
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    // Ranges drawn with vertex (and index) buffers the caller already holds
    // as views: the first range's topology checked, the matrices written,
    // the buffers bound and the state committed, then one draw per range
    // (instance count 0 draws one; an indexed range's first index is its
    // byte offset / 2), counted in the statistics while they record.
    void DrawWithBufferViews(const d3d12::VertexBufferView* views, int32_t viewCount,
                             const d3d12::IndexBufferView* indices, const DrawBufferRange* ranges, int32_t rangeCount,
                             const void* vertexLayout);
    // False (once-logged) when a geometry program does not take the
    // primitive type; otherwise the key takes the type and the layout.
    bool CheckGeometryShaderTopology(int32_t topology, const void* vertexLayout);
    // Commits the wanted render-pass state into the current list, with the
    // root signature, pipeline and tables for a draw; false when the draw
    // must be skipped.
    bool CommitRenderPass(bool draw);
    const d3d12backend::D3D12StateBlock& GetStateBlock() const { return m_State; }
    // The state block (the binding tables and targets) of another device.
    void CopyStateBlockFrom(const GfxDeviceD3D12Base& other) { m_State = other.m_State; }
    // The matrices BeforeDrawCall copied (view, inverse view, projection,
    // view-projection each count one) since the device was made.
    uint32_t GetCameraMatrixWrites() const { return m_CameraMatrixWrites; }

    // Compute (GfxDeviceD3D12Compute.cpp): programs are copies of their
    // bytecode; the bindings are process-wide (only the core device
    // dispatches). Compute buffers live in the map of D3D12ComputeBuffers.h:
    // an operation naming a buffer missing from it does nothing, and
    // script-given offsets and sizes must lie inside the buffer (an error
    // otherwise). Indirect draws and dispatches read their arguments from a
    // compute buffer at a byte offset (a multiple of 4).
    intptr_t CreateComputeProgram(const uint8_t* bytecode, size_t size) override;
    void DestroyComputeProgram(intptr_t& program) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override;
    void DestroyComputeConstantBuffers(int32_t count, void* records) override;
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) override;
    void UpdateComputeResources(const ComputeResourceUpdate& update) override;
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override;
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void SetComputeBufferName(ComputeBufferID id, const char* name) override;
    void* GetNativeComputeBufferPtr(ComputeBufferID id) override;
    // A context device reads nothing back (the core device does).
    void GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) override {}
    // The view, resource and counter of a texture's (made on first use for
    // a resource that allows unordered access) or a compute buffer's
    // random-write target; false, with the null view, when it has none.
    bool FindRandomWriteTarget(TextureID texture, ComputeBufferID buffer, d3d12backend::D3D12RandomWriteSlot& out) const;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount, int32_t instanceCount) override;
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                             ComputeBufferID arguments, uint32_t offset) override;

    // The recording paths still to come.
    // The core device's caches (a context device forwards to them).
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetStereoEyeData(const void*) override { Unsupported("SetStereoEyeData"); }
    void* GetStereoEyeData(int32_t, int32_t, int32_t, int32_t) override
    {
        Unsupported("GetStereoEyeData");
        return nullptr;
    }
    void SaveStereoConstants(void*) override { Unsupported("SaveStereoConstants"); }
    void RestoreStereoConstants(const void*) override { Unsupported("RestoreStereoConstants"); }
    // A bone buffer record; SkinOnGPU writes the job's matrices into it
    // (after the job's fence) and releases the job's record (D3D12Skinning.h).
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data) override;
    void UpdateSkinSurface(GPUSkinningInfo*, const void*) override { Unsupported("UpdateSkinSurface"); }
    // Render surfaces (GfxDeviceD3D12RenderSurfaces.cpp): a colour or depth
    // resource on the default heap; a surface with a texture id is also a
    // texture of the registry (its shader-resource view, the surface's
    // sampler slot; mipmapped ones also their per-mip views). Resolves copy
    // equal single-sample surfaces (the first level alone when their mip
    // chains differ) and resolve multisampled ones, then make a destination's
    // automatic mips; mismatched surfaces are refused with a warning.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t renderTextureFormat) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle, TextureID) override
    {
        Unsupported("UpdateRenderSurfacePlatform");
    }
    // The lower levels of a mipmapped render texture drawn from the level
    // above with the built-in blit (every face of a cube, every slice of an
    // array); nothing for other textures.
    void GenerateMips(TextureID id) override;
    // The blit pass over levels 1 .. n - 1 of one face or slice (clamped to
    // 0..5, -1 the first) of a colour surface with per-mip views; the
    // device's bindings, programs and targets are as before afterwards.
    void GenerateMipsForFace(RenderSurfaceHandle surface, int32_t face);
    // The blit quad with texture rectangle (s0, t0) .. (s1, t1) into mip 0
    // of `destination`, sampling `view` bilinear-clamped.
    void DrawBlitQuad(RenderSurfaceHandle destination, const float rect[4], d3d12::CpuDescriptorHandle view);
    uint32_t GetBlitDrawCount() const { return m_BlitDraws; }
    // Adds a reference to the surface's resource (a copied record shares it).
    void RetainRenderSurfaceResource(RenderSurfaceHandle surface);
    // Records own their per-mip view arrays: a copy gets its own array of
    // the same views; freeing a record frees only its array.
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle surface) override;
    void CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    // A single-sample texture of the render-texture format's resource
    // format that a multisampled surface is resolved into before it is
    // read, in state RESOLVE_DEST, named "ResolveTexture-<w>x<h>" (null
    // when the creation failed).
    d3d12::Resource* CreateResolveTexture(int32_t width, int32_t height, int32_t renderTextureFormat);
    // Every texture answers one region of one (the device layer's answer).
    void GetTextureRegionInfo(int32_t out[2], TextureID, int32_t) override { out[0] = out[1] = 1; }
    // Fills one tile of a sparse texture from rows of its engine format as
    // wide as the tile (null data unmaps it); only the core device does.
    void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t size) override;
    // The same with `rowPitch` bytes between source rows: a tile without
    // memory takes a tile-heap slot and is mapped first; the copy covers
    // the tile's part of the mip. Tiles outside the texture, more than
    // 64 KiB of data and a pitch of no whole pixels are refused.
    void UpdateSparseTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, size_t size,
                          int32_t rowPitch);
    bool CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) override
    {
        Unsupported("CaptureScreenshot");
        return false;
    }
    bool ReadbackImage(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t) override
    {
        Unsupported("ReadbackImage");
        return false;
    }
    // Copies a rectangle of the current colour target (rows counted from
    // its bottom) into the destination surface's first mip, resolving a
    // multisampled target first; between formats of different sizes a
    // pixel the rectangle is drawn over the whole destination with the
    // blit instead. The rectangle is clipped to the target.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    void SetRenderSurfaceName(RenderSurfaceHandle, const char*) override { Unsupported("SetRenderSurfaceName"); }
    // ARGB32 (8 bits a channel), the format of the main window's buffers.
    int32_t GetDefaultRenderTextureFormat() const override { return 0; }
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle) override
    {
        Unsupported("GetNativeRenderBufferPtr");
        return nullptr;
    }
    void SetStereoTargetMode(int32_t) override { Unsupported("SetStereoTargetMode"); }
    int32_t GetSwapChainBufferCount() const override
    {
        Unsupported("GetSwapChainBufferCount");
        return 0;
    }
    int32_t GetCurrentSwapChainBufferIndex() const override
    {
        Unsupported("GetCurrentSwapChainBufferIndex");
        return 0;
    }
    bool ActivateDisplay(int32_t) override
    {
        Unsupported("ActivateDisplay");
        return false;
    }
    bool SetActiveDisplay(int32_t) override
    {
        Unsupported("SetActiveDisplay");
        return false;
    }
    // A reserved 2D resource "SparseTexture-<id>-<w>x<h>" with its record;
    // the tile size, {1, 1} without sparse textures or a tiled format.
    void CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                             int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight) override;
    void SetInstanceData(const ShaderPropertySource&) override { Unsupported("SetInstanceData"); }

protected:
    // A blit pass: the device's state saved, the blit programs (the pixel
    // program of 2D-array views with `arrayView`), default
    // render states and the bilinear-clamp sampler set (false, with nothing
    // changed, when the programs or the quad could not be made); each draw
    // fills `mip` and `face` of `target` sampling `view`; the end puts the
    // saved state back.
    struct BlitPassState
    {
        void* state = nullptr;
        bool statsRecording = false;
    };
    bool BeginBlitPass(BlitPassState& saved, bool arrayView);
    void DrawBlitQuadInto(RenderSurfaceHandle target, int32_t mip, int32_t face, int32_t width, int32_t height,
                          d3d12::CpuDescriptorHandle view, const d3d12::VertexBufferView& vertices);
    void EndBlitPass(BlitPassState& saved);

    // The uploads of every texture kind: `kind` is the engine dimension (2
    // 2D, 3 3D, 4 cube, 5 2D array, 6 cube array), `slices` the depth, the
    // cube count or the slice count, `flags` the upload flags (a compressed
    // format the device cannot sample, or one asked to be decoded, goes up
    // decompressed).
    void UploadTextureKind(TextureID id, int32_t kind, const uint8_t* data, size_t size, int32_t width, int32_t height,
                           int32_t slices, int32_t format, int32_t mipCount, uint32_t flags, int32_t colorSpace);
    bool SetTargets(d3d12backend::D3D12CommandList& list, d3d12backend::D3D12RenderPassState& recorded);
    bool CommitGraphicsState(d3d12backend::D3D12CommandList& list);
    // Whether the stage's constant buffers are those of the list's bound
    // table (same page, addresses and sizes), and the record of a table
    // just written.
    bool SameConstantTable(const d3d12backend::D3D12ConstantTable& table, int32_t stage, uint32_t pageTaken) const;
    void RememberConstantTable(d3d12backend::D3D12ConstantTable& table, int32_t stage, uint32_t pageTaken) const;
    void ResetStageBindings(int32_t stage);
    void FillPipelineFormats();
    // The API topology of a draw (the patch lists with a hull or domain
    // program); UNDEFINED, once-logged for strips under tessellation, skips
    // the draw.
    uint32_t DrawTopology(int32_t topology);
    // The steps before every draw: a vertex program (none skips the draw,
    // once-logged), the geometry-program check, the built-in matrices, the
    // constant-buffer tables and the commit; false skips it.
    bool PrepareDraw(int32_t topology, const void* vertexLayout);
    // The compute bindings and the program's pipeline committed into the
    // current list; false skips the dispatch (no program, no list, no
    // usable root signature or pipeline).
    bool CommitComputeState(intptr_t program);
    // The resource of the argument buffer when `bytes` of arguments at
    // `offset` lie inside it (an error for a script-given offset that does
    // not fit); null skips the indirect call.
    d3d12::Resource* IndirectArguments(ComputeBufferID buffer, uint32_t offset, uint32_t bytes);
    // The arguments to INDIRECT_ARGUMENT and one ExecuteIndirect of the
    // core device's signature `kind` (0 draw, 1 indexed draw, 2 dispatch).
    void ExecuteIndirectArguments(int32_t kind, d3d12::Resource* arguments, uint32_t offset);
    // Every binding of the buffer on this device and in the compute tables
    // goes back to its null view.
    void ForgetComputeBufferBindings(ComputeBufferID id);
    d3d12::CpuDescriptorHandle NullTextureView() const;
    d3d12::CpuDescriptorHandle NullBufferView() const;
    d3d12::CpuDescriptorHandle NullRandomWriteView() const;
    d3d12::CpuDescriptorHandle NullConstantBufferView() const;
    d3d12::CpuDescriptorHandle DefaultSampler() const;

    d3d12backend::D3D12StateBlock m_State = {};
    GpuProgram* m_Programs[6] = {};
    const GpuProgramParamLayout* m_Layouts[6] = {};
    BuiltinMatrixPlace m_BuiltinPlaces[kBuiltinPerDrawMatrixCount][6];
    uint32_t m_BuiltinMasks[kBuiltinPerDrawMatrixCount] = {};
    uint32_t m_CameraMatrixWrites = 0;
    // The packed values of the last property sheet (reused between draws).
    dynamic_array<uint8_t> m_SheetValues{kMemGfxDevice};
    bool m_ReportedGeometryTopology = false;
    bool m_ReportedTessellatedStrip = false;
    bool m_ReportedNullRootSignature = false;
    bool m_ReportedNoVertexProgram = false;
    bool m_ReportedIncompleteTargets = false;
    // Quads the built-in blit drew.
    uint32_t m_BlitDraws = 0;
    ConstantBufferCacheD3D11* m_ConstantBuffers = nullptr;
    d3d12backend::D3D12CommandList* m_CurrentList = nullptr;
    d3d12backend::D3D12FrameReleaseList* m_FrameReleaseList = nullptr;
    d3d12backend::D3D12BarrierArray m_Barriers;
};

class GfxDeviceD3D12 : public GfxDeviceD3D12Base
{
public:
    GfxDeviceD3D12(MemoryLabel label, bool graphicsJobs);
    ~GfxDeviceD3D12() override;

    // The start-up (D3D12Startup.h).
    static bool Initialize();

    void BeforePluginEvent() override { Flush(); }
    void PresentFrame() override;
    // One swap chain's present: its back buffer to PRESENT in the current
    // list, the list submitted (a new one taken unless the frame ends), the
    // present handed to the submission object, the swap chain advanced;
    // `endFrame` then ends the frame.
    void PresentSwapChain(d3d12backend::D3D12SwapChain& chain, bool endFrame);
    // The main window's swap chain (made at construction, its DXGI swap
    // chain by the screen code's resolution switch) and the display manager.
    d3d12backend::D3D12SwapChain* GetMainSwapChain() const { return m_MainSwapChain; }
    d3d12backend::D3D12DisplayManager* GetD3D12DisplayManager() const { return m_DisplayManager; }
    bool ActivateDisplay(int32_t display) override;
    bool SetActiveDisplay(int32_t display) override;
    int32_t GetSwapChainBufferCount() const override;
    int32_t GetCurrentSwapChainBufferIndex() const override;
    void Flush() override;
    // Flush, signal and wait.
    void FinishRendering() override;
    // The buffer's bytes from `offset` on (at most what it holds) after
    // everything recorded ran: one read-back buffer, submit and wait.
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset) override;
    // The current colour target's rectangle (rows from the bottom) into an
    // image of `format` (RGB24, RGBA32, ARGB32, RGBAHalf, RGBAFloat; others
    // stay untouched) after everything recorded ran; false for a rectangle
    // outside the target (with an error), a target of another format
    // family or when no read-back memory could be had. A multisampled
    // target is resolved first; the bound mip level and face or slice are
    // the ones read (the rectangle checked against that level's size).
    bool ReadbackImage(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    // The current colour target's rectangle (rows from the bottom) as
    // width x height RGBA32 pixels, bottom row first; false for an RGBA8 or
    // BGRA8 target's rectangle outside it (ReadbackImage's error), other
    // formats, or when no read-back memory could be had.
    bool CaptureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) override;
    // The built-in blit's programs: 0 the vertex program, 1 the pixel
    // program of 2D views, 2 the one of 2D-array views; made on first use
    // (null when they could not be made); any thread.
    GpuProgram* GetBlitProgram(int32_t program);
    // Submits the current list, waits until the GPU ran it and goes on
    // recording in it.
    void SubmitAndWaitForGpu() { FinishRendering(); }
    // Logs that the core device takes no context data; nothing changes.
    void CopyContextDataFrom(const GfxDevice& other) override;
    // With graphics jobs (and a job system) each job records on a context
    // device of the pool (made when the pool is empty) on a job thread: the
    // core device is flushed first, the submission object waits for every
    // job's fence, then runs all the jobs' lists as one submission in job
    // order and hands the devices back to the pool; the call returns once
    // every job has recorded (the callers free the jobs' data after it).
    // Without, the jobs run here in order.
    int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                         void* userData, JobFence* fence) override;
    // A context device made ready for a job: the core's render state and
    // binding tables, its constant buffers, a command list of the core's
    // and the current frame's release list.
    void AttachContextDevice(GfxDeviceD3D12Base& context);
    void IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId) override;

    bool UsesNativeGraphicsJobs() const { return m_GraphicsJobs; }
    d3d12backend::D3D12SubmissionQueue& GetSubmissionQueue() { return *m_Submission; }
    d3d12backend::D3D12Fence& GetFrameFence() { return *m_FrameFence; }
    d3d12backend::D3D12Fence& GetCopyFence() { return *m_CopyFence; }
    // The last value signalled through the submission object, plus one.
    uint64_t GetNextFrameFenceValue() const;
    uint64_t GetFrameIndex() const { return m_FrameIndex; }
    const d3d12backend::D3D12FrameSlot& GetFrameSlot(size_t slot) const { return m_FrameSlots[slot]; }
    size_t GetFreeCommandListCount() const { return m_FreeLists.size(); }
    size_t GetInFlightCommandListCount() const { return m_InFlightLists.size(); }
    Mutex& GetDeviceMutex() { return m_DeviceMutex; }
    // Held around buffer creation and deletion while graphics jobs are on.
    Mutex& GetBufferMutex() { return m_BufferMutex; }
    VertexDeclarationCache& GetVertexDeclarationCache() { return *m_VertexDeclarations; }
    // 0 draw, 1 indexed draw, 2 dispatch.
    d3d12::CommandSignature* GetCommandSignature(int32_t kind) const { return m_CommandSignatures[kind]; }

    // Nodes of the lock-free lists (more are made when the pool is empty).
    LockFreeNode* AllocateNode();
    void FreeNode(LockFreeNode* node);
    // Releases `object` when the current frame's slot comes round again.
    void ReleaseAfterFrame(d3d12::Unknown* object) { DeferredRelease(d3d12backend::kReleaseObject, object); }
    // Queues `object` of `kind` on the current frame slot (null is not queued).
    void DeferredRelease(uint32_t kind, void* object);
    // Empties one release stack, each entry by its kind, back to the pool.
    void DrainReleaseStack(LockFreeStack& stack);
    // Forgets a resource's tracked state and releases the object.
    void ReleaseObjectNow(d3d12::Unknown* object);
    // A free 1 MiB upload buffer from the device-wide list, or a new one
    // (null after a failure).
    d3d12backend::UploadBuffer* AcquireUploadBuffer();
    // A free RTV (2) or DSV (3) block, or a new one (null after a failure).
    d3d12backend::DescriptorBlock* AcquireDescriptorBlock(uint32_t heapType);
    // Keeps a buffer or block with `list`'s frame; it returns to the free
    // ones when that frame's slot comes round again.
    void RetainForFrame(d3d12backend::D3D12FrameReleaseList& list, d3d12backend::UploadBuffer* buffer);
    void RetainForFrame(d3d12backend::D3D12FrameReleaseList& list, d3d12backend::DescriptorBlock* block,
                        uint32_t heapType);
    size_t GetFreeUploadBufferCount() const;
    // The CBV/SRV/UAV view descriptors and the null descriptors in them.
    d3d12backend::ViewDescriptorAllocator& GetViewDescriptorAllocator() { return *m_ViewDescriptors; }
    const d3d12backend::NullDescriptors& GetNullDescriptors() const { return m_NullDescriptors; }
    // The sampler a slot without a texture of the registry binds (point
    // filtering, clamped; null handle when its heap could not be made).
    d3d12::CpuDescriptorHandle GetDefaultSampler() const { return m_DefaultSampler; }
    // The sampler descriptor cache and the texture registry (null when the
    // device could not make them).
    d3d12backend::D3D12SamplerCache* GetSamplerCache() const { return m_SamplerCache; }
    d3d12backend::D3D12TextureRegistry* GetTextureRegistry() const { return m_TextureRegistry; }
    // The 4 MiB ring of the copy queue's uploads (null when it could not be
    // made).
    d3d12backend::UploadRing* GetUploadRing() const { return m_UploadRing; }
    // A one-frame upload buffer of `size` bytes, queued for release at once;
    // a null CPU address after a failure.
    d3d12backend::UploadAllocation CreateFrameUploadBuffer(uint64_t size);

    d3d12::PipelineState* GetGraphicsPipelineState(const d3d12backend::GraphicsPipelineKey& key) override;
    d3d12::PipelineState* GetComputePipelineState(const d3d12::ComputePipelineStateDesc& desc) override;
    d3d12backend::RootSignatureRecord* GetRootSignature(const d3d12backend::RootSignatureKey& key) override;
    // Pipeline creation from a key (the draw code's); null leaves every
    // graphics pipeline null.
    void SetGraphicsPipelineCreator(d3d12backend::GraphicsPipelineCreator creator) { m_PipelineCreator = creator; }
    d3d12backend::GraphicsPipelineCache& GetGraphicsPipelineCache() { return *m_GraphicsPipelines; }
    d3d12backend::ComputePipelineCache& GetComputePipelineCache() { return *m_ComputePipelines; }
    d3d12backend::RootSignatureCache& GetRootSignatureCache() { return *m_RootSignatures; }

    DeviceBlendState* CoreCreateBlendState(const BlendStateDesc& desc);
    DeviceDepthState* CoreCreateDepthState(const DepthStateDesc& desc);
    DeviceStencilState* CoreCreateStencilState(const StencilStateDesc& desc);
    DeviceRasterState* CoreCreateRasterState(const RasterStateDesc& desc);
    size_t GetRenderStateCount();
    // The idle graphics-job context devices.
    void PushContextDevice(GfxDeviceD3D12Base* device);
    GfxDeviceD3D12Base* PopContextDevice();

private:
    // The steps of the recording paths, in the places construction and the
    // end of frame run them (render-state, root-signature and pipeline
    // caches, the sampler cache, the texture registry, the upload ring, the
    // null descriptors, the main swap chain and the display manager, the
    // constant-buffer map); an empty one waits for its path. The texture
    // registry follows the null descriptors (their allocator gives its
    // views).
    void CreateStateCaches();
    void CreateSamplerCache();
    void CreateResourceRegistry();
    void CreatePipelineCaches();
    void CreateUploadRing();
    void CreateNullDescriptors();
    void CreateMainSwapChain();
    void CreateDisplayManager();
    void DestroyDisplays();
    void DestroyBlitPrograms();
    // The read-back of ReadbackImage and CaptureScreenshot: the rectangle
    // (checked against the target) copied into a new READBACK buffer and
    // waited for; the buffer with its row pitch and pixel kind, or null.
    d3d12::Resource* CopyTargetRectangle(int32_t x, int32_t y, int32_t width, int32_t height, bool screenshot,
                                         uint32_t& pitch, int32_t& kind);
    bool ReadTargetRows(int32_t x, int32_t y, int32_t width, int32_t height, bool screenshot, uint8_t* destination,
                        int32_t destinationPitch, int32_t format);
    // The scratch and descriptor page allocators, their first frame closed
    // with (completed 0, value 3).
    void CreatePageAllocators(uint64_t frameValue, uint64_t completedValue);
    void MarkConstantBuffersForUpload() { m_ConstantBuffers->MarkAllForUpload(); }
    void RetirePageAllocators(uint64_t completedValue, uint64_t signalledValue);
    void AdvanceResourceRegistry() {}

    LockFreeNode* NewNode();
    d3d12backend::D3D12CommandList* TakeCommandList();
    // Resets the in-flight lists submitted with a value up to
    // `completedValue` (complete on the GPU) and makes them free.
    void RecycleCommandLists(uint64_t completedValue);
    void SubmitCurrentList(bool takeNew);
    void EndOfFrame();
    void CreateCommandSignatures();
    static void ReturnContextDevice(void* device);

    bool m_GraphicsJobs;
    d3d12backend::D3D12SubmissionQueue* m_Submission = nullptr;
    d3d12backend::D3D12Fence* m_FrameFence = nullptr;
    d3d12backend::D3D12Fence* m_CopyFence = nullptr;
    d3d12::CommandSignature* m_CommandSignatures[3] = {};
    std::vector<d3d12backend::D3D12CommandList*> m_FreeLists;
    struct InFlightList
    {
        uint64_t value;
        d3d12backend::D3D12CommandList* list;
    };
    std::deque<InFlightList> m_InFlightLists;
    LockFreeStack m_NodePool;
    std::vector<LockFreeNode*> m_NodeBlocks;
    d3d12backend::D3D12FrameReleaseList m_DeviceReleaseList;
    uint64_t m_FrameIndex = 0;
    dynamic_array<d3d12backend::D3D12FrameSlot> m_FrameSlots;
    LockFreeStack m_ContextDevices;
    Mutex m_DeviceMutex;
    Mutex m_BufferMutex;
    VertexDeclarationCache* m_VertexDeclarations = nullptr;
    LockFreeStack m_ReleaseEntryPool;
    RenderStateDescCache<BlendStateDesc>* m_BlendStates = nullptr;
    RenderStateDescCache<DepthStateDesc>* m_DepthStates = nullptr;
    RenderStateDescCache<StencilStateDesc>* m_StencilStates = nullptr;
    RenderStateDescCache<RasterStateDesc>* m_RasterStates = nullptr;
    d3d12backend::RootSignatureCache* m_RootSignatures = nullptr;
    d3d12backend::GraphicsPipelineCache* m_GraphicsPipelines = nullptr;
    d3d12backend::ComputePipelineCache* m_ComputePipelines = nullptr;
    d3d12backend::GraphicsPipelineCreator m_PipelineCreator = nullptr;
    d3d12backend::ViewDescriptorAllocator* m_ViewDescriptors = nullptr;
    d3d12backend::NullDescriptors m_NullDescriptors;
    d3d12::DescriptorHeap* m_SamplerHeap = nullptr;
    d3d12backend::D3D12SamplerCache* m_SamplerCache = nullptr;
    d3d12backend::D3D12TextureRegistry* m_TextureRegistry = nullptr;
    d3d12backend::UploadRing* m_UploadRing = nullptr;
    d3d12::CpuDescriptorHandle m_DefaultSampler = {0};
    d3d12backend::D3D12SwapChain* m_MainSwapChain = nullptr;
    d3d12backend::D3D12DisplayManager* m_DisplayManager = nullptr;
    GpuProgram* m_BlitPrograms[3] = {};
    bool m_BlitProgramsTried = false;
    Mutex m_BlitProgramLock;
};

// One graphics job for a context device: the job function with its record
// and data. RunD3D12GraphicsJob runs it on the calling (job) thread: the
// context device's list is reset when it was closed, the thread's device is
// the context device while the function runs (the record names it until
// the function returned), the thread's previous device comes back and the
// job is freed. ExecuteAsync schedules jobs through it.
struct D3D12GraphicsJob
{
    GfxDeviceD3D12Base* device;
    GfxAsyncJobFunction function;
    GfxDeviceAsyncContext* record;
    void* userData;
};
// Takes a job made with ORVEX_NEW under the graphics-device label.
void RunD3D12GraphicsJob(D3D12GraphicsJob* job);

// The core device (null before its construction and after its destruction).
GfxDeviceD3D12* GetGfxDeviceD3D12();
// Releases `object` once the frame that may still use it is done, or at once
// when there is no core device (nothing is in flight then).
void ReleaseAfterFrameOrNow(d3d12::Unknown* object);
// The factory: start-up, upload formats, capabilities, then the core device
// (null after any failure).
GfxDevice* CreateGfxDeviceD3D12();
