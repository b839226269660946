#pragma once

// The engine's log entry point. A message carries an error number, its source
// file and line, mode bits that select the log type (exception, error, assert,
// warning, log) and whether a stack trace is attached, the instance identifier
// of a context object and a 64-bit identifier. Any thread may log; logging
// never fails towards its caller.

#include <cstdarg>
#include <cstdint>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Mode bits used by engine code. The pipeline derives the log type from the
// groups kLogModeAnyException, kLogModeAnyError, kLogModeAnyAssert and
// kLogModeAnyWarning, tested in that order.
enum : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeScriptingError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScriptingWarning = 0x200,
    kLogModeFromScripting = 0x4000,
    kLogModeOutOfMemory = 0x8000,
    kLogModeScriptingException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingAssertion = 0x200000,

    kLogModeAnyException = 0x20000,
    kLogModeAnyError = 0x102951,
    kLogModeAnyAssert = 0x200002,
    kLogModeAnyWarning = 0x1280,
    kLogModeAlwaysFileAndLine = 0x300,
};

LogType LogTypeFromMode(uint32_t mode);

void LogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int32_t instanceId,
                uint64_t identifier);

// Formats with printf rules and logs the result (no locale; long texts are
// not cut).
void LogMessageFormat(const char* file, int line, uint32_t mode, int32_t instanceId, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// A listener sees every message after the log-received callbacks; its result is
// ignored.
typedef bool (*LogListener)(LogType type, const char* format, va_list args);
void AddLogListener(LogListener listener);
void CleanupLogListeners();

// Plain diagnostic printing to the console, bypassing the pipeline.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define ORVEX_ERROR(...) LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0, __VA_ARGS__)
#define ORVEX_WARNING(...) LogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0, __VA_ARGS__)
#define ORVEX_LOG(...) LogMessageFormat(__FILE__, __LINE__, kLogModeLog, 0, __VA_ARGS__)
