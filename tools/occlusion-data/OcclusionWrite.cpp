// Writes the baked occlusion data of a sample game variant:
//   occlusion-write <variant> <file>
// v18 (this machine's byte order), v18-swapped (every word reversed) or v17
// (version 17): one static object (static renderer 0) and one portal
// (OcclusionDataWriter.h).

#include <cstdio>
#include <vector>

#include "tools/occlusion-data/OcclusionDataWriter.h"

int main(int argc, char** argv)
{
    const std::vector<uint8_t> bytes = argc == 3 ? WriteOcclusionGameData(argv[1]) : std::vector<uint8_t>();
    if (bytes.empty())
    {
        std::fprintf(stderr, "usage: occlusion-write v18|v18-swapped|v17 <file>\n");
        return 2;
    }
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "error: %s: cannot be written\n", argv[2]);
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
