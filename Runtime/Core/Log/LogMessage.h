#pragma once

// The engine's log pipeline. LogMessage builds a LogEntry, ProcessLogEntry
// derives the log type from the mode bits and attaches the stack trace the
// type asks for, WriteLogEntry hands the entry to the entry listener,
// GlobalCallbacks::logMessageReceived, the listeners and the console (standard output or the
// redirected log file, see LogFile.h). Any thread may log; logging never
// fails towards its caller. A message logged while the same thread is already
// inside WriteLogEntry is dropped.
//
// ORVEX_ERROR, ORVEX_WARNING and ORVEX_LOG format with printf rules and log
// with modes 1, 0x200 and 4. The is-main-thread flag handed to
// logMessageReceived is IsMainThread() (Runtime/Core/Threads/MainThread.h).
// Tests capture messages with AddLogListener and drop the listeners with
// CleanupLogListeners.
//
// Texts the pipeline hands back are const char*, not CoreString:
// SetLogFilePath/GetLogFilePath keep and return a stored copy,
// GetNativeStacktraceText returns a block freed with FreeNativeStacktraceText,
// and the script stack-trace provider (CoreHooks.h) hands back blocks under
// kMemLog.
//
// ORVEX_REPORT(mode, instanceId, ...) logs with any mode and a context
// object; a message that is not a format (an engine string) still goes
// through LogMessage. The one entry listener (SetLogEntryListener) sees file,
// line and mode and survives CleanupLogListeners; the test main uses it to
// fail tests on asserts (mode 2, kLogModeAssert); scripting assertions
// (0x200000) do not, and an assert inside a listener or callback is dropped
// like any nested message.

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "Runtime/Core/CoreHooks.h"

enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

enum StackTraceLogType : int32_t
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

enum
{
    // Entries of the stack-trace table; entry 5 is set with the others but no
    // log type reads it.
    kStackTraceLogTypeCount = 6,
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

    // The mode the scripting runtime writes managed exceptions with.
    kLogModeManagedException = 0x20104,
};

// The record passed down the pipeline. Texts are borrowed from the caller and
// never null (empty when absent).
struct LogEntry
{
    const char* message;
    const char* callbackStackTrace;
    const char* logStackTrace;
    int32_t errorNumber;
    const char* file;
    int32_t line;
    uint32_t mode;
    int32_t instanceID;
    uint64_t identifier;
};

LogType LogTypeFromMode(uint32_t mode);

void LogMessage(const char* message, int errorNumber, const char* file, int line, uint32_t mode, int32_t instanceId,
                uint64_t identifier);

// Formats with printf rules and logs the result (no locale; long texts are
// not cut).
void LogMessageFormat(const char* file, int line, uint32_t mode, int32_t instanceId, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Logs (message, mode, instance identifier) with no file, line 0 and
// identifier 0, unless this function logged the same triple before. The set
// of reported triples exists between the start-up registration table's init
// and cleanup passes; outside them every call logs.
void LogMessageOnce(const char* message, uint32_t mode, int32_t instanceId);
// Whether the set of reported triples exists (diagnostics and tests).
bool HasLogMessageOnceSet();
// Forgets the reported triples (the per-level reset after a level load).
void ClearLogMessageOnceSet();

void ProcessLogEntry(const LogEntry& entry);
void WriteLogEntry(const LogEntry& entry);

void SetStackTraceLogType(LogType type, StackTraceLogType kind);
StackTraceLogType GetStackTraceLogType(LogType type);
void SetAllStackTraceLogTypes(StackTraceLogType kind);

// The script stack-trace provider of kind 1 is a hook: CoreHooks.h.

// A listener sees every message after the log-received callbacks; its result is
// ignored.
typedef bool (*LogListener)(LogType type, const char* format, va_list args);
void AddLogListener(LogListener listener);
void NotifyLogListeners(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Destroys the listener list and forgets the log file path.
void CleanupLogListeners();

// The entry listener sees every entry WriteLogEntry writes, with its file,
// line and mode, before the log-received callbacks. There is one; it is kept
// by CleanupLogListeners (the test main installs one that fails the running
// test on an assert). Returns the listener it replaces.
typedef void (*LogEntryListener)(const LogEntry& entry);
LogEntryListener SetLogEntryListener(LogEntryListener listener);
// Adds a listener that prints every message to file and flushes it.
void SetCleanedLogFile(FILE* file);

// Plain diagnostic printing to the console, bypassing the pipeline.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the calling thread is the one that ran the static initializers
// (the main thread).
bool IsLogMainThread();

#define ORVEX_ERROR(...) LogMessageFormat(__FILE__, __LINE__, kLogModeError, 0, __VA_ARGS__)
#define ORVEX_WARNING(...) LogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0, __VA_ARGS__)
#define ORVEX_LOG(...) LogMessageFormat(__FILE__, __LINE__, kLogModeLog, 0, __VA_ARGS__)
// Any mode, with the instance id of a context object (0 for none).
#define ORVEX_REPORT(mode, instanceId, ...) LogMessageFormat(__FILE__, __LINE__, (mode), (instanceId), __VA_ARGS__)
// A finished text as it stands: not formatted and never copied, so the
// out-of-memory report can use it too.
#define ORVEX_REPORT_TEXT(mode, instanceId, text) LogMessage((text), 0, __FILE__, __LINE__, (mode), (instanceId), 0)
