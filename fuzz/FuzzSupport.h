#pragma once

// Shared by every fuzz target: the process set-up they all need, a failed
// property as a crash (so libFuzzer keeps the input and the replayer fails),
// and a cursor that takes typed values off the fuzzed bytes.
//
// Every target defines LLVMFuzzerTestOneInput and LLVMFuzzerInitialize; the
// latter (FUZZ_INITIALIZER) calls FuzzInitialize. In the replayer both carry
// the target's name (FuzzTargets.h). Under libFuzzer (tools/fuzz) the engine's
// console output is thrown away when ORVEX_FUZZ_QUIET is set, so the error
// messages that bad input logs do not slow the run; the replayer keeps it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

[[noreturn]] inline void FuzzFail(const char* file, int line, const char* what)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

// A property of the target; a false one aborts with its text.
#define FUZZ_CHECK(cond)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
            FuzzFail(__FILE__, __LINE__, #cond);                                                                       \
    } while (0)

// An engine assert is a programmer error: no input may reach one.
inline void FuzzAbortOnAssert(const LogEntry& entry)
{
    if (entry.mode & kLogModeAssert)
        FuzzFail(entry.file, entry.line, entry.message);
}

inline void FuzzInitialize()
{
    InitializeCore();
    SetLogEntryListener(&FuzzAbortOnAssert);
    SetAllStackTraceLogTypes(kStackTraceLogNone);
    const char* quiet = std::getenv("ORVEX_FUZZ_QUIET");
    if (quiet != nullptr && quiet[0] == '1')
    {
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            std::fprintf(stderr, "fuzz: cannot silence the console\n");
    }
}

// A fresh folder on disk for what a target must keep in files (a cache, a
// registry): <temp>/orvex-fuzz-<name>-<pid>, removed when the process exits.
inline std::string FuzzScratchFolder(const char* name)
{
    static std::filesystem::path s_Folder;
    s_Folder = std::filesystem::temp_directory_path() /
               ("orvex-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(s_Folder);
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(s_Folder, ignored);
        });
    return s_Folder.string();
}

// Defines the target's LLVMFuzzerInitialize as `call`.
#define FUZZ_INITIALIZER(call)                                                                                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                \
    {                                                                                                                  \
        call;                                                                                                          \
        return 0;                                                                                                      \
    }

// Takes values off the front of the input; past its end every value is 0 and
// every block empty.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    size_t Remaining() const { return m_Size - m_At; }
    bool Empty() const { return m_At == m_Size; }

    template<class T>
    T Take()
    {
        T value{};
        const size_t n = Remaining() < sizeof(T) ? Remaining() : sizeof(T);
        if (n != 0)
            std::memcpy(&value, m_Data + m_At, n);
        m_At += n;
        return value;
    }

    // Up to `count` bytes, copied into a buffer of exactly that many, so a
    // read past them is seen by the address sanitizer.
    std::vector<uint8_t> TakeBytes(size_t count)
    {
        if (count > Remaining())
            count = Remaining();
        std::vector<uint8_t> bytes(m_Data + m_At, m_Data + m_At + count);
        m_At += count;
        return bytes;
    }
    std::vector<uint8_t> TakeRest() { return TakeBytes(Remaining()); }

    // A zero-free text of at most `limit` characters.
    std::string TakeText(size_t limit)
    {
        const size_t length = Take<uint8_t>() % (limit + 1);
        std::string text;
        for (size_t i = 0; i < length && !Empty(); ++i)
        {
            const char c = static_cast<char>(Take<uint8_t>());
            text.push_back(c == 0 ? 'a' : c);
        }
        return text;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};
