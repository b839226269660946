#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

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
    return lstat(path.c_str(), &info) == 0;
}

class PlayerShellTest : public testing::Test
{
protected:
    void Parse(std::vector<const char*> args) { m_CommandLine.Parse(std::move(args)); }
    void TearDown() override { ForgetLogFilePath(); }
    logtest::ScopedCommandLine m_CommandLine;
};

TEST_F(PlayerShellTest, LogFileAtStartDeletesOnlyRegularFiles)
{
    std::string folder = MakeScratchFolder("logstart");
    std::string regular = folder + "/output_log.txt";
    std::string fifo = folder + "/pipe";
    FILE* f = fopen(regular.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    Parse({"prog"});
    EXPECT_EQ(std::string(InitializeLogFile(folder.c_str())), regular);
    EXPECT_FALSE(Exists(regular));

    Parse({"prog", "-logfile", fifo.c_str()});
    EXPECT_EQ(std::string(InitializeLogFile(folder.c_str())), fifo);
    EXPECT_TRUE(Exists(fifo));

    Parse({"prog", "-nolog"});
    EXPECT_STREQ(InitializeLogFile(folder.c_str()), "");
}

TEST_F(PlayerShellTest, SplitCommandLine)
{
    char text[] = "prog -a  \"two words\" \"say \\\"hi\\\"\" last";
    char* args[8];
    ASSERT_EQ(SplitCommandLine(text, args, 8), 5);
    EXPECT_STREQ(args[0], "prog");
    EXPECT_STREQ(args[1], "-a");
    EXPECT_STREQ(args[2], "two words");
    EXPECT_STREQ(args[3], "say \"hi\"");
    EXPECT_STREQ(args[4], "last");
}

} // namespace
