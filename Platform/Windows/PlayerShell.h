#pragma once

// The player shell's start-up steps around logging and crashes. The player's
// main routine calls them: PrepareCommandLine, InitializeLogFile,
// InstallPlayerCrashHandler; at shutdown CloseLogFile and
// UninstallPlayerCrashHandler.
//
// Threading: main thread, at start-up and shutdown.

#include <cstdint>

// Splits text in place into arguments: white space separates them, a double
// quote at the start of an argument groups text up to the closing quote, a
// backslash before a quote inside a quoted argument keeps the quote. Returns
// the number of arguments stored (at most capacity).
int32_t SplitCommandLine(char* text, char** arguments, int32_t capacity);

// Hands the process arguments (kept for the life of the process) to
// ParseCommonCommandLineOptions.
void PrepareCommandLine(int32_t argc, const char* const* argv);

// Chooses the log file: none with "-nolog", the value of "-logfile", else
// "output_log.txt" in dataFolder. Stores it with SetLogFilePath and deletes an
// old file at the effective path (regular files only). Returns the effective
// path, "" when none.
const char* InitializeLogFile(const char* dataFolder);

// Creates and installs the crash handler (application "Orvex Player", info
// text engineVersion) with the report folder under parentFolder (null: the
// executable's folder), silent with "-silent-crashes" or "-no-dialogs", and
// attaches logPath when not empty. The crash callback copies the log file into
// the report folder.
bool InstallPlayerCrashHandler(const char* logPath, const char* engineVersion, const char* parentFolder);
void UninstallPlayerCrashHandler();

// The crash callback: prints "**** Crash! ****" and copies the log file into
// the report folder. Async-signal-safe.
void PlayerCrashCallback(const char* reportFolderPath);
