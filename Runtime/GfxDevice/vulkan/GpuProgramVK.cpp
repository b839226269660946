/*
 * Turns a program blob into Vulkan shader modules, specialization data, descriptor set layouts and
 * a pipeline layout. CreateGpuProgramVK drives the work: it decodes the stages, checks them
 * against the device's features, creates the modules and hands them to a GpuProgramVK, whose
 * SetUpProgramResources derives the rest from the parameter layout. The packed 32-bit binding word
 * ties the steps together, since it carries binding number, set and stage bits, so it may be split
 * into texture and sampler units only after the set-up has read it. At draw time
 * EvaluateExpressions consumes a value stream and yields a bit mask, and SetSpecializationMask
 * writes such a mask into the specialization data. A failed set-up leaves a partly filled program,
 * which the destructor can release because it tests the handles and pointers first.
 */
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKBase64.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKPipelines.h"
#include "Runtime/GfxDevice/vulkan/VKPushConstantRewrite.h"

using namespace vkapi;

namespace
{
constexpr int32_t kTextureDimensionCubeArray = 6;
// Indexed by stage number, in the same order as the stage tests in NeedsMissingFeature and the
// stage bits from 26 up in a binding word. Reordering the entries would attach modules to the
// wrong stages.
constexpr VkShaderStageFlagBits kStageBits[kVKProgramStageCount] = {
    VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
    VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

// The caller owns the returned module. A null handle stands for failure, so callers need not see
// the VkResult.
VkShaderModule CreateModule(VkDevice device, const dynamic_array<uint32_t>& words)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, while the array counts 32-bit words: 100 words give 400.
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

// Stages 2 and 3 are the two tessellation stages and 4 is geometry. Vertex and fragment need no
// optional feature, so they fall through to false.
bool NeedsMissingFeature(int stage, const GraphicsCaps& caps)
{
    if (stage == 2 || stage == 3)
        return !caps.vkTessellationShaders;
    if (stage == 4)
        return !caps.vkGeometryShaders;
    return false;
}

// The push-constant space of the context's device (the least any device has
// without one).
uint32_t MaxPushConstantsSize()
{
    const VKContext& context = GetVKContext();
    if (context.physicalDevice == VK_NULL_HANDLE)
        return 128;
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    return properties.limits.maxPushConstantsSize;
}

// The expression value type of a layout parameter's value type (0 float,
// 1 int, 2 bool, 5 int); 0 for the types expressions cannot read.
int32_t ExpressionValueTypeOf(int32_t parameterType)
{
    switch (parameterType)
    {
    case 0:
        return 3;
    case 1:
    case 5:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

// Adapts CreateGpuProgramVK to the factory's signature. The program class and the integer are
// ignored, and the untyped output must point to a GpuProgramCreationRecord or be null.
GpuProgram* CreateVulkanProgram(GpuProgramClass, int32_t, const void* source, size_t size, void* output)
{
    return CreateGpuProgramVK(source, size, static_cast<GpuProgramCreationRecord*>(output), GetVulkanProgramDevice(),
                              GetGraphicsCaps());
}
} // namespace

// The specialization records of the five stages: constant j of a stage at
// byte 4 j of the program's specialization data.
struct VKProgramSpecialization
{
    VkSpecializationInfo infos[kVKProgramStageCount];
    VkSpecializationMapEntry entries[kVKProgramStageCount][kVKMaxExpressions];
};

// Keeps the low kVKVariableFilterBits bits of the hash. Different names can share a bit, so a set
// bit means only that a name may be present and must be followed by a real comparison.
uint32_t VKVariableFilterBit(int32_t nameId)
{
    return XXH32(&nameId, sizeof(nameId), kVKVariableFilterSeed) & ((1u << kVKVariableFilterBits) - 1);
}

// Undoes an escaping that lets Base64 text live in a property name, then decodes it. X is the
// escape character: XA, XB and XC give plus, slash and equals, and X before another character
// gives that character, so abXBcd becomes ab/cd and XX becomes X. A null name yields an empty
// string.
std::string DecodeExpressionName(const char* name, size_t length)
{
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; name != nullptr && i < length; ++i)
    {
        // An X at the very end has no partner and is dropped; testing for it here also keeps the
        // ++i below inside the name.
        if (name[i] != 'X' || i + 1 == length)
        {
            if (name[i] != 'X')
                escaped.push_back(name[i]);
            continue;
        }
        const char next = name[++i];
        escaped.push_back(next == 'A' ? '+' : next == 'B' ? '/' : next == 'C' ? '=' : next);
    }
    // Upper bound for the decoded length: three bytes per group of four characters, plus three for
    // a partial group. Eight characters reserve 9 bytes and ten also reserve 9; the resize then
    // cuts the string to what was decoded.
    std::string decoded(escaped.size() / 4 * 3 + 3, '\0');
    decoded.resize(
        DecodeBase64(escaped.data(), escaped.size(), reinterpret_cast<unsigned char*>(decoded.data()), decoded.size()));
    return decoded;
}

// Bits 26 to 30 of the word mark stages 0 to 4. For example 0x0C000000 has bits 26 and 27 set and
// gives vertex plus fragment. A word with none of the five bits belongs to a compute shader.
uint32_t VKBindingStageFlags(uint32_t word)
{
    static const uint32_t kBits[5] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                      VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
                                      VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};
    uint32_t flags = 0;
    for (int stage = 0; stage < 5; ++stage)
        if ((word >> (26 + stage)) & 1u)
            flags |= kBits[stage];
    return flags != 0 ? flags : uint32_t(VK_SHADER_STAGE_COMPUTE_BIT);
}

// Rewrites the packed word in place, so it must run once per layout and after
// SetUpProgramResources, which still needs the set and stage bits. A word of 0x00030002 becomes
// texture unit 2 and sampler unit 3, and a half of 0xFFFF becomes -1 through the signed 16-bit
// cast.
void SplitVKTextureBindingWords(GpuProgramParamLayout& layout)
{
    for (GpuProgramParamLayout::TextureParameter& texture : layout.textures)
    {
        const uint32_t word = uint32_t(texture.textureUnit);
        texture.textureUnit = int16_t(word & 0xFFFFu);
        texture.samplerUnit = int16_t(word >> 16);
    }
}

// Fills the per-set tables and refuses a declaration that is out of range or repeats a set and
// binding pair. After a false return the tables hold just the declarations before the bad one and
// must not be used.
bool BuildVKProgramSetTables(const VKDescriptorDeclaration* declarations, size_t count, VKProgramSetTables& tables)
{
    tables = {};
    // Zero is a valid VkDescriptorType, so free slots are marked with -1. The duplicate test below
    // relies on that.
    for (auto& row : tables.bindingTypes)
        for (int32_t& type : row)
            type = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t binding = VKBindingNumber(declarations[i].word);
        const uint32_t set = VKBindingSet(declarations[i].word);
        const int32_t type = declarations[i].type;
        if (binding >= kVKMaxSetBindings || set >= kVKMaxDescriptorSets || type < 0 || type >= kVKDescriptorTypeCount ||
            tables.bindingTypes[set][binding] != -1)
            return false;
        tables.bindingTypes[set][binding] = type;
        ++tables.descriptorCounts[set][type];
        ++tables.bindingCount[set];
        if (binding > tables.maxBinding[set])
            tables.maxBinding[set] = binding;
        // The count is the highest used set plus one, not the number of sets in use. If only set 2
        // has bindings, setCount is 3 and sets 0 and 1 have a binding count of 0.
        if (set + 1 > tables.setCount)
            tables.setCount = set + 1;
    }
    return true;
}

// Separates a blob that is null or shorter than the header, which is a legitimate empty program,
// from one whose stages fail to decode. In the empty case the stages argument is left untouched.
VKProgramBlobResult ReadVKProgramBlob(const void* blob, size_t size, VKProgramBlobStages& stages)
{
    if (blob == nullptr || size < kVKProgramHeaderSize)
        return kVKProgramBlobEmpty;
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    std::memcpy(&stages.flags, bytes, 4);
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        stages.words[stage].clear();
        if (!DecodeStageSPIRV(bytes, size, stage, stages.words[stage]))
        {
            // One bad stage discards the stages already decoded, so a caller cannot pick up half a
            // program.
            for (dynamic_array<uint32_t>& words : stages.words)
                words.clear_dealloc();
            return kVKProgramBlobDamaged;
        }
    }
    return kVKProgramBlobStages;
}

// The empty program: no device and no stage records. CreateGpuProgramVK returns it for an empty
// blob.
GpuProgramVK::GpuProgramVK() : VKProgramResources(nullptr) {}

// Takes over the modules, which the destructor destroys, so the caller must not destroy them after
// this point. The stage array keeps one record per stage number; an absent stage keeps its record
// with a null module.
GpuProgramVK::GpuProgramVK(VkDevice device, const VkShaderModule (&modules)[kVKProgramStageCount], uint32_t flags,
                           int32_t pushConstantBinding)
    : VKProgramResources(device), m_Device(device), m_IsEmpty(false), m_Flags(flags),
      m_PushConstantBinding(pushConstantBinding)
{
    m_Stages = static_cast<VkPipelineShaderStageCreateInfo*>(
        ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VkPipelineShaderStageCreateInfo) * kVKProgramStageCount, 8));
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        m_Modules[stage] = modules[stage];
        VkPipelineShaderStageCreateInfo& info = m_Stages[stage];
        // The memory comes raw from the allocator. Clearing it also leaves pSpecializationInfo
        // null until SetUpExpressions finds that the stage uses expressions.
        info = {};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = kStageBits[stage];
        info.module = modules[stage];
        info.pName = "main";
    }
}

// Releases the pipelines before the layouts they were built with. Members are tested before
// release because the set-up may have stopped at any step, or never run for an empty program.
GpuProgramVK::~GpuProgramVK()
{
    for (Expression* expression : m_Expressions)
        if (expression != nullptr)
            ORVEX_DELETE(expression, kMemGfxDevice);
    if (m_Specialization != nullptr)
        ORVEX_FREE(kMemGfxDevice, m_Specialization);
    DestroyAllPipelines(m_Pipelines, m_Device);
    if (m_PipelineLayout != VK_NULL_HANDLE)
        vkDestroyPipelineLayout(m_Device, m_PipelineLayout, nullptr);
    for (VkDescriptorSetLayout& setLayout : m_SetLayouts)
    {
        if (setLayout != VK_NULL_HANDLE)
        {
            // Listeners are told while the handle still exists. After the destroy call the driver
            // may hand out the same value for a new layout, and state keyed by the old one would
            // then match wrongly.
            VKResourceListeners::Raise(kVKEventSetLayoutDestroyed, reinterpret_cast<uint64_t>(setLayout));
            vkDestroyDescriptorSetLayout(m_Device, setLayout, nullptr);
        }
        setLayout = VK_NULL_HANDLE;
    }
    for (VkShaderModule& module : m_Modules)
    {
        if (module != VK_NULL_HANDLE)
            vkDestroyShaderModule(m_Device, module, nullptr);
        module = VK_NULL_HANDLE;
    }
    if (m_Stages != nullptr)
        ORVEX_FREE(kMemGfxDevice, m_Stages);
}

// The negative test must come before the cast to unsigned. A set below setCount has a layout even
// if it has no bindings, because SetUpProgramResources creates one for the gaps too.
VkDescriptorSet GpuProgramVK::GetDescriptorSet(int set, const DescriptorSetKey& key)
{
    if (set < 0 || uint32_t(set) >= m_Sets.setCount)
        return VK_NULL_HANDLE;
    return VKProgramResources::GetDescriptorSet(set, m_SetLayouts[set], m_Sets.descriptorCounts[set], key);
}

// Writes in place and keeps the array's size, because the stage records point straight at this
// storage. Mask 5 with three constants stores 1, 0, 1. Vulkan reads the data while creating a
// pipeline, so the mask has to be set before that call.
void GpuProgramVK::SetSpecializationMask(uint64_t mask)
{
    for (size_t j = 0; j < m_SpecializationData.size(); ++j)
        m_SpecializationData[j] = (mask >> j) & 1u;
}

// Reads the stream strictly in order: loose values, one section per constant buffer in layout
// order, textures, then buffers. A null position means that reading has stopped, and the later
// parts are skipped; the expressions are still evaluated from what the constant buffers hold. The
// result goes into mask and leaves the program unchanged.
void GpuProgramVK::EvaluateExpressions(const GpuProgramParamLayout& layout, ConstantBufferSet& set,
                                       const uint8_t* values, size_t size, uint64_t& mask,
                                       GfxDeviceVKBase* device) const
{
    if (device == nullptr)
        device = GetCurrentGfxDeviceVK();
    const uint8_t* position = values;
    const uint8_t* const end = values != nullptr ? values + size : nullptr;
    if (position != nullptr)
        position = ApplyValueSection(set, -1, layout.values, position, end);
    for (size_t i = 0; i < layout.constantBuffers.size() && position != nullptr; ++i)
        position = ApplyValueSection(set, int32_t(i), layout.constantBuffers[i].list, position, end);
    // Textures: a count, then 12-byte bindings.
    uint32_t textureCount = 0;
    if (position != nullptr && end - position >= 4)
    {
        std::memcpy(&textureCount, position, 4);
        position += 4;
        // The product is taken in 64 bits, so a huge count cannot wrap around and pass the test.
        if (uint64_t(end - position) < uint64_t(textureCount) * sizeof(TextureBinding))
            position = nullptr;
        else if (textureCount != 0)
        {
            dynamic_array<TextureBinding> bindings(kMemTempAlloc);
            bindings.resize_uninitialized(textureCount);
            // Copied into a typed array first, since the stream gives no alignment guarantee for
            // the bindings.
            std::memcpy(bindings.data(), position, textureCount * sizeof(TextureBinding));
            device->SetTextures(0, int32_t(textureCount), bindings.data());
            position += textureCount * sizeof(TextureBinding);
        }
    }
    // Buffers: (position, 64-bit value) pairs ended by -1.
    while (position != nullptr && end - position >= 4)
    {
        int32_t index;
        std::memcpy(&index, position, 4);
        position += 4;
        if (index == -1)
            break;
        uint64_t value;
        // A pair needs 8 more bytes for its value and an index that exists in the layout;
        // otherwise the loop stops and the pairs bound so far stay bound.
        if (end - position < 8 || index < 0 || size_t(index) >= layout.buffers.size())
            break;
        std::memcpy(&value, position, 8);
        position += 8;
        device->BindComputeBufferForDraw(uint32_t(layout.buffers[index].bindIndex), ComputeBufferID(value));
    }

    ExpressionVariableValues variables(kMemTempAlloc);
    variables.resize_initialized(m_VariableNames.size());
    for (const ExpressionVariableBinding& binding : m_Variables)
    {
        // A binding whose constantBuffer is -1 was found in no constant buffer, so its variable
        // keeps its initial value.
        if (binding.constantBuffer == -1 || binding.variable < 0 || size_t(binding.variable) >= variables.size())
            continue;
        ExpressionValue& value = variables[binding.variable];
        value = ExpressionValue();
        value.baseType = binding.valueType;
        value.count = uint32_t(std::clamp(binding.componentCount, 0, 4));
        const uint8_t* bytes = set.GetBytes(binding.constantBuffer);
        const size_t length = 4 * value.count;
        // The value is copied only when it lies wholly inside the buffer. Three components at
        // offset 244 of a 256-byte buffer end at 256 and fit, while offset 248 would end at 260
        // and leaves the slots at their defaults.
        if (bytes != nullptr && binding.offset >= 0 &&
            size_t(binding.offset) + length <= set.Get(size_t(binding.constantBuffer)).size)
            std::memcpy(value.slots, bytes + binding.offset, length);
    }
    mask = 0;
    for (size_t j = 0; j < m_Expressions.size(); ++j)
    {
        if (m_Expressions[j] == nullptr)
            continue;
        ExpressionValue result;
        m_Expressions[j]->Evaluate(result, variables);
        // Truth is read from the low byte of the first slot. Bit j of the mask stands for
        // expression j, the same numbering the specialization constants use.
        if ((result.slots[0] & 0xFFu) != 0)
            mask |= uint64_t(1) << j;
    }
}

// Builds one expression per loose layout value, whose property name carries the encoded text. It
// then records the variables the expressions mention and links the stages to their constants. On
// false, the expressions made so far belong to the program and go with it.
bool GpuProgramVK::SetUpExpressions(const GpuProgramParamLayout& layout)
{
    const dynamic_array<ValueParameter>& parameters = layout.values.values;
    const size_t count = parameters.size();
    if (count > size_t(kVKMaxExpressions))
        return false;
    m_Expressions.resize_initialized(count);
    m_SpecializationData.resize_initialized(count);
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    for (const ValueParameter& parameter : parameters)
    {
        const uint32_t word = uint32_t(parameter.index);
        const uint32_t number = VKBindingNumber(word);
        // Numbers must be below count and unique. With exactly count parameters, passing this test
        // for all of them means that no slot stays null.
        if (number >= count || m_Expressions[number] != nullptr)
            return false;
        const char* name = hooks.shaderPropertyNameText(parameter.name);
        const std::string text = DecodeExpressionName(name, name != nullptr ? std::strlen(name) : 0);
        Expression* expression = ORVEX_NEW_ALIGNED(Expression, kMemGfxDevice, 16,
                                                   CoreString(text.data(), text.size(), kMemUtility), kMemUtility);
        m_Expressions[number] = expression;
        // A text that does not parse stays: it evaluates to nothing.
        expression->Parse(m_VariableNames, nullptr);
        // The same stage bits as in binding words; an expression can serve several stages at once.
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
            if ((word >> (26 + stage)) & 1u)
                m_StageExpressionMasks[stage] |= uint64_t(1) << number;
    }
    for (size_t v = 0; v < m_VariableNames.size(); ++v)
    {
        ExpressionVariableBinding binding;
        binding.nameId = hooks.internShaderPropertyName(m_VariableNames[v].c_str());
        binding.variable = int32_t(v);
        m_Variables.push_back(binding);
        const uint32_t bit = VKVariableFilterBit(binding.nameId);
        // Sets one bit in an array of 32-bit words: filter bit 37 is word 1, bit 5.
        // BindExpressionVariables uses the filter to skip names without searching the variables.
        m_VariableFilter[bit >> 5] |= 1u << (bit & 31);
    }
    if (count == 0 || m_Stages == nullptr)
        return true;
    m_Specialization = static_cast<VKProgramSpecialization*>(
        ORVEX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKProgramSpecialization), 8));
    *m_Specialization = {};
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        const uint64_t mask = m_StageExpressionMasks[stage];
        if (mask == 0)
            continue;
        VkSpecializationInfo& info = m_Specialization->infos[stage];
        VkSpecializationMapEntry* entries = m_Specialization->entries[stage];
        // Adds entries only for the constants this stage uses, though the data block is common to
        // the stages. With three expressions and stage mask 5, the entries are constant 0 at byte
        // 0 and constant 2 at byte 8, and dataSize is 12.
        for (uint32_t j = 0; j < kVKMaxExpressions; ++j)
            if ((mask >> j) & 1u)
                entries[info.mapEntryCount++] = {j, 4 * j, 4};
        info.pMapEntries = entries;
        info.dataSize = 4 * count;
        // The pointer stays valid only while m_SpecializationData is not resized, so its size is
        // fixed at the top of this method.
        info.pData = m_SpecializationData.data();
        m_Stages[stage].pSpecializationInfo = &info;
    }
    return true;
}

// Finds where each expression variable lives in the constant buffers. It has to follow
// SetUpExpressions, which fills the variables and the filter. If a name occurs in several buffers,
// the last one wins, as a later match overwrites the earlier.
bool GpuProgramVK::BindExpressionVariables(const GpuProgramParamLayout& layout)
{
    if (m_Variables.empty())
        return true;
    for (size_t i = 0; i < layout.constantBuffers.size(); ++i)
        for (const ValueParameter& parameter : layout.constantBuffers[i].list.values)
        {
            if (!VariableFilterHas(parameter.name))
                continue;
            for (ExpressionVariableBinding& binding : m_Variables)
            {
                if (binding.nameId != parameter.name)
                    continue;
                binding.valueType = ExpressionValueTypeOf(parameter.extra);
                if (binding.valueType == 0)
                    return false;
                binding.constantBuffer = int32_t(i);
                binding.offset = parameter.index;
                binding.componentCount = parameter.columns;
                break;
            }
        }
    return true;
}

// Runs in a fixed order: expressions, declarations, set tables, set layouts, pipeline layout. The
// layout must still hold packed binding words. On false, the caller has to delete the program,
// which frees whatever was created.
bool GpuProgramVK::SetUpProgramResources(const GpuProgramParamLayout& layout, uint32_t constantBufferAlignment)
{
    if (!SetUpExpressions(layout) || !BindExpressionVariables(layout))
        return false;
    dynamic_array<VKDescriptorDeclaration> declarations(kMemTempAlloc);
    // Low 23 bits of the word. Comparing through this mask ignores the stage bits, so a block
    // still matches when its layout word names further stages.
    constexpr uint32_t kBindingAndSet = 0x7FFFFFu;
    uint32_t pushStages = 0;
    const uint64_t alignment = constantBufferAlignment != 0 ? constantBufferAlignment : 1;
    uint64_t constantBytes = 0;
    for (size_t i = 0; i < layout.constantBuffers.size(); ++i)
    {
        const ConstantBufferParameter& buffer = layout.constantBuffers[i];
        const uint32_t word = uint32_t(buffer.bindIndex);
        const uint64_t size = buffer.size > 0 ? uint64_t(buffer.size) : 0;
        // Rounds each buffer up to the offset alignment: 100 bytes at an alignment of 256 count as
        // 256, and 300 as 512. The push-constant buffer is included, because the sum is taken
        // before it is singled out.
        constantBytes += (size + alignment - 1) / alignment * alignment;
        m_ConstantBufferBytes = uint32_t(std::min<uint64_t>(constantBytes, UINT32_MAX));
        if (m_PushConstantBinding != -1 &&
            (uint32_t(m_PushConstantBinding) & kBindingAndSet) == (word & kBindingAndSet))
        {
            // The layout's word replaces the one from the rewrite, since it carries the stage bits
            // needed for the push-constant range. The buffer then gets no descriptor declaration.
            m_PushConstantBinding = int32_t(word);
            m_PushConstantBuffer = int32_t(i);
            m_PushConstantSize = uint32_t(buffer.size);
            pushStages = VKBindingStageFlags(word);
            continue;
        }
        declarations.push_back({word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC});
    }
    for (const BufferParameter& buffer : layout.buffers)
    {
        const uint32_t word = uint32_t(buffer.bindIndex);
        declarations.push_back({word, VKBindingIsTexelBuffer(word) ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER
                                                                   : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER});
    }
    for (const GpuProgramParamLayout::TextureParameter& texture : layout.textures)
        declarations.push_back({uint32_t(texture.textureUnit), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER});
    for (const RandomWriteParameter& target : layout.randomWriteTargets)
    {
        const uint32_t word = uint32_t(target.bindIndex);
        const int32_t type = VKBindingIsTexelBuffer(word)     ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                             : VKBindingIsStorageBuffer(word) ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                                              : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        declarations.push_back({word, type});
        // The original index is used as an array index below, so a value outside the table rejects
        // the program.
        if (target.originalIndex < 0 || target.originalIndex >= kVKMaxBufferBindings)
            return false;
        m_BufferBindings[target.originalIndex] = word;
    }
    if (!BuildVKProgramSetTables(declarations.data(), declarations.size(), m_Sets))
        return false;

    for (uint32_t set = 0; set < m_Sets.setCount; ++set)
    {
        VkDescriptorSetLayoutBinding bindings[kVKMaxSetBindings] = {};
        uint32_t count = 0;
        // Rising binding numbers: the table has at most one entry a binding.
        for (uint32_t binding = 0; binding < kVKMaxSetBindings; ++binding)
            for (const VKDescriptorDeclaration& declaration : declarations)
                if (VKBindingSet(declaration.word) == set && VKBindingNumber(declaration.word) == binding)
                {
                    VkDescriptorSetLayoutBinding& out = bindings[count++];
                    out.binding = binding;
                    out.descriptorType = VkDescriptorType(declaration.type);
                    out.descriptorCount = 1;
                    out.stageFlags = VKBindingStageFlags(declaration.word);
                }
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = count;
        info.pBindings = count != 0 ? bindings : nullptr;
        // Also run for a set without bindings, because the pipeline layout needs a handle for
        // every set number below setCount.
        if (!ORVEX_VK_CHECK(vkCreateDescriptorSetLayout(m_Device, &info, nullptr, &m_SetLayouts[set])))
            return false;
    }

    VkPushConstantRange range = {};
    range.stageFlags = pushStages;
    range.size = m_PushConstantSize;
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = m_Sets.setCount;
    info.pSetLayouts = m_SetLayouts;
    info.pushConstantRangeCount = m_PushConstantBuffer != -1 ? 1 : 0;
    info.pPushConstantRanges = m_PushConstantBuffer != -1 ? &range : nullptr;
    if (!ORVEX_VK_CHECK(vkCreatePipelineLayout(m_Device, &info, nullptr, &m_PipelineLayout)))
        return false;

    // Reads m_TextureUnits, which must be filled before this method runs. Units 0 and 2 in use,
    // with the others negative, give mask 5.
    for (int unit = 0; unit < 8; ++unit)
        if (m_TextureUnits[unit] >= 0)
            m_TextureUnitMask |= 1u << unit;
    return true;
}

// Returns an empty program for an empty blob and null on failure. With a record, it works on a
// copy of the layout, leaves the source layout as it was and passes the copy on through
// replacementLayout.
GpuProgramVK* CreateGpuProgramVK(const void* blob, size_t size, GpuProgramCreationRecord* record, VkDevice device,
                                 const GraphicsCaps& caps)
{
    VKProgramBlobStages stages;
    const VKProgramBlobResult read = ReadVKProgramBlob(blob, size, stages);
    if (read == kVKProgramBlobEmpty)
        return ORVEX_NEW(GpuProgramVK, kMemGfxDevice);

    if (record != nullptr && record->layout != nullptr && !caps.supportsCubemapArrayTextures)
        for (const GpuProgramParamLayout::TextureParameter& texture : record->layout->textures)
            if (texture.dimension == kTextureDimensionCubeArray)
                return nullptr;
    // Like the cube array test above, this turns the program down before any Vulkan object exists,
    // so there is nothing to release and no error is logged.
    if ((stages.flags & kVKProgramFlagClipDistance) != 0 && !caps.vkClipDistance)
        return nullptr;

    VkShaderModule modules[kVKProgramStageCount] = {};
    int32_t pushConstantBinding = -1;
    bool failed = read != kVKProgramBlobStages || device == VK_NULL_HANDLE;
    for (int stage = 0; stage < kVKProgramStageCount && !failed; ++stage)
    {
        if (stages.words[stage].empty())
            continue;
        // On the devices that ask for it, the fragment stage's first fitting
        // uniform block is read from push constants.
        if (stage == 1 && caps.vkVendorClass != 0)
            pushConstantBinding =
                RewriteUniformBlockToPushConstants(stages.words[stage], MaxPushConstantsSize(), nullptr);
        if (NeedsMissingFeature(stage, caps))
        {
            failed = true;
            break;
        }
        modules[stage] = CreateModule(device, stages.words[stage]);
        failed = modules[stage] == VK_NULL_HANDLE;
    }
    if (failed)
    {
        ORVEX_ERROR("Error creating GPU program");
        // No program owns the modules yet, so they are destroyed here. Once the program below
        // exists, deleting it does this.
        for (VkShaderModule module : modules)
            if (module != VK_NULL_HANDLE)
                vkDestroyShaderModule(device, module, nullptr);
        return nullptr;
    }

    GpuProgramVK* program = ORVEX_NEW(GpuProgramVK, kMemGfxDevice, device, modules, stages.flags, pushConstantBinding);
    GpuProgramParamLayout* copy = nullptr;
    if (record != nullptr)
    {
        if (record->layout != nullptr)
            copy = ORVEX_NEW(GpuProgramParamLayout, kMemShader, *record->layout);
        // Must precede SetUpProgramResources, which derives the texture unit mask from these
        // values.
        for (int unit = 0; unit < 8; ++unit)
            program->m_TextureUnits[unit] = record->inputBindings[unit];
    }
    const GpuProgramParamLayout none;
    // The fallback of 256 applies when no limits are available; it affects only the total of
    // constant buffer bytes.
    const uint32_t alignment =
        caps.vkLimits != nullptr ? uint32_t(caps.vkLimits->minUniformBufferOffsetAlignment) : 256;
    if (!program->SetUpProgramResources(copy != nullptr ? *copy : none, alignment))
    {
        ORVEX_ERROR("Error creating GPU program");
        ORVEX_DELETE(copy, kMemShader);
        DeleteGpuProgramVK(program);
        return nullptr;
    }
    if (record != nullptr)
        record->replacementLayout = copy;
    // Done last because the set-up above needed the packed words for set numbers and stage flags.
    if (copy != nullptr)
        SplitVKTextureBindingWords(*copy);
    return program;
}

void DeleteGpuProgramVK(GpuProgramVK* program)
{
    if (program != nullptr)
        ORVEX_DELETE(program, kMemGfxDevice);
}

// Registers the creation callback for Vulkan programs; UninstallVulkanGpuProgramFactory clears the
// same slot by storing null.
void InstallVulkanGpuProgramFactory()
{
    SetGpuProgramFactory(kGpuProgramVulkan, &CreateVulkanProgram);
}

void UninstallVulkanGpuProgramFactory()
{
    SetGpuProgramFactory(kGpuProgramVulkan, nullptr);
}
