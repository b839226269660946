#pragma once

// The seeds of a fuzz target, written by the target itself: its file ends
// with `void Seed<Target>(const std::filesystem::path& folder)`, which writes
// the target's seed inputs with the project's own writers into
// folder/corpus/<target>/ (FuzzSeed) and the reproducers those writers can
// make into folder/regressions/<target>/ (FuzzRegression), `folder` being the
// fuzz folder; FUZZ_SEEDS(Seed<Target>) names it. The replayer runs it for
// `--seeds <fuzz folder>`, and fuzz-seeds runs every target so. The output
// is committed.
//
// Threading: the target's main thread.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

// Names the target's seed writer (once, at file scope of the target's file):
// in the replayer the target's entry in its table (FuzzTargets.h).
#ifdef ORVEX_FUZZ_SEEDS_NAME
#define FUZZ_SEEDS(function)                                                                                           \
    extern "C" void ORVEX_FUZZ_SEEDS_NAME(const std::filesystem::path& folder)                                        \
    {                                                                                                                  \
        function(folder);                                                                                              \
    }
#else
// (a libFuzzer program writes no seeds)
#define FUZZ_SEEDS(function) [[maybe_unused]] static const auto s_FuzzSeeds = &function;
#endif

// Writes folder/<kind>/<target>/<name>.
inline void FuzzWriteInput(const std::filesystem::path& folder, const char* kind, const char* target, const char* name,
                           const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path inputs = folder / kind / target;
    std::filesystem::create_directories(inputs);
    std::ofstream out(inputs / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A seed input: folder/corpus/<target>/<name>.
inline void FuzzSeed(const std::filesystem::path& folder, const char* target, const char* name,
                     const std::vector<uint8_t>& bytes)
{
    FuzzWriteInput(folder, "corpus", target, name, bytes);
}

// An input that showed a fault, replayed for ever:
// folder/regressions/<target>/<name>.
inline void FuzzRegression(const std::filesystem::path& folder, const char* target, const char* name,
                           const std::vector<uint8_t>& bytes)
{
    FuzzWriteInput(folder, "regressions", target, name, bytes);
}

// `rest` after the byte `head`.
inline std::vector<uint8_t> FuzzWith(uint8_t head, std::vector<uint8_t> rest)
{
    rest.insert(rest.begin(), head);
    return rest;
}

inline std::vector<uint8_t> FuzzBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The same stored bytes for each reader of a target with a mode byte (bit 0
// converting reader, bit 1 swapped): "<name>-binary", "-converting",
// "-swapped" and "-converting-swapped".
inline void FuzzSeedEachMode(const std::filesystem::path& folder, const char* target, const std::string& name,
                             const std::vector<uint8_t>& stored)
{
    const char* const suffixes[] = {"-binary", "-converting", "-swapped", "-converting-swapped"};
    for (uint8_t mode = 0; mode < 4; ++mode)
        FuzzSeed(folder, target, (name + suffixes[mode]).c_str(), FuzzWith(mode, stored));
}

// The bytes of each value, in the machine's order, appended to `bytes`.
template<typename T>
void FuzzAppendValues(std::vector<uint8_t>& bytes, const std::vector<T>& values)
{
    for (const T& value : values)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
}
