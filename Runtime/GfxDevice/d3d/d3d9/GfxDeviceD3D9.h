#pragma once

// GfxDeviceD3D9: renderer 1, the graphics device over Direct3D 9.
// CreateGfxDeviceD3D9 loads and enumerates (D3D9Startup.h), fills the
// capabilities (D3D9Caps.h), constructs the device and creates the native
// device through Initialize; it answers null when any step fails, so the
// device selection tries its next renderer. Later Initialize calls (a
// resolution or full-screen switch) reset the same native device.
//
// A Direct3D 9 device can be lost: a present that answers DEVICELOST or
// DRIVERINTERNALERROR marks it, IsValidState is then false and the player
// loop calls HandleInvalidState before each frame, which releases what
// lives in the DEFAULT pool (modules register their release with
// GetDirect3D9BeforeResetCallbacks in
// GfxDeviceServices.h) and resets the device once the system
// allows it.
//
// The device derives from the device interface through the operation groups
// of what Direct3D 9 here does not do (UnsupportedOperations.h: compute,
// stereo, GPU skinning, sparse and array textures, immediate geometry, the
// shader layer's programs and sheets, debug names...), named in its class
// head; what else it lacks (random-write targets, indirect and null-geometry
// draws, mip generation) is answered in one block of the class, with its
// one-time line where the work asked for is dropped.
//
// Threading: created and destroyed on the main thread; afterwards used by
// the thread that owns the device.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9ConstantCache.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9TexturePool.h"

class DisplayManagerD3D9;
class GpuProgramD3D9;
class GpuProgramParamLayout;

// The state objects: one per distinct description (compared bytewise),
// with the description's values already translated.
struct D3D9BlendState
{
    BlendStateDesc desc;
};
struct D3D9DepthState
{
    DepthStateDesc desc;
    uint32_t func;
};
struct D3D9StencilState
{
    StencilStateDesc desc;
    // Function, pass, fail, depth-fail: front, then back.
    uint32_t front[4];
    uint32_t back[4];
};
struct D3D9RasterState
{
    RasterStateDesc desc;
};

// A vertex or index buffer. Dynamic buffers (modes 1 and 2) live in the
// DEFAULT pool: a reset releases their native buffer and their owners make
// them again (NeedsRecreating).
struct GfxBufferD3D9 : GfxBuffer
{
    ~GfxBufferD3D9() override { ReleaseNative(); }
    bool NeedsRecreating() const { return desc.size != 0 && native == nullptr; }
    void ReleaseNative() { d3d9::ReleaseAndNull(native); }
    bool IsContentLost() const override { return NeedsRecreating(); }
    // The vertex or index buffer, by the target.
    d3d9::Buffer* native = nullptr;
};

// A vertex declaration: the native declaration of one channel layout (null
// when the device refused it).
struct VertexDeclarationD3D9
{
    d3d9::VertexDeclaration* native = nullptr;
};

// The elements of a channel layout: streams 0-3, in each the present
// channels in channel order, then the end element.
std::vector<d3d9::VertexElement> GetD3D9VertexElements(const VertexChannelsInfo& layout);

class VertexDeclarationCacheD3D9 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D9() override;

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override;
    void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

// A render surface: the common head, then the native texture (render
// textures; null for plain targets and the back buffer), the native surface
// (null for cube textures, which bind a face's level) and the format: the
// RenderTextureFormat of a colour surface, the depth-format code of a depth
// surface (0 none, 1 16-bit, other 24-bit with stencil). Its size is sizeof.
struct RenderSurfaceD3D9 : RenderSurfaceBase
{
    d3d9::Texture* texture;
    d3d9::Surface* surface;
    int32_t format;
};

// The multisample type the adapter accepts for a sample count and format:
// the count itself, else the next lower one it accepts, else none.
uint32_t GetD3D9BestMultisampleType(int32_t samples, uint32_t format);

// How a texture format goes into a Direct3D 9 texture: the Direct3D
// format, and the engine format the pixels are converted to on the way.
struct D3D9FormatRecord
{
    int32_t format;
    uint32_t d3dFormat;
    int32_t uploadFormat;
};
D3D9FormatRecord GetD3D9FormatRecord(int32_t format, bool forceRGBA);

// The lock flags a buffer mode asks for at an offset.
uint32_t GetD3D9BufferLockFlags(int32_t mode, size_t offset);

// What the device is believed to hold; -1 is unknown.
struct D3D9RenderStateCache
{
    int32_t depthFunc, depthWrite;
    int32_t blendEnable, srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha, blendOp, blendOpAlpha;
    int32_t colorWriteMask, alphaToCoverage;
    int32_t cullMode, d3dCullMode;
    int32_t scissorEnabled;
    int32_t srgbWriteApplied;
    float slopeBias, depthBias;
    int32_t stencilRef;
    bool srgbWriteRequested;
    bool linearRenderTarget;
    bool wireframe;
    bool worldMirrors;
    Rectf viewport, scissor;
    uint32_t stencilFront[4], stencilBack[4];
    bool haveStencilValues;
};

// What Direct3D 9 here does not do, by operation group (UnsupportedOperations.h).
using GfxDeviceD3D9Operations =
    WithOperationGroups<NamedGfxDevice<"GfxDeviceD3D9">, UnsupportedDriverExtras, UnsupportedStereo,
                        UnsupportedSparseTextures, UnsupportedGpuSkinning, UnsupportedSurfaceHints,
                        UnsupportedNativeBufferPointers, UnsupportedCompute, UnsupportedDebugNames,
                        UnsupportedImmediateDrawing, UnsupportedArrayTextures, UnsupportedShaderLayerPrograms,
                        UnsupportedSwapChainQueries>;

class GfxDeviceD3D9 : public GfxDeviceD3D9Operations
{
public:
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    bool Initialize(void* window, int32_t backBufferWidth, int32_t backBufferHeight, int32_t renderWidth,
                    int32_t renderHeight, int32_t refreshRate, bool fullscreen, int32_t vSyncCount, int32_t& colorBytes,
                    int32_t& desktopBytes, int32_t& depthBytes);

    void* GetNativeGfxDevice() override;
    int32_t GetPresentMode() const override { return 1; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return !m_DeviceLost; }
    bool HandleInvalidState() override;
    void PrepareForResolutionSwitch() override { ReleaseDefaultPoolResources(); }
    // Additional displays (D3D9Displays.h): activation, and making a
    // display the target and the back buffer.
    bool ActivateDisplay(int32_t display) override;
    bool SetActiveDisplay(int32_t display) override;
    DisplayManagerD3D9& GetDisplayManager() { return *m_Displays; }
    // The frame-latency limit, after every present.
    void FrameLatencyStep();

    // Runs right before a reset: the device-lost callbacks, the
    // frame-latency queries and the native buffers of dynamic buffers.
    void ReleaseDefaultPoolResources();

    void InvalidateState() override;
    void SetInvertProjectionMatrix(bool enable) override;
    // Each state object (D3D9BlendState...) beside the call that sets it.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    void SetDepthState(const DeviceDepthState* state) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_State.srgbWriteRequested; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_State.wireframe; }
    // A world matrix with negative scale flips the winding.
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetViewport(const Rectf& rect) override;
    Rectf GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled == 1; }
    Rectf GetScissorRect() const override { return m_State.scissor; }
    // Before each draw: the per-draw built-in matrices the bound programs
    // read, then the pending constant ranges of both stages.
    void BeforeDrawCall() override;

    // Programs: SetShaders binds the vertex (stage 1) and pixel (stage 2)
    // programs' shaders when they change, records every stage's program and
    // layout, writes each stage's packed values (null: none) and notes where
    // the programs read the built-in matrices. ApplyShaderParameters writes
    // the pack's values of every stage that has a program and layout.
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParamLayout* const layouts[6],
                    const dynamic_array<uint8_t>* const values[6]);
    void ApplyShaderParameters(const ShaderParameterPack* stageValues) override;
    bool IsShaderActive(int32_t stage) const override;
    // Forgets the program wherever it is recorded or bound, then deletes it.
    void DestroyGpuProgram(GpuProgram* program) override;

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // The buffers' vertex declaration, then the draw that takes both.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    // The pooled buffer both Direct3D devices share; its buffers are
    // dynamic, so a reset releases it whole.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void FlushVertexDeclarationCache() override { m_VertexDeclarations.Flush(); }

    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t lightmapFormat = 0,
                         int32_t colorSpace = 0) override;
    // With the texture's usage mode: a texture with a mode goes up as
    // A8R8G8B8, and mode 2 (RGBM) is decoded on the way when the device asks
    // for it (GraphicsCaps::supportsUsageModeDecodeOnUpload).
    void UploadTexture2DD3D9(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                             int32_t height, int32_t format, int32_t mipCount, int32_t usageMode);
    // `faceSize`: the bytes of one face's whole chain (the edge follows
    // from it); faces 0..5, each walks its levels.
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mipCount, uint32_t flags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    // A rectangle of a level of an uploaded 2D texture.
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override;
    void DeleteTexture(TextureID id) override;
    // Stage 2 binds fragment samplers, stage 1 vertex samplers; a sampler
    // already holding the id is skipped.
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisoLevel,
                          float mipBias, bool, int32_t, int32_t) override;
    void* GetNativeTexturePointer(TextureID id) override;
    // A texture made outside the device: the record holds a reference.
    void RegisterNativeTexture(TextureID id, void* native) override;
    void UnregisterNativeTexture(TextureID id) override { ForgetTexture(id); }
    const D3D9TextureRecordPool& GetTextureRecordPool() const { return m_TexturePool; }

    // Render surfaces (D3D9RenderSurfaces.cpp). The two placeholders stand
    // for the back buffer to the engine: binding them binds the real
    // back-buffer surfaces (the device's own, or a display's after
    // SetBackBufferColorDepthSurface), and the binding answers them back.
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceD3D9); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    // Destroying a bound surface warns and binds the back buffer first.
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // The same set-up again binds nothing unless flag bit 4 forces it.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_BoundDepth; }
    int32_t GetActiveRenderTargetCount() const override { return m_BoundColorCount; }
    // Mismatched surfaces only warn.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // The driver's RESZ hook: one point drawn with the depth texture bound.
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    // After the back buffer is made again (creation, reset) it is what is
    // bound, behind the placeholders.
    void RecordBackBufferBound();
    // Binds the device's own back buffer (after a display had it).
    void BindOwnBackBuffer();
    // The surfaces behind the placeholders.
    RenderSurfaceD3D9* GetRealBackBufferColor() const { return m_RealColor; }
    RenderSurfaceD3D9* GetRealBackBufferDepth() const { return m_RealDepth; }

    // Texture copies (D3D9Copies.cpp): managed textures level by level,
    // render textures through StretchRect; a mismatch in level size,
    // format, pool or usage is logged and nothing is copied. Regions are
    // only checked.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                            int32_t dstElement, int32_t dstMip) override;
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override;

    // Colour is cleared as a D3DCOLOR; depth and stencil only where the bound
    // depth surface has them.
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;
    // The current render target's pixels, engine rows from the bottom.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;

    D3D9ConstantCache& GetVertexConstants() { return m_VertexConstants; }
    D3D9ConstantCache& GetPixelConstants() { return m_PixelConstants; }

    bool IsDeviceLost() const { return m_DeviceLost; }
    void SetDeviceLost(bool lost) { m_DeviceLost = lost; }
    size_t GetFrameLatencyQueryCount() const { return m_LatencyQueries.size(); }

    // --- What this back end does not do, beyond its operation groups ---
    // Random-write targets: none are kept, setting one is dropped with the
    // one-time line.
    void ClearRandomWriteTargets() override {}
    bool HasRandomWriteTargets() const override { return false; }
    void SetRandomWriteTargetTexture(int32_t, TextureID) override { Unsupported("SetRandomWriteTargetTexture"); }
    void SetRandomWriteTargetBuffer(int32_t, ComputeBufferID) override { Unsupported("SetRandomWriteTargetBuffer"); }
    // Presents and read-backs synchronise themselves: nothing to flush.
    void Flush() override {}
    // Work dropped, with the one-time line:
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t, int32_t, VertexDeclaration*,
                             ChannelAssigns, ComputeBufferID, uint32_t) override
    {
        Unsupported("DrawBuffersIndirect");
    }
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle, TextureID) override
    {
        Unsupported("UpdateRenderSurfacePlatform");
    }
    void GenerateMips(TextureID) override { Unsupported("GenerateMips"); }
    void DrawNullGeometry(int32_t, int32_t, int32_t) override { Unsupported("DrawNullGeometry"); }
    void DrawNullGeometryIndirect(int32_t, ComputeBufferID, uint32_t) override
    {
        Unsupported("DrawNullGeometryIndirect");
    }
    void DrawIndexedNullGeometry(int32_t, GfxBuffer*, int32_t, int32_t) override
    {
        Unsupported("DrawIndexedNullGeometry");
    }
    void DrawIndexedNullGeometryIndirect(int32_t, GfxBuffer*, ComputeBufferID, uint32_t) override
    {
        Unsupported("DrawIndexedNullGeometryIndirect");
    }

private:
    // Calls readRow(render-target format, locked row, output row) for each
    // row of the rectangle; false when anything fails.
    typedef std::function<bool(uint32_t, const uint8_t*, int32_t)> ReadRowFunction;
    bool ReadRenderTarget(int32_t left, int32_t bottom, int32_t width, int32_t height, const ReadRowFunction& readRow);
    void SetRS(uint32_t state, uint32_t value);
    bool WindingFlipped() const;
    uint32_t CullValue(int32_t mode) const;
    void ApplyCull();
    void ApplyStencilFaces();
    // The rectangle flipped against the bound back buffer's height (as it
    // is on a render texture).
    Rectf FlipToBackBuffer(const Rectf& rect) const;

    std::map<std::string, D3D9BlendState> m_BlendStates;
    std::map<std::string, D3D9DepthState> m_DepthStates;
    std::map<std::string, D3D9StencilState> m_StencilStates;
    std::map<std::string, D3D9RasterState> m_RasterStates;
    const D3D9BlendState* m_CurrentBlend = nullptr;
    const D3D9DepthState* m_CurrentDepth = nullptr;
    const D3D9StencilState* m_CurrentStencil = nullptr;
    const D3D9RasterState* m_CurrentRaster = nullptr;
    D3D9RenderStateCache m_State = {};
    // The texture ids' records, from the pool.
    D3D9TextureRecordPool m_TexturePool;
    std::map<TextureID, D3D9TextureRecord*> m_Textures;
    D3D9TextureRecord* FindTexture(TextureID id) const
    {
        const auto it = m_Textures.find(id);
        return it == m_Textures.end() ? nullptr : it->second;
    }
    // The id's record, made with the defaults when it has none.
    D3D9TextureRecord& MakeTextureRecord(TextureID id);
    // The id bound at each of 32 fragment and 4 vertex samplers; -1 unknown.
    TextureID m_BoundTextures[36];
    D3D9ConstantCache m_VertexConstants;
    D3D9ConstantCache m_PixelConstants;
    VertexDeclarationCacheD3D9 m_VertexDeclarations;

    std::vector<d3d9::Query*> m_LatencyQueries;
    bool m_DeviceLost = false;
    DisplayManagerD3D9* m_Displays = nullptr;

    // The native surface a record binds (the device's back-buffer records
    // read the current back-buffer surfaces).
    d3d9::Surface* NativeSurfaceOf(const RenderSurfaceD3D9* surface) const;
    bool IsPlaceholder(const RenderSurfaceBase* surface) const
    {
        return surface == &m_ColorPlaceholder || surface == &m_DepthPlaceholder;
    }
    void UnbindTextureId(TextureID id);
    // Both textures of a copy, with the messages for missing or unknown ones.
    bool FindCopyPair(TextureID source, TextureID destination, d3d9::Texture*& from, d3d9::Texture*& to);
    void BindBackBuffer();
    void ForgetTexture(TextureID id);
    RenderSurfaceD3D9 m_ColorPlaceholder = {};
    RenderSurfaceD3D9 m_DepthPlaceholder = {};
    RenderSurfaceD3D9 m_MainColor = {};
    RenderSurfaceD3D9 m_MainDepth = {};
    RenderSurfaceD3D9* m_RealColor = &m_MainColor;
    RenderSurfaceD3D9* m_RealDepth = &m_MainDepth;
    RenderSurfaceHandle m_BoundColors[8] = {};
    int32_t m_BoundColorCount = 1;
    RenderSurfaceHandle m_BoundDepth = nullptr;
    int32_t m_BoundMip = 0;
    int32_t m_BoundFace = -1;

    void BindShaders(GpuProgramD3D9* vertex, GpuProgramD3D9* pixel);
    void RecordBuiltinMatrices();
    void WriteBuiltinMatrices();
    GpuProgramD3D9* m_Programs[6] = {};
    const GpuProgramParamLayout* m_Layouts[6] = {};
    // The native vertex and pixel shaders the device holds, each unknown
    // after InvalidateState or its program's deletion until bound again.
    d3d9::Unknown* m_BoundShaders[2] = {};
    bool m_ShaderKnown[2] = {};
    // Where stage 1 (vertex) and 2 (pixel) read each built-in matrix: the
    // first register and the register count; register -1 when not read.
    struct BuiltinMatrixRecord
    {
        int32_t reg = -1;
        int32_t count = 0;
    };
    BuiltinMatrixRecord m_Builtins[kBuiltinPerDrawMatrixCount][2];
    uint32_t m_BuiltinStageMasks[kBuiltinPerDrawMatrixCount] = {};
};

// Runs `work` holding the current device's thread ownership when the
// caller is not the real device's owner thread.
template<class Work>
void WithD3D9DeviceOwnership(Work&& work)
{
    GfxDevice* current = IsRealGfxDeviceThreadOrNotThreaded() ? nullptr : GetGfxDevicePointer();
    if (current != nullptr)
        current->AcquireThreadOwnership();
    work();
    if (current != nullptr)
        current->ReleaseThreadOwnership();
}

bool HandleD3DDeviceLost();
bool FullResetD3DDevice();
bool ResetD3DDevice();
// Stretches the offscreen render-size surface into the window's back buffer
// (nothing when the render size is the window's).
void BlitOffscreenBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height);

GfxDevice* CreateGfxDeviceD3D9(bool reference);
struct SwitchResolutionArgs;
// The screen manager's switch: the running device initialised again for the
// window and sizes (full screen when exclusive); false without a device.
bool SwitchResolutionOnD3D9(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
// The device of the running back end, null when none.
GfxDeviceD3D9* GetGfxDeviceD3D9();
