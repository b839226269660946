/*
 * Sends a StreamedResource through the binary writer, the native and swapped binary readers and
 * the type tree builder. Write turns a resource into bytes, and Read runs a chosen reader over a
 * leading part of such bytes. The tests compare the bytes with a layout worked out by hand, so a
 * change to the resource's transfer routine or to string padding shows up here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Plugins/StreamedResource.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Support/LogCapture.h"

namespace
{
// Init returns the writer's own cursor, which has to be attached to the backend before the
// transfer and completed after it. The bytes are returned once CompleteWriting has run.
dynamic_array<uint8_t> Write(StreamedResource& resource)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    writer.Transfer(resource, "m_Resource");
    cursor.CompleteWriting();
    return bytes;
}

// The size is passed apart from the array so that a caller can end the range early, inside a
// value. The result is the cursor's end position.
template<class Reader>
size_t Read(StreamedResource& resource, dynamic_array<uint8_t>& bytes, size_t size)
{
    MemoryCacheReader backend(bytes);
    Reader reader(0);
    reader.GetCachedReader().InitRead(backend, 0, size);
    reader.Transfer(resource, "m_Resource");
    return reader.GetCachedReader().End();
}

TEST(StreamedResourceTransfer, WritesLengthBytesPaddingThenTwoNumbersAndReadsBack)
{
    StreamedResource resource;
    resource.m_Source = "archive:/CAB-1/cab.res"; // 22 characters
    resource.m_Offset = 1024;
    resource.m_Size = 4096;
    dynamic_array<uint8_t> bytes = Write(resource);
    // Four bytes of length, 22 characters, 2 bytes of padding up to 28, then two 8-byte numbers:
    // 44 bytes in all.
    ASSERT_EQ(4u + 22u + 2u + 16u, bytes.size());
    uint32_t length;
    std::memcpy(&length, bytes.data(), 4);
    EXPECT_EQ(22u, length);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, "archive:/CAB-1/cab.res", 22));
    // The bitwise or is 0 when both padding bytes are 0.
    EXPECT_EQ(0, bytes[26] | bytes[27]);
    uint64_t numbers[2];
    std::memcpy(numbers, bytes.data() + 28, 16);
    EXPECT_EQ(1024u, numbers[0]);
    EXPECT_EQ(4096u, numbers[1]);

    StreamedResource back;
    EXPECT_EQ(bytes.size(), Read<BinaryStreamReader>(back, bytes, bytes.size()));
    EXPECT_TRUE(back == resource);
}

TEST(StreamedResourceTransfer, SwappedReaderAndTruncatedInput)
{
    // Big-endian data: length 3, "abc" with one padding byte, then 0x102 and 9 as 8-byte numbers,
    // 24 bytes together.
    const uint8_t swapped[] = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 9};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t byte : swapped)
        bytes.push_back(byte);
    StreamedResource resource;
    Read<BinaryStreamReaderSwapped>(resource, bytes, bytes.size());
    EXPECT_EQ(CoreString("abc"), resource.m_Source);
    EXPECT_EQ(0x102u, resource.m_Offset);
    EXPECT_EQ(9u, resource.m_Size);

    // Cut inside the numbers: reported, and what is missing reads as zero.
    LogCapture log;
    StreamedResource cut;
    cut.m_Size = 77;
    // The offset fills bytes 8 to 15 and the size bytes 16 to 23, so a range of 20 bytes ends
    // halfway through the size. The 77 set before must give way to 0.
    Read<BinaryStreamReaderSwapped>(cut, bytes, 20);
    EXPECT_EQ(CoreString("abc"), cut.m_Source);
    EXPECT_EQ(0u, cut.m_Size);
    EXPECT_GE(log.Count("[Position out of bounds!]"), 1);
}

TEST(StreamedResourceTransfer, TypeTreeHasAnAlignedStringAndTwoEightByteNumbers)
{
    StreamedResource resource;
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, &resource, sizeof(resource));
    builder.TransferRoot(resource, "StreamedResource");
    TypeTreeIterator source = tree.Root().FindByPath("m_Source");
    ASSERT_FALSE(source.IsNull());
    EXPECT_STREQ(source.GetTypeName(), "string");
    EXPECT_EQ(tree.Root().FindByPath("m_Offset").GetNode().m_ByteSize, 8);
    EXPECT_STREQ(tree.Root().FindByPath("m_Size").GetTypeName(), "UInt64");
    EXPECT_NE(tree.Root().GetNode().m_MetaFlag & kMetaHasAlignedChild, 0u);
}
} // namespace
