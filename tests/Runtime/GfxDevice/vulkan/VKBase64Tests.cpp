#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/vulkan/VKBase64.h"

namespace
{
std::string Decode(const std::string& text, size_t capacity = 64)
{
    unsigned char buffer[80];
    std::memset(buffer, 0xEE, sizeof(buffer));
    const size_t written = DecodeBase64(text.data(), text.size(), buffer, capacity);
    EXPECT_LE(written, capacity);
    for (size_t i = capacity; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], 0xEE) << "byte " << i << " past the capacity was written";
    return std::string(reinterpret_cast<const char*>(buffer), written);
}
} // namespace

TEST(VulkanBase64, DecodesGroupsSkipsForeignCharactersAndStopsAtPadding)
{
    const struct
    {
        const char* text;
        size_t capacity;
        const char* decoded;
    } cases[] = {
        {"TWFu", 64, "Man"},
        {"TWE=", 64, "Ma"},
        {"TQ==", 64, "M"},
        {"TWE", 64, "Ma"},              // a final group of three without padding
        {"T W\nF\tu", 64, "Man"},       // white space is skipped
        {"TW*Fu!", 64, "Man"},          // and so is anything outside the alphabet
        {"TQ==TWFu", 64, "M"},          // '=' ends the input
        {"+/+/", 64, "\xfb\xff\xbf"},   // the last two letters of the alphabet
        {"TWFuTWFu", 5, "Man"},         // a group needs three bytes of room
        {"TWFuTWE", 4, "Man"},          // a final group that does not fit is left out
        {"T", 64, ""},                  // one letter gives nothing
        {"", 64, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.text, c.capacity), std::string(c.decoded)) << c.text;
}

TEST(VulkanBase64, ReadsNoFurtherThanTheGivenLength)
{
    unsigned char buffer[8] = {};
    EXPECT_EQ(DecodeBase64("TWFuTWFu", 4, buffer, sizeof(buffer)), 3u);
    EXPECT_EQ(DecodeBase64(nullptr, 4, buffer, sizeof(buffer)), 0u);
}
