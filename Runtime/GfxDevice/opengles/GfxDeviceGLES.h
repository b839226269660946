#pragma once

// GfxDeviceGLES: the graphics device on OpenGL core and OpenGL ES contexts
// (renderers 8 ES 2, 11 ES 3, 17 core). It owns the API layer (gGL), the
// render state (DeviceStateGLES), the per-context records (framebuffers and
// vertex arrays are not shared between GL contexts, so each WGL context gets
// a GfxContextGLES with its back-buffer framebuffer record and default vertex
// array) and the device's uniform buffers.
//
// What it does now: creation at a GL level, contexts and thread ownership,
// frames (begin, end with the back buffer's depth and stencil invalidated,
// present through the current context's swap), render state, clears,
// viewport and scissor on the back buffer, the buffer pool's frame step, the
// plug-in brackets, the display list, GL programs with their parameters and
// the per-draw built-in matrices, vertex and index buffers, vertex
// declarations and draws (GfxDeviceGLESDraws.cpp), compute with its memory
// barriers and random-write targets (GfxDeviceGLESCompute.cpp), stereo
// (GfxDeviceGLESStereo.cpp) and GPU skinning (GfxDeviceGLESSkinning.cpp).
// Textures and render textures are not all done yet: each of
// those operations says so once (naming the operation and the device) and
// answers as a device without the feature.
//
// Threading: one thread at a time (the main thread, or the device worker
// with a threaded client); another thread takes the thread ownership first
// and the master context moves with it.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"

// The back-buffer part of a context's framebuffer manager: the default
// framebuffer, the back buffer's two surfaces, and the viewport and scissor
// last issued (issued again only on change).
class FrameBufferGLES
{
public:
    FrameBufferGLES(ApiGLES& api, uintptr_t context);

    // The framebuffer the back buffer is drawn into: a render texture's
    // while its surfaces stand for the back buffer (SetBackBufferSurfaces),
    // else the window's, or the downscale target while one is set.
    ContextObjectHandle DefaultFramebuffer() const
    {
        return m_BackBufferTarget.name != 0 ? m_BackBufferTarget : m_Render;
    }
    // The window's own framebuffer (name 0 of this context).
    ContextObjectHandle WindowFramebuffer() const { return m_Default; }
    // Downscaled rendering: a framebuffer of the given size (a colour and a
    // depth-stencil renderbuffer) takes the window's place as the back
    // buffer. False, with the window kept, when GL leaves it incomplete.
    bool SetDownscaleTarget(int32_t width, int32_t height);
    // Gives the window its place back (the size stays the caller's).
    void ReleaseDownscaleTarget();
    bool HasDownscaleTarget() const { return m_Render.name != 0; }
    // Clears the window to black, scales the downscale target into the
    // window rectangle (GL's: x, y from the bottom left, width, height) and
    // clears the target for the next frame, leaving it bound.
    void BlitDownscaleTarget(const int32_t windowRect[4]);
    RenderSurfaceHandle BackBufferColor() { return &m_BackBufferColor; }
    RenderSurfaceHandle BackBufferDepth() { return &m_BackBufferDepth; }
    void SetBackBufferSize(int32_t width, int32_t height);
    // Copies the records into the back-buffer surfaces (flagged as back
    // buffer). `framebuffer` is the framebuffer of `key`, the surfaces'
    // own, when they are a render texture's: the back buffer is drawn
    // there until the window's records come back (a null framebuffer) or a
    // surface of the key is destroyed (ForgetSurface).
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth, const FramebufferKeyGLES& key,
                               ContextObjectHandle framebuffer);
    // Binds the default framebuffer for drawing.
    void ActivateBackBuffer();
    // The key of a setup of the back buffer.
    static FramebufferKeyGLES BackBufferKey()
    {
        FramebufferKeyGLES key;
        key.colorCount = -1;
        return key;
    }
    bool IsBackBufferBound() const;
    // The viewport and scissor asked for: issued at once when no setup is
    // pending, else when the pending setup is bound; glViewport and
    // glScissor only when the rectangle differs from the one GL has.
    void SetViewport(const int32_t rect[4]);
    void SetScissor(const int32_t rect[4]);
    const int32_t* RequestedViewport() const { return m_RequestedViewport; }
    const int32_t* RequestedScissor() const { return m_RequestedScissor; }
    // Issues the requested viewport and scissor where GL has others.
    void IssueViewportAndScissor();
    // Reads the bound framebuffer back from GL and forgets the viewport and
    // scissor.
    void ReadBackState();
    // Forgets everything cached (the context's objects may be gone).
    void Reset();
    // glInvalidateFramebuffer of the back buffer's depth and stencil.
    void InvalidateBackBufferDepthStencil();

    // Render targets are bound lazily: SetPendingRenderTargets records the
    // setup asked for (its key, colour count -1 for the back buffer; its
    // surfaces and framebuffer), with a viewport and scissor of its whole
    // first surface, and the next draw, clear, read-back or resolve binds
    // it (ApplyPendingRenderTargets) with the viewport and scissor asked for
    // by then, when it differs from the setup GL has bound (the applied one).
    bool IsRequested(const FramebufferKeyGLES& key) const;
    void SetPendingRenderTargets(const FramebufferKeyGLES& key, const ActiveRenderTargets& targets,
                                 ContextObjectHandle framebuffer, bool renderTexture);
    // Binds the requested setup when one is pending, making it the applied
    // one; true when it did.
    bool ApplyPendingRenderTargets();
    bool IsPending() const { return m_Pending; }
    // The setup bound last, whose store actions apply when it is left.
    const ActiveRenderTargets& AppliedTargets() const { return m_Applied; }
    bool AppliedIsRenderTexture() const { return m_AppliedRenderTexture; }
    void BindApplied();
    bool AppliedUses(const RenderSurfaceBase* surface) const;
    // A destroyed surface leaves the applied setup, and the back buffer
    // when it stood for it (the window's back buffer again).
    void ForgetSurface(const RenderSurfaceBase* surface);
    // The back buffer requested and applied (bound by the caller).
    void ResetTargetSetups();

private:
    void ClearTarget(const float color[4], GLbitfield mask);
    // The window's back buffer again, at the window's size.
    void RestoreWindowBackBuffer();
    // glViewport or glScissor of the requested rectangle unless GL has it.
    void IssueRect(const int32_t requested[4], int32_t issued[4], bool& known, bool scissor);

    ApiGLES* m_Api;
    ContextObjectHandle m_Default;
    ContextObjectHandle m_Render;
    GLuint m_DownscaleColor = 0;
    GLuint m_DownscaleDepth = 0;
    // Full GL records: the device layer copies and clones them as any
    // surface of this device.
    RenderSurfaceGLES m_BackBufferColor = {};
    RenderSurfaceGLES m_BackBufferDepth = {};
    // A render texture standing for the back buffer: its framebuffer and
    // key, and the window's size to go back to.
    ContextObjectHandle m_BackBufferTarget;
    FramebufferKeyGLES m_BackBufferKey;
    int32_t m_WindowSize[2] = {};
    GLint m_BoundDraw = -1;
    FramebufferKeyGLES m_RequestedKey = BackBufferKey();
    ContextObjectHandle m_RequestedFramebuffer;
    bool m_RequestedRenderTexture = false;
    ActiveRenderTargets m_Requested;
    ActiveRenderTargets m_Applied;
    ContextObjectHandle m_AppliedFramebuffer;
    bool m_AppliedRenderTexture = false;
    bool m_Pending = false;
    bool m_ViewportKnown = false;
    bool m_ScissorKnown = false;
    // What GL has (valid while known) and what was asked for.
    int32_t m_Viewport[4] = {};
    int32_t m_Scissor[4] = {};
    int32_t m_RequestedViewport[4] = {};
    int32_t m_RequestedScissor[4] = {};
};

// The framebuffer manager of the real device's current context, for code
// outside the device that needs the context's default framebuffer; with no
// device registered, the OpenGL device's. Null when the real device is not
// the OpenGL device or has no current context.
FrameBufferGLES* GetCurrentFrameBufferGLES();

class GfxContextGLES
{
public:
    GfxContextGLES(ApiGLES& api, uintptr_t context);
    ~GfxContextGLES();
    GfxContextGLES(const GfxContextGLES&) = delete;
    GfxContextGLES& operator=(const GfxContextGLES&) = delete;

    uintptr_t Handle() const { return m_Context; }
    FrameBufferGLES& FrameBuffer() { return m_FrameBuffer; }
    // The context's framebuffers of render surfaces.
    FramebufferCacheGLES& Framebuffers() { return m_Framebuffers; }
    // The default vertex array, made again when GL reports it gone.
    ContextObjectHandle DefaultVertexArray();
    ContextStateGLES State();
    // The program that draws one texture into another (grabs), built on
    // first use; it goes with the context.
    BlitProgramGLES& CopyProgram() { return m_CopyProgram; }

private:
    uintptr_t m_Context;
    ApiGLES* m_Api;
    FrameBufferGLES m_FrameBuffer;
    FramebufferCacheGLES m_Framebuffers;
    ContextObjectHandle m_VertexArray;
    bool m_VertexArrayHanded = false;
    BlitProgramGLES m_CopyProgram;
};

class ContextManagerGLES
{
public:
    ContextManagerGLES() = default;
    ~ContextManagerGLES();
    ContextManagerGLES(const ContextManagerGLES&) = delete;
    ContextManagerGLES& operator=(const ContextManagerGLES&) = delete;

    // Every context's entry, and whether it is the current one.
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (auto& entry : m_Contexts)
            visit(*entry.second, entry.second == m_Current);
    }
    // Handle 1: the context current on this thread (with contexts known, the
    // master). Makes the entry on first sight; resets the API layer's state
    // for it; the current entry.
    GfxContextGLES* Activate(ApiGLES& api, uintptr_t handle);
    void ResetAll(ApiGLES& api);

    GfxContextGLES* Current() const { return m_Current; }
    GfxContextGLES* Master() const { return m_Master; }
    uintptr_t CurrentHandle() const { return m_CurrentHandle; }
    uintptr_t MasterHandle() const { return m_MasterHandle; }
    size_t Count() const { return m_Contexts.size(); }

private:
    std::map<uintptr_t, GfxContextGLES*> m_Contexts;
    uintptr_t m_CurrentHandle = gles::kNoContext;
    GfxContextGLES* m_Current = nullptr;
    uintptr_t m_MasterHandle = gles::kNoContext;
    GfxContextGLES* m_Master = nullptr;
};

struct DisplayContextGLES
{
    int32_t width = 0;
    int32_t height = 0;
    GraphicsContextHandle context = nullptr;
    bool active = false;
};

// The text appended to the renderer description for a GL level.
const char* GetGLRendererName(int32_t level);

// A timer query of the OpenGL device (`CreateTimerQuery`).
struct TimerQueryGLES
{
    uint64_t elapsedNanoseconds = 0;
};

using GfxDeviceGLESOperations = NamedGfxDevice<"GfxDeviceGLES">;

class GfxDeviceGLES : public ImmediateDrawingDevice<GfxDeviceGLESOperations>
{
public:
    explicit GfxDeviceGLES(MemoryLabel label = kMemGfxDevice);
    ~GfxDeviceGLES() override;

    // --- The interface ---
    void InvalidateState() override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    int32_t GetRendererLevel() const override;
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    void ApplyDriverWorkarounds() override {}
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetStereoEyeData(const void*) override {}
    void* GetStereoEyeData(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    // Stereo (GfxDeviceGLESStereo.cpp). SetStereoActiveEye takes the eye
    // mask (1 left, 2 right, 3 both) while double-wide stereo is on, else
    // the eye of a per-eye pass (0, 1, 2 mono).
    void SetStereoActiveEye(int32_t value) override;
    void SaveStereoConstants(void*) override;
    void RestoreStereoConstants(const void*) override;
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int32_t eye, const Rectf& rect) override;
    void SetStereoScissorRects(const Rectf rects[2]) override;
    void SetSinglePassStereo(int32_t mode) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetViewport(const Rectf& rect) override;
    Rectf GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    Rectf GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool hasMips, int32_t colorSpace, int32_t samplingMode) override;
    void ApplyShaderParameters(const ShaderParameterPack* values) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts) override;
    bool IsShaderActive(int32_t stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    // The programs the factories made for this device (GpuProgram objects).
    void DestroySubProgram(void* program) override;
    void UpdateConstantBuffer(int32_t name, int32_t size, const void* data) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                             ComputeBufferID arguments, uint32_t offset) override;
    // GPU skinning (GfxDeviceGLESSkinning.cpp): the mesh's bone object, and
    // SkinOnGPU uploads its bones once the bone job is done, then, when the
    // record carries the mesh's source, skin and output buffers, skins into
    // the output by transform feedback.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data) override;
    void UpdateSkinSurface(GPUSkinningInfo*, const void*) override {}
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void ClearActiveSurfaceContentFlags() override {}
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override
    {
        return m_ActiveTargets.Color(index, m_BackBufferColor);
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override
    {
        return m_ActiveTargets.Depth(m_BackBufferDepth);
    }
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveTargets.colorCount; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceGLES); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    // A copy of a surface under another texture id shares its storage.
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId) override;
    void SetRenderSurfaceOption(RenderSurfaceHandle, int32_t) override {}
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
    void RegisterNativeTexture(TextureID id, void* native) override;
    void UnregisterNativeTexture(TextureID id) override;
    void GetTextureRegionInfo(int32_t out[2], TextureID, int32_t) override { out[0] = out[1] = 1; }
    void CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                             int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight) override;
    void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t size) override;
    int32_t GetPresentMode() const override { return 0; }
    void FlushVertexDeclarationCache() override { m_VertexDeclarations.Flush(); }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDevice() override {}
    void Flush() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    void BeforeDrawCall() override;
    void AfterDrawCall() override {}
    void SetActiveContext(void* context) override;
    void SetTextureName(TextureID id, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetComputeBufferName(ComputeBufferID id, const char* name) override;
    void PrepareComputeDispatch(void*, void*, void*) override {}
    int32_t GetDefaultRenderTextureFormat() const override;
    int32_t GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeGfxDevice() override { return nullptr; }
    void* GetNativeTexturePointer(TextureID id) override;
    void* GetNativeVertexBufferPtr(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPtr(GfxBuffer* buffer) override;
    void* GetNativeComputeBufferPtr(ComputeBufferID id) override;
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle surface) override { return surface; }
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_Compute.randomWrite.highest != -1; }
    intptr_t CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(intptr_t& program) override;
    void QueryComputeProgramInfo(intptr_t, const ComputeKernelResources&) override {}
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override;
    void DestroyComputeConstantBuffers(int32_t count, void* buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeUniform(intptr_t program, int32_t name, size_t size, const void* data) override;
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update) override;
    void UpdateComputeResources(const ComputeResourceUpdate& update) override;
    void SetComputeProgram(intptr_t) override {}
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override;
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                 int32_t instanceCount) override;
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override;
    // Quad-buffered output: the left (0) or right back buffer.
    void SetStereoTargetMode(int32_t mode) override { SetStereoTarget(mode != 0); }
    int32_t GetSwapChainBufferCount() const override { return 1; }
    int32_t GetCurrentSwapChainBufferIndex() const override { return 0; }
    bool ActivateDisplay(int32_t display) override;
    bool SetActiveDisplay(int32_t display) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t,
                          int32_t, uint32_t) override;
    void OnThreadOwnershipChanged() override;
    void PrepareForResolutionSwitch() override {}
    void SetInstanceData(const ShaderPropertySource& sheet) override;
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override;

    // --- The device's own operations ---
    virtual void OnDeviceCreated(bool calledOnWorker);
    virtual const void* SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts,
                                             const void* values);
    virtual bool Init(int32_t level);
    virtual void RecreateGLResources();

    // The named uniform buffer of the device's set, made or refilled; its
    // index (-1 for a size the set refuses).
    int32_t CreateConstantBuffer(int32_t name, int32_t size, const void* data);
    // A timer query where the capabilities report timer queries (null
    // otherwise). No GL query stands behind it: it measures nothing, and its
    // elapsed time reads 0.
    TimerQueryGLES* CreateTimerQuery();
    void DeleteTimerQuery(TimerQueryGLES* query);
    GpuProgramGLES* CurrentProgram() const { return m_Program; }
    TextureIdMap& Textures() { return m_Textures; }
    const GpuProgramParamLayout* CurrentLayout() const { return m_Layout; }

    void SetFlipFrontFace(bool flip);
    void BlendBarrier();
    void Finish();
    // Downscaled rendering of the screen manager: the current context's
    // back buffer becomes a framebuffer of the game's size while the screen
    // manager reports downscaling, and the window's again when it stops.
    void UpdateDownscaleTarget();
    // The screen manager's blit of that framebuffer into the window
    // rectangle (GL's, from the bottom left); the render state is applied
    // afresh after it. Nothing without a downscale target.
    void BlitDownscaleTarget(const int32_t windowRect[4]);

    // For the tests and the screen code.
    ApiGLES& Api() { return m_Api; }
    DeviceStateGLES& State() { return m_State; }
    ContextManagerGLES* Contexts() { return m_Contexts; }
    ConstantBufferSetGLES& ConstantBuffers() { return m_ConstantBuffers; }
    int32_t RendererId() const { return m_RendererId; }
    bool IsThreadable() const { return m_Threadable; }
    std::vector<DisplayContextGLES>& Displays() { return m_Displays; }
    const float* StereoBlock(int32_t eye) const { return m_StereoBlocks[eye & 1]; }
    // The constant buffer (in ConstantBuffers()) of stereo block 0 or 1.
    int32_t StereoBufferIndex(int32_t block) const
    {
        return block == 0 ? m_StereoGlobalsIndex : m_StereoGlobalsLeftRightIndex;
    }
    // Driver needs this platform's capabilities leave off: an opaque back
    // buffer (PresentFrame clears its alpha to 1 first), and a glFinish
    // before a frame's first texture upload (EndFrame re-arms it; the
    // texture upload takes it).
    void SetOpaqueBackBuffer(bool on) { m_OpaqueBackBuffer = on; }
    void SetFinishBeforeFirstUpload(bool on) { m_FinishBeforeFirstUpload = on; }
    bool IsFirstUploadFinishArmed() const { return m_FirstUploadFinishArmed; }
    int32_t StereoEyeMask() const { return m_StereoEyeMask; }
    // The draw buffer of the default framebuffer: GL_BACK_RIGHT or
    // GL_BACK_LEFT.
    void SetStereoTarget(bool right);
    // The names of the eye variants of a shared constant buffer.
    void LinkStereoConstantBuffers(int32_t leftName, int32_t rightName, int32_t sharedName, int32_t size);

    // Compute (GfxDeviceGLESCompute.cpp): the barrier bookkeeping, the
    // compute buffers and the random-write targets, for the draw paths, the
    // texture paths and the tests.
    MemoryBarriersGLES& Barriers() { return m_Compute.barriers; }
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    const SharedCounterBufferGLES& SharedCounters() const { return m_Compute.counters; }
    const RandomWriteTargetsGLES& RandomWriteTargets() const { return m_Compute.randomWrite; }
    // Binds a compute buffer: at a storage binding below 0x40000000, else
    // its texture view as a texture (bit 31, unit in the low 16 bits) or as
    // an image; with its counter moved into the shared counter buffer's
    // slot offset / 4 when the counter binding and offset are both 0 or
    // more. INT_MAX binds nothing but still notes and stamps.
    void BindComputeBufferGLES(ComputeBufferID id, int32_t binding, int32_t counterBinding, int32_t counterOffset,
                               bool markUsed, bool write);
    // Binds a texture as a written image at the unit.
    void BindImageGLES(TextureID id, GLuint unit);
    // The write stamp a reader of the texture waits for: its own, or for a
    // compute buffer's texture view the later of the view's and the
    // buffer's. A surface's is that of its texture (0 without one).
    uint64_t TextureWriteStamp(TextureID id, const TextureGLES& texture) const;
    uint64_t SurfaceWriteStamp(RenderSurfaceHandle surface);
    // After a lost context (RecreateGLResources): every compute buffer, its
    // counter, the shared counter buffer and every constant buffer get new
    // GL storage of their sizes (buffers and counters cleared to zero,
    // constant buffers holding their last bytes), buffer texture views are
    // forgotten, and every compute program is linked again from its source
    // under the same handle. The GL names held before are not deleted: they
    // belonged to the lost context.
    void RecreateComputeResources();
    // Makes a program current (patch vertices with tessellation, clip
    // distance enables from the mask).
    void BindProgramGLES(GLuint program, bool tessellation, int32_t patchVertices, uint32_t clipDistanceMask);
    // The uniform named by the property id in the program's layout, set
    // with the uniform setters; false without one.
    bool SetComputeUniformByName(ComputeProgramGLES& program, int32_t name, size_t size, const void* data);

    // Skinning by transform feedback: the source vertices (position, then
    // normal and tangent by the flags), the mesh's bone object (its bones
    // uploaded by SkinOnGPU), the destination vertex buffer and the skin
    // data buffer of 1, 2 or 4 bones per vertex. False when the mesh is
    // left to the CPU path.
    bool QueueSkinning(const VertexStreamSource& source, int32_t vertexCount, GPUSkinningInfo* bones,
                       GfxBuffer* destination, GfxBuffer* skin, int32_t bonesPerVertex, uint32_t flags,
                       bool flushNow);
    void RunSkinningQueue() { m_Skinning.RunSkinningQueue(m_Api); }
    SkinningGLES& Skinning() { return m_Skinning; }

private:
    // Where the current program reads a per-draw built-in matrix.
    struct BuiltinMatrixUse
    {
        bool used = false;
        bool asColumns = false;
        int32_t index = -1;
        int32_t buffer = -1; // in the device's uniform buffer set, -1 a plain uniform
    };
    void UploadBuiltinMatrix(int32_t kind, const Matrix4x4f& matrix);
    void BindVertexStreams(const VertexDeclarationGLES& declaration, const VertexStreamSource* streams,
                           int32_t streamCount, uint32_t baseVertex, uint32_t defaultVertexCount);
    void DrawRangesGLES(GfxBuffer* indexBuffer, const VertexDeclarationGLES& declaration,
                        const VertexStreamSource* streams, int32_t streamCount, const DrawBufferRange* ranges,
                        int32_t rangeCount, uint32_t defaultVertexCount, int32_t instanceFactor);
    void CheckGeometryTopology(int32_t topology);
    void AddDrawStatistics(int32_t topology, uint32_t count, uint32_t vertexCount, uint32_t instances,
                           bool firstRange);
    void MarkBuffersUsed(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount);
    void ApplyPackedValues(const uint8_t* values, size_t size);
    void ApplyViewport();
    void ApplyScissor();
    // The framebuffer reads of the active target come from: its own, or a
    // single-sampled copy (`temporary`, released after the read) when it is
    // multisampled.
    struct TemporaryResolveGLES
    {
        ContextObjectHandle framebuffer;
        // Single-sampled, in the source's format: sampled by grabs.
        GLuint texture = 0;
    };
    ContextObjectHandle ActiveReadSource(TemporaryResolveGLES& temporary);
    void ReleaseTemporaryResolve(TemporaryResolveGLES& temporary);
    // Store actions of the targets left, load actions of the targets bound.
    void ApplyStoreActions();
    void ApplyLoadActions();
    void InvalidateAttachments(bool defaultFramebuffer, uint32_t colorMask, bool depth, bool depthHasStencil);
    // Mipmaps of the surfaces rendered into before a switch of targets.
    void GeneratePendingMipmaps();
    // The first-upload glFinish, before each texture upload.
    void BeforeTextureUpload();
    // Binds the framebuffer the active targets draw into.
    void BindActiveTarget();
    // The size of the active colour (else depth) target.
    void ActiveTargetSize(int32_t& width, int32_t& height) const;
    void UpdatePlaceholderFlags();
    // The random-write targets bound for a draw, then the barriers it needs.
    void BindRandomWriteTargets();
    // Single-pass stereo: the mode's eye and viewport; the other eye with
    // its viewport, scissor and constant buffers between a draw's issues.
    void ApplyStereoMode(int32_t mode);
    void SwitchStereoEye();
    void ApplyRect(const Rectf& rect, bool scissor);
    // The arguments buffer of an indirect draw (`size` bytes at the offset),
    // with the draw's barriers noted; null when there is none.
    DataBufferGLES* IndirectArguments(ComputeBufferID arguments, uint32_t offset, uint32_t size);
    void ReleaseComputeResources();
    ComputeBufferGLES* ComputeBuffer(ComputeBufferID id);
    bool TextureViewOf(ComputeBufferID owner, ComputeBufferGLES& buffer);
    void DropTextureView(ComputeBufferGLES& buffer);
    // Compiles and links the program's source into a new GL program and
    // reads its layout again; false (logged) when it does not link.
    bool LinkComputeProgram(ComputeProgramGLES& program);

    ContextManagerGLES* m_Contexts = nullptr;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    TextureIdMap m_Textures;
    SparseTexturesGLES m_SparseTextures;
    GpuProgramGLES* m_Program = nullptr;
    const GpuProgramParamLayout* m_Layout = nullptr;
    BuiltinMatrixUse m_BuiltinUses[kBuiltinPerDrawMatrixCount];
    bool m_WorldMatrixChanged = true;
    // The framebuffer of the active render targets (default: the back
    // buffer of the current context).
    ContextObjectHandle m_ActiveFramebuffer;
    bool m_RenderTextureActive = false;
    // The requested target's side of the sRGB write rule: the back buffer,
    // or a render texture with an sRGB colour surface.
    bool m_TargetIsBackBuffer = true;
    bool m_TargetHasSRGB = false;
    // The surfaces whose mipmaps the next switch of targets generates.
    std::vector<RenderSurfaceHandle> m_PendingMipmaps;
    bool m_GeometryTopologyReported = false;
    dynamic_array<uint8_t> m_SheetValues;
    ApiGLES m_Api;
    DeviceStateGLES m_State;
    ConstantBufferSetGLES m_ConstantBuffers;
    ComputeStateGLES m_Compute;
    SkinningGLES m_Skinning;
    float m_StereoBlocks[2][1088 / 4] = {};
    int32_t m_StereoGlobalsIndex = -1;
    int32_t m_StereoGlobalsLeftRightIndex = -1;
    int32_t m_StereoEyeMask = 3;
    float m_SavedStereoBlock[1088 / 4] = {};
    bool m_StereoSaved = false;
    std::vector<DisplayContextGLES> m_Displays;
    ActiveRenderTargets m_ActiveTargets;
    Rectf m_Viewport;
    Rectf m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_Threadable = false;
    bool m_InsideFrameGL = false;
    bool m_OwnershipSeen = false;
    bool m_OpaqueBackBuffer = false;
    bool m_FinishBeforeFirstUpload = false;
    bool m_FirstUploadFinishArmed = false;
    int32_t m_RendererId = kGfxRendererOpenGLCore;
};

// Renderer 8 level 1, 11 level 4, 17 level 12 (a level forced on the command
// line wins); null when the master context cannot be made.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer);
int32_t GetGLLevelForRenderer(int32_t renderer);
