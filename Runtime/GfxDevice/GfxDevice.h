#pragma once

// GfxDevice: the one interface through which rendering reaches a graphics
// API. Every device derives from it: the null device (NullGfxDevice.h), the
// API back ends beside it (Vulkan, Direct3D 11 and 9) and the recording
// client, so callers never know which one they talk to.
//
// Two kinds of operations. The pure ones are the device's own answers: each
// device implements every one of them, so a back end that forgets one does
// not compile, and an operation a back end does not support is answered
// explicitly, by the operation group it takes for that kind of work
// (UnsupportedOperations.h) or in its own class (its one-time line through
// LogUnsupportedGfxDeviceOperation where the plain answer would claim
// success). The operations with a body here are what every device shares:
// the bookkeeping the base owns (the built-in shader values with the
// transform and stereo matrices, frame statistics, depth bias, stencil bits,
// the saved state), what is built on the other operations (render-surface
// heads, the dynamic-geometry and buffer-write jobs, dynamic batching, plug-in
// and VR events, asynchronous uploads, jobs run in order, the texture and
// compute-buffer ids), and the recording client's protocol (display lists,
// thread ownership, CPU fences, the command stream, prepared parameter
// blocks), which an API device leaves as it is. The immediate-mode operations
// are pure with a base form over the dynamic geometry buffer, which a device
// takes with ImmediateDrawingDevice.
//
// The operations keep one fixed order (the number beside each); the ones
// after 235 are the client's and the player's additions.
//
// Process-wide: the main device (null before InitializeGfxDevice and after
// DestroyGfxDevice), the real device behind a client and its owner thread,
// the threading mode, and a per-thread slot read by GetGfxDevice.
//
// Threading: a device is used by one thread at a time (the main thread, the
// worker or the job owning a context device); GetGfxDevice is per thread.
//
// Devices end the buffer writes and delete the default vertex buffers in
// their own destructors (the base destructor can no longer call the buffer
// operations).
//
// Where the pieces live (graphics device): Runtime/GfxDevice/GfxDevice.h,
// UnsupportedOperations.h (the back ends' operation groups),
// GfxDeviceSetup.h, GfxDeviceClient.h, GfxDisplayList.h, GfxJobsDevices.h,
// DynamicGeometryBuffer.h (chunk handles, frame and other-thread stamps,
// records, quad emulation), DynamicGeometryBufferPooled.h (chunks in pools of
// device buffers, for the devices that make their own); GPU programs:
// GpuProgram.h, BuiltinShaderParamNames.h; packed shader parameters:
// GpuProgramParamLayout.h; the GPU skinning records the skinned-mesh code
// fills (SkinMeshJobData) and the back ends' bone objects derive from:
// GpuSkinning.h. Back ends: Runtime/GfxDevice/d3d/D3DDeviceFactories.h;
// Direct3D 11: d3d/d3d11/GfxDeviceD3D11.h (device object, render states,
// programs and their parameters, draws), D3D11Startup.h, D3D11Caps.h,
// GpuProgramD3D11.h, D3D11ProgramBlob.h, D3D11InputLayouts.h,
// D3D11ConstantBuffers.h, D3D11Buffers.h (vertex and index buffers, draws),
// D3D11Skinning.h (GPU skinning by stream output; its twelve programs
// D3D11SkinningPrograms.inc are written by tools/dxbc-writer, target
// `dxbc-skinning-update`), the shared interfaces D3D11Interfaces.h and the
// module hooks D3D11Modules.h; textures (upload formats, the texture records
// in the id map, copies, sparse tiles): D3D11Textures.h; render surfaces,
// targets, resolves, the resolve-texture cache and the internal blit (programs
// D3D11BlitPrograms.inc from tools/dxbc-writer): D3D11RenderSurfaces.h;
// read-back and grabs: D3D11FrameState.h; the swap chain, presenting and the
// screen code's entries: D3D11SwapChain.h (the scene reaches a back buffer of
// another size through the screen manager's copy pass and destination
// rectangle, GfxDeviceHooks::prepareScreenCopyPass and
// getScreenDestinationRect, which Platform/Windows/ScreenServices.cpp fills);
// secondary displays: D3D11DisplayManager.h over the device layer's
// DisplayManager.h, their display table and pop-up windows through
// D3D11Modules.h's members that Platform/Windows/DisplayWindows.h fills; its
// kit Kits/D3D11/D3D11Kit.h (textures with their bytes, presents into X
// windows through KitXPresent.h) over Kits/DXGI/DxgiFactory.h (swap chains
// made by the device kit's maker), DxgiObject.h; the kit harness
// tools/d3d11-kit-harness; Direct3D 9: d3d/d3d9/GfxDeviceD3D9.h (device
// object, frames, device loss; render states in GfxDeviceD3D9States.cpp,
// programs, constants and the per-draw matrices in D3D9Shaders.cpp, buffers,
// declarations and draws in D3D9Buffers.cpp, textures in D3D9Textures.cpp,
// render surfaces and targets in D3D9RenderSurfaces.cpp, copies in
// D3D9Copies.cpp, clear and readback in D3D9Readback.cpp), D3D9Startup.h
// (loading, modes, presentation parameters, error texts, the platform hooks),
// D3D9Caps.h, D3D9ConstantCache.h, D3D9TexturePool.h, D3D9Displays.h
// (additional displays), GpuProgramD3D9.h, the shared interfaces
// D3D9Interfaces.h; its kit Kits/D3D9/D3D9Kit.h; the kit harness
// tools/d3d9-kit-harness (start-up calls against a reviewed list, a device
// loss under strict resets); Vulkan: Runtime/GfxDevice/vulkan/GfxDeviceVK.h
// (start-up order, device classes, frame cycle), VKLoader.h, VKContext.h,
// VKCaps.h, VKMemoryAllocator.h, BuddyBitmaskAllocator.h, VKCommandBuffer.h,
// VKCommandStream.h, VKFence.h, VKReleaseQueue.h, VKBuffer.h, VKUploadRing.h,
// VKBase64.h, VKTaskExecutor.h (submission, present and the replay of recorded
// streams; the "Vulkan Submission Thread" with graphics jobs), VKImage.h
// (images, views, layout transitions, resource listeners), VKImageManager.h,
// VKFormats.h (format tables, the texture formats' fallback chains and
// swizzles), VKTexture.h (texture records, uploads, region updates,
// render-surface images), VKImageOperations.h (image copies, resolves, clears,
// read-back), VKSwapChain.h (the window surface over Xlib, swap chain and its
// images), VKRenderPasses.h (render pass and framebuffer keys and caches, the
// back end's render surfaces), VKRenderTargetBinding.h (lazy passes, folded
// clears, mip lists). The swap chain's window comes through
// GfxDeviceHooks::getNativeXWindow, which Platform/Windows fills from the
// kit's win32::GetNativeXWindow; the screen code's SwitchResolutionVK and
// ResizeSwapChainVK reach the device through the entry the Vulkan library's
// install function sets (BackEndScreenEntries.h). Without a shown window the
// device renders off-screen. Renderer 21 answers with a Vulkan device once the
// wiring list installed its factory and a loader and driver exist, else null
// (the selection falls back). On Linux "-force-vulkan-layers" enables the
// Khronos validation layer (VK_LAYER_KHRONOS_validation, package
// vulkan-validationlayers) when the old combined layer is absent.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgram;
class DynamicGeometryBuffer;
class GpuProgramParamLayout;
struct ShaderParameterPack;
class GfxDisplayList;
class ShaderPropertySource;
struct PreparedParameterBlock;
struct VertexChannelsInfo;
struct VertexDeclaration;
struct VertexStreamSource;
struct DrawBufferRange;
struct GPUSkinningInfo;
struct SkinMeshInfo;
typedef SkinMeshInfo SkinMeshJobData;
struct TextureBinding;
struct ComputeBufferCounter;
struct ComputeConstantBufferUpdate;
struct ComputeResourceUpdate;
struct ComputeKernelResources;
struct GfxDeviceAsyncContext;
struct JobFence;

enum GfxDeviceThreadingMode : int32_t
{
    kGfxThreadingNone = 0,
    kGfxThreadingClientWorker = 1,
    kGfxThreadingClientNoWorker = 2,
};

constexpr int kBuiltinVectorCount = 113;
constexpr int kBuiltinMatrixCount = 19;
constexpr int kBuiltinTextureCount = 23;
// Built-in vectors and matrices the base class writes.
enum
{
    kBuiltinVectorLightPosition0 = 8,
    kBuiltinVectorProjectionParams = 38,
    // The six frustum planes, "orvex_CameraWorldClipPlanes0".."5".
    kBuiltinVectorCameraWorldClipPlanes0 = 87,
    kBuiltinVectorStereoEyeIndex = 111,
    kBuiltinMatrixProjection = 0,
    kBuiltinMatrixView = 1,
    kBuiltinMatrixInverseView = 2,
    kBuiltinMatrixViewProjection = 3,
};

struct BuiltinTextureValue
{
    int32_t textureId = 0;
    int32_t reserved0 = 0;
    int32_t dimension = 1;
    int32_t reserved1 = 0;
    int32_t sampler = -1;
};

// The device's current values of the built-in shader parameters.
struct BuiltinShaderParamValues
{
    Vector4f vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureValue textures[kBuiltinTextureCount];

    BuiltinShaderParamValues() { Reset(); }
    // Everything zero except x = 1 of the eight light positions; textures
    // {0, 0, 1, 0, -1}.
    void Reset();
};

// Statistics of one frame and the screen-memory record.
// The clock of the frame statistics: seconds since its first use.
double EngineSeconds();

class GfxDeviceStats
{
public:
    struct ScreenMemory
    {
        int32_t width = 64;
        int32_t height = 64;
        int32_t colorBytes = 4;
        int32_t depthBytes = 4;
        int32_t extraBytes = 4;
        int32_t total = 64 * 64 * 12;
        int32_t reserved[2] = {};
    };
    struct Counters
    {
        int32_t drawCalls = 0;
        int32_t batches = 0;
        int32_t triangles = 0;
        int32_t vertices = 0;
        int32_t batchedDrawCalls = 0;
        int32_t batchedTriangles = 0;
        int32_t batchedVertices = 0;
        int32_t setPassCalls = 0;
        // The second primitive counter of the API back ends' draws, and
        // the buffer uploads they made (initial data and mapped writes).
        int32_t primitives = 0;
        int32_t vertexBufferUploads = 0;
        int64_t vertexBufferUploadBytes = 0;
        int32_t indexBufferUploads = 0;
        int64_t indexBufferUploadBytes = 0;
        // Render-target bindings of surfaces other than back buffers.
        int32_t renderTargetChanges = 0;
        // Shadow casters drawn into shadow maps.
        int32_t shadowCasters = 0;
    };

    virtual ~GfxDeviceStats() = default;
    // Stores the size and each count that is not negative (the first count
    // is `colorBytes`, the second `depthBytes`, the third `extraBytes`) and
    // recomputes the total.
    virtual void SetScreenParams(int32_t width, int32_t height, int32_t depthBytes, int32_t colorBytes,
                                 int32_t extraBytes);
    virtual void Reserved() {}
    // Older name of SetScreenParams kept for callers of the first device.
    void Set(int32_t width, int32_t height, int32_t depthBytes, int32_t colorBytes, int32_t extraBytes)
    {
        SetScreenParams(width, height, depthBytes, colorBytes, extraBytes);
    }

    // Zeroes counters and times; keeps the screen-memory record.
    void ResetFrame();
    void BeginFrameStats(double now);
    void EndFrameStats(double now);
    void EndRenderStats(double now);
    // The client's three plain operations.
    void ResetClientStats();
    void CopyAllFrom(const GfxDeviceStats& other);
    void CopyTimesFrom(const GfxDeviceStats& other);
    // One dynamic batch of `meshes` meshes, `triangles` primitives (see
    // GetBatchPrimitiveCount) and `vertices` vertices, built in `seconds`;
    // only while recording.
    void AddDynamicBatch(int32_t meshes, uint32_t triangles, uint32_t vertices, double seconds);
    // `seconds` more spent clearing targets; only while recording.
    void AddClearTime(double seconds);
    // `count` more shadow casters drawn; only while recording.
    void AddShadowCasters(int32_t count);

    Counters counters;
    bool recording = false;
    double startTime = 0.0;
    double frameTime = 0.0;
    double renderTime = 0.0;
    double batchingTime = 0.0;
    double clearTime = 0.0;
    ScreenMemory screen;
};

// The render state SaveState hands from one device to another.
struct GfxDeviceState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    bool worldViewDirty = false;
    bool insideFrame = false;
    uint8_t frameFlags[3] = {};
    int32_t activeFace = -1;
    int32_t activeMipLevel = 0;
    int32_t activeSlice = 0;
    int32_t stereoEyeIndexFlag = 0;
    int32_t singlePassStereoMode = 0;
    bool invertProjection = false;
    uint8_t userBackfaceMode = 0;
    int32_t forceCullMode = -1;
    float globalDepthBias = 0.0f;
    float globalSlopeDepthBias = 0.0f;
};

// Stereo matrix kinds that the device stores.
enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixUnused = 2,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixKind4 = 4,
    kStereoMatrixKind5 = 5,
    kStereoMatrixKind16 = 16,
    kStereoMatrixKind17 = 17,
};
constexpr int kStereoMatrixSlotCount = 8;

// Per-draw channel assignment given with DrawBuffers.
typedef uint32_t ChannelAssigns;
typedef void (*GfxAsyncJobFunction)(GfxDeviceAsyncContext* context, void* userData);
typedef void (*PluginRenderEventFunction)(int32_t eventId);

struct GfxDeviceAsyncContext
{
    class GfxDevice* device = nullptr;
    // The completion operation; its result is what ExecuteAsync returns.
    virtual int32_t Complete() { return 0; }
    virtual ~GfxDeviceAsyncContext() = default;
};

struct ImmediateModeState;
struct DynamicGeometryChunk;

// A buffer-write request (the caller's array element): up to two buffers,
// each with the bytes to map and the bytes the job will write; the job gets
// `output`, which receives the mapped pointers and sizes.
struct BufferWriteOutput
{
    void* pointers[2] = {};
    size_t sizes[2] = {};
};
struct BufferWriteRequest
{
    int32_t groupId = 0; // from AllocateBufferWriteJobGroup
    BufferWriteOutput* output = nullptr;
    GfxBuffer* buffers[2] = {};
    size_t mapSizes[2] = {};
    size_t writeSizes[2] = {};
};
// Runs on a job worker with the request's BufferWriteOutput.
typedef void (*BufferWriteJobFunction)(void* output);

// A dynamic-geometry request: the job writes `vertexCount` vertices of
// `stride` bytes at `vertices` and `indexCount` indices at `indices` (both
// set by ScheduleDynamicGeometryJobs, null when the request has none).
struct DynamicGeometryRequest
{
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t stride = 0;
    // The caller's data for the job.
    void* userData = nullptr;
};
typedef void (*DynamicGeometryJobFunction)(DynamicGeometryRequest* request);
typedef void (*DynamicGeometryCompletion)(void* requests);
// Called with the jobs' fence; its result is what the schedule returns.
typedef int32_t (*DynamicGeometryAfterFunction)(const JobFence& fence);

struct DefaultVertexBuffer
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemoryLabel label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    virtual ~GfxDevice();                                                                                        // 0
    virtual void InvalidateState();                                                                              // 1
    virtual void BeforePluginEvent();                                                                            // 2
    virtual void AfterPluginEvent();                                                                             // 3
    virtual int32_t GetRendererLevel() const = 0;                                                                // 4
    virtual void SetActiveTier(int32_t tier);                                                                    // 5
    virtual void SetMaxBufferedFrames(int32_t count) { m_MaxBufferedFrames = count; }                            // 6
    virtual void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) = 0;                 // 7
    virtual void SetInvertProjectionMatrix(bool enable);                                                         // 8
    virtual void ApplyDriverWorkarounds() = 0;                                                                   // 9
    virtual int32_t GetParallelJobCount(int32_t items) const;                                                    // 10
    virtual int32_t GetMinItemsPerJob() const { return 128; }                                                    // 11
    virtual DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) = 0;                                  // 12
    virtual DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) = 0;                                  // 13
    virtual DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) = 0;                            // 14
    virtual DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) = 0;                               // 15
    virtual void SetBlendState(const DeviceBlendState* state) = 0;                                               // 16
    virtual void SetRasterState(const DeviceRasterState* state) = 0;                                             // 17
    virtual void SetDepthState(const DeviceDepthState* state) = 0;                                               // 18
    virtual void SetStencilState(const DeviceStencilState* state, int32_t reference) = 0;                        // 19
    virtual void SetExtraStencilRefBits(int32_t bits) { m_ExtraStencilRefBits = bits; }                          // 20
    virtual void SetSRGBWrite(bool enable) = 0;                                                                  // 21
    virtual bool GetSRGBWrite() = 0;                                                                             // 22
    virtual void SetUserBackfaceMode(bool enable) = 0;                                                           // 23
    virtual void SetForceCullMode(int32_t mode) = 0;                                                             // 24
    virtual void SetWireframe(bool enable) = 0;                                                                  // 25
    virtual bool GetWireframe() const = 0;                                                                       // 26
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);                        // 27
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);                                                       // 28
    virtual void SetViewMatrix(const Matrix4x4f& matrix);                                                        // 29
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);                                                  // 30
    virtual void UpdateViewProjectionMatrix();                                                                   // 31
    virtual void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);                           // 32
    virtual void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& out) const;                              // 33
    virtual void SetStereoViewport(int32_t eye, const Rectf& rect);                                              // 34
    virtual void SetStereoEyeData(const void* record) = 0;                                                       // 35
    virtual void* GetStereoEyeData(int32_t leftName, int32_t rightName, int32_t combinedName, int32_t size) = 0; // 36
    virtual void SetStereoActiveEye(int32_t eye) = 0;                                                            // 37
    virtual void SaveStereoConstants(void* out) = 0;                                                             // 38
    virtual void RestoreStereoConstants(const void* in) = 0;                                                     // 39
    virtual void ReservedHook40() {}                                                                             // 40
    virtual const Matrix4x4f& GetWorldViewMatrix();                                                              // 41
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }                                   // 42
    virtual const Matrix4x4f& GetViewMatrix() const;                                                             // 43
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }                         // 44
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;                                                 // 45
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool nativeDepthRange, bool invert) const;  // 46
    virtual void SetRasterFlag(bool oddNegativeScale) = 0;                                                       // 47
    virtual void SetViewport(const Rectf& rect) = 0;                                                             // 48
    virtual Rectf GetViewport() const = 0;                                                                       // 49
    virtual void SetScissorRect(const Rectf& rect) = 0;                                                          // 50
    virtual void DisableScissor() = 0;                                                                           // 51
    virtual bool IsScissorEnabled() const = 0;                                                                   // 52
    virtual Rectf GetScissorRect() const = 0;                                                                    // 53
    virtual void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) = 0;                  // 54
    virtual void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3],
                                  int32_t anisotropy, float mipBias, bool hasMips = true, int32_t colorSpace = 0,
                                  int32_t samplingMode = 2) = 0;                                             // 55
    virtual void ApplyShaderParameters(const ShaderParameterPack* stageValues) = 0;                          // 56
    virtual void ApplyShaderParametersForward(const ShaderParameterPack* stageValues);                       // 57
    virtual GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t sourceSize, void* output); // 58
    // Each of the six stages' program with its parameter layout (the
    // sub-program's, alive as long as the program); the values follow in
    // ApplyShaderParameters.
    virtual void SetShadersMainThread(GpuProgram* const* programs,
                                      const GpuProgramParamLayout* const* layouts) = 0;               // 59
    virtual bool IsShaderActive(int32_t stage) const = 0;                                             // 60
    virtual void DestroySubProgram(void* program) = 0;                                                // 61
    virtual void DestroyGpuProgram(GpuProgram* program);                                              // 62
    virtual void UpdateConstantBuffer(int32_t name, int32_t size, const void* data) = 0;              // 63
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) = 0; // 64
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;               // 65
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;                // 66
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;                          // 67
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;                                                 // 68
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) = 0;            // 69
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                             ChannelAssigns channels) = 0; // 70
    virtual void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                     int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                                     ComputeBufferID argumentBuffer, uint32_t offset) = 0; // 71
    virtual void ScheduleBufferWriteJobs(BufferWriteJobFunction function, BufferWriteRequest* requests,
                                         int32_t count); // 72
    virtual int32_t ScheduleDynamicGeometryJobs(DynamicGeometryJobFunction jobFunction,
                                                DynamicGeometryCompletion completion,
                                                DynamicGeometryAfterFunction after, DynamicGeometryRequest* requests,
                                                int32_t count, int32_t topology, DynamicGeometryChunk& chunk); // 73
    virtual void WaitOnBufferWriteJobs(int32_t group);                                                         // 74
    virtual void EndAllBufferWriteJobs();                                                                      // 75
    virtual void SyncAsyncJobs();                                                                              // 76
    // The device's own dynamic batch, filled by the caller one mesh at a time
    // into one chunk of the dynamic geometry buffer. Begin obtains the chunk
    // (quads are drawn as triangles); without a chunk, or without the mesh
    // layer's vertex transform, the batch is inactive and Mesh and End do
    // nothing. `vertexData` is the mesh layer's render data of the mesh.
    virtual void BeginDynamicBatching(ChannelAssigns shaderChannels, uint32_t meshChannels, uint32_t stride,
                                      const VertexChannelsInfo& layout, uint32_t maxVertices, uint32_t maxIndices,
                                      int32_t topology); // 77
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const GfxRefCountedObject& vertexData, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  uint32_t flags); // 78
    // Releases and draws the chunk with the world matrix set to identity.
    virtual void EndDynamicBatching(uint32_t transformType); // 79
    // One more batch in the frame statistics.
    virtual void AddBatchingStats();                                                // 80
    virtual void ReleaseRefCountedObject(GfxRefCountedObject* object);              // 81
    virtual void ReleaseSharedGpuObject(GfxRefCountedObject* object);               // 82
    virtual void ReleaseSharedData(GfxRefCountedObject* object);                    // 83
    virtual GPUSkinningInfo* CreateGPUSkinningInfo() = 0;                           // 84
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info) = 0;                  // 85
    virtual void SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data) = 0; // 86
    virtual void UpdateSkinSurface(GPUSkinningInfo* info, const void* data) = 0;    // 87
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID id, int32_t width, int32_t height, int32_t samples,
                                                         int32_t depthSlices, int32_t dimension, int32_t format,
                                                         uint32_t flags); // 88
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID id, int32_t width, int32_t height, int32_t samples,
                                                         int32_t depthSlices, int32_t dimension, int32_t format,
                                                         uint32_t flags);                                        // 89
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);                                              // 90
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;           // 91
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) = 0;              // 92
    virtual void DiscardContents(RenderSurfaceHandle& handle) = 0;                                               // 93
    virtual void ClearActiveSurfaceContentFlags() = 0;                                                           // 94
    virtual void MarkSurfaceRestoreExpected(RenderSurfaceHandle surface) = 0;                                    // 95
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const = 0;                            // 96
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;                                         // 97
    virtual int32_t GetActiveRenderTargetCount() const = 0;                                                      // 98
    virtual int32_t GetActiveRenderSurfaces(RenderSurfaceHandle* colorOut, RenderSurfaceHandle* depthOut) const; // 99
    virtual int32_t GetActiveRenderTargetWidth() const;                                                          // 100
    virtual int32_t GetActiveRenderTargetHeight() const;                                                         // 101
    virtual RenderSurfaceHandle GetBackBufferColorSurface() const { return m_BackBufferColor; }                  // 102
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() const { return m_BackBufferDepth; }                  // 103
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth);           // 104
    virtual size_t RenderSurfaceStructMemorySize(bool color) const = 0;                                          // 105
    virtual RenderSurfaceHandle AllocRenderSurface(bool color);                                                  // 106
    virtual void DeallocRenderSurface(RenderSurfaceHandle surface);                                              // 107
    virtual bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) = 0;              // 108
    virtual bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) = 0;              // 109
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) = 0;                                  // 110
    virtual void CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source);           // 111
    virtual void UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId) = 0;             // 112
    virtual bool CheckRenderTargetSize(int32_t width, int32_t height) const;                                     // 113
    virtual void SetRenderSurfaceOption(RenderSurfaceHandle surface, int32_t option) = 0;                        // 114
    virtual void CreateTextureID(TextureID& out);                                                                // 115
    virtual void FreeTextureID(TextureID /*id*/) {}                                                              // 116
    virtual void RegisterNativeTexture(TextureID id, void* native);                                              // 117
    virtual void UnregisterNativeTexture(TextureID id);                                                          // 118
    // `lightmapFormat` is the texture's usage mode (0 plain, else its
    // lightmap encoding), `colorSpace` 1 for a texture sampled as sRGB in the
    // linear colour space; the defaults (0) hold for the overrides too.
    virtual void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                 int32_t height, int32_t format, int32_t mipCount, uint32_t flags,
                                 int32_t lightmapFormat = 0, int32_t colorSpace = 0) = 0; // 119
    virtual void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                        int32_t y, int32_t width, int32_t height, int32_t format) = 0; // 120
    virtual void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                                   int32_t mipCount, uint32_t flags) = 0; // 121
    virtual void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                 int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) = 0; // 122
    virtual void DeleteTexture(TextureID id) = 0;                                                      // 123
    virtual void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                      int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) = 0; // 124
    virtual void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                        int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t flags) = 0; // 125
    virtual void GenerateMips(TextureID id) = 0;                                                                  // 126
    virtual void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                   int32_t width, int32_t height, TextureID destination, int32_t dstElement,
                                   int32_t dstMip, int32_t dstX, int32_t dstY) = 0; // 127
    virtual void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                    int32_t dstElement, int32_t dstMip) = 0;          // 128
    virtual void CopyTexture(TextureID source, TextureID destination) = 0;            // 129
    virtual void GetTextureRegionInfo(int32_t out[2], TextureID id, int32_t mip) = 0; // 130
    virtual void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                         size_t size) = 0;                       // 131
    virtual int32_t GetPresentMode() const = 0;                                  // 132
    virtual void FlushVertexDeclarationCache() = 0;                              // 133
    virtual void BeginFrame() = 0;                                               // 134
    virtual void EndFrame() = 0;                                                 // 135
    virtual void PresentFrameForDisplay(int32_t /*display*/) { PresentFrame(); } // 136
    virtual void PresentFrame() = 0;                                             // 137
    virtual void AdvanceDynamicGeometryFrame(uint32_t frame);                    // 138
    virtual bool IsValidState() = 0;                                             // 139
    virtual bool HandleInvalidState() = 0;                                       // 140
    virtual void ResetDevice() = 0;                                              // 141
    virtual void Flush() = 0;                                                    // 142
    virtual void FinishRendering() = 0;                                          // 143
    virtual uint32_t InsertCPUFence() { return 0; }                              // 144
    virtual uint32_t GetNextCPUFence() { return 0; }                             // 145
    virtual void WaitOnCPUFence(uint32_t /*fence*/) {}                           // 146
    virtual void AcquireThreadOwnership() {}                                     // 147
    virtual void ReleaseThreadOwnership() {}                                     // 148
    // The base's forms draw through the dynamic geometry buffer
    // (GfxDeviceGeometry.cpp); ImmediateDrawingDevice answers with them.
    virtual void ImmediateVertex(float x, float y, float z) = 0;                 // 149
    virtual void ImmediateNormal(float x, float y, float z) = 0;                 // 150
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;         // 151
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;            // 152
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z) = 0; // 153
    virtual void ImmediateBegin(int32_t topology, int32_t channelMask) = 0;      // 154
    virtual void ImmediateEnd() = 0;                                             // 155
    virtual bool BeginRecording() { return false; }                              // 156
    // Stores the recorded list (or null) in *list; the list ran once with
    // `parameters`. Devices that do not record store null and answer false.
    virtual bool EndRecording(GfxDisplayList** list, const ShaderPropertySource* parameters); // 157
    // GfxDisplayList::Call on this device (GfxDisplayList.h); devices that
    // do not record only set the list's stencil bits again.
    virtual int32_t CallDisplayList(GfxDisplayList& list, const ShaderPropertySource* parameters);
    virtual bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height,
                                   uint8_t* rgba32) = 0; // 158
    virtual bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                               int32_t destinationPitch, int32_t format) = 0; // 159
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                                       int32_t width, int32_t height) = 0;                                   // 160
    virtual void BeforeDrawCall() = 0;                                                                       // 161
    virtual void AfterDrawCall() = 0;                                                                        // 162
    virtual void SetActiveContext(void* context) = 0;                                                        // 163
    virtual void ResetFrameStats();                                                                          // 164
    virtual void BeginFrameStats();                                                                          // 165
    virtual void EndFrameStats();                                                                            // 166
    virtual void SaveFrameStats();                                                                           // 167
    virtual void RestoreFrameStats();                                                                        // 168
    virtual void SynchronizeStats() {}                                                                       // 169
    virtual void SetGlobalDepthBias(float bias, float slopeBias);                                            // 170
    virtual void GetGlobalDepthBias(float& bias, float& slopeBias) const;                                    // 171
    virtual void SetTextureName(TextureID id, const char* name) = 0;                                         // 172
    virtual void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) = 0;                    // 173
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) = 0;                                     // 174
    virtual void SetComputeBufferName(ComputeBufferID id, const char* name) = 0;                             // 175
    virtual void ReservedHook176() {}                                                                        // 176
    virtual void PrepareComputeDispatch(void* program, void* constantBuffers, void* resources) = 0;          // 177
    virtual void FlushCommandStream() {}                                                                     // 178
    virtual int32_t GetDefaultRenderTextureFormat() const = 0;                                               // 179
    virtual int32_t GetDefaultHDRRenderTextureFormat() const = 0;                                            // 180
    virtual void* GetNativeGfxDevice() = 0;                                                                  // 181
    virtual void* GetNativeTexturePointer(TextureID id) = 0;                                                 // 182
    virtual void* GetNativeVertexBufferPtr(GfxBuffer* buffer) = 0;                                           // 183
    virtual void* GetNativeIndexBufferPtr(GfxBuffer* buffer) = 0;                                            // 184
    virtual void* GetNativeComputeBufferPtr(ComputeBufferID id) = 0;                                         // 185
    virtual void* GetNativeRenderBufferPtr(RenderSurfaceHandle surface) = 0;                                 // 186
    virtual void IssuePluginEvent(int32_t eventId);                                                          // 187
    virtual void IssuePluginEventCallback(PluginRenderEventFunction callback, int32_t eventId);              // 188
    virtual void CreateComputeBufferID(ComputeBufferID& out);                                                // 189
    virtual void ReservedHook190() {}                                                                        // 190
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) = 0; // 191
    virtual void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) = 0;        // 192
    virtual void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) = 0;                       // 193
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                        uint32_t offset) = 0;                       // 194
    virtual void SetRandomWriteTargetTexture(int32_t index, TextureID id) = 0;      // 195
    virtual void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id) = 0; // 196
    virtual void ClearRandomWriteTargets() = 0;                                     // 197
    virtual bool HasRandomWriteTargets() const = 0;                                 // 198
    virtual intptr_t CreateComputeProgram(const uint8_t* code, size_t size) = 0;    // 199
    virtual void DestroyComputeProgram(intptr_t& program) = 0;                      // 200
    // The kernel's bind points (GfxComputeTypes.h) after its program was made.
    virtual void QueryComputeProgramInfo(intptr_t program, const ComputeKernelResources& resources) = 0;   // 201
    virtual void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) = 0;        // 202
    virtual void DestroyComputeConstantBuffers(int32_t count, void* buffers) = 0;                          // 203
    virtual void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) = 0; // 204
    virtual void DestroyComputeBuffer(ComputeBufferID id) = 0;                                             // 205
    virtual void SetComputeUniform(intptr_t program, int32_t name, size_t size, const void* data) = 0;     // 206
    // The records: GfxComputeTypes.h.
    virtual void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) = 0; // 207
    virtual void UpdateComputeResources(const ComputeResourceUpdate& update) = 0;             // 208
    virtual void SetComputeProgram(intptr_t program) = 0;                                     // 209
    virtual void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments,
                                                uint32_t offset) = 0;                                        // 210
    virtual void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) = 0;              // 211
    virtual void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) = 0;         // 212
    virtual void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) = 0; // 213
    virtual void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                         int32_t instanceCount) = 0; // 214
    virtual void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                                 uint32_t offset) = 0;                // 215
    virtual void SetStereoTargetMode(int32_t mode) = 0;                               // 216
    virtual void SetSinglePassStereo(int32_t mode) { m_SinglePassStereoMode = mode; } // 217
    virtual intptr_t IssueVREvent(int32_t event, intptr_t data);                      // 218
    virtual int32_t GetSwapChainBufferCount() const = 0;                              // 219
    virtual int32_t GetCurrentSwapChainBufferIndex() const = 0;                       // 220
    virtual bool ActivateDisplay(int32_t display) = 0;                                // 221
    virtual bool SetActiveDisplay(int32_t display) = 0;                               // 222
    // The asynchronous texture upload's step on this device (time slice in
    // ms, ring size in MB, a texture id to upload up to or 0) and its wait
    // for one upload (handle: an AsyncUploadHandle), through the texture
    // layer's device hooks.
    virtual void SetAsyncUploadSettings(int32_t timeSlice, int32_t bufferSize, uint32_t textureID); // 223
    virtual void QueueAsyncUpload(int32_t textureID, void* handle, int32_t bufferSize);             // 224
    virtual bool WaitsForAsyncJobsAtFrameEnd() const { return false; }                              // 225
    virtual bool IsRenderingThreadSafe() const { return true; }                                     // 226
    virtual void SaveState(GfxDeviceState& out) const;                                              // 227
    virtual void RestoreState(const GfxDeviceState& in);                                            // 228
    virtual void CopyContextDataFrom(const GfxDevice& other);                                       // 229
    virtual int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts,
                                 void* userData, JobFence* fence);                // 230
    virtual void CreateGpuRecorder(intptr_t& out) { out = 0; }                    // 231
    virtual void SetGpuRecorder(int32_t slot, intptr_t recorder, intptr_t value); // 232
    virtual void ReleaseGpuRecorder(int32_t slot);                                // 233
    virtual DynamicGeometryBuffer* CreateDynamicGeometryBuffer() = 0;             // 234
    virtual void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  int32_t mipLevel, int32_t cubeFace, uint32_t flags) = 0; // 235
    // Additions of the client and the player.
    virtual void OnThreadOwnershipChanged() {} // 236
    virtual void SetShadersPrepared(GpuProgram* const* /*programs*/, const PreparedParameterBlock* const* /*blocks*/) {
    }                                                                       // 237
    virtual bool PrefersPreparedParameterBlocks() const { return false; }   // 238
    virtual void PrepareForResolutionSwitch() = 0;                          // 239
    virtual void SendGraphicsDeviceEventToPlugins(int32_t /*eventType*/) {} // 240
    // A pass's stencil reference while passes do not set their stencil
    // state: stored for the render loop that owns the stencil buffer, which
    // combines it into its own reference; the stencil state is left alone.
    virtual void SetPassStencilRef(int32_t reference) { m_PassStencilRef = reference; } // 241
    // A sparse texture's device texture; the device answers its tile size (one
    // texel without sparse support).
    virtual void CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                     int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight) = 0; // 242
    // Instanced drawing: `sheet`'s arrays become the per-instance data the
    // next instanced draws read (instance i at element i), and `sheet`'s
    // values apply as shader parameters of the next draws (the base
    // instance of a draw). Both are read during the call only.
    virtual void SetInstanceData(const ShaderPropertySource& sheet) = 0;    // 243
    virtual void ApplyPropertySheet(const ShaderPropertySource& sheet) = 0; // 244
    // Single-pass stereo's scissor: one rectangle per eye (0 left, 1 right)
    // in place of the one of SetScissorRect; stored here, readable with
    // GetStereoScissorRect. Switched off by DisableScissor like the other.
    virtual void SetStereoScissorRects(const Rectf rects[2]); // 245
    // Orders the render-target writes drawn so far before the draws that
    // follow read the same targets (scripts' GL.RenderTargetBarrier). A
    // device whose draws are already ordered does nothing.
    virtual void RenderTargetBarrier() {} // 246

    // Older name of SetInvertProjectionMatrix kept for callers of the first device.
    void SetProjectionFlip(bool flip) { SetInvertProjectionMatrix(flip); }
    void SetStereoEyeIndexFlag(bool on);
    // True unless single-pass stereo is on and bit (1 << (a ^ b)) of mask is clear.
    bool ShouldDrawForStereoEye(int32_t a, uint32_t mask, int32_t b) const;
    void SetStereoEnabled(bool enabled) { m_StereoEnabled = enabled; }
    bool GetStereoEnabled() const { return m_StereoEnabled; }
    // The eye SetStereoActiveEye last chose (0 left, 1 right, 2 mono), as the
    // devices that take it remember it.
    int32_t GetStereoActiveEye() const { return m_StereoActiveEye; }
    const Rectf& GetStereoViewport(int32_t eye) const { return m_StereoViewports[eye == 1 ? 1 : 0]; }
    const Rectf& GetStereoScissorRect(int32_t eye) const { return m_StereoScissorRects[eye == 1 ? 1 : 0]; }
    // The live-buffer list.
    void RegisterBuffer(GfxBufferLink* buffer);
    void UnregisterBuffer(GfxBufferLink* buffer);
    const GfxBufferLink* GetLiveBufferHead() const { return m_LiveBuffers; }
    // A number no other device of the process had: caches of device objects
    // tell a new device from a destroyed one at the same address.
    uint32_t GetSerial() const { return m_Serial; }
    // Stores the setup's face, mip level and slice, then SetRenderTargets.
    void SetRenderTargetsAndRemember(const RenderTargetSetup& setup);
    RenderSurfaceHandle CloneRenderSurface(RenderSurfaceHandle source);
    RenderSurfaceHandle CloneRenderSurfaceForTexture(TextureID id, RenderSurfaceHandle source);
    // Appends a fence SyncAsyncJobs waits for.
    void AddAsyncJobFence(const JobFence& fence);
    // The pending geometry jobs and buffer-write entries
    // (Internal/GeometryState.h).
    struct GeometryJobs;
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    void ReleaseDynamicGeometryBuffer();
    // Buffer-write job groups: ids whose low 24 bits index the entry list;
    // valid until waited for.
    int32_t AllocateBufferWriteJobGroup();
    bool IsBufferWriteJobGroupValid(int32_t id) const;
    // Waits for the pending dynamic-geometry jobs and releases their chunk
    // (once, whoever calls first).
    void FinishDynamicGeometryJobs();
    // Kind 0: colour white and 0 (8 bytes), kind 1: two colour words (8
    // bytes), kind 2: normal (0, 0, -1) and tangent (1, 0, 0, -1) (28 bytes);
    // room for at least `vertexCount` vertices.
    DefaultVertexBuffer GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount);
    // Deletes the three default buffers. Devices call it, with
    // EndAllBufferWriteJobs, from their destructors (both use the device's
    // buffer operations).
    void ReleaseDefaultVertexBuffers();

    int32_t GetRenderer() const { return m_Renderer; }
    int32_t GetRendererSubId() const { return m_RendererSubId; }
    int32_t GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    void SetBackBufferDepthFormat(int32_t format) { m_BackBufferDepthFormat = format; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }
    // 0 off, 1 side by side, 2 instanced, 3 multiview.
    int32_t GetSinglePassStereo() const { return m_SinglePassStereoMode; }
    int32_t GetForceCullMode() const { return m_ForceCullMode; }
    uint8_t GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int32_t GetExtraStencilRefBits() const { return m_ExtraStencilRefBits; }
    int32_t GetPassStencilRef() const { return m_PassStencilRef; }
    uint32_t GetMatrixDirtyBits() const { return m_MatrixDirtyBits; }
    void ClearMatrixDirtyBits() { m_MatrixDirtyBits = 0; }
    // Hands the per-draw camera matrices the change bits name to
    // `write(kind, matrix)` (kind a BuiltinPerDrawMatrix): view and inverse
    // view after a view change (bit 0), projection after a projection change
    // (bit 1), view-projection after either; then clears the bits.
    template<class Write>
    void WriteChangedCameraMatrices(Write&& write)
    {
        const uint32_t dirty = m_MatrixDirtyBits;
        if (dirty == 0)
            return;
        const Matrix4x4f* matrices = m_BuiltinValues.matrices;
        if ((dirty & 1) != 0)
        {
            write(kPerDrawMatrixView, matrices[kBuiltinMatrixView]);
            write(kPerDrawMatrixInverseView, matrices[kBuiltinMatrixInverseView]);
        }
        if ((dirty & 2) != 0)
            write(kPerDrawMatrixProjection, matrices[kBuiltinMatrixProjection]);
        write(kPerDrawMatrixViewProjection, matrices[kBuiltinMatrixViewProjection]);
        m_MatrixDirtyBits = 0;
    }
    int32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int32_t GetActiveFace() const { return m_ActiveFace; }
    int32_t GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int32_t GetActiveSlice() const { return m_ActiveSlice; }
    intptr_t GetGpuRecorder(int32_t slot) const { return m_GpuRecorders[slot & 3]; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinValues; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinValues; }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedFrameStats; }

protected:
    // Both statistics reset, depth bias, stencil bits, active face and the
    // frame flags cleared, cull mode -1, no dynamic geometry buffer.
    void ResetState();
    // Operations 88 and 89: the head filled, then the API object.
    RenderSurfaceHandle CreateRenderSurface(bool color, TextureID id, int32_t width, int32_t height, int32_t samples,
                                            int32_t depthSlices, int32_t dimension, int32_t format, uint32_t flags);
    // The back-buffer heads of devices without an API back buffer (the null
    // device, a graphics job's context device): one process-wide colour and
    // depth head, 2D with one sample.
    void UsePlaceholderBackBuffers();

    MemoryLabel m_MemoryLabel;
    BuiltinShaderParamValues m_BuiltinValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    bool m_WorldViewDirty = false;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedFrameStats;
    bool m_InsideFrame = false;
    // frameFlags[kFrameFlagRecording] is set while a display list is recorded.
    static constexpr int kFrameFlagRecording = 0;
    uint8_t m_FrameFlags[3] = {};
    int32_t m_ActiveFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveSlice = 0;
    int32_t m_StereoEyeIndexFlag = 0;
    int32_t m_SinglePassStereoMode = 0;
    GfxBuffer* m_DefaultVertexBuffers[3] = {};
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int32_t m_ExtraStencilRefBits = 0;
    int32_t m_PassStencilRef = 0;
    bool m_InvertProjection = false;
    uint8_t m_UserBackfaceMode = 0;
    int32_t m_ForceCullMode = -1;
    uint32_t m_MatrixDirtyBits = 0;
    int32_t m_Renderer = -1;
    int32_t m_RendererSubId = 0;
    int32_t m_BackBufferDepthFormat = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    ImmediateModeState* m_Immediate = nullptr;
    struct AsyncFences;
    AsyncFences* m_AsyncFences = nullptr;
    DynamicGeometryBuffer* m_DynamicGeometryBuffer = nullptr;
    GeometryJobs* m_GeometryJobs = nullptr;
    GfxBufferLink* m_LiveBuffers = nullptr;
    uint32_t m_Serial = 0;
    Matrix4x4f m_StereoMatrices[kStereoMatrixSlotCount][2];
    Rectf m_StereoViewports[2];
    Rectf m_StereoScissorRects[2];
    bool m_StereoEnabled = false;
    int32_t m_StereoActiveEye = 2;
    int32_t m_MaxBufferedFrames = 1;
    intptr_t m_GpuRecorders[4] = {};
};

// --- Process-wide accessors -------------------------------------------------
// The calling thread's device (null on threads without a slot).
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePointer();
// The thread's device, else the main device.
GfxDevice& GetUncheckedGfxDevice();
// The real device, else the main device.
GfxDevice& GetRealGfxDevice();
GfxDevice* GetMainGfxDevice();
bool IsGfxDevice();
bool IsRealGfxDeviceThreadOrNotThreaded();
void SetRealGfxDeviceThreadOwnership();
void SetRealGfxDevice(GfxDevice* device);
void DestroyRealGfxDevice();
void SetMainGfxDevice(GfxDevice* device);
void SetGfxDeviceForCurrentThread(GfxDevice* device);
void SetGfxThreadingMode(int32_t mode);
int32_t GetGfxThreadingMode();
void SyncAsyncJobsOnCurrentDevice();
intptr_t IssueVREventForwarder(GfxDevice* device, int32_t event, intptr_t data);
// Converts between bottom-up and top-down origin for a target of `height`.
Rectf FlipRectVertically(const Rectf& rect, int32_t height);
// After a reset or a lost context: flag 4 re-uploads every texture, flag 2
// logs that shaders cannot be reloaded, flag 1 makes the back buffer active
// and lets every render texture be created again.
void ReloadGfxResources(uint32_t flags);
// Writes the transpose of a 4x4 matrix.
void TransposeMatrix(const float in[16], float out[16]);

// A back end's answer to an operation it does not support: logs the warning
// "<device>: <operation> is not supported" the first time the pair is seen
// in the process, nothing after. Any thread.
void LogUnsupportedGfxDeviceOperation(const char* device, const char* operation);
// Forgets the pairs seen (tests).
void ResetUnsupportedGfxDeviceOperationLog();

// The render targets a device last bound (SetRenderTargets, up to eight
// colour surfaces), for devices that keep no API record of them; an empty
// slot answers the device's back buffer.
struct ActiveRenderTargets
{
    RenderSurfaceHandle colors[8] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t colorCount = 1;

    void Set(int32_t count, const RenderSurfaceHandle* surfaces, RenderSurfaceHandle depthSurface);
    RenderSurfaceHandle Color(int32_t index, RenderSurfaceHandle backBuffer) const;
    RenderSurfaceHandle Depth(RenderSurfaceHandle backBuffer) const { return depth != nullptr ? depth : backBuffer; }
};

// A device that draws immediate geometry through its dynamic geometry
// buffer: the base's immediate forms as its answers.
template<class Device>
class ImmediateDrawingDevice : public Device
{
public:
    using Device::Device;
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int32_t topology, int32_t channelMask) override
    {
        GfxDevice::ImmediateBegin(topology, channelMask);
    }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};
