#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "tests/Runtime/Serialization/SerializationLogCapture.h"
#include "tests/Runtime/Serialization/Transfer/TransferTestTypes.h"

namespace
{
const char kCorruptFile[] = "is corrupted! Remove it and launch orvex again!";

// One field "m_Value" of type T, transferred under an optional other type name.
template<class T>
struct OneField
{
    T value;
    const char* typeName = nullptr;

    explicit OneField(T initial, const char* type = nullptr) : value(initial), typeName(type) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (typeName != nullptr)
            transfer.TransferWithTypeString(value, "m_Value", typeName, kNoTransferFlags);
        else
            transfer.Transfer(value, "m_Value");
    }
};

// The stored side of a test: the tree built from the "old" object and its
// bytes written by the binary writer.
struct StoredObject
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;

    template<class T>
    explicit StoredObject(T& old, TransferFlags writeFlags = 0) : bytes(kMemTempAlloc)
    {
        TypeTreeBuilder builder(tree, 0, &old, sizeof(old));
        builder.TransferRoot(old, "TestObject");
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(writeFlags).InitWrite(backend);
        writer.TransferRoot(old, "TestObject");
        writer.GetCachedWriter().CompleteWriting();
    }

    // Reads the stored data into `object` through the converting reader and
    // returns the cursor's end position.
    template<class T>
    size_t ReadInto(T& object, TransferFlags flags = 0, const char* typeName = "TestObject")
    {
        MemoryCacheReader backend(bytes);
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, bytes.size());
        TypeTreeMatchingReader reader(tree.Root(), cursor, 0, bytes.size(), flags, kMemTempAlloc);
        reader.TransferRoot(object, typeName);
        return cursor.End();
    }
};

// The text of a value; one-byte values as their raw byte, so a boolean
// holding 2 is never loaded as a bool.
template<class T>
std::string Text(const T& value)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::to_string(static_cast<double>(value));
    else if constexpr (sizeof(T) == 1)
    {
        uint8_t byte;
        std::memcpy(&byte, &value, 1);
        return std::to_string(byte);
    }
    else
        return std::to_string(value);
}

// Stores `stored` as `storedType`, reads it as a U that starts at `reset`.
template<class T, class U>
std::string Convert(T stored, U reset, const char* storedType = nullptr, TransferFlags flags = 0)
{
    OneField<T> old(stored, storedType);
    StoredObject data(old);
    OneField<U> result(reset);
    data.ReadInto(result, flags);
    return Text(result.value);
}

struct ThreeInts
{
    int32_t a = 0, b = 0, c = 0;
    dynamic_array<int32_t> gone;
    bool withB = true;
    bool withGone = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "m_A");
        if (withGone)
            transfer.Transfer(gone, "m_Gone");
        if (withB)
            transfer.Transfer(b, "m_B");
        transfer.Transfer(c, "m_C");
    }
    std::string Describe() const { return Text(a) + " " + Text(b) + " " + Text(c); }
};

// Stored with "m_Old" first, now transferred as "m_New" after "m_Other".
struct Renamed
{
    int32_t renamed = 0, other = 0;
    bool current = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (current)
        {
            transfer.Transfer(other, "m_Other");
            transfer.Transfer(renamed, "m_New");
        }
        else
        {
            transfer.Transfer(renamed, "m_Old");
            transfer.Transfer(other, "m_Other");
        }
    }
};

struct Names
{
    dynamic_array<CoreString> names;
    int32_t after = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(names, "m_Names");
        transfer.Transfer(after, "m_After");
    }
};

// A block backend of 4-byte blocks that counts block acquisitions, so a test
// sees how often the reader moves.
class CountingBlockReader : public BlockMemoryCacheReader
{
public:
    CountingBlockReader(uint8_t** blocks, size_t length) : BlockMemoryCacheReader(blocks, length, 4) {}
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        ++acquired;
        BlockMemoryCacheReader::AcquireBlock(block, start, end);
    }
    size_t acquired = 0;
};

std::string ReadStringsCountingMoves()
{
    Names old;
    const int kCount = 200;
    for (int i = 0; i < kCount; ++i)
        old.names.push_back(CoreString(i % 3 == 0 ? "" : (i % 3 == 1 ? "a" : "bcdef")));
    old.after = 31;
    StoredObject data(old);

    std::vector<uint8_t*> blocks;
    for (size_t at = 0; at < data.bytes.size(); at += 4)
        blocks.push_back(data.bytes.data() + at);
    CountingBlockReader backend(blocks.data(), data.bytes.size());
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, data.bytes.size());
    TypeTreeMatchingReader reader(data.tree.Root(), cursor, 0, data.bytes.size(), 0, kMemTempAlloc);
    Names result;
    reader.TransferRoot(result, "TestObject");
    cursor.End();

    std::string text = std::to_string(result.names.size()) + " " + std::to_string(result.after);
    for (uint32_t i = 0; i < result.names.size(); ++i)
        if (!(result.names[i] == old.names[i]))
            text += " wrong element " + std::to_string(i);
    // Reaching each element from the one before costs a few moves per
    // element; reaching it from the first would cost thousands.
    if (backend.acquired > 4 * (kCount + blocks.size()))
        text += " moves " + std::to_string(backend.acquired);
    return text;
}
} // namespace

TEST(TypeTreeMatchingReader, ReadsOldLayoutsIntoTheCurrentOne)
{
    RegisterNumericTypeConverters();
    RegisterSerializedFieldRename("TestObject", "m_Old", "m_New");

    struct Case
    {
        const char* what;
        std::function<std::string()> read;
        std::string expected;
        std::string logged;
    };
    const Case cases[] = {
        {"int to float converts", [] { return Convert<int32_t, float>(-7, 0.5f); }, Text(-7.0f), ""},
        {"float to int keeps the reset value", [] { return Convert<float, int32_t>(2.5f, 42); }, "42", ""},
        {"SInt8 -1 to int", [] { return Convert<int8_t, int32_t>(-1, 0); }, "-1", ""},
        {"UInt8 255 to SInt16", [] { return Convert<uint8_t, int16_t>(255, 0); }, "255", ""},
        {"bool byte 2 read as bool", [] { return Convert<uint8_t, bool>(2, false, "bool"); }, "2", ""},
        {"bool byte 2 read as UInt8", [] { return Convert<uint8_t, uint8_t>(2, 0, "bool"); }, "2", ""},
        {"UInt8 2 to bool", [] { return Convert<uint8_t, bool>(2, false); }, "1", ""},
        {"UInt64 keeps its low 32 bits in int", [] { return Convert<uint64_t, int32_t>(0x100000005ull, 0); }, "5", ""},
        {"SInt16 -2 widens into unsigned int", [] { return Convert<int16_t, uint32_t>(-2, 0); }, "4294967294", ""},
        {"SInt64 has no converter", [] { return Convert<int64_t, int32_t>(5, 9); }, "9", ""},
        {"double rounds into float", [] { return Convert<double, float>(0.1, 0); }, Text(0.1f), ""},
        {"big-endian int to float",
         [] { return Convert<uint32_t, float>(__builtin_bswap32(7), 0, "int", kTransferSwapBytes); }, Text(7.0f), ""},
        {"field added since keeps its reset value",
         []
         {
             ThreeInts old;
             old.a = 1, old.c = 3, old.withB = false, old.withGone = true;
             old.gone.push_back(5);
             old.gone.push_back(6);
             StoredObject data(old);
             ThreeInts result;
             result.b = 77;
             data.ReadInto(result);
             return result.Describe();
         },
         "1 77 3", ""},
        {"renamed field found out of order",
         []
         {
             Renamed old;
             old.renamed = 5, old.other = 6;
             StoredObject data(old);
             Renamed result;
             result.current = true;
             data.ReadInto(result);
             return Text(result.renamed) + " " + Text(result.other);
         },
         "5 6", ""},
        {"array of strings reaches each element once", ReadStringsCountingMoves, "200 31", ""},
        {"root name mismatch is logged and reading goes on",
         []
         {
             OneField<int32_t> old(12);
             StoredObject data(old);
             data.tree.SetFieldName(0, "Other");
             OneField<int32_t> result(0);
             data.ReadInto(result);
             return Text(result.value);
         },
         "12", "name != m_OldBaseType.Name ()"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializationLogCapture log;
        EXPECT_EQ(c.read(), c.expected);
        if (c.logged.empty())
            EXPECT_TRUE(log.Get().empty()) << log.Get().front();
        else
        {
            EXPECT_EQ(log.Get().size(), 1u);
            EXPECT_EQ(log.Count(c.logged), 1);
        }
    }
}
