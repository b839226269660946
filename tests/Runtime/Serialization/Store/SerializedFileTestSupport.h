#pragma once

// Serialized files of the store suites: written with the tools' writer and
// opened from memory, and a small test class with two 32-bit fields.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "tools/serialized/SerializedFileWriter.h"

// A file opened from bytes; the bytes live as long as the file.
struct OpenedFile
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    SerializedFile* file = nullptr;
    int32_t result = kSerializedFileInvalid;

    explicit OpenedFile(const std::vector<uint8_t>& data, uint32_t flags = 0, uint32_t start = 0, int64_t size = -1)
    {
        bytes.resize_uninitialized(uint32_t(data.size()));
        if (!data.empty())
            std::memcpy(bytes.data(), data.data(), data.size());
        file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        result = file->OpenForRead(ORVEX_NEW(MemoryCacheReader, kMemSerialization, bytes), nullptr, flags, start, size);
    }
    ~OpenedFile() { file->Release(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
};

// Little-endian words of a test object's data, or big-endian.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, bool bigEndian = false)
{
    std::vector<uint8_t> out;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(bigEndian ? word >> (24 - 8 * i) : word >> (8 * i)));
    return out;
}

inline WrittenObject MakeObject(int64_t pathID, int32_t type, std::vector<uint8_t> bytes, int16_t classID = 0)
{
    WrittenObject object;
    object.pathID = pathID;
    object.type = type;
    object.classID = classID;
    object.bytes = std::move(bytes);
    return object;
}

inline WrittenTypeRecord MakeType(int32_t classID, int32_t key = INT32_MIN)
{
    WrittenTypeRecord record;
    record.classID = classID;
    record.key = key;
    return record;
}

// The index of the writer's type record of the class, added at the end when
// it has none.
inline int32_t RecordOfClass(SerializedFileWriter& writer, int32_t classID)
{
    for (size_t i = 0; i < writer.types.size(); ++i)
        if (writer.types[i].classID == classID)
            return int32_t(i);
    writer.types.push_back(MakeType(classID));
    return int32_t(writer.types.size() - 1);
}

// Two 32-bit fields.
class SampleThing : public Object
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SampleThing(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_CLASS(SampleThing, Object)

    void Reset() override
    {
        m_A = -1;
        m_B = -1;
    }

    int32_t m_A = 0;
    int32_t m_B = 0;
};
