#pragma once

// The system's texts of error codes in UTF-8, through the kit's FormatMessage
// (Win32System.h): as the system gives them, line end included.
//
// Threading: any thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// The system's text of the code; false (out untouched) when it has none.
bool GetSystemErrorText(int32_t code, CoreString& out);
// "Operation has failed with error 0x<code>: <system text>" (the text empty
// when the system has none).
CoreString FormatWindowsError(int32_t code);
