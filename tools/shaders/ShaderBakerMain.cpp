// Writes the sample shader asset:
//   shader-baker <out> [--platforms <id>,<id>...] [--name <text>] [--object]
// a serialized file holding one Shader (path id 1), or with --object only the
// object's bytes. Each platform (default 4,1) gets a program block of the
// sample's four entries with that platform's program types.
//   shader-baker <out> --builtin-resources [--platforms <id>,<id>...]
// writes the built-in resource file with the error and clear shaders.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
const char kUsage[] = "usage: shader-baker <out> [--platforms <id>,<id>...] [--name <text>] [--object] "
                      "[--builtin-resources]\n";

bool ParsePlatforms(const char* text, std::vector<uint32_t>& out)
{
    out.clear();
    std::string list(text);
    size_t start = 0;
    while (start <= list.size())
    {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 10);
        if (item.empty() || *end != 0)
            return false;
        out.push_back(uint32_t(value));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc < 2)
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    std::vector<uint32_t> platforms = {4, 1};
    std::string name = "Orvex/Sample Lit";
    bool objectOnly = false;
    bool builtins = false;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--platforms") == 0 && i + 1 < argc && ParsePlatforms(argv[i + 1], platforms))
            ++i;
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (std::strcmp(argv[i], "--object") == 0)
            objectOnly = true;
        else if (std::strcmp(argv[i], "--builtin-resources") == 0)
            builtins = true;
        else
        {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (!InitializeObjectModel())
        return 1;
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    // Keyword sets of sub-programs are made in the keyword table.
    ShaderModule::StaticInitialize();
    std::vector<uint8_t> bytes;
    if (builtins)
        bytes = WriteBuiltinResourcesFile(platforms);
    else
    {
        SerializedShader form;
        MakeSampleParsedForm(form);
        std::vector<BakedPlatform> blocks;
        for (uint32_t platform : platforms)
            blocks.push_back({platform, WriteProgramBlob(MakeSampleEntries(platform))});
        bytes = WriteShaderObject(name.c_str(), form, blocks, true);
        if (!objectOnly)
            bytes = WriteShaderFile(bytes);
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const bool written = bool(out);
    CleanupObjectModel();
    if (!written)
    {
        std::fprintf(stderr, "error: %s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
