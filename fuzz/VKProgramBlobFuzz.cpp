// Vulkan program blobs as shader passes carry them: the whole input is the
// blob. Properties: a blob shorter than its 44-byte header reads as the empty
// program; otherwise either a stage is damaged and nothing is kept, or every
// stage is absent (entry offset or size 0) or holds a SPIR-V module of at
// most 16 MiB and 64 times its stream, whose stream lies inside the blob.
// Creation without a device gives the empty program for a short blob and a
// refusal otherwise, never a crash.

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Smolv.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "fuzz/ShaderModuleSeeds.h"
#include "tools/smolv/SmolvEncoder.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VKProgramBlobStages stages;
    const VKProgramBlobResult result = ReadVKProgramBlob(data, size, stages);
    FUZZ_CHECK((result == kVKProgramBlobEmpty) == (size < kVKProgramHeaderSize));
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        const dynamic_array<uint32_t>& words = stages.words[stage];
        if (result != kVKProgramBlobStages)
        {
            FUZZ_CHECK(words.empty());
            continue;
        }
        uint32_t offset = 0;
        uint32_t streamSize = 0;
        std::memcpy(&offset, data + 4 + 8 * stage, 4);
        std::memcpy(&streamSize, data + 8 + 8 * stage, 4);
        if (offset == 0 || streamSize == 0)
        {
            FUZZ_CHECK(words.empty());
            continue;
        }
        FUZZ_CHECK(uint64_t(offset) + streamSize <= size);
        FUZZ_CHECK(words.size() >= 5 && words[0] == kSpirvMagic);
        FUZZ_CHECK(words.size() * 4 <= kSmolvMaxDecodedSize && words.size() * 4 <= kSmolvMaxExpansion * streamSize);
    }

    GraphicsCaps caps;
    GpuProgramVK* program = CreateGpuProgramVK(data, size, nullptr, nullptr, caps);
    FUZZ_CHECK((program != nullptr) == (size < kVKProgramHeaderSize));
    if (program != nullptr)
    {
        FUZZ_CHECK(program->IsEmpty());
        DeleteGpuProgramVK(program);
    }
    return 0;
}

// The seeds: the whole input is the blob: two stages (the encoded seed
// module), the header with clip distances and no stage, a stage past the
// end, one too short.
void SeedVkProgramBlob(const std::filesystem::path& folder)
{
    const std::vector<uint32_t> module = SeedShaderModule();
    std::vector<uint8_t> stages[5];
    SmolvEncode(module.data(), module.size(), stages[0]);
    stages[1] = stages[0];
    std::vector<uint8_t> blob = BuildVulkanProgramBlob(4, stages);
    FuzzSeed(folder, "vk_program_blob", "two-stages", blob);
    std::vector<uint8_t> noStages(blob.begin(), blob.begin() + 44);
    std::fill(noStages.begin() + 4, noStages.end(), 0);
    FuzzSeed(folder, "vk_program_blob", "header-only", noStages);
    FuzzSeed(folder, "vk_program_blob", "stage-past-end", std::vector<uint8_t>(blob.begin(), blob.end() - 1));
    FuzzSeed(folder, "vk_program_blob", "short", std::vector<uint8_t>(blob.begin(), blob.begin() + 43));
}
FUZZ_SEEDS(SeedVkProgramBlob)
