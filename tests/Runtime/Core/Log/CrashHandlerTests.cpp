/*
 * Crash reporting is exercised in three ways: by handing made-up exceptions to a handler in this
 * process, by letting a forked child or a spawned probe program die of a real signal, and by
 * calling the formatting functions directly. The clock, file tool and execution environment are
 * hooks shared by the whole process, so the fixture resets them after each test. Pinning the clock
 * makes the report folder's name predictable, which is how the handler tests find the report. The
 * probe tests search for the folder by its prefix instead.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Support/Scratch.h"

// POSIX leaves the declaration of environ to the program; RunProbe copies the environment from it.
extern char** environ;

namespace
{
using testsupport::ReadFile;

// The old tree goes first because the handler tests share one folder name and one fixed time, so a
// report left by an earlier test would otherwise pass for the new one. If the removal fails, the
// path is returned without creating anything.
std::string MakeTempFolder(const char* name)
{
    std::string path = testsupport::TempPath(name);
    if (!testsupport::RemoveTree(path))
        return path;
    mkdir(path.c_str(), 0700);
    return path;
}

bool Exists(const std::string& path)
{
    struct stat status;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &status) == 0;
}

// Names that start with a dot are skipped, which covers "." and ".." but also hidden files. A
// folder that cannot be opened gives an empty list, and the order is whatever readdir returns.
std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The length is compared first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Builds the time from local calendar fields, so the local time stamp does not depend on the
// machine's time zone. Months count from 0, so 11 is December, and an isdst of -1 lets mktime work
// out daylight saving. The odd second, 3, is there for the rounding that the folder name test
// expects.
time_t FixedTime()
{
    struct tm local = {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 14;
    local.tm_hour = 1;
    local.tm_min = 2;
    local.tm_sec = 3;
    local.tm_isdst = -1;
    return mktime(&local);
}

// Overrides file creation alone; the other operations are inherited, so the report fails at the
// point where its file is to be created.
class FailingFileTool : public orvex::detail::WindowsFileToolImpl
{
public:
    int CreateFile(const char*) override { return -1; }
};

class AttachedDebugger : public orvex::ExecutionEnvironment
{
public:
    bool IsDebuggerAttached() override { return true; }
};

// Describes a fault at address 0x10: the first parameter is 1 for a write and 0 for a read, the
// second is the address. The instruction pointer refers to a real function, so there is a module
// to name and there are code bytes to print. The stack argument must point to memory that stays
// alive during ProcessCrash, since the report has a stack section.
orvex::CrashExceptionInfo AccessViolation(bool write, uintptr_t stack)
{
    orvex::CrashExceptionInfo info = {};
    info.code = orvex::kExceptionAccessViolation;
    info.parameterCount = 2;
    info.parameters[0] = write ? 1 : 0;
    info.parameters[1] = 0x10;
    info.registers.rip = reinterpret_cast<uintptr_t>(&FixedTime);
    info.registers.rsp = stack;
    return info;
}

class CrashHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        orvex::SetCrashClock(&FixedTime);
        m_Folder = MakeTempFolder("crash");
    }
    // Some tests register objects that live on their own stack, so the hooks must be cleared
    // before another test can reach them.
    void TearDown() override
    {
        orvex::SetCrashClock(nullptr);
        orvex::SetWindowsFileTool(nullptr);
        orvex::SetExecutionEnvironment(nullptr);
    }
    std::string m_Folder;
};

// The clock stands at 01:02:03, and the stamp reads 010202: the seconds are rounded down to an
// even number.
TEST_F(CrashHandlerTest, FolderNameUsesTheEvenSecondTimeStamp)
{
    orvex::CrashHandler handler(nullptr, "App", "1", m_Folder.c_str());
    EXPECT_STREQ(handler.GetReportFolderName(), "Crash_2026-12-14_010202");
    EXPECT_EQ(std::string(handler.GetReportFolderPath()), m_Folder + "/Crash_2026-12-14_010202/");
}

TEST_F(CrashHandlerTest, ReportLayoutAndSecondCrashIsNotHandled)
{
    orvex::CrashHandler handler(nullptr, "Orvex Test", "1.2", m_Folder.c_str());
    handler.SetCrashCallback(nullptr, true);
    ASSERT_TRUE(handler.Install());
    uint64_t stack[64] = {};
    EXPECT_EQ(handler.ProcessCrash(AccessViolation(true, reinterpret_cast<uintptr_t>(stack))), 1);
    // The handler accepts one crash: the identical second call returns 0, and the report checked
    // below is that of the first.
    EXPECT_EQ(handler.ProcessCrash(AccessViolation(true, reinterpret_cast<uintptr_t>(stack))), 0);
    handler.Uninstall();

    std::string folder = m_Folder + "/Crash_2026-12-14_010202";
    struct stat status;
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: access for the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"error.log"}); // no dump writer: no crash.dmp
    std::string report = ReadFile(folder + "/error.log");
    EXPECT_EQ(report.rfind("Orvex Test [version: 1.2]\r\n\r\n", 0), 0u);
    EXPECT_NE(report.find(" caused an Access Violation (0xc0000005)\r\n  in module "), std::string::npos);
    EXPECT_NE(report.find("Error occurred at 2026-12-14_010202.\r\n"), std::string::npos);
    EXPECT_NE(report.find("Write to location 00000010 caused an access violation.\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nContext:\r\nRDI:    0x"), std::string::npos);
    EXPECT_NE(report.find("\r\nBytes at CS:EIP:\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n\r\nStack:\r\n0x"), std::string::npos);
    EXPECT_NE(report.find("Module 1\r\n/"), std::string::npos);
    EXPECT_TRUE(EndsWith(report, "\r\n== [end of error.log] ==\r\n"));
}

TEST_F(CrashHandlerTest, ReadAccessLine)
{
    orvex::CrashHandler handler(nullptr, "App", "1", m_Folder.c_str());
    handler.SetCrashCallback(nullptr, true);
    uint64_t stack[8] = {};
    EXPECT_EQ(handler.ProcessCrash(AccessViolation(false, reinterpret_cast<uintptr_t>(stack))), 1);
    std::string report = ReadFile(m_Folder + "/Crash_2026-12-14_010202/error.log");
    EXPECT_NE(report.find("Read from location 00000010 caused an access violation.\r\n"), std::string::npos);
}

// When the text report cannot be created, the crash counts as not handled and no empty report
// folder may stay behind.
TEST_F(CrashHandlerTest, FailedTextReportRemovesTheFolder)
{
    FailingFileTool tool;
    orvex::SetWindowsFileTool(&tool);
    orvex::CrashHandler handler(nullptr, "App", "1", m_Folder.c_str());
    uint64_t stack[8] = {};
    EXPECT_EQ(handler.ProcessCrash(AccessViolation(true, reinterpret_cast<uintptr_t>(stack))), 0);
    EXPECT_FALSE(Exists(m_Folder + "/Crash_2026-12-14_010202"));
}

// The same exception is handled with result 1 in the tests above; with a debugger attached the
// result is 0 and no folder appears.
TEST_F(CrashHandlerTest, AttachedDebuggerLeavesTheCrashAlone)
{
    AttachedDebugger debugger;
    orvex::SetExecutionEnvironment(&debugger);
    orvex::CrashHandler handler(nullptr, "App", "1", m_Folder.c_str());
    uint64_t stack[8] = {};
    EXPECT_EQ(handler.ProcessCrash(AccessViolation(true, reinterpret_cast<uintptr_t>(stack))), 0);
    EXPECT_FALSE(Exists(m_Folder + "/Crash_2026-12-14_010202"));
}

volatile bool g_KeepRecursing = true;

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    int below = g_KeepRecursing ? Recurse(depth + 1) : 0;
    // Using the array after the call returns keeps each frame alive, so the compiler cannot turn
    // the recursion into a loop that never fills the stack.
    return below + frame[0];
}

void* OverflowStack(void*)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(Recurse(0)));
}

// A stack overflow on an engine thread other than the installing one: the
// handler can only run on that thread's own alternate stack. Run in a child
// process, which the overflow ends.
TEST_F(CrashHandlerTest, StackOverflowOnAWorkerLeavesAReport)
{
#ifdef ORVEX_SANITIZER_OWNS_SIGSEGV
    GTEST_SKIP() << "the sanitizer owns SIGSEGV in this flavour";
#endif
    // The child inherits the fixture's pinned clock and folder, so the parent knows the path of
    // the report that the child writes.
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        orvex::CrashHandler handler(nullptr, "Orvex Test", "1.2", m_Folder.c_str());
        handler.SetCrashCallback(nullptr, true);
        handler.Install();
        Thread worker;
        worker.SetName("Overflow");
        worker.Run(&OverflowStack, nullptr, 256 * 1024);
        worker.WaitForExit();
        // Reached if the overflow did not end the child; the parent then sees a normal exit and
        // fails at WIFSIGNALED.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string report = ReadFile(m_Folder + "/Crash_2026-12-14_010202/error.log");
    EXPECT_NE(report.find(" caused an Access Violation (0xc0000005)\r\n"), std::string::npos) << report;
    EXPECT_TRUE(EndsWith(report, "\r\n== [end of error.log] ==\r\n"));
}

// One handler at a time can be installed in the process. Installing the current one again
// succeeds, another is refused until the first is uninstalled, and the refusal leaves the first in
// place. The last Uninstall keeps the handler from leaking into later tests.
TEST_F(CrashHandlerTest, SecondInstallReturnsFalse)
{
    orvex::CrashHandler first(nullptr, "App", "1", m_Folder.c_str());
    orvex::CrashHandler second(nullptr, "App", "1", m_Folder.c_str());
    EXPECT_TRUE(first.Install());
    EXPECT_TRUE(first.Install());
    EXPECT_FALSE(second.Install());
    EXPECT_FALSE(second.IsInstalled());
    EXPECT_TRUE(first.IsInstalled());
    first.Uninstall();
    EXPECT_TRUE(second.Install());
    second.Uninstall();
}

TEST(CrashReportFormatTest, ExceptionNamesAndForeignModules)
{
    EXPECT_STREQ(orvex::GetExceptionName(0xC0000409u), "an Unknown exception type");
    EXPECT_STREQ(orvex::GetExceptionName(0xC0000005u), "an Access Violation");
    EXPECT_STREQ(orvex::GetExceptionName(0xC0000094u), "an Integer Divide by Zero");
    // An upper-case name is recognised, while a name one letter short is not, so a matching
    // beginning is not enough.
    EXPECT_TRUE(orvex::IsForeignCrashModule("NTDLL.DLL"));
    EXPECT_FALSE(orvex::IsForeignCrashModule("ntdll.dl"));
}

TEST(CrashReportFormatTest, FormatterSubset)
{
    struct Case
    {
        // A string rather than a pointer, because each result must be copied out before the next
        // call overwrites the shared buffer.
        std::string got;
        const char* expected;
    };
    char b[64];
    std::vector<Case> cases;
    orvex::CrashFormat(b, sizeof(b), "%08x|%x|%02x", 0x10u, 0xC0000005u, 7u);
    cases.push_back({b, "00000010|c0000005|07"});
    orvex::CrashFormat(b, sizeof(b), "%-10d|%d|%d%%", 42, -7, 5);
    cases.push_back({b, "42        |-7|5%"});
    orvex::CrashFormat(b, sizeof(b), "%016lx|%s|%c", 0x1234ul, "ab", 'z');
    cases.push_back({b, "0000000000001234|ab|z"});
    // A size of 4 leaves room for three characters and the terminating zero, so "abcdef" is cut to
    // "abc".
    orvex::CrashFormat(b, 4, "%s", "abcdef");
    cases.push_back({b, "abc"});
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// The row writer takes a plain function with no context argument, so the collected text has to
// live in a global, and the test clears it before use.
std::string g_Rows;
void CollectRows(const char* text, size_t length)
{
    g_Rows.append(text, length);
}

TEST(CrashReportFormatTest, StackRowsPadTheLastRow)
{
    // Six 64-bit words: a full row of four, then two words, two blank groups
    // and the two words' sixteen characters.
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    uint64_t words[6];
    // The forty letters fill the first five words. On a little-endian machine the bytes "ABCDEFGH"
    // read as the number 4847464544434241, which is why the hex groups look reversed beside the
    // text.
    memcpy(words, letters, 40);
    words[5] = 0x0102030405060708ull;
    g_Rows.clear();
    orvex::WriteCrashStackRows(reinterpret_cast<const uint8_t*>(words), sizeof(words), 0x1000, &CollectRows);
    // Each full row covers 32 bytes, so the second starts at 0x1020. Its two missing groups are 16
    // digits and a space each, which makes the 34 blanks. The last word's bytes, 1 to 8, are not
    // printable and show as dots.
    std::string expected = "0x0000000000001000: 4847464544434241 504f4e4d4c4b4a49 5857565554535251 "
                           "6665646362615a59 ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef\r\n"
                           "0x0000000000001020: 6e6d6c6b6a696867 0102030405060708 " +
                           std::string(34, ' ') + "ghijklmn........\r\n";
    EXPECT_EQ(g_Rows, expected);
}

// Runs the probe program with ORVEX_LOG_FILE set; returns the wait status.
int RunProbe(const std::vector<std::string>& args, const std::string& logFile)
{
    std::vector<char*> argv;
    std::string program = ORVEX_LOG_PROBE_PATH;
    argv.push_back(program.data());
    // The argument array needs writable characters and args is const, so the strings are copied;
    // the copies must live until posix_spawn has returned.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // An inherited ORVEX_LOG_FILE is left out below, so the probe sees exactly one value. 15 is
    // the length of the name with its equals sign.
    std::vector<std::string> envStrings = {"ORVEX_LOG_FILE=" + logFile};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "ORVEX_LOG_FILE=", 15) != 0)
            envStrings.push_back(*e);
    // Pointers are taken only after envStrings has stopped growing; a later push_back could move
    // the strings and leave the pointers dangling.
    std::vector<char*> env;
    for (std::string& s : envStrings)
        env.push_back(s.data());
    env.push_back(nullptr);
    pid_t child;
    // On Linux the value -1 satisfies neither WIFEXITED nor WIFSIGNALED, so a probe that could not
    // start fails the caller's first assertion.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(LogProbeTest, WarningReachesTheLogFileInTheFourLineLayout)
{
    std::string folder = MakeTempFolder("probe-warn");
    std::string log = folder + "/out.txt";
    int status = RunProbe({"warn", folder}, log);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The whole file is compared, so any further output of the probe fails the test. The four
    // lines are the message, a single space, the source position and an empty line.
    EXPECT_EQ(ReadFile(log), "W\n \n(Filename: Foo Line: 12)\n\n");
}

// The error.log of the crash folder the probe left in <folder>; the copy of
// its log file the folder holds goes to <attachedLog>.
std::string ProbeReport(const std::string& folder, std::string* attachedLog = nullptr)
{
    // Stays empty when there is no crash folder, which makes the callers' searches fail.
    std::string report;
    for (const std::string& name : FolderEntries(folder))
    {
        if (name.rfind("Crash_", 0) != 0)
            continue;
        std::vector<std::string> files = FolderEntries(folder + "/" + name);
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a string; EXPECT records the failure and goes on.
        EXPECT_NE(std::find(files.begin(), files.end(), "out.txt"), files.end());
        if (attachedLog != nullptr)
            *attachedLog = ReadFile(folder + "/" + name + "/out.txt");
        report = ReadFile(folder + "/" + name + "/error.log");
    }
    return report;
}

TEST(LogProbeTest, CrashLeavesAReportAndEndsBySignal)
{
    std::string folder = MakeTempFolder("probe-crash");
    std::string log = folder + "/out.txt";
    int status = RunProbe({"crash", folder, "-silent-crashes"}, log);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string attachedLog;
    std::string report = ProbeReport(folder, &attachedLog);
    EXPECT_NE(attachedLog.find("about to crash"), std::string::npos);
    EXPECT_NE(report.find("Orvex Player [version: 1.0.0]\r\n\r\n"), std::string::npos);
    EXPECT_NE(report.find("Write to location 00000010 caused an access violation.\r\n"), std::string::npos);
    EXPECT_TRUE(EndsWith(report, "== [end of error.log] ==\r\n")) << report.substr(0, 300);
}

// A SIGSEGV sent from user space is no fault: the report names the sender,
// another process or the crashed one itself, and gives no fault address.
TEST(LogProbeTest, SentSignalNamesItsSenderAndNoAddress)
{
    struct Case
    {
        const char* mode;
        const char* line; // %d: the sender's pid, from the attached log
    } cases[] = {
        {"sent", "Signal 11 (SIGSEGV) was sent by process %d; there is no fault address.\r\n"},
        {"raised", "Signal 11 (SIGSEGV) was raised by this process itself; there is no fault address.\r\n"},
    };
    for (const Case& c : cases)
    {
        std::string folder = MakeTempFolder((std::string("probe-") + c.mode).c_str());
        int status = RunProbe({c.mode, folder, "-silent-crashes"}, folder + "/out.txt");
        ASSERT_TRUE(WIFSIGNALED(status)) << c.mode << " " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        std::string attachedLog;
        std::string report = ProbeReport(folder, &attachedLog);
        // Stays 0 when the log has no "sender " entry; 7 is the length of that word with its
        // space. The "raised" line has no %d, and printf functions ignore the surplus argument.
        int sender = 0;
        const size_t at = attachedLog.find("sender ");
        if (at != std::string::npos)
            sender = std::atoi(attachedLog.c_str() + at + 7);
        char line[160];
        std::snprintf(line, sizeof(line), c.line, sender);
        EXPECT_NE(report.find(line), std::string::npos) << c.mode << "\n" << report.substr(0, 600);
        // The lines for a read and for a write both contain " location ", so its absence rules out
        // either one.
        EXPECT_EQ(report.find(" location "), std::string::npos) << c.mode;
    }
}
} // namespace
