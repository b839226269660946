#pragma once

// ShaderParameterPack: the argument of ApplyShaderParameters: for each of
// the six program stages that takes part, the packed values of that stage
// (the format GpuProgramParamLayout::PrepareValues writes, described in
// GpuProgramParamLayout.h, "Packed shader parameters") and, when the values
// were packed for recording (PrepareValuesRecording), the patches that say
// where values of a changing sheet lie in those bytes.
//
// A pack travels through the device command stream either as a pointer
// with a reference (AddRef before recording, the replay releases) or as a
// serialized block that the reader rebuilds into a temporary pack. Block
// layout (every word little-endian u32, every part a multiple of 4 bytes):
//   stage mask
//   per stage in the mask, in stage order:
//     value byte count, patch count,
//     the value bytes padded to 4, the patch records (24 bytes each)
// The patches keep their offsets relative to their stage's value bytes;
// GetSerializedValuesOffset tells where those bytes start in the block.
//
// Threading: one thread fills a pack; after that it is read-only and may be
// read by the worker while the reference count (atomic) keeps it alive.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

constexpr int kShaderParameterStageCount = 6;

struct ShaderParameterPack
{
    explicit ShaderParameterPack(MemoryLabel label = kMemGfxDevice);

    struct Stage
    {
        explicit Stage(MemoryLabel label) : values(label), patches(label) {}
        dynamic_array<uint8_t> values;
        dynamic_array<PreparedValuePatch> patches;
    };

    // Makes stage `stage` take part and answers it (cleared).
    Stage& BeginStage(int32_t stage);
    bool HasStage(int32_t stage) const
    {
        return stage >= 0 && stage < kShaderParameterStageCount && ((stageMask >> stage) & 1u) != 0;
    }
    void Clear();

    // The reference count starts at 1; the last release deletes a pack made
    // with ORVEX_NEW under its label.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    uint32_t GetSerializedSize() const;
    // Writes GetSerializedSize() bytes.
    void Serialize(uint8_t* out) const;
    // Rebuilds the pack from a block; false (the pack left empty) for a
    // block that is cut short or whose counts do not add up.
    bool Deserialize(const uint8_t* data, uint32_t size);
    // Where the value bytes of a stage start inside the serialized block; -1
    // for a stage that takes no part.
    int32_t GetSerializedValuesOffset(int32_t stage) const;

    uint32_t stageMask = 0;
    Stage stages[kShaderParameterStageCount];

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};
