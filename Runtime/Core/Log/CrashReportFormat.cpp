/*
 * Turns raw crash data into report text: formatted numbers and strings, a time stamp, exception
 * names, a module name test and rows of stack memory. The text goes into buffers the caller or the
 * stack provides, so nothing here allocates. CrashFormatV does the formatting, putting each
 * character through a bounded Output; the time stamp and the stack rows reach it through
 * CrashFormat. The rows are handed to a writer callback piece by piece, while the other functions
 * return their result or fill the caller's buffer. No state is kept between calls.
 */
#include "Runtime/Core/Log/Internal/CrashReportFormat.h"

#include <cstring>

namespace orvex
{
namespace
{
// Keeps length below size whenever size is not 0, so a byte is left for the terminator that
// CrashFormatV adds.
struct Output
{
    char* out;
    size_t size;
    size_t length;

    void Put(char c)
    {
        // Characters that don't fit are dropped: with size 4, three are stored. length therefore
        // counts what was stored, not what the full text would have needed as snprintf reports.
        if (length + 1 < size)
            out[length++] = c;
    }
};

// width is a minimum, so longer text is not cut here. The pad character goes in front only;
// left-aligned text is filled with spaces, since zeros after a number would change its value.
void PutPadded(Output& output, const char* text, size_t length, int width, bool left, char pad)
{
    int fill = width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
    if (!left)
        for (int i = 0; i < fill; ++i)
            output.Put(pad);
    for (size_t i = 0; i < length; ++i)
        output.Put(text[i]);
    if (left)
        for (int i = 0; i < fill; ++i)
            output.Put(' ');
}

// Produces digits from the lowest up, then reverses them into the caller's buffer without a
// terminator. The do-while makes 0 come out as "0" instead of nothing.
size_t UnsignedToText(unsigned long long value, unsigned base, char* digits)
{
    char reversed[32];
    size_t n = 0;
    do
    {
        unsigned d = static_cast<unsigned>(value % base);
        reversed[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day falls last, so month
    // lengths need no leap-year case. Day 0 becomes 719468: era 4, day 135080 of the era, year
    // 1969 counted from March, day 306 of it, which gives 1970-01-01.
    days += 719468;
    // Rounds down for negative days too, so the day within the 400-year era (146097 days) stays
    // between 0 and 146096.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    year = static_cast<int>(y + (month <= 2));
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    // Equal only if both texts ended together; a mere prefix does not match.
    return *a == *b;
}
} // namespace

size_t CrashFormatV(char* out, size_t size, const char* format, va_list args)
{
    Output output = {out, size, 0};
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
        {
            output.Put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        // Flags are read before the width so that a leading zero is a flag: "%016lx" gives pad '0'
        // and width 16.
        for (; *p == '-' || *p == '0'; ++p)
        {
            if (*p == '-')
                left = true;
            else
                pad = '0';
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            width = width * 10 + (*p - '0');
        int longs = 0;
        // Any 'l' or 'z' selects a 64-bit argument, which suits long, size_t and long long alike
        // where all three are 64 bits wide.
        for (; *p == 'l' || *p == 'z'; ++p)
            longs = 2;
        char digits[40];
        switch (*p)
        {
        case '%':
            output.Put('%');
            break;
        case 'c':
        {
            char c = static_cast<char>(va_arg(args, int));
            PutPadded(output, &c, 1, width, left, ' ');
            break;
        }
        case 's':
        {
            const char* text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            PutPadded(output, text, std::strlen(text), width, left, ' ');
            break;
        }
        case 'd':
        case 'i':
        {
            long long value = longs ? va_arg(args, long long) : va_arg(args, int);
            size_t n = 0;
            unsigned long long magnitude = static_cast<unsigned long long>(value);
            if (value < 0)
            {
                digits[n++] = '-';
                // Negating in unsigned arithmetic keeps the smallest long long valid; negating it
                // as a signed value would overflow.
                magnitude = 0ull - magnitude;
            }
            n += UnsignedToText(magnitude, 10, digits + n);
            PutPadded(output, digits, n, width, left, left ? ' ' : pad);
            break;
        }
        case 'u':
        case 'x':
        {
            unsigned long long value = longs ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
            size_t n = UnsignedToText(value, *p == 'x' ? 16 : 10, digits);
            PutPadded(output, digits, n, width, left, left ? ' ' : pad);
            break;
        }
        case '\0':
            // The format ended inside a conversion. Stepping back lets the loop's increment land
            // on the terminator rather than pass it.
            --p;
            break;
        default:
            output.Put('%');
            output.Put(*p);
            break;
        }
    }
    if (size > 0)
        out[output.length] = '\0';
    return output.length;
}

size_t CrashFormat(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    size_t length = CrashFormatV(out, size, format, args);
    va_end(args);
    return length;
}

// Splits local seconds into day and time of day. For t = 1000000000 and an offset of 7200, local
// is 1000007200: day 11574 and 13600 seconds, giving "2001-09-09_034640".
void FormatCrashTimeStamp(time_t t, long utcOffset, char* out, size_t size)
{
    long long local = static_cast<long long>(t) + utcOffset;
    // Rounds down before the epoch: -1 gives day -1 and second 86399, not day 0 with a negative
    // time.
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long long seconds = local - days * 86400;
    int year, month, day;
    CivilFromDays(days, year, month, day);
    if (year < 1980 || year > 2107)
    {
        // Outside what a DOS date holds: the conversion fails.
        if (size > 0)
            out[0] = '\0';
        return;
    }
    int hour = static_cast<int>(seconds / 3600);
    int minute = static_cast<int>(seconds / 60 % 60);
    // Seconds are rounded down to even, the two-second step of DOS times: 59 becomes 58.
    int second = static_cast<int>(seconds % 60) / 2 * 2;
    CrashFormat(out, size, "%d-%02d-%02d_%02d%02d%02d", year, month, day, hour, minute, second);
}

const char* GetExceptionName(uint32_t code)
{
    static const struct
    {
        uint32_t code;
        const char* name;
    } kNames[] = {
        {0x40010005u, "a Control-C"},
        {0x40010008u, "a Control-Break"},
        {0x80000002u, "a Datatype Misalignment"},
        {0x80000003u, "a Breakpoint"},
        {0xC0000005u, "an Access Violation"},
        {0xC0000006u, "an In Page Error"},
        {0xC0000017u, "a No Memory"},
        {0xC000001Du, "an Illegal Instruction"},
        {0xC0000025u, "a Noncontinuable Exception"},
        {0xC0000026u, "an Invalid Disposition"},
        {0xC000008Cu, "a Array Bounds Exceeded"},
        {0xC000008Du, "a Float Denormal Operand"},
        {0xC000008Eu, "a Float Divide by Zero"},
        {0xC000008Fu, "a Float Inexact Result"},
        {0xC0000090u, "a Float Invalid Operation"},
        {0xC0000091u, "a Float Overflow"},
        {0xC0000092u, "a Float Stack Check"},
        {0xC0000093u, "a Float Underflow"},
        {0xC0000094u, "an Integer Divide by Zero"},
        {0xC0000095u, "an Integer Overflow"},
        {0xC0000096u, "a Privileged Instruction"},
        {0xC00000FDu, "a Stack Overflow"},
        {0xC0000142u, "a DLL Initialization Failed"},
        {0xE06D7363u, "a Microsoft C++ Exception"},
    };
    for (const auto& entry : kNames)
        if (entry.code == code)
            return entry.name;
    return "an Unknown exception type";
}

// Compares whole names, ignoring ASCII case, so moduleName must be a bare file name; one with a
// folder in front matches nothing. It must not be null.
bool IsForeignCrashModule(const char* moduleName)
{
    static const char* const kForeign[] = {
        "iexplore.exe",
        "firefox.exe",
        "Flash9.ocx",
        "ntdll.dll",
        "Explorer.EXE",
        "QuickTimeH264.qtx",
        "wmnetmgr.dll",
        "RPCRT4.dll",
        "mshtml.dll",
        "ieframe.dll",
        "dirapi.dll",
        "mswsock.dll",
        "ole32.dll",
        "Download.dll",
        "WebHelper.dll",
        "AcroIEHelper.dll",
        "Shockwave 3d Asset.x32",
        "Flash9b.ocx",
        "Flash9c.ocx",
        "Flash9d.ocx",
        "Flash9e.ocx",
        "Flash9f.ocx",
        "Flash9g.ocx",
    };
    for (const char* name : kForeign)
        if (EqualsIgnoringCase(moduleName, name))
            return true;
    return false;
}

void WriteCrashStackRows(const uint8_t* bytes, size_t byteCount, uintptr_t address, CrashTextWriter write)
{
    const size_t kWord = sizeof(uint64_t);
    // Trailing bytes short of a full word are not printed. 40 bytes make five words: a row of
    // four, then a row of one with three blank groups.
    size_t words = byteCount / kWord;
    char text[64];
    for (size_t row = 0; row < words; row += 4)
    {
        size_t columns = words - row < 4 ? words - row : 4;
        // The arguments are evaluated before write is entered, so text is already filled when the
        // writer gets its pointer.
        write(text, CrashFormat(text, sizeof(text), "0x%016lx: ", static_cast<unsigned long>(address + row * kWord)));
        for (size_t c = 0; c < columns; ++c)
        {
            uint64_t word;
            // Copied because bytes need not be aligned for a 64-bit read.
            std::memcpy(&word, bytes + (row + c) * kWord, kWord);
            write(text, CrashFormat(text, sizeof(text), "%016lx ", static_cast<unsigned long>(word)));
        }
        // A blank group as wide as one word column for each missing column.
        for (size_t c = columns; c < 4; ++c)
            write("                 ", 17);
        for (size_t i = 0; i < columns * kWord; ++i)
        {
            uint8_t b = bytes[row * kWord + i];
            // Control and non-ASCII bytes become dots, so each byte takes one column and none can
            // break the row.
            char c = (b < 0x20 || b > 0x7E) ? '.' : static_cast<char>(b);
            write(&c, 1);
        }
        write("\r\n", 2);
    }
}
} // namespace orvex
