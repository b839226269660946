#pragma once

// Text helpers of the crash report. Everything here is async-signal-safe: no
// allocation, no locale, no locks, so the crash handler can use it from its
// signal handler.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace orvex
{
// A printf subset: %%, flags '-' and '0', a width, length 'l'/'z', and the
// conversions d i u x c s. Output is cut at size - 1 characters and always
// terminated (size > 0). Returns the number of characters written.
size_t CrashFormatV(char* out, size_t size, const char* format, va_list args);
size_t CrashFormat(char* out, size_t size, const char* format, ...);

// "%d-%02d-%02d_%02d%02d%02d" of the local time t, utcOffset seconds east of
// UTC; seconds are rounded down to even as a DOS time holds them.
void FormatCrashTimeStamp(time_t t, long utcOffset, char* out, size_t size);

// The text for a system exception code; "an Unknown exception type" for codes
// outside the table.
const char* GetExceptionName(uint32_t code);

// Whether a crash in a module of this file name (path part after the last
// separator, case ignored) is left to the system.
bool IsForeignCrashModule(const char* moduleName);

// Stack rows of four 64-bit words: "0x<address>: " before each row, "<word> "
// per word, a blank group for each missing column of the last row, then the
// row's bytes as text ('.' for unprintable), "\r\n". Calls write(text, length)
// for each part.
typedef void (*CrashTextWriter)(const char* text, size_t length);
void WriteCrashStackRows(const uint8_t* bytes, size_t byteCount, uintptr_t address, CrashTextWriter write);
} // namespace orvex
