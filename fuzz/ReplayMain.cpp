// The replayer: runs one fuzz target once over every file of the folders (or
// files) named on the command line, in name order, printing each name first,
// so a committed input that fails names itself. A failed property aborts the
// process. Built with the project's own compiler, no fuzzing engine needed;
// every target is in it (FuzzTargets.h), each run in a process of its own.
//   fuzz-replay <target> <folder or file>...
//   fuzz-replay <target> --seeds <fuzz folder>   writes the target's seeds
//                                                (SeedSupport.h), if any
//   fuzz-replay --list                           names every target

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

// What the scripting runtime keeps of a refused assembly load is its own
// (the targets that start the player's engine, PlayerFuzzSupport.h).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonoboehm-2.0.so\n";
}

namespace
{
const FuzzTarget* FindTarget(const char* name)
{
    for (size_t i = 0; i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, name) == 0)
            return &kFuzzTargets[i];
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        for (size_t i = 0; i < kFuzzTargetCount; ++i)
            std::printf("%s\n", kFuzzTargets[i].name);
        return 0;
    }
    const FuzzTarget* target = argc >= 2 ? FindTarget(argv[1]) : nullptr;
    if (target == nullptr)
    {
        std::fprintf(stderr, "usage: fuzz-replay <target> <folder or file>... (fuzz-replay --list names them)\n");
        if (argc >= 2)
            std::fprintf(stderr, "replay: no fuzz target %s\n", argv[1]);
        return 2;
    }
    // The target sees its own arguments, as a program of its own would.
    int targetArgc = argc - 1;
    char** targetArgv = argv + 1;
    target->initialize(&targetArgc, &targetArgv);
    if (targetArgc == 3 && std::strcmp(targetArgv[1], "--seeds") == 0)
    {
        if (target->writeSeeds != nullptr)
            target->writeSeeds(targetArgv[2]);
        return 0;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < targetArgc; ++i)
    {
        const std::filesystem::path root(targetArgv[i]);
        if (std::filesystem::is_directory(root))
        {
            for (const auto& entry : std::filesystem::directory_iterator(root))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        }
        else if (std::filesystem::is_regular_file(root))
            inputs.push_back(root);
        else if (!std::filesystem::exists(root))
        {
            std::fprintf(stderr, "replay: no such input %s\n", targetArgv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const std::filesystem::path& path : inputs)
    {
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        // An empty input is handed over as (null, 0), as an empty range may be.
        target->testOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replay: %s: %zu inputs passed\n", target->name, inputs.size());
    return 0;
}
