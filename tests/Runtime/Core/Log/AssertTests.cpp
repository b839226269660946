/*
 * Checks what the Assert.h macros log and return when asserts are compiled in. Most tests hold a
 * ScopedEntryCapture, which collects the log entries so they can be compared by text, mode, file,
 * line and object. The test of the link to GoogleTest goes without it, so that a failed assert
 * reaches the test framework and is caught there instead. The report-and-return macros leave the
 * function they stand in, so small helper functions carry them and show by their results whether
 * the rest of the body ran.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogTestSupport.h"

#if !ORVEX_ASSERTS_ENABLED
#error "the test build compiles ORVEX_ASSERT in"
#endif

namespace
{
using logtest::ScopedEntryCapture;

TEST(AssertTest, FailedAssertLogsInAssertModeWithFileAndLine)
{
    struct Case
    {
        int value;
        const char* message; // null: the assert held
    };
    // The message joins the condition's source text and the formatted part. For 12 the text says
    // 12 although `value` is 13 by then, because the argument is `c.value`.
    const Case cases[] = {
        {3, nullptr},
        {12, "Assertion failed: value++ < 10: value was 12"},
    };
    for (const Case& c : cases)
    {
        ScopedEntryCapture capture;
        int value = c.value;
        // The increment makes a second evaluation visible. The line taken below is __LINE__ - 1,
        // so nothing may come between the two statements.
        ORVEX_ASSERT(value++ < 10, "value was %d", c.value);
        const int line = __LINE__ - 1;
        EXPECT_EQ(value, c.value + 1) << "the condition is evaluated once";
        if (c.message == nullptr)
        {
            EXPECT_TRUE(ScopedEntryCapture::Entries().empty());
            continue;
        }
        ASSERT_EQ(ScopedEntryCapture::Entries().size(), 1u);
        const ScopedEntryCapture::Entry& entry = ScopedEntryCapture::Entries()[0];
        EXPECT_EQ(entry.message, c.message);
        EXPECT_EQ(entry.mode, kLogModeAssert);
        EXPECT_EQ(LogTypeFromMode(entry.mode), kLogTypeAssert);
        EXPECT_EQ(entry.file, __FILE__);
        EXPECT_EQ(entry.line, line);
        EXPECT_EQ(entry.instanceID, 0);
    }
}

TEST(AssertTest, MessageIsOptionalAndTheConditionIsNotAFormat)
{
    ScopedEntryCapture capture;
    int percent = 7;
    // 7 % 2 is 1, so this fails. The "% 2" in the condition would be garbled if its text were used
    // as a format string, and without a message no colon follows it.
    ORVEX_ASSERT(percent % 2 == 0);
    ASSERT_EQ(ScopedEntryCapture::Entries().size(), 1u);
    EXPECT_EQ(ScopedEntryCapture::Entries()[0].message, "Assertion failed: percent % 2 == 0");
}

TEST(AssertTest, TestMainTurnsAFailedAssertIntoATestFailure)
{
    testing::TestPartResultArray failures;
    int line;
    {
        // The reporter diverts failures for this block alone, so the checks after it count as real
        // ones.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Must stay directly above the line computation, as in the first test.
        ORVEX_ASSERT(1 + 1 == 3, "sum is %d", 1 + 1);
        line = __LINE__ - 1;
        ORVEX_ASSERT(1 + 1 == 2, "holds");
    }
    ASSERT_EQ(failures.size(), 1);
    const testing::TestPartResult& failure = failures.GetTestPartResult(0);
    // Not fatal: the code after a failed assert goes on running.
    EXPECT_TRUE(failure.nonfatally_failed());
    EXPECT_STREQ(failure.file_name(), __FILE__);
    EXPECT_EQ(failure.line_number(), line);
    EXPECT_NE(std::string(failure.message()).find("Assertion failed: 1 + 1 == 3: sum is 2"), std::string::npos)
        << failure.message();

    // The same through the usual spelling; a log message in another mode is
    // no failure.
    EXPECT_NONFATAL_FAILURE(ORVEX_ASSERT(false, "plain"), "Assertion failed: false: plain");
    // Stands outside any interception, so if a warning counted as a failure this test would fail.
    ORVEX_WARNING("a warning is not an assert");
}

// The report-and-return forms, one function per form.
int Doubled(int value)
{
    ORVEX_ERROR_RETURN(value >= 0, -1, "Negative value %d", value);
    return value * 2;
}

// On zero it returns before the write, leaving the caller's value as it was.
void Store(int value, int* out)
{
    ORVEX_ERROR_RETURN_VOID(value != 0, "Zero is not stored");
    *out = value;
}

const char* Named(const char* name, int32_t context)
{
    ORVEX_REPORT_RETURN(name != nullptr, kLogModeWarning, context, "<none>", "Object %d has no name", context);
    return name;
}

// The counter shows whether the body went past the check.
void Touch(int32_t context, int* touched)
{
    ORVEX_REPORT_RETURN_VOID(context > 0, kLogModeError, context, "Object %d cannot be touched", context);
    ++*touched;
}

TEST(ErrorReturnTest, ReportsOnceAndReturnsTheValueOnlyWhenTheConditionFails)
{
    ScopedEntryCapture capture;
    // A reference to the live list, so it shows later reports too.
    std::vector<ScopedEntryCapture::Entry>& entries = ScopedEntryCapture::Entries();

    EXPECT_EQ(Doubled(4), 8);
    int stored = 5;
    Store(9, &stored);
    EXPECT_EQ(stored, 9);
    EXPECT_STREQ(Named("Cube", 3), "Cube");
    int touched = 0;
    Touch(3, &touched);
    EXPECT_EQ(touched, 1);
    EXPECT_TRUE(entries.empty()) << entries.front().message;

    // From here each condition fails: the fallback values come back, `stored` keeps 9 and
    // `touched` keeps 1.
    EXPECT_EQ(Doubled(-3), -1);
    Store(0, &stored);
    EXPECT_EQ(stored, 9);
    EXPECT_STREQ(Named(nullptr, 42), "<none>");
    Touch(-6, &touched);
    EXPECT_EQ(touched, 1);

    struct Expected
    {
        const char* message;
        uint32_t mode;
        int32_t instanceID;
    };
    // In the order of the calls above. The error forms carry no object and give 0, while the
    // report forms pass on their context, even a negative one.
    const Expected expected[] = {
        {"Negative value -3", kLogModeError, 0},
        {"Zero is not stored", kLogModeError, 0},
        {"Object 42 has no name", kLogModeWarning, 42},
        {"Object -6 cannot be touched", kLogModeError, -6},
    };
    // Fatal, since the loop indexes `expected` by the number of entries.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i].message);
        EXPECT_EQ(entries[i].mode, expected[i].mode) << expected[i].message;
        EXPECT_EQ(entries[i].instanceID, expected[i].instanceID) << expected[i].message;
        EXPECT_EQ(entries[i].file, __FILE__);
        EXPECT_GT(entries[i].line, 0);
    }
}
} // namespace
