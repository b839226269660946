#pragma once

// The driver's pipeline cache kept across runs in "vulkan_pso_cache.bin" in
// the player's temporary cache folder. The file (little-endian) is a 32-byte
// engine header, then the driver's cache data, whose own first 32 bytes are
// the standard Vulkan pipeline cache header:
//   0  u32 engine header version (1)
//   4  u32 x5 this player's engine version (major, minor, revision, release
//          type, release number)
//   24 u32 data size: the bytes from offset 32 to the end of the file
//   28 u32 driver version of the device that wrote it (not checked)
//   32 u32 Vulkan header size, u32 header version, u32 vendor ID,
//          u32 device ID, u8[16] pipeline cache UUID
//   64 the rest of the driver's data
// The file is read at device creation and handed to the driver only when
// both headers match this build and device and its length is exactly data
// size + 32; anything else leaves the cache empty, with one "Vulkan PSO: "
// line. The file is outside input (another build, another GPU, a damaged
// or planted file): it is opened without following a symbolic link and used
// only when it is a regular file owned by the user, and its sizes are
// checked against the file's length before anything is allocated. At device destruction the driver's data is written back when
// its header or size changed, through a temporary file in the same folder
// renamed over the old one, so a failed save keeps the old file.
//
// Threading: the device thread, at device creation and destruction.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

constexpr uint32_t kVKEngineCacheHeaderSize = 32;
constexpr uint32_t kVKDriverCacheHeaderSize = 32;

// What the file is checked against.
struct VKPipelineCacheDevice
{
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    uint32_t driverVersion = 0;
    uint8_t pipelineCacheUUID[16] = {};
    // Drivers whose header version is not 1.
    bool headerWorkaround = false;
    // Drivers whose size query answers only what was added since the load.
    bool sizeWorkaround = false;
};

// The record of the device the capabilities describe.
VKPipelineCacheDevice GetVKPipelineCacheDevice();

struct VKEngineCacheHeader
{
    uint32_t headerVersion;
    uint32_t version[5];
    uint32_t dataSize;
    uint32_t driverVersion;
};
static_assert(sizeof(VKEngineCacheHeader) == kVKEngineCacheHeaderSize, "the engine header is 32 bytes");

struct VKDriverCacheHeader
{
    uint32_t headerSize;
    uint32_t headerVersion;
    uint32_t vendorID;
    uint32_t deviceID;
    uint8_t uuid[16];
};
static_assert(sizeof(VKDriverCacheHeader) == kVKDriverCacheHeaderSize, "the Vulkan header is 32 bytes");

bool CheckEngineCacheHeader(const VKEngineCacheHeader& header);
bool CheckVulkanCacheHeader(const VKDriverCacheHeader& header, const VKPipelineCacheDevice& device);
bool VulkanCacheHeaderDiffers(const VKDriverCacheHeader& fresh, const VKDriverCacheHeader& stored,
                              const VKPipelineCacheDevice& device);
void MakeEngineCacheHeader(VKEngineCacheHeader& out, uint32_t dataSize, uint32_t driverVersion);

class VulkanPipelineCache
{
public:
    // The file in the temporary cache folder.
    VulkanPipelineCache(VkDevice device, const VKPipelineCacheDevice& record);
    // The file at `path` (an empty path: no file).
    VulkanPipelineCache(VkDevice device, const VKPipelineCacheDevice& record, const CoreString& path);
    ~VulkanPipelineCache();
    VulkanPipelineCache(const VulkanPipelineCache&) = delete;
    VulkanPipelineCache& operator=(const VulkanPipelineCache&) = delete;

    // The driver's cache data of the file (empty when it cannot be used).
    void Load(dynamic_array<uint8_t>& out);
    void Save();

    VkPipelineCache GetHandle() const { return m_Cache; }
    const CoreString& GetPath() const { return m_Path; }
    uint32_t GetStoredSize() const { return m_StoredSize; }

private:
    void Create();

    VkDevice m_Device;
    VkPipelineCache m_Cache = nullptr;
    VKDriverCacheHeader m_StoredHeader = {};
    uint32_t m_StoredSize = 0;
    CoreString m_Path;
    VKPipelineCacheDevice m_Record;
};

// The cache that pipelines are made in (null while no device has one).
VkPipelineCache GetVulkanPipelineCache();
