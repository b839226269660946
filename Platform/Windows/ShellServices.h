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
// FileVersionInfo reads a file's version resource through the kit
// (Kits/Win32/Win32Version.h): the platform's images carry one; this
// machine's own (ELF) do not, so for them the object stays invalid and its
// text accessors answer 0.
//
// Threading: no shared state; the registry kit locks itself.

#include <cstddef>
#include <cstdint>
#include <string>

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
// The same over UTF-16 key paths and value names (a null value name is the
// key's default value); the string reader answers the default text, or an
// empty text without one, when no read succeeds.
uint32_t GetRegistryDword(const char16_t* keyPath, const char16_t* valueName, uint32_t defaultValue);
std::u16string GetRegistryString(const char16_t* keyPath, const char16_t* valueName, const char16_t* defaultText);

// The version resource of one file (fixed part and three texts).
class FileVersionInfo
{
public:
    explicit FileVersionInfo(const char16_t* fileName);
    ~FileVersionInfo();
    FileVersionInfo(const FileVersionInfo&) = delete;
    FileVersionInfo& operator=(const FileVersionInfo&) = delete;

    bool IsValid() const { return m_Valid; }
    // Major, minor, build, revision.
    void GetFileVersion(uint16_t version[4]) const;
    void GetProductVersion(uint16_t version[4]) const;
    uint32_t GetFileFlags() const { return m_FileFlags; }
    uint32_t GetFileOS() const { return m_FileOS; }
    uint32_t GetFileType() const { return m_FileType; }
    uint32_t GetFileSubtype() const { return m_FileSubtype; }
    // Clear the buffer, then copy at most size - 1 characters: 1; 0 when
    // the resource was not read or the buffer is null.
    int GetCompanyName(char* buffer, size_t size) const;
    int GetFileDescription(char* buffer, size_t size) const;
    int GetProductName(char* buffer, size_t size) const;

private:
    static constexpr size_t kTextSize = 1040;
    int CopyText(const char* text, char* buffer, size_t size) const;
    void ReadText(const char* name, char* out);

    uint8_t* m_Data;
    uint16_t m_FileVersion[4];
    uint16_t m_ProductVersion[4];
    uint32_t m_FileFlags;
    uint32_t m_FileOS;
    uint32_t m_FileType;
    uint32_t m_FileSubtype;
    bool m_Valid;
    char16_t m_FileName[kTextSize];
    char m_CompanyName[kTextSize];
    char m_ProductName[kTextSize];
    char m_FileDescription[kTextSize];
};
