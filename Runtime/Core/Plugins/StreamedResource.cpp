#include "Runtime/Core/Plugins/StreamedResource.h"

#include <cstring>

namespace
{
void Append(dynamic_array<uint8_t>& out, const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        out.push_back(p[i]);
}

bool ReadRecord(const uint8_t* data, size_t size, size_t& position, bool swapped, StreamedResource& result)
{
    size_t at = position;
    if (at > size || size - at < 4)
        return false;
    uint32_t length;
    std::memcpy(&length, data + at, 4);
    if (swapped)
        length = __builtin_bswap32(length);
    at += 4;
    size_t padded = (static_cast<size_t>(length) + 3) & ~static_cast<size_t>(3);
    if (size - at < padded || size - at - padded < 16)
        return false;
    CoreString source(reinterpret_cast<const char*>(data + at), length);
    at += padded;
    uint64_t numbers[2];
    std::memcpy(numbers, data + at, 16);
    if (swapped)
    {
        numbers[0] = __builtin_bswap64(numbers[0]);
        numbers[1] = __builtin_bswap64(numbers[1]);
    }
    result.m_Source = source;
    result.m_Offset = numbers[0];
    result.m_Size = numbers[1];
    position = at + 16;
    return true;
}
} // namespace

void StreamedResource::TransferWrite(dynamic_array<uint8_t>& out) const
{
    uint32_t length = static_cast<uint32_t>(m_Source.size());
    Append(out, &length, 4);
    Append(out, m_Source.c_str(), length);
    const uint8_t zero[4] = {};
    Append(out, zero, (4 - (length & 3)) & 3);
    Append(out, &m_Offset, 8);
    Append(out, &m_Size, 8);
}

bool StreamedResource::TransferRead(const uint8_t* data, size_t size, size_t& position)
{
    return ReadRecord(data, size, position, false, *this);
}

bool StreamedResource::TransferReadSwapped(const uint8_t* data, size_t size, size_t& position)
{
    return ReadRecord(data, size, position, true, *this);
}
