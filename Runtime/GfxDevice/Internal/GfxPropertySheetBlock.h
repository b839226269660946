#pragma once

// A property source copied into one flat block, so that a sheet handed to
// SetInstanceData or ApplyPropertySheet can travel through the command
// stream: the caller may release its sheet right after the call, long before
// the worker replays it.
//
// Block layout (4-byte words): the entry count, then per entry the name, the
// kind, the element count, the declared array length and the value's byte
// size, followed by the value's bytes (a multiple of 4). Entries are in kind
// order and, within a kind, in the source's own order.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

// The block's size in bytes for `source`, and the block written into `out`
// (which holds at least that many bytes).
uint32_t GetPropertySheetBlockSize(const ShaderPropertySource& source);
void WritePropertySheetBlock(const ShaderPropertySource& source, uint8_t* out, uint32_t size);

// A source reading a block in place (the block must outlive it).
class PropertySheetBlockSource final : public ShaderPropertySource
{
public:
    PropertySheetBlockSource() : m_Entries(kMemTempAlloc) {}
    // False (and the source empty) when the block is damaged.
    bool Read(const uint8_t* block, uint32_t size);

    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override;
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override;
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override;

private:
    struct Entry
    {
        int32_t name;
        int32_t kind;
        int32_t count;
        int32_t arrayLength;
        const uint8_t* data;
    };
    const Entry* EntryAt(ShaderPropertyKind kind, int32_t index) const;
    dynamic_array<Entry> m_Entries;
    int32_t m_KindStart[kShaderPropertyKindCount + 1] = {};
};
