#pragma once

// Managed strings made from engine text. The managed string type stays opaque
// here so that callers need no scripting-runtime headers. Call on a thread
// attached to the scripting domain.

#include <cstdint>

struct _MonoString;
typedef _MonoString* ScriptingStringPtr;

class UTF16String;

// A new managed string from zero-terminated UTF-16 text; when the runtime's
// UTF-16 constructor gives nothing, a new empty managed string.
ScriptingStringPtr CreateScriptingStringFromUTF16(const uint16_t* text);

// The managed string of an engine UTF-16 buffer (which holds no terminator).
ScriptingStringPtr ToScriptingString(const UTF16String& text);

// The CRC-32 of a managed string: 0 for null, the CRC of the units' low bytes
// when every unit is below 128, otherwise the CRC of its UTF-8 form.
uint32_t ScriptingStringCRC32(ScriptingStringPtr text);
