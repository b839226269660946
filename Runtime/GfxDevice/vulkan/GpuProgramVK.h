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
#include <string>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/vulkan/expression/Expression.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/VKProgramResources.h"

class GpuProgramParamLayout;
struct GraphicsCaps;
struct VkPipelineShaderStageCreateInfo;
struct VKProgramSpecialization;
class ConstantBufferSet;
class GfxDeviceVKBase;

constexpr size_t kVKProgramHeaderSize = 44;
constexpr int kVKProgramStageCount = 5;
constexpr uint32_t kVKProgramFlagClipDistance = 1u << 2;

// Every parameter of a Vulkan program's layout carries a packed binding word:
// bits 0-15 the binding (an expression parameter: its expression number),
// 16-22 the descriptor set, 23-24 non-zero for a texel buffer, 25 a storage
// buffer, 26-30 the stages that use it (vertex, fragment, tessellation
// control, tessellation evaluation, geometry).
constexpr int kVKMaxDescriptorSets = 4;
constexpr int kVKMaxSetBindings = 16;
constexpr int kVKDescriptorTypeCount = 11;
constexpr int kVKMaxBufferBindings = 8;

inline uint32_t VKBindingNumber(uint32_t word)
{
    return word & 0xFFFFu;
}
inline uint32_t VKBindingSet(uint32_t word)
{
    return (word >> 16) & 0x7Fu;
}
inline bool VKBindingIsTexelBuffer(uint32_t word)
{
    return ((word >> 23) & 3u) != 0;
}
inline bool VKBindingIsStorageBuffer(uint32_t word)
{
    return ((word >> 25) & 1u) != 0;
}
// VkShaderStageFlags of the word's stage bits; compute when none is set.
uint32_t VKBindingStageFlags(uint32_t word);

// The packed parameters' texture bindings hold a 16-bit texture unit and a
// 16-bit sampler unit; a Vulkan program's layout (its replacement copy)
// keeps the low half of each texture's binding word in the unit and the high
// half in the sampler unit (Vulkan samplers come with the texture), and the
// device joins them again.
inline uint32_t VKTextureBindingWord(const TextureBinding& binding)
{
    return uint32_t(uint16_t(binding.textureUnit)) | uint32_t(uint16_t(binding.samplerUnit)) << 16;
}
void SplitVKTextureBindingWords(GpuProgramParamLayout& layout);

// One descriptor a program declares: its packed word and VkDescriptorType.
struct VKDescriptorDeclaration
{
    uint32_t word;
    int32_t type;
};

// The per-set tables of a program's descriptors.
struct VKProgramSetTables
{
    int32_t bindingTypes[kVKMaxDescriptorSets][kVKMaxSetBindings]; // VkDescriptorType or -1
    uint32_t descriptorCounts[kVKMaxDescriptorSets][kVKDescriptorTypeCount];
    uint32_t maxBinding[kVKMaxDescriptorSets];
    uint32_t bindingCount[kVKMaxDescriptorSets];
    uint32_t setCount; // highest used set + 1
};

// Fills the tables; false (tables unusable) for a word whose binding is 16 or
// more or whose set is 4 or more, and for two descriptors on one binding.
bool BuildVKProgramSetTables(const VKDescriptorDeclaration* declarations, size_t count, VKProgramSetTables& tables);

// Expressions. Each value parameter of a program's loose (default) list is an
// expression: its name is the source text (see DecodeExpressionName), its
// word's bits 0-15 the expression number and bits 26-30 the stages whose
// specialization constant of that number holds the result. A program has at
// most kVKMaxExpressions of them.
constexpr int kVKMaxExpressions = 64;
constexpr uint32_t kVKVariableFilterSeed = 0x8f37154bu;
constexpr uint32_t kVKVariableFilterBits = 6;

// One variable the program's expressions read, and where its value lives:
// the constant buffer (index in the layout's list, -1 none) and the byte
// offset there (-1 unbound), with its ExpressionValue base type (1 bool,
// 2 int, 3 float) and component count.
struct ExpressionVariableBinding
{
    int32_t nameId = -1;
    int32_t constantBuffer = -1;
    int32_t offset = -1;
    int32_t variable = 0;
    int32_t valueType = 0;
    int32_t componentCount = 0;
};

// The bit of the variable filter (2^kVKVariableFilterBits bits) that a name
// id sets: XXH32 of the id's four bytes with kVKVariableFilterSeed.
uint32_t VKVariableFilterBit(int32_t nameId);

// The source text of an expression parameter from its name: "XA", "XB" and
// "XC" stand for '+', '/' and '=' (which names cannot hold), 'X' before any
// other character is dropped, then the text is standard base64 (characters
// outside the alphabet skipped, '=' ends the data).
std::string DecodeExpressionName(const char* name, size_t length);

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

class GpuProgramVK : public GpuProgram, public VKProgramResources, public VKDescriptorSetSource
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

    // Resources, filled once by SetUpProgramResources.
    const VKProgramSetTables& GetSetTables() const { return m_Sets; }
    VkDescriptorSetLayout GetSetLayout(int set) const { return m_SetLayouts[set]; }
    VkPipelineLayout GetPipelineLayout() const { return m_PipelineLayout; }
    int32_t GetPushConstantBuffer() const { return m_PushConstantBuffer; }
    uint32_t GetPushConstantSize() const { return m_PushConstantSize; }
    uint32_t GetBufferBinding(int bindIndex) const { return m_BufferBindings[bindIndex]; }
    uint32_t GetTextureUnitMask() const { return m_TextureUnitMask; }
    // The constant buffers' sizes, each rounded up to the device's uniform
    // buffer offset alignment.
    uint32_t GetConstantBufferBytes() const { return m_ConstantBufferBytes; }

    // Expressions, by expression number (a parse failure stays, evaluating to
    // nothing), the stages' masks of expression numbers, one 32-bit
    // specialization constant per expression, and the variables they read.
    size_t GetExpressionCount() const { return m_Expressions.size(); }
    const Expression* GetExpression(size_t number) const { return m_Expressions[number]; }
    uint64_t GetStageExpressionMask(int stage) const { return m_StageExpressionMasks[stage]; }
    const dynamic_array<uint32_t>& GetSpecializationData() const { return m_SpecializationData; }
    // Constant j becomes 1 for each set bit j of the mask, the others 0 (only
    // while one of the program's pipelines is made, under its table's lock).
    void SetSpecializationMask(uint64_t mask);
    // Applies packed parameter values (GpuProgramParamLayout.h) of `layout`:
    // the value sections into `set`, the textures and compute buffers to
    // `device` (the calling thread's Vulkan device when null); then evaluates
    // every expression against the variables' current bytes in `set`: bit j
    // of `mask` is set when the first byte of expression j's result is not
    // zero. Sections cut short stop the walk.
    void EvaluateExpressions(const GpuProgramParamLayout& layout, ConstantBufferSet& set, const uint8_t* values,
                             size_t size, uint64_t& mask, GfxDeviceVKBase* device = nullptr) const;
    const ExpressionVariableNames& GetVariableNames() const { return m_VariableNames; }
    const dynamic_array<ExpressionVariableBinding>& GetVariables() const { return m_Variables; }
    bool VariableFilterHas(int32_t nameId) const
    {
        const uint32_t bit = VKVariableFilterBit(nameId);
        return ((m_VariableFilter[bit >> 5] >> (bit & 31)) & 1u) != 0;
    }
    // Derives the descriptors from the program's layout (constant buffers,
    // buffers, textures, random-write targets) and creates the set layouts
    // (an empty one for each unused set below the highest) and the pipeline
    // layout; a constant buffer on the push-constant binding becomes the push
    // range instead of a descriptor. False when a word does not fit the set
    // tables, a random-write bind index is 8 or more, or a layout cannot be
    // created; the program is then unusable.
    // Before the descriptors: the expressions (parsed with one variable
    // table), their stage masks and specialization records, and the
    // variables' places in the constant buffers. Also false for more than
    // kVKMaxExpressions expressions, an expression number outside the list or
    // used twice, and a variable whose constant-buffer parameter has a value
    // type the expressions cannot read (3, 4 or unknown).
    // `constantBufferAlignment` is the device's uniform buffer offset
    // alignment.
    bool SetUpProgramResources(const GpuProgramParamLayout& layout, uint32_t constantBufferAlignment = 256);
    // The descriptor set of set `set` for `key`, from the program's cache
    // and pools; null for a set the program does not use.
    VkDescriptorSet GetDescriptorSet(int set, const DescriptorSetKey& key) override;
    // The pipelines made for the program (destroyed with it).
    VKPipelineTable& GetPipelines() { return m_Pipelines; }

private:
    VkDevice m_Device = nullptr;
    bool m_IsEmpty = true;
    VkShaderModule m_Modules[kVKProgramStageCount] = {};
    VkPipelineShaderStageCreateInfo* m_Stages = nullptr;
    uint32_t m_Flags = 0;
    int32_t m_PushConstantBinding = -1;
    int32_t m_PushConstantBuffer = -1;
    uint32_t m_PushConstantSize = 0;
    VKProgramSetTables m_Sets = {};
    VkDescriptorSetLayout m_SetLayouts[kVKMaxDescriptorSets] = {};
    VkPipelineLayout m_PipelineLayout = nullptr;
    uint32_t m_BufferBindings[kVKMaxBufferBindings] = {};
    uint32_t m_TextureUnitMask = 0;
    uint32_t m_ConstantBufferBytes = 0;

    bool SetUpExpressions(const GpuProgramParamLayout& layout);
    bool BindExpressionVariables(const GpuProgramParamLayout& layout);
    dynamic_array<Expression*> m_Expressions;
    dynamic_array<uint32_t> m_SpecializationData;
    uint64_t m_StageExpressionMasks[kVKProgramStageCount] = {};
    ExpressionVariableNames m_VariableNames;
    dynamic_array<ExpressionVariableBinding> m_Variables;
    uint32_t m_VariableFilter[(1u << kVKVariableFilterBits) / 32] = {};
    VKProgramSpecialization* m_Specialization = nullptr;
    VKPipelineTable m_Pipelines;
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
