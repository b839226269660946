#include "Platform/Windows/WinErrors.h"

#include <cstdio>

namespace
{
thread_local int32_t t_LastError = 0;

enum
{
    // The user's default language.
    kDefaultLanguage = 0x400,
    kUnknownErrorSize = 100,
};

// The system's text of the code; false when it has none.
bool SystemText(int32_t code, CoreString& out)
{
    char16_t* buffer = nullptr;
    uint32_t length =
        win32::FormatMessage(win32::kFormatFromSystem | win32::kFormatIgnoreInserts | win32::kFormatAllocateBuffer,
                             nullptr, static_cast<uint32_t>(code), kDefaultLanguage, &buffer, nullptr, 0, nullptr);
    if (length == 0)
        return false;
    out = WideToUTF8(buffer);
    win32::LocalFree(buffer);
    return true;
}

// The code point at text (advanced past it); -1 for invalid UTF-8.
int32_t DecodeUTF8(const unsigned char*& text)
{
    const unsigned char lead = *text++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    int32_t value = 0;
    int32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return -1;
    }
    for (int i = 0; i < extra; ++i)
    {
        if ((*text & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (*text++ & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

void AppendUTF8(CoreString& out, uint32_t value)
{
    char bytes[4];
    int count = 0;
    if (value < 0x80)
        bytes[count++] = static_cast<char>(value);
    else if (value < 0x800)
    {
        bytes[count++] = static_cast<char>(0xC0 | (value >> 6));
        bytes[count++] = static_cast<char>(0x80 | (value & 0x3F));
    }
    else if (value < 0x10000)
    {
        bytes[count++] = static_cast<char>(0xE0 | (value >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (value & 0x3F));
    }
    else
    {
        bytes[count++] = static_cast<char>(0xF0 | (value >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (value & 0x3F));
    }
    out.Append(bytes, static_cast<CoreString::size_type>(count));
}
} // namespace

void SetLastWinError(int32_t code)
{
    t_LastError = code;
}

int32_t GetLastWinError()
{
    return t_LastError;
}

CoreString WinErrorToString(int32_t code)
{
    CoreString text;
    if (SystemText(code, text))
        return text;
    char fallback[kUnknownErrorSize];
    std::snprintf(fallback, sizeof(fallback), "Unknown error [%i]", static_cast<int>(code));
    return CoreString(fallback);
}

CoreString FormatWindowsError(int32_t code)
{
    CoreString system;
    SystemText(code, system);
    char16_t wide[1024];
    if (UTF8ToWide(system.c_str(), wide, sizeof(wide) / sizeof(wide[0])) == 0)
        wide[0] = 0;
    const win32::FormatInsert inserts[] = {win32::FormatInsert(static_cast<uint32_t>(code)), win32::FormatInsert(wide)};
    std::u16string text = FormatMessageString(u"Operation has failed with error %1!#x!: %2!s!", inserts, 2);
    return WideToUTF8(text.c_str());
}

std::u16string FormatMessageString(const char16_t* format, const win32::FormatInsert* inserts, uint32_t insertCount)
{
    char16_t* buffer = nullptr;
    uint32_t length = win32::FormatMessage(win32::kFormatFromString | win32::kFormatAllocateBuffer, format, 0,
                                           kDefaultLanguage, &buffer, inserts, insertCount, nullptr);
    if (length == 0)
        return std::u16string();
    std::u16string text(buffer, length);
    win32::LocalFree(buffer);
    return text;
}

size_t UTF8ToWide(const char* text, char16_t* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    size_t written = 0;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*cursor != 0)
    {
        const int32_t value = DecodeUTF8(cursor);
        const size_t units = value >= 0x10000 ? 2 : 1;
        if (value < 0 || written + units + 1 > capacity)
        {
            out[0] = 0;
            return 0;
        }
        if (units == 2)
        {
            out[written++] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
        else
        {
            out[written++] = static_cast<char16_t>(value);
        }
    }
    out[written++] = 0;
    return written;
}

char16_t* UTF8ToWidePath(const char* text, char16_t* out, size_t capacity)
{
    size_t written = UTF8ToWide(text, out, capacity);
    if (written == 0)
        return out;
    for (size_t i = 0; i + 1 < written; ++i)
    {
        if (out[i] == u'/')
            out[i] = u'\\';
    }
    return out + written - 1;
}

CoreString WideToUTF8(const char16_t* text)
{
    CoreString out;
    for (const char16_t* cursor = text != nullptr ? text : u""; *cursor != 0; ++cursor)
    {
        uint32_t value = *cursor;
        if (value >= 0xD800 && value <= 0xDBFF && cursor[1] >= 0xDC00 && cursor[1] <= 0xDFFF)
        {
            value = 0x10000 + ((value - 0xD800) << 10) + (static_cast<uint32_t>(cursor[1]) - 0xDC00);
            ++cursor;
        }
        else if (value >= 0xD800 && value <= 0xDFFF)
        {
            value = 0xFFFD;
        }
        AppendUTF8(out, value);
    }
    return out;
}
