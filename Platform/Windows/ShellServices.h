#pragma once

// Opening documents and web addresses with the desktop's default
// application, and single values read from the registry.
//
// Both openers go through the one spawn path, ShellOpenFile
// (Runtime/Core/Log/LogFile.h): xdg-open with the text as its one argument,
// no shell; text beginning with '-' is refused. Only OpenURL logs.
//
// Registry readers: a key path may start with a root name
// ("HKEY_CURRENT_USER\", "HKEY_LOCAL_MACHINE\", "HKEY_CLASSES_ROOT\",
// matched without regard to case); with one, only that root is read, without
// one the current user is tried first, then the local machine (strings: then
// the classes root, which this registry does not hold, so it never answers).
// Strings are stored as UTF-8 with their terminator. The view argument of
// the other platform (32- or 64-bit) has no meaning here and is not taken.
//
// Threading: no shared state; the registry kit locks itself.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

// Whether the default application accepted to open the file.
bool OpenWithDefaultApplication(const char* path);
// Logs "OpenURL failed with error %i\n" when the address is not opened.
void OpenURL(const char* url);

enum RegistryRoot
{
    kRegistryRootNone = 0,
    kRegistryRootCurrentUser,
    kRegistryRootLocalMachine,
    kRegistryRootClassesRoot,
};

// The root named at the start of *path, with *path advanced past its name
// and separator; kRegistryRootNone (path unchanged) when it names none.
RegistryRoot ParseRegistryRoot(const char** path);
// True only for a 4-byte DWORD or binary value.
bool ReadRegistryDword(RegistryRoot root, const char* keyPath, const char* valueName, uint32_t& value);
// True for a string or multi-string value of at least one byte (the text
// without its terminator) and for an expandable string (with %NAME% taken
// from the environment); values over 4096 bytes count as missing.
bool ReadRegistryString(RegistryRoot root, const char* keyPath, const char* valueName, CoreString& value);
uint32_t GetRegistryDwordUTF8(const char* keyPath, const char* valueName, uint32_t defaultValue);
CoreString GetRegistryStringUTF8(const char* keyPath, const char* valueName, const CoreString& defaultValue);
