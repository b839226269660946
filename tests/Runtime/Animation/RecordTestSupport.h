#pragma once

// Byte helpers for the animation record tests: a little-endian stream built
// by hand, its per-word byte swap, and reads of a record by every reader.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/BlobRecordStreams.h"

namespace animtest
{
struct Stream
{
    std::vector<uint8_t> bytes;
    Stream& U32(uint32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    Stream& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    Stream& F32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    Stream& Floats(uint32_t count, float first, float step = 1.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
            F32(first + step * float(i));
        return *this;
    }
};

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reverses each 32-bit word (the records here hold 32-bit values only).
inline std::vector<uint8_t> SwapWords(std::vector<uint8_t> bytes)
{
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        std::swap(bytes[at], bytes[at + 3]);
        std::swap(bytes[at + 1], bytes[at + 2]);
    }
    return bytes;
}

template<class T>
std::vector<uint8_t> Write(T& record, BlobAllocator& arena)
{
    return ToVector(WriteBlobRecord(record, arena));
}

template<class T>
bool Read(T& record, BlobAllocator& arena, const std::vector<uint8_t>& bytes, BlobRecordReadMode mode,
          const TypeTree* tree = nullptr)
{
    return ReadBlobRecord(record, arena, bytes.data(), bytes.size(), mode, tree, "test owner");
}

// Writes `stored` (an older layout under the current type name) and reads it
// into `current` through the matching reader over the older layout's tree;
// false when the read fails.
template<class Stored, class Current>
bool ReadOlder(Stored& stored, Current& current, BlobAllocator& arena)
{
    TypeTree tree;
    {
        Stored layout;
        TypeTreeBuilder builder(tree, 0, nullptr, 0);
        builder.TransferRoot(layout, Stored::GetTypeString());
    }
    ChainedBlobAllocator scratch;
    const std::vector<uint8_t> bytes = Write(stored, scratch);
    return Read(current, arena, bytes, kBlobReadMatching, &tree);
}
} // namespace animtest
