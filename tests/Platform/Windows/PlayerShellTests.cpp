/*
 * Checks the shell work done as the player starts: choosing the log file and clearing away an old
 * one, reading app.info, and splitting the command line. InitializeLogFile takes its answer from
 * the parsed command line, the ORVEX_LOG_FILE variable and the data folder, and keeps the chosen
 * path for GetLogFilePath. The command line, the variable and the path are process-wide, so the
 * fixture resets the variable and the path around its tests. Parsed argument lists have the shape
 * SplitCommandLine produces: an empty first element, then the program.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerShell.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::MakeScratchFolder;

bool Exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &info) == 0;
}

void Touch(const std::string& path, const char* text = "old")
{
    // Mode "w" also empties a file that is already there, so a table row can call this again for
    // the same path.
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

class PlayerShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = MakeScratchFolder("playershell");
        ASSERT_FALSE(m_Folder.empty());
        unsetenv("ORVEX_LOG_FILE");
    }
    void TearDown() override
    {
        unsetenv("ORVEX_LOG_FILE");
        ForgetLogFilePath();
        testsupport::RemoveTree(m_Folder);
    }
    void Parse(std::vector<const char*> args) { m_CommandLine.Parse(std::move(args)); }
    std::string LogFile(const char* dataFolder)
    {
        // Covers the ordinary start, without low integrity and so without a LocalLow folder. The
        // text is copied into a std::string, so later calls cannot change a result the test holds.
        return InitializeLogFile(dataFolder, false, nullptr).c_str();
    }
    logtest::ScopedCommandLine m_CommandLine;
    std::string m_Folder;
};

TEST_F(PlayerShellTest, LogFileAtStartDeletesOnlyRegularFiles)
{
    std::string regular = m_Folder + "/output_log.txt";
    std::string fifo = m_Folder + "/pipe";
    Touch(regular);
    // A pipe stands for whatever is not a regular file: choosing it as the log must leave it in
    // place.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    Parse({"", "prog"});
    EXPECT_EQ(LogFile(m_Folder.c_str()), regular);
    EXPECT_FALSE(Exists(regular));

    Parse({"", "prog", "-logfile", fifo.c_str()});
    EXPECT_EQ(LogFile(m_Folder.c_str()), fifo);
    EXPECT_TRUE(Exists(fifo));

    std::string dash = m_Folder + "/-";
    Touch(dash);
    // The name "-" is relative, so the test moves into the folder that holds a file of that name;
    // a mistaken delete would hit exactly this file.
    ASSERT_EQ(chdir(m_Folder.c_str()), 0);
    Parse({"", "prog", "-logfile", "-"});
    EXPECT_EQ(LogFile(m_Folder.c_str()), "-");
    EXPECT_TRUE(Exists(dash)) << "\"-\" is standard output, never a file to delete";
}

TEST_F(PlayerShellTest, NoLogWinsOverLogFileUnlessTheEnvironmentNamesOne)
{
    std::string named = m_Folder + "/named.txt";
    std::string fromEnvironment = m_Folder + "/env.txt";
    struct Case
    {
        const char* name;
        std::vector<const char*> args;
        bool environment;
        const char* dataFolder;
        std::string expected;
    };
    const Case cases[] = {
        {"default", {"", "prog"}, false, m_Folder.c_str(), m_Folder + "/output_log.txt"},
        {"no data folder", {"", "prog"}, false, "", ""},
        {"logfile", {"", "prog", "-logfile", named.c_str()}, false, m_Folder.c_str(), named},
        {"nolog wins", {"", "prog", "-nolog", "-logfile", named.c_str()}, false, m_Folder.c_str(), ""},
        {"environment over nolog", {"", "prog", "-nolog", "-logfile", named.c_str()}, true, m_Folder.c_str(),
         fromEnvironment},
        {"environment over logfile", {"", "prog", "-logfile", named.c_str()}, true, m_Folder.c_str(),
         fromEnvironment},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both files are made anew for each row, because the row before may have deleted one of
        // them.
        Touch(named);
        Touch(fromEnvironment);
        if (c.environment)
            setenv("ORVEX_LOG_FILE", fromEnvironment.c_str(), 1);
        else
            unsetenv("ORVEX_LOG_FILE");
        Parse(c.args);
        EXPECT_EQ(LogFile(c.dataFolder), c.expected);
        EXPECT_STREQ(GetLogFilePath(), c.expected.c_str());
        // Only the file in use is deleted.
        EXPECT_EQ(Exists(named), c.expected != named);
        EXPECT_EQ(Exists(fromEnvironment), c.expected != fromEnvironment);
    }
}

TEST_F(PlayerShellTest, LowIntegrityLogGoesUnderTheLocalLowFolderThatAppInfoNames)
{
    std::string data = m_Folder + "/Game_Data";
    // This folder is deliberately not created here: the log set-up has to make LocalLow, Company
    // and Game itself.
    std::string localLow = m_Folder + "/LocalLow";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    Touch(data + "/app.info", "Company\nGame\n");
    Parse({"", "prog"});
    EXPECT_EQ(std::string(InitializeLogFile(data.c_str(), true, localLow.c_str()).c_str()),
              localLow + "/Company/Game/output_log.txt");
    struct stat info;
    ASSERT_EQ(stat((localLow + "/Company/Game").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(PlayerShellTest, LowIntegrityWithoutAUsableAppInfoEndsThePlayer)
{
    std::string data = m_Folder + "/Game_Data";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    Parse({"", "prog"});
    auto start = [&]
    {
        // EXPECT_EXIT runs the lambda in a child process, so suppressing the dialogs there does
        // not reach the other tests. Files are shared with the child, which is why the folder
        // check at the end works from here.
        SetDialogsSuppressed(true);
        InitializeLogFile(data.c_str(), true, m_Folder.c_str());
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(1), "");
    // The company line is fine and only the product climbs out of the folder, so the whole file
    // must be refused before the company folder is made.
    Touch(data + "/app.info", "Company\n../../etc\n");
    EXPECT_EXIT(start(), testing::ExitedWithCode(1), "");
    EXPECT_FALSE(Exists(m_Folder + "/Company")) << "nothing is made from a refused app.info";
}

TEST(AppInfo, TwoLinesWithoutPathSeparatorsParentStepsOrControlCharacters)
{
    struct Case
    {
        std::string text;
        bool accepted;
        const char* company;
        const char* product;
    };
    // Two dots are refused anywhere in a name, as in "a..b", not just as a whole name. The row
    // with a NUL in the product passes 13 bytes, which takes in everything up to the last newline.
    const Case cases[] = {
        {"Company\nGame\n", true, "Company", "Game"},
        {"Company\r\nMy Game", true, "Company", "My Game"},
        {"Company\nGame\nextra lines are ignored\n", true, "Company", "Game"},
        {"Company\n", false, "Company", ""},
        {"\nGame\n", false, "", "Game"},
        {"..\nGame\n", false, "..", "Game"},
        {"Company\na..b\n", false, "Company", "a..b"},
        {"Com/pany\nGame\n", false, "Com/pany", "Game"},
        {"Company\nGa\\me\n", false, "Company", "Ga\\me"},
        {"Company\nGa\tme\n", false, "Company", "Ga\tme"},
        {std::string("Company\nGa\0me\n", 13), false, "Company", std::string("Ga\0me", 5).c_str()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CoreString company;
        CoreString product;
        // The text goes in with its length, so an embedded NUL reaches the parser as a control
        // character instead of ending the input.
        EXPECT_EQ(ParseAppInfo(c.text.data(), c.text.size(), company, product), c.accepted);
        // Compared for refused rows too: the parser hands out the company as read, for instance
        // "..", so a caller must go by the return value before using the names.
        EXPECT_STREQ(company.c_str(), c.company);
        if (c.accepted)
        {
            EXPECT_STREQ(product.c_str(), c.product);
        }
    }
}

TEST(SplitCommandLine, FirstElementEmptyProgramPathSecondQuotesAsTheShellWritesThem)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"\"C:\\Games\\My Game\\Game.exe\" -screen-width \"two words\" -batchmode",
         {"", "C:\\Games\\My Game\\Game.exe", "-screen-width", "two words", "-batchmode"}},
        {"Game.exe  -a\t-b ", {"", "Game.exe", "-a", "-b"}},
        // A backslash before a quote stays with it inside a quoted argument.
        {"Game.exe \"say \\\"hi\\\"\"", {"", "Game.exe", "say \\\"hi\\\""}},
        // The program path keeps going unquoted after its closing quote.
        {"\"C:\\My Game\"\\Game.exe -a", {"", "C:\\My Game\\Game.exe", "-a"}},
        // Two adjacent quotes are an empty argument.
        {"Game.exe \"\" -a", {"", "Game.exe", "", "-a"}},
        // A quoted argument without its closing quote loses its last character.
        {"Game.exe \"open end", {"", "Game.exe", "open en"}},
        // An opening quote at the very end adds nothing.
        {"Game.exe -a \"", {"", "Game.exe", "-a"}},
        {"", {""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The splitter takes a writable, terminated buffer, so the text is copied. The buffer has
        // to outlive the copying of the arguments into strings.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        char* arguments[16];
        int32_t count = SplitCommandLine(buffer.data(), arguments, 16);
        std::vector<std::string> got(arguments, arguments + count);
        EXPECT_EQ(got, c.expected);
    }
    // With the empty first element this text has five elements. Room for three gives a count of 3,
    // and the rest is dropped without an error.
    char text[] = "Game.exe -a -b -c";
    char* arguments[3];
    EXPECT_EQ(SplitCommandLine(text, arguments, 3), 3) << "stops at the capacity";
}
} // namespace
