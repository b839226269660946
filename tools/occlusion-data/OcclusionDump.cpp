// Prints the header of a baked occlusion data file as the player reads it:
//   occlusion-dump <file>
// The file's bytes go through the runtime's LoadOcclusionData (byte order,
// version and validation as the player has them) and the loaded block's
// header fields follow, one "name value" line each (unsigned words in
// decimal, floats with nine significant digits). occlusion_header.py prints
// the same lines from the file with python's struct module alone.
// A file the runtime refuses prints "error: <file>: ..." and exits with 1.

#include <cstdio>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "tools/occlusion-data/OcclusionHeaderFields.h"

namespace
{
bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) != 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: occlusion-dump <file>\n");
        return 2;
    }
    InitializeCore();
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[1], bytes))
    {
        std::fprintf(stderr, "error: %s: cannot be read\n", argv[1]);
        return 1;
    }
    OcclusionDataHeader* block = LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
    if (block == nullptr)
    {
        std::fprintf(stderr, "error: %s: not usable occlusion data\n", argv[1]);
        return 1;
    }
    for (const OcclusionHeaderField& field : kOcclusionHeaderFields)
    {
        if (field.isFloat)
            std::printf("%s %.9g\n", field.name, double(occlusion::HeaderFloat(block, field.offset)));
        else
            std::printf("%s %u\n", field.name, occlusion::HeaderWord(block, field.offset));
    }
    FreeOcclusionData(block);
    return 0;
}
