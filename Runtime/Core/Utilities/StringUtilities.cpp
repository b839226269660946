/*
 * Compares, tests, converts, trims, splits and replaces text, byte by byte. The case-insensitive
 * functions fold through ToLowerASCII. Functions on plain pointers need non-null input, and those
 * that return a CoreString build a new one. Parsers report no errors: they stop at the first
 * character they cannot use, or count it as zero.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cstdlib>
#include <cstring>

// A text shorter than the prefix fails at its terminator, so nothing beyond it is read. An empty
// prefix matches.
bool BeginsWith(const char* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text)
        if (ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Must come first: the subtraction below would wrap for a text shorter than the suffix.
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    // Unlike memcmp above, StrNICmp stops when both sides hold a zero byte.
    return StrNICmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWith(const CoreString& text, const char* suffix)
{
    return EndsWith(text.c_str(), text.size(), suffix, std::strlen(suffix));
}

int StrCmp(const char* a, const char* b)
{
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y)
        ++x, ++y;
    return int(*x) - int(*y);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char x = static_cast<unsigned char>(ToLowerASCII(*a));
        const unsigned char y = static_cast<unsigned char>(ToLowerASCII(*b));
        // Equal bytes that are zero mean both texts ended together, and the difference is 0.
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char x = static_cast<unsigned char>(ToLowerASCII(a[i]));
        const unsigned char y = static_cast<unsigned char>(ToLowerASCII(b[i]));
        if (x != y || x == 0)
            return int(x) - int(y);
    }
    return 0;
}

bool IsURL(const CoreString& text)
{
    const char* p = text.c_str();
    const char* letters = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    return p != letters && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

// Accepts a sign at the start, digits and one '.' or ','. "-1,5" passes; "1.2.3" fails with
// stopIndex 3. A text without a digit fails even when stopIndex reaches its end.
bool IsNumericText(const char* text, size_t* stopIndex)
{
    size_t i = 0;
    bool digit = false, separator = false, ok = true;
    for (; text[i]; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !separator)
            separator = true;
        else
        {
            ok = false;
            break;
        }
    }
    if (stopIndex)
        *stopIndex = i;
    return ok && digit;
}

// strtoll saturates where atoi would be undefined; the low 32 bits remain.
int32_t StringToInt(const char* text)
{
    // "4294967297" gives 1. A text above the 64-bit range saturates to 2^63 - 1, whose low 32 bits
    // give -1.
    return int32_t(uint32_t(uint64_t(std::strtoll(text, nullptr, 10))));
}

uint64_t StringToUInt64(const char* text)
{
    return uint64_t(std::strtoull(text, nullptr, 10));
}

// Reads a sign, digits and a '.' fraction whatever the locale, with no exponent and no leading
// blanks. "-12.5x" gives -12.5 and a count of 5; the sign and the point are counted.
float StringToFloat(const char* text, int* count)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double factor = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p++ - '0') * factor;
            factor *= 0.1;
        }
    }
    if (count)
        *count = int(p - text);
    return float(negative ? -value : value);
}

namespace
{
// Other characters count as 0, so HexToBytes cannot report bad input.
uint8_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    return 0;
}
} // namespace

// Reads exactly 2 * byteCount characters, high digit first, without looking for a terminator: "7f"
// gives 112 | 15 = 127.
void HexToBytes(const char* hex, size_t byteCount, uint8_t* destination)
{
    for (size_t i = 0; i < byteCount; ++i)
        destination[i] = uint8_t((HexValue(hex[2 * i]) << 4) | HexValue(hex[2 * i + 1]));
}

// Writes 2 * count characters and no terminator; the return value counts bytes, not characters.
size_t BytesToHex(const uint8_t* bytes, size_t count, char* destination)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        destination[2 * i] = kDigits[bytes[i] >> 4];
        destination[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return count;
}

CoreString ToLower(const CoreString& text)
{
    CoreString result(text.c_str(), text.size(), text.GetLabel());
    char* data = result.MutableData();
    for (CoreString::size_type i = 0; i < result.size(); ++i)
        data[i] = ToLowerASCII(data[i]);
    return result;
}

// set is a list of single characters to strip, not a word. With blanks in set, "  ab " has first 2
// and last 3, so 2 characters are kept.
CoreString TrimString(const CoreString& text, const CoreString& set)
{
    const CoreString::size_type first = text.find_first_not_of(set.c_str());
    if (first == CoreString::npos)
        return CoreString();
    const CoreString::size_type last = text.find_last_not_of(set.c_str());
    return CoreString(text.c_str() + first, last - first + 1, text.GetLabel());
}

CoreString JoinWithSeparator(const CoreString& a, const CoreString& separator, const CoreString& b)
{
    CoreString result(a);
    // Keeps an empty side from leaving a stray separator.
    if (!a.empty() && !b.empty())
        result.Append(separator);
    result.Append(b);
    return result;
}

// Appends to parts without clearing it and skips empty pieces: "a,,b" gives "a" and "b". With
// maxParts 2, "a,b,c" gives "a" and "b,c"; with 0 there is no limit.
void SplitString(const CoreString& text, char separator, dynamic_array<CoreString>& parts, uint32_t maxParts)
{
    const char* data = text.c_str();
    const CoreString::size_type size = text.size();
    CoreString::size_type position = 0;
    uint32_t remaining = maxParts;
    if (maxParts != 1)
    {
        for (;;)
        {
            const CoreString::size_type next = text.Find(separator, position);
            if (next == CoreString::npos)
                break;
            if (next != position)
            {
                parts.emplace_back(data + position, next - position, text.GetLabel());
                --remaining;
            }
            position = next + 1;
            // The last permitted part is kept for the unsplit rest. With maxParts 0 the counter
            // wraps, which is why that case is tested first.
            if (maxParts != 0 && remaining == 1)
                break;
        }
    }
    if (position < size)
        parts.emplace_back(data + position, size - position, text.GetLabel());
}

void ReplaceString(CoreString& text, const CoreString& search, const CoreString& replacement,
                   CoreString::size_type start)
{
    // An empty search has no length to step over, so the loop below could not advance.
    if (search.empty())
        return;
    if (search.size() == 1 && replacement.size() == 1)
    {
        char* data = text.MutableData();
        for (CoreString::size_type i = 0; i < text.size(); ++i)
            if (data[i] == search[0])
                data[i] = replacement[0];
        return;
    }
    if (start > text.size())
        return;
    CoreString result(text.c_str(), start, text.GetLabel());
    CoreString::size_type position = start;
    for (;;)
    {
        const CoreString::size_type found = text.Find(search, position);
        if (found == CoreString::npos)
            break;
        result.Append(text.c_str() + position, found - position);
        result.Append(replacement);
        // Continues behind the match in the source text, so inserted text is not searched again:
        // replacing "-" by "--" in "a-b" ends with "a--b".
        position = found + search.size();
    }
    result.Append(text.c_str() + position, text.size() - position);
    // Assigned last, because the loop reads text until the end.
    text = result;
}
