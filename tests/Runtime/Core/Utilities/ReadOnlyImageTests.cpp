// Which addresses the program's constant data holds: a reader trusts equal
// pointers only there, so writable memory must never be taken for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/Core/Utilities/ReadOnlyImage.h"

namespace
{
char s_WritableName[16] = "m_Writable";
const char kConstantName[] = "m_Constant";
} // namespace

TEST(ReadOnlyImage, OnlyTheProgramsConstantDataCounts)
{
    EXPECT_TRUE(IsInReadOnlyImage("m_Literal"));
    EXPECT_TRUE(IsInReadOnlyImage(kConstantName));
    EXPECT_TRUE(IsInReadOnlyImage(reinterpret_cast<const void*>(&IsInReadOnlyImage)));

    char onStack[16] = "m_Stack";
    std::string onHeap(40, 'x');
    void* block = std::malloc(16);
    EXPECT_FALSE(IsInReadOnlyImage(onStack));
    EXPECT_FALSE(IsInReadOnlyImage(onHeap.data()));
    EXPECT_FALSE(IsInReadOnlyImage(block));
    EXPECT_FALSE(IsInReadOnlyImage(s_WritableName));
    EXPECT_FALSE(IsInReadOnlyImage(nullptr));
    std::free(block);
}
