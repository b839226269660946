#pragma once

// GfxDeviceClient: the device the engine talks to when the device is made
// through CreateClientGfxDevice without the no-client flag. It stands in
// front of the real API device (owned by its GfxDeviceWorker) and, per
// operation, records a command into the 8 MB ring that the worker thread
// replays (Internal/GfxCommandStream.h), answers from mirrors of its own,
// forwards, or makes a round trip (records, then waits for the worker).
//
// Resources are handed out as client records at once (states, surfaces,
// buffers, vertex declarations, Internal/GfxDeviceClientRecords.h); the
// worker fills in the real handles when it replays the creation.
//
// Recording happens while `serialize` is set: on a threaded client from
// creation, except between AcquireThreadOwnership and the matching
// ReleaseThreadOwnership, when the calling thread owns the real device and
// every operation reaches it directly. A non-threaded client (threaded = 0)
// forwards everything. Forwarding goes through the same command reader as
// replay (a command is written into a private growing buffer and executed at
// once on the calling thread), so both paths give the real device the same
// calls; the operations whose replay is one call with the values as given
// or with the real state behind a state record (the plain state, render
// state, matrix, clear, frame-statistics and texture-id commands) make that
// call directly.
//
// Operations without a command of their own reach the real device through
// a round trip (command kGfxCmdRunOnWorker) or are called directly when
// forwarding. The releases of reference-counted objects (10048-10050) are
// recorded into the main stream, also while a display list records, and
// never waited for; the extra stencil-reference bits stay on the client
// (the render loops read them there), so neither a per-node release nor a
// display-list call costs a round trip.
//
// Two recording contexts: context 0 writes the main stream, context 1 the
// display list being recorded (GfxDisplayList.h) between BeginRecording and
// EndRecording; round trips, GPU program creation and CPU fences always use
// the main stream. A graphics-jobs device (flag 0x20, GfxJobsDevices.h)
// writes a block stream that the shared worker replays when the main stream
// switches to it.
//
// Threading: one recording thread at a time (the main thread, or the job
// that holds a graphics-jobs device). The shared
// vertex-declaration cache has its own lock and a reference count.
//
// MakeGfxDeviceClient gives the API device itself with flag 4 (the client
// rule sets it for the null device), else a client in front of a
// GfxDeviceWorker (GfxDeviceWorker.h) that owns the API device, with the
// worker thread "OrvexGfxDeviceWorker" when flag 1 is set. Round trips use an
// id of this code base's own, 10190. The client's dynamic geometry buffer
// hands out chunks from growing arrays of its own and records each release
// with its data and the original request (the worker asks the real buffer for
// the same chunk), so immediate mode, dynamic batching and dynamic-geometry
// jobs make no round trip. ApplyShaderParameters takes a ShaderParameterPack:
// recorded as a serialized block (10033, rebuilt by the worker into a
// temporary pack) or, for the forwarding twin outside a recording, as the
// pack's pointer with a reference (10034, dropped by the worker).
// SetInstanceData and ApplyPropertySheet (10191, 10192) carry a copy of the
// sheet's values (Internal/GfxPropertySheetBlock.h); SetPassStencilRef is
// 10193, stored on the client too so it answers at once. A frame begin
// waits for the last present when one is pending; after a frame that ended
// without a present it waits, with a round trip, until the worker has
// begun the new frame. The present
// wait that keeps window messages moving is
// GfxDeviceHooks::waitPumpingMessages (default: a plain wait).

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"

class CrossThreadStreamBuffer;
class GfxJobStream;
class GfxDeviceWorker;
struct ClientRenderSurface;
// The command ids (Internal/GfxCommandStream.h): the client writes no others.
enum GfxCommand : uint32_t;

// Immediate geometry goes into the client's own dynamic geometry buffer,
// whose chunk releases are recorded.
class GfxDeviceClient : public ImmediateDrawingDevice<GfxDevice>
{
public:
    GfxDeviceClient(MemoryLabel label, bool threaded, uint32_t flags, uint32_t streamSize);
    ~GfxDeviceClient() override;

    // Step 6 and 7 of the creation: the worker starts with the real device;
    // false when no device could be made.
    bool StartWorker(int32_t renderer, bool startThread, bool reference);

    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Threaded; }
    bool HasWorkerThread() const;
    bool IsSerializing() const { return m_Serialize; }
    // The main stream (the ring of a threaded client).
    CrossThreadStreamBuffer* GetCommandStream() const { return m_MainStream; }
    bool IsRecording() const { return m_RecordingDepth > 0; }
    // A graphics-jobs device (flag 0x20) and its block stream; null for
    // other clients.
    bool IsJobsDevice() const { return m_JobsDevice; }
    GfxJobStream* GetJobStream() const;
    // Step 4 of the creation of a job device: the main client's worker and
    // real device.
    void AttachJobsWorker(const GfxDeviceClient& main);
    // The real surface behind a client record (for tests; only meaningful
    // after a round trip).
    static RenderSurfaceHandle GetRealSurfaceOf(RenderSurfaceHandle surface);
    // Runs function(userData) with the real device: at once when forwarding,
    // else on the worker while the calling thread waits.
    void RunOnRealDevice(void (*function)(GfxDevice& device, void* userData), void* userData);
    // Test seam: the client's and the worker's fence counters start at
    // `value` (before any fence was inserted).
    void StartCPUFencesAt(int32_t value);

    // --- The device interface ---
    void InvalidateState() override;
    int32_t GetRendererLevel() const override;
    void SetActiveTier(int32_t tier) override;
    void SetMaxBufferedFrames(int32_t count) override;
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void ApplyDriverWorkarounds() override;
    int32_t GetParallelJobCount(int32_t items) const override;
    int32_t GetMinItemsPerJob() const override;
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetPassStencilRef(int32_t reference) override;
    void SetExtraStencilRefBits(int32_t bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int32_t eye, const Rectf& rect) override;
    void SetStereoScissorRects(const Rectf rects[2]) override;
    void SetStereoEyeData(const void* record) override;
    void* GetStereoEyeData(int32_t leftName, int32_t rightName, int32_t combinedName, int32_t size) override;
    void SetStereoActiveEye(int32_t eye) override;
    void SaveStereoConstants(void* out) override;
    void RestoreStereoConstants(const void* in) override;
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetViewport(const Rectf& rect) override;
    Rectf GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    Rectf GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool hasMips, int32_t colorSpace, int32_t samplingMode) override;
    void ApplyShaderParameters(const ShaderParameterPack* stageValues) override;
    void ApplyShaderParametersForward(const ShaderParameterPack* stageValues) override;
    void SetInstanceData(const ShaderPropertySource& sheet) override;
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override;
    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters) override;
    bool IsShaderActive(int32_t stage) const override;
    void DestroySubProgram(void* program) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int32_t name, int32_t size, const void* data) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                             ComputeBufferID argumentBuffer, uint32_t offset) override;
    void ReleaseRefCountedObject(GfxRefCountedObject* object) override;
    void ReleaseSharedGpuObject(GfxRefCountedObject* object) override;
    void ReleaseSharedData(GfxRefCountedObject* object) override;
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data) override;
    void UpdateSkinSurface(GPUSkinningInfo* info, const void* data) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void ClearActiveSurfaceContentFlags() override;
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int32_t GetActiveRenderTargetWidth() const override;
    int32_t GetActiveRenderTargetHeight() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    size_t RenderSurfaceStructMemorySize(bool color) const override;
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle surface) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId) override;
    bool CheckRenderTargetSize(int32_t width, int32_t height) const override;
    void SetRenderSurfaceOption(RenderSurfaceHandle surface, int32_t option) override;
    void FreeTextureID(TextureID id) override;
    void RegisterNativeTexture(TextureID id, void* native) override;
    void UnregisterNativeTexture(TextureID id) override;
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t lightmapFormat = 0,
                         int32_t colorSpace = 0) override;
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override;
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mipCount, uint32_t flags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    void DeleteTexture(TextureID id) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t cubeCount,
                                int32_t format, int32_t mipCount, uint32_t flags) override;
    void GenerateMips(TextureID id) override;
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override;
    void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                            int32_t dstElement, int32_t dstMip) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void GetTextureRegionInfo(int32_t out[2], TextureID id, int32_t mip) override;
    void CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                             int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight) override;
    void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t size) override;
    int32_t GetPresentMode() const override;
    void FlushVertexDeclarationCache() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrameForDisplay(int32_t display) override;
    void PresentFrame() override { PresentFrameForDisplay(-1); }
    void AdvanceDynamicGeometryFrame(uint32_t frame) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDevice() override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    // The real device runs its own after each of its draws.
    void AfterDrawCall() override {}
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID id, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetComputeBufferName(ComputeBufferID id, const char* name) override;
    void PrepareComputeDispatch(void* program, void* constantBuffers, void* resources) override;
    void FlushCommandStream() override;
    int32_t GetDefaultRenderTextureFormat() const override;
    int32_t GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID id) override;
    void* GetNativeVertexBufferPtr(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPtr(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPtr(ComputeBufferID id) override;
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle surface) override;
    void IssuePluginEvent(int32_t eventId) override;
    void IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId) override;
    void RenderTargetBarrier() override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    intptr_t CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(intptr_t& program) override;
    void QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override;
    void DestroyComputeConstantBuffers(int32_t count, void* buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeUniform(intptr_t program, int32_t name, size_t size, const void* data) override;
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) override;
    void UpdateComputeResources(const ComputeResourceUpdate& update) override;
    void SetComputeProgram(intptr_t program) override;
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override;
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                 int32_t instanceCount) override;
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    void SetStereoTargetMode(int32_t mode) override;
    void SetSinglePassStereo(int32_t mode) override;
    intptr_t IssueVREvent(int32_t event, intptr_t data) override;
    int32_t GetSwapChainBufferCount() const override;
    int32_t GetCurrentSwapChainBufferIndex() const override { return m_SwapChainBufferIndex; }
    bool ActivateDisplay(int32_t display) override;
    bool SetActiveDisplay(int32_t display) override;
    void SetAsyncUploadSettings(int32_t timeSlice, int32_t bufferSize, uint32_t textureID) override;
    void QueueAsyncUpload(int32_t textureID, void* handle, int32_t bufferSize) override;
    bool IsRenderingThreadSafe() const override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;
    void SetShadersPrepared(GpuProgram* const* programs, const PreparedParameterBlock* const* blocks) override;
    bool PrefersPreparedParameterBlocks() const override;
    void PrepareForResolutionSwitch() override;
    void SendGraphicsDeviceEventToPlugins(int32_t eventType) override;
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** list, const ShaderPropertySource* parameters) override;
    int32_t CallDisplayList(GfxDisplayList& list, const ShaderPropertySource* parameters) override;
    // With graphics jobs on (the shading context's flag) each job records
    // into a pooled job device (GfxJobsDevices.h); otherwise the base runs
    // the jobs here, one by one.
    int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts, void* userData,
                         JobFence* fence) override;

private:
    // Records its chunks and draws through the client's stream.
    friend class DynamicGeometryBufferClient;

    // The stream a command goes to: the ring while serializing, else the
    // private buffer that EndCommand executes at once.
    CrossThreadStreamBuffer& CommandStream() const { return m_Serialize ? *m_CurrentStream : *m_ForwardStream; }
    // Writes the id to CommandStream(). BeginCommand and EndCommand are made
    // in place where they are used (GfxDeviceClient.cpp).
    inline CrossThreadStreamBuffer& BeginCommand(GfxCommand id);
    // kPublish hands the command to the worker within a batch of commands
    // (at once when the worker sleeps); kSubmit at once; kWait at once, and
    // returns after the worker has run it; without options the command goes
    // with the next publication, or at once when the worker sleeps.
    enum
    {
        kPublish = 1,
        kWait = 2,
        kSubmit = 4,
    };
    inline void EndCommand(uint32_t options);
    // While forwarding, the operations whose replay is one call of the real
    // device with the values as given make that call at once (true) instead
    // of the round through the private buffer; false while recording.
    template<class F>
    bool Forwarded(F&& call);
    // EndCommand while forwarding: the command written to the private buffer
    // runs on this thread, and the buffer starts over.
    void RunForwardedCommand(uint32_t options);
    template<class F>
    void CallReal(F&& function);
    template<class T>
    void WriteUnit(const T& unit);
    // The command id and its unit made in place in the stream: a unit built
    // aside and copied in is read back in wider pieces than it was written,
    // which stalls the copy until every store before it (the stream's own
    // among them) has reached the cache.
    template<class T, class... Fields>
    void EmplaceCommand(GfxCommand id, Fields... fields);
    void WriteMatrixCommand(GfxCommand id, const Matrix4x4f& matrix);
    void WriteRectCommand(GfxCommand id, const Rectf& rect);
    void WriteIntCommand(GfxCommand id, int32_t value, uint32_t options = 0);
    void WritePointerCommand(GfxCommand id, const void* pointer, uint32_t options);
    void RecordRelease(GfxCommand id, GfxRefCountedObject* object, void (GfxDevice::*release)(GfxRefCountedObject*));
    void WriteNameCommand(GfxCommand id, const void* object, const char* name);
    void AttachRealBackBuffers();
    void WriteShaderParameterBlock(const ShaderParameterPack& pack);
    // The sheet's values copied into the command (the caller may release the
    // sheet at once).
    void WritePropertySheetCommand(GfxCommand command, const ShaderPropertySource& sheet);
    // The five mirrored render states, recorded with their current values.
    void RecordMirroredRenderState();
    static void RunGfxJob(void* record);
    void AddShaderParameterPatches(const ShaderParameterPack& pack, uint32_t blockOffset);
    // Display-list recording: marks the recording as one that runs once, and
    // the flags a handed-over payload is recorded with (copied: the caller's
    // data stays the caller's, which frees it as it would after the worker).
    void MarkResourceCommand();
    uint32_t PayloadFlags(uint32_t flags) const;
    void WaitForWorker();
    void WaitForPresent();
    void MarkSurface(RenderSurfaceHandle surface, uint8_t contents);

    struct DescLess
    {
        template<class T>
        bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a, &b, sizeof(T)) < 0;
        }
    };

    uint32_t m_CreationFlags;
    bool m_JobsDevice;
    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded;
    bool m_Serialize;
    CrossThreadStreamBuffer* m_MainStream = nullptr;
    CrossThreadStreamBuffer* m_CurrentStream = nullptr;
    CrossThreadStreamBuffer* m_ListStream = nullptr;
    CrossThreadStreamBuffer* m_ForwardStream = nullptr;
    // Context 0 records into the main stream, context 1 into the display
    // list being recorded.
    GfxRecordingContext m_Contexts[2];
    GfxRecordingContext* m_CurrentContext = nullptr;
    int32_t m_RecordingDepth = 0;
    std::map<BlendStateDesc, struct ClientBlendState*, DescLess> m_BlendStates;
    std::map<DepthStateDesc, struct ClientDepthState*, DescLess> m_DepthStates;
    std::map<StencilStateDesc, struct ClientStencilState*, DescLess> m_StencilStates;
    std::map<RasterStateDesc, struct ClientRasterState*, DescLess> m_RasterStates;
    Rectf m_Viewport;
    Rectf m_ScissorRect;
    int32_t m_ScissorEnabled = -1;
    RenderSurfaceHandle m_ActiveColorSurfaces[8] = {};
    RenderSurfaceHandle m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorCount = 1;
    bool m_RandomWriteTargetsBound = false;
    int32_t m_OwnershipDepth = 0;
    int32_t m_LastCPUFence = 0;
    int32_t m_SwapChainBufferIndex = 0;
    uint32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    // A frame ended and no present followed it yet.
    bool m_FrameEndedUnpresented = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_TrackSurfaceContents = true;
};

// The client path of CreateClientGfxDevice (GfxDeviceSetup.h): flag 4
// answers the API device itself; otherwise prints "GfxDevice: creating
// device client; threaded=%i" and makes a client in front of a worker
// (a worker thread with flag 1 unless flag 0x10). Null, with threading mode
// 0, when no real device could be made.
GfxDevice* MakeGfxDeviceClient(int32_t renderer, uint32_t flags);
