#pragma once

// Console output and the log file. Console prints go to standard output until
// the player settings exist; the first print after that decides the console
// stream for the run: the log file (standard output and standard error
// redirected into it, appending) when the settings' usePlayerLog is set and a
// path other than "-" is stored and opens, standard output otherwise.
//
// Threading: plain globals, no lock. The path is set once at start-up on the
// main thread; every print is one formatted write followed by a flush.

#include <cstdarg>

void ConsolePrint(const char* format, va_list args);

// Prints text part by part: each line (cut after maxLength characters, -1
// means 1023) through ConsolePrintf with "%s\n"; runs of carriage returns and
// line feeds separate the parts.
void PrintToConsoleLines(const char* text, int maxLength);

// Stores a copy of path (null forgets it); a non-empty ORVEX_LOG_FILE replaces
// it ("-" there means standard output). Returns the stored path, "" when none.
const char* SetLogFilePath(const char* path);
const char* GetLogFilePath();
// The value of ORVEX_LOG_FILE, "" when unset.
const char* GetLogFileFromEnvironment();

// Redirects standard output and standard error into the log file; called by
// ConsolePrint when it decides the console stream.
void OpenLogFileRedirect();
// Undoes the redirection, restores descriptors 1 and 2 and forgets the path.
void CloseLogFile();
// Frees and forgets the stored path without touching the descriptors.
void ForgetLogFilePath();

// Opens the stored log file in the desktop's viewer (see ShellOpenFile).
bool OpenLogFileInShell();

// Starts the desktop's opener (xdg-open) with text, a path or an address, as
// its one argument (no shell is involved); true when the opener ran and
// succeeded. Text beginning with '-' would read as an option and is refused,
// as is empty text. *error (when given) tells why it failed: the spawn's
// error number, or 0x10000 + the opener's exit status (0x20000 + the signal
// when it was killed). Every opening of files and addresses goes here.
bool ShellOpenFile(const char* path, int* error = nullptr);
