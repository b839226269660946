#pragma once

// The process command line and the queries every module asks of it. Options
// are "-" + name, matched as whole arguments ignoring ASCII case; an option's
// values are the arguments after it up to the next one that starts with '-'
// and has a second character (so a lone "-" is a value, "-5" is not).
//
// Threading: written once by ParseCommonCommandLineOptions on the main thread
// before other threads start; read-only afterwards.

#include <cstdint>

// The values of one option: consecutive arguments of the stored vector, which
// stays alive for the life of the process.
struct CommandLineValues
{
    const char* const* values;
    int32_t count;

    const char* operator[](int32_t index) const { return values[index]; }
};

// Stores the vector unchanged (it is not copied) and derives the batch-mode,
// test-run and automated flags and the "stackTraceLogType" setting.
void ParseCommonCommandLineOptions(int32_t argc, const char* const* argv);

bool HasCommandLineArgument(const char* name);
CommandLineValues GetValuesForCommandLineArgument(const char* name);
// The first value, or "" when the option is absent or has no value.
const char* GetFirstValueForCommandLineArgument(const char* name);

bool IsBatchMode();
// True when "stackTraceLogType" named a known kind: the command line then
// holds over the player settings' stack-trace types.
bool IsStackTraceLogTypeFromCommandLine();
bool IsTestRun();
bool IsInteractive();

// Prints every argument, index 0 included, one a line.
void EchoCommandLine();
