#pragma once

// The serialized reference to a run of bytes in a separate resource file
// (audio and video clip data). Binary form: the source path as a 32-bit
// length and its bytes padded to a multiple of 4, then the offset and the
// size as 64-bit numbers. The readers take native or byte-swapped numbers.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct StreamedResource
{
    CoreString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    void TransferWrite(dynamic_array<uint8_t>& out) const;
    // Read from data[position..size); position moves past the record. False,
    // leaving the value unchanged, when the bytes run out.
    bool TransferRead(const uint8_t* data, size_t size, size_t& position);
    bool TransferReadSwapped(const uint8_t* data, size_t size, size_t& position);

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
};
