#pragma once

// Free functions over C strings and CoreString: prefix and suffix tests,
// byte-wise and ASCII case-insensitive comparison, locale-free number
// parsing, hexadecimal text, trimming, joining, splitting and replacing.
// Case-insensitive means 'A'..'Z' fold to 'a'..'z'; every other byte,
// including bytes above 127, compares as itself. Nothing keeps state.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

inline char ToLowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
inline char ToUpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}
// The value of a hexadecimal digit of either case; -1 for anything else.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
inline bool BeginsWith(const CoreString& text, const char* prefix)
{
    return BeginsWith(text.c_str(), prefix);
}
bool EndsWith(const CoreString& text, const char* suffix);

int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t count);

bool IsURL(const CoreString& text);
// True for digits with an optional leading sign and at most one '.' or ','
// and at least one digit; `stopIndex` receives where scanning stopped.
bool IsNumericText(const char* text, size_t* stopIndex = nullptr);
inline bool IsNumericText(const CoreString& text, size_t* stopIndex = nullptr)
{
    return IsNumericText(text.c_str(), stopIndex);
}

int32_t StringToInt(const char* text);
uint64_t StringToUInt64(const char* text);
// Sign, digits, optional '.' and digits; no exponent. `count` receives the
// bytes read, sign included.
float StringToFloat(const char* text, int* count = nullptr);
void HexToBytes(const char* hex, size_t byteCount, uint8_t* destination);
size_t BytesToHex(const uint8_t* bytes, size_t count, char* destination);

CoreString ToLower(const CoreString& text);
CoreString TrimString(const CoreString& text, const CoreString& set);
CoreString JoinWithSeparator(const CoreString& a, const CoreString& separator, const CoreString& b);
// Non-empty parts between separators; at most `maxParts` parts (0: no
// limit), the last one holding the rest with its separators.
void SplitString(const CoreString& text, char separator, dynamic_array<CoreString>& parts, uint32_t maxParts = 0);
void ReplaceString(CoreString& text, const CoreString& search, const CoreString& replacement,
                   CoreString::size_type start = 0);
