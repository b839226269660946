#pragma once

// The constant buffers of a device's current program. Each buffer lives in a
// range of the per-frame constant ring; the first change after a draw moves
// it to a fresh range (copying the old contents), so a range that a recorded
// draw refers to is never written again. Writes compare first: an unchanged
// value costs a comparison and no copy. When a program is set, all of its
// buffers come from one ring range.
//
// The built-in matrix places say where the six per-draw matrices
// (object-to-world, world-to-object, view, inverse view, projection,
// view-projection) go in the program's buffers: a main place and up to four
// further ones each.
//
// Threading: one per recording device, used on that device's thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

class GpuProgramParamLayout;
struct ValueParameter;
struct ValueParameterList;

class ConstantBufferSet
{
public:
    struct Buffer
    {
        uint32_t binding = 0; // the packed binding word
        VKUploadAllocation range;
        uint32_t size = 0;
        bool changed = false;
    };

    ConstantBufferSet() : m_Buffers(kMemGfxDevice) {}
    void SetRing(VKUploadRing* ring, uint32_t alignment)
    {
        m_Ring = ring;
        m_Alignment = alignment != 0 ? alignment : 1;
    }
    // The layout's buffers in one new range (zeroed), each at the next
    // multiple of the alignment; every buffer is marked changed.
    void Reset(const GpuProgramParamLayout& layout);
    void Clear() { m_Buffers.clear(); }
    uint32_t GetAlignment() const { return m_Alignment; }
    // Writes `size` bytes at `offset` of buffer `index` (nothing outside the
    // buffer); the written bytes, or null.
    const uint8_t* Write(int32_t index, const void* data, uint32_t size, uint32_t offset, bool force);
    size_t GetCount() const { return m_Buffers.size(); }
    Buffer& Get(size_t index) { return m_Buffers[index]; }
    const Buffer& Get(size_t index) const { return m_Buffers[index]; }
    // The current bytes of buffer `index` (null outside the set).
    const uint8_t* GetBytes(int32_t index) const;
    // Ranges taken from the ring since the set was made (tests).
    uint32_t GetRangeCount() const { return m_RangeCount; }

private:
    bool NewRange(Buffer& buffer);

    VKUploadRing* m_Ring = nullptr;
    uint32_t m_Alignment = 256;
    dynamic_array<Buffer> m_Buffers;
    uint32_t m_RangeCount = 0;
};

// A value list's parameter written into buffer `target` (-1: the loose list,
// skipped). Scalars and scalar arrays become 16-byte elements, the last one
// 4 bytes; vectors are 16 bytes each, the last one its component count.
// Integer parameters take the values converted to 32-bit integers.
void WriteFloatArray(ConstantBufferSet& set, int32_t target, const ValueParameter& parameter, const float* values,
                     int32_t count);
void WriteVectorArray(ConstantBufferSet& set, int32_t target, const ValueParameter& parameter, const float* values,
                      int32_t count);

// One value section of the packed parameters into buffer `target` (-1: the
// loose list, whose matrices are not written); the position after its end
// mark, or null when the section runs past `end`.
const uint8_t* ApplyValueSection(ConstantBufferSet& set, int32_t target, const ValueParameterList& list,
                                 const uint8_t* position, const uint8_t* end);

struct BuiltinMatrixPlace
{
    int32_t offset = -1;
    int32_t buffer = -1;
};

struct BuiltinMatrixLocations
{
    bool present[kBuiltinPerDrawMatrixCount] = {};
    BuiltinMatrixPlace main[kBuiltinPerDrawMatrixCount];
    BuiltinMatrixPlace further[kBuiltinPerDrawMatrixCount][4];
};

// The presence flags, offsets and buffer indices of the layout's built-in
// matrices (a place whose buffer the layout lacks gets buffer -1).
void ResolveBuiltinMatrixBuffers(BuiltinMatrixLocations& locations, const GpuProgramParamLayout& layout);
