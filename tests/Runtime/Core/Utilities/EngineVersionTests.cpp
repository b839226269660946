/*
 * Feeds version texts to EngineVersion::Parse and checks the five fields, the logged error and the
 * ordering. Parsing runs from left to right and stops at the first malformed part, so numbers
 * already read are kept and the later fields are zero.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Support/LogCapture.h"

TEST(EngineVersion, ParsesTextsAndLogsTheFirstMalformedPart)
{
    const struct
    {
        const char* text;
        // In the order major, minor, revision, release type, release number. Type letters become b
        // = 1, f = 2, p = 3 and x = 4 in either case. A text that ends before the type counts as
        // f, and the number after x is not kept.
        int32_t fields[5];
        const char* error;
    } cases[] = {
        {"5.6.0f3", {5, 6, 0, 2, 3}, nullptr},
        {"5.6", {5, 6, 0, 2, 0}, nullptr},
        {"2017.1.0b2", {2017, 1, 0, 1, 2}, nullptr},
        {"5.6.0x9", {5, 6, 0, 4, 0}, nullptr},
        {"5.6.0P1", {5, 6, 0, 3, 1}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"5-6", {5, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got -"},
        {"5.6.0q1",
         {5, 6, 0, 0, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"5.x", {5, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EngineVersion v = EngineVersion::Parse(c.text);
        EXPECT_EQ(c.fields[0], v.major) << c.text;
        EXPECT_EQ(c.fields[1], v.minor) << c.text;
        EXPECT_EQ(c.fields[2], v.revision) << c.text;
        EXPECT_EQ(c.fields[3], v.releaseType) << c.text;
        EXPECT_EQ(c.fields[4], v.releaseNumber) << c.text;
        if (c.error)
        {
            ASSERT_EQ(1u, log.Get().size()) << c.text;
            // Position 0 means the message starts with the expected text; more may follow it.
            EXPECT_EQ(0u, log.Get()[0].find(c.error)) << log.Get()[0];
        }
        else
            EXPECT_TRUE(log.Get().empty()) << c.text;
    }
}

TEST(EngineVersion, OrdersFieldByField)
{
    // A higher revision wins before the release type is looked at, so an alpha of 5.6.1 follows a
    // final 5.6.0.
    EXPECT_TRUE(EngineVersion::Parse("5.6.0f3") < EngineVersion::Parse("5.6.1a0"));
    EXPECT_TRUE(EngineVersion::Parse("4.7.2f1") < EngineVersion::Parse("5.0.0a1"));
    EXPECT_TRUE(EngineVersion::Parse("5.0.0b9") < EngineVersion::Parse("5.0.0f1"));
    EXPECT_TRUE(EngineVersion::Parse("5.0.0f1") < EngineVersion::Parse("5.0.0f2"));
    EXPECT_FALSE(EngineVersion::Parse("5.0.0a1") < EngineVersion::Parse("5.0.0a1"));
    EXPECT_FALSE(EngineVersion::Parse("2017.1.0f1") < EngineVersion::Parse("5.6.0f3"));
}
