/*
 * Stores objects with one layout and reads them with another, checking which values convert, move,
 * are skipped or keep what they had. StoredObject makes the tree and the bytes; the reader then
 * matches each requested name against the tree and takes the value from the position it works out.
 * The later tests read one tree many times, in changing orders and over changing data, because a
 * reader may reuse what an earlier read found. Converters, renames and the object store are shared
 * by the whole process, so tests register what they need and put back what they replace.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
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
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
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
        // The stored type name can differ from the one T would give. A uint8_t holding 2 stored
        // under the name "bool" makes a boolean byte that no C++ bool could be given directly.
        if (typeName != nullptr)
            transfer.TransferWithTypeString(value, "m_Value", typeName, kNoTransferFlags);
        else
            transfer.Transfer(value, "m_Value");
    }
};

// The text of a value; one-byte values as their raw byte, so a boolean
// holding 2 is never loaded as a bool.
template<class T>
std::string Text(const T& value)
{
    // std::to_string prints six decimals, so 7.5 becomes "7.500000". Expected floats are put
    // through the same function or written out in that form.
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
    // The reset value is what remains when the reader has no conversion and leaves the field
    // alone, so it has to differ from anything a conversion would give.
    OneField<U> result(reset);
    data.ReadInto(result, flags);
    return Text(result.value);
}

// The switches let one class play both the old and the current layout: b can be absent from the
// stored data, and a variable-size array can lie between a and the fields after it.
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

// A byte aligned after itself, then two ints read in order.
struct AfterAlignedByte
{
    uint8_t flag = 0;
    int32_t value = 0, next = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(next, "m_Next");
    }
    std::string Describe() const { return Text(flag) + " " + Text(value) + " " + Text(next); }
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

// Stores 200 strings of changing length and reads them over tiny blocks. The answer is a text, so
// that a wrong element or too many moves shows up as a difference from the expected one.
std::string ReadStringsCountingMoves()
{
    Names old;
    const int kCount = 200;
    // The three strings take 4, 8 and 12 bytes with count and padding, so no fixed stride leads
    // from one element to the next.
    for (int i = 0; i < kCount; ++i)
        old.names.push_back(CoreString(i % 3 == 0 ? "" : (i % 3 == 1 ? "a" : "bcdef")));
    old.after = 31;
    StoredObject data(old);

    std::vector<uint8_t*> blocks;
    // The pointers lead into data.bytes, which therefore must not grow or go away while the
    // backend is used.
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
    // The tables are filled before any case runs. Without the converters, "int to float" would
    // keep its reset value of 0.5, and without the rename "m_New" would not be found.
    RegisterNumericTypeConverters();
    RegisterSerializedFieldRename("TestObject", "m_Old", "m_New");

    struct Case
    {
        const char* what;
        std::function<std::string()> read;
        std::string expected;
        std::string logged;
    };
    // Some results worked through: 0x100000005 loses the bit above the low 32 and leaves 5. -2 as
    // a 16-bit value is sign-extended to 0xFFFFFFFE, which reads as 4294967294 when unsigned.
    // Float to int and SInt64 to int have no converter, so 42 and 9 stay, and nothing is logged
    // for that.
    const Case cases[] = {
        {"int to float converts", [] { return Convert<int32_t, float>(-7, 0.5f); }, Text(-7.0f), ""},
        {"float to int keeps the reset value", [] { return Convert<float, int32_t>(2.5f, 42); }, "42", ""},
        {"SInt8 -1 to int", [] { return Convert<int8_t, int32_t>(-1, 0); }, "-1", ""},
        {"UInt8 255 to SInt16", [] { return Convert<uint8_t, int16_t>(255, 0); }, "255", ""},
        {"bool byte 2 read as bool is true", [] { return Convert<uint8_t, bool>(2, false, "bool"); }, "1", ""},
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
             // Stored are a, the array and c. The reader has to pass over the array's count and
             // two elements to reach c, and finds no b, so 77 stays.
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
             // The stored order is 5, then 6. The read asks for "m_Other" first, so the renamed
             // field lies behind the point reached and the search has to come back to it.
             old.renamed = 5, old.other = 6;
             StoredObject data(old);
             Renamed result;
             result.current = true;
             data.ReadInto(result);
             return Text(result.renamed) + " " + Text(result.other);
         },
         "5 6", ""},
        {"array of strings reaches each element once", ReadStringsCountingMoves, "200 31", ""},
        {"a field after an aligned byte starts at the next multiple of 4",
         []
         {
             AfterAlignedByte old;
             // The byte lies at 0, three bytes of padding follow, and the ints are at 4 and 8.
             old.flag = 1, old.value = 5, old.next = 6;
             StoredObject data(old);
             AfterAlignedByte result;
             data.ReadInto(result);
             return result.Describe();
         },
         "1 5 6", ""},
        {"root name mismatch is logged and reading goes on",
         []
         {
             OneField<int32_t> old(12);
             StoredObject data(old);
             // Node 0 is the root, whose name is changed after the bytes were written. The data is
             // untouched, so the value 12 can still be read.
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
        // Each case has its own capture, so that a message from one cannot count for the next. It
        // has to exist before the read starts.
        LogCapture log;
        EXPECT_EQ(c.read(), c.expected);
        if (c.logged.empty())
            EXPECT_TRUE(log.Get().empty()) << log.Get().front();
        else
        {
            // The total and the match are both checked: one message and no other beside it.
            EXPECT_EQ(log.Get().size(), 1u);
            EXPECT_EQ(log.Count(c.logged), 1);
        }
    }
}

namespace
{
struct Versioned
{
    int32_t declared = 1;
    int32_t kept = 0;
    int32_t added = 0;
    // The flags start at the opposite of what the test expects where that can tell something:
    // keptRead must be set by the reader and addedRead cleared by it.
    bool current = false, oldVersion = false, version2 = false, keptRead = false, addedRead = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The declared version has to be set first, because IsCurrentVersion compares the stored
        // version with it.
        transfer.SetVersion(declared);
        current = transfer.IsCurrentVersion();
        oldVersion = transfer.IsOldVersion(2);
        version2 = transfer.IsVersion(2);
        transfer.Transfer(kept, "m_Kept");
        // DidReadLastField speaks of the latest request, so it must be asked before the next field
        // is transferred.
        keptRead = transfer.DidReadLastField();
        if (declared > 2)
        {
            transfer.Transfer(added, "m_Added");
            addedRead = transfer.DidReadLastField();
        }
    }
};

// Dropping withValues makes the reader skip the array instead of reading it, so the same stored
// count is met by the other path.
struct Values
{
    dynamic_array<int32_t> values;
    int32_t after = 0;
    bool withValues = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (withValues)
            transfer.Transfer(values, "m_Values");
        transfer.Transfer(after, "m_After");
    }
};

template<class T>
struct ArrayOf
{
    dynamic_array<T> values;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "m_Values");
    }
};

// An element's size depends on its name: with count, padding and the aligned weight, "x" takes 12
// bytes, an empty name 8 and "longer name" 20.
struct Entry
{
    CoreString name;
    int16_t weight = 0;
    static const char* GetTypeString() { return "Entry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(weight, "m_Weight");
        transfer.Align();
    }
};

// Writes the two parts of a stored reference as plain integers under the type name that
// TestObjectRef uses. The test thereby fixes file id 3 and path id 77 without a store taking part
// in the writing.
struct StoredReference
{
    int32_t fileID = 3;
    int64_t pathID = 77;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

template<class Reference>
struct WithReference
{
    Reference target;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(target, "m_Target");
    }
};

struct Bytes
{
    uint32_t size = 0;
    uint8_t data[8] = {};
    int32_t after = 0;
    bool withBytes = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (withBytes)
        {
            transfer.TransferTypelessDataSize(size, "m_Bytes", kNoTransferFlags);
            // The size read just before decides how many bytes are taken; one above the 8 of data
            // asks for none.
            transfer.TransferTypelessDataBytes(size <= sizeof(data) ? size : 0, data);
        }
        transfer.Transfer(after, "m_After");
    }
};
} // namespace

TEST(TypeTreeMatchingReader, VersionQueriesAndDidReadLastFieldAnswerFromTheStoredData)
{
    Versioned old;
    old.declared = 2;
    old.kept = 5;
    StoredObject data(old);

    struct Case
    {
        int32_t declared;
        bool current, oldVersion, version2, addedRead;
    };
    // The stored version is 2. Declared as 2 it is current, and "m_Added" is not requested, so
    // addedRead keeps its initial true. Declared as 3 it is no longer current, and the request for
    // "m_Added" finds nothing and gives false. The two queries that name version 2 answer alike in
    // both cases, since they ask about the stored data.
    const Case cases[] = {{2, true, true, true, true}, {3, false, true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.declared);
        Versioned result;
        result.declared = c.declared;
        data.ReadInto(result);
        EXPECT_EQ(result.current, c.current);
        EXPECT_EQ(result.oldVersion, c.oldVersion);
        EXPECT_EQ(result.version2, c.version2);
        EXPECT_TRUE(result.keptRead);
        EXPECT_EQ(result.addedRead, c.addedRead);
        EXPECT_EQ(result.kept, 5);
    }
}

TEST(TypeTreeMatchingReader, CountsBeyondTheObjectsDataAreRefused)
{
    Values old;
    old.values.push_back(1);
    old.values.push_back(2);
    old.after = 9;
    StoredObject data(old);
    // 0x40000000 elements of 4 bytes are 2^32 bytes, a product that becomes 0 in 32 bits. A check
    // of the count has to hold against that as well.
    const uint32_t huge = 0x40000000;
    // The array is the first field, so its count is the first four bytes of the data; the tree
    // stays as it was.
    std::memcpy(data.bytes.data(), &huge, sizeof(huge));

    for (bool withValues : {true, false})
    {
        SCOPED_TRACE(withValues);
        LogCapture log;
        Values result;
        result.withValues = withValues;
        // Starting at 5 shows that the 0 expected below is written by the reader and is not just
        // the default.
        result.after = 5;
        data.ReadInto(result);
        EXPECT_EQ(result.values.size(), 0u);
        // Every read after the refusal yields zeros.
        EXPECT_EQ(result.after, 0);
        // One message for the whole read: the field after the refused count yields zero without
        // reporting again.
        EXPECT_EQ(log.Get().size(), 1u);
        EXPECT_EQ(log.Count(kCorruptFile), 1);
    }
}

TEST(TypeTreeMatchingReader, ArrayElementsConvertSwapAndSkipByVariableSize)
{
    RegisterNumericTypeConverters();
    LogCapture log;
    {
        // The elements are 2 bytes in the data and 4 in memory, so they cannot be copied as one
        // block. -1 shows the sign is kept, and 300 does not fit in a single byte.
        ArrayOf<int16_t> old;
        old.values.push_back(-1);
        old.values.push_back(300);
        StoredObject data(old);
        ArrayOf<int32_t> result;
        data.ReadInto(result);
        ASSERT_EQ(result.values.size(), 2u);
        EXPECT_EQ(result.values[0], -1);
        EXPECT_EQ(result.values[1], 300);
    }
    {
        // Data of the other byte order: count and elements stored swapped.
        ArrayOf<uint32_t> old;
        // The values are swapped before storing, so the native writer lays them down in the other
        // byte order.
        old.values.push_back(__builtin_bswap32(0x01020304));
        old.values.push_back(__builtin_bswap32(7));
        StoredObject data(old);
        const uint32_t swappedCount = __builtin_bswap32(2);
        // The writer stores the count in native order, so it is replaced by hand; otherwise the
        // swapping reader would see 0x02000000 elements.
        std::memcpy(data.bytes.data(), &swappedCount, 4);
        ArrayOf<uint32_t> result;
        data.ReadInto(result, kTransferSwapBytes);
        ASSERT_EQ(result.values.size(), 2u);
        EXPECT_EQ(result.values[0], 0x01020304u);
        EXPECT_EQ(result.values[1], 7u);
    }
    {
        // Variable-size elements with padding inside each one.
        ArrayOf<Entry> old;
        // With elements of 12, 8 and 20 bytes, each one has to be measured before the next can be
        // found.
        const char* names[] = {"x", "", "longer name"};
        for (int i = 0; i < 3; ++i)
        {
            Entry entry;
            entry.name = names[i];
            entry.weight = static_cast<int16_t>(10 + i);
            old.values.push_back(entry);
        }
        StoredObject data(old);
        ArrayOf<Entry> result;
        data.ReadInto(result);
        ASSERT_EQ(result.values.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_STREQ(result.values[i].name.c_str(), names[i]);
            EXPECT_EQ(result.values[i].weight, 10 + i);
        }
    }
    EXPECT_TRUE(log.Get().empty());
}

TEST(TypeTreeMatchingReader, ReferencesResolveThroughTheStoreOnlyWithFileReferences)
{
    ArithmeticStore store;
    // The store is set for the whole process and the previous one is returned, to be put back at
    // the end.
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    WithReference<StoredReference> old;
    StoredObject data(old);

    WithReference<TestObjectRef> withFiles;
    data.ReadInto(withFiles, kTransferFileReferences);
    // The store turns file id 3 and path id 77 into 3 * 1000 + 77 = 3077.
    EXPECT_EQ(withFiles.target.instanceID, 3077);
    WithReference<TestObjectRef> plain;
    data.ReadInto(plain);
    // Without the flag the stored file id is taken as the instance id, and the path id has no
    // influence.
    EXPECT_EQ(plain.target.instanceID, 3);
    // The local store is destroyed when the test returns, so the process must not keep pointing to
    // it.
    SetPersistentObjectStore(previous);
}

TEST(TypeTreeMatchingReader, TypelessDataIsReadOrSkippedWithItsPadding)
{
    Bytes old;
    old.size = 5;
    std::memcpy(old.data, "abcde", 5);
    old.after = 44;
    StoredObject data(old);
    // Four bytes of size, five of data with three of padding, and four for the last field: 16
    // bytes.
    ASSERT_EQ(data.bytes.size(), 4u + 8u + 4u);

    Bytes result;
    const size_t end = data.ReadInto(result);
    EXPECT_EQ(result.size, 5u);
    EXPECT_EQ(std::memcmp(result.data, "abcde", 5), 0);
    EXPECT_EQ(result.after, 44);
    EXPECT_EQ(end, data.bytes.size());

    Bytes skipping;
    // Not asking for the bytes must lead to the same place, 12, for the last field. Leaving out
    // the padding would give 9.
    skipping.withBytes = false;
    data.ReadInto(skipping);
    EXPECT_EQ(skipping.after, 44);
}

TEST(TypeConverterTable, NumericPairsAndReplacement)
{
    // The table may already hold entries from other tests, so the counts below mean something only
    // after it is emptied.
    ClearTypeConverters();
    EXPECT_EQ(GetTypeConverterCount(), 0u);
    EXPECT_EQ(FindTypeConverter("int", "float"), nullptr);

    RegisterNumericTypeConverters();
    EXPECT_EQ(GetTypeConverterCount(), 75u);
    // Pairs are looked up by exact type name and direction: "int" to "float" is present while
    // "float" to "int" is not.
    const char* absent[][2] = {{"SInt64", "int"}, {"char", "int"},    {"float", "int"},
                               {"int", "double"}, {"UInt8", "float"}, {"int", "Type*"}};
    for (const auto& pair : absent)
        EXPECT_EQ(FindTypeConverter(pair[0], pair[1]), nullptr) << pair[0] << " " << pair[1];
    EXPECT_NE(FindTypeConverter("bool", "bool"), nullptr);
    EXPECT_NE(FindTypeConverter("UInt64", "SInt8"), nullptr);

    // A lambda without captures converts to the converter's type and can be compared with what the
    // lookup returns.
    TypeConverter replacement = [](void*, TypeTreeMatchingReader&) { return false; };
    RegisterTypeConverter("int", "float", replacement);
    EXPECT_EQ(FindTypeConverter("int", "float"), replacement);
    // Registering a pair that is already there replaces its converter, so the count stays at 75.
    EXPECT_EQ(GetTypeConverterCount(), 75u);

    // The replacement refuses "int" to "float", which would spoil later tests in the same process.
    // Emptying and refilling the table removes it.
    ClearTypeConverters();
    RegisterNumericTypeConverters();
}

namespace
{
// Reads its fields under a type name it sets on its own node, as a script
// behaviour names its script class.
struct Scripted
{
    int32_t first = 0, second = 0;
    bool current = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // In a template, if constexpr drops the call for the other stream kinds, which therefore
        // need not have SetRequestedTypeName.
        if constexpr (TransferFunction::IsMatchingReader())
            transfer.SetRequestedTypeName("TestScriptClass");
        transfer.Transfer(first, current ? "m_First" : "m_StoredFirst");
        transfer.Transfer(second, current ? "m_Second" : "m_StoredSecond");
    }
};
} // namespace

TEST(TypeTreeMatchingReader, FormerNamesComeFromTheOwnTableThenTheProcessTableUnderTheRequestedType)
{
    // Each table knows one of the two names, so the result tells which of them was asked: the
    // process table has the second field, the own table the first.
    RegisterSerializedFieldRename("TestScriptClass", "m_StoredSecond", "m_Second");
    SerializedFieldRenameTable own(true);
    own.Register("TestScriptClass", "m_StoredFirst", "m_First");

    Scripted old;
    old.first = 11;
    old.second = 22;
    StoredObject data(old);

    for (bool withOwnTable : {true, false})
    {
        SCOPED_TRACE(withOwnTable);
        Scripted result;
        result.current = true;
        data.Read(
            [&](TypeTreeMatchingReader& reader)
            {
                // The table has to be handed over before TransferRoot, since the names are looked
                // up during the transfer. It belongs to the test and must outlive the read.
                if (withOwnTable)
                    reader.SetOwnRenameTable(&own);
                // The root is read as "MonoBehaviour", but the renames are registered under
                // "TestScriptClass". They are found because Transfer sets that name on its node
                // first.
                reader.TransferRoot(result, "MonoBehaviour");
            });
        // Without the own table nothing connects "m_First" to the stored name, so the field keeps
        // its 0. The second field comes from the process table both times.
        EXPECT_EQ(result.first, withOwnTable ? 11 : 0);
        EXPECT_EQ(result.second, 22);
    }
}

namespace
{
// Four int fields "m_X0".."m_X3" whose names are written into one buffer
// before each field, as routines with computed names do, and read in `order`.
struct ComputedNames
{
    int32_t values[4] = {};
    int order[4] = {0, 1, 2, 3};
    char name[8] = {};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int field : order)
        {
            // The buffer's address is the same for every field and only its text changes. A reader
            // that remembers names by address has to compare the text too.
            std::snprintf(name, sizeof(name), "m_X%d", field);
            // Values are indexed by field number and not by position in the order, so every order
            // must give the same four results.
            transfer.Transfer(values[field], name);
        }
    }
    std::string Describe() const
    {
        return Text(values[0]) + " " + Text(values[1]) + " " + Text(values[2]) + " " + Text(values[3]);
    }
};

// Two int fields that share the name "m_A", then "m_B".
struct SharedName
{
    int32_t first = 0, second = 0, last = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "m_A");
        transfer.Transfer(second, "m_A");
        transfer.Transfer(last, "m_B");
    }
};
} // namespace

// The reader keeps what it learnt about a stored tree for the next object of
// the same class; none of it may leak into a read it does not fit.
TEST(TypeTreeMatchingReader, WhatOneReadLearntNeverMisleadsAnother)
{
    RegisterNumericTypeConverters();

    // Two stored trees that differ only in the type of one field, read in
    // turn into the same class.
    OneField<int32_t> storedInt(7);
    OneField<float> storedFloat(7.5f);
    StoredObject asInt(storedInt), asFloat(storedFloat);
    // The second round meets what the reads of the first round left behind for both trees. An int
    // 7 taken as float bits would give a tiny number instead of 7, and 7.5 must not go through the
    // int converter.
    for (int round = 0; round < 2; ++round)
    {
        OneField<float> fromInt(0), fromFloat(0);
        asInt.ReadInto(fromInt);
        asFloat.ReadInto(fromFloat);
        EXPECT_EQ(fromInt.value, 7.0f) << round;
        EXPECT_EQ(fromFloat.value, 7.5f) << round;
    }

    // One stored tree, routines of one class name asking in other orders for
    // names held in one reused buffer: an address seen before names another
    // field now.
    ComputedNames old;
    for (int i = 0; i < 4; ++i)
        old.values[i] = 10 + i;
    StoredObject computed(old);
    // After the stored order come a swap in the middle, the reverse, the stored order again and a
    // mix, so that each read meets a different order from the one before it.
    const int orders[][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {3, 2, 1, 0}, {0, 1, 2, 3}, {1, 3, 0, 2}};
    for (const auto& order : orders)
    {
        ComputedNames result;
        // order is a reference to an array of four ints, so sizeof gives the full 16 bytes and not
        // the size of a pointer.
        std::memcpy(result.order, order, sizeof(order));
        computed.ReadInto(result);
        EXPECT_EQ(result.Describe(), "10 11 12 13") << order[0] << order[1] << order[2] << order[3];
    }

    // A name asked for again is found again at the field matched last, never
    // at a later sibling of the same name.
    SharedName shared;
    shared.first = 1, shared.second = 2, shared.last = 3;
    StoredObject sharedStored(shared);
    for (int round = 0; round < 2; ++round)
    {
        SharedName sharedRead;
        sharedStored.ReadInto(sharedRead);
        // The second request for "m_A" directly follows the first and gets the same field again,
        // hence 1 and not the stored 2.
        EXPECT_EQ(Text(sharedRead.first) + " " + Text(sharedRead.second) + " " + Text(sharedRead.last), "1 1 3")
            << round;
    }

    // A tree freed after a read and another built at the same address.
    alignas(StoredObject) unsigned char storage[sizeof(StoredObject)];
    ThreeInts first;
    first.a = 1, first.b = 2, first.c = 3;
    StoredObject* stored = new (storage) StoredObject(first);
    ThreeInts firstRead;
    stored->ReadInto(firstRead);
    EXPECT_EQ(firstRead.Describe(), "1 2 3");
    // Placement new does not free what the storage held, so the destructor has to be called before
    // the storage is reused.
    stored->~StoredObject();

    ThreeInts second;
    second.a = 4, second.c = 6, second.withB = false, second.withGone = true;
    second.gone.push_back(99);
    stored = new (storage) StoredObject(second);
    ThreeInts secondRead;
    stored->ReadInto(secondRead);
    // Here the array's count, 1, lies at 4 and its element, 99, at 8, where the first data had b
    // and c. Positions kept from the first tree would thus give "4 1 99"; the right answer leaves
    // b at 0 and finds c at 12.
    EXPECT_EQ(secondRead.Describe(), "4 0 6");
    stored->~StoredObject();
}

namespace
{
// Five fields of five kinds stored in this order.
struct FiveFields
{
    int32_t a = 11;
    float b = 2.5f;
    uint8_t c = 7;
    int16_t d = -4;
    // 2^40 has no bits in its low 32, so a read of just four bytes would give 0 instead of
    // 1099511627776.
    int64_t e = int64_t(1) << 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "m_A");
        transfer.Transfer(b, "m_B");
        transfer.Transfer(c, "m_C");
        // The padding belongs to "m_C". Nothing is aligned after "m_D", so the 8-byte value
        // follows the 2-byte one directly.
        transfer.Align();
        transfer.Transfer(d, "m_D");
        transfer.Transfer(e, "m_E");
    }
};

// A routine asking for the fields of FiveFields in its own order, each as
// the stored kind or, widened, every integer as an "SInt64" (converted);
// "m_X" is not stored.
struct AskedFields
{
    const char* order = "";
    bool widened = false;
    std::string text;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[] = {"m_A", "m_B", "m_C", "m_D", "m_E", "m_X"};
        for (const char* at = order; *at != 0; ++at)
        {
            // The letters A to E select the first five names and any later letter the last: 'X' -
            // 'A' is 23, which gives "m_X".
            const char* name = kNames[*at - 'A' < 5 ? *at - 'A' : 5];
            // -1 stands for a field that was not found and is not among the stored values, so the
            // text shows which requests came back empty.
            int64_t asInt = -1;
            // The float is requested as a float even when widened, as it has no part in the
            // integer conversions.
            if (*at == 'B')
            {
                float value = -1;
                transfer.Transfer(value, name);
                text += (text.empty() ? "" : " ") + Text(value);
                continue;
            }
            if (widened || *at == 'E')
                transfer.Transfer(asInt, name);
            else if (*at == 'A' || *at == 'X')
            {
                int32_t value = -1;
                transfer.Transfer(value, name);
                asInt = value;
            }
            else if (*at == 'C')
            {
                // An unsigned byte cannot hold -1, so 0xEE takes its place and is translated
                // below; the stored value is 7.
                uint8_t value = 0xEE;
                transfer.Transfer(value, name);
                transfer.Align();
                asInt = value == 0xEE ? -1 : value;
            }
            else
            {
                int16_t value = -1;
                transfer.Transfer(value, name);
                asInt = value;
            }
            text += (text.empty() ? "" : " ") + std::to_string(asInt);
        }
    }
};

// Works out the answer from the letters alone, without regard to earlier requests. "ABXC" gives
// "11 2.500000 -1 7", in the same text form that AskedFields collects.
std::string ExpectedFields(const char* order)
{
    std::string text;
    for (const char* at = order; *at != 0; ++at)
    {
        static const char* const kStored[] = {"11", "2.500000", "7", "-4", "1099511627776", "-1"};
        text += (text.empty() ? "" : " ") + std::string(kStored[*at - 'A' < 5 ? *at - 'A' : 5]);
    }
    return text;
}

// A string, then two ints; the ints are asked for in `order` after the
// string or alone.
struct AfterAString
{
    CoreString label;
    int32_t a = -1, b = -1;
    // The default order is the one used for storing; a read may leave out letters, and the ints it
    // does not ask for stay at -1.
    const char* order = "LAB";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (const char* at = order; *at != 0; ++at)
        {
            if (*at == 'L')
                transfer.Transfer(label, "m_Label");
            else
                transfer.Transfer(*at == 'A' ? a : b, *at == 'A' ? "m_A" : "m_B");
        }
    }
};

// Ints stored as "m_A", "m_B", then "m_A" again, asked for in `order` (the
// letters of the names; "m_X" is not stored).
struct NameTwice
{
    const char* order = "ABA";
    int32_t stored[3] = {1, 2, 3};
    std::string text;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[] = {"m_A", "m_B", "m_X"};
        int next = 0;
        for (const char* at = order; *at != 0; ++at)
        {
            int32_t value = -1;
            // Reading fills a local and leaves stored alone. Writing takes the next stored value,
            // and next moves on just in that case, so an order used for writing may have at most
            // three letters.
            int32_t& field = TransferFunction::IsReading() ? value : stored[next++];
            transfer.Transfer(field, kNames[*at == 'A' ? 0 : (*at == 'B' ? 1 : 2)]);
            text += (text.empty() ? "" : " ") + Text(field);
        }
    }
};

// Reads `bytes` (written for the same class) through the tree of `data`.
template<class T>
void ReadThroughTree(StoredObject& data, dynamic_array<uint8_t>& bytes, T& object)
{
    MemoryCacheReader backend(bytes);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, bytes.size());
    TypeTreeMatchingReader reader(data.tree.Root(), cursor, 0, bytes.size(), 0, kMemTempAlloc);
    reader.TransferRoot(object, "TestObject");
    cursor.End();
}

// Two plain fields, a string, then one more plain field.
struct Sample
{
    int32_t id = 0;
    uint8_t flag = 0;
    CoreString label;
    int16_t weight = 0;
    static const char* GetTypeString() { return "Sample"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_Id");
        transfer.Transfer(flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(label, "m_Label");
        transfer.Transfer(weight, "m_Weight");
        transfer.Align();
    }
};
} // namespace

// Fields read in the stored order are matched without a search when a class
// asks again in the order seen before; any other request must still find
// exactly what a search finds.
TEST(TypeTreeMatchingReader, AnOrderSeenBeforeIsFollowedOnlyWhileTheRequestsRepeatIt)
{
    RegisterNumericTypeConverters();
    LogCapture log;
    // Besides the stored order there are a gap (ACDE), an unknown name in the middle or alone
    // (ABXCDE, X), the reverse, an early end, a return to the start (ABCDEA), a late start (BCDE)
    // and direct repeats (AABB).
    const char* const orders[] = {"ABCDE", "ACDE", "ABXCDE", "EDCBA", "ABCD", "ABCDEA", "BCDE", "AABB", "X"};
    // Each order is the first one asked of a new tree once, then all follow
    // twice, as the stored kinds and widened.
    for (const char* first : orders)
    {
        FiveFields old;
        // A new tree for each opening order makes that order the first one seen. Every tree is
        // then read 1 + 2 * 9 * 2 = 37 times.
        StoredObject data(old);
        AskedFields opening;
        opening.order = first;
        data.ReadInto(opening);
        EXPECT_EQ(opening.text, ExpectedFields(first)) << first;
        for (int round = 0; round < 2; ++round)
            for (const char* order : orders)
                for (bool widened : {false, true})
                {
                    AskedFields asked;
                    asked.order = order;
                    asked.widened = widened;
                    data.ReadInto(asked);
                    EXPECT_EQ(asked.text, ExpectedFields(order))
                        << "first " << first << " then " << order << (widened ? " widened" : "");
                }
    }

    // A stored name twice: after a request the order does not have, the
    // next request of that name is the second field, as a search from the
    // field matched last finds it.
    {
        NameTwice stored;
        StoredObject data(stored);
        NameTwice opening;
        data.ReadInto(opening);
        // After "m_B" the next "m_A" is searched for from there onwards and gives the third field,
        // 3, unlike a repeat directly after the first.
        EXPECT_EQ(opening.text, "1 2 3");
        NameTwice asked;
        // The unknown name breaks the order learnt from ABA after two steps. The last request must
        // still reach the third field and must not go back to the first.
        asked.order = "ABXA";
        data.ReadInto(asked);
        EXPECT_EQ(asked.text, "1 2 -1 3");
    }

    // Fields found after a variable-size one lie elsewhere in other data of
    // the same tree, whatever order read them first.
    {
        AfterAString shortLabel, longLabel;
        shortLabel.label = "x", shortLabel.a = 1, shortLabel.b = 2;
        // With count and padding the short label takes 8 bytes and the long one, of 25 characters,
        // takes 32. The field "m_A" is thus at 8 in one and at 32 in the other.
        longLabel.label = "a label of another length", longLabel.a = 3, longLabel.b = 4;
        StoredObject data(shortLabel), other(longLabel);
        for (const char* order : {"LAB", "B", "AB", "LAB"})
        {
            AfterAString fromShort, fromLong;
            fromShort.order = fromLong.order = order;
            ReadThroughTree(data, data.bytes, fromShort);
            // The bytes of the long label are read through the tree built for the short one. This
            // is valid because both were written by the same class with the same fields.
            ReadThroughTree(data, other.bytes, fromLong);
            // Orders without the letter A do not ask for that field, which leaves its initial -1.
            EXPECT_EQ(Text(fromShort.a) + " " + Text(fromShort.b), std::strchr(order, 'A') ? "1 2" : "-1 2") << order;
            EXPECT_EQ(Text(fromLong.a) + " " + Text(fromLong.b), std::strchr(order, 'A') ? "3 4" : "-1 4") << order;
        }
    }

    // The same tree over data that starts at another multiple of 4: the
    // padding after the byte is computed from the absolute position, so
    // the value after it lies elsewhere.
    {
        AfterAlignedByte old;
        old.flag = 5, old.value = 0x01020304, old.next = 0x0A0B0C0D;
        StoredObject data(old);
        AfterAlignedByte atStart;
        data.ReadInto(atStart);
        EXPECT_EQ(atStart.Describe(), AfterAlignedByte(old).Describe());

        dynamic_array<uint8_t> shifted(kMemTempAlloc);
        // One filler byte moves the data to position 1. The flag is read there, and the next
        // multiple of 4 is then 4, two bytes on instead of three.
        shifted.push_back(0xAB);
        for (uint8_t byte : data.bytes)
            shifted.push_back(byte);
        // In the second round the reader has already followed the tree from this start as well as
        // from 0.
        for (int round = 0; round < 2; ++round)
        {
            MemoryCacheReader backend(shifted);
            BufferedFileReader cursor;
            cursor.InitRead(backend, 1, data.bytes.size());
            TypeTreeMatchingReader reader(data.tree.Root(), cursor, 1, data.bytes.size(), 0, kMemTempAlloc);
            AfterAlignedByte result;
            reader.TransferRoot(result, "TestObject");
            cursor.End();
            int32_t value, next;
            // The expected values are copied from where the reader should look. Position 4 of the
            // shifted bytes holds the last padding byte and three bytes of the value, so neither
            // number is one that was stored.
            std::memcpy(&value, shifted.data() + 4, 4);
            std::memcpy(&next, shifted.data() + 8, 4);
            EXPECT_EQ(result.Describe(), Text(old.flag) + " " + Text(value) + " " + Text(next)) << round;
        }
    }

    // Elements of variable size: each element follows the first one's order
    // from its own position.
    {
        ArrayOf<Sample> old;
        // The four elements take 16, 20, 36 and 20 bytes and so start at 4, 20, 40 and 76, after
        // the array's count.
        const char* labels[] = {"", "abc", "a much longer label", "z"};
        for (int i = 0; i < 4; ++i)
        {
            Sample sample;
            sample.id = 100 + i;
            sample.flag = static_cast<uint8_t>(i * 3);
            sample.label = labels[i];
            sample.weight = static_cast<int16_t>(-i);
            old.values.push_back(sample);
        }
        StoredObject data(old);
        for (int round = 0; round < 2; ++round)
        {
            ArrayOf<Sample> result;
            data.ReadInto(result);
            ASSERT_EQ(result.values.size(), 4u);
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(result.values[i].id, 100 + i) << round;
                EXPECT_EQ(result.values[i].flag, i * 3) << round;
                EXPECT_STREQ(result.values[i].label.c_str(), labels[i]) << round;
                EXPECT_EQ(result.values[i].weight, -i) << round;
            }
        }
    }
    EXPECT_TRUE(log.Get().empty());
}

namespace
{
struct PlainPair
{
    int32_t x = 0, y = 0;
    static const char* GetTypeString() { return "PlainPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "m_X");
        transfer.Transfer(y, "m_Y");
    }
};

// Plain values of every width with padding between them, then a level of
// its own, read in the stored order; the bytes the cursor has left are asked
// in the middle.
struct PlainMix
{
    uint8_t byte = 0;
    bool flag = false;
    int16_t shortValue = 0;
    int32_t intValue = 0;
    int64_t longValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    uint16_t ushortValue = 0;
    int32_t tail = 0;
    PlainPair pair;
    // Set by kinds whose reader can tell the bytes left; with the others it stays 0.
    size_t leftAfterLong = 0;
    // Reports the data corrupt after "m_Int", as a class finding it
    // inconsistent would.
    bool reportAfterInt = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(byte, "m_Byte");
        transfer.Transfer(flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(shortValue, "m_Short");
        transfer.Align();
        transfer.Transfer(intValue, "m_Int");
        // The requires expression is false for kinds without such a cursor, and the call is then
        // dropped at compile time. This lets builder and writer share the routine.
        if constexpr (requires { transfer.GetCachedReader().ReportCorruption(); })
            if (reportAfterInt)
                transfer.GetCachedReader().ReportCorruption();
        transfer.Transfer(longValue, "m_Long");
        // Asking in the middle of a level forces the cursor's position to be right at this point,
        // even when values are taken straight from a block.
        if constexpr (requires { transfer.GetCachedReader().GetBytesLeftInRange(); })
            leftAfterLong = transfer.GetCachedReader().GetBytesLeftInRange();
        transfer.Transfer(floatValue, "m_Float");
        transfer.Transfer(doubleValue, "m_Double");
        transfer.Transfer(ushortValue, "m_UShort");
        transfer.Align();
        transfer.Transfer(tail, "m_Tail");
        transfer.Transfer(pair, "m_Pair");
    }
    std::string Describe() const
    {
        return Text(byte) + " " + Text(flag) + " " + Text(shortValue) + " " + Text(intValue) + " " + Text(longValue) +
               " " + Text(floatValue) + " " + Text(doubleValue) + " " + Text(ushortValue) + " " + Text(tail) + " " + Text(pair.x) + " " + Text(pair.y) + " left " +
               std::to_string(leftAfterLong);
    }
};
} // namespace

// Later reads of a level follow the first one's steps straight from the
// cursor's block: over blocks of any size (values across their ends), data
// that starts inside a block, swapped data and a range that ends inside the
// values, every read gives what the first one gave.
TEST(TypeTreeMatchingReader, ValuesReadAgainInOrderAreTheFirstReadsOverAnyBlocks)
{
    PlainMix old;
    old.byte = 0xA5, old.flag = true, old.shortValue = -1234, old.intValue = 0x01020304;
    old.longValue = 0x0102030405060708LL, old.floatValue = 1.5f, old.doubleValue = -2.25;
    old.ushortValue = 0xBEEF, old.tail = -77, old.pair.x = 11, old.pair.y = -12;
    StoredObject data(old);
    const size_t size = data.bytes.size();
    // The fields up to "m_Long" end at 20, the float at 24, the double at 32, the padded 2-byte
    // value at 36, the tail at 40 and the pair at 48.
    ASSERT_EQ(size, 48u);
    // Native bytes read with the swap flag give each wider value with its bytes reversed, which is
    // what this copy holds. The byte and the flag have nothing to swap.
    PlainMix swapped = old;
    SwapEndianBytes(swapped.shortValue), SwapEndianBytes(swapped.intValue), SwapEndianBytes(swapped.longValue);
    SwapEndianBytes(swapped.floatValue), SwapEndianBytes(swapped.doubleValue);
    SwapEndianBytes(swapped.ushortValue), SwapEndianBytes(swapped.tail);
    SwapEndianBytes(swapped.pair.x), SwapEndianBytes(swapped.pair.y);

    struct Case
    {
        size_t blockSize;
        // A multiple of 4 in each case, so that padding computed from the absolute position falls
        // where the writer put it.
        size_t start;
        size_t cut; // bytes of the data left out of the range
        bool swap;
        bool report = false;
    };
    // In blocks of 4 the 8-byte values always cross a border. With blocks of 12 and a start of 8
    // the long value covers positions 20 to 27 and crosses the border at 24. The cut of 20 and the
    // report each occur with small and with large blocks.
    const Case cases[] = {{256, 0, 0, false}, {4, 0, 0, false}, {8, 4, 0, false}, {12, 8, 0, false},
                          {12, 4, 0, true},   {256, 8, 0, true}, {4, 4, 20, false}, {256, 0, 20, false},
                          {12, 0, 20, true},  {256, 0, 0, false, true}, {8, 4, 0, false, true}};
    for (const Case& c : cases)
    {
        // Filler around the data, which no read may see.
        dynamic_array<uint8_t> bytes(c.start + size + 16, 0xEE, kMemTempAlloc);
        std::memcpy(bytes.data() + c.start, data.bytes.data(), size);
        std::vector<uint8_t*> blocks;
        for (size_t at = 0; at < bytes.size(); at += c.blockSize)
            blocks.push_back(bytes.data() + at);
        const size_t length = c.start + size - c.cut;
        PlainMix expected = c.swap ? swapped : old;
        // The long value ends at 20, so 48 - 20 = 28 bytes are left, or 8 with the cut. After a
        // report 28 is still expected: the reads yield zeros, but the position goes on.
        expected.leftAfterLong = size - c.cut - 20;
        // With the cut the range ends at 28. The float at 20 to 23 is still whole, the double at
        // 24 to 31 is not, and from there on every value is zero.
        if (c.cut != 0 || c.report)
            expected.doubleValue = 0, expected.ushortValue = 0, expected.tail = 0, expected.pair = PlainPair();
        // The report comes after "m_Int", so the two values before the double are lost as well,
        // although their bytes are in range.
        if (c.report)
            expected.longValue = 0, expected.floatValue = 0;
        const std::string label = "blocks " + std::to_string(c.blockSize) + " start " + std::to_string(c.start) +
                                  " cut " + std::to_string(c.cut) + (c.swap ? " swapped" : "") +
                                  (c.report ? " reported" : "");
        // Cursor, backend and reader are new in each pass while the tree stays, so later passes
        // and later cases can follow what earlier ones found.
        for (int pass = 0; pass < 3; ++pass)
        {
            LogCapture log;
            BlockMemoryCacheReader backend(blocks.data(), bytes.size(), c.blockSize);
            BufferedFileReader cursor;
            cursor.InitRead(backend, c.start, size - c.cut);
            TypeTreeMatchingReader reader(data.tree.Root(), cursor, c.start, size - c.cut,
                                          c.swap ? TransferFlags(kTransferSwapBytes) : 0, kMemTempAlloc);
            PlainMix result;
            result.reportAfterInt = c.report;
            reader.TransferRoot(result, "TestObject");
            const size_t end = cursor.End();
            EXPECT_EQ(result.Describe(), expected.Describe()) << label << " pass " << pass;
            // The end position is checked for complete data alone; after a cut or a report the
            // values and the single message are what counts.
            if (c.cut == 0 && !c.report)
            {
                EXPECT_EQ(end, length) << label << " pass " << pass;
                EXPECT_TRUE(log.Get().empty()) << label << " pass " << pass;
            }
            else
            {
                ASSERT_EQ(log.Get().size(), 1u) << label << " pass " << pass;
                EXPECT_NE(log.Get()[0].find(kCorruptFile), std::string::npos) << label;
            }
        }
    }
}
