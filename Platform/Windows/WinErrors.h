#pragma once

// The thread's last error code, the texts of Windows error codes and the
// UTF-8 to UTF-16 conversion used at the Win32 boundary.
//
// The texts come from the kit's system message table (Kits/Win32/
// Win32System.h) as the system gives them, line end included.
//
// Threading: any thread; the last error is per thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Kits/Win32/Win32ErrorText.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Utilities/CoreString.h"

void SetLastWinError(int32_t code);
int32_t GetLastWinError();

// The system's text for the code, or "Unknown error [<code>]" when it has
// none.
CoreString WinErrorToString(int32_t code);
// FormatWindowsError (the code with its system text) is the kit's
// (Kits/Win32/Win32ErrorText.h).
// A format in Win32 message syntax with its inserts; "" when formatting
// fails.
std::u16string FormatMessageString(const char16_t* format, const win32::FormatInsert* inserts, uint32_t insertCount);

// Converts zero-terminated UTF-8 into `out` (capacity in UTF-16 units) and
// returns the units written, terminator included; invalid UTF-8 or too small
// a buffer gives "" and 0. The engine's converter (Runtime/Core/Utilities/
// Utf8.h) does the work: characters beyond the Basic Multilingual Plane
// become U+FFFD.
size_t UTF8ToWide(const char* text, char16_t* out, size_t capacity);
// The same with every '/' turned into '\\'; returns the terminator's address
// (out itself after a failure).
char16_t* UTF8ToWidePath(const char* text, char16_t* out, size_t capacity);
// UTF-16 to UTF-8 (lenient: an unpaired surrogate becomes U+FFFD); null
// gives "". The first form takes a zero-terminated text, the second `length`
// units of one.
CoreString WideToUTF8(const char16_t* text);
CoreString WideToUTF8(const char16_t* text, size_t length);
// A path from the system: WideToUTF8, then every '\' becomes '/'.
CoreString ConvertWidePathToUTF8(const char16_t* text);
