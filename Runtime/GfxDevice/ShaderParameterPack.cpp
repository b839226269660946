/*
 * Stores packed shader values per stage and turns them into a flat block and back.
 * GetSerializedSize, GetSerializedValuesOffset, Serialize and Deserialize each walk the stages in
 * the same order with the same sizes, so a layout change has to be made in all four. The stage
 * mask decides which stages count; data in a stage outside it is ignored.
 */
#include "Runtime/GfxDevice/ShaderParameterPack.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// Gives 8 for 5 and for 8. Sizes above 0xFFFFFFFC wrap to 0, which Deserialize rules out with its
// own check.
uint32_t RoundUp4(uint32_t size)
{
    return (size + 3u) & ~3u;
}
void PutWord(uint8_t*& out, uint32_t word)
{
    std::memcpy(out, &word, 4);
    out += 4;
}
// With fewer than four bytes left it fails and moves nothing. The memcpy lets the input be
// unaligned.
bool TakeWord(const uint8_t*& in, const uint8_t* end, uint32_t& word)
{
    if (end - in < 4)
        return false;
    std::memcpy(&word, in, 4);
    in += 4;
    return true;
}
} // namespace

ShaderParameterPack::ShaderParameterPack(MemoryLabel label)
    : stages{Stage(label), Stage(label), Stage(label), Stage(label), Stage(label), Stage(label)}, m_Label(label)
{
}

// The index is not checked and must be 0 to 5. Calling it again for the same stage discards what
// was packed before.
ShaderParameterPack::Stage& ShaderParameterPack::BeginStage(int32_t stage)
{
    Stage& entry = stages[stage];
    entry.values.clear();
    entry.patches.clear();
    stageMask |= 1u << stage;
    return entry;
}

void ShaderParameterPack::Clear()
{
    for (Stage& stage : stages)
    {
        stage.values.clear();
        stage.patches.clear();
    }
    stageMask = 0;
}

void ShaderParameterPack::Release()
{
    // fetch_sub answers the old value, so 1 means this was the last reference. Acquire-release
    // ordering makes other threads' earlier use of the pack complete before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, m_Label);
}

// A single stage with 5 value bytes and one 24-byte patch takes 4 for the mask, 8 for the counts,
// 8 for the padded values and 24, which is 44.
uint32_t ShaderParameterPack::GetSerializedSize() const
{
    uint32_t size = 4;
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
        if (HasStage(stage))
            size += 8 + RoundUp4(stages[stage].values.size()) +
                    stages[stage].patches.size() * static_cast<uint32_t>(sizeof(PreparedValuePatch));
    return size;
}

int32_t ShaderParameterPack::GetSerializedValuesOffset(int32_t stage) const
{
    if (!HasStage(stage))
        return -1;
    uint32_t offset = 4;
    for (int32_t s = 0; s < stage; ++s)
        if (HasStage(s))
            offset += 8 + RoundUp4(stages[s].values.size()) +
                      stages[s].patches.size() * static_cast<uint32_t>(sizeof(PreparedValuePatch));
    // Skips the stage's own two count words. The first stage present starts at 12; one that
    // follows the 44 bytes above starts at 52.
    return static_cast<int32_t>(offset + 8);
}

void ShaderParameterPack::Serialize(uint8_t* out) const
{
    PutWord(out, stageMask & ((1u << kShaderParameterStageCount) - 1u));
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        if (!HasStage(stage))
            continue;
        const Stage& entry = stages[stage];
        PutWord(out, entry.values.size());
        PutWord(out, entry.patches.size());
        if (entry.values.size() != 0)
            std::memcpy(out, entry.values.data(), entry.values.size());
        const uint32_t padded = RoundUp4(entry.values.size());
        // Zeroing the padding keeps stray memory out of the block and makes equal packs give equal
        // bytes.
        std::memset(out + entry.values.size(), 0, padded - entry.values.size());
        out += padded;
        const uint32_t patchBytes = entry.patches.size() * static_cast<uint32_t>(sizeof(PreparedValuePatch));
        if (patchBytes != 0)
            std::memcpy(out, entry.patches.data(), patchBytes);
        out += patchBytes;
    }
}

bool ShaderParameterPack::Deserialize(const uint8_t* data, uint32_t size)
{
    Clear();
    const uint8_t* in = data;
    const uint8_t* end = data + size;
    uint32_t mask = 0;
    if (data == nullptr || !TakeWord(in, end, mask) || (mask >> kShaderParameterStageCount) != 0)
        return false;
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        if (((mask >> stage) & 1u) == 0)
            continue;
        uint32_t valueBytes = 0;
        uint32_t patchCount = 0;
        if (!TakeWord(in, end, valueBytes) || !TakeWord(in, end, patchCount))
            break;
        // Computed in 64 bits because a large patch count times the record size would wrap in 32
        // and pass the test.
        const uint64_t need = uint64_t(RoundUp4(valueBytes)) + uint64_t(patchCount) * sizeof(PreparedValuePatch);
        // Checked before any resize, so a corrupt count cannot cause a huge allocation.
        if (valueBytes > 0xFFFFFFF0u || need > uint64_t(end - in))
            break;
        Stage& entry = BeginStage(stage);
        entry.values.resize_uninitialized(valueBytes);
        if (valueBytes != 0)
            std::memcpy(entry.values.data(), in, valueBytes);
        in += RoundUp4(valueBytes);
        entry.patches.resize_uninitialized(patchCount);
        if (patchCount != 0)
            std::memcpy(entry.patches.data(), in, patchCount * sizeof(PreparedValuePatch));
        in += patchCount * sizeof(PreparedValuePatch);
    }
    // A stage that broke off the loop never reached BeginStage, so its bit is missing and the
    // masks differ. Leftover bytes are refused as well. A lone zero mask is a valid, empty pack.
    if (stageMask != mask || in != end)
    {
        Clear();
        return false;
    }
    return true;
}
