#pragma once

// GfxDeviceD3D11: renderer 2, the graphics device over Direct3D 11.
// CreateGfxDeviceD3D11 runs the start-up (D3D11Startup.h), fills the
// capabilities (D3D11Caps.h) and constructs the device object; it answers
// null when any step fails, so the device selection tries its next
// renderer. The device object owns nothing of the start-up's objects; its
// destruction releases them all (CleanupD3D11Device).
//
// The device derives from the device interface through the operation groups
// of what this back end does not do (UnsupportedOperations.h), named in its
// class head; the little else it lacks is answered in one block of the class,
// with its one-time line where the work asked for is dropped.
//
// Threading: created and destroyed on the main thread; afterwards used by
// the thread that owns the device.

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Compute.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11FrameState.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11InputLayouts.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Textures.h"

// A blend description with its Direct3D object (null when creation failed).
struct DeviceBlendStateD3D11
{
    BlendStateDesc desc;
    d3d11::BlendState* object = nullptr;
};

// One entry of the resolve-texture cache.
struct ResolveTextureD3D11
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    bool sRGB = false;
    d3d11::Texture2D* texture = nullptr;
    d3d11::ShaderResourceView* view = nullptr;
    uint32_t stamp = 0;
};

// Render states: blend descriptions become objects at once; depth, stencil
// and raster descriptions are interned, and their objects are built at draw
// time (BeforeDrawCall) from the selected descriptions and the device-wide
// modifiers (global bias, forced cull, winding flips, wireframe, scissor,
// reversed depth). Every cache is keyed by the key's bytes and lives until
// the device goes; state calls reach the context only inside BeforeDrawCall
// (the blend state: at once when it changes).
class GpuProgramD3D11;
class GpuProgramParamLayout;
struct RenderColorSurfaceD3D11;
class SwapChainD3D11;
class SkinningCacheD3D11;
class DisplayManagerD3D11;

// What Direct3D 11 here does not do, by operation group (UnsupportedOperations.h);
// immediate geometry goes through the dynamic geometry buffer.
using GfxDeviceD3D11Operations =
    WithOperationGroups<NamedGfxDevice<"GfxDeviceD3D11">, ImmediateDrawingDevice, UnsupportedDriverExtras,
                        UnsupportedDeviceLoss, UnsupportedStereoEyeData, UnsupportedSparseTiles,
                        UnsupportedSurfaceHints, UnsupportedNativeBufferPointers, UnsupportedComputeBindings,
                        UnsupportedShaderLayerPrograms>;

class GfxDeviceD3D11 : public GfxDeviceD3D11Operations
{
public:
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;

    void* GetNativeGfxDevice() override;
    // The pooled buffer both Direct3D devices use; deleted in the destructor.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int32_t mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    // The world matrix flips the winding.
    void SetRasterFlag(bool oddNegativeScale) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void BeforeDrawCall() override;
    // Keeps every cache and forgets what the context holds, so the next
    // draw sets the states, shaders, constant buffers, layout and topology
    // again.
    void InvalidateState() override;

    d3d11::SamplerState* GetSamplerStateD3D11(const SamplerKeyD3D11& key);

    void DestroyGpuProgram(GpuProgram* program) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;

    // Programs and their parameters. SetShaders makes the programs of stage
    // kinds 1..5 (1 vertex .. 5 domain; null: none) current with their
    // parameter layouts and writes each stage's packed values (the format
    // of GpuProgramParamLayout::PrepareValues; null: none) into the shared
    // constant buffers, rebuilding the list of buffers the programs use.
    // The shader objects are bound, and the buffers uploaded and bound, by
    // BeforeDrawCall. ApplyShaderParameters writes the pack's values of
    // every stage whose program and layout are current.
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParamLayout* const layouts[6],
                    const dynamic_array<uint8_t>* const values[6]);
    void ApplyShaderParameters(const ShaderParameterPack* stageValues) override;
    bool IsShaderActive(int32_t stage) const override;
    GpuProgramD3D11* GetCurrentProgram(int32_t stage) const
    {
        return stage >= 0 && stage < 6 ? m_Programs[stage] : nullptr;
    }
    const std::vector<ConstantBufferD3D11*>& GetInUseConstantBuffers() const { return m_InUse; }
    // The vertex program's interned input signature, set when it is applied.
    void SetCurrentInputSignature(const std::vector<uint8_t>* signature) { m_InputSignature = signature; }
    const std::vector<uint8_t>* GetCurrentInputSignature() const { return m_InputSignature; }
    // The constant buffer of (name id, size), made on a miss; the device
    // operation behind the parameter layouts' buffers.
    ConstantBufferD3D11* CreateConstantBuffer(int32_t nameId, int32_t size, const void* initial)
    {
        return m_ConstantBuffers.Create(nameId, size, initial);
    }

    // Buffers and drawing (D3D11Buffers.cpp).
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    // `size`: the caller's byte count; 0 copies the description's size.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             int32_t topology, VertexDeclaration* declaration, ChannelAssigns channels,
                             ComputeBufferID argumentBuffer, uint32_t offset) override;
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t offset) override;
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                 int32_t instanceCount) override;
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID argumentBuffer,
                                         uint32_t offset) override;
    // The Direct3D buffer of a compute-buffer id (draw arguments are read
    // from it), or null.
    d3d11::Buffer* FindComputeBufferD3D11(ComputeBufferID id) const;

    // Compute (D3D11Compute.cpp). Buffers: count x stride bytes (refused
    // above 4 GB), the type bits of D3D11Compute.h; data moves inside the
    // buffer only (a range past its end is refused with an error).
    void* GetNativeComputeBufferPtr(ComputeBufferID id) override;
    void SetComputeBufferName(ComputeBufferID id, const char* name) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    // Waits for the GPU through a staging copy.
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    // Slots 0..7; setting one kind clears the other kind of the slot.
    void SetRandomWriteTargetTexture(int32_t index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    int32_t GetRandomWriteHighestSlot() const { return m_RandomWriteHighest; }
    TextureID GetRandomWriteTexture(int32_t slot) const { return m_RandomWriteTextures[slot]; }
    ComputeBufferID GetRandomWriteBuffer(int32_t slot) const { return m_RandomWriteBuffers[slot]; }
    // A d3d11::ComputeShader* (0 below level 11.0 or on failure).
    intptr_t CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(intptr_t& program) override;
    // `out` and `buffers`: arrays of `count` d3d11::Buffer* (dynamic
    // constant buffers of sizes[i] bytes).
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out) override;
    void DestroyComputeConstantBuffers(int32_t count, void* buffers) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    // Buffer i with a bind point >= 0 is uploaded (when bit i of the dirty
    // mask is set: sizes[i] bytes at data + offsets[i], kept inside the
    // `dataSize` bytes of data and the buffer) and bound at it.
    void UpdateComputeConstantBuffersD3D11(int32_t count, d3d11::Buffer* const* buffers, uint32_t dirtyMask,
                                           size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                           const uint32_t* offsets, const int32_t* bindPoints);
    // Binds one dispatch's resources; more than 8 UAVs refuse it (and the
    // dispatches after it, until an update succeeds).
    void UpdateComputeResourcesD3D11(const ComputeResourcesD3D11& resources);
    bool AreComputeResourcesReady() const { return m_ComputeResourcesReady; }
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override;
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override;
    // A compute buffer's view at a register of graphics stage kind 1..5
    // (vertex .. domain); other kinds bind nothing.
    void SetComputeBufferForStage(int32_t stage, int32_t slot, ComputeBufferID id);
    // What compute binds for a texture id (the texture's owner registers
    // it; null views unregister).
    void SetComputeTextureD3D11(TextureID id, const ComputeTextureD3D11& texture);
    // The input layout for the declaration and the current vertex
    // program's signature (extra elements: the skinning stream for
    // `boneCount` bones), set on the context when it changed.
    void SetInputLayoutD3D11(VertexDeclaration* declaration, bool extraElements, int32_t boneCount);
    // The Direct3D topology last set on the context; Set changes it when it
    // differs.
    void SetTopologyD3D11(int32_t topology);
    // Forgets the input layout and topology last set (the context's state
    // changed behind the device).
    void ForgetInputAssemblyD3D11();

    // Single-pass stereo as the draws see it: the current eye (0 or 1), the
    // mask of eyes to draw (bit 0 eye 0, bit 1 eye 1) and each eye's scissor
    // rectangle.
    // Mode 0 off, 1 side by side (per-eye viewports), 2 instanced.
    void SetSinglePassStereo(int32_t mode) override;
    void ApplySinglePassStereoMode(int32_t mode);
    int32_t GetSinglePassStereoMode() const { return m_SinglePassStereoMode; }
    void SetStereoViewport(int32_t eye, const Rectf& rect) override;
    void SetStereoActiveEye(int32_t eye) override { m_StereoEye = eye == 1 ? 1 : 0; }
    int32_t GetStereoActiveEye() const { return m_StereoEye; }
    void SetStereoEyeMask(uint32_t mask) { m_StereoEyeMask = mask & 3u; }
    void SetStereoScissorRects(const Rectf rects[2]) override;
    void SetScissorEnabledD3D11(bool enabled) { m_Scissor = enabled; }

    // Render surfaces (D3D11RenderSurfaces.h): colour and depth records by
    // their sizes; a surface with a texture id registers its texture under
    // it (the objects stay the surface's). The device owns its back-buffer
    // records; binding them binds the current back buffer.
    size_t RenderSurfaceStructMemorySize(bool color) const override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override;
    void DeallocRenderSurface(RenderSurfaceHandle surface) override;
    // A colour copy gets its own view array (the same views).
    void CopyRenderSurfaceHandle(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    // A copy under a new texture id: one more reference on every object,
    // registered under the id.
    void UpdateRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID previousId) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Equal one-sample surfaces are copied, multisampled ones resolved;
    // mismatches only warn.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // The active depth surface's texture copied into the texture of `id`
    // (nothing when either is missing or they are one); the interface's
    // form copies into the texture of the depth surface's id.
    void ResolveDepthIntoTextureD3D11(RenderSurfaceHandle color, RenderSurfaceHandle depth, TextureID id);
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Mips of a render surface made from its top mip, through its view over
    // all mips (nothing without one); the interface's form takes the
    // surface's texture id.
    void GenerateMips(TextureID id) override;
    void GenerateMipsD3D11(RenderSurfaceHandle surface);
    // The debug name of the surface's texture.
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    // Targets bind their sRGB views while this is on.
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }

    // The internal blit: the view drawn over the current target with the
    // built-in blit programs and a point-filtered, clamped sampler, from the
    // texture rectangle {left, top, right, bottom}; the current programs
    // are cleared. False when a blit program cannot be made.
    bool BlitTextureD3D11(const float rect[4], d3d11::ShaderResourceView* view);
    // A single-sampled texture of the size and render-texture format from
    // a cache of 8 (the least recently used goes); null when it cannot be
    // made.
    const ResolveTextureD3D11* GetResolveTextureD3D11(int32_t width, int32_t height, int32_t format, bool sRGB);
    // Up to 8 colour surfaces and a depth surface; the same set-up again
    // binds nothing unless flag bit 4 forces it. Random-write targets from
    // the colour count up bind as UAVs after the colour targets.
    void SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          int32_t mipLevel, int32_t cubeFace, uint32_t flags) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int32_t index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    // The render-target view bound at a slot by the last binding.
    d3d11::RenderTargetView* GetAppliedRenderTargetView(int32_t slot) const
    {
        return slot >= 0 && slot < 8 ? m_AppliedViews[slot] : nullptr;
    }
    int32_t GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    // Flags: bit 0 colour, bit 1 depth, bit 2 stencil; depth is written
    // reversed on a reversed depth buffer.
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;

    // Matrices mirrored into the stereo blocks (D3D11FrameState.h): eye 2
    // of SetStereoMatrix is block A's eye 0, eyes 0 and 1 are block B's.
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix) override;
    // Block B to its backup and back (the arguments are not read).
    void SaveStereoConstants(void* out) override;
    void RestoreStereoConstants(const void* in) override;
    bool AreStereoConstantsSaved() const { return m_StereoSaved; }
    const StereoBlockD3D11& GetStereoBlock(int32_t block) const { return m_StereoBlocks[block == 1 ? 1 : 0]; }

    // Viewport and scissor in the engine's rows (from the bottom); on a back
    // buffer they are flipped into the target's rows when applied.
    void SetViewport(const Rectf& rect) override;
    Rectf GetViewport() const override;
    void SetScissorRect(const Rectf& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_Scissor; }
    Rectf GetScissorRect() const override { return m_ScissorRect; }
    void Flush() override;

    // Reading the active colour target back (D3D11FrameState.cpp): regions
    // inside it only (rows from the bottom), multisampled targets through
    // the resolve cache. Grabs copy between formats of one pixel size.
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;

    // GPU skinning by stream output (D3D11Skinning.h). The interface's
    // operations: 84 makes a bone object (none below level 10.0), 85
    // deletes it, 86 uploads a frame's bones (UpdateGpuSkinningBones); the
    // skinning draw is SkinOnGpu: the source stream, the bone weights (4,
    // 16 or 32 bytes a vertex for 1, 2 or 4 bones), the bones, the
    // destination, and `last` at the batch's last mesh.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, const SkinMeshJobData* data) override;
    void UpdateGpuSkinningBones(GPUSkinningInfo* info, const SkinMeshJobData* data);
    void SkinOnGpu(const VertexStreamSource& source, GfxBuffer* boneWeights, GPUSkinningInfo* bones,
                   GfxBuffer* destination, int32_t vertexCount, int32_t boneCount, uint32_t channelMask, bool last);
    SkinningCacheD3D11& GetSkinningCache();

    // Textures (D3D11Textures.cpp). Data sizes bound every read: a mip
    // whose bytes lie past the data is not uploaded (an error names the
    // id), and copies stay inside both textures. The engine's calls carry
    // neither the upload mode nor the colour space: they upload with mode 0
    // into the linear formats; the D3D11 forms take both.
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override;
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool, int32_t, int32_t) override;
    // `flag` sets sampler flags bit 0; mode 1 sets bit 2 (comparison kept
    // off), any other mode clears it.
    void SetTextureParamsD3D11(TextureID id, int32_t filter, int32_t wrap, int32_t anisotropy, float mipBias, bool flag,
                               int32_t mode);
    // `native`: a d3d11::ShaderResourceView* made outside the engine.
    void RegisterNativeTexture(TextureID id, void* native) override;
    void UnregisterNativeTexture(TextureID id) override;
    // Like RegisterNativeTexture without the generic registration; an
    // existing record only gets the view and its texture.
    void RegisterNativeTextureFromView(TextureID id, d3d11::ShaderResourceView* view);
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t lightmapFormat = 0,
                         int32_t colorSpace = 0) override;
    // An existing texture of another size, format or mip count is made
    // again.
    void UploadTexture2DD3D11(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                              int32_t height, int32_t format, int32_t mipCount, int32_t uploadMode, int32_t colorSpace);
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override;
    // `faceSize`: the bytes of one face's mip chain; the cube's size is the
    // one whose chain has that many bytes.
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mipCount, uint32_t flags) override;
    void UploadTextureCubeD3D11(TextureID id, const uint8_t* data, size_t size, size_t faceStride, int32_t cubeSize,
                                int32_t format, int32_t mipCount, int32_t colorSpace);
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mipCount, uint32_t flags) override;
    void DeleteTexture(TextureID id) override;
    // `size`: one slice's bytes (the slice stride).
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTexture2DArrayD3D11(TextureID id, const uint8_t* data, size_t sliceStride, int32_t width, int32_t height,
                                   int32_t slices, int32_t format, int32_t mipCount, int32_t colorSpace);
    // `size`: one face's bytes (the face stride).
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t cubeCount,
                                int32_t format, int32_t mipCount, uint32_t flags) override;
    void UploadTextureCubeArrayD3D11(TextureID id, const uint8_t* data, size_t faceStride, int32_t cubeSize,
                                     int32_t cubeCount, int32_t format, int32_t mipCount, int32_t colorSpace);
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override;
    void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                            int32_t dstElement, int32_t dstMip) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    // The copies with their answers (false: refused with an error).
    bool CopyTextureRegionD3D11(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                int32_t width, int32_t height, TextureID destination, int32_t dstElement,
                                int32_t dstMip, int32_t dstX, int32_t dstY);
    bool CopyTextureElementD3D11(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                                 int32_t dstElement, int32_t dstMip);
    bool CopyTextureD3D11(TextureID source, TextureID destination);
    // A tiled texture whose tiles all read one shared pool tile; the tile
    // size in texels ((1, 1) when the texture could not be made). The
    // interface's form answers one-texel tiles (UnsupportedSparseTiles).
    using GfxDeviceD3D11Operations::CreateSparseTexture;
    void CreateSparseTexture(int32_t outTileSize[2], TextureID id, int32_t width, int32_t height, int32_t format,
                             int32_t mipCount, int32_t colorSpace);
    void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t size) override;
    // Null data gives the tile's pool tile back.
    void UploadSparseTextureTileD3D11(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                      size_t size, int32_t rowPitch);
    const SparseTextureD3D11* FindSparseTextureD3D11(TextureID id) const;
    void SetTextureName(TextureID id, const char* name) override;
    void* GetNativeTexturePointer(TextureID id) override;
    // The record of an id, or null.
    TextureD3D11* FindTextureD3D11(TextureID id) const;
    const TextureRecordPoolD3D11& GetTextureRecords() const { return m_TextureRecords; }
    uint64_t GetStagedUploadBytes() const { return m_StagedBytes; }
    // The id bound at a texture or sampler register of stage kind 1..5 (-1
    // when not known).
    TextureID GetBoundTexture(int32_t stage, int32_t slot) const { return m_BoundTextures[stage - 1][slot]; }
    TextureID GetBoundSampler(int32_t stage, int32_t slot) const { return m_BoundSamplers[stage - 1][slot]; }

    ConstantBufferCacheD3D11& GetConstantBuffers() { return m_ConstantBuffers; }
    // The stored copy of an input-signature container equal to `signature`
    // (the first one stored stays); valid until the device goes.
    const std::vector<uint8_t>* InternInputSignature(std::vector<uint8_t>&& signature);
    size_t GetInputSignatureCount() const { return m_InputSignatures.size(); }

    // The Direct3D 11 device object that exists (one at a time), or null.
    static GfxDeviceD3D11* GetCurrent();

    // Presenting (D3D11SwapChain.cpp). PresentFrame ends a frame on screen:
    // with a separate render size the scene reaches the back buffers
    // through BlitAndPresentFrameD3D11 with the screen manager's copy pass
    // (GfxDeviceHooks::prepareScreenCopyPass), else the back buffer is
    // presented as it is.
    void PresentFrame() override;
    // Each eye's scene drawn into the screen manager's destination
    // rectangle of its back buffer (the rest cleared to black first): with
    // `blitPass` (the vertex channel mask of the applied copy pass) as a
    // full-screen quad, or with the internal blit when no pass was applied
    // (-1); then PresentFrameD3D11.
    void BlitAndPresentFrameD3D11(int32_t blitPass);
    // The secondary displays, then the main swap chain with its sync
    // interval (0 when the VR module presents itself); the buffer index
    // steps through the multi-GPU count; with more frames in flight than
    // the maximum the oldest is waited for (not when VR presents).
    void PresentFrameD3D11();
    // The chain's colour surface of the eye (intermediate with a separate
    // render size, else back buffer) and its depth surface of the eye become
    // the only render target and the device's back buffer.
    void BindSwapChainEyeD3D11(SwapChainD3D11& chain, int32_t eye);
    // The main window's surfaces of the eye.
    void BindBackBufferEye(int32_t eye) { BindSwapChainEyeD3D11(*m_MainSwapChain, eye); }
    // Displays (D3D11DisplayManager.h): the interface's activation and
    // display target go to the manager.
    bool ActivateDisplay(int32_t display) override;
    bool SetActiveDisplay(int32_t display) override;
    DisplayManagerD3D11& GetDisplayManagerD3D11() { return *m_DisplayManager; }
    SwapChainD3D11& GetMainSwapChain() { return *m_MainSwapChain; }
    int32_t GetSwapChainBufferCount() const override { return m_MultiGpuCount; }
    int32_t GetCurrentSwapChainBufferIndex() const override { return m_CurrentBufferIndex; }
    // The render-texture format of the main swap chain's current colour
    // surface.
    int32_t GetDefaultRenderTextureFormat() const override;
    // Nothing bound any more: the swap chain's surfaces are going.
    void ForgetTargetsD3D11();

    // 1..4: the "force-multigpu" count.
    int32_t GetMultiGpuCount() const { return m_MultiGpuCount; }
    int32_t GetCurrentBufferIndex() const { return m_CurrentBufferIndex; }

    // The frame's work needs no begin or end call: only the inside-frame
    // flag is kept.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }

    // --- What this back end does not do, beyond its operation groups ---
    void SetBufferName(GfxBuffer*, const char*) override {} // vertex and index buffers stay unnamed
    // The bones come with SkinOnGPU: a skin-surface update is dropped with
    // the one-time line.
    void UpdateSkinSurface(GPUSkinningInfo*, const void*) override { Unsupported("UpdateSkinSurface"); }

private:
    // Shorter first, then byte-wise.
    struct SignatureOrder
    {
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
        {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
    };

    void CreateBuiltinConstantBuffers();
    void BindShaders();
    // Where the current programs read the six per-draw matrices (world,
    // inverse world, view, inverse view, projection, view-projection), per
    // stage; written by BeforeDrawCall when they changed.
    void RecordBuiltinMatrices(int32_t stage, const GpuProgramParamLayout& layout);
    void WriteBuiltinMatrices();
    // 2 outside single-pass stereo, else the current eye.
    int32_t GetConstantBufferEye() const { return m_SinglePassStereoMode == 0 ? 2 : m_StereoEye; }
    // Draw helpers (D3D11Buffers.cpp).
    void SetVertexStreams(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                          VertexDeclaration* declaration);
    int32_t MapTopology(int32_t primitive) const;
    bool SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount);
    void UploadDrawCallInfo();
    // Unbinds stream 0, binds the index buffer (indexed: none ends the
    // draw), applies the state, drops the input layout and sets the
    // topology; false when the draw ends here.
    bool BeginNullGeometryDraw(int32_t topology, bool indexed, GfxBuffer* indices);
    // The stereo passes of a null-geometry draw, then AfterDrawCall.
    template<class Pass>
    void RunNullGeometryPasses(Pass pass);
    void SwitchStereoEye();
    void DrawRanges(GfxBuffer* indexBuffer, const DrawBufferRange* ranges, int32_t rangeCount, bool doubled);
    void CountUpload(int32_t target, size_t bytes);
    void DestroySkinningCache();
    void ApplyDepthStencilState();
    void ApplyRasterizerState();
    void ReleaseStateObjects();
    void ReleaseComputeBuffers();
    // A texture compute reads or writes is never also a bound target: when
    // it is the active colour or depth surface's, rendering goes to the back
    // buffer first.
    void LeaveTargetsOfTexture(TextureID id);
    // False when nothing had to change.
    bool SetRenderTargetsImpl(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              int32_t mipLevel, int32_t cubeFace, bool force);
    void CreateStereoConstantBuffers();
    // Copies `size` bytes of a block's field into its constant buffer when
    // they differ, dirtying it.
    void RefreshStereoBlock(int32_t block, const void* field, size_t size);
    void SetMonoBlockProjection();
    // The active colour surface 0 when it has a 2D texture (targets bound
    // again first when the sRGB request changed).
    const RenderColorSurfaceD3D11* GetReadbackSurface();
    // Logs the read-back error for a region outside the target.
    bool ReadbackInside(const RenderColorSurfaceD3D11& surface, int32_t x, int32_t y, int32_t width,
                        int32_t height) const;
    bool CopyTargetRegionToStaging(const RenderColorSurfaceD3D11& surface, int32_t x, int32_t y, int32_t width,
                                   int32_t height, uint32_t stagingFormat, bool sRGB, uint32_t subresource,
                                   bool screenshot, d3d11::Texture2D*& staging);
    void CreateOwnBackBuffers();
    void DestroyOwnBackBuffers();
    void LimitFramesInFlight();
    // The destination rectangle {x, y, width, height} of the scene in a
    // back buffer of the size; the whole buffer without a screen manager.
    void GetScreenDestinationD3D11(int32_t width, int32_t height, int32_t rect[4]) const;
    void ReleaseFrameQueries();
    void ReleaseResolveTextures();
    // A surface's texture under its id (sampler flags bit 1 for comparison).
    void RegisterSurfaceTextureD3D11(TextureID id, d3d11::Unknown* texture, d3d11::ShaderResourceView* view,
                                     d3d11::UnorderedAccessView* uav, uint32_t format, bool comparison);
    // Unbinds the surface's id and drops the record of its texture.
    void DropSurfaceTexture(RenderSurfaceHandle surface, d3d11::Unknown* texture);

    // Texture helpers (D3D11Textures.cpp).
    TextureD3D11* RegisterTextureD3D11(TextureID id, d3d11::Unknown* texture, d3d11::ShaderResourceView* view,
                                       uint32_t format);
    // The same for objects the record owns: released when no record can be
    // made.
    TextureD3D11* AdoptTextureD3D11(TextureID id, d3d11::Unknown* texture, d3d11::ShaderResourceView* view,
                                    uint32_t format);
    void ReleaseTextureRecord(TextureID id, TextureD3D11* record);
    void ReleaseTextures();
    void UnbindTexture(TextureID id);
    // One mip through a staging texture; false when it was skipped.
    bool StageTextureMip(const uint8_t* data, int32_t format, int32_t width, int32_t height, bool decompress,
                         d3d11::Unknown* destination, uint32_t dxgiFormat, uint32_t subresource);
    // Every mip of one element from `data`, none past `end`.
    void StageTextureMips(TextureID id, const uint8_t* data, const uint8_t* end, int32_t format, int32_t width,
                          int32_t height, int32_t mipCount, bool decompress, d3d11::Unknown* destination,
                          uint32_t dxgiFormat, uint32_t firstSubresource);
    void CountStagedBytes(uint64_t bytes);
    // The two records of a copy, each with a resource, in one format group.
    bool FindCopyRecords(TextureID source, TextureID destination, TextureD3D11*& from, TextureD3D11*& to);
    void ForgetSparseTexture(d3d11::Unknown* texture);

    // The active colour surface 0's height when it is a back buffer, else -1.
    int32_t GetBackBufferTargetHeight() const;
    void ApplyViewportD3D11(float x, float y, float width, float height);
    // One slot set to the texture or the buffer (the other is 0).
    void SetRandomWriteTarget(int32_t index, TextureID texture, ComputeBufferID buffer);

    std::map<std::string, DeviceBlendStateD3D11> m_BlendStates;
    std::map<std::string, DepthStateDesc> m_DepthStates;
    std::map<std::string, StencilStateDesc> m_StencilStates;
    std::map<std::string, RasterStateDesc> m_RasterStates;
    std::map<std::string, d3d11::DepthStencilState*> m_DepthStencilObjects;
    std::map<std::string, d3d11::RasterizerState*> m_RasterizerObjects;
    std::map<std::string, d3d11::SamplerState*> m_SamplerObjects;

    const DeviceBlendStateD3D11* m_CurrentBlend = nullptr;
    const DepthStateDesc* m_CurrentDepth = nullptr;
    const StencilStateDesc* m_CurrentStencil = nullptr;
    const RasterStateDesc* m_CurrentRaster = nullptr;
    int32_t m_StencilRef = 0;
    d3d11::DepthStencilState* m_AppliedDepthStencil = nullptr;
    bool m_DepthStencilValid = false;
    int32_t m_AppliedStencilRef = -1;
    d3d11::RasterizerState* m_AppliedRasterizer = nullptr;
    bool m_RasterizerValid = false;
    bool m_Wireframe = false;
    bool m_Scissor = false;
    bool m_WorldFlipsWinding = false;
    std::set<std::vector<uint8_t>, SignatureOrder> m_InputSignatures;
    VertexDeclarationCacheD3D11 m_VertexDeclarations;
    ConstantBufferCacheD3D11 m_ConstantBuffers;

    GpuProgramD3D11* m_Programs[6] = {};
    const GpuProgramParamLayout* m_Layouts[6] = {};
    d3d11::Unknown* m_BoundShaders[6] = {};
    bool m_BoundShadersValid[6] = {true, true, true, true, true, true};
    std::vector<ConstantBufferD3D11*> m_InUse;
    BuiltinMatrixPlace m_BuiltinPlaces[6][6];
    uint32_t m_BuiltinMasks[6] = {};
    const std::vector<uint8_t>* m_InputSignature = nullptr;
    dynamic_array<uint8_t> m_ScratchValues;

    d3d11::InputLayout* m_InputLayout = nullptr;
    int32_t m_Topology = -1;
    ConstantBufferD3D11* m_DrawCallInfo = nullptr;
    std::map<ComputeBufferID, ComputeBufferD3D11> m_ComputeBuffers;
    std::map<TextureID, ComputeTextureD3D11> m_ComputeTextures;
    TextureID m_RandomWriteTextures[kRandomWriteSlotsD3D11] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlotsD3D11] = {};
    int32_t m_RandomWriteHighest = -1;
    bool m_ComputeResourcesReady = false;
    int32_t m_StereoEye = 0;
    uint32_t m_StereoEyeMask = 3;
    Rectf m_StereoScissor[2];
    StereoBlockD3D11 m_StereoBlocks[2];
    StereoBlockD3D11 m_StereoBackup;
    ConstantBufferD3D11* m_StereoBuffers[2] = {};
    bool m_StereoSaved = false;
    bool m_StoringStereoMatrix = false;
    // {x, y, width, height} as asked and as applied.
    int32_t m_Viewport[4] = {};
    int32_t m_AppliedViewport[4] = {};
    Rectf m_ScissorRect;
    RenderSurfaceHandle m_ActiveColors[8] = {};
    int32_t m_ActiveColorCount = 1;
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    int32_t m_ActiveMip = 0;
    int32_t m_ActiveFace = 0;
    bool m_TargetsBound = false;
    d3d11::RenderTargetView* m_AppliedViews[8] = {};
    int32_t m_AppliedViewCount = 0;
    d3d11::DepthStencilView* m_AppliedDepthView = nullptr;

    SkinningCacheD3D11* m_Skinning = nullptr;

    // Shaders bound where a stage has no program (the internal blit's).
    d3d11::Unknown* m_FixedShaders[6] = {};
    d3d11::VertexShader* m_BlitVertexShader = nullptr;
    d3d11::PixelShader* m_BlitPixelShader = nullptr;
    const std::vector<uint8_t>* m_BlitSignature = nullptr;
    SwapChainD3D11* m_MainSwapChain = nullptr;
    DisplayManagerD3D11* m_DisplayManager = nullptr;
    std::deque<d3d11::Query*> m_FrameQueries;
    RenderSurfaceHandle m_OwnBackBufferColor = nullptr;
    RenderSurfaceHandle m_OwnBackBufferDepth = nullptr;
    RenderSurfaceHandle m_CurrentBackBufferColor = nullptr;
    RenderSurfaceHandle m_CurrentBackBufferDepth = nullptr;
    bool m_SRGBWrite = false;
    bool m_TargetsSRGB = false;
    int32_t m_ActiveTargetSlice = 0;
    ResolveTextureD3D11 m_ResolveTextures[8];
    uint32_t m_ResolveUses = 0;

    TextureRecordPoolD3D11 m_TextureRecords;
    std::set<TextureID> m_TextureIds;
    TextureID m_BoundTextures[5][32];
    TextureID m_BoundSamplers[5][32];
    d3d11::SamplerState* m_StageSamplers[5][32] = {};
    uint64_t m_StagedBytes = 0;
    std::map<d3d11::Unknown*, SparseTextureD3D11> m_SparseTextures;

    int32_t m_MultiGpuCount = 1;
    int32_t m_CurrentBufferIndex = 0;
};

GfxDevice* CreateGfxDeviceD3D11();
