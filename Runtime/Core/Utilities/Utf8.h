#pragma once

// UTF-8 / UTF-16 conversion after the Unicode reference rules. The lenient
// forms (used by every engine caller) turn surrogates and out-of-range code
// points into U+FFFD or three-byte sequences instead of failing; the UTF-8 to
// UTF-16 direction emits no surrogate pairs, so converted text holds only
// Basic Multilingual Plane characters.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class CoreString;

typedef uint8_t UTF8;
typedef uint16_t UTF16;

enum UTFConversionResult
{
    kUTFConversionOK = 0,
    kUTFSourceExhausted = 1, // the last sequence is cut off by the source end
    kUTFTargetExhausted = 2, // the next character does not fit
    kUTFSourceIllegal = 3,
};

bool IsValidUTF8Sequence(const UTF8* source, int length);
UTFConversionResult ConvertUTF8ToUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                       UTF16* targetEnd, bool lenient);
UTFConversionResult ConvertUTF16ToUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                       UTF8* targetEnd, bool lenient);

// `destination` holds at least `byteCount` units.
bool UTF8ToUTF16Buffer(const char* utf8, uint32_t byteCount, UTF16* destination, uint32_t& unitCount);
// `destination` holds at least 4 bytes per unit.
bool UTF16ToUTF8Buffer(const UTF16* units, uint32_t unitCount, char* destination, uint32_t& byteCount);
bool UTF8ToUTF16String(const char* utf8, uint32_t byteCount, dynamic_array<UTF16>& result);
bool CoreStringToUTF16(const CoreString& text, dynamic_array<UTF16>& result);
bool UTF16ToCoreString(const UTF16* units, uint32_t unitCount, CoreString& result);
