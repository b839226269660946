#pragma once

// The fuzz targets of the replayer (fuzz-replay): each target's file is
// compiled with ORVEX_FUZZ_REPLAY_NAME set to the target's name, and its
// entry points (LLVMFuzzerTestOneInput, LLVMFuzzerInitialize and the seed
// writer FUZZ_SEEDS names) take names of their own, <kind>_<target>, so that
// every target links into one program. The build writes the table of them
// (FuzzTargets.cpp in the build folder). Under libFuzzer each target is a
// program of its own and keeps the engine's names.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#define ORVEX_FUZZ_CONCAT_(a, b) a##b
#define ORVEX_FUZZ_CONCAT(a, b) ORVEX_FUZZ_CONCAT_(a, b)

#ifdef ORVEX_FUZZ_REPLAY_NAME
#define LLVMFuzzerTestOneInput ORVEX_FUZZ_CONCAT(OrvexFuzzTestOneInput_, ORVEX_FUZZ_REPLAY_NAME)
#define LLVMFuzzerInitialize ORVEX_FUZZ_CONCAT(OrvexFuzzInitialize_, ORVEX_FUZZ_REPLAY_NAME)
#define ORVEX_FUZZ_SEEDS_NAME ORVEX_FUZZ_CONCAT(OrvexFuzzSeeds_, ORVEX_FUZZ_REPLAY_NAME)
#endif

struct FuzzTarget
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);
    // Null for a target that writes no seeds.
    void (*writeSeeds)(const std::filesystem::path& folder);
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
