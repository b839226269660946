// Assert.h as a release build sees it: this file compiles it with the asserts
// switched off, whatever the flavour.
#undef ORVEX_ASSERTS_ENABLED
#define ORVEX_ASSERTS_ENABLED 0
#include "Runtime/Core/Log/Assert.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Log/LogTestSupport.h"

namespace
{
using logtest::ScopedEntryCapture;

int Halved(int value)
{
    ORVEX_ERROR_RETURN(value % 2 == 0, 0, "Odd value %d", value);
    return value / 2;
}

TEST(AssertReleaseFormTest, AssertEvaluatesNothingAndReportsStayOn)
{
    ScopedEntryCapture capture;
    int evaluated = 0;
    ORVEX_ASSERT(++evaluated > 100, "evaluated %d", ++evaluated);
    ORVEX_ASSERT(false);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(ScopedEntryCapture::Entries().empty());

    // Data errors are reported in every build.
    EXPECT_EQ(Halved(3), 0);
    ASSERT_EQ(ScopedEntryCapture::Entries().size(), 1u);
    EXPECT_EQ(ScopedEntryCapture::Entries()[0].message, "Odd value 3");
}
} // namespace
