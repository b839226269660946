/*
 * Carries text and error codes between the engine's UTF-8 strings and Win32's UTF-16, with one
 * last error number per thread that is zero until set. The path converters build on the plain
 * ones: UTF8ToWidePath relies on the unit count that UTF8ToWide returns, and ConvertWidePathToUTF8
 * swaps separators after converting.
 */
#include "Platform/Windows/WinErrors.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/Utf8.h"

namespace
{
thread_local int32_t t_LastError = 0;

enum
{
    // The user's default language.
    kDefaultLanguage = 0x400,
    kUnknownErrorSize = 100,
};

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
    if (GetSystemErrorText(code, text))
        return text;
    char fallback[kUnknownErrorSize];
    std::snprintf(fallback, sizeof(fallback), "Unknown error [%i]", static_cast<int>(code));
    return CoreString(fallback);
}

std::u16string FormatMessageString(const char16_t* format, const win32::FormatInsert* inserts, uint32_t insertCount)
{
    char16_t* buffer = nullptr;
    uint32_t length = win32::FormatMessage(win32::kFormatFromString | win32::kFormatAllocateBuffer, format, 0,
                                           kDefaultLanguage, &buffer, inserts, insertCount, nullptr);
    // A zero length leaves before the buffer is read or freed; after a success the text must be
    // copied before LocalFree releases it.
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
    const char* input = text != nullptr ? text : "";
    const UTF8* source = reinterpret_cast<const UTF8*>(input);
    UTF16* target = reinterpret_cast<UTF16*>(out);
    // One unit stays free for the terminator.
    const UTFConversionResult result = ConvertUTF8ToUTF16(&source, source + std::strlen(input), &target,
                                                          reinterpret_cast<UTF16*>(out) + capacity - 1, false);
    if (result != kUTFConversionOK)
    {
        out[0] = 0;
        return 0;
    }
    *target = 0;
    // "abc" needs a capacity of 4 and returns 4; a capacity of 3 leaves room for two units and
    // ends in the failure branch above.
    return static_cast<size_t>(reinterpret_cast<char16_t*>(target) - out) + 1;
}

char16_t* UTF8ToWidePath(const char* text, char16_t* out, size_t capacity)
{
    size_t written = UTF8ToWide(text, out, capacity);
    if (written == 0)
        return out;
    // Stops short of the terminator: "a/b" gives written 4, so indexes 0 to 2 are checked and out
    // + 3 is returned.
    for (size_t i = 0; i + 1 < written; ++i)
    {
        if (out[i] == u'/')
            out[i] = u'\\';
    }
    return out + written - 1;
}

CoreString WideToUTF8(const char16_t* text)
{
    size_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return WideToUTF8(text, length);
}

CoreString WideToUTF8(const char16_t* text, size_t length)
{
    CoreString out;
    if (text == nullptr || length == 0)
        return out;
    UTF16ToCoreString(reinterpret_cast<const UTF16*>(text), static_cast<uint32_t>(length), out);
    return out;
}

CoreString ConvertWidePathToUTF8(const char16_t* text)
{
    CoreString text8 = WideToUTF8(text);
    CoreString out;
    out.Reserve(text8.size());
    // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
    // or above and can't equal a backslash.
    for (char c : text8)
        out += c == '\\' ? '/' : c;
    return out;
}
