#pragma once

// Shader property and kernel names that scripts pass as managed strings. The
// binding hands over the string's UTF-16 units; short ASCII names are copied
// into a stack buffer and interned directly, anything else is converted to
// UTF-8 first. Both give the identifier of interning the name's UTF-8 text.
//
// Threading: as FastPropertyName (any thread once the name map exists).

#include <cstdint>

#include "Runtime/Shaders/FastPropertyName.h"

enum : uint32_t
{
    // Longest name that takes the stack buffer.
    kMaxShortScriptPropertyName = 255,
};

// `units` null stands for a null string, which gives the identifier -1.
FastPropertyName PropertyNameFromScriptString(const uint16_t* units, uint32_t length);
