// The pipeline cache file as the Vulkan device reads it at start-up, against
// a fixed device record and a stand-in driver. Property: data reaches the
// driver only when the engine header is this build's, the Vulkan header is
// the record's device, the data size is above 32 and the file is exactly
// data size + 32 bytes long; then the driver gets the file's bytes after the
// engine header, whole. Headers are read here from the file's layout, not
// through the cache's own helpers (the version words excepted).

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
std::vector<uint8_t> s_Given;
bool s_Created = false;

VkResult VKAPI_CALL StandInCreate(VkDevice, const VkPipelineCacheCreateInfo* info, const VkAllocationCallbacks*,
                                  VkPipelineCache* cache)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(info->pInitialData);
    FUZZ_CHECK((bytes == nullptr) == (info->initialDataSize == 0));
    s_Given.assign(bytes, bytes + info->initialDataSize);
    s_Created = true;
    *cache = reinterpret_cast<VkPipelineCache>(uintptr_t(0x1000));
    return VK_SUCCESS;
}

void VKAPI_CALL StandInDestroy(VkDevice, VkPipelineCache, const VkAllocationCallbacks*) {}

uint32_t U32(const uint8_t* data, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

VKPipelineCacheDevice Record()
{
    VKPipelineCacheDevice record;
    record.vendorID = 0x10005;
    record.deviceID = 0;
    for (int i = 0; i < 16; ++i)
        record.pipelineCacheUUID[i] = uint8_t(i + 1);
    return record;
}

bool Acceptable(const uint8_t* data, size_t size, const VKPipelineCacheDevice& record)
{
    if (size < 64)
        return false;
    const EngineVersion v = EngineVersion::Parse(kPlayerEngineVersion);
    const uint32_t version[5] = {uint32_t(v.major), uint32_t(v.minor), uint32_t(v.revision), uint32_t(v.releaseType),
                                 uint32_t(v.releaseNumber)};
    if (U32(data, 0) != 1 || std::memcmp(data + 4, version, 20) != 0)
        return false;
    const uint32_t dataSize = U32(data, 24);
    return dataSize > 32 && uint64_t(dataSize) + 32 == size && U32(data, 32) == 32 && U32(data, 36) == 1 &&
           U32(data, 40) == record.vendorID && U32(data, 44) == record.deviceID &&
           std::memcmp(data + 48, record.pipelineCacheUUID, 16) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFolder("vk_pso_cache") + "/vulkan_pso_cache.bin";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    vkapi::vkCreatePipelineCache = &StandInCreate;
    vkapi::vkDestroyPipelineCache = &StandInDestroy;
    const VKPipelineCacheDevice record = Record();
    s_Created = false;
    s_Given.clear();
    {
        VulkanPipelineCache cache(nullptr, record, CoreString(path.c_str()));
        FUZZ_CHECK(s_Created);
        FUZZ_CHECK(cache.GetHandle() != nullptr);
        FUZZ_CHECK(cache.GetStoredSize() == s_Given.size());
    }
    if (Acceptable(data, size, record))
        FUZZ_CHECK(s_Given.size() == size - 32 && std::memcmp(s_Given.data(), data + 32, size - 32) == 0);
    else
        FUZZ_CHECK(s_Given.empty());
    return 0;
}

// The seeds: a file the target's device record accepts (vendor 0x10005,
// device 0, UUID bytes 1 to 16), then one change each.
void SeedVkPsoCache(const std::filesystem::path& folder)
{
    std::vector<uint8_t> cache(32 + 32 + 40, 0);
    VKEngineCacheHeader engine = {};
    MakeEngineCacheHeader(engine, 72, 7);
    std::memcpy(cache.data(), &engine, sizeof(engine));
    VKDriverCacheHeader driver = {32, 1, 0x10005, 0, {}};
    for (int i = 0; i < 16; ++i)
        driver.uuid[i] = uint8_t(i + 1);
    std::memcpy(cache.data() + 32, &driver, sizeof(driver));
    for (size_t i = 64; i < cache.size(); ++i)
        cache[i] = uint8_t(i);
    FuzzSeed(folder, "vk_pso_cache", "accepted", cache);
    const auto changed = [&cache](size_t offset, uint32_t value)
    {
        std::vector<uint8_t> copy = cache;
        std::memcpy(copy.data() + offset, &value, 4);
        return copy;
    };
    FuzzSeed(folder, "vk_pso_cache", "other-build", changed(4, 4));
    FuzzSeed(folder, "vk_pso_cache", "other-vendor", changed(40, 0x10DE));
    FuzzSeed(folder, "vk_pso_cache", "size-beyond-file", changed(24, 0xFFFFFFF0u));
    FuzzSeed(folder, "vk_pso_cache", "truncated", std::vector<uint8_t>(cache.begin(), cache.end() - 1));
}
FUZZ_SEEDS(SeedVkPsoCache)
