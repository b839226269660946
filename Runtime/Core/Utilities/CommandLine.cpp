/*
 * Keeps a pointer to the process arguments and answers option queries by scanning them again on
 * each call, while the batch-mode, test-run and automated states are looked up once during the
 * parse and then read from globals. The parse must store the vector before its first lookup, since
 * the lookups read it from there. Until then the count is 0 and no option is found.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
int32_t g_Argc = 0;
const char* const* g_Argv = nullptr;
bool g_BatchMode = false;
bool g_TestRun = false;
bool g_Automated = false;
bool g_StackTraceLogTypeGiven = false;

// Whole-argument comparison of argument with "-" + name, ASCII case ignored.
bool MatchesOption(const char* argument, const char* name)
{
    if (argument == nullptr || argument[0] != '-')
        return false;
    const char* a = argument + 1;
    const char* b = name;
    for (;; ++a, ++b)
    {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        // The terminators are compared as well, so "-batchmode2" fails against "batchmode" at the
        // '2'.
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

int32_t FindOption(const char* name)
{
    for (int32_t i = 0; i < g_Argc; ++i)
        if (MatchesOption(g_Argv[i], name))
            return i;
    return -1;
}

bool IsNewOption(const char* argument)
{
    return argument[0] == '-' && argument[1] != '\0';
}
} // namespace

void ParseCommonCommandLineOptions(int32_t argc, const char* const* argv)
{
    // A null vector gets count 0, which keeps the loops over the arguments from reading it.
    g_Argc = argv != nullptr ? argc : 0;
    g_Argv = argv;
    g_BatchMode = HasCommandLineArgument("batchmode");
    g_TestRun = HasCommandLineArgument("runTests");
    if (!g_TestRun)
        g_TestRun = HasCommandLineArgument("runEditorTests");
    g_Automated = HasCommandLineArgument("automated");

    g_StackTraceLogTypeGiven = false;
    if (HasCommandLineArgument("stackTraceLogType"))
    {
        const char* kind = GetFirstValueForCommandLineArgument("stackTraceLogType");
        // Set first and taken back below when the kind is unknown or missing (an empty text); the
        // log types then stay as they were. Unlike option names, kinds must match in case.
        g_StackTraceLogTypeGiven = true;
        if (std::strcmp(kind, "None") == 0)
            SetAllStackTraceLogTypes(kStackTraceLogNone);
        else if (std::strcmp(kind, "ScriptOnly") == 0)
            SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
        else if (std::strcmp(kind, "Full") == 0)
            SetAllStackTraceLogTypes(kStackTraceLogFull);
        else
            g_StackTraceLogTypeGiven = false;
    }
}

bool IsStackTraceLogTypeFromCommandLine()
{
    return g_StackTraceLogTypeGiven;
}

bool HasCommandLineArgument(const char* name)
{
    return FindOption(name) >= 0;
}

CommandLineValues GetValuesForCommandLineArgument(const char* name)
{
    CommandLineValues result = {nullptr, 0};
    int32_t option = FindOption(name);
    if (option < 0)
        return result;
    result.values = g_Argv + option + 1;
    // For "-a x y -b" the option at index 0 gets values from index 1 and count 2. A null entry
    // also ends the values.
    for (int32_t i = option + 1; i < g_Argc && g_Argv[i] != nullptr && !IsNewOption(g_Argv[i]); ++i)
        ++result.count;
    return result;
}

const char* GetFirstValueForCommandLineArgument(const char* name)
{
    CommandLineValues values = GetValuesForCommandLineArgument(name);
    return values.count > 0 ? values[0] : "";
}

bool IsBatchMode()
{
    return g_BatchMode;
}

bool IsTestRun()
{
    return g_TestRun;
}

bool IsInteractive()
{
    // A test run alone still counts as interactive.
    return !g_BatchMode && !g_Automated;
}

void EchoCommandLine()
{
    for (int32_t i = 0; i < g_Argc; ++i)
        ConsolePrintf("%s\n", g_Argv[i]);
}
