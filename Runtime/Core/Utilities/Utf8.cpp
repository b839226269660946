#include "Runtime/Core/Utilities/Utf8.h"

#include "Runtime/Core/Utilities/CoreString.h"

namespace
{
const uint32_t kReplacementChar = 0xFFFD;
const uint32_t kMaxBMP = 0xFFFF;
const uint32_t kMaxLegalUTF32 = 0x10FFFF;
const uint32_t kSurHighStart = 0xD800, kSurHighEnd = 0xDBFF, kSurLowStart = 0xDC00, kSurLowEnd = 0xDFFF;

// Trailing bytes for each lead byte (the reference table: 4 and 5 for
// 0xF8..0xFF, which then fail validation).
int TrailingBytes(UTF8 lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

const uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
const UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
} // namespace

bool IsValidUTF8Sequence(const UTF8* source, int length)
{
    if (length < 1 || length > 4)
        return false;
    UTF8 a;
    const UTF8* p = source + length;
    switch (length)
    {
    case 4:
        if ((a = *--p) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = *--p) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        // The second byte is a continuation byte whose range some lead bytes
        // narrow (no overlong forms, no surrogates, nothing above U+10FFFF);
        // both bounds hold for every lead byte, so ASCII is never taken in.
        a = *--p;
        switch (*source)
        {
        case 0xE0:
            if (a < 0xA0 || a > 0xBF)
                return false;
            break;
        case 0xED:
            if (a < 0x80 || a > 0x9F)
                return false;
            break;
        case 0xF0:
            if (a < 0x90 || a > 0xBF)
                return false;
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80 || a > 0xBF)
                return false;
        }
        [[fallthrough]];
    case 1:
        if (*source >= 0x80 && *source < 0xC2)
            return false;
    }
    return *source <= 0xF4;
}

UTFConversionResult ConvertUTF8ToUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                       UTF16* targetEnd, bool lenient)
{
    UTFConversionResult result = kUTFConversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd)
    {
        const int extra = TrailingBytes(*source);
        if (extra >= sourceEnd - source)
        {
            result = kUTFSourceExhausted;
            break;
        }
        if (!IsValidUTF8Sequence(source, extra + 1))
        {
            result = kUTFSourceIllegal;
            break;
        }
        if (target >= targetEnd)
        {
            result = kUTFTargetExhausted;
            break;
        }
        uint32_t ch = 0;
        for (int i = 0; i <= extra; ++i)
        {
            ch += *source++;
            if (i != extra)
                ch <<= 6;
        }
        ch -= kOffsetsFromUTF8[extra];
        if (ch <= kMaxBMP && (ch < kSurHighStart || ch > kSurLowEnd))
            *target++ = UTF16(ch);
        else if (ch <= kMaxBMP || ch > kMaxLegalUTF32)
        {
            if (!lenient)
            {
                source -= extra + 1;
                result = kUTFSourceIllegal;
                break;
            }
            *target++ = UTF16(kReplacementChar);
        }
        else
            *target++ = UTF16(kReplacementChar); // no surrogate pairs are emitted
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

UTFConversionResult ConvertUTF16ToUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                       UTF8* targetEnd, bool lenient)
{
    UTFConversionResult result = kUTFConversionOK;
    const UTF16* source = *sourceStart;
    UTF8* target = *targetStart;
    while (source < sourceEnd)
    {
        const UTF16* oldSource = source;
        uint32_t ch = *source++;
        if (ch >= kSurHighStart && ch <= kSurHighEnd)
        {
            if (source < sourceEnd)
            {
                const uint32_t ch2 = *source;
                if (ch2 >= kSurLowStart && ch2 <= kSurLowEnd)
                {
                    ch = ((ch - kSurHighStart) << 10) + (ch2 - kSurLowStart) + 0x10000;
                    ++source;
                }
                else if (!lenient)
                {
                    source = oldSource;
                    result = kUTFSourceIllegal;
                    break;
                }
            }
            else if (!lenient)
            {
                source = oldSource;
                result = kUTFSourceIllegal;
                break;
            }
        }
        else if (!lenient && ch >= kSurLowStart && ch <= kSurLowEnd)
        {
            source = oldSource;
            result = kUTFSourceIllegal;
            break;
        }
        const int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - target < bytes)
        {
            source = oldSource;
            result = kUTFTargetExhausted;
            break;
        }
        target += bytes;
        switch (bytes)
        {
        case 4:
            *--target = UTF8((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 3:
            *--target = UTF8((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 2:
            *--target = UTF8((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 1:
            *--target = UTF8(ch | kFirstByteMark[bytes]);
        }
        target += bytes;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool UTF8ToUTF16Buffer(const char* utf8, uint32_t byteCount, UTF16* destination, uint32_t& unitCount)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(utf8);
    UTF16* target = destination;
    const UTFConversionResult r =
        ConvertUTF8ToUTF16(&source, source + byteCount, &target, destination + byteCount, true);
    if (r == kUTFSourceIllegal)
    {
        unitCount = 0;
        return false;
    }
    unitCount = uint32_t(target - destination);
    return true;
}

bool UTF16ToUTF8Buffer(const UTF16* units, uint32_t unitCount, char* destination, uint32_t& byteCount)
{
    const UTF16* source = units;
    UTF8* start = reinterpret_cast<UTF8*>(destination);
    UTF8* target = start;
    const UTFConversionResult r =
        ConvertUTF16ToUTF8(&source, units + unitCount, &target, start + size_t(unitCount) * 4, true);
    byteCount = uint32_t(target - start);
    return r != kUTFSourceIllegal;
}

bool UTF8ToUTF16String(const char* utf8, uint32_t byteCount, dynamic_array<UTF16>& result)
{
    result.clear();
    result.reserve(byteCount);
    uint32_t units = 0;
    const bool ok = byteCount == 0 || UTF8ToUTF16Buffer(utf8, byteCount, result.data(), units);
    result.resize_uninitialized(ok ? units : 0);
    return ok;
}

bool CoreStringToUTF16(const CoreString& text, dynamic_array<UTF16>& result)
{
    return UTF8ToUTF16String(text.c_str(), text.size(), result);
}

bool UTF16ToCoreString(const UTF16* units, uint32_t unitCount, CoreString& result)
{
    result.Resize(unitCount * 4);
    uint32_t bytes = 0;
    const bool ok = UTF16ToUTF8Buffer(units, unitCount, result.MutableData(), bytes);
    result.Resize(bytes);
    return ok;
}
