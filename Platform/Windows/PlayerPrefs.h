#pragma once

// Player preferences: the game's small key/value store and the shell's saved
// screen choices, one registry value each under the current user's
// "Software\\<company>\\<product>" key (Kits/Win32/Win32Registry.h).
//
// Nothing is cached: every read opens the key, queries and closes it; every
// write creates or opens the key, writes and closes it. A preference key is
// stored under the value name key + "_h" + the decimal PlayerPrefsHash of
// the key; reads fall back to the plain key text as value name, deletes
// remove both names, writes use the hashed name only.
//
// Stored forms: an integer is REG_DWORD of 4 bytes; a float is REG_DWORD of
// 8 bytes (the value widened to a double); a string is REG_BINARY holding
// its UTF-8 bytes and one zero byte. Reads accept only those sizes; a REG_SZ
// string is accepted when every byte is below 0x80.
//
// The company and product names come from game data: path separators in
// them become '_' (CleanCompanyProductName), so each stays one key level.
// PlayerPrefsDeleteAll with an empty product name removes the whole company
// key, the values of every product of that company included.
//
// Threading: main thread; the calls keep no state.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

uint32_t PlayerPrefsHash(const char* key);
CoreString PlayerPrefsValueName(const CoreString& key);
CoreString PlayerPrefsRegistryKey(const CoreString& company, const CoreString& product);

// False when the key cannot be opened or created; otherwise true, whether
// or not the value write itself succeeded.
// Where the preferences are kept, for messages: the registry folder of the
// game's key (empty without player settings).
CoreString PlayerPrefsLocation();

bool PlayerPrefsSetInt(const CoreString& key, int32_t value);
bool PlayerPrefsSetFloat(const CoreString& key, float value);
// False when the key cannot be opened or created, else the write's result.
bool PlayerPrefsSetString(const CoreString& key, const CoreString& value);

int32_t PlayerPrefsGetInt(const CoreString& key, int32_t defaultValue);
bool PlayerPrefsTryGetInt(const CoreString& key, int32_t defaultValue, int32_t& value);
float PlayerPrefsGetFloat(const CoreString& key, float defaultValue);
bool PlayerPrefsTryGetFloat(const CoreString& key, float defaultValue, float& value);
// The default (with its memory label) unless a non-empty accepted value is
// stored.
CoreString PlayerPrefsGetString(const CoreString& key, const CoreString& defaultValue);
bool PlayerPrefsHasKey(const CoreString& key);
void PlayerPrefsDeleteKey(const CoreString& key);
void PlayerPrefsDeleteAll();
