/*
 * Runs the log pipeline and checks what comes out of its ends: the console on descriptor 1, the
 * log listeners, the received-message callback and the log file. Listener and OnReceived append to
 * two global vectors, which the LogPipelineTest fixture empties before a test, while StdoutCapture
 * points descriptor 1 at a scratch file around the call under test. Further suites cover static
 * object slots, console line splitting, player settings and native stack text. Much of the state
 * they touch belongs to the whole process, so tests put stack trace types, listeners, settings and
 * the command line back when they end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Core/Log/NativeStackText.h"
#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::ReadFile;
using testsupport::TempPath;

// One call of Listener. The format is kept beside the expanded text so that a test can check which
// layout was chosen as well as what it produced.
struct Heard
{
    LogType type;
    std::string format;
    std::string text;
};
std::vector<Heard> g_Heard;

bool Listener(LogType type, const char* format, va_list args)
{
    // The arguments are gone once the call returns, so they are expanded here. Text beyond 4095
    // characters would be cut by vsnprintf.
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    g_Heard.push_back({type, format, text});
    return true;
}

// Logs from within a log call. If re-entry were let through, this listener would be called for its
// own message again and again.
bool LoggingListener(LogType, const char*, va_list)
{
    LogMessage("nested", 0, "", 0, kLogModeLog, 0, 0);
    return true;
}

struct Received
{
    std::string message;
    std::string trace;
    LogType type;
    bool mainThread;
};
std::vector<Received> g_Received;
void OnReceived(const char* message, const char* trace, LogType type, bool mainThread)
{
    // Copies both strings, so the record outlives the call. Neither pointer may be null, because
    // std::string is built from them; a message without a trace arrives with an empty one.
    g_Received.push_back({message, trace, type, mainThread});
}

// Sends descriptor 1 into a file while it lives.
class StdoutCapture
{
public:
    StdoutCapture() : m_Path(TempPath("stdout"))
    {
        // Text buffered earlier belongs to the real stdout; flushed after the switch it would turn
        // up in the captured text.
        std::fflush(stdout);
        m_Saved = dup(1);
        int fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        // Descriptor 1 now refers to the file by itself, so the first descriptor is no longer
        // needed.
        close(fd);
    }
    // Puts stdout back even when a failed ASSERT leaves the test before it calls Finish.
    ~StdoutCapture() { Finish(); }
    // Does its work once: the first call restores stdout and keeps the text, and later calls, the
    // destructor's included, return that same text.
    std::string Finish()
    {
        if (m_Saved >= 0)
        {
            // The rest of the buffer has to reach the file before descriptor 1 is switched back,
            // or the end of the output would be missing from the result.
            std::fflush(stdout);
            dup2(m_Saved, 1);
            close(m_Saved);
            m_Saved = -1;
            m_Text = ReadFile(m_Path);
            unlink(m_Path.c_str());
        }
        return m_Text;
    }

private:
    std::string m_Path;
    std::string m_Text;
    // Duplicate of the descriptor 1 found at construction, or -1 once it has been restored.
    int m_Saved;
};

class LogPipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Heard.clear();
        g_Received.clear();
        // Traces hold addresses that change from run to run. With them off the console text can be
        // compared exactly, and a test that needs a trace turns it on for one type.
        SetAllStackTraceLogTypes(kStackTraceLogNone);
        AddLogListener(&Listener);
    }
    void TearDown() override
    {
        // Tests expect exactly one entry in g_Heard per message, so a registration left over from
        // the previous test would break their counts.
        CleanupLogListeners();
        SetAllStackTraceLogTypes(kStackTraceLogNone);
        GetGlobalCallbacks().logMessageReceived.Unregister(&OnReceived);
        SetScriptingStacktraceCallback(nullptr);
    }
    // Returns the console text of a single message. What the listener and the callback received
    // stays in the globals for the caller to check.
    static std::string Log(const char* message, int error, const char* file, int line, uint32_t mode)
    {
        StdoutCapture capture;
        LogMessage(message, error, file, line, mode, 0, 0);
        return capture.Finish();
    }
};

// A mode can carry several bits, and the table shows which one decides: 0x1 alone is an error, but
// together with 0x20000 it is an exception.
TEST_F(LogPipelineTest, ModeTableGivesTheLogType)
{
    struct Case
    {
        uint32_t mode;
        LogType type;
    };
    const Case cases[] = {
        {0x20000 | 0x1, kLogTypeException},
        {0x100000, kLogTypeError},
        {0x1, kLogTypeError},
        {0x200000 | 0x200, kLogTypeAssert},
        {0x2, kLogTypeAssert},
        {0x80, kLogTypeWarning},
        {0x1000, kLogTypeWarning},
        {0x4, kLogTypeLog},
        {0x4000 | 0x400, kLogTypeLog},
        {0x100, kLogTypeError},
        {kLogModeManagedException, kLogTypeException},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
}

TEST_F(LogPipelineTest, PlainErrorPrintsTheMessageAlone)
{
    EXPECT_EQ(Log("M", 0, "", 57, kLogModeError), "M\n");
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].format, "%s\n\n");
    EXPECT_EQ(g_Heard[0].type, kLogTypeError);
}

TEST_F(LogPipelineTest, FileAndLineLayout)
{
    EXPECT_EQ(Log("W", 0, "Foo", 12, kLogModeWarning), "W\n \n(Filename: Foo Line: 12)\n\n");
    // An empty file name does not suppress the block for a warning; it only leaves two spaces
    // before "Line".
    EXPECT_EQ(Log("M", 0, "", 57, kLogModeWarning), "M\n \n(Filename:  Line: 57)\n\n");
}

TEST_F(LogPipelineTest, ErrorNumberAndFullStackTrace)
{
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    std::string out = Log("E", 5, "Foo", 3, kLogModeError);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check. It stops at "0x" because the addresses vary.
    EXPECT_EQ(out.rfind("E\n0x", 0), 0u) << out;
    EXPECT_NE(out.find(" \n(Error: 5 Filename: Foo Line: 3)\n\n"), std::string::npos) << out;
    ASSERT_EQ(g_Heard.size(), 1u);
    // Listeners get the error number in their own format, with neither the trace nor the file and
    // line.
    EXPECT_EQ(g_Heard[0].format, "%s (Error: %d)\n\n");
    EXPECT_EQ(g_Heard[0].text, "E (Error: 5)\n\n");
}

TEST_F(LogPipelineTest, NoStackTraceModeKeepsTheFileAndLineLayout)
{
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    GetGlobalCallbacks().logMessageReceived.Register(&OnReceived);
    // 0x40001 is the error bit 0x1 plus 0x40000. Full traces are on for errors, yet neither the
    // console nor the callback gets one, so the added bit outweighs the setting for the type.
    EXPECT_EQ(Log("E", 0, "F", 1, 0x40001), "E\n \n(Filename: F Line: 1)\n\n");
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].trace, "");
}

TEST_F(LogPipelineTest, ScriptOnlyWithoutProviderStillUsesTheLayout)
{
    // The fixture leaves the scripting callback null, so a script-only trace has no source and the
    // output is the same as with traces off.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogScriptOnly);
    EXPECT_EQ(Log("L", 0, "F", 2, kLogModeLog), "L\n \n(Filename: F Line: 2)\n\n");
}

// Plays the scripting side. The two traces are separate kMemLog blocks that are not freed here, so
// they pass to the caller; the file name is a literal and must not be freed.
void Provider(const char*, char** callbackTrace, char** logTrace, int32_t, const char** file, int32_t* line, uint32_t,
              int32_t)
{
    // As an array its sizeof is 15, the 14 characters and the terminating zero, so the copies
    // below are complete strings.
    const char kTrace[] = "at Script.Run\n";
    *callbackTrace = static_cast<char*>(ORVEX_MALLOC(kMemLog, sizeof(kTrace)));
    memcpy(*callbackTrace, kTrace, sizeof(kTrace));
    *logTrace = static_cast<char*>(ORVEX_MALLOC(kMemLog, sizeof(kTrace)));
    memcpy(*logTrace, kTrace, sizeof(kTrace));
    *file = "Script.cs";
    *line = 9;
}

TEST_F(LogPipelineTest, ScriptProviderFillsTracesAndLocation)
{
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogScriptOnly);
    SetScriptingStacktraceCallback(&Provider);
    GetGlobalCallbacks().logMessageReceived.Register(&OnReceived);
    // The location from the provider replaces the "F" and 2 passed to the log call, and its trace
    // is printed between the message and that location.
    EXPECT_EQ(Log("L", 0, "F", 2, kLogModeLog), "L\nat Script.Run\n \n(Filename: Script.cs Line: 9)\n\n");
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].trace, "at Script.Run\n");
}

TEST_F(LogPipelineTest, CarriageReturnsAreDroppedOnTheConsoleOnly)
{
    EXPECT_EQ(Log("a\r\nb", 0, "", 0, kLogModeWarning), "a\nb\n \n(Filename:  Line: 0)\n\n");
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].text, "a\r\nb\n\n");
}

TEST_F(LogPipelineTest, CallbacksComeFirstAndReentryIsDropped)
{
    GetGlobalCallbacks().logMessageReceived.Register(&OnReceived);
    AddLogListener(&LoggingListener);
    // LoggingListener logs "nested" while "X" is still being delivered. Had that call gone
    // through, g_Heard and g_Received would each hold more than one entry.
    Log("X", 0, "", 0, kLogModeWarning);
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].message, "X");
    EXPECT_EQ(g_Received[0].type, kLogTypeWarning);
    EXPECT_TRUE(g_Received[0].mainThread);
    ASSERT_EQ(g_Heard.size(), 1u); // the nested message never arrived
}

TEST_F(LogPipelineTest, LogMessageOnceLogsATripleOnce)
{
    // The set is created by the start-up table's init pass.
    RunInitCallbacks();
    if (!HasLogMessageOnceSet())
        GTEST_SKIP() << "the set was destroyed by an earlier cleanup pass in this process";
    // The set lives as long as the process, so triples stored by an earlier run of this test would
    // otherwise suppress the calls below.
    ClearLogMessageOnceSet();
    StdoutCapture capture;
    LogMessageOnce("once", kLogModeLog, 1);
    LogMessageOnce("once", kLogModeLog, 1);
    LogMessageOnce("once", kLogModeLog, 2);
    LogMessageOnce("once", kLogModeWarning, 1);
    for (int i = 0; i < 40; ++i) // grows the set past its first size
        LogMessageOnce(("m" + std::to_string(i)).c_str(), kLogModeLog, 0);
    // Asks for an entry again after the growth, to show that it is still found.
    LogMessageOnce("m7", kLogModeLog, 0);
    // Ends the capture before the checks, so that a failure report goes to the real stdout.
    capture.Finish();
    // "once" counts for three different triples and m0 to m39 for forty. The repeated first triple
    // and the second "m7" add nothing.
    EXPECT_EQ(g_Heard.size(), 43u);
    ClearLogMessageOnceSet();
    g_Heard.clear();
    LogMessageOnce("once", kLogModeLog, 1);
    EXPECT_EQ(g_Heard.size(), 1u);
}

// Counts its own constructions and destructions. The counters are not reset, so a test has to
// compare them with a value read beforehand.
struct Counted
{
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
    // Raises the alignment of the whole type to 32, which gives the address check in the test its
    // meaning.
    alignas(32) int value = 5;
    static int constructed;
    static int destroyed;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;
StaticObjectSlotOf<Counted> g_CountedSlot("Tests", "Counted", kMemUtility, 32);

TEST(StaticObjectSlotTest, CreatesOnceAndDestroysUnderItsLabel)
{
    EXPECT_STREQ(g_CountedSlot.GetAreaName(), "Tests");
    StaticObjectSlot::Destroy(&g_CountedSlot); // whatever an earlier pass left
    int constructed = Counted::constructed;
    StaticObjectSlot::Create(&g_CountedSlot);
    // The second call must keep the existing object, so the count below rises by one and not by
    // two.
    StaticObjectSlot::Create(&g_CountedSlot);
    ASSERT_NE(g_CountedSlot.Get(), nullptr);
    EXPECT_EQ(Counted::constructed, constructed + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_CountedSlot.Get()) % 32, 0u);
    EXPECT_EQ(g_CountedSlot.Get()->value, 5);
    int destroyed = Counted::destroyed;
    StaticObjectSlot::Destroy(&g_CountedSlot);
    EXPECT_EQ(Counted::destroyed, destroyed + 1);
    EXPECT_EQ(g_CountedSlot.Get(), nullptr);
}

TEST(ConsoleLinesTest, LongLinesAreCut)
{
    std::string line(2500, 'a');
    StdoutCapture capture;
    PrintToConsoleLines(line.c_str(), -1);
    std::string out = capture.Finish();
    // 1023 + 1023 + 454 = 2500: the cut pieces go out as lines of their own and no character is
    // lost.
    EXPECT_EQ(out, std::string(1023, 'a') + "\n" + std::string(1023, 'a') + "\n" + std::string(454, 'a') + "\n");
}

// A run of line ends counts as one separator, so it makes no empty lines, and text made only of
// line ends prints nothing. With a limit of 1, "ab" and "cd" come out one character per line.
TEST(ConsoleLinesTest, LineEndRunsSeparateParts)
{
    StdoutCapture capture;
    PrintToConsoleLines("\r\n\nx\n", -1);
    PrintToConsoleLines("ab\r\n\r\ncd", 1);
    PrintToConsoleLines("\n\n", -1);
    EXPECT_EQ(capture.Finish(), "x\na\nb\nc\nd\n");
}

class LogFileTest : public testing::Test
{
protected:
    void TearDown() override
    {
        CloseLogFile();
        // The view points into this fixture, so it must be withdrawn before m_Settings is
        // destroyed.
        SetPlayerSettingsView(nullptr);
        unsetenv("ORVEX_LOG_FILE");
        unlink(m_Path.c_str());
    }
    std::string m_Path = TempPath("log.txt");
    PlayerSettingsView m_Settings;
};

TEST_F(LogFileTest, UndecidedBeforeSettingsThenRedirectedAndRestored)
{
    EXPECT_STREQ(SetLogFilePath(m_Path.c_str()), m_Path.c_str());
    {
        StdoutCapture capture;
        // A path is set but there are no settings yet, so output still goes to stdout and the file
        // stays empty.
        ConsolePrintf("before\n");
        EXPECT_EQ(capture.Finish(), "before\n");
    }
    EXPECT_EQ(ReadFile(m_Path), "");
    SetPlayerSettingsView(&m_Settings);
    // Starts before the first redirected print, so that the stdout CloseLogFile brings back is the
    // capture, where "three" is then found.
    StdoutCapture capture;
    ConsolePrintf("one\n");
    // This bypasses ConsolePrintf, so it reaches the file only if stderr itself is redirected.
    fprintf(stderr, "two\n");
    CloseLogFile();
    ConsolePrintf("three\n");
    EXPECT_EQ(capture.Finish(), "three\n");
    EXPECT_EQ(ReadFile(m_Path), "one\ntwo\n");
    EXPECT_STREQ(GetLogFilePath(), "");
}

TEST_F(LogFileTest, EnvironmentReplacesThePathAndDashKeepsStdout)
{
    setenv("ORVEX_LOG_FILE", "-", 1);
    EXPECT_STREQ(SetLogFilePath(m_Path.c_str()), "-");
    SetPlayerSettingsView(&m_Settings);
    StdoutCapture capture;
    ConsolePrintf("here\n");
    EXPECT_EQ(capture.Finish(), "here\n");
    // The variable is still "-" here, yet a null path gives an empty one: the environment replaces
    // a path that is passed but does not supply a missing one.
    EXPECT_STREQ(SetLogFilePath(nullptr), "");
}

TEST_F(LogFileTest, UsePlayerLogOffKeepsStdout)
{
    SetLogFilePath(m_Path.c_str());
    m_Settings.usePlayerLog = false;
    SetPlayerSettingsView(&m_Settings);
    StdoutCapture capture;
    ConsolePrintf("kept\n");
    EXPECT_EQ(capture.Finish(), "kept\n");
    EXPECT_EQ(ReadFile(m_Path), "");
}

TEST_F(LogFileTest, UnopenablePathFallsBackToStdout)
{
    // The parent folder does not exist, so the file cannot be opened. The text must still appear
    // on stdout, and the stored path is emptied.
    SetLogFilePath("/nonexistent-folder/x/log.txt");
    SetPlayerSettingsView(&m_Settings);
    StdoutCapture capture;
    ConsolePrintf("fallback\n");
    EXPECT_EQ(capture.Finish(), "fallback\n");
    EXPECT_STREQ(GetLogFilePath(), "");
}

TEST(PlayerSettingsHookTest, ApplyStackTraceLogTypesSetsAllSix)
{
    PlayerSettingsView settings;
    // Neighbouring types get different kinds, so settings applied one place off would fail.
    int32_t kinds[6] = {2, 1, 0, 2, 1, 0};
    for (int i = 0; i < 6; ++i)
        settings.stackTraceTypes[i] = kinds[i];
    settings.ApplyStackTraceLogTypes();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(i)), kinds[i]);
    SetAllStackTraceLogTypes(kStackTraceLogNone);
}

// A known "-stackTraceLogType" holds over the player settings loaded after
// it; an unknown one leaves the settings in charge.
TEST(PlayerSettingsHookTest, CommandLineStackTraceTypeHoldsOverTheSettings)
{
    struct Case
    {
        const char* value;
        // Values are matched by case: "Full" is known but "full" is not, so the last case keeps
        // what the settings say.
        StackTraceLogType expected;
    } cases[] = {{"Full", kStackTraceLogFull}, {"None", kStackTraceLogNone}, {"full", kStackTraceLogScriptOnly}};
    PlayerSettingsView settings;
    // Script-only differs from both known options, so the result tells whether the command line or
    // the settings won.
    for (int32_t& kind : settings.stackTraceTypes)
        kind = kStackTraceLogScriptOnly;
    for (const Case& c : cases)
    {
        const char* argv[] = {"Player", "-stackTraceLogType", c.value};
        // Parsing again must drop the earlier option; otherwise the "None" of the second case
        // would still hold in the third.
        ParseCommonCommandLineOptions(3, argv);
        settings.ApplyStackTraceLogTypes();
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(i)), c.expected) << c.value << " type " << i;
    }
    ParseCommonCommandLineOptions(0, nullptr);
    SetAllStackTraceLogTypes(kStackTraceLogNone);
}

// Kept out of line so that it has a frame of its own, which the tests below skip or look for by
// name. The text has its own free function, so it is copied before being released.
__attribute__((noinline)) std::string Capture(int skip)
{
    char* text = GetNativeStacktraceText(skip);
    std::string result = text;
    FreeNativeStacktraceText(text);
    return result;
}

// Splits at line ends and keeps empty lines. Text after the last line end is dropped: "a\nb" gives
// only "a".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(NativeStackTextTest, SkipCountOmitsInnermostFrames)
{
    std::string texts[2];
    // Both captures come from the same call in a loop, so their return addresses match and the
    // lines can be compared as text. Two separate calls would differ in the test's own frame.
    for (int i = 0; i < 2; ++i)
        texts[i] = Capture(i * 2);
    std::vector<std::string> full = Lines(texts[0]);
    std::vector<std::string> skipped = Lines(texts[1]);
    ASSERT_GT(full.size(), 3u);
    ASSERT_EQ(skipped.size() + 2, full.size());
    for (size_t i = 0; i < skipped.size(); ++i)
        EXPECT_EQ(skipped[i], full[i + 2]);
}

TEST(NativeStackTextTest, InternalFunctionsAreNamedFromTheExecutablesSymbols)
{
    // Capture has internal linkage: only the executable's own symbol table
    // names it. The line reads the demangled name.
    // The capturing function's own frame may come first (a sanitizer build
    // keeps it out of line); Capture's frame is followed by the test's.
    const std::vector<std::string> lines = Lines(Capture(0));
    size_t at = 0;
    // The name may carry an ABI tag of its return type ("Capture[abi:cxx11](int)").
    const auto namesCapture = [](const std::string& line) {
        const size_t name = line.find(" (orvex_core_tests) (anonymous namespace)::Capture");
        return name != std::string::npos && line.find("(int)", name) != std::string::npos;
    };
    while (at < lines.size() && !namesCapture(lines[at]))
        ++at;
    // Covers two failures at once: no line names Capture, or its line is the last and has no
    // caller after it.
    ASSERT_LT(at + 1, lines.size()) << "no frame names Capture(int):\n" << Capture(0);
    EXPECT_NE(lines[at + 1].find("NativeStackTextTest_InternalFunctionsAreNamedFromTheExecutablesSymbols_Test::TestBody()"),
              std::string::npos)
        << lines[at + 1];
}

TEST(NativeStackTextTest, FrameLineForms)
{
    char line[256];
    // An empty module reads as unknown, the path is cut after its last backslash, and the address
    // is padded to 16 digits. Without a file, as in the second call, the bracket and the space
    // before the line end are left out.
    FormatNativeStackFrame(line, sizeof(line), 0x1234, "", "C:\\src\\Foo.cpp", 7, "f()");
    EXPECT_STREQ(line, "0x0000000000001234 ((<unknown>)) [Foo.cpp:7] f() \n");
    FormatNativeStackFrame(line, sizeof(line), 0x1234, "libx.so", "", 0, "g");
    EXPECT_STREQ(line, "0x0000000000001234 (libx.so) g\n");
}
} // namespace
