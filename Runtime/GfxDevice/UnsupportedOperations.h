#pragma once

// Operation groups: the answers a back end gives for a kind of work it does
// not do. The device interface keeps its operations pure, so every device
// answers every one; a group is a small class template that derives from its
// Device parameter and overrides the operations of one kind with the answer a
// device without that feature gives: a fixed result (null, false, 0, one-texel
// tiles), nothing for a hint, or the one-time line where work asked for is
// dropped or the plain answer would claim success. They are built like
// ImmediateDrawingDevice (GfxDevice.h), the group of a device that draws
// immediate geometry through its dynamic geometry buffer.
//
// A back end takes the groups of what it lacks by naming them in its class
// head, over a bottom that says how its one-time lines name it, and answers
// every other operation itself:
//
//     using GfxDeviceXOperations = WithOperationGroups<NamedGfxDevice<"GfxDeviceX">, UnsupportedDriverExtras,
//                                                      UnsupportedStereo, UnsupportedGpuSkinning>;
//     class GfxDeviceX : public GfxDeviceXOperations { ... };
//
// The groups' lines go through Device's `Unsupported(operation)`:
// NamedGfxDevice gives it for a fixed name ("<name>: <operation> is not
// supported", once per process); a back end whose name changes at run time
// gives its own (the Vulkan devices: the core device or a graphics job's).
// No operation is in two groups a device takes together (a device draws
// immediate geometry with ImmediateDrawingDevice or not at all with
// UnsupportedImmediateDrawing), so their order changes no answer. Some groups
// hold a smaller one (UnsupportedStereo holds UnsupportedStereoEyeData,
// UnsupportedSparseTextures holds UnsupportedSparseTiles, UnsupportedCompute
// holds UnsupportedComputeBindings): a back end that does part of the work
// takes the smaller group. A device derived from one that took a group may
// still do some of its operations over those answers (the Vulkan core device
// computes and draws immediate geometry where its context devices do not).
// An operation that neither a group nor the back end answers leaves the
// device abstract, so its creation does not compile. The null device
// (NullGfxDevice.h) takes no groups: it answers every operation itself.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

// Device with the groups over it, the first group outermost.
template<class Device, template<class> class... Groups>
struct OperationGroupStack;
template<class Device>
struct OperationGroupStack<Device>
{
    using Type = Device;
};
template<class Device, template<class> class First, template<class> class... Rest>
struct OperationGroupStack<Device, First, Rest...>
{
    using Type = First<typename OperationGroupStack<Device, Rest...>::Type>;
};
template<class Device, template<class> class... Groups>
using WithOperationGroups = typename OperationGroupStack<Device, Groups...>::Type;

// A device's name as a template argument: NamedGfxDevice<"GfxDeviceX">.
template<size_t Size>
struct GfxDeviceName
{
    constexpr GfxDeviceName(const char (&name)[Size])
    {
        for (size_t i = 0; i < Size; ++i)
            text[i] = name[i];
    }
    char text[Size] = {};
};

// The bottom of a back end whose one-time lines carry the fixed name `Name`.
template<GfxDeviceName Name, class Device = GfxDevice>
class NamedGfxDevice : public Device
{
public:
    using Device::Device;

protected:
    static void Unsupported(const char* operation) { LogUnsupportedGfxDeviceOperation(Name.text, operation); }
};

// What a plain driver lacks: one renderer level, no driver workarounds, no
// native contexts to switch, programs that are one object each
// (DestroyGpuProgram releases them whole), nothing after a draw, nothing to
// reset or wait for on request (the device's presents and read-backs wait for
// themselves), no constant buffers written by name (dropped, with the line),
// and ARGBHalf as the HDR render-texture format.
template<class Device>
class UnsupportedDriverExtras : public Device
{
public:
    using Device::Device;
    int32_t GetRendererLevel() const override { return 0; }
    void ApplyDriverWorkarounds() override {}
    void DestroySubProgram(void*) override {}
    void AfterDrawCall() override {}
    void SetActiveContext(void*) override {}
    void ResetDevice() override {}
    void FinishRendering() override {}
    void UpdateConstantBuffer(int32_t, int32_t, const void*) override { this->Unsupported("UpdateConstantBuffer"); }
    int32_t GetDefaultHDRRenderTextureFormat() const override { return 2; } // ARGBHalf
};

// A device that is never lost: always valid, nothing to recover, nothing to
// release before a resolution switch (its swap chain resizes itself at the
// switch), its vertex declarations kept for its life, the one present mode.
template<class Device>
class UnsupportedDeviceLoss : public Device
{
public:
    using Device::Device;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void PrepareForResolutionSwitch() override {}
    void FlushVertexDeclarationCache() override {}
    int32_t GetPresentMode() const override { return 0; }
};

// No per-eye records and no stereo target mode (a device whose stereo, if
// any, lives in its own constant buffers).
template<class Device>
class UnsupportedStereoEyeData : public Device
{
public:
    using Device::Device;
    void SetStereoEyeData(const void*) override {}
    void* GetStereoEyeData(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    void SetStereoTargetMode(int32_t) override {}
};

// No stereo constants either: the stereo matrices stay in the base, the
// active eye is not kept, there is nothing to save or restore.
template<class Device>
class UnsupportedStereo : public UnsupportedStereoEyeData<Device>
{
public:
    using UnsupportedStereoEyeData<Device>::UnsupportedStereoEyeData;
    void SetStereoActiveEye(int32_t) override {}
    void SaveStereoConstants(void*) override {}
    void RestoreStereoConstants(const void*) override {}
};

// No tiled textures: one-texel tiles, whatever the texture and mip (a tile
// upload the device has of its own writes a region of the texture).
template<class Device>
class UnsupportedSparseTiles : public Device
{
public:
    using Device::Device;
    void GetTextureRegionInfo(int32_t out[2], TextureID, int32_t) override { out[0] = out[1] = 1; }
    void CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t& tileWidth,
                             int32_t& tileHeight) override
    {
        tileWidth = tileHeight = 1;
    }
};

// No sparse textures: one-texel tiles, and tile uploads dropped with the line.
template<class Device>
class UnsupportedSparseTextures : public UnsupportedSparseTiles<Device>
{
public:
    using UnsupportedSparseTiles<Device>::UnsupportedSparseTiles;
    void UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, size_t) override
    {
        this->Unsupported("UploadSparseTextureTile");
    }
};

// No GPU skinning: no bone objects (null info), so the mesh layer skins on
// the CPU; the other calls do nothing.
template<class Device>
class UnsupportedGpuSkinning : public Device
{
public:
    using Device::Device;
    GPUSkinningInfo* CreateGPUSkinningInfo() override { return nullptr; }
    void DeleteGPUSkinningInfo(GPUSkinningInfo*) override {}
    void SkinOnGPU(GPUSkinningInfo*, const SkinMeshJobData*) override {}
    void UpdateSkinSurface(GPUSkinningInfo*, const void*) override {}
};

// Surfaces keep their contents, or the render passes choose what is loaded
// and stored: the content hints and surface options change nothing.
template<class Device>
class UnsupportedSurfaceHints : public Device
{
public:
    using Device::Device;
    void DiscardContents(RenderSurfaceHandle&) override {}
    void ClearActiveSurfaceContentFlags() override {}
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle) override {}
    void SetRenderSurfaceOption(RenderSurfaceHandle, int32_t) override {}
};

// Plug-ins get no native vertex or index buffers; a render buffer's pointer
// is its head.
template<class Device>
class UnsupportedNativeBufferPointers : public Device
{
public:
    using Device::Device;
    void* GetNativeVertexBufferPtr(GfxBuffer*) override { return nullptr; }
    void* GetNativeIndexBufferPtr(GfxBuffer*) override { return nullptr; }
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle surface) override { return surface; }
};

// Dispatches bind their own program and resources: preparing a dispatch and
// selecting its program do nothing, a kernel's bind points are not read, and
// uniform, constant-buffer and resource updates are dropped with the line.
template<class Device>
class UnsupportedComputeBindings : public Device
{
public:
    using Device::Device;
    void PrepareComputeDispatch(void*, void*, void*) override {}
    void SetComputeProgram(intptr_t) override {}
    void QueryComputeProgramInfo(intptr_t, const ComputeKernelResources&) override {}
    void SetComputeUniform(intptr_t, int32_t, size_t, const void*) override { this->Unsupported("SetComputeUniform"); }
    void UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate&) override
    {
        this->Unsupported("UpdateComputeConstantBuffers");
    }
    void UpdateComputeResources(const ComputeResourceUpdate&) override { this->Unsupported("UpdateComputeResources"); }
};

// No compute: creations fail (program 0) and data moves and dispatches are
// dropped, with the line; nothing was made to destroy; no native compute
// buffers.
template<class Device>
class UnsupportedCompute : public UnsupportedComputeBindings<Device>
{
public:
    using UnsupportedComputeBindings<Device>::UnsupportedComputeBindings;
    void* GetNativeComputeBufferPtr(ComputeBufferID) override { return nullptr; }
    void SetComputeBufferData(ComputeBufferID, const void*, size_t, size_t) override
    {
        this->Unsupported("SetComputeBufferData");
    }
    void GetComputeBufferData(ComputeBufferID, void*, size_t, size_t) override
    {
        this->Unsupported("GetComputeBufferData");
    }
    void SetComputeBufferCounterValue(ComputeBufferID, uint32_t) override
    {
        this->Unsupported("SetComputeBufferCounterValue");
    }
    void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) override
    {
        this->Unsupported("CopyComputeBufferCount");
    }
    intptr_t CreateComputeProgram(const uint8_t*, size_t) override
    {
        this->Unsupported("CreateComputeProgram");
        return 0;
    }
    void DestroyComputeProgram(intptr_t&) override {}
    void CreateComputeConstantBuffers(int32_t, const uint32_t*, void*) override
    {
        this->Unsupported("CreateComputeConstantBuffers");
    }
    void DestroyComputeConstantBuffers(int32_t, void*) override {}
    void CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) override
    {
        this->Unsupported("CreateComputeBuffer");
    }
    void DestroyComputeBuffer(ComputeBufferID) override {}
    void DispatchComputeProgramIndirect(intptr_t, ComputeBufferID, uint32_t) override
    {
        this->Unsupported("DispatchComputeProgramIndirect");
    }
    void DispatchComputeProgram(intptr_t, int32_t, int32_t, int32_t) override
    {
        this->Unsupported("DispatchComputeProgram");
    }
};

// No debug names: textures, render surfaces and buffers stay unnamed.
template<class Device>
class UnsupportedDebugNames : public Device
{
public:
    using Device::Device;
    void SetTextureName(TextureID, const char*) override {}
    void SetRenderSurfaceName(RenderSurfaceHandle, const char*) override {}
    void SetBufferName(GfxBuffer*, const char*) override {}
    void SetComputeBufferName(ComputeBufferID, const char*) override {}
};

// Immediate geometry is not drawn: its vertices are dropped, and a primitive
// begun says so with the line.
template<class Device>
class UnsupportedImmediateDrawing : public Device
{
public:
    using Device::Device;
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int32_t, float, float, float) override {}
    void ImmediateBegin(int32_t, int32_t) override { this->Unsupported("ImmediateBegin"); }
    void ImmediateEnd() override {}
};

// No texture arrays: 2D-array and cube-array uploads are dropped with the
// line.
template<class Device>
class UnsupportedArrayTextures : public Device
{
public:
    using Device::Device;
    void UploadTexture2DArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              uint32_t) override
    {
        this->Unsupported("UploadTexture2DArray");
    }
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t,
                                uint32_t) override
    {
        this->Unsupported("UploadTextureCubeArray");
    }
};

// A device that takes its programs with their packed values through a call of
// its own (the Direct3D devices' SetShaders): the shader layer's program call,
// and the sheets applied over the programs (per-instance data, sheet values),
// are dropped with the line.
template<class Device>
class UnsupportedShaderLayerPrograms : public Device
{
public:
    using Device::Device;
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParamLayout* const*) override
    {
        this->Unsupported("SetShadersMainThread");
    }
    void SetInstanceData(const ShaderPropertySource&) override { this->Unsupported("SetInstanceData"); }
    void ApplyPropertySheet(const ShaderPropertySource&) override { this->Unsupported("ApplyPropertySheet"); }
};

// A swap chain the engine does not look into: one buffer as it counts them,
// the current one 0, and ARGB32 as the default render-texture format.
template<class Device>
class UnsupportedSwapChainQueries : public Device
{
public:
    using Device::Device;
    int32_t GetSwapChainBufferCount() const override { return 1; }
    int32_t GetCurrentSwapChainBufferIndex() const override { return 0; }
    int32_t GetDefaultRenderTextureFormat() const override { return 0; } // ARGB32
};
