/*
 * Turns a finished recording into a command list that can be replayed, and writes the current
 * shader values into it before a replay. The constructor copies the command bytes and takes over
 * the patches and called lists that the recording context gathered. For each kind of value,
 * FetchValues packs the values from the device's built-ins or the caller's sheet, and ApplyValues
 * copies them to the patch offsets. The packed block has no headers, so both must walk the same
 * patch array in the same order with the same element sizes. A list owns one reference to each
 * entry of its called lists and gives it back when destroyed.
 */
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"

const float kShaderDefaultVector[4] = {1.0f, 1.0f, 1.0f, 1.0f};

namespace
{
const Matrix4x4f kIdentityMatrix;
}

namespace
{
// Bytes of one element per kind: float, vector, matrix, texture binding,
// buffer handle (as the packed values hold it).
constexpr uint32_t kPatchElementSize[kShaderPropertyKindCount] = {4, 16, 64, sizeof(TextureBinding), 8};

// The built-in tag of a name: 1 vector, 2 matrix, 3 texture; 0 for a sheet name.
uint32_t BuiltinTag(int32_t name)
{
    // The cast comes before the shift because tags 2 and 3 set the sign bit, and a signed shift
    // would smear it. A built-in name 0x80000003 gives tag 2 here and index 3 in BuiltinIndex.
    return IsBuiltinShaderPropertyId(name) ? static_cast<uint32_t>(name) >> 30 : 0u;
}
int32_t BuiltinIndex(int32_t name)
{
    // Masking off the tag leaves a value that is never negative, so callers need only test the
    // upper bound.
    return static_cast<int32_t>(static_cast<uint32_t>(name) & 0x3FFFFFFFu);
}

// Fills elements from `from` up to `count`, and nothing when they are equal. If a sheet holds 2
// floats for a patch of 4, elements 2 and 3 become zero.
void FillMissing(int32_t kind, uint8_t* out, uint32_t from, uint32_t count)
{
    for (uint32_t i = from; i < count; ++i)
    {
        uint8_t* element = out + size_t(i) * kPatchElementSize[kind];
        if (kind == kShaderPropertyVector)
            std::memcpy(element, kShaderDefaultVector, 16);
        else if (kind == kShaderPropertyMatrix)
            std::memcpy(element, kIdentityMatrix.m_Data, 64);
        else
            std::memset(element, 0, kPatchElementSize[kind]);
    }
}
} // namespace

// --- Patches ----------------------------------------------------------------

GfxDisplayListPatches::GfxDisplayListPatches(MemoryLabel label)
    : kinds{dynamic_array<GfxDisplayListPatch>(label), dynamic_array<GfxDisplayListPatch>(label),
            dynamic_array<GfxDisplayListPatch>(label), dynamic_array<GfxDisplayListPatch>(label),
            dynamic_array<GfxDisplayListPatch>(label)}
{
}

void GfxDisplayListPatches::Add(ShaderPropertyKind kind, const GfxDisplayListPatch& patch)
{
    kinds[kind].push_back(patch);
    // Only the first three kinds can cover several elements per patch; a texture or buffer patch
    // is one element, so its array size already is the total.
    if (kind < 3)
        totals[kind] += patch.count;
}

void GfxDisplayListPatches::Clear()
{
    for (dynamic_array<GfxDisplayListPatch>& list : kinds)
        list.clear_dealloc();
    totals[0] = totals[1] = totals[2] = 0;
}

// This must equal what FetchValues writes for the kind. Two vector patches with counts 3 and 1
// give 4 * 16 = 64 bytes.
uint32_t GfxDisplayListPatches::GetValueBytes(int32_t kind) const
{
    if (kind < 3)
        return totals[kind] * kPatchElementSize[kind];
    return kinds[kind].size() * kPatchElementSize[kind];
}

void GfxRecordingContext::Reset()
{
    patches.Clear();
    // After a list has been built from this context the array is empty, so references that moved
    // to the list are not released again here.
    for (GfxDisplayList* list : calledLists)
        list->Release();
    calledLists.clear_dealloc();
    hasResourceCommands = false;
    setsShaders = false;
    stages = 0;
    stencilRefBits = 0;
}

// --- The list -----------------------------------------------------------------

GfxDisplayList::GfxDisplayList(const void* bytes, uint32_t size, GfxRecordingContext& context)
    : m_Bytes(kMemDynamicArray), m_Patches(kMemGfxDevice), m_CalledLists(kMemGfxDevice),
      m_SetsShaders(context.setsShaders), m_Stages(context.stages), m_StencilRefBits(context.stencilRefBits)
{
    m_Bytes.resize_uninitialized(size);
    // An empty recording may come with a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (size != 0)
        std::memcpy(m_Bytes.data(), bytes, size);
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
        m_Patches.kinds[kind] = std::move(context.patches.kinds[kind]);
    // The totals must be copied before Clear below sets them to zero.
    std::memcpy(m_Patches.totals, context.patches.totals, sizeof(m_Patches.totals));
    m_CalledLists = std::move(context.calledLists);
    context.patches.Clear();
    context.calledLists.clear_dealloc();
}

GfxDisplayList::~GfxDisplayList()
{
    for (GfxDisplayList* list : m_CalledLists)
        list->Release();
}

void GfxDisplayList::Release()
{
    // The release half publishes this thread's writes and the acquire half lets the last owner see
    // everyone's before deleting. A caller must not touch the list after giving up its reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemGfxDevice);
}

int32_t GfxDisplayList::Call(const ShaderPropertySource* parameters)
{
    return GetGfxDevice().CallDisplayList(*this, parameters);
}

// `out` must have room for GetValueBytes(kind) bytes. A patch whose value is not found still takes
// its full space, filled with defaults.
void GfxDisplayList::FetchValues(int32_t kind, const GfxDevice& device, const ShaderPropertySource* sheet,
                                 uint8_t* out) const
{
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const uint32_t elementSize = kPatchElementSize[kind];
    for (const GfxDisplayListPatch& patch : m_Patches.kinds[kind])
    {
        const uint32_t count = kind < 3 ? patch.count : 1u;
        uint32_t copied = 0;
        const uint32_t tag = BuiltinTag(patch.name);
        const int32_t index = BuiltinIndex(patch.name);
        // A built-in name never falls back to the sheet: with the wrong kind or an index past the
        // table it gets the defaults.
        if (tag != 0)
        {
            // Built-in names read the device's own state.
            if (kind == kShaderPropertyVector && tag == 1 && index < kBuiltinVectorCount)
            {
                // A patch of 4 vectors starting two before the end of the table copies 2, and
                // FillMissing sets the other two to ones.
                copied = std::min<uint32_t>(count, uint32_t(kBuiltinVectorCount - index));
                std::memcpy(out, &builtins.vectors[index], size_t(copied) * 16);
            }
            else if (kind == kShaderPropertyMatrix && tag == 2 && index < kBuiltinMatrixCount)
            {
                copied = std::min<uint32_t>(count, uint32_t(kBuiltinMatrixCount - index));
                for (uint32_t i = 0; i < copied; ++i)
                    std::memcpy(out + size_t(i) * 64, builtins.matrices[index + i].m_Data, 64);
            }
            else if (kind == kShaderPropertyTexture && tag == 3 && index < kBuiltinTextureCount)
            {
                const BuiltinTextureValue& texture = builtins.textures[index];
                const TextureBinding binding{texture.textureId, static_cast<int16_t>(patch.textureUnit),
                                             static_cast<int16_t>(patch.samplerUnit), texture.sampler};
                std::memcpy(out, &binding, sizeof(binding));
                copied = 1;
            }
        }
        else if (sheet != nullptr)
        {
            ShaderPropertyValue value;
            // The count must be tested as positive before the casts to unsigned below, where a
            // negative one would turn into a huge number.
            if (sheet->FindProperty(patch.name, static_cast<ShaderPropertyKind>(kind), value) && value.count > 0 &&
                value.data != nullptr)
            {
                if (kind == kShaderPropertyTexture)
                {
                    ShaderTextureValue texture;
                    std::memcpy(&texture, value.data, sizeof(texture));
                    TextureBinding binding;
                    sheet->BuildTextureBinding(texture, patch.textureUnit, patch.samplerUnit, binding);
                    std::memcpy(out, &binding, sizeof(binding));
                }
                else if (kind == kShaderPropertyBuffer)
                {
                    ComputeBufferID buffer = 0;
                    std::memcpy(&buffer, value.data, sizeof(buffer));
                    // Widening through uint32_t keeps the upper four bytes zero, even when the
                    // handle's top bit is set.
                    const uint64_t wide = static_cast<uint32_t>(buffer);
                    std::memcpy(out, &wide, 8);
                }
                else
                {
                    std::memcpy(out, value.data,
                                size_t(std::min<uint32_t>(count, static_cast<uint32_t>(value.count))) * elementSize);
                }
                copied = kind < 3 ? std::min<uint32_t>(count, static_cast<uint32_t>(value.count)) : 1u;
            }
        }
        FillMissing(kind, out, copied, count);
        // Steps by the patch's full count, not by `copied`, so that the next value lands where
        // ApplyValues reads it.
        out += size_t(count) * elementSize;
    }
}

void GfxDisplayList::ApplyValues(int32_t kind, const uint8_t* values)
{
    const uint32_t elementSize = kPatchElementSize[kind];
    for (const GfxDisplayListPatch& patch : m_Patches.kinds[kind])
    {
        // The bounds test below compares with the space left after the offset, so no sum can wrap.
        // In a recording of 100 bytes, a vector at offset 96 needs 16 bytes but has 4, and is
        // skipped.
        const uint32_t bytes = (kind < 3 ? patch.count : 1u) * elementSize;
        // The client made the offsets inside the recording; a patch that would
        // reach past it is not applied.
        if (patch.offset <= m_Bytes.size() && bytes <= m_Bytes.size() - patch.offset)
            std::memcpy(m_Bytes.data() + patch.offset, values, bytes);
        // Moves on for a skipped patch too, otherwise all later patches would receive their
        // neighbour's values.
        values += bytes;
    }
}

// Overwrites the recording itself, so the values stay in the list until the next patching and must
// be in place before the replay reads them.
void GfxDisplayList::PatchInPlace(const GfxDevice& device, const ShaderPropertySource* sheet)
{
    dynamic_array<uint8_t> values(kMemTempAlloc);
    for (int32_t kind = 0; kind < kShaderPropertyKindCount; ++kind)
    {
        if (m_Patches.kinds[kind].empty())
            continue;
        // The storage is reused between kinds and starts with stale bytes; that is fine because
        // FetchValues writes each element, found or not.
        values.resize_uninitialized(m_Patches.GetValueBytes(kind));
        FetchValues(kind, device, sheet, values.data());
        ApplyValues(kind, values.data());
    }
}
