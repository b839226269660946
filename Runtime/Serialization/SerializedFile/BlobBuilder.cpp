#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"

#include <cstring>

namespace
{
size_t RoundUp(size_t value, size_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

BlobBuilder::BlobBuilder(dynamic_array<uint8_t>& output, uint32_t transferFlags, int targetPlatform)
    : m_Output(output), m_TransferFlags(transferFlags), m_TargetPlatform(targetPlatform), m_PointeePending(true),
      m_PendingAlignment(1), m_Regions(kMemSerialization)
{
}

void BlobBuilder::AllocateAligned(size_t size, const void* source, size_t alignment)
{
    const size_t start = RoundUp(m_Output.size(), alignment);
    EnsureOutputSize(start + size);
    m_Regions.push_back(Region{start, 0, source, size});
    m_PointeePending = false;
}

void BlobBuilder::PopRegion()
{
    if (!m_Regions.empty())
        m_Regions.pop_back();
}

size_t BlobBuilder::GetPosition() const
{
    if (m_Regions.empty())
        return m_Output.size();
    const Region& top = m_Regions.back();
    return top.start + top.used;
}

void BlobBuilder::TransferOffsetPtr(bool hasTarget, BlobOffsetRecord* record, size_t alignment)
{
    const size_t position = GetPosition();
    EnsureOutputSize(position + kBlobOffsetSize);
    const size_t target = RoundUp(m_Output.size(), alignment);

    uint64_t offset =
        hasTarget ? static_cast<uint64_t>(static_cast<int64_t>(target) - static_cast<int64_t>(position)) : 0;
    if ((m_TransferFlags & kBlobSwapBytes) != 0)
        offset = __builtin_bswap64(offset);
    WriteBytes(&offset, sizeof(offset));

    if (record != nullptr)
    {
        if (hasTarget)
            *record = BlobOffsetRecord{static_cast<uint32_t>(position), static_cast<uint32_t>(target),
                                       static_cast<uint32_t>(m_Output.size())};
        else
            *record = BlobOffsetRecord{kBlobNoTarget, kBlobNoTarget, kBlobNoTarget};
    }
    m_PointeePending = hasTarget;
    m_PendingAlignment = alignment;
}

void BlobBuilder::WriteValue(const void* data, size_t size)
{
    if (!m_PointeePending)
    {
        WriteBytes(data, size);
        return;
    }
    AllocateAligned(size, data, m_PendingAlignment);
    WriteBytes(data, size);
    PopRegion();
}

void BlobBuilder::PlaceField(const void* field)
{
    if (m_Regions.empty())
        return;
    Region& top = m_Regions.back();
    const uintptr_t source = reinterpret_cast<uintptr_t>(top.source);
    const uintptr_t address = reinterpret_cast<uintptr_t>(field);
    if (top.source != nullptr && address >= source && address < source + top.size)
        top.used = address - source;
}

void BlobBuilder::WriteBytes(const void* data, size_t size)
{
    const size_t position = GetPosition();
    EnsureOutputSize(position + size);
    if (size != 0)
        std::memcpy(m_Output.data() + position, data, size);
    if (!m_Regions.empty())
        m_Regions.back().used += size;
}

void BlobBuilder::EnsureOutputSize(size_t size)
{
    // Every byte the blob gains, padding included, starts as zero.
    if (size > m_Output.size())
        m_Output.resize_with_value(static_cast<uint32_t>(size), 0);
}
