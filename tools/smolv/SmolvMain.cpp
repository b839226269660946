// smolv encode <module.spv> <out.smolv>
// smolv decode <in.smolv> <out.spv>
// smolv push-constants <module.spv> <max bytes> <out.spv>
//   (the player's uniform-block rewrite; prints the packed word or -1)
// smolv blob <flags> <out.blob> <vertex> <fragment> [<hull> <domain> <geometry>]
//   (each stage a SPIR-V file or "-" for an absent stage)
// The decode command runs the player's own decoder, so an outside check can
// compare its words with the compiler's module.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKPushConstantRewrite.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
// False only when the file cannot be opened; an empty file succeeds with no bytes.
bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const char* path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// Shared by the encode and blob commands. It reports its own failures, so callers only pass on the
// exit code.
bool Encode(const char* path, std::vector<uint8_t>& smolv)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes) || bytes.size() % 4 != 0)
    {
        std::fprintf(stderr, "smolv: cannot read the SPIR-V module \"%s\"\n", path);
        return false;
    }
    // The size is a multiple of 4 here, so the copy fills the words exactly. They are taken in the
    // host's byte order.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (!SmolvEncode(words.data(), words.size(), smolv))
    {
        std::fprintf(stderr, "smolv: \"%s\" is not a SPIR-V 1.0 or 1.1 module\n", path);
        return false;
    }
    return true;
}
} // namespace

// Exits with 0 on success, 1 when a step of a command fails, and 2 when the command or its
// argument count does not match.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "encode" && argc == 4)
    {
        std::vector<uint8_t> smolv;
        // The output file is opened only after encoding has succeeded, so a bad module leaves an
        // existing one untouched.
        return Encode(argv[2], smolv) && WriteFile(argv[3], smolv.data(), smolv.size()) ? 0 : 1;
    }
    if (command == "decode" && argc == 4)
    {
        std::vector<uint8_t> bytes;
        if (!ReadFile(argv[2], bytes))
            return 1;
        const size_t size = SmolvGetDecodedSize(bytes.data(), bytes.size());
        // Rounded up to whole words for the decoder, so 10 bytes get 3 words, but only `size`
        // bytes are written out. A size of 0 counts as failure before the decoder runs.
        std::vector<uint32_t> words((size + 3) / 4);
        if (size == 0 || !SmolvDecode(bytes.data(), bytes.size(), words.data(), words.size() * 4))
        {
            std::fprintf(stderr, "smolv: \"%s\" does not decode\n", argv[2]);
            return 1;
        }
        return WriteFile(argv[3], words.data(), size) ? 0 : 1;
    }
    if (command == "push-constants" && argc == 5)
    {
        std::vector<uint8_t> bytes;
        if (!ReadFile(argv[2], bytes) || bytes.size() % 4 != 0)
            return 1;
        dynamic_array<uint32_t> words;
        for (size_t at = 0; at < bytes.size(); at += 4)
        {
            uint32_t word = 0;
            std::memcpy(&word, bytes.data() + at, 4);
            words.push_back(word);
        }
        uint32_t size = 0;
        // Base 0 lets the limit be given as 128 or 0x80. The words are written whatever the
        // result, so -1 still produces a file and can exit with 0.
        const int32_t word =
            RewriteUniformBlockToPushConstants(words, uint32_t(std::strtoul(argv[3], nullptr, 0)), &size);
        std::printf("%d %u\n", word, size);
        return WriteFile(argv[4], words.data(), words.size() * 4) ? 0 : 1;
    }
    // These counts allow two to five stage arguments.
    if (command == "blob" && argc >= 6 && argc <= 9)
    {
        std::vector<uint8_t> stages[5];
        // Argument 4 fills stage 0, argument 5 stage 1, and so on. A "-" or an omitted argument
        // leaves its stage empty, which the blob records as offset 0 and size 0.
        for (int i = 4; i < argc; ++i)
            if (std::strcmp(argv[i], "-") != 0 && !Encode(argv[i], stages[i - 4]))
                return 1;
        const std::vector<uint8_t> blob = BuildVulkanProgramBlob(uint32_t(std::strtoul(argv[2], nullptr, 0)), stages);
        return WriteFile(argv[3], blob.data(), blob.size()) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: smolv encode|decode <in> <out> | smolv blob <flags> <out> <stage files or ->...\n");
    return 2;
}
