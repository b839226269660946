#pragma once

// Targets over plain stored records (not objects): one record through a
// binary stream kind as the field "m_Record", read from the fuzzed bytes or
// written back, and the rewrite property every such target checks.

#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "fuzz/FuzzSupport.h"

namespace fuzzrecords
{
template<class Reader, class T>
void ReadRecord(T& record, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(record, "m_Record");
    reader.GetCachedReader().End();
}

template<class T>
std::vector<uint8_t> WriteRecord(T& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(record, "m_Record");
    FUZZ_CHECK(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The record written back reads to the same writing.
template<class T>
void CheckRewrite(T& record)
{
    const std::vector<uint8_t> written = WriteRecord(record);
    T again;
    ReadRecord<BinaryStreamReader>(again, written);
    FUZZ_CHECK(WriteRecord(again) == written);
}

// Reads the record with the swapped or the native reader, checks the
// rewrite, then `check` (a function of the record).
template<class T, class Check>
void ReadAndCheck(bool swapped, const std::vector<uint8_t>& stored, Check check)
{
    T record;
    if (swapped)
        ReadRecord<BinaryStreamReaderSwapped>(record, stored);
    else
        ReadRecord<BinaryStreamReader>(record, stored);
    CheckRewrite(record);
    check(record);
}
} // namespace fuzzrecords
