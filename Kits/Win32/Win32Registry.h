#pragma once

// The registry, kept in files: the current user's hive is writable, the
// local machine's hive is read-only.
//
// Layout: the registry root folder holds one folder per hive
// ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"); every key is a folder below
// its parent key's folder, and its values are one file, "%values", in that
// folder. Key names are compared without regard to ASCII case; a new key
// takes the name as given. A key name component is escaped into a folder
// name: '%', '/', bytes below 0x20 and 0x7F become "%XX", as does a leading
// '.', so no component leaves its parent folder and none is taken for the
// values file. An empty component (two separators in a row, or a leading or
// trailing one) is refused.
//
// The values file is a sequence of records, each: uint32 name length, the
// name's bytes, uint32 type, uint32 size, size bytes of data (all
// little-endian), behind the 4-byte mark "ORG1". Value names are compared
// without regard to ASCII case. A file that does not parse is logged and its
// key refuses every query and write (ERROR_BADKEY), so nothing overwrites
// what it cannot read. Every write rewrites the key's file atomically through
// the local file handler's WriteAllAtomically.
//
// The root is the per-user application-data folder + "/Registry" unless a
// test sets its own (SetRegistryRoot).
//
// Results are the platform's error codes (0 success). Threading: every call
// takes one lock; handles may be used from any thread but not closed while
// another thread uses them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win32
{
typedef void* RegistryKey;

// The two hives; their handles are constants that RegCloseKey ignores.
extern RegistryKey const kHkeyCurrentUser;
extern RegistryKey const kHkeyLocalMachine;

enum RegistryValueType : uint32_t
{
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

enum RegistryAccess : uint32_t
{
    kKeyRead = 0x20019,
    kKeyWrite = 0x20006,
    kKeyAllAccess = 0xF003F,
    kRegistryDelete = 0x10000,
};

enum RegistryError : int32_t
{
    kRegistrySuccess = 0,
    kRegistryFileNotFound = 2,
    kRegistryAccessDenied = 5,
    kRegistryInvalidHandle = 6,
    kRegistryInvalidParameter = 87,
    kRegistryMoreData = 234,
    kRegistryBadKey = 1010,
    kRegistryCantWrite = 1013,
};

int32_t RegOpenKeyExW(RegistryKey key, const char16_t* subKey, uint32_t options, uint32_t access, RegistryKey* out);
// Opens the key, making it and its missing parents when needed.
int32_t RegCreateKeyW(RegistryKey key, const char16_t* subKey, RegistryKey* out);
int32_t RegCloseKey(RegistryKey key);
// Without data (or with a null size) only the type and the size are given.
// With data smaller than the value: kRegistryMoreData and *size the size
// needed. A null name is the key's default value ("").
int32_t RegQueryValueExA(RegistryKey key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                         uint32_t* size);
int32_t RegSetValueExA(RegistryKey key, const char* name, uint32_t reserved, uint32_t type, const uint8_t* data,
                       uint32_t size);
int32_t RegDeleteValueA(RegistryKey key, const char* name);
// Deletes the subkey with every value and subkey below it.
int32_t SHDeleteKeyW(RegistryKey key, const char16_t* subKey);

// The folder the hives live in; empty restores the default.
void SetRegistryRoot(const char* folder);
std::string GetRegistryRoot();

// One value of a key file.
struct RegistryValueRecord
{
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// The key file's form, for the store and its checks: false (nothing logged)
// when the bytes are no whole key file.
bool ParseRegistryKeyFile(const uint8_t* bytes, size_t size, std::vector<RegistryValueRecord>& out);
std::vector<uint8_t> WriteRegistryKeyFile(const std::vector<RegistryValueRecord>& values);
} // namespace win32
