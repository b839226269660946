/*
 * The crash tests here fork a child that sends its standard output to a file, installs the crash
 * handler and then the crash entry, and faults. The parent waits for the child to end, then judges
 * it by its wait status, the captured output and, in one test, the report left in the scratch
 * folder. Faulting in a child is what lets the test process go on. The last test forks nothing: it
 * walks a frame chain built by hand in a local array.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>

#include "Runtime/Core/Log/CrashEntry.h"
#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Core/Log/NativeStackText.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::ReadFile;

const char kStartBanner[] = "\n========== OUTPUTING STACK TRACE ==================\n\n";
const char kEndBanner[] = "\n========== END OF STACKTRACE ===========\n\n";
const char kSecondCrash[] = "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)";

// Counts matches that do not overlap, since each search resumes past the previous match. The part
// must not be empty, or the search would stay at the same place.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

time_t FixedTime()
{
    return 1800000000;
}

// Being kept out of line gives this function its own frame, which the first test expects by name
// at the top of the trace. The volatile access keeps the compiler from dropping the store.
__attribute__((noinline)) void WriteThroughNull()
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// Ends only by overflowing the stack; the guard keeps the compiler from
// seeing a recursion without end.
volatile bool g_KeepRecursing = true;

__attribute__((noinline)) int Recurse(int depth)
{
    // The volatile array makes each level cost at least 512 bytes, so a stack of 1 MiB would run
    // out within 2048 calls. Reading it after the recursive call also keeps that call from turning
    // into a loop that reuses one frame.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return g_KeepRecursing ? Recurse(depth + 1) + pad[0] : pad[0];
}

void* OverflowStack(void*)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(Recurse(0)));
}

// A reporter that faults while the report is written.
class FaultingReporter : public orvex::CrashReporter
{
public:
    // The other two methods do nothing harmful, so the second fault comes from the handler passing
    // a value to the reporter.
    void SetValue(const char*, const char*) override { WriteThroughNull(); }
    void AttachFile(const char*, const char*) override {}
    bool Send(const char*) override { return true; }
};

// The first two cases both start with the null write on the main thread; kDuringTheReport adds a
// second fault by registering the faulting reporter.
enum class Crash
{
    kMainThread,
    kDuringTheReport,
    kWorkerOverflow,
};

// Runs the crash in a child whose standard output (the log) goes to a file
// of the folder, with the crash handler and the crash entry installed.
// Returns the child's status; output receives what it printed.
int RunCrashingChild(const std::string& folder, Crash crash, std::string& output)
{
    std::string log = folder + "/log.txt";
    pid_t child = fork();
    if (child == 0)
    {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The redirection precedes the crash setup, so whatever the handlers write to standard
        // output lands in the file the parent reads.
        dup2(fd, STDOUT_FILENO);
        static FaultingReporter faulting;
        if (crash == Crash::kDuringTheReport)
            orvex::SetCrashReporter(&faulting);
        orvex::SetCrashClock(&FixedTime);
        orvex::CrashHandler handler(nullptr, "Orvex Test", "1.2", folder.c_str());
        handler.SetCrashCallback(nullptr, true);
        handler.Install();
        InstallUnhandledExceptionFilter();
        if (crash == Crash::kWorkerOverflow)
        {
            Thread worker;
            worker.Run(&OverflowStack, nullptr, 256 * 1024);
            worker.WaitForExit();
        }
        else
        {
            WriteThroughNull();
        }
        // Reached if the crash did not end the child; the parent's WIFSIGNALED check then fails.
        // _exit also keeps the forked copy of the test runner from carrying on with its own
        // cleanup.
        _exit(0);
    }
    int status = 0;
    // The output is complete once the child has ended, so the wait has to come before the read.
    waitpid(child, &status, 0);
    output = ReadFile(log);
    return status;
}

class CrashEntryTest : public testing::Test
{
protected:
    void SetUp() override
    {
#ifdef ORVEX_SANITIZER_OWNS_SIGSEGV
        GTEST_SKIP() << "the sanitizer owns SIGSEGV in this flavour";
#endif
        m_Folder = testsupport::MakeScratchFolder("crash-entry");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        testsupport::RemoveTree(m_Folder);
    }
    std::string m_Folder;
};

TEST_F(CrashEntryTest, AFaultPrintsTheStackBetweenBannersThenLeavesTheReport)
{
    std::string output;
    int status = RunCrashingChild(m_Folder, Crash::kMainThread, output);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // rfind with position 0 tests for a prefix: nothing may be printed ahead of the crash line and
    // the opening banner.
    ASSERT_EQ(output.rfind(std::string("Crash!!!\n") + kStartBanner, 0), 0u) << output;
    size_t end = output.find(kEndBanner);
    ASSERT_NE(end, std::string::npos) << output;
    // 9 is the length of "Crash!!!\n", and the 1 taken from sizeof is the banner's terminating
    // zero. What remains is the text between the two banners.
    std::string frames = output.substr(9 + sizeof(kStartBanner) - 1, end - (9 + sizeof(kStartBanner) - 1));
    // The faulting instruction first, then its callers, all in the test
    // executable until the child's own start, named by the executable's
    // symbols (these functions are internal: dladdr does not see them).
    std::regex line("0x[0-9a-f]{16} \\(([^)]*)\\) (\\S+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(frames, match, line)) << frames;
    // regex_search accepts a match anywhere, so the position check is what proves that no other
    // text precedes the frame line.
    EXPECT_EQ(match.position(0), 0);
    EXPECT_EQ(match[1].str(), "orvex_core_tests");
    EXPECT_EQ(match[2].str(), "_ZN12_GLOBAL__N_116WriteThroughNullEv");
    // The match refers to the string it was found in and is overwritten by the next search, so the
    // remainder is copied to a string that outlives that search.
    const std::string second = match.suffix();
    ASSERT_TRUE(std::regex_search(second, match, line)) << frames;
    EXPECT_EQ(match.position(0), 0);
    // A prefix is compared because the rest of the mangled name encodes the parameter types.
    EXPECT_EQ(match[2].str().rfind("_ZN12_GLOBAL__N_116RunCrashingChild", 0), 0u) << frames;
    EXPECT_GE(Occurrences(frames, "(orvex_core_tests)"), 3u) << frames;
    EXPECT_EQ(Occurrences(frames, "(function-name not available)"), 0u) << frames;
    EXPECT_EQ(Occurrences(output, kSecondCrash), 0u);
    // Then the crash handler wrote its report.
    std::string report;
    if (DIR* dir = opendir(m_Folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).rfind("Crash_", 0) == 0)
                report = ReadFile(m_Folder + "/" + entry->d_name + "/error.log");
        closedir(dir);
    }
    EXPECT_NE(report.find(" caused an Access Violation"), std::string::npos);
}

// One end banner shows that the trace was finished before the reporter faulted. The second fault
// must add its single line without starting another trace, and the child must still end by
// SIGSEGV.
TEST_F(CrashEntryTest, ASecondCrashDuringTheReportPrintsOneLine)
{
    std::string output;
    int status = RunCrashingChild(m_Folder, Crash::kDuringTheReport, output);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(Occurrences(output, "Crash!!!\n"), 1u) << output;
    EXPECT_EQ(Occurrences(output, kEndBanner), 1u) << output;
    EXPECT_EQ(Occurrences(output, kSecondCrash), 1u) << output;
}

TEST_F(CrashEntryTest, AStackOverflowOnAWorkerThreadIsReported)
{
    std::string output;
    int status = RunCrashingChild(m_Folder, Crash::kWorkerOverflow, output);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(output.rfind("Crash!!!\n", 0), 0u) << output.substr(0, 400);
    EXPECT_EQ(Occurrences(output, kEndBanner), 1u);
    // The walk stops at the frame limit or the stack's end, never beyond.
    const size_t recursions = Occurrences(output, " _ZN12_GLOBAL__N_17RecurseEi\n");
    EXPECT_LE(recursions, 1024u);
    EXPECT_GE(recursions, 2u) << output.substr(0, 400);
}

TEST(NativeStackWalkTest, ACorruptFrameChainEndsTheWalkWithoutFaulting)
{
    // The range is recorded before the first walk, and the fake frames live in a local array so
    // that they fall within it.
    RememberThreadStackRange();
    // Frames on this thread's stack: [caller's frame pointer, return address].
    alignas(16) uintptr_t stack[16] = {};
    uintptr_t frames[8];
    auto at = [&](int word) { return reinterpret_cast<uintptr_t>(&stack[word]); };
    static int s_Global;
    struct Case
    {
        const char* name;
        uintptr_t next; // what the second frame holds as its caller's frame
        int expected;
    } cases[] = {
        {"points back down the stack", at(0), 2},
        {"points at itself", at(2), 2},
        {"is misaligned", at(4) + 3, 2},
        {"leaves the thread's stack", reinterpret_cast<uintptr_t>(&s_Global), 2},
        {"is near null", 0x10, 2},
        {"is a zero return address", at(6), 2},
    };
    // In each case word 0 yields 0x1111 and leads to word 2, which yields 0x2222 and the link
    // under test. The walk must stop there with two entries.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::fill(std::begin(stack), std::end(stack), 0);
        stack[0] = at(2);
        stack[1] = 0x1111;
        stack[2] = c.next;
        stack[3] = 0x2222;
        // A frame whose return address is 0 ends the chain.
        stack[6] = at(8);
        stack[7] = 0;
        EXPECT_EQ(WalkNativeStackFrames(0, at(0), frames, 8), c.expected);
        EXPECT_EQ(frames[0], 0x1111u);
        EXPECT_EQ(frames[1], 0x2222u);
    }
    stack[0] = at(2);
    stack[1] = 0x1111;
    stack[2] = at(4);
    stack[3] = 0x2222;
    stack[4] = at(6);
    stack[5] = 0x3333;
    // The starting address takes entry 0 and counts towards the limit: 0x4444, 0x1111 and 0x2222
    // fill the three places, and 0x3333 is left out.
    EXPECT_EQ(WalkNativeStackFrames(0x4444, at(0), frames, 3), 3) << "the frame limit";
    EXPECT_EQ(frames[0], 0x4444u);
    EXPECT_EQ(frames[2], 0x2222u);
    EXPECT_EQ(WalkNativeStackFrames(0, 0, frames, 8), 0);
}
} // namespace
