// dxbc-writer: writes the Direct3D 11 back end's twelve skinning programs.
//   dxbc-writer <folder>          one container per program, named
//                                 "skinning-<program>.dxbc" (0..11)
//   dxbc-writer --source <file>   the back end's table of them
//                                 (Runtime/GfxDevice/d3d/d3d11/
//                                 D3D11SkinningPrograms.inc)

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "dxbc-writer: cannot write '%s'\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

std::string Source()
{
    std::string text = "// Written by tools/dxbc-writer (dxbc-writer --source); do not edit.\n"
                       "// The twelve skinning programs in program order: channel masks 0x01, 0x03,\n"
                       "// 0x83, 0x81, each with 1, 2 and 4 bones.\n";
    for (int32_t program = 0; program < 12; ++program)
    {
        const std::vector<uint8_t> bytes = dxbcwriter::WriteSkinningProgram(
            dxbcwriter::kSkinningMasks[program / 3], dxbcwriter::kSkinningBoneCounts[program % 3]);
        text += "static const uint8_t kSkinningProgram" + std::to_string(program) + "[" + std::to_string(bytes.size()) +
                "] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (i % 16 == 0)
                text += "\n   ";
            char hex[8];
            std::snprintf(hex, sizeof(hex), " 0x%02x,", bytes[i]);
            text += hex;
        }
        text += "\n};\n";
    }
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--source") == 0)
    {
        const std::string text = Source();
        return WriteFile(argv[2], text.data(), text.size()) ? 0 : 1;
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: dxbc-writer <folder> | dxbc-writer --source <file>\n");
        return 2;
    }
    for (int32_t program = 0; program < 12; ++program)
    {
        const std::vector<uint8_t> bytes = dxbcwriter::WriteSkinningProgram(
            dxbcwriter::kSkinningMasks[program / 3], dxbcwriter::kSkinningBoneCounts[program % 3]);
        const std::string path = std::string(argv[1]) + "/skinning-" + std::to_string(program) + ".dxbc";
        if (!WriteFile(path, bytes.data(), bytes.size()))
            return 1;
    }
    return 0;
}
