#pragma once

// The Vulkan device (renderer 21). CreateGfxDeviceVK starts Vulkan in this
// order: the loader library (VKLoader.h), the instance, the instance-level
// entry points, the device (VKContext.h), three frame fences (VKFence.h),
// the format-properties table (VKFormats.h), the capabilities (VKCaps.h),
// the player's graphics-jobs setting; then the core device. Any step that
// fails returns null, so the device layer falls back to the next renderer.
// InstallVulkanGfxDeviceFactory registers it with SetGfxDeviceFactory (the
// player's wiring list calls it); without it renderer 21 answers null.
//
// Two classes. GfxDeviceVKBase holds what every recording device needs (the
// context, the current command buffer, the swap-chain image index); alone it
// is a graphics-jobs context device. GfxDeviceVK, the core device, owns the
// frame cycle: the command-buffer sources (list A of primary command buffers
// for the frame and uploads, list B of recording ones, each a frame-fenced
// pending array and a free array; list B's free array behind its mutex
// because context devices take from it), the semaphore recycler, the release
// queue, the image manager, and the mode switch every core operation calls
// before it records (modes of VKCommandBuffer.h). Pending entries are
// appended in frame order and collected from the front while their frame is
// complete. With graphics jobs it makes processor count + 1 context devices
// kept in a lock-free pool.
//
// Vertex and index buffers are VKGfxBuffers (VKGfxBuffer.h) and compute
// buffers VKComputeBuffers (VKBuffer.h), kept by identifier. Both classes
// derive from the device interface through the operation groups of what
// Vulkan here does not do (UnsupportedOperations.h: stereo constants, GPU
// skinning, sparse and array textures, debug names, compute and immediate
// geometry for a context device...), named in GfxDeviceVKBase's head; the
// rest it lacks (element copies, further displays, native objects) is
// answered in its own block, with its one-time line where the work asked for
// is dropped or the plain answer would claim success. The resource, frame and
// compute operations the core device owns answer there, or in the groups, for
// a context device, which records draws only. The swap chain (VKSwapChain.h) is made by the
// first swap-chain reset (ResetSwapChain, reached from the screen code's
// SwitchResolutionVK and ResizeSwapChainVK through the entry the install
// function sets); every reset drains the GPU, recreates it and acquires the
// next image. PresentFrame ends the back buffer's pass, moves the image to
// the present layout, submits and presents, then acquires the next image and
// binds the back buffer again (contents not loaded); a frame that ended
// without a present is submitted with its fence when the next one begins,
// so the frame ring bounds unpresented frames too. Without swap-chain
// images (no window: the headless mode) acquire and present are skipped and
// the frame's submission runs without a semaphore; a failed creation for a
// real window is logged once and the device goes on headless. The render
// passes and framebuffers come from the caches of VKRenderPasses.h through
// the render-target binding (VKRenderTargetBinding.h). Submission, replay of the
// recorded streams and presentation go through the task executor
// (VKTaskExecutor.h): direct without graphics jobs, on the submission thread
// with them. The CPU-semaphore records that jobs signal come back through a
// lock-free return list (nodes from the node pool, else allocated) and are
// free again at the next collection.
//
// Threading: the core device runs on the thread that owns it; context
// devices on job threads.

#include <cstdint>
#include <unordered_map>

#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingRecord.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"

struct VKContext;
class VKCommandBuffer;
class VKReleaseQueue;
class VKImageManager;
class VKMemoryAllocator;
class BufferMemoryManager;
class VKComputeBuffer;
class VKBuffer;
class VKImage;
struct VKExtent;
class VKUploadRing;
class VKTaskExecutor;
struct VKCpuSemaphore;
class VKSwapChain;
class VKRenderTargetBinding;
struct SwapChainParams;
class GpuProgramVK;
class GpuProgramParamLayout;
class VKRenderStateCache;
class VertexDeclarationCacheVK;
class VulkanPipelineCache;
class VKSampler;

// A rectangle as it is recorded (rows from the top of the framebuffer).
struct VKRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What was last recorded into one Vulkan command buffer.
struct VKRecordedState
{
    VkCommandBuffer commands = nullptr;
    VKRect viewport;
    VKRect scissor;
    uint32_t stencilReference = 0xFFFFFFFFu;
    bool scissorEnabled = false;
    VkPipeline pipeline = nullptr;
    // Vertex and index buffer bindings last for the whole command buffer:
    // the buffer and offset each vertex binding slot and the index binding
    // last got (null: nothing bound yet).
    static constexpr uint32_t kVertexSlots = 16;
    VkBuffer vertexBuffers[kVertexSlots] = {};
    uint64_t vertexOffsets[kVertexSlots] = {};
    VkBuffer indexBuffer = nullptr;
};

// What a graphics job's context device takes over from the core device
// when the job begins.
struct VKJobRenderState
{
    // The job's own secondary command buffer.
    VKCommandBuffer* commands = nullptr;
    // The core device's render-target binding when the jobs were started.
    const VKRenderTargetBinding* binding = nullptr;
    VKRenderPassCache* renderPasses = nullptr;
    GfxBuffer* constantVertexBuffer = nullptr;
    int32_t imageIndex = -1;
    Rectf viewport;
    Rectf scissor;
    bool scissorEnabled = false;
    VKPipelineKey key = MakeEmptyPipelineKey();
    uint32_t stencilReference = 0;
    // Whether the matrices last written carry the render-texture turn.
    bool textureTargetFlip = false;
};

// The bottom of both Vulkan devices: whether this one is a graphics job's
// context device, and the one-time line that names it so ("GfxDeviceVK" or
// "GfxDeviceVK graphics job"), for the operation groups above and the
// devices' own answers.
class GfxDeviceVKNamed : public GfxDevice
{
public:
    using GfxDevice::GfxDevice;
    bool IsContextDevice() const { return m_IsContext; }

protected:
    void Unsupported(const char* operation) const;

    // Cleared by the core device's constructor.
    bool m_IsContext = true;
};

// What a Vulkan device here does not do, by operation group
// (UnsupportedOperations.h). A context device records draws only; the core
// device does compute and immediate geometry over these answers.
using GfxDeviceVKOperations =
    WithOperationGroups<GfxDeviceVKNamed, UnsupportedDriverExtras, UnsupportedDeviceLoss, UnsupportedStereo,
                        UnsupportedSparseTextures, UnsupportedGpuSkinning, UnsupportedSurfaceHints,
                        UnsupportedNativeBufferPointers, UnsupportedCompute, UnsupportedDebugNames,
                        UnsupportedImmediateDrawing, UnsupportedArrayTextures, UnsupportedSwapChainQueries>;

class GfxDeviceVKBase : public GfxDeviceVKOperations
{
public:
    GfxDeviceVKBase(MemoryLabel label, VKContext* context);
    ~GfxDeviceVKBase() override;

    // Own operations after the GfxDevice ones.
    virtual void UpdateNativeTexture() {}
    // Core: a reset recording command buffer, not begun; base: null.
    virtual VKCommandBuffer* AcquireCommandBuffer() { return nullptr; }
    // Core: switches to recording inside a render pass. A context device
    // begins its command buffer as a secondary one continuing the render
    // pass of its render-target binding (the core device's, copied when the
    // job began).
    virtual void EnsureRecording();

    // Vertex and index buffers (VKGfxBuffer.h). A context device hands
    // creation, updates and deletion to the core device; it maps and
    // flushes buffers itself.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // Null (after "Vulkan: attempting to map a null buffer\n" when no
    // version could be made) when the range is outside the buffer or its
    // memory is not mapped.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    // State objects and vertex declarations come from the core device's
    // caches, shared by its context devices.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void ShareCaches(VKRenderStateCache* states, VertexDeclarationCacheVK* declarations)
    {
        m_StateCache = states;
        m_DeclarationCache = declarations;
    }
    VKRenderStateCache& GetStateCache() { return *m_StateCache; }
    // A context device at the start of a job: no program, the job's command
    // buffer, the core device's targets, viewport, scissor, pipeline key
    // (without program) and stencil reference; nothing recorded yet.
    void BeginJob(const VKJobRenderState& state);
    // Ends the job's command buffer when it is open and lets it go.
    void EndJob();

    // The current program with its layout: its constant buffers are taken
    // afresh, its built-in matrix places resolved, the descriptor record
    // given its set and pipeline layouts, and `values` (packed parameters)
    // applied with its expressions evaluated. Null clears the program.
    void SetGpuProgramSet(GpuProgramVK* program, const GpuProgramParamLayout* layout, const uint8_t* values,
                          size_t size);
    // The shader layer's programs: one Vulkan program holds every stage, so
    // the first stage with a Vulkan program sets it with that stage's
    // layout; without one the program is cleared. Its values follow in
    // ApplyShaderParameters.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts) override;
    // The pack's first stage holds the values of the whole program.
    void ApplyShaderParameters(const ShaderParameterPack* stageValues) override;
    // A sheet's values for the next draws, applied to the current program as
    // the material's are: packed by its layout, written into its constant
    // buffers, textures and compute buffers bound, expressions evaluated
    // again. Parameters the sheet lacks keep their values; nothing happens
    // without a program.
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override;
    // The per-instance data of the next instanced draws: the sheet's arrays
    // go the same way into the program's arrays of their names (the
    // instancing constant buffer's), instance i at element i, as many
    // elements as both hold. They stay until written again or the program
    // changes.
    void SetInstanceData(const ShaderPropertySource& sheet) override;
    // Writes the built-in matrices that changed and hands every constant
    // buffer's current range to the descriptor record.
    void BeforeDrawCall() override;
    // The render-state record: state objects and flags enter the pipeline
    // key; the wireframe flag only on devices that can draw lines.
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    // -1: the raster state's cull mode.
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // Stages 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    bool IsShaderActive(int32_t stage) const override;
    uint32_t GetStencilReference() const { return m_StencilReference; }
    // A compute buffer a graphics program reads; the core device binds it.
    virtual void BindComputeBufferForDraw(uint32_t /*word*/, ComputeBufferID /*id*/) {}
    // Random-write targets of draws: eight entries, each a texture or a
    // compute buffer kept by identifier (looked up again at each draw, so a
    // target deleted in between is skipped). Setting a non-zero identifier
    // raises the table's flag; clearing empties the entries and the flag.
    // At each draw with the flag up, entry i is bound at the program's
    // random-write binding i (when it has one): a texture as a storage
    // image, a buffer (and its counter at the next binding) as a storage
    // buffer read and written by the binding's stages.
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteSet; }
    // DynamicGeometryBufferVK (VKDynamicGeometry.h) with the chunk size of
    // the device's kind.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    GpuProgramVK* GetCurrentProgram() const { return m_Program; }
    const GpuProgramParamLayout* GetCurrentLayout() const { return m_Layout; }
    ConstantBufferSet& GetConstantBufferSet() { return m_ConstantBufferSet; }
    const BuiltinMatrixLocations& GetBuiltinMatrixLocations() const { return m_BuiltinPlaces; }
    VKPipelineKey& GetPipelineKey() { return m_Key; }
    VKDescriptorBindingRecord& GetDescriptorBindings() { return m_DescriptorBindings; }

    // The viewport in the engine's bottom-up coordinates; the recorded one
    // is mirrored inside a back-buffer target.
    void SetViewport(const Rectf& rect) override { m_Viewport = rect; }
    Rectf GetViewport() const override { return m_Viewport; }
    // The scissor is recorded like the viewport; disabled, it is the viewport.
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    Rectf GetScissorRect() const override { return m_Scissor; }

    // Draws. Each writes the changed built-in matrices, fills the pipeline
    // key (strides, declaration, topology, the open pass), records the
    // viewport, scissor, stencil reference and pipeline that differ from
    // what the command buffer last got, binds the descriptor sets, then the
    // streams (the constant vertex buffer after them for channels the
    // declaration lacks) and 16-bit indices. Nothing is recorded without a
    // program, an open pass or a pipeline. An instance count of 0 draws one.
    // The instance index counts from 0 in every range: instanced callers give
    // programs their first instance as a value of their own (the base
    // instance), as the other back ends' shaders read it.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                 int32_t instanceCount) override;
    // The draw arguments come from a compute buffer (created with the
    // indirect-arguments flag) at `offset`; its reading is tracked for the
    // indirect stage. A missing buffer draws nothing; no statistics.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                             ComputeBufferID argumentBuffer, uint32_t offset) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    // The rectangle as recorded: mirrored inside a back-buffer target.
    VKRect RecordedRect(const Rectf& rect) const;
    // Whether draws go to the back buffer (its first colour surface is the
    // back buffer's): the only target whose rows run from the top.
    bool DrawsIntoBackBuffer() const;
    const VKRecordedState& GetRecordedState() const { return m_Recorded; }
    // Dynamic-state commands and pipeline binds recorded so far (tests).
    uint32_t GetRecordedStateCommandCount() const { return m_RecordedStateCommands; }
    // Vertex and index buffer binds recorded so far (tests).
    uint32_t GetRecordedStreamBindCount() const { return m_RecordedStreamBinds; }
    void ResetRecordedState();
    VKRenderTargetBinding& GetRenderTargetBinding() { return *m_Binding; }
    VKRenderPassCache& GetRenderPassCache() { return *m_RenderPassCache; }

    VKContext* GetContext() const { return m_Context; }
    VKCommandBuffer* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    int32_t GetCurrentImageIndex() const { return m_CurrentImageIndex; }

    // The targets last bound (the core device binds them through its
    // render-target binding as well); an empty slot is the back buffer.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override
    {
        return m_ActiveTargets.Color(index, m_BackBufferColor);
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override
    {
        return m_ActiveTargets.Depth(m_BackBufferDepth);
    }
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveTargets.colorCount; }
    // The frame's work begins with its first recording and ends at present:
    // only the inside-frame flag is kept.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }

    // --- What this back end does not do, beyond its operation groups ---
    // Plug-ins get no native device or textures.
    void* GetNativeGfxDevice() override { return nullptr; }
    void* GetNativeTexturePointer(TextureID) override { return nullptr; }
    // No further displays to activate.
    bool ActivateDisplay(int32_t) override { return false; }
    bool SetActiveDisplay(int32_t) override { return false; }
    // Work dropped, with the one-time line:
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle, TextureID) override
    {
        Unsupported("UpdateRenderSurfacePlatform");
    }
    void CopyTextureElement(TextureID, int32_t, int32_t, TextureID, int32_t, int32_t) override
    {
        Unsupported("CopyTextureElement");
    }
    // A screenshot is the core device's (its back buffer); here false.
    bool CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) override;

    // What only the core device does (its resources, frames and uploads;
    // compute and immediate geometry are its groups' above); a context device
    // drops it with the one-time line and answers false, null or 0.
    void Clear(uint32_t, const float[4], float, uint32_t) override { Unsupported("Clear"); }
    void SetTextures(int32_t, int32_t, const TextureBinding*) override { Unsupported("SetTextures"); }
    void SetTextureParams(TextureID, int32_t, int32_t, const int32_t[3], int32_t, float, bool, int32_t,
                          int32_t) override
    {
        Unsupported("SetTextureParams");
    }
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override { Unsupported("ResolveColorSurface"); }
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override
    {
        Unsupported("ResolveDepthIntoTexture");
    }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle) override {} // made nothing to destroy
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                         int32_t = 0, int32_t = 0) override
    {
        Unsupported("UploadTexture2D");
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t) override
    {
        Unsupported("UploadTextureSubData2D");
    }
    void UploadTextureCube(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, uint32_t) override
    {
        Unsupported("UploadTextureCube");
    }
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         uint32_t) override
    {
        Unsupported("UploadTexture3D");
    }
    void DeleteTexture(TextureID) override {} // uploaded nothing to delete
    void GenerateMips(TextureID) override { Unsupported("GenerateMips"); }
    void CopyTextureRegion(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t,
                           int32_t, int32_t) override
    {
        Unsupported("CopyTextureRegion");
    }
    void CopyTexture(TextureID, TextureID) override { Unsupported("CopyTexture"); }
    void PresentFrame() override { Unsupported("PresentFrame"); }
    void Flush() override {} // a context device's commands go with its job
    bool ReadbackImage(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t) override
    {
        Unsupported("GrabIntoRenderTexture");
    }

protected:
    VkCommandBuffer PrepareDraw(const VertexStreamSource* streams, int32_t streamCount, VertexDeclaration* declaration,
                                int32_t topology);
    bool BindDynamicStateAndPipeline(VkCommandBuffer commands);
    // Brings the render-texture turn of the programs' matrices in line with
    // the current target (m_TextureTargetFlip).
    void UpdateTextureTargetFlip();
    void BindVertexStreams(VkCommandBuffer commands, const VertexStreamSource* streams, int32_t count,
                           uint32_t firstVertex);
    void BindConstantVertexBuffer(VkCommandBuffer commands);
    bool BindIndexBuffer(VkCommandBuffer commands, GfxBuffer* indices);
    // One vertex binding slot, recorded only when it differs from what the
    // command buffer has there.
    void BindVertexBuffer(VkCommandBuffer commands, uint32_t slot, VkBuffer buffer, uint64_t offset);
    // The argument buffer of an indirect draw, its reading tracked; null
    // when there is none.
    VkBuffer PrepareIndirectArguments(ComputeBufferID id);
    void ApplyRandomWriteTargets(VKCommandBuffer& commands);
    void AddDrawStatistics(int32_t topology, uint32_t count, uint32_t vertexCount, uint32_t instances, bool firstRange);
    // Packed values of the current program's layout into its constant
    // buffers, bindings and expression mask (with a program only).
    void ApplyPackedValues(const uint8_t* values, size_t size);

    VKContext* m_Context;
    VKCommandBuffer* m_CurrentCommandBuffer = nullptr;
    // The device's own render-target binding (deleted with the device) and
    // the core device's render pass cache.
    VKRenderTargetBinding* m_Binding = nullptr;
    VKRenderPassCache* m_RenderPassCache = nullptr;
    Rectf m_Viewport;
    Rectf m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    VKRecordedState m_Recorded;
    uint32_t m_RecordedStateCommands = 0;
    uint32_t m_RecordedStreamBinds = 0;
    // Four floats 1.0: what a channel the vertex declaration lacks reads
    // (the core device's).
    GfxBuffer* m_ConstantVertexBuffer = nullptr;
    VKRenderStateCache* m_StateCache = nullptr;
    VertexDeclarationCacheVK* m_DeclarationCache = nullptr;
    GpuProgramVK* m_Program = nullptr;
    const GpuProgramParamLayout* m_Layout = nullptr;
    ConstantBufferSet m_ConstantBufferSet;
    // The packed values of the last sheet applied (reused).
    dynamic_array<uint8_t> m_SheetValues{kMemGfxDevice};
    BuiltinMatrixLocations m_BuiltinPlaces;
    // The pipeline key of the render-state record.
    VKPipelineKey m_Key = MakeEmptyPipelineKey();
    VKDescriptorBindingRecord m_DescriptorBindings;
    uint32_t m_StencilReference = 0;
    // The programs turn clip-space y over for Vulkan's downward framebuffer
    // rows, which puts the top of the picture in row 0: right for the back
    // buffer, which is shown row 0 first. Render textures keep the engine's
    // texture rows (row 0 at the bottom, where texture coordinates start, as
    // in textures loaded from files), so while one is the target the device
    // writes the programs' projection and view-projection with y negated
    // (and mirrors the winding): the two turns cancel. Set when the matrices
    // as last written carry that turn.
    bool m_TextureTargetFlip = false;
    // Random-write kinds: 0 none, 1 texture, 2 compute buffer.
    struct RandomWriteTarget
    {
        uint32_t kind = 0;
        int32_t id = 0;
    };
    static constexpr int32_t kRandomWriteTargetCount = 8;
    RandomWriteTarget m_RandomWrite[kRandomWriteTargetCount];
    bool m_RandomWriteSet = false;
    int32_t m_CurrentImageIndex = -1;
    ActiveRenderTargets m_ActiveTargets;
};

// A frame-fenced pending entry.
template<class T>
struct VKPendingEntry
{
    uint64_t frame;
    T object;
};

class GfxDeviceVK : public ImmediateDrawingDevice<GfxDeviceVKBase>
{
public:
    GfxDeviceVK(MemoryLabel label, VKContext* context, bool graphicsJobs);
    ~GfxDeviceVK() override;

    VKCommandBuffer* AcquireCommandBuffer() override;
    void EnsureRecording() override;
    // A frame that ended without a present (a hidden or minimised window,
    // batch mode) is submitted with its frame fence when the next one
    // begins, and the frame ring moves on as a present moves it: the work
    // of frames that are never presented neither piles up in one command
    // buffer nor gets more than the ring ahead of the GPU. The acquired
    // image stays acquired, and the next frame draws into it again.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Flush() override;
    // Ends the current pass (the next draw begins it again, loading the
    // targets) and makes the colour and depth writes so far visible to the
    // reads of the draws that follow.
    void RenderTargetBarrier() override;
    // Finish: mode 2, then WaitForGpu.
    void FinishRendering() override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    // Native graphics jobs; without them the device layer runs the jobs in
    // order on the calling thread. With them the current command buffer is
    // closed (its pending pass begun first) and listed first; each job gets
    // a fresh secondary command buffer, the device's state and render
    // targets, and records on a context device taken from the pool on a job
    // thread. The submission thread waits until the last job has finished,
    // then replays the list in order: what was recorded before, then job 0,
    // 1, ... This thread goes on at once in a new command buffer, still
    // inside the pass; the program must be set again before its next draw.
    int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts, void* userData,
                         JobFence* fence) override;
    int32_t GetDefaultHDRRenderTextureFormat() const override;

    // Under the buffer mutex. With a heap that is not device-local, static
    // buffers are device-local and filled through the upload command buffer.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Programs of the Vulkan program factory (GpuProgramVK.h); others go to the base.
    void DestroyGpuProgram(GpuProgram* program) override;

    // Compute buffers, kept by identifier. Data moves through the current
    // command buffer (outside a render pass); reading device-local memory
    // waits for the GPU. Ranges are clipped to the buffer.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    // A ComputeProgramVK on the core device (0 when its module cannot be
    // made); destroying it clears the caller's handle.
    intptr_t CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(intptr_t& program) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void* GetNativeComputeBufferPtr(ComputeBufferID id) override;
    // A dispatch's resources: the compute descriptor record forgets all but
    // its uniform buffers, then binds the read buffers (read access tracked)
    // and the written ones (read and write access; a counter at the next
    // binding). Unknown identifiers are skipped.
    // Textures are bound with their own sampler unless a sampler entry on
    // the texture's binding names one of the four predefined samplers
    // (code bit 0 bilinear, codes 0 and 1 clamp), and written textures as
    // storage images.
    void UpdateComputeResources(const ComputeResourceUpdate& update) override;
    // The kernel's binding description, from its compute shader's bind
    // points (MakeVKComputeBindingDesc), for its first dispatch.
    void QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources) override;
    // Constant data goes through the constant ring at each update: the
    // buffers are only the identifiers 1 to count.
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override;
    void DestroyComputeConstantBuffers(int32_t count, void* buffers) override;
    // Bilinear (bit 0) and clamped (codes 0 and 1) combinations; null for
    // other codes.
    VKSampler* GetPredefinedSampler(uint32_t code) const { return code < 4 ? m_PredefinedSamplers[code] : nullptr; }
    // Each bound constant buffer's bytes are copied into the constant ring
    // and bound at its word in the compute descriptor record (the bytes
    // also serve a push-constant block).
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) override;
    // Outside a render pass: the kernel's pipeline, its sets and the
    // dispatch. Nothing without a program or a pipeline.
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override;
    // As DispatchComputeProgram with the group counts read from a compute
    // buffer (created with the indirect-arguments flag) at `offset`, its
    // reading tracked; nothing when the buffer is missing.
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override;
    VKDescriptorBindingRecord& GetComputeBindings() { return m_ComputeBindings; }
    VKComputeBuffer* FindComputeBuffer(ComputeBufferID id);
    // A compute buffer a graphics program reads, at the packed binding word
    // `word` (whose stage bits say which stages read it): its access is
    // tracked for those stages and it is bound in the descriptor record.
    void BindComputeBufferForDraw(uint32_t word, ComputeBufferID id) override;
    // A stage's textures from the packed parameters: each binding carries a
    // Vulkan program's binding word in its two 16-bit units
    // (VKTextureBindingWord); bound into the current command buffer.
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    // Each binding whose texture is known is recorded as a sampled image
    // with the texture's current sampler; the others are skipped.
    void BindTexturesById(int32_t count, const TextureBinding* bindings, VKCommandBuffer& commands);

    // Textures (VKTexture.h), kept by identifier in the image manager. A new
    // texture is filled through the upload command buffer, a re-upload and
    // region updates through the current one, under the buffer mutex.
    // Uploads are made in the linear colour space.
    // The usage mode and colour space play no part in the Vulkan image.
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t lightmapFormat = 0,
                         int32_t colorSpace = 0) override;
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mipCount, uint32_t flags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t cubeCount,
                                int32_t format, int32_t mipCount, uint32_t flags) override;
    void DeleteTexture(TextureID id) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool, int32_t, int32_t) override;
    // Every mip of the texture from the one above it (linear blits).
    void GenerateMips(TextureID id) override;
    // Copies between textures: all mips, or one region (blitted between
    // formats); unknown identifiers do nothing, regions outside either
    // texture are refused with an error.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override;

    // Render surfaces are RenderSurfaceVK records; their images are made in
    // the upload command buffer under the resource mutex.
    size_t RenderSurfaceStructMemorySize(bool color) const override;
    // The back-buffer records take the given surfaces' descriptions and keep
    // their images and swap chain.
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle destination) override;
    // The rectangle (rows counted from the bottom) of the active colour
    // target into the surface's image at (0, 0); a multisampled target is
    // resolved through a temporary image first.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    // Reads the bound mip and cube face (or array slice) of the active
    // target. Waits for the GPU; false when the active target's format has no
    // read-back format or the rectangle lies outside that mip.
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    // The rectangle (rows counted from the bottom) of the back buffer as it
    // is drawn so far this frame, as RGBA32 rows bottom first; waits for the
    // GPU. False when it lies outside the back buffer or has no read-back
    // format.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    // Render targets go to the render-target binding: the back buffer (no
    // colour surface, or the back-buffer surface) or render textures, whose
    // pass begins when recording inside a pass is next needed.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;
    // A clear of the whole target before its pass begins becomes the pass's
    // load operations (depth stored as 1 - depth, the reversed depth
    // buffer); any other clear is drawn into the open pass over the
    // viewport, whatever the target.
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    // A host-visible buffer that holds the rectangle (rows counted from the
    // bottom) once the current command buffer has run, in the image's row
    // order; multisampled images are resolved first. rowsFromTop: the image's
    // rows run from the top (the back buffer), so the rectangle is mirrored in
    // its height. Null when it lies outside the mip.
    VKBuffer* ReadbackImageRegion(VKImage& image, int32_t x, int32_t y, int32_t width, int32_t height, bool rowsFromTop,
                                  int32_t mip = 0, int32_t layer = 0);

    // The frame's upload command buffer, begun as a primary one without a
    // render pass when first asked for; submitted before the frame's own.
    VKCommandBuffer* GetUploadCommandBuffer();
    VKCommandBuffer* GetPendingUploadCommandBuffer() const { return m_UploadCommandBuffer; }

    void SwitchCommandBufferMode(uint32_t mode);
    void WaitForGpu();
    VKCommandBuffer* AcquireUploadCommandBuffer();
    VkSemaphore AcquireSemaphore();
    VKCpuSemaphore* AcquireCpuSemaphore();
    // Any thread.
    void ReleaseCpuSemaphoreLater(VKCpuSemaphore* record);
    size_t GetFreeCpuSemaphoreCount() const { return m_CpuSemaphoreFree.size(); }
    // The jobs' completion records, free again once their frame completed.
    size_t GetPendingCpuSemaphoreCount() const { return m_CpuSemaphorePending.size(); }
    VKTaskExecutor& GetTaskExecutor() { return *m_Executor; }
    void CollectCompletedFrameResources();
    bool UsesNativeGraphicsJobs() const { return m_GraphicsJobs; }

    // Inspection.
    int32_t GetContextDeviceCount() const { return m_ContextDeviceCount; }
    size_t GetPendingPrimaryCount() const { return m_PrimaryPending.size(); }
    size_t GetPendingRecordingCount() const { return m_RecordingPending.size(); }
    size_t GetFreeRecordingCount() const { return m_RecordingFree.size(); }
    size_t GetPendingSemaphoreCount() const { return m_SemaphorePending.size(); }
    size_t GetFreeSemaphoreCount() const { return m_SemaphoreFree.size(); }
    // Queues a semaphore as waited on in `frame` (the swap chain's acquire).
    void ReleaseSemaphoreLater(VkSemaphore semaphore, uint64_t frame);
    VKReleaseQueue& GetReleaseQueue() { return *m_ReleaseQueue; }
    VKImageManager& GetImageManager() { return *m_ImageManager; }
    BufferMemoryManager& GetBufferMemoryManager() { return *m_BufferManager; }
    VKUploadRing& GetConstantRing() { return *m_ConstantRing; }
    VKCommandBuffer* GetFrameCommandBuffer() const { return m_FrameCommandBuffer; }

    // Drains the GPU, recreates the swap chain, acquires its next image,
    // chooses the back buffer's sample count and rebuilds the back-buffer
    // images; true when the swap chain was recreated with images.
    bool ResetSwapChain(const SwapChainParams& params);
    VKSwapChain& GetSwapChain() { return *m_SwapChain; }
    // The driver's pipeline cache, loaded from the cache folder's file and
    // saved back at destruction.
    VulkanPipelineCache& GetPipelineCache() { return *m_PipelineCache; }
    VKFramebufferCache& GetFramebufferCache() { return *m_FramebufferCache; }
    VKRenderPassOptions& GetRenderPassOptions() { return m_PassOptions; }
    RenderSurfaceVK& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceVK& GetBackBufferDepth() { return m_BackBufferDepth; }
    // The targets the back buffer is bound with (one colour surface, depth).
    RenderTargetSet MakeBackBufferSet() const;

private:
    // Reads a rectangle of the surface's image at (mip, face or slice) into
    // `destination` in `format`: render textures bottom row first as kept,
    // back-buffer rows turned over.
    bool ReadbackSurface(RenderSurfaceVK& surface, int32_t mip, int32_t face, int32_t slice, int32_t left,
                         int32_t bottom, int32_t width, int32_t height, uint8_t* destination, int32_t destinationPitch,
                         int32_t format);
    void ClearAttachmentsInPass(uint32_t flags, const float color[4], float depth, uint32_t stencil);
    bool ViewportCoversTarget() const;
    void UploadTextureData(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t layers,
                           const VKExtent& extent, int32_t format, int32_t mipCount);
    void EndCommandBuffers();
    // After the frame's submission: the frame command buffer goes to the
    // pending list, the frame ring moves on (waiting for the fence of the
    // slot it comes to) and what completed is collected.
    void RetireFrameCommandBuffer();
    // A fresh frame command buffer for the executor, recording outside a
    // render pass.
    void BeginFrameCommandBuffer();
    // The kernel's pipeline and sets bound outside a render pass; null when
    // there is no program or pipeline.
    VkCommandBuffer PrepareDispatch(intptr_t program);
    void CollectCpuSemaphores();
    // A graphics job on a job thread (a VKGraphicsJob).
    static void RunGraphicsJob(void* data);
    GfxDeviceVKBase* PopContextDevice();
    void PushContextDevice(GfxDeviceVKBase* device);
    // Acquires the swap chain's next image into the current image index
    // (-1 when there is none) and hands it to the executor.
    void AcquireNextSwapChainImage();
    bool RendersToBackBuffer() const;
    void SetupBackBufferMultisampling(uint32_t samples);
    void RebuildBackBufferDepth(uint32_t samples);

    bool m_GraphicsJobs;
    VKCommandBuffer* m_FrameCommandBuffer = nullptr;
    VKCommandBuffer* m_UploadCommandBuffer = nullptr;
    // List A (primary) and list B (recording).
    dynamic_array<VKPendingEntry<VKCommandBuffer*>> m_PrimaryPending;
    dynamic_array<VKCommandBuffer*> m_PrimaryFree;
    VKCommandBuffer* m_PrimarySpare = nullptr;
    dynamic_array<VKPendingEntry<VKCommandBuffer*>> m_RecordingPending;
    dynamic_array<VKCommandBuffer*> m_RecordingFree;
    VKCommandBuffer* m_RecordingSpare = nullptr;
    dynamic_array<VKPendingEntry<VkSemaphore>> m_SemaphorePending;
    dynamic_array<VkSemaphore> m_SemaphoreFree;
    VkSemaphore m_SpareSemaphore = nullptr;
    dynamic_array<VKPendingEntry<VKCpuSemaphore*>> m_CpuSemaphorePending;
    dynamic_array<VKCpuSemaphore*> m_CpuSemaphoreFree;
    VKCpuSemaphore* m_CpuSemaphoreSpare = nullptr;
    LockFreeStack m_CpuSemaphoreReturns;
    LockFreeStack m_FreeNodes;
    VKTaskExecutor* m_Executor = nullptr;
    Mutex m_RecordingFreeMutex;
    // Creation, updates and deletion of vertex and index buffers: all three
    // change the live-buffer list or a buffer's versions.
    Mutex m_BufferMutex;
    Mutex m_ComputeBufferMutex;
    // Render-surface creation.
    Mutex m_ResourceMutex;
    // Render textures are bound (not the back buffer): a new pass is theirs.
    bool m_RenderTextureBound = false;
    std::unordered_map<ComputeBufferID, VKComputeBuffer*> m_ComputeBuffers;
    VKDescriptorBindingRecord m_ComputeBindings{1};
    VKReleaseQueue* m_ReleaseQueue = nullptr;
    VKImageManager* m_ImageManager = nullptr;
    // The buffer memory manager with its own device-memory allocator, and the
    // 8 MiB ring of constant data.
    VKMemoryAllocator* m_BufferAllocator = nullptr;
    BufferMemoryManager* m_BufferManager = nullptr;
    VKUploadRing* m_ConstantRing = nullptr;
    LockFreeNode* m_NodePool = nullptr;
    int32_t m_NodePoolSize = 0;
    LockFreeStack m_ContextPool;
    int32_t m_ContextDeviceCount = 0;
    VKSwapChain* m_SwapChain = nullptr;
    VKRenderPassOptions m_PassOptions;
    VKFramebufferCache* m_FramebufferCache = nullptr;
    VulkanPipelineCache* m_PipelineCache = nullptr;
    RenderSurfaceVK m_BackBufferColor;
    RenderSurfaceVK m_BackBufferDepth;
    bool m_SwapChainFailureLogged = false;
    // A frame ended and no present followed it yet.
    bool m_FrameEndedUnpresented = false;
    VKSampler* m_PredefinedSamplers[4] = {};
};

// The back buffer's sample count: the request when `supportedCounts` (bits
// of VkSampleCountFlags) has it, else 4 for a request of 2 when 4 is
// there, else the largest supported count below the request, else 1.
uint32_t ChooseBackBufferSampleCount(uint32_t requested, uint32_t supportedCounts);
// Prints "InitializeOrResetSwapChain %dx%d samples=%d\n" and resets the core
// device's swap chain (false without a core device).
bool InitializeOrResetSwapChain(void* window, int32_t passThrough0, int32_t passThrough1, int32_t width, int32_t height,
                                int32_t refreshRate, bool exclusive, bool stereo, uint32_t vSyncCount,
                                uint32_t samples);

// The process-wide core device (null before one exists).
GfxDeviceVK* GetCoreGfxDeviceVK();
// The calling thread's device when graphics jobs are active, else the real one.
GfxDeviceVKBase* GetCurrentGfxDeviceVK();

GfxDevice* CreateGfxDeviceVK();
void InstallVulkanGfxDeviceFactory();
void UninstallVulkanGfxDeviceFactory();

// The VkDevice of the last start-up, published for program creation.
VkDevice GetVulkanProgramDevice();
