#pragma once

// The player shell's command line, log file and crash reporter.
//
// The command line is an argument vector whose first element is the empty
// string and whose second is the program path, as SplitCommandLine gives it
// from a command-line text. On this machine the process arguments are taken
// as they are (no re-splitting): InitializeCommandLine puts an empty element
// in front of argv.
//
// The log file: "-nolog" chooses none, "-logfile" names it, else the data
// folder's "output_log.txt" (in a low-integrity process the folder that
// "app.info" names under the local-low folder); a non-empty ORVEX_LOG_FILE
// replaces the choice, "-nolog" included. The old file at the path in use is
// deleted only when it is a regular file: never "-" (standard output) and
// never a device or other special file.
//
// Threading: main thread, at start-up and shutdown; OnPlayerCrash runs in
// the crash handler and only makes async-signal-safe calls.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// Splits text in place. The first element is always "" and the program path
// is the second. White space (the C locale's) separates arguments; an
// argument that starts with a double quote is quoted: white space ends it
// only right after a double quote, a backslash before a double quote is kept
// with it, and its last character (normally the closing quote) is cut. In the
// program path a double quote inside the quoted part is removed and the path
// goes on unquoted. An opening quote at the very end adds nothing. Returns
// the number of elements stored (at most capacity).
int32_t SplitCommandLine(char* text, char** arguments, int32_t capacity);

// Keeps "" followed by argv for the life of the process and hands it to
// ParseCommonCommandLineOptions.
void InitializeCommandLine(int32_t argc, const char* const* argv);

// The values of "app.info": the company on the first line, the product on the
// second (a "\r" before the line end is dropped). False when either line is
// empty or holds "/", "\\", ".." or a control character.
bool ParseAppInfo(const char* text, size_t size, CoreString& company, CoreString& product);

// Chooses the log file, stores it with SetLogFilePath and deletes the old
// file; returns the path in use, "" when none. With lowIntegrity the folder
// comes from dataFolder/"app.info" under localLowFolder (created when
// missing); an unreadable or invalid "app.info" ends the process
// ("Missing 'app.info' in Data folder"). No data folder: no default file.
CoreString InitializeLogFile(const char* dataFolder, bool lowIntegrity, const char* localLowFolder);
// The same for this process (IsLowIntegrityProcess, GetLocalLowFolder).
CoreString InitializeLogFile(const char* dataFolder);

// Creates and installs the crash handler (application "Orvex Player",
// versionText as its information text, null: the engine version) with the
// report folder under parentFolder (null: the executable's folder), silent when dialogs are
// suppressed, the log attached as "Output log file" when logPath is not
// empty; OnPlayerCrash is its callback. The crash entry (CrashEntry.h) is
// installed with it, so a crash first prints its stack into the log.
bool SetupCrashReporter(const char* logPath, const char* parentFolder = nullptr, const char* versionText = nullptr);
void CleanupCrashReporter();

// The crash callback: releases the cursor, prints "**** Crash! ****\n" and
// copies the log in use into the report folder (none with "-" or no log).
void OnPlayerCrash(const char* reportFolderPath);
