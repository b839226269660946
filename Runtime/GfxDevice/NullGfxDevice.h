#pragma once

// NullGfxDevice: renderer 4, the device of batch mode without graphics. It
// keeps the engine running without a GPU: every creation succeeds with a
// small record, draws and uploads do nothing, queries answer fixed values.
// It never gets a recording client.

#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    explicit NullGfxDevice(MemoryLabel label = kMemGfxDevice);
    ~NullGfxDevice() override;

    void Clear(uint32_t, const float[4], float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable ? 1 : 0; }
    void SetForceCullMode(int32_t) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetRasterFlag(bool) override {}
    void SetViewport(const Rectf&) override {}
    Rectf GetViewport() const override { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    void SetScissorRect(const Rectf&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    Rectf GetScissorRect() const override { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
    void SetTextures(int32_t, int32_t, const TextureBinding*) override {}
    void SetTextureParams(TextureID, int32_t, int32_t, const int32_t[3], int32_t, float) override {}
    void ApplyShaderParameters(const ShaderParameterPack*) override {}
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParamLayout* const*) override {}
    bool IsShaderActive(int32_t) const override { return false; }
    void DestroySubProgram(void* program) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override { return true; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle, int32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle) override {}
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t,
                         uint32_t) override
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
    int32_t GetPresentMode() const override { return 0; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void FinishRendering() override {}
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
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;

private:
    RenderSurfaceHandle m_ActiveColorSurfaces[8] = {};
    RenderSurfaceHandle m_ActiveDepthSurface = nullptr;
    int32_t m_ActiveColorCount = 1;
};

// Fills the capabilities, prints the device lines, then allocates the device
// (32-byte aligned, label GfxDevice).
GfxDevice* CreateNullGfxDevice();

// A back end that draws immediate geometry through its dynamic geometry
// buffer: the base device's immediate forms, in place of the null device's
// (which drop it), over any device class derived from NullGfxDevice.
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
