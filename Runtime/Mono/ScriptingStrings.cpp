/*
 * Makes managed strings in the current domain from UTF-16 text and computes the checksum of
 * managed strings. Both constructors pass their result through EmptyIfNull, which replaces a null
 * with a new empty string. Lengths are in UTF-16 units throughout.
 */
#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/Mono/MonoFunctionTable.h"

namespace
{
ScriptingStringPtr EmptyIfNull(MonoString* made)
{
    if (made != nullptr)
        return made;
    return g_MonoFunctions.mono_string_new(g_MonoFunctions.mono_domain_get(), "");
}

// Counts units, not characters: a surrogate pair counts as 2, which is the length Mono expects.
// The text must end in a zero unit.
size_t UnitCount(const uint16_t* text)
{
    size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count;
}
} // namespace

ScriptingStringPtr CreateScriptingStringFromUTF16(const uint16_t* text)
{
    if (text == nullptr)
        return EmptyIfNull(nullptr);
    return EmptyIfNull(
        g_MonoFunctions.mono_string_new_utf16(g_MonoFunctions.mono_domain_get(), text, int32_t(UnitCount(text))));
}

ScriptingStringPtr ToScriptingString(const UTF16String& text)
{
    if (text.length() == 0)
        return EmptyIfNull(nullptr);
    return EmptyIfNull(
        g_MonoFunctions.mono_string_new_utf16(g_MonoFunctions.mono_domain_get(), text.data(), int32_t(text.length())));
}

uint32_t ScriptingStringCRC32(ScriptingStringPtr text)
{
    if (text == nullptr)
        return 0;
    // The units are read in place; the core's form does the ASCII and UTF-8
    // cases without a copy.
    MonoString* managed = text;
    // Points into the managed string itself, so it is valid only while that string is alive.
    const uint16_t* units = reinterpret_cast<const uint16_t*>(g_MonoFunctions.mono_string_chars(managed));
    return ScriptingStringCRC32(units, static_cast<size_t>(g_MonoFunctions.mono_string_length(managed)));
}
