#pragma once

// The ComputeShader asset (persistent id 72): compiled compute kernels for
// one or more graphics APIs, one variant per target (per API level on the
// OpenGL family). At awake the variant of the running device is chosen, one
// device program is made per kernel and one device constant buffer per
// constant buffer of the variant, and each kernel gets a fixed binding
// record. Values, textures and buffers are then set by property name and
// kernels dispatched.
//
// Stored after the name: "variants", a vector of "ComputeShaderVariant"
// ("targetRenderer", "targetLevel", "kernels", "constantBuffers",
// "resourcesResolved" aligned). Names are stored as text and held as
// property-name identifiers.
//
// Limits: a variant with more than 16 constant buffers is refused at awake
// (it then has no constant buffers) and a kernel with more than 16 entries
// in one resource list gets no program, each with an error; such a kernel
// still exists and its dispatch reports it invalid. A stored thread group
// size keeps its first three values. Values copied into the staging block
// are kept inside their constant buffer.
//
// Threading: main thread; read on the loading thread.
//
// Where the pieces live (compute shaders and compute buffers):
// Runtime/Shaders/ComputeShader.h (the asset, its variant for the running
// device, kernel states, the staging block, dispatch), ComputeBuffer.h; what a
// dispatch hands the device: Runtime/GfxDevice/GfxComputeTypes.h. Shader
// warm-up (`ShaderVariantCollection::WarmUp`, `Shader::WarmupAllShaders`):
// Runtime/Shaders/ShaderWarmup.cpp, with the saved device matrices of
// Runtime/GfxDevice/GfxDeviceMatrices.h and the warm-up vertex declaration
// from the mesh layer through `GfxDeviceHooks`; the preloaded collections warm
// at graphics start (PlayerStartup.cpp).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

// The stored form of a buffer's hidden-counter binding.
struct StoredComputeBufferCounter : ComputeBufferCounter
{
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderResource
{
    int32_t name = -1;
    int32_t generatedName = -1;
    int32_t bindPoint = 0;
    StoredComputeBufferCounter counter;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    int32_t name = -1;
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    dynamic_array<uint8_t> code{kMemShader};
    uint32_t threadGroupSize[3] = {0, 0, 0};

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    int32_t name = -1;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;

    // Bytes the value takes in its buffer: each array element and matrix
    // register a 16-byte slot, a plain value colCount floats.
    int32_t GetByteSize() const;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    int32_t name = -1;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One kernel's device program and bindings; entry i of a kernel list uses
// slot i.
struct ComputeKernelState
{
    intptr_t program = 0;
    // By constant-buffer index of the variant; -1: unused by the kernel.
    int32_t cbBindPoints[kComputeSlotCount];
    int32_t textureBindPoints[kComputeSlotCount];
    TextureID textureIds[kComputeSlotCount];
    int32_t textureDimensions[kComputeSlotCount];
    uint32_t samplers[kComputeSlotCount];
    int32_t inBufferBindPoints[kComputeSlotCount];
    ComputeBufferCounter inBufferCounters[kComputeSlotCount];
    ComputeBufferID inBufferIds[kComputeSlotCount];
    // Top bit set while the entry holds a texture.
    uint32_t outBindPoints[kComputeSlotCount];
    ComputeBufferCounter outCounters[kComputeSlotCount];
    ComputeBufferID outBufferIds[kComputeSlotCount];
    TextureID outTextureIds[kComputeSlotCount];
    int32_t outTextureDimensions[kComputeSlotCount];
};

// Fills a kernel's records from its device program where the stored data
// leave them to the device (the OpenGL family: constant buffers and bind
// points come from the linked program). `refill` updates the entries of an
// earlier fill by name. The back end's wiring sets it; null leaves the
// records as stored.
using ComputeKernelReflection = void (*)(intptr_t program, ComputeShaderKernel& kernel,
                                         dynamic_array<ComputeShaderCB>& constantBuffers, bool refill);
void SetComputeKernelReflection(ComputeKernelReflection reflection);

class ComputeShader : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ComputeShader(MemoryLabel label, ObjectCreationMode mode);
    ~ComputeShader() override;

    ORVEX_DECLARE_CLASS(ComputeShader, NamedObject)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // kGfxRendererCount stands for the current device (its renderer, and on
    // the OpenGL family its level, where a lower level of the same family
    // may serve). Never fails: a missing variant is appended empty.
    static constexpr int32_t kCurrentRenderer = 23;
    ComputeShaderVariant& FindVariant(int32_t renderer, int32_t level);

    // -1 after "Kernel '%s' not found" when absent.
    int32_t FindKernel(int32_t name) const;
    bool HasKernel(int32_t name) const;
    bool GetKernelThreadGroupSizes(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z) const;
    int32_t GetKernelCount() const { return m_KernelCount; }

    // Copies into the first constant-buffer parameter of that name (cut to
    // the parameter and to its buffer) and marks the buffer dirty.
    bool SetValueParam(int32_t name, int32_t byteCount, const void* data);
    // False only for a kernel index out of range (no message).
    bool SetTextureParam(int32_t kernel, int32_t name, TextureID texture, int32_t dimension);
    // False, with an error, for a kernel index out of range.
    bool SetBufferParam(int32_t kernel, int32_t name, ComputeBufferID buffer);
    bool PrepareDispatch(int32_t kernel);
    bool Dispatch(int32_t kernel, int32_t x, int32_t y, int32_t z);
    bool DispatchIndirect(int32_t kernel, ComputeBufferID arguments, uint32_t offset);
    // Clears the dirty bits of the buffers the kernel uses.
    void ClearDirtyConstantBuffers(int32_t kernel);

    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const ComputeKernelState* GetKernelState(int32_t kernel) const;
    const uint8_t* GetStagingData() const { return m_Staging.data(); }
    uint32_t GetStagingSize() const { return static_cast<uint32_t>(m_Staging.size()); }
    uint32_t GetConstantBufferOffset(int32_t index) const { return m_CBOffsets[index]; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }

private:
    void CreateKernels();
    void DestroyKernels();
    void FreeKernelStates();
    int32_t FindKernelIndex(int32_t name) const;

    dynamic_array<ComputeShaderVariant> m_Variants{kMemShader};
    // The variant the kernel states were built from (-1 before awake).
    int32_t m_Current = -1;
    dynamic_array<ComputeKernelState> m_Kernels{kMemShader};
    int32_t m_KernelCount = 0;
    // All constant buffers back to back.
    dynamic_array<uint8_t> m_Staging{kMemShader};
    uint32_t m_DirtyMask = 0;
    // Constant buffers in use: those of the current variant unless refused.
    int32_t m_CBCount = 0;
    uint32_t m_CBOffsets[kComputeSlotCount] = {};
    uint32_t m_CBSizes[kComputeSlotCount] = {};
    void* m_CBIds[kComputeSlotCount] = {};
};
