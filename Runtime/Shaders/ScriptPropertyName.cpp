/*
 * Interns a script's UTF-16 name, through a stack buffer when it is short ASCII and through a
 * UTF-8 conversion otherwise.
 */
#include "Runtime/Shaders/ScriptPropertyName.h"

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Utf8.h"

FastPropertyName PropertyNameFromScriptString(const uint16_t* units, uint32_t length)
{
    FastPropertyName name;
    if (units == nullptr)
        return name;
    if (length <= kMaxShortScriptPropertyName)
    {
        char buffer[kMaxShortScriptPropertyName + 1];
        bool ascii = true;
        for (uint32_t i = 0; i < length && ascii; ++i)
        {
            // The first unit above 127 ends the loop, and the partly filled buffer is abandoned
            // for the conversion below.
            ascii = units[i] <= 127;
            buffer[i] = static_cast<char>(units[i]);
        }
        if (ascii)
        {
            buffer[length] = '\0';
            name.Init(buffer);
            return name;
        }
    }
    CoreString text(kMemTempAlloc);
    UTF16ToCoreString(units, length, text);
    name.Init(text.c_str());
    return name;
}
