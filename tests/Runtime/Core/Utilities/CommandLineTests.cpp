#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
class CommandLineTest : public testing::Test
{
protected:
    void Parse(std::vector<const char*> args) { m_CommandLine.Parse(std::move(args)); }
    void TearDown() override { SetAllStackTraceLogTypes(kStackTraceLogNone); }
    static std::vector<std::string> Values(const char* name)
    {
        CommandLineValues values = GetValuesForCommandLineArgument(name);
        std::vector<std::string> result;
        for (int32_t i = 0; i < values.count; ++i)
            result.push_back(values[i]);
        return result;
    }
    logtest::ScopedCommandLine m_CommandLine;
};

TEST_F(CommandLineTest, OptionsMatchWholeArgumentsIgnoringCase)
{
    Parse({"prog", "-logFile", "out.txt", "-batchmode", "--nographics", "-width=5"});
    EXPECT_EQ(Values("logfile"), (std::vector<std::string>{"out.txt"}));
    EXPECT_TRUE(HasCommandLineArgument("BATCHMODE"));
    EXPECT_FALSE(HasCommandLineArgument("nographics"));
    EXPECT_FALSE(HasCommandLineArgument("width"));
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractive());
}

TEST_F(CommandLineTest, ValuesRunToTheNextOption)
{
    struct Case
    {
        std::vector<const char*> args;
        std::vector<std::string> values;
        const char* first;
    };
    const Case cases[] = {
        {{"prog", "-foo", "a", "-", "b", "-bar"}, {"a", "-", "b"}, "a"},
        {{"prog", "-foo", "-5"}, {}, ""},
        {{"prog", "-foo"}, {}, ""},
        {{"prog", "-bar"}, {}, ""},
        {{"prog", "-foo", "x", "-foo", "y"}, {"x"}, "x"},
    };
    for (const Case& c : cases)
    {
        Parse(c.args);
        EXPECT_EQ(Values("foo"), c.values);
        EXPECT_STREQ(GetFirstValueForCommandLineArgument("foo"), c.first);
    }
}

TEST_F(CommandLineTest, StackTraceKindIsCaseSensitive)
{
    Parse({"prog", "-stackTraceLogType", "full"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogNone);
    Parse({"prog", "-stackTraceLogType", "Full"});
    for (int type = 0; type <= kLogTypeException; ++type)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(type)), kStackTraceLogFull);
    Parse({"prog", "-stackTraceLogType", "ScriptOnly"});
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceLogScriptOnly);
}

TEST_F(CommandLineTest, Flags)
{
    Parse({"prog", "-runEditorTests"});
    EXPECT_TRUE(IsTestRun());
    EXPECT_TRUE(IsInteractive());
    Parse({"prog", "-automated"});
    EXPECT_FALSE(IsInteractive());
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsTestRun());
}
} // namespace
