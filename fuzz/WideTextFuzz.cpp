// The shell's text at the Win32 boundary: UTF-8 to UTF-16 conversion into a
// bounded buffer and message formatting from a format string.
// The first byte picks the case (bit 0) and the buffer capacity; the rest is
// the text (UTF-8, or UTF-16 units for a format).
//
// Conversion: the result never exceeds the capacity, the output ends at the
// reported terminator, a failure leaves "" and 0, and text without
// characters beyond the Basic Multilingual Plane converts back to itself.
// Formatting: the reported length is the text's, and a format without '%'
// comes out unchanged.

#include <string>
#include <vector>

#include "Platform/Windows/WinErrors.h"
#include "fuzz/FuzzSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    if ((selector & 1) == 0)
    {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        text = text.c_str();
        const size_t capacity = static_cast<size_t>(selector >> 1);
        std::vector<char16_t> out(capacity + 1, u'#');
        const size_t written = UTF8ToWide(text.c_str(), out.data(), capacity);
        FUZZ_CHECK(out[capacity] == u'#');
        if (written == 0)
        {
            FUZZ_CHECK(capacity == 0 || out[0] == 0);
            return 0;
        }
        FUZZ_CHECK(written <= capacity);
        FUZZ_CHECK(out[written - 1] == 0);
        std::u16string units(out.data(), written - 1);
        FUZZ_CHECK(units.find(u'\0') == std::u16string::npos);
        if (units.find(u'\uFFFD') == std::u16string::npos)
            FUZZ_CHECK(std::string(WideToUTF8(out.data()).c_str()) == text);
        return 0;
    }
    std::u16string format;
    for (size_t i = 1; i + 1 < size; i += 2)
        format += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    format = format.c_str();
    const win32::FormatInsert inserts[] = {win32::FormatInsert(u"one"), win32::FormatInsert(42u),
                                           win32::FormatInsert(-7), win32::FormatInsert(u"")};
    char16_t* buffer = nullptr;
    const uint32_t length = win32::FormatMessage(win32::kFormatFromString | win32::kFormatAllocateBuffer,
                                                 format.c_str(), 0, 0, &buffer, inserts, 4, nullptr);
    if (length == 0)
    {
        FUZZ_CHECK(buffer == nullptr || buffer[0] == 0);
        win32::LocalFree(buffer);
        return 0;
    }
    FUZZ_CHECK(buffer != nullptr);
    FUZZ_CHECK(std::u16string(buffer).size() == length);
    if (format.find(u'%') == std::u16string::npos)
        FUZZ_CHECK(std::u16string(buffer) == format);
    win32::LocalFree(buffer);
    return 0;
}
