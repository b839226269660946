#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Plugins/StreamedResource.h"

namespace
{
TEST(StreamedResource, WritesLengthBytesPaddingThenTwoNumbers)
{
    StreamedResource resource;
    resource.m_Source = "archive:/CAB-1/cab.res"; // 22 characters
    resource.m_Offset = 1024;
    resource.m_Size = 4096;
    dynamic_array<uint8_t> bytes;
    resource.TransferWrite(bytes);
    ASSERT_EQ(4u + 22u + 2u + 16u, bytes.size());
    uint32_t length;
    std::memcpy(&length, bytes.begin(), 4);
    EXPECT_EQ(22u, length);
    EXPECT_EQ(0, std::memcmp(bytes.begin() + 4, "archive:/CAB-1/cab.res", 22));
    EXPECT_EQ(0, bytes[26]);
    EXPECT_EQ(0, bytes[27]);
    uint64_t numbers[2];
    std::memcpy(numbers, bytes.begin() + 28, 16);
    EXPECT_EQ(1024u, numbers[0]);
    EXPECT_EQ(4096u, numbers[1]);

    StreamedResource back;
    size_t position = 0;
    ASSERT_TRUE(back.TransferRead(bytes.begin(), bytes.size(), position));
    EXPECT_EQ(bytes.size(), position);
    EXPECT_TRUE(back == resource);
}

TEST(StreamedResource, SwappedReaderAndTruncatedInput)
{
    const uint8_t swapped[] = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 9};
    StreamedResource resource;
    size_t position = 0;
    ASSERT_TRUE(resource.TransferReadSwapped(swapped, sizeof(swapped), position));
    EXPECT_EQ(CoreString("abc"), resource.m_Source);
    EXPECT_EQ(0x102u, resource.m_Offset);
    EXPECT_EQ(9u, resource.m_Size);

    // Every truncation is refused and leaves the value alone.
    for (size_t size = 0; size < sizeof(swapped); ++size)
    {
        StreamedResource untouched;
        size_t at = 0;
        EXPECT_FALSE(untouched.TransferReadSwapped(swapped, size, at));
        EXPECT_EQ(0u, at);
        EXPECT_TRUE(untouched.m_Source.empty());
    }
    // A length word far past the data is refused too.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    size_t at = 0;
    EXPECT_FALSE(resource.TransferRead(huge, sizeof(huge), at));
}
} // namespace
