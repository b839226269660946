#pragma once

// One value through a binary stream kind: written to bytes, or read back from
// them, as one field named `name`.

#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"

namespace transferbytes
{
template<class T>
std::vector<uint8_t> Write(T& value, const char* name = "value")
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(value, name);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The number of bytes the read consumed.
template<class Reader = BinaryStreamReader, class T>
size_t Read(T& value, const std::vector<uint8_t>& bytes, const char* name = "value")
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(value, name);
    return size_t(reader.GetCachedReader().End());
}
} // namespace transferbytes
