/*
 * Keeps the contents of a program's constant buffers in upload ring memory and fills them from
 * packed parameter data. Reset places the buffers and leaves them marked changed, and Write then
 * updates bytes in place or first moves a buffer whose flag is clear. ApplyValueSection decodes
 * one section and passes each parameter to Write, directly for matrices and through the two array
 * writers for the rest. ResolveBuiltinMatrixBuffers works on the layout alone and yields buffer
 * indices in the same order that Reset uses.
 */
#include "Runtime/GfxDevice/vulkan/VKConstantBuffers.h"

#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

namespace
{
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    // Division instead of a bit mask also works when the alignment is not a power of two; 300 at
    // alignment 256 gives 555 / 256 = 2, so 512.
    return (value + alignment - 1) / alignment * alignment;
}

bool IsIntegerParameter(const ValueParameter& parameter)
{
    return parameter.extra == 1 || parameter.extra == 5;
}

// A stack buffer for small conversions, the temporary allocator beyond.
class Scratch
{
public:
    explicit Scratch(size_t size) : m_Heap(kMemTempAlloc)
    {
        if (size > sizeof(m_Stack))
            m_Heap.resize_uninitialized(size);
        m_Data = size > sizeof(m_Stack) ? m_Heap.data() : m_Stack;
        // The array writers fill only part of each 16-byte element but upload the gaps too, so the
        // gaps need a defined value.
        std::memset(m_Data, 0, size);
    }
    uint8_t* Data() { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[2000];
    dynamic_array<uint8_t> m_Heap;
    uint8_t* m_Data;
};
} // namespace

void ConstantBufferSet::Reset(const GpuProgramParamLayout& layout)
{
    m_Buffers.resize_initialized(layout.constantBuffers.size());
    uint32_t total = 0;
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        const ConstantBufferParameter& declared = layout.constantBuffers[i];
        Buffer& buffer = m_Buffers[i];
        buffer.binding = uint32_t(declared.bindIndex);
        buffer.size = declared.size > 0 ? uint32_t(declared.size) : 0;
        buffer.changed = true;
        buffer.range = {};
        // Holds the start within the shared range for now; the second loop turns it into a ring
        // offset. Sizes 100 and 300 at alignment 256 start at 0 and 256, with a total of 768.
        buffer.range.offset = total;
        total += AlignUp(buffer.size, m_Alignment);
    }
    // On this return or a failed allocation the addresses stay null, and Write then returns null
    // for these buffers while they are marked changed.
    if (total == 0 || m_Ring == nullptr)
        return;
    const VKUploadAllocation whole = m_Ring->Allocate(total, nullptr);
    ++m_RangeCount;
    if (whole.address == nullptr)
        return;
    std::memset(whole.address, 0, total);
    for (Buffer& buffer : m_Buffers)
    {
        const uint64_t start = buffer.range.offset;
        buffer.range = whole;
        buffer.range.address = static_cast<uint8_t*>(whole.address) + start;
        buffer.range.offset = whole.offset + start;
        buffer.range.size = buffer.size;
    }
}

bool ConstantBufferSet::NewRange(Buffer& buffer)
{
    if (m_Ring == nullptr || buffer.size == 0)
        return false;
    const VKUploadAllocation range = m_Ring->Allocate(AlignUp(buffer.size, m_Alignment), nullptr);
    ++m_RangeCount;
    if (range.address == nullptr)
        return false;
    // Write replaces only some of the bytes, so the rest must come along from the old range.
    if (buffer.range.address != nullptr)
        std::memcpy(range.address, buffer.range.address, buffer.size);
    else
        std::memset(range.address, 0, buffer.size);
    buffer.range = range;
    buffer.range.size = buffer.size;
    return true;
}

const uint8_t* ConstantBufferSet::Write(int32_t index, const void* data, uint32_t size, uint32_t offset, bool force)
{
    if (index < 0 || size_t(index) >= m_Buffers.size())
        return nullptr;
    Buffer& buffer = m_Buffers[index];
    // The sum is taken in 64 bits so that a large offset cannot wrap around and pass the check.
    if (uint64_t(offset) + size > buffer.size)
        return nullptr;
    uint8_t* bytes = static_cast<uint8_t*>(buffer.range.address);
    if (!buffer.changed)
    {
        // With `force`, equal bytes still move the buffer to a new range.
        if (!force && bytes != nullptr && std::memcmp(bytes + offset, data, size) == 0)
            return bytes + offset;
        // On failure the old range and the clear flag remain, so a later Write tries again.
        if (!NewRange(buffer))
            return nullptr;
        buffer.changed = true;
        // NewRange replaced the range, so the pointer read earlier refers to the old copy.
        bytes = static_cast<uint8_t*>(buffer.range.address);
    }
    if (bytes == nullptr)
        return nullptr;
    std::memcpy(bytes + offset, data, size);
    return bytes + offset;
}

const uint8_t* ConstantBufferSet::GetBytes(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Buffers.size())
        return nullptr;
    return static_cast<const uint8_t*>(m_Buffers[index].range.address);
}

void WriteFloatArray(ConstantBufferSet& set, int32_t target, const ValueParameter& parameter, const float* values,
                     int32_t count)
{
    if (target == -1 || count <= 0)
        return;
    const bool integer = IsIntegerParameter(parameter);
    if (count == 1 && !integer)
    {
        set.Write(target, values, 4, uint32_t(parameter.index), false);
        return;
    }
    // Three values take 36 bytes: they start at 0, 16 and 32, and the last ends after 4. What
    // follows it in the buffer is untouched.
    const size_t size = size_t(count) * 16 - 12;
    Scratch scratch(size_t(count) * 16);
    for (int32_t i = 0; i < count; ++i)
    {
        if (integer)
        {
            // The conversion drops the fraction, so 2.7 is stored as the integer 2.
            const int32_t converted = int32_t(values[i]);
            std::memcpy(scratch.Data() + 16 * i, &converted, 4);
        }
        else
            std::memcpy(scratch.Data() + 16 * i, &values[i], 4);
    }
    set.Write(target, scratch.Data(), uint32_t(size), uint32_t(parameter.index), false);
}

void WriteVectorArray(ConstantBufferSet& set, int32_t target, const ValueParameter& parameter, const float* values,
                      int32_t count)
{
    if (target == -1 || count <= 0)
        return;
    const uint32_t components = parameter.columns >= 1 && parameter.columns <= 4 ? parameter.columns : 4u;
    // The input has four floats per element whatever the component count. Two vectors of 3
    // components write 16 + 12 = 28 bytes, leaving the last 4 bytes of the second slot to whatever
    // is placed there.
    const size_t size = size_t(count) * 16 - 16 + 4 * components;
    if (!IsIntegerParameter(parameter))
    {
        set.Write(target, values, uint32_t(size), uint32_t(parameter.index), false);
        return;
    }
    Scratch scratch(size_t(count) * 16);
    for (int32_t i = 0; i < count * 4; ++i)
    {
        const int32_t converted = int32_t(values[i]);
        std::memcpy(scratch.Data() + 4 * i, &converted, 4);
    }
    set.Write(target, scratch.Data(), uint32_t(size), uint32_t(parameter.index), false);
}

const uint8_t* ApplyValueSection(ConstantBufferSet& set, int32_t target, const ValueParameterList& parameters,
                                 const uint8_t* position, const uint8_t* end)
{
    const dynamic_array<ValueParameter>& list = parameters.values;
    while (position != nullptr && end - position >= 4)
    {
        uint32_t header;
        std::memcpy(&header, position, 4);
        position += 4;
        // The low half is the parameter's index in the list, the high half its element count:
        // 0x00030002 means three elements of parameter 2.
        const uint32_t index = header & 0xFFFFu;
        if (index == kPackedListEnd)
            return position;
        const int32_t count = int32_t(header >> 16);
        // The value size comes from the list entry, so an unknown index cannot be skipped over.
        // Parameters written before this point stay written.
        if (index >= list.size())
            return nullptr;
        const ValueParameter& parameter = list[index];
        const size_t element = parameter.IsMatrix() ? 64 : (parameter.columns <= 1 ? 4 : 16);
        const size_t bytes = element * size_t(count);
        if (size_t(end - position) < bytes)
            return nullptr;
        // The values are 4-byte aligned inside the packed buffer.
        const float* values = reinterpret_cast<const float*>(position);
        if (parameter.IsMatrix())
        {
            if (target != -1)
                set.Write(target, position, uint32_t(bytes), uint32_t(parameter.index), false);
        }
        else if (element == 4)
            WriteFloatArray(set, target, parameter, values, count);
        else
            WriteVectorArray(set, target, parameter, values, count);
        // Advances even when nothing was stored, so the next header is found for the loose list
        // too.
        position += bytes;
    }
    return nullptr;
}

void ResolveBuiltinMatrixBuffers(BuiltinMatrixLocations& locations, const GpuProgramParamLayout& layout)
{
    const auto find = [&layout](int32_t key)
    {
        for (size_t i = 0; i < layout.constantBuffers.size(); ++i)
        {
            const ConstantBufferParameter& declared = layout.constantBuffers[i];
            // The key has the bind index in its high half and the low 16 bits of the name below:
            // bind index 2 and name 7 give 0x00020007. The first match wins.
            const int32_t own = int32_t((uint32_t(declared.bindIndex) << 16) | (uint32_t(declared.name) & 0xFFFFu));
            if (own == key)
                return int32_t(i);
        }
        return -1;
    };
    for (int kind = 0; kind < kBuiltinPerDrawMatrixCount; ++kind)
    {
        const BuiltinMatrixBinding& binding = layout.builtinMatrices.matrices[kind];
        locations.present[kind] = binding.index >= 0;
        // The places of an absent matrix keep their former values, so `present` must be checked
        // before they are read.
        if (!locations.present[kind])
            continue;
        locations.main[kind] = {binding.index, find(binding.constantBuffer)};
        for (int i = 0; i < 4; ++i)
        {
            const BuiltinMatrixSpareBinding& spare = layout.builtinMatrices.spares[kind][i];
            if (spare.index < 0)
            {
                // An offset of -1 ends the list. Entries after it are not reset, so a reader must
                // stop here.
                locations.further[kind][i] = {};
                break;
            }
            locations.further[kind][i] = {spare.index, find(spare.constantBuffer)};
        }
    }
}
