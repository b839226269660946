/*
 * Turns error codes into UTF-8 text: FormatMessage allocates a UTF-16 buffer with the system's
 * text, FormatWindowsError sets that into a fixed sentence with a second pass, and TakeBuffer
 * converts the result and frees it.
 */
#include "Kits/Win32/Win32ErrorText.h"

#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace
{
// The user's default language.
constexpr uint32_t kDefaultLanguage = 0x400;

// Takes the kit's buffer: its text in UTF-8, then the buffer released.
CoreString TakeBuffer(char16_t* buffer, uint32_t length)
{
    CoreString text;
    // Text that fails to convert comes back empty; the buffer is released either way.
    if (!UTF16ToCoreString(reinterpret_cast<const UTF16*>(buffer), length, text))
        text.clear();
    win32::LocalFree(buffer);
    return text;
}
} // namespace

bool GetSystemErrorText(int32_t code, CoreString& out)
{
    char16_t* buffer = nullptr;
    const uint32_t length =
        win32::FormatMessage(win32::kFormatFromSystem | win32::kFormatIgnoreInserts | win32::kFormatAllocateBuffer,
                             nullptr, static_cast<uint32_t>(code), kDefaultLanguage, &buffer, nullptr, 0, nullptr);
    if (length == 0)
        return false;
    out = TakeBuffer(buffer, length);
    return true;
}

CoreString FormatWindowsError(int32_t code)
{
    char16_t* system = nullptr;
    const uint32_t systemLength =
        win32::FormatMessage(win32::kFormatFromSystem | win32::kFormatIgnoreInserts | win32::kFormatAllocateBuffer,
                             nullptr, static_cast<uint32_t>(code), kDefaultLanguage, &system, nullptr, 0, nullptr);
    // The second insert points at the system's buffer, so that buffer is released after the second
    // call has formatted it. Code 5 prints as 0x5.
    const win32::FormatInsert inserts[] = {win32::FormatInsert(static_cast<uint32_t>(code)),
                                           win32::FormatInsert(systemLength != 0 ? system : u"")};
    char16_t* buffer = nullptr;
    const uint32_t length =
        win32::FormatMessage(win32::kFormatFromString | win32::kFormatAllocateBuffer,
                             u"Operation has failed with error %1!#x!: %2!s!", 0, kDefaultLanguage, &buffer, inserts, 2,
                             nullptr);
    // There is a buffer to free when the first call gave a text; otherwise the insert was an empty
    // literal.
    if (systemLength != 0)
        win32::LocalFree(system);
    return length != 0 ? TakeBuffer(buffer, length) : CoreString();
}
