#pragma once

// System services of the kit: built-in modules with their exports, the
// system message texts with FormatMessage, and the clocks.
//
// Modules: LoadLibrary knows built-in modules (names compared ignoring
// ASCII case; a name without an extension finds its ".dll", as the system
// reads it) and, for any other name, the system-module folder: the name
// with ".dll" replaced by ".so" in the folder named by
// ORVEX_SYSTEM_MODULE_PATH (or the folder a test set with
// SetSystemModuleFolder; none by default), opened by full path with the
// dynamic loader when it is a regular file or a link to one. GetProcAddress
// on such a module is the loader's symbol lookup; FreeLibrary closes it
// after its last load. The system's own libraries are never searched
// elsewhere: a game's folders are not the system's. "shell32.dll" exports "DllGetVersion", answering version
// 6.0. Optional modules are added by AddBuiltinModule (XInput, the touch
// functions of user32 are absent by default). A test may put another function in place of an export
// (OverrideModuleExport), e.g. a shell that reports version 4.
//
// FormatMessage formats from a string or from the system's text of a code
// (texts end with "\r\n", as the system gives them) into a buffer it
// allocates; LocalFree releases it. Inserts: %1 to %99, optionally with a
// type between exclamation marks: !s! (text), !u! (unsigned), !d! (signed),
// !x! and !#x! (hexadecimal, "0x" before it with '#'); an insert without a
// type is text. Escapes: %% (percent), %n (line end "\r\n"), %r, %t, %. and
// %! (the character), %0 (ends the message). With kFormatIgnoreInserts the
// text is copied unchanged.
//
// Clocks: the performance counter counts nanoseconds of CLOCK_MONOTONIC
// (frequency 1e9); GetTickCount and TimeGetTime are its milliseconds cut to
// 32 bits, so they wrap after about 49.7 days.
//
// Threading: any thread; OverrideModuleExport before other threads look up
// the export.

#include <cstddef>
#include <cstdint>

namespace win32
{
// The 20-byte version record of DllGetVersion.
struct DllVersionInfo
{
    uint32_t size = sizeof(DllVersionInfo);
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
};
static_assert(sizeof(DllVersionInfo) == 20, "the version record is 20 bytes");
typedef int32_t (*DllGetVersionFunction)(DllVersionInfo* info);

enum : int32_t
{
    kResultOk = 0,
    kResultInvalidArgument = static_cast<int32_t>(0x80070057u),
};

// Null with *error = kErrorModuleNotFound for a module that is neither built
// in nor in the system-module folder.
void* LoadLibrary(const char* name, int32_t* error);
// Null with *error = kErrorProcedureNotFound when the module lacks it,
// kErrorInvalidHandle for a module that is not loaded.
void* GetProcAddress(void* module, const char* name, int32_t* error);
bool FreeLibrary(void* module);
// The system-module folder LoadLibrary searches; null goes back to the
// environment's (ORVEX_SYSTEM_MODULE_PATH, read at each load).
void SetSystemModuleFolder(const char* folder);

// The task allocator that objects handing memory to their callers use
// (GetIids); CoTaskMemFree of null does nothing. With the failure set, every
// CoTaskMemAlloc answers null.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);
void SetCoTaskMemAllocFailure(bool fail);
// A module this process provides besides the built-in ones (an optional
// system library, a test's stand-in); its name and export names must outlive
// it. A resident module counts as loaded with the process. A name already
// there is left alone.
struct ModuleExport
{
    const char* name;
    void* address;
};
void AddBuiltinModule(const char* name, const ModuleExport* exports, size_t count, bool resident);
// "shell32.dll" stays.
void RemoveBuiltinModule(const char* name);
// A resident or loaded module; null otherwise.
void* GetModuleHandleA(const char* name);
// Null address removes the override.
void OverrideModuleExport(const char* module, const char* name, void* address);

enum FormatMessageFlags : uint32_t
{
    kFormatAllocateBuffer = 0x0100,
    kFormatIgnoreInserts = 0x0200,
    kFormatFromString = 0x0400,
    kFormatFromSystem = 0x1000,
};

struct FormatInsert
{
    const char16_t* text = nullptr;
    uint64_t number = 0;

    FormatInsert() = default;
    FormatInsert(const char16_t* value) : text(value) {}
    FormatInsert(uint64_t value) : number(value) {}
    FormatInsert(int64_t value) : number(static_cast<uint64_t>(value)) {}
    FormatInsert(uint32_t value) : number(value) {}
    FormatInsert(int32_t value) : number(static_cast<uint64_t>(static_cast<int64_t>(value))) {}
};

// The characters written (without the terminator) into *buffer, which the
// caller releases with LocalFree; 0 with *error on failure
// (kErrorMessageNotFound for a code without text, kErrorInvalidParameter for
// an insert beyond insertCount or a bad insert type). The language is
// accepted and ignored: the texts are English.
uint32_t FormatMessage(uint32_t flags, const char16_t* source, uint32_t messageId, uint32_t languageId,
                       char16_t** buffer, const FormatInsert* inserts, uint32_t insertCount, int32_t* error);
void LocalFree(void* memory);

bool QueryPerformanceFrequency(int64_t* frequency);
bool QueryPerformanceCounter(int64_t* counter);
uint32_t GetTickCount();
uint32_t TimeGetTime();
// The timer resolution requests; always granted (0).
uint32_t TimeBeginPeriod(uint32_t milliseconds);
uint32_t TimeEndPeriod(uint32_t milliseconds);
} // namespace win32
