/*
 * Answers the whole device interface without a GPU, mostly with empty bodies and constants. The
 * little state that does change is the active render targets, the frame flag, the backface mode
 * and the stereo eye. SetRenderTargets records the targets and the active-surface getters read
 * them back, so code that saves and restores targets works as on a real device. Most other setters
 * drop their value, so their getters do not reflect what was set. Creation calls that need real
 * work, such as those for buffers, are defined in the source file.
 */
#pragma once

// NullGfxDevice: renderer 4, the device of batch mode without graphics. It
// keeps the engine running without a GPU: every creation succeeds with a
// small record, draws and uploads do nothing, queries answer fixed values.
// It never gets a recording client. The API back ends are its siblings (each
// derives from GfxDevice, through the operation groups of what it lacks,
// UnsupportedOperations.h); this device takes no group and answers every
// operation itself. Test devices derive from it.

#include "Runtime/GfxDevice/GfxDevice.h"

// In the bodies written here a parameter without a name is an ignored argument, so pointers passed
// there are not dereferenced and may be null.
class NullGfxDevice : public GfxDevice
{
public:
    // The label goes to the base class and is later used to allocate and free the dynamic geometry
    // buffer. A derived device can pass its own.
    explicit NullGfxDevice(MemoryLabel label = kMemGfxDevice);
    ~NullGfxDevice() override;

    int32_t GetRendererLevel() const override { return 0; }
    void Clear(uint32_t, const float[4], float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    void ApplyDriverWorkarounds() override {}
    // The four state creators answer a non-null pointer to a static object that is shared by all
    // devices of this class. The matching setters ignore it.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t) override {}
    void SetSRGBWrite(bool) override {}
    // Stays false even after SetSRGBWrite(true), because the setter stores nothing.
    bool GetSRGBWrite() override { return false; }
    // Stored in an inherited member as 1 or 0, unlike the neighbouring setters, which drop their
    // value.
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable ? 1 : 0; }
    void SetForceCullMode(int32_t) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetStereoEyeData(const void*) override {}
    // No eye data exists, so a caller has to cope with null for every combination of arguments.
    void* GetStereoEyeData(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    // Kept as given, without a range check.
    void SetStereoActiveEye(int32_t eye) override { m_StereoActiveEye = eye; }
    void SaveStereoConstants(void*) override {}
    void RestoreStereoConstants(const void*) override {}
    void SetRasterFlag(bool) override {}
    void SetViewport(const Rectf&) override {}
    // A fixed unit rectangle, not the last one set: after SetViewport with 640 by 480 this still
    // answers 1 by 1. Its width and height are non-zero, so dividing by them is possible.
    Rectf GetViewport() const override { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    void SetScissorRect(const Rectf&) override {}
    void DisableScissor() override {}
    // False even after SetScissorRect, which matches GetScissorRect answering a constant.
    bool IsScissorEnabled() const override { return false; }
    Rectf GetScissorRect() const override { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    void SetTextures(int32_t, int32_t, const TextureBinding*) override {}
    void SetTextureParams(TextureID, int32_t, int32_t, const int32_t[3], int32_t, float, bool, int32_t,
                          int32_t) override
    {
    }
    // The pack is neither read nor released here, so a reference the caller holds remains the
    // caller's to release.
    void ApplyShaderParameters(const ShaderParameterPack*) override {}
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParamLayout* const*) override {}
    // No program is ever bound, so every stage reports inactive.
    bool IsShaderActive(int32_t) const override { return false; }
    void DestroySubProgram(void* program) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int32_t, int32_t, const void*) override {}
    // Gives a new record on each call, which must go back through DeleteBuffer. UpdateBuffer has
    // no storage to write to and leaves the record alone.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    // There is no memory behind a buffer, so the answer is null and a caller must test it before
    // writing. EndBufferWrite does nothing, so calling it after a null answer has no effect.
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    // Null is enough here because the draw calls below ignore their declaration argument.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override { return nullptr; }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBufferRange*, int32_t,
                     VertexDeclaration*, ChannelAssigns) override
    {
    }
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, int32_t, VertexDeclaration*,
                             ChannelAssigns, ComputeBufferID, uint32_t) override
    {
    }
    // Null stands for no GPU skinning. The other skinning calls ignore their arguments, so passing
    // that null back to them does nothing.
    GPUSkinningInfo* CreateGPUSkinningInfo() override { return nullptr; }
    void DeleteGPUSkinningInfo(GPUSkinningInfo*) override {}
    void SkinOnGPU(GPUSkinningInfo*, const SkinMeshJobData*) override {}
    void UpdateSkinSurface(GPUSkinningInfo*, const void*) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    // The handle comes by reference but is left as it was, so the surface stays usable by its
    // owner.
    void DiscardContents(RenderSurfaceHandle&) override {}
    void ClearActiveSurfaceContentFlags() override {}
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle) override {}
    // Reads the record SetRenderTargets fills and passes the back buffer's colour surface along
    // with the index.
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override
    {
        return m_ActiveTargets.Color(index, m_BackBufferColor);
    }
    // The depth counterpart, with the back buffer's depth surface passed along.
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override
    {
        return m_ActiveTargets.Depth(m_BackBufferDepth);
    }
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveTargets.colorCount; }
    // The base record's size for either value of the flag, since this device adds no fields of its
    // own to a surface.
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    // Reports success without allocating anything, which is why DestroyRenderSurfacePlatform has
    // nothing to undo.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle) override {}
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle, TextureID) override {}
    void SetRenderSurfaceOption(RenderSurfaceHandle, int32_t) override {}
    // The pixels are not read or kept, so the caller may free them as soon as this returns. The
    // same holds for the other uploads.
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                         int32_t = 0, int32_t = 0) override
    {
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t) override
    {
    }
    void UploadTextureCube(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         uint32_t) override
    {
    }
    void DeleteTexture(TextureID) override {}
    void UploadTexture2DArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              uint32_t) override
    {
    }
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t,
                                uint32_t) override
    {
    }
    void GenerateMips(TextureID) override {}
    void CopyTextureRegion(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TextureID, int32_t, int32_t,
                           int32_t, int32_t) override
    {
    }
    void CopyTextureElement(TextureID, int32_t, int32_t, TextureID, int32_t, int32_t) override {}
    void CopyTexture(TextureID, TextureID) override {}
    // One texel: no sparse textures.
    void GetTextureRegionInfo(int32_t out[2], TextureID, int32_t) override { out[0] = out[1] = 1; }
    // Both output sizes are written although no texture is made. A tile of 1 by 1 keeps a caller's
    // division defined: 256 texels give 256 tiles and not a division by zero.
    void CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t& tileWidth,
                             int32_t& tileHeight) override
    {
        tileWidth = tileHeight = 1;
    }
    void UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, size_t) override {}
    int32_t GetPresentMode() const override { return 0; }
    void FlushVertexDeclarationCache() override {}
    // A plain flag and not a counter: after two BeginFrame calls a single EndFrame leaves the
    // frame.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    // There is no context to lose, so this and HandleInvalidState report success and ResetDevice
    // has no work.
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void ResetDevice() override {}
    void Flush() override {}
    void FinishRendering() override {}
    // Immediate geometry is dropped.
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int32_t, float, float, float) override {}
    void ImmediateBegin(int32_t, int32_t) override {}
    void ImmediateEnd() override {}
    // Answer true with the destination zero-filled, so batch mode never
    // encodes uninitialised memory.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t) override {}
    void BeforeDrawCall() override {}
    void AfterDrawCall() override {}
    void SetActiveContext(void*) override {}
    void SetTextureName(TextureID, const char*) override {}
    void SetRenderSurfaceName(RenderSurfaceHandle, const char*) override {}
    void SetBufferName(GfxBuffer*, const char*) override {}
    void SetComputeBufferName(ComputeBufferID, const char*) override {}
    void PrepareComputeDispatch(void*, void*, void*) override {}
    int32_t GetDefaultRenderTextureFormat() const override { return 0; }
    int32_t GetDefaultHDRRenderTextureFormat() const override { return 2; }
    void* GetNativeGfxDevice() override { return nullptr; }
    void* GetNativeTexturePointer(TextureID) override { return nullptr; }
    void* GetNativeVertexBufferPtr(GfxBuffer*) override { return nullptr; }
    void* GetNativeIndexBufferPtr(GfxBuffer*) override { return nullptr; }
    void* GetNativeComputeBufferPtr(ComputeBufferID) override { return nullptr; }
    // Answers the surface handle itself where the other native getters answer null, so a valid
    // surface gives a non-null pointer. It points to the engine's own record and not to a graphics
    // API object.
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle surface) override { return surface; }
    // No compute: nothing is created, written, read or run.
    void SetComputeBufferData(ComputeBufferID, const void*, size_t, size_t) override {}
    // The destination is left untouched, unlike ReadbackImage, which zero-fills. A caller that
    // reads it afterwards finds its own earlier bytes.
    void GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) override {}
    void SetComputeBufferCounterValue(ComputeBufferID, uint32_t) override {}
    void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) override {}
    void SetRandomWriteTargetTexture(int32_t, TextureID) override {}
    void SetRandomWriteTargetBuffer(int32_t, ComputeBufferID) override {}
    void ClearRandomWriteTargets() override {}
    // Stays false after either SetRandomWriteTarget call, as neither records its target.
    bool HasRandomWriteTargets() const override { return false; }
    // Zero is the answer for any program bytes, valid or not; the calls that take a program ignore
    // it.
    intptr_t CreateComputeProgram(const uint8_t*, size_t) override { return 0; }
    // The handle comes by reference but is not reset, so it keeps its value after the call.
    void DestroyComputeProgram(intptr_t&) override {}
    void QueryComputeProgramInfo(intptr_t, const ComputeKernelResources&) override {}
    void CreateComputeConstantBuffers(int32_t, const uint32_t*, void*) override {}
    void DestroyComputeConstantBuffers(int32_t, void*) override {}
    void CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) override {}
    void DestroyComputeBuffer(ComputeBufferID) override {}
    void SetComputeUniform(intptr_t, int32_t, size_t, const void*) override {}
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate&) override {}
    void UpdateComputeResources(const ComputeResourceUpdate&) override {}
    void SetComputeProgram(intptr_t) override {}
    void DispatchComputeProgramIndirect(intptr_t, ComputeBufferID, uint32_t) override {}
    void DispatchComputeProgram(intptr_t, int32_t, int32_t, int32_t) override {}
    void DrawNullGeometry(int32_t, int32_t, int32_t) override {}
    void DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t) override {}
    void DrawIndexedNullGeometry(int32_t, GfxBuffer*, int32_t, int32_t) override {}
    void DrawIndexedNullGeometryIndirect(int32_t, GfxBuffer*, ComputeBufferID, uint32_t) override {}
    void SetStereoTargetMode(int32_t) override {}
    // One buffer with current index 0, so the index stays below the count for code that keeps data
    // per buffer.
    int32_t GetSwapChainBufferCount() const override { return 1; }
    int32_t GetCurrentSwapChainBufferIndex() const override { return 0; }
    // False for every display, the main one included, so a caller must not take this as a sign of
    // a missing index.
    bool ActivateDisplay(int32_t) override { return false; }
    bool SetActiveDisplay(int32_t) override { return false; }
    // The buffer comes from a registered hook, which must be installed before this is called
    // because it is not tested for null.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Remembers the surfaces without binding anything. The three unnamed arguments are dropped, so
    // they cannot be queried later.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t,
                          int32_t, uint32_t) override
    {
        m_ActiveTargets.Set(colorCount, colors, depth);
    }
    void PrepareForResolutionSwitch() override {}
    void SetInstanceData(const ShaderPropertySource&) override {}
    void ApplyPropertySheet(const ShaderPropertySource&) override {}

private:
    // The only state this class adds to its base. It holds surface handles and does not own the
    // surfaces, which must outlive their use as targets.
    ActiveRenderTargets m_ActiveTargets;
};

// Fills the capabilities, prints the device lines, then allocates the device
// (32-byte aligned, label GfxDevice).
GfxDevice* CreateNullGfxDevice();
