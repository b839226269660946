// The replayer: runs a fuzz target once over every file of the folders (or
// files) named on the command line, in name order, printing each name first,
// so a committed input that fails names itself. A failed property aborts the
// process. Built with the project's own compiler, no fuzzing engine needed.
//   fuzz-<target> <folder or file>...
//   fuzz-<target> --seeds <fuzz folder>   writes the target's seeds
//                                         (SeedSupport.h), if it has any

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc == 3 && std::string(argv[1]) == "--seeds")
    {
        if (FuzzSeedWriterSlot() != nullptr)
            FuzzSeedWriterSlot()(argv[2]);
        return 0;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path root(argv[i]);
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
            std::fprintf(stderr, "replay: no such input %s\n", argv[i]);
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
        LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replay: %zu inputs passed\n", inputs.size());
    return 0;
}
