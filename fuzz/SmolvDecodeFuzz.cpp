// SMOL-V streams as program blobs carry them. The first byte picks the form
// (even: one stream, odd: a program blob whose five stages are decoded).
// Properties: the decoder never writes past the decoded size its header
// reports (a guard word after it stays); a true result means the decoded size
// is whole words and the module starts with the SPIR-V magic and the
// stream's header words; when the tools' encoder takes the decoded module,
// its encoding decodes to the same words; the push-constant rewrite over the
// decoded module either leaves it unchanged (-1) or reports a word with the
// fragment stage bit and a size within the room given. A blob's stage, when it decodes,
// holds at most 16 MiB and 64 times its stream.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "Runtime/GfxDevice/vulkan/VKPushConstantRewrite.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "fuzz/ShaderModuleSeeds.h"
#include "tools/smolv/SmolvEncoder.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
constexpr uint32_t kGuard = 0xA5A5A5A5u;
constexpr size_t kLargestTried = 1u << 20;

bool DecodeGuarded(const uint8_t* data, size_t size, std::vector<uint32_t>& words)
{
    const size_t decoded = SmolvGetDecodedSize(data, size);
    if (decoded == 0 || decoded > kLargestTried)
    {
        uint32_t out[8];
        FUZZ_CHECK(decoded != 0 || !SmolvDecode(data, size, out, sizeof(out)));
        return false;
    }
    words.assign(decoded / 4 + 2, kGuard);
    const bool ok = SmolvDecode(data, size, words.data(), decoded);
    FUZZ_CHECK(words[decoded / 4 + 1] == kGuard);
    if (decoded % 4 == 0)
        FUZZ_CHECK(words[decoded / 4] == kGuard);
    words.resize(decoded / 4);
    if (ok)
    {
        FUZZ_CHECK(decoded % 4 == 0);
        FUZZ_CHECK(words[0] == kSpirvMagic);
        for (int i = 1; i < 5; ++i)
        {
            uint32_t header = 0;
            std::memcpy(&header, data + 4 * i, 4);
            FUZZ_CHECK(words[size_t(i)] == header);
        }
    }
    return ok;
}

void CheckRewrite(const std::vector<uint32_t>& words)
{
    dynamic_array<uint32_t> module(kMemTempAlloc);
    for (uint32_t word : words)
        module.push_back(word);
    uint32_t blockSize = 1;
    const uint32_t room = 128;
    const int32_t binding = RewriteUniformBlockToPushConstants(module, room, &blockSize);
    if (binding == -1)
    {
        FUZZ_CHECK(blockSize == 0);
        FUZZ_CHECK(module.size() == words.size() && std::equal(module.begin(), module.end(), words.begin()));
        return;
    }
    FUZZ_CHECK((uint32_t(binding) >> 27 & 1u) != 0);
    FUZZ_CHECK(blockSize != 0 && blockSize <= room && blockSize % 16 == 0);
}

void CheckStream(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> words;
    if (!DecodeGuarded(data, size, words))
        return;
    CheckRewrite(words);
    std::vector<uint8_t> again;
    if (!SmolvEncode(words.data(), words.size(), again))
        return;
    std::vector<uint32_t> twice;
    FUZZ_CHECK(DecodeGuarded(again.data(), again.size(), twice));
    FUZZ_CHECK(twice == words);
}

void CheckBlob(const uint8_t* data, size_t size)
{
    for (int stage = 0; stage < 5; ++stage)
    {
        dynamic_array<uint32_t> words;
        words.push_back(7);
        if (!DecodeStageSPIRV(data, size, stage, words))
        {
            FUZZ_CHECK(words.empty());
            continue;
        }
        if (words.size() == 1 && words[0] == 7)
            continue; // absent
        uint32_t streamSize = 0;
        std::memcpy(&streamSize, data + 8 + 8 * stage, 4);
        FUZZ_CHECK(words.size() * 4 <= kSmolvMaxDecodedSize);
        FUZZ_CHECK(words.size() * 4 <= kSmolvMaxExpansion * streamSize);
        FUZZ_CHECK(words[0] == kSpirvMagic);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        CheckStream(data + 1, size - 1);
    else
        CheckBlob(data + 1, size - 1);
    return 0;
}

namespace vkmodules
{
// The compiled modules of the Vulkan program suite.
#include "tests/Runtime/GfxDevice/vulkan/VulkanTestModules.inc"
} // namespace vkmodules

// The seeds: (form byte: 0 one stream, 1 a program blob), then the bytes:
// the header alone, a module with decorations, loads, stores, shuffles
// (compact and wide) and raw operands, the same cut short, and a blob with a
// vertex and a fragment stage.
void SeedSmolvDecode(const std::filesystem::path& folder)
{
    const std::vector<uint32_t> module = SeedShaderModule();
    std::vector<uint8_t> stream;
    SmolvEncode(module.data(), 5, stream);
    FuzzSeed(folder, "smolv_decode", "header-only", FuzzWith(0, stream));
    SmolvEncode(module.data(), module.size(), stream);
    FuzzSeed(folder, "smolv_decode", "module", FuzzWith(0, stream));
    FuzzSeed(folder, "smolv_decode", "module-cut", FuzzWith(0, std::vector<uint8_t>(stream.begin(), stream.end() - 3)));
    // Compiled fragment stages with uniform blocks (the push-constant rewrite).
    std::vector<uint8_t> block;
    SmolvEncode(vkmodules::kTestBlock80Module, std::size(vkmodules::kTestBlock80Module), block);
    FuzzSeed(folder, "smolv_decode", "fragment-two-blocks", FuzzWith(0, block));
    SmolvEncode(vkmodules::kTestBlock132Module, std::size(vkmodules::kTestBlock132Module), block);
    FuzzSeed(folder, "smolv_decode", "fragment-large-block", FuzzWith(0, block));
    std::vector<uint8_t> stages[5];
    stages[0] = stream;
    stages[1] = stream;
    FuzzSeed(folder, "smolv_decode", "blob-two-stages", FuzzWith(1, BuildVulkanProgramBlob(0, stages)));
}
FUZZ_SEEDS(SeedSmolvDecode)
