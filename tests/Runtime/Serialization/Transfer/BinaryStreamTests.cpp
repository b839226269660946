/*
 * Checks the binary transfer streams down to the single byte. The fixture runs a transfer routine
 * against a memory buffer, either writing to it and returning the bytes or reading given bytes and
 * returning the end position, while its own object store is installed as the current one. The
 * first tests compare hand-written byte layouts with what the writer produces and the readers
 * accept, both plain and swapped. The next ones feed counts and lengths that exceed the data and
 * expect zeros, a logged message and a routine that still completes. The last test sends a record
 * with many kinds of fields through a full write, read and rewrite.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/TransferTestTypes.h"

namespace
{
const char kCorrupt[] =
    "The file 'MemoryStream' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]";

typedef std::vector<uint8_t> Bytes;

// Reference transfers go through the current store, which is global, so each test installs its own
// and puts the former one back afterwards. Leaving it installed would keep a pointer to a
// destroyed fixture member.
class BinaryTransfer : public ::testing::Test
{
protected:
    void SetUp() override { m_Previous = SetPersistentObjectStore(&m_Store); }
    void TearDown() override { SetPersistentObjectStore(m_Previous); }

    // Runs the routine over a fresh writer and returns the finished bytes. The flags decide the
    // layout of references: the same field holds a file index and path id with
    // kTransferFileReferences, but a raw instance id without it.
    static Bytes Write(const std::function<void(BinaryStreamWriter&)>& routine, TransferFlags flags = 0)
    {
        dynamic_array<uint8_t> data;
        MemoryCacheWriter backend(data);
        BinaryStreamWriter writer;
        writer.Init(flags).InitWrite(backend);
        routine(writer);
        // Writing goes through a cached writer, so the data is copied out only after
        // CompleteWriting has run and reported success.
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        return Bytes(data.begin(), data.end());
    }

    // Runs `routine` over `bytes` and returns the bytes it consumed.
    template<class Reader>
    static size_t Read(const Bytes& bytes, const std::function<void(Reader&)>& routine, TransferFlags flags = 0,
                       MemoryLabel label = kMemDefault)
    {
        dynamic_array<uint8_t> data;
        // The new bytes may stay uninitialized because the copy below overwrites all of them.
        data.resize_uninitialized(uint32_t(bytes.size()));
        // An empty vector may hand out a null pointer, and memcpy must not be given one even for
        // zero bytes.
        if (!bytes.empty())
            std::memcpy(data.data(), bytes.data(), bytes.size());
        MemoryCacheReader backend(data);
        Reader reader(flags, nullptr, label);
        // The object spans the whole buffer, so its end and the end of the memory coincide. A read
        // that crosses one therefore crosses the other too.
        reader.GetCachedReader().InitRead(backend, 0, data.size());
        routine(reader);
        // End returns the position reached, not the number of bytes that existed: a routine asking
        // for 12 bytes of a 6-byte buffer gets 12 back.
        return reader.GetCachedReader().End();
    }

    // Splits an instance id by thousands: 3042 is stored as file 3 and path id 42, and reading
    // joins them again. It also counts the conversions to instance ids, so a test can tell whether
    // the store was asked at all.
    ArithmeticStore m_Store;
    PersistentObjectStore* m_Previous = nullptr;
};

// Each case lists the exact bytes expected, so a change to padding, count width or byte order
// shows up here rather than as data that only the matching reader understands.
TEST_F(BinaryTransfer, WriterLayoutOfBasicAndCompoundForms)
{
    struct Case
    {
        const char* what;
        std::function<void(BinaryStreamWriter&)> routine;
        TransferFlags flags;
        Bytes expected;
    };
    const Case cases[] = {
        {"a byte then Align",
         [](BinaryStreamWriter& w)
         {
             // One byte is followed by three zeros, because Align fills up to the next multiple of
             // four.
             uint8_t b = 7;
             w.Transfer(b, "b");
             w.Align();
         },
         0,
         {7, 0, 0, 0}},
        {"two bytes then one Align",
         [](BinaryStreamWriter& w)
         {
             // Small values are packed without gaps: the bool takes one byte, -1 follows as 0xFF,
             // and the single Align then adds two zeros.
             bool a = true;
             int8_t b = -1;
             w.Transfer(a, "a");
             w.Transfer(b, "b");
             w.Align();
         },
         0,
         {1, 0xFF, 0, 0}},
        {"an empty string",
         [](BinaryStreamWriter& w)
         {
             CoreString s;
             w.Transfer(s, "s");
         },
         0,
         {0, 0, 0, 0}},
        {"a string of 5 characters",
         [](BinaryStreamWriter& w)
         {
             // The 4-byte length counts characters only, without a terminator. Length and text
             // make 9 bytes, and the string itself pads them to 12 with no Align call in the
             // routine.
             CoreString s("hello");
             w.Transfer(s, "s");
         },
         0,
         {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"strings of 1 and 4 characters",
         [](BinaryStreamWriter& w)
         {
             // The first string takes 4 + 1 bytes and is padded to 8. The second takes 4 + 4, ends
             // on a boundary and gets no padding.
             CoreString a("a"), b("bcde");
             w.Transfer(a, "a");
             w.Transfer(b, "b");
         },
         0,
         {1, 0, 0, 0, 'a', 0, 0, 0, 4, 0, 0, 0, 'b', 'c', 'd', 'e'}},
        {"an empty array",
         [](BinaryStreamWriter& w)
         {
             dynamic_array<int32_t> a;
             w.Transfer(a, "a");
         },
         0,
         {0, 0, 0, 0}},
        {"an array of 16-bit values",
         [](BinaryStreamWriter& w)
         {
             // The count is in elements, not bytes, and each element is stored low byte first, so
             // 0x0102 becomes 2, 1.
             dynamic_array<uint16_t> a;
             a.push_back(0x0102);
             a.push_back(0x0304);
             w.Transfer(a, "a");
         },
         0,
         {2, 0, 0, 0, 2, 1, 4, 3}},
        {"a reference without file references: the instance id and path id 0",
         [](BinaryStreamWriter& w)
         {
             // -1234 is 0xFFFFFB2E in two's complement, hence 2E FB FF FF. Eight zero bytes for
             // the path id follow, so a reference takes 12 bytes with or without file references.
             TestObjectRef r{-1234};
             w.Transfer(r, "r");
         },
         0,
         {0x2E, 0xFB, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a reference with file references",
         [](BinaryStreamWriter& w)
         {
             TestObjectRef r{3042};
             w.Transfer(r, "r");
         },
         kTransferFileReferences,
         {3, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0}},
        {"typeless data of 3 bytes",
         [](BinaryStreamWriter& w)
         {
             // Size and bytes are two separate calls that belong together in this order. The bytes
             // call adds the padding: 4 + 3 bytes become 8.
             uint8_t bytes[3] = {9, 8, 7};
             uint32_t size = 3;
             w.TransferTypelessDataSize(size, "data", 0);
             w.TransferTypelessDataBytes(size, bytes);
         },
         0,
         {3, 0, 0, 0, 9, 8, 7, 0}},
        {"typeless data of 0 bytes after a byte: no padding",
         [](BinaryStreamWriter& w)
         {
             // The size lands at the unaligned offset 1, and with nothing to write the bytes call
             // leaves the stream at 5 bytes instead of padding it to 8.
             uint8_t b = 1;
             uint32_t size = 0;
             w.Transfer(b, "b");
             w.TransferTypelessDataSize(size, "data", 0);
             w.TransferTypelessDataBytes(size, nullptr);
         },
         0,
         {1, 0, 0, 0, 0}},
        {"streaming info",
         [](BinaryStreamWriter& w)
         {
             // Offset and size take four bytes each, then the path follows as an ordinary string:
             // length 2, two characters and two bytes of padding.
             StreamingInfo info;
             info.offset = 0x10;
             info.size = 0x20;
             info.path = "ab";
             w.Transfer(info, "m_StreamData");
         },
         0,
         {0x10, 0, 0, 0, 0x20, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0}},
        {"a pair of a 64-bit value and a double",
         [](BinaryStreamWriter& w)
         {
             // The two halves follow each other directly. The double 1.0 has the bit pattern
             // 0x3FF0000000000000, so its low byte first order ends in F0 3F.
             std::pair<uint64_t, double> p(0x0102030405060708ull, 1.0);
             w.Transfer(p, "p");
         },
         0,
         {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Write(c.routine, c.flags)) << c.what;
}

TEST_F(BinaryTransfer, ReferencesReadThroughTheStoreOnlyWithFileReferences)
{
    // File 3 and path id 42 must come back as 3 * 1000 + 42 = 3042, with one call to the store.
    const Bytes stored = {3, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0};
    TestObjectRef reference;
    EXPECT_EQ(12u, Read<BinaryStreamReader>(
                       stored, [&](BinaryStreamReader& r) { r.Transfer(reference, "r"); }, kTransferFileReferences));
    EXPECT_EQ(3042, reference.instanceID);
    EXPECT_EQ(1, m_Store.toInstanceCalls);

    // Without the flag the first slot is the instance id and the path id is
    // skipped, whatever it holds.
    const Bytes plain = {0x2E, 0xFB, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    // The same variable is reused, so -1234 has to replace the 3042 from above, and the unchanged
    // call count shows that the store was left out.
    EXPECT_EQ(12u, Read<BinaryStreamReader>(plain, [&](BinaryStreamReader& r) { r.Transfer(reference, "r"); }));
    EXPECT_EQ(-1234, reference.instanceID);
    EXPECT_EQ(1, m_Store.toInstanceCalls);
}

// The stored bytes are in big-endian order. Counts and lengths must be swapped as well as values,
// while single bytes, text and byte arrays keep their order.
TEST_F(BinaryTransfer, SwappedReaderReversesMultiByteValuesOnly)
{
    // Nothing is aligned before the string: the fields up to the double take 27 bytes, and the
    // array of shorts ends at 35. The string's 4 + 3 bytes reach 42 and are padded to 44, and the
    // byte array ends at 50 without padding.
    const Bytes stored = {
        0x81,                                                 // int8
        0x12, 0x34,                                           // uint16
        0x12, 0x34, 0x56, 0x78,                               // uint32
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,       // uint64
        0x3F, 0x80, 0x00, 0x00,                               // float 1
        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // double -2
        0x00, 0x00, 0x00, 0x02, 0xAB, 0xCD, 0x00, 0x01,       // two uint16
        0x00, 0x00, 0x00, 0x03, 'a',  'b',  'c',  0x00, 0x00, // string, padded to 44
        0x00, 0x00, 0x00, 0x02, 0x01, 0x02,                   // two bytes
    };
    int8_t i8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    dynamic_array<uint16_t> shorts;
    CoreString text;
    dynamic_array<uint8_t> bytes;
    const size_t end = Read<BinaryStreamReaderSwapped>(stored,
                                                       [&](BinaryStreamReaderSwapped& r)
                                                       {
                                                           // Read passed no flags here, so the swapped reader
                                                           // sets this one by itself.
                                                           EXPECT_TRUE(r.HasFlag(kTransferSwapBytes));
                                                           r.Transfer(i8, "i8");
                                                           r.Transfer(u16, "u16");
                                                           r.Transfer(u32, "u32");
                                                           r.Transfer(u64, "u64");
                                                           r.Transfer(f, "f");
                                                           r.Transfer(d, "d");
                                                           r.Transfer(shorts, "shorts");
                                                           r.Transfer(text, "text");
                                                           r.Transfer(bytes, "bytes");
                                                       });
    EXPECT_EQ(stored.size(), end);
    EXPECT_EQ(int8_t(0x81), i8);
    EXPECT_EQ(0x1234u, u16);
    EXPECT_EQ(0x12345678u, u32);
    EXPECT_EQ(0x0102030405060708ull, u64);
    EXPECT_EQ(1.0f, f);
    EXPECT_EQ(-2.0, d);
    // The size is asserted, not just expected, because the element accesses below would run out of
    // range on a shorter array.
    ASSERT_EQ(2u, shorts.size());
    EXPECT_EQ(0xABCDu, shorts[0]);
    EXPECT_EQ(0x0001u, shorts[1]);
    EXPECT_STREQ("abc", text.c_str());
    ASSERT_EQ(2u, bytes.size());
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(2, bytes[1]);
}

TEST_F(BinaryTransfer, TypelessDataOfSizeZeroReadsNothingAndDoesNotAlign)
{
    // The value 42 starts at offset 5, right behind one byte and a zero size. A reader that
    // aligned after the empty data would move on to offset 8 and miss it.
    const Bytes stored = {0x07, 0, 0, 0, 0, 0x2A, 0, 0, 0};
    uint8_t first = 0;
    // Size and buffer start with values that differ from the expected outcome, so the checks can
    // tell a size that was read from one left alone, and an untouched buffer from a cleared one.
    uint32_t size = 99;
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t after = 0;
    const size_t end = Read<BinaryStreamReader>(stored,
                                                [&](BinaryStreamReader& r)
                                                {
                                                    r.Transfer(first, "first");
                                                    r.TransferTypelessDataSize(size, "data", 0);
                                                    r.TransferTypelessDataBytes(size, buffer);
                                                    EXPECT_EQ(5u, r.GetCachedReader().GetPosition());
                                                    r.Transfer(after, "after");
                                                });
    EXPECT_EQ(9u, end);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0xEE, buffer[0]);
    EXPECT_EQ(42, after);

    // Without a buffer the bytes are skipped, then the data is aligned.
    const Bytes skipped = {3, 0, 0, 0, 1, 2, 3, 0, 0x2A, 0, 0, 0};
    EXPECT_EQ(12u, Read<BinaryStreamReader>(skipped,
                                            [&](BinaryStreamReader& r)
                                            {
                                                r.TransferTypelessDataSize(size, "data", 0);
                                                r.TransferTypelessDataBytes(size, nullptr);
                                                r.Transfer(after, "after");
                                            }));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(42, after);
}

// A count read from the data must be checked against the bytes that remain before anything is
// allocated or filled. Each case expects an empty result, one message in total and zeros for the
// field that follows.
TEST_F(BinaryTransfer, CountsBeyondTheObjectAreRefusedOnceAndThePassContinues)
{
    struct Case
    {
        const char* what;
        Bytes stored;
        std::function<void(BinaryStreamReader&)> routine;
    };
    // The variables live outside the cases because the routines capture them by reference and the
    // loop below checks them after each run.
    dynamic_array<int32_t> ints;
    dynamic_array<CoreString> strings;
    CoreString text;
    uint32_t typeless = 0;
    int32_t after = -1;
    const auto readInts = [&](BinaryStreamReader& r)
    {
        r.Transfer(ints, "ints");
        r.Transfer(after, "after");
    };
    // The counts also probe the size arithmetic. 0x7FFFFFFF ints need more than 2^32 bytes, and
    // 0x40000000 strings of at least four bytes each come to exactly 2^32, which is 0 in 32 bits.
    // The 3-element array is the modest case: it needs 12 bytes and has 8.
    const Case cases[] = {
        {"an int array of 2^31 - 1 elements", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}, readInts},
        {"an int array of 3 elements with 8 bytes left", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, readInts},
        {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, readInts},
        {"an array of strings longer than the data",
         {0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0},
         [&](BinaryStreamReader& r)
         {
             r.Transfer(strings, "strings");
             r.Transfer(after, "after");
         }},
        {"a string longer than the data",
         {0x00, 0x00, 0x00, 0x80, 'a', 'b', 0, 0},
         [&](BinaryStreamReader& r)
         {
             // Starts non-empty so that the check after the loop proves a refused string is
             // cleared rather than left with its former text.
             text = "kept?";
             r.Transfer(text, "text");
             r.Transfer(after, "after");
         }},
        {"typeless data longer than the data",
         {0xF0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},
         [&](BinaryStreamReader& r)
         {
             // Starts at 77 so that the zero expected below must come from the refusal. The size
             // has to be reset because the caller uses it for its buffer and for the bytes call.
             typeless = 77;
             r.TransferTypelessDataSize(typeless, "data", 0);
             r.TransferTypelessDataBytes(typeless, nullptr);
             r.Transfer(after, "after");
         }},
    };
    for (const Case& c : cases)
    {
        // Created anew for each case, so messages of one case do not count towards the next.
        LogCapture log;
        ints.clear();
        strings.clear();
        // -1 is neither the expected 0 nor the 1 stored behind several of the counts, which keeps
        // a skipped read, a real read and a zero fill apart.
        after = -1;
        Read<BinaryStreamReader>(c.stored, c.routine);
        // The total and the count of the known text are both one, which rules out a repeated
        // message as well as any other one.
        EXPECT_EQ(1u, log.Get().size()) << c.what;
        EXPECT_EQ(1, log.Count(kCorrupt)) << c.what;
        EXPECT_TRUE(ints.empty()) << c.what;
        EXPECT_TRUE(strings.empty()) << c.what;
        EXPECT_EQ(0u, typeless) << c.what;
        // The pass went on, reading zeros.
        EXPECT_EQ(0, after) << c.what;
    }
    EXPECT_TRUE(text.empty());
}

TEST_F(BinaryTransfer, ReadPastTheEndFillsZerosAndTheRoutineCompletes)
{
    LogCapture log;
    // Six bytes hold one whole int and half of a second. The second must become 0, not the 2 that
    // its two existing bytes would suggest.
    const Bytes stored = {1, 0, 0, 0, 2, 0};
    int32_t a = -1, b = -1, c = -1;
    const size_t end = Read<BinaryStreamReader>(stored,
                                                [&](BinaryStreamReader& r)
                                                {
                                                    r.Transfer(a, "a");
                                                    r.Transfer(b, "b");
                                                    r.Transfer(c, "c");
                                                });
    EXPECT_EQ(1, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(0, c);
    // The position still moves over what the routine asked for, so the caller
    // sees that the object claimed more bytes than it had.
    EXPECT_EQ(12u, end);
    // The first bad read passes both the object's end and the memory's end:
    // one message for each; none afterwards.
    EXPECT_EQ(2, log.Count(kCorrupt));
    EXPECT_EQ(2u, log.Get().size());
}

struct Inner
{
    CoreString name;
    dynamic_array<float> weights;
    bool flag = false;

    // One routine serves both directions, so the order of the calls is the stored layout. The
    // closing Align pads after the one-byte flag, so the next element of an array starts on a
    // four-byte boundary.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(weights, "weights");
        transfer.Transfer(flag, "flag");
        transfer.Align();
    }
    bool operator==(const Inner& o) const
    {
        if (!(name == o.name) || flag != o.flag || weights.size() != o.weights.size())
            return false;
        // Weights are compared bit for bit. Empty arrays return early because their data pointers
        // may be null.
        return weights.empty() || std::memcmp(weights.data(), o.weights.data(), weights.size() * sizeof(float)) == 0;
    }
};

// Combines the forms tested singly above, including nested arrays, pairs and a type with its own
// Transfer routine.
struct Record
{
    int16_t small = 0;
    uint8_t byte = 0;
    int64_t big = 0;
    double ratio = 0;
    CoreString title;
    dynamic_array<uint32_t> numbers;
    dynamic_array<CoreString> tags;
    dynamic_array<std::pair<int32_t, CoreString>> pairs;
    dynamic_array<Inner> inners;
    TestObjectRef target;
    dynamic_array<uint8_t> blob;
    StreamingInfo stream;

    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(small, "small");
        transfer.Transfer(byte, "byte");
        // The 2-byte and 1-byte fields make 3 bytes, so one byte of padding brings the 64-bit
        // field to offset 4.
        transfer.Align();
        transfer.Transfer(big, "big");
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(title, "title");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(tags, "tags");
        transfer.Transfer(pairs, "pairs");
        transfer.Transfer(inners, "inners");
        transfer.Transfer(target, "target");
        // When writing, this is the size that gets stored. When reading, the transfer call
        // replaces it with the stored size, and the blob must be resized before its data pointer
        // is taken, or the bytes would be written into storage that is too small.
        uint32_t size = blob.size();
        transfer.TransferTypelessDataSize(size, "blob", 0);
        if (transfer.IsReading())
            blob.resize_initialized(size);
        transfer.TransferTypelessDataBytes(size, blob.data());
        transfer.Transfer(stream, "stream");
    }
};

// The values are picked for the edges of the format: negative numbers, one that needs more than 32
// bits, strings with and without padding, and an empty string.
Record MakeRecord()
{
    Record r;
    r.small = -300;
    r.byte = 200;
    r.big = -0x123456789ll;
    r.ratio = 0.25;
    r.title = "a title that is long enough to leave the inline buffer";
    // The multiplication wraps modulo 2^32, and because the factor is odd the 5000 values all
    // differ. Together they take 20000 bytes.
    for (uint32_t i = 0; i < 5000; ++i)
        r.numbers.push_back(i * 2654435761u);
    r.tags.push_back(CoreString("x"));
    r.tags.push_back(CoreString(""));
    r.tags.push_back(CoreString("four"));
    r.pairs.push_back(std::make_pair(1, CoreString("one")));
    r.pairs.push_back(std::make_pair(-2, CoreString("minus two")));
    Inner inner;
    inner.name = "inner";
    inner.weights.push_back(0.5f);
    inner.weights.push_back(-1.5f);
    inner.flag = true;
    r.inners.push_back(inner);
    // A default element covers an empty name and an empty array inside an array.
    r.inners.push_back(Inner());
    r.target.instanceID = 5006;
    // 333 is not a multiple of four, so the blob needs three bytes of padding. The values wrap
    // after 255: byte 256 is 0 again.
    for (uint32_t i = 0; i < 333; ++i)
        r.blob.push_back(uint8_t(i));
    r.stream.offset = 17;
    r.stream.size = 99;
    r.stream.path = "archive:/bulk.resS";
    return r;
}

// Sizes are asserted before contents are compared, since memcmp and the index loops rely on equal
// lengths. A failed assertion leaves only this function, and the calling test goes on.
void ExpectSameRecord(const Record& a, const Record& b)
{
    EXPECT_EQ(a.small, b.small);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.big, b.big);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_STREQ(a.title.c_str(), b.title.c_str());
    ASSERT_EQ(a.numbers.size(), b.numbers.size());
    EXPECT_EQ(0, std::memcmp(a.numbers.data(), b.numbers.data(), a.numbers.size() * 4));
    ASSERT_EQ(a.tags.size(), b.tags.size());
    for (uint32_t i = 0; i < a.tags.size(); ++i)
        EXPECT_STREQ(a.tags[i].c_str(), b.tags[i].c_str());
    ASSERT_EQ(a.pairs.size(), b.pairs.size());
    for (uint32_t i = 0; i < a.pairs.size(); ++i)
    {
        EXPECT_EQ(a.pairs[i].first, b.pairs[i].first);
        EXPECT_STREQ(a.pairs[i].second.c_str(), b.pairs[i].second.c_str());
    }
    ASSERT_EQ(a.inners.size(), b.inners.size());
    for (uint32_t i = 0; i < a.inners.size(); ++i)
        EXPECT_TRUE(a.inners[i] == b.inners[i]) << "inner " << i;
    EXPECT_EQ(a.target.instanceID, b.target.instanceID);
    EXPECT_EQ(Bytes(a.blob.begin(), a.blob.end()), Bytes(b.blob.begin(), b.blob.end()));
    EXPECT_EQ(a.stream.offset, b.stream.offset);
    EXPECT_EQ(a.stream.size, b.stream.size);
    EXPECT_STREQ(a.stream.path.c_str(), b.stream.path.c_str());
}

TEST_F(BinaryTransfer, WriteThenReadRestoresTheRecordAndRewritesTheSameBytes)
{
    const TransferFlags flagSets[] = {0, kTransferFileReferences};
    for (TransferFlags flags : flagSets)
    {
        Record source = MakeRecord();
        const Bytes written = Write([&](BinaryStreamWriter& w) { w.TransferRoot(source, "Record"); }, flags);
        // The record ends with a string, which pads itself, so the total must be a multiple of
        // four.
        ASSERT_EQ(0u, written.size() % 4);

        LogCapture log;
        Record copy;
        // Reads under a label other than the default, so that the label check below can tell the
        // stream's label from an ordinary one.
        const size_t end = Read<BinaryStreamReader>(
            written, [&](BinaryStreamReader& r) { r.TransferRoot(copy, "Record"); }, flags, kMemTexture);
        EXPECT_EQ(written.size(), end);
        EXPECT_TRUE(log.Get().empty());
        ExpectSameRecord(source, copy);
        // Arrays that had no storage took the stream's label.
        EXPECT_EQ(kMemTexture, copy.numbers.get_label());

        // Writing the copy again also compares counts and padding, and would reveal a difference
        // that the field comparison does not cover.
        const Bytes rewritten = Write([&](BinaryStreamWriter& w) { w.TransferRoot(copy, "Record"); }, flags);
        EXPECT_EQ(written, rewritten) << "flags " << flags;
    }
}
} // namespace
