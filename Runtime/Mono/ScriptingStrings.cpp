#include "Runtime/Mono/ScriptingStrings.h"

#include <mono/jit/jit.h>
#include <mono/metadata/object.h>

#include "Runtime/Core/Utilities/UTF16String.h"

namespace
{
ScriptingStringPtr EmptyIfNull(MonoString* made)
{
    if (made != nullptr)
        return made;
    return mono_string_new(mono_domain_get(), "");
}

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
    return EmptyIfNull(mono_string_new_utf16(mono_domain_get(), text, int32_t(UnitCount(text))));
}

ScriptingStringPtr ToScriptingString(const UTF16String& text)
{
    if (text.length() == 0)
        return EmptyIfNull(nullptr);
    return EmptyIfNull(mono_string_new_utf16(mono_domain_get(), text.data(), int32_t(text.length())));
}
