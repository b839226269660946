#pragma once

// Vulkan graphics programs. A shader pass carries for this renderer one
// program blob (type 25) holding every stage:
//   0      flags (bit 2: writes clip distances; bits 0 and 1: read by the
//          pipeline builder)
//   4 + 8i offset, 8 + 8i size of stage i's SMOL-V stream (vertex, fragment,
//          tessellation control, tessellation evaluation, geometry); 0 absent
//   44     the streams
// A blob shorter than the 44-byte header is the empty program, which draws
// nothing. CreateGpuProgramVK refuses quietly (null) a program the device
// lacks a feature for that the caller can see up front (cube-map array
// textures, clip distances), and logs "Error creating GPU program" for a
// stage the device cannot run, a damaged stage or a module the driver
// refuses; no module outlives a refusal.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

struct GraphicsCaps;
struct VkPipelineShaderStageCreateInfo;

constexpr size_t kVKProgramHeaderSize = 44;
constexpr int kVKProgramStageCount = 5;
constexpr uint32_t kVKProgramFlagClipDistance = 1u << 2;

// The stages of a blob, decoded.
struct VKProgramBlobStages
{
    uint32_t flags = 0;
    dynamic_array<uint32_t> words[kVKProgramStageCount];
};

enum VKProgramBlobResult
{
    kVKProgramBlobEmpty,   // shorter than the header
    kVKProgramBlobStages,  // every present stage decoded
    kVKProgramBlobDamaged, // a stage outside the blob or one that does not decode
};

// Reads a blob from game data; never reads outside [blob, blob + size).
VKProgramBlobResult ReadVKProgramBlob(const void* blob, size_t size, VKProgramBlobStages& stages);

class GpuProgramVK : public GpuProgram
{
public:
    // The empty program.
    GpuProgramVK();
    GpuProgramVK(VkDevice device, const VkShaderModule (&modules)[kVKProgramStageCount], uint32_t flags,
                 int32_t pushConstantBinding);
    ~GpuProgramVK() override;

    bool IsEmpty() const { return m_IsEmpty; }
    VkDevice GetDevice() const { return m_Device; }
    VkShaderModule GetModule(int stage) const { return m_Modules[stage]; }
    uint32_t GetFlags() const { return m_Flags; }
    int32_t GetPushConstantBinding() const { return m_PushConstantBinding; }
    // The five stage records in stage order (an absent stage has a null
    // module); null for the empty program.
    const VkPipelineShaderStageCreateInfo* GetStages() const { return m_Stages; }

private:
    VkDevice m_Device = nullptr;
    bool m_IsEmpty = true;
    VkShaderModule m_Modules[kVKProgramStageCount] = {};
    VkPipelineShaderStageCreateInfo* m_Stages = nullptr;
    uint32_t m_Flags = 0;
    int32_t m_PushConstantBinding = -1;
};

// Builds the program on `device`; `record` (may be null) receives the
// program's own copy of the parameter layout as its replacement layout, and
// its input bindings become the program's texture units.
GpuProgramVK* CreateGpuProgramVK(const void* blob, size_t size, GpuProgramCreationRecord* record, VkDevice device,
                                 const GraphicsCaps& caps);
// Deletes a program CreateGpuProgramVK made.
void DeleteGpuProgramVK(GpuProgramVK* program);

// The factory of the Vulkan program class (programs on the published
// program device, with the current capabilities).
void InstallVulkanGpuProgramFactory();
void UninstallVulkanGpuProgramFactory();
