/*
 * Loads a compute shader's stored variants, picks the one that fits the running device and turns
 * its kernels into device programs with tables of bindings. AwakeAfterLoad rebuilds all of this,
 * and m_Current is the index of the chosen variant, or -1 while there is none. The parameter
 * setters only write to a staging copy of the constant buffers and to per-kernel tables.
 * PrepareDispatch hands both to the device just before a dispatch, and the dirty bits of the
 * constant buffers are cleared after it. Kernel indices are the same in the stored variant and in
 * m_Kernels, so a kernel that could not be made keeps its place.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"

ORVEX_IMPLEMENT_CLASS(ComputeShader, 72)
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

namespace
{
// Device constant buffers hold at most 64 KB; a larger stored size is
// damaged data.
constexpr int32_t kMaxConstantBufferBytes = 65536;

bool IsOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Splits the level numbers of the OpenGL family: 1 to 4 are ES, and FindVariant takes 5 to 12 as
// desktop.
bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

// Asks a linked OpenGL program for its constant buffers and bind points. While it is null,
// CreateKernels still makes the programs, but the variant is left without constant buffers.
ComputeKernelReflection s_KernelReflection = nullptr;

// A name stored as text, held as a property-name identifier.
template<class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, int32_t& name, const char* key)
{
    CoreString text(kMemTempAlloc);
    if constexpr (TransferFunction::IsWriting())
    {
        // Only the text is stored. Reading looks the identifier up from it again, so the number
        // itself never reaches the data.
        FastPropertyName property;
        property.index = name;
        text = property.GetName();
    }
    transfer.Transfer(text, key);
    if constexpr (TransferFunction::IsReading())
        name = GetPropertyNameId(text.c_str());
}

// The stored lists may be longer than the fixed tables of a kernel state. CreateKernels gives such
// a kernel no program but still counts it, so the parameter setters can reach it and must stop at
// the table's end.
uint32_t SlotCount(size_t size)
{
    return static_cast<uint32_t>(std::min<size_t>(size, kComputeSlotCount));
}
} // namespace

template<class TransferFunction>
void StoredComputeBufferCounter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bindpoint, "bindpoint");
    transfer.Transfer(offset, "offset");
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    TransferPropertyName(transfer, generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(counter, "counter");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

// The order of the calls is the stored layout, so moving one changes how existing data reads.
template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");
    // The code is a run of bytes of any length; the padding brings the next field back to an
    // aligned position.
    transfer.Align();
    // Stored as an array; any stored count reads, the first three values
    // are kept (missing ones read as 0).
    dynamic_array<uint32_t> sizes(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (uint32_t value : threadGroupSize)
            sizes.push_back(value);
    transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector", kNoTransferFlags);
    // Stored sizes of 8, 8 become 8, 8, 0, and a fourth value is dropped.
    if constexpr (TransferFunction::IsReading())
        for (uint32_t i = 0; i < 3; ++i)
            threadGroupSize[i] = i < sizes.size() ? sizes[i] : 0;
}

template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferPropertyName(transfer, name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction>
void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(StoredComputeBufferCounter)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderResource)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderBuiltinSampler)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderKernel)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderParam)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderCB)
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShaderVariant)

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

// Bytes the parameter takes up in its constant buffer. A matrix uses 16 bytes for each column, so
// a 4x4 one takes 64 and an array of three takes 192. An array of scalars or vectors uses 16 bytes
// for each element, so five take 80 whatever their width. A single vector is packed at 4 bytes a
// component, so three components take 12.
int32_t ComputeShaderParam::GetByteSize() const
{
    int64_t size;
    if (rowCount > 1)
        size = (arraySize > 0 ? int64_t(arraySize) * colCount : int64_t(colCount)) * 16;
    else if (arraySize > 0)
        size = int64_t(arraySize) * 16;
    else
        size = int64_t(colCount) * 4;
    // A damaged negative column count gives 0 here, and SetValueParam then copies nothing.
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
}

// Read only by CreateKernels, so shaders that are already awake keep what they have until they
// awake again.
void SetComputeKernelReflection(ComputeKernelReflection reflection)
{
    s_KernelReflection = reflection;
}

ComputeShader::ComputeShader(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Frees memory only. The device objects are given up earlier, in CleanupBeforeDestroy.
ComputeShader::~ComputeShader()
{
    FreeKernelStates();
}

// Also runs over a shader that is already awake. DestroyKernels works from the kernel states and
// buffer handles of the last awake, not from the variants, so it still finds the right device
// objects after a reload has replaced the variants. It must come before FreeKernelStates, which
// drops those handles.
void ComputeShader::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    DestroyKernels();
    FreeKernelStates();
    if (IsGfxDevice())
        CreateKernels();
}

void ComputeShader::CleanupBeforeDestroy()
{
    DestroyKernels();
    Super::CleanupBeforeDestroy();
}

// Finds the variant for a renderer and level, or adds an empty one, so the caller always gets a
// reference. Adding may move the whole array, which ends references taken earlier. With
// kCurrentRenderer the search is loose: the device supplies the renderer and, for the OpenGL
// family, the level, and a lower level may stand in. With a named renderer of that family the
// level must match exactly.
ComputeShaderVariant& ComputeShader::FindVariant(int32_t renderer, int32_t level)
{
    const bool loose = renderer == kCurrentRenderer;
    if (loose)
    {
        renderer = GetGfxDevice().GetRenderer();
        if (IsOpenGLFamily(renderer))
            level = GetGraphicsCaps().gl.glLevel;
    }
    if (IsOpenGLFamily(renderer))
    {
        const bool es = IsESLevel(level);
        // Keeps the fallback within one kind: an ES device never takes a desktop variant, nor the
        // other way round.
        const int32_t low = es ? 1 : 5;
        const int32_t high = es ? 4 : 12;
        ComputeShaderVariant* candidate = nullptr;
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.targetRenderer != renderer)
                continue;
            // An exact level wins at once, even when a lower candidate was seen before it.
            if (variant.targetLevel == level)
                return variant;
            // The highest level below the device's own is kept. At level 9 with variants for 6, 8
            // and 11, the result is 8, as 11 asks for more than the device has.
            if (loose && variant.targetLevel >= low && variant.targetLevel <= high && variant.targetLevel < level &&
                (candidate == nullptr || variant.targetLevel > candidate->targetLevel))
                candidate = &variant;
        }
        if (candidate != nullptr)
            return *candidate;
    }
    else
    {
        // Other renderers have no levels to compare, so the first variant for the renderer is
        // taken.
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }
    // The added variant has no kernels, so a shader without a fitting variant awakes with a kernel
    // count of 0 and its kernel lookups fail.
    ComputeShaderVariant& added = m_Variants.emplace_back();
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

// Needs a device, and states already released by DestroyKernels and FreeKernelStates, since it
// overwrites their handles. Constant buffers are settled first, because each kernel's table of
// bind points is indexed by them.
void ComputeShader::CreateKernels()
{
    ComputeShaderVariant& variant = FindVariant(kCurrentRenderer, 0);
    // Kept as an index and not as a pointer, so that it still holds if the array of variants moves
    // when it grows.
    m_Current = static_cast<int32_t>(&variant - m_Variants.data());
    GfxDevice& device = GetGfxDevice();
    // The OpenGL family's constant buffers and bind points are what the
    // linked programs report: the programs are made first.
    dynamic_array<intptr_t> reflected(kMemShader);
    if (IsOpenGLFamily(device.GetRenderer()))
    {
        // The list is shared by all kernels of the variant and is rebuilt from the programs, so
        // entries that were stored or found at an earlier awake must not stay in it.
        variant.constantBuffers.clear();
        if (s_KernelReflection != nullptr)
        {
            // One entry for each kernel, so that indices match; 0 marks a program that could not
            // be made.
            reflected.resize_with_value(variant.kernels.size(), 0);
            for (size_t k = 0; k < variant.kernels.size(); ++k)
            {
                ComputeShaderKernel& kernel = variant.kernels[k];
                reflected[k] = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
                if (reflected[k] != 0)
                    s_KernelReflection(reflected[k], kernel, variant.constantBuffers, variant.resourcesResolved);
            }
            // Set after the loop, so that every kernel of this pass is reflected with the same
            // earlier value.
            variant.resourcesResolved = true;
        }
    }

    m_CBCount = static_cast<int32_t>(variant.constantBuffers.size());
    if (m_CBCount > kComputeSlotCount)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Compute shader '%s' has %d constant buffers; at most %d are supported", GetName(), m_CBCount,
                     kComputeSlotCount);
        // The tables of sizes, offsets and handles have a fixed length. With a count of 0 no later
        // loop runs past them; the kernels are still made, but without constant buffers.
        m_CBCount = 0;
    }
    for (int32_t i = 0; i < m_CBCount; ++i)
    {
        const int32_t size = variant.constantBuffers[i].byteSize;
        if (size < 0 || size > kMaxConstantBufferBytes)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Compute shader '%s' has a constant buffer of %d bytes",
                         GetName(), size);
            // One bad size turns off all constant buffers of the shader. The zero count also ends
            // this loop.
            m_CBCount = 0;
        }
    }

    // Counts the kernels that fail below too, so that an index from FindKernelIndex fits both
    // arrays.
    m_KernelCount = static_cast<int32_t>(variant.kernels.size());
    m_Kernels.resize_uninitialized(size_t(m_KernelCount));
    for (int32_t k = 0; k < m_KernelCount; ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeKernelState& state = m_Kernels[k];
        // The array was resized without initialization, so each state must be set before anything
        // reads it, including the states that are left early by the continue below.
        state = ComputeKernelState{};
        // A bind point of -1 means that this kernel does not use the constant buffer.
        std::fill(std::begin(state.cbBindPoints), std::end(state.cbBindPoints), -1);
        std::fill(std::begin(state.textureDimensions), std::end(state.textureDimensions), kTexDim2D);
        std::fill(std::begin(state.outTextureDimensions), std::end(state.outTextureDimensions), kTexDim2D);

        // Checked before the tables are filled, as each holds kComputeSlotCount entries. A refused
        // kernel keeps program 0, which PrepareDispatch turns down.
        if (kernel.textures.size() > size_t(kComputeSlotCount) ||
            kernel.builtinSamplers.size() > size_t(kComputeSlotCount) ||
            kernel.inBuffers.size() > size_t(kComputeSlotCount) || kernel.outBuffers.size() > size_t(kComputeSlotCount))
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "Compute shader '%s': kernel %d uses more than %d resources of one kind", GetName(), k,
                         kComputeSlotCount);
            // This program was made for the reflection. The state never takes it over, so
            // DestroyKernels would not find it and it has to go here.
            if (!reflected.empty() && reflected[size_t(k)] != 0)
                device.DestroyComputeProgram(reflected[size_t(k)]);
            continue;
        }
        // From here the state owns the program, and DestroyKernels destroys it.
        state.program = reflected.empty() ? device.CreateComputeProgram(kernel.code.data(), kernel.code.size())
                                          : reflected[size_t(k)];

        for (const ComputeShaderResource& cb : kernel.cbs)
            for (int32_t i = 0; i < m_CBCount; ++i)
                if (variant.constantBuffers[i].name == cb.name)
                {
                    // The position is that of the buffer in the variant, not in the kernel's own
                    // list. If the variant has buffers A and B and the kernel uses only B at bind
                    // point 0, the table starts -1, 0.
                    state.cbBindPoints[i] = cb.bindPoint;
                    break;
                }
        for (uint32_t i = 0; i < kernel.textures.size(); ++i)
            state.textureBindPoints[i] = kernel.textures[i].bindPoint;
        // Sampler in the upper 16 bits, bind point in the lower: sampler 3 at bind point 2 becomes
        // 0x00030002. The bind point must fit in 16 bits, or it would run into the sampler.
        for (uint32_t i = 0; i < kernel.builtinSamplers.size(); ++i)
            state.samplers[i] =
                (uint32_t(kernel.builtinSamplers[i].sampler) << 16) | uint32_t(kernel.builtinSamplers[i].bindPoint);
        for (uint32_t i = 0; i < kernel.inBuffers.size(); ++i)
        {
            state.inBufferBindPoints[i] = kernel.inBuffers[i].bindPoint;
            state.inBufferCounters[i] = kernel.inBuffers[i].counter;
        }
        for (uint32_t i = 0; i < kernel.outBuffers.size(); ++i)
        {
            // An output starts as a buffer. SetTextureParam sets the texture bit when a texture is
            // put there.
            state.outBindPoints[i] = uint32_t(kernel.outBuffers[i].bindPoint) & ~kComputeBindPointTextureBit;
            state.outCounters[i] = kernel.outBuffers[i].counter;
        }
        // The device learns what the kernel binds where (Vulkan makes the
        // kernel's set layouts from it).
        if (state.program != 0)
        {
            ComputeKernelResources resources;
            // The shader's count and not the kernel's, because the table of bind points has an
            // entry for each of the shader's buffers.
            resources.cbCount = m_CBCount;
            resources.cbBindPoints = state.cbBindPoints;
            resources.textureCount = int32_t(kernel.textures.size());
            resources.textureBindPoints = state.textureBindPoints;
            resources.inBufferCount = int32_t(kernel.inBuffers.size());
            resources.inBufferBindPoints = state.inBufferBindPoints;
            resources.outCount = int32_t(kernel.outBuffers.size());
            resources.outBindPoints = state.outBindPoints;
            resources.outCounters = state.outCounters;
            device.QueryComputeProgramInfo(state.program, resources);
        }
    }

    m_DirtyMask = 0;
    uint32_t offset = 0;
    // Buffers lie end to end in the staging copy: sizes of 64, 32 and 16 give offsets 0, 64 and 96
    // and a copy of 112 bytes.
    for (int32_t i = 0; i < m_CBCount; ++i)
    {
        m_CBOffsets[i] = offset;
        m_CBSizes[i] = uint32_t(variant.constantBuffers[i].byteSize);
        offset += m_CBSizes[i];
    }
    // Emptied first, so that the resize fills every byte with zero and a parameter that was never
    // set reads as 0.
    m_Staging.clear();
    m_Staging.resize_with_value(size_t(offset), 0);
    if (m_CBCount > 0)
        device.CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBIds);
}

// Gives up the device objects but leaves the kernel states and the staging copy to
// FreeKernelStates.
void ComputeShader::DestroyKernels()
{
    // Nothing was made without a device (never awake, or after shutdown).
    if (m_Current < 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int32_t k = 0; k < m_KernelCount; ++k)
        if (m_Kernels[k].program != 0)
            device.DestroyComputeProgram(m_Kernels[k].program);
    // Needs the count from creation, so the count is reset only after this call.
    if (m_CBCount > 0)
        device.DestroyComputeConstantBuffers(m_CBCount, m_CBIds);
    std::fill(std::begin(m_CBIds), std::end(m_CBIds), nullptr);
    m_CBCount = 0;
}

// Makes no device call. It drops the program handles, so DestroyKernels has to run first wherever
// a device exists. Setting m_Current to -1 makes the lookups and setters treat the shader as not
// awake.
void ComputeShader::FreeKernelStates()
{
    m_Kernels.clear_dealloc();
    m_KernelCount = 0;
    m_Staging.clear_dealloc();
    m_DirtyMask = 0;
    m_CBCount = 0;
    m_Current = -1;
}

// Compares identifiers, not text. Of two kernels with one name the first is found.
int32_t ComputeShader::FindKernelIndex(int32_t name) const
{
    if (m_Current < 0)
        return -1;
    const ComputeShaderVariant& variant = m_Variants[m_Current];
    for (int32_t k = 0; k < static_cast<int32_t>(variant.kernels.size()); ++k)
        if (variant.kernels[k].name == name)
            return k;
    return -1;
}

// Reports a missing kernel as an error; HasKernel asks the same question silently.
int32_t ComputeShader::FindKernel(int32_t name) const
{
    const int32_t kernel = FindKernelIndex(name);
    if (kernel < 0)
    {
        FastPropertyName property;
        property.index = name;
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Kernel '%s' not found", property.GetName());
    }
    return kernel;
}

bool ComputeShader::HasKernel(int32_t name) const
{
    return FindKernelIndex(name) >= 0;
}

bool ComputeShader::GetKernelThreadGroupSizes(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z) const
{
    // On failure the three outputs are left as they were. The check also covers a shader that is
    // not awake, whose kernel count is 0, so m_Current is valid below.
    if (kernel < 0 || kernel >= m_KernelCount)
        return false;
    const uint32_t* size = m_Variants[m_Current].kernels[kernel].threadGroupSize;
    x = size[0];
    y = size[1];
    z = size[2];
    return true;
}

// The pointer goes into m_Kernels and holds only until the shader awakes again or is destroyed.
const ComputeKernelState* ComputeShader::GetKernelState(int32_t kernel) const
{
    return kernel >= 0 && kernel < m_KernelCount ? &m_Kernels[kernel] : nullptr;
}

// Writes to the staging copy only; the device gets the bytes at the next PrepareDispatch. The
// first parameter with the name is taken and the search ends. The result is true even when the
// name is unknown or the shader is not awake.
bool ComputeShader::SetValueParam(int32_t name, int32_t byteCount, const void* data)
{
    if (m_Current < 0 || data == nullptr)
        return true;
    const ComputeShaderVariant& variant = m_Variants[m_Current];
    for (int32_t i = 0; i < m_CBCount; ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[i].params)
        {
            if (param.name != name)
                continue;
            // Kept inside the buffer: a stored offset may be anything.
            if (param.offset >= 0 && param.offset < int32_t(m_CBSizes[i]))
            {
                // The copy is the smallest of the parameter's size, the caller's bytes and the
                // room left. In a buffer of 64 bytes, a 16-byte parameter at offset 56 gets only 8
                // bytes, so the next buffer's data is not overwritten.
                const int32_t room = int32_t(m_CBSizes[i]) - param.offset;
                const int32_t bytes = std::min({param.GetByteSize(), byteCount, room});
                if (bytes > 0)
                    std::memcpy(m_Staging.data() + m_CBOffsets[i] + param.offset, data, size_t(bytes));
            }
            // The remainder keeps the shift below 32, the width of the mask.
            m_DirtyMask |= 1u << (i % 32);
            return true;
        }
    return true;
}

bool ComputeShader::SetTextureParam(int32_t kernel, int32_t name, TextureID texture, int32_t dimension)
{
    if (kernel < 0 || kernel >= m_KernelCount)
        return false;
    const ComputeShaderKernel& record = m_Variants[m_Current].kernels[kernel];
    ComputeKernelState& state = m_Kernels[kernel];
    // Goes on after a match, so every input slot with this name gets the texture. The search
    // through the outputs below stops at the first.
    for (uint32_t i = 0; i < SlotCount(record.textures.size()); ++i)
        if (record.textures[i].name == name)
        {
            state.textureIds[i] = texture;
            state.textureDimensions[i] = dimension;
        }
    for (uint32_t j = 0; j < SlotCount(record.outBuffers.size()); ++j)
        if (record.outBuffers[j].name == name)
        {
            state.outTextureIds[j] = texture;
            // Marks the slot as a texture, while SetBufferParam clears the bit. Both identifiers
            // stay stored, and the setter called last decides which kind the slot is.
            state.outBindPoints[j] |= kComputeBindPointTextureBit;
            state.outTextureDimensions[j] = dimension;
            break;
        }
    return true;
}

// Unlike SetTextureParam, it reports a bad kernel index. An unknown name is passed over, and the
// result is still true.
bool ComputeShader::SetBufferParam(int32_t kernel, int32_t name, ComputeBufferID buffer)
{
    ORVEX_REPORT_RETURN(kernel >= 0 && kernel < m_KernelCount, kLogModeError, GetInstanceID(), false,
                        "Kernel index (%i) out of range", kernel);
    const ComputeShaderKernel& record = m_Variants[m_Current].kernels[kernel];
    ComputeKernelState& state = m_Kernels[kernel];
    for (uint32_t i = 0; i < SlotCount(record.inBuffers.size()); ++i)
        if (record.inBuffers[i].name == name)
        {
            state.inBufferIds[i] = buffer;
            break;
        }
    for (uint32_t j = 0; j < SlotCount(record.outBuffers.size()); ++j)
        if (record.outBuffers[j].name == name)
        {
            state.outBufferIds[j] = buffer;
            state.outBindPoints[j] &= ~kComputeBindPointTextureBit;
            break;
        }
    return true;
}

// Checks that the kernel can run, then gives the device its constant buffers and resources. The
// dispatch has to follow directly, since another kernel's preparation would replace these
// bindings. Nothing is sent when a check fails.
bool ComputeShader::PrepareDispatch(int32_t kernel)
{
    ORVEX_REPORT_RETURN(GetGraphicsCaps().supportsComputeShaders, kLogModeError, GetInstanceID(), false,
                        "Platform does not support compute shaders");
    ORVEX_REPORT_RETURN(kernel >= 0 && kernel < m_KernelCount, kLogModeError, GetInstanceID(), false,
                        "Kernel index (%i) out of range", kernel);
    ComputeKernelState& state = m_Kernels[kernel];
    ORVEX_REPORT_RETURN(state.program != 0, kLogModeError, GetInstanceID(), false, "Kernel at index (%i) is invalid",
                        kernel);
    GfxDevice& device = GetGfxDevice();
    ComputeConstantBufferUpdate buffers;
    buffers.count = m_CBCount;
    buffers.buffers = m_CBIds;
    // Not cleared here: the callers do that once the dispatch has been issued.
    buffers.dirtyMask = m_DirtyMask;
    buffers.dataSize = m_Staging.size();
    buffers.data = m_Staging.data();
    buffers.sizes = m_CBSizes;
    buffers.offsets = m_CBOffsets;
    buffers.bindPoints = state.cbBindPoints;
    device.UpdateComputeConstantBuffers(buffers);

    const ComputeShaderKernel& record = m_Variants[m_Current].kernels[kernel];
    ComputeResourceUpdate resources;
    // The full stored counts fit the tables here, because a kernel with more entries than slots
    // has no program and was turned away above.
    resources.textureCount = int32_t(record.textures.size());
    resources.textureIds = state.textureIds;
    resources.textureDimensions = state.textureDimensions;
    resources.textureBindPoints = state.textureBindPoints;
    resources.samplerCount = int32_t(record.builtinSamplers.size());
    resources.samplers = state.samplers;
    resources.inBufferCount = int32_t(record.inBuffers.size());
    resources.inBufferIds = state.inBufferIds;
    resources.inBufferBindPoints = state.inBufferBindPoints;
    resources.inBufferCounters = state.inBufferCounters;
    resources.outCount = int32_t(record.outBuffers.size());
    resources.outBufferIds = state.outBufferIds;
    resources.outTextureIds = state.outTextureIds;
    resources.outTextureDimensions = state.outTextureDimensions;
    resources.outBindPoints = state.outBindPoints;
    resources.outCounters = state.outCounters;
    device.UpdateComputeResources(resources);
    return true;
}

bool ComputeShader::Dispatch(int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    // Destroys what the finalizer thread has queued before any binding is made for this dispatch.
    ComputeBuffer::DestroyFinalized();
    if (!PrepareDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgram(m_Kernels[kernel].program, x, y, z);
    // Reached only after a dispatch; a refused one keeps its dirty bits for the next try.
    ClearDirtyConstantBuffers(kernel);
    return true;
}

// The group counts come from the arguments buffer, read at the given offset, instead of from the
// caller.
bool ComputeShader::DispatchIndirect(int32_t kernel, ComputeBufferID arguments, uint32_t offset)
{
    if (!PrepareDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(m_Kernels[kernel].program, arguments, offset);
    ClearDirtyConstantBuffers(kernel);
    return true;
}

void ComputeShader::ClearDirtyConstantBuffers(int32_t kernel)
{
    if (kernel < 0 || kernel >= m_KernelCount)
        return;
    // Clears only the buffers that this kernel binds. With buffers 0 and 2 dirty the mask is 5;
    // after a kernel that binds only buffer 0 it is 4, so buffer 2 is still marked for a kernel
    // that uses it.
    for (int32_t i = 0; i < m_CBCount; ++i)
        if (m_Kernels[kernel].cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << (i % 32));
}
