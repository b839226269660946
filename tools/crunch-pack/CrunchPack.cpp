// crunch-pack: writes a crunched-texture container from a file of DXT blocks.
//   crunch-pack [--lz4] <dxt1|dxt3|dxt5> <width> <height> <levels> <faces> <blocks> <out>
// <blocks> holds every face's full chain of the given level count, face after
// face, level 0 first (the layout decrunching gives back).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "tools/crunch-pack/CrunchWriter.h"

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: crunch-pack [--lz4] <dxt1|dxt3|dxt5> <width> <height> <levels> <faces> <blocks> <out>\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // The LZ4 path allocates its compressor under kMemTempAlloc, so the core starts before any
    // packing.
    InitializeCore();
    int at = 1;
    CrunchPackOptions options;
    // Moves `at` to 2 when the flag is present, so the positional arguments below are read
    // relative to `at`.
    if (at < argc && std::strcmp(argv[at], "--lz4") == 0)
    {
        options.codec = crunch::kCodecLZ4;
        ++at;
    }
    // Seven positional arguments must remain: argc is 8 without the flag and 9 with it.
    if (argc - at != 7)
        return Usage();
    const std::string kind = argv[at];
    if (kind == "dxt1")
        options.format = crunch::kFormatDXT1;
    else if (kind == "dxt3")
        options.format = crunch::kFormatDXT3;
    else if (kind == "dxt5")
        options.format = crunch::kFormatDXT5;
    else
        return Usage();
    // strtoul gives 0 for text without leading digits. A zero in any of these four fields fails
    // PackCrunchedTexture's limits, so no separate check is made here.
    options.width = uint32_t(std::strtoul(argv[at + 1], nullptr, 10));
    options.height = uint32_t(std::strtoul(argv[at + 2], nullptr, 10));
    options.levels = uint32_t(std::strtoul(argv[at + 3], nullptr, 10));
    options.faces = uint32_t(std::strtoul(argv[at + 4], nullptr, 10));
    std::ifstream in(argv[at + 5], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "crunch-pack: cannot read %s\n", argv[at + 5]);
        return 1;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> blocks((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> packed;
    // The block file must match the options to the byte: dxt1 at 8 x 8 with 2 levels and 1 face
    // needs 4 x 8 + 1 x 8 = 40.
    if (!PackCrunchedTexture(options, blocks.data(), blocks.size(), packed))
    {
        std::fprintf(stderr, "crunch-pack: %s holds %zu bytes; %s %ux%u, %u levels, %u faces needs %zu\n",
                     argv[at + 5], blocks.size(), kind.c_str(), options.width, options.height, options.levels,
                     options.faces, CrunchBlockDataSize(options));
        return 1;
    }
    std::ofstream out(argv[at + 6], std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    // A failed open leaves the stream in a failed state and makes the write do nothing, so the
    // open needs no test of its own.
    if (!out)
    {
        std::fprintf(stderr, "crunch-pack: cannot write %s\n", argv[at + 6]);
        return 1;
    }
    return 0;
}
