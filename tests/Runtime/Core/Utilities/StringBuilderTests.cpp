/*
 * Checks that pieces appended across small blocks read back as one text.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/StringBuilder.h"
#include "Runtime/Core/Utilities/StringFormatting.h"

namespace
{
TEST(StringBuilder, AppendsAcrossBlocks)
{
    StringBuilder b(kMemTempAlloc, 4);
    b.Append("abc").Append("", 0).Append("defgh");
    StringBuilderAppendInt(b, -12);
    StringBuilderAppendUnsigned(b, 4000000000u);
    // 3 + 0 + 5 + 3 + 10 characters make 21, which fill five blocks of 4 and start a sixth.
    EXPECT_EQ(b.GetLength(), 21u);
    EXPECT_EQ(b.GetBlockCount(), 6u);
    CoreString s = b.ToString();
    EXPECT_EQ(s, "abcdefgh-124000000000");
    EXPECT_EQ(s.GetLabel(), kMemTempAlloc);
    b.Clear();
    EXPECT_EQ(b.ToString(), "");
}
} // namespace
