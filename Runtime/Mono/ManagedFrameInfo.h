#pragma once

// Names frames of code the scripting runtime compiled, for the native stack
// text (the managed-frame provider of Runtime/Core/CoreHooks.h, installed by
// InstallScriptingRuntimeHooks).
//
// The runtime's instruction-pointer lookup gives the method's full name
// ("Namespace.Class:Method (parameters)"); the name is its method part. No
// source location is read, so managed frames print without the bracketed
// file part.
//
// Threading: any thread, once the root domain exists; the lookup allocates.

#include <cstdint>

struct ManagedFrameInfo;

// False when the runtime has no root domain or the address lies outside the
// code it compiled.
bool GetManagedFrameInfo(uintptr_t address, ManagedFrameInfo* info);
