/*
 * Carries the driver's pipeline cache from one run to the next in a single file: an engine header
 * followed by the driver's own data, which starts with the driver's header. Construction loads and
 * checks that file, creates the cache from it and publishes the handle for GetVulkanPipelineCache.
 * A file that fails a check only means starting with an empty cache. Save compares the live cache
 * with the header and size remembered from the last load or save, and replaces the file when the
 * header differs or the data has grown.
 */
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
// Shared by the whole process and set by the cache created last; the VulkanPipelineCache object
// still owns the handle.
std::atomic<VkPipelineCache> s_PublishedCache{VK_NULL_HANDLE};

const EngineVersion& PlayerVersion()
{
    static const EngineVersion version = EngineVersion::Parse(kPlayerEngineVersion);
    return version;
}

// The whole `size` bytes, or false (a short file, an error).
bool ReadAll(int fd, void* out, size_t size)
{
    // Load calls this for one part of the file after another, so each call has to go on where the
    // previous one stopped.
    uint64_t done = 0;
    return PosixDisk::ReadFully(fd, -1, size, out, &done) == 0 && done == size;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    uint64_t done = 0;
    return PosixDisk::WriteFully(fd, -1, size, data, &done) == 0 && done == size;
}
} // namespace

VKPipelineCacheDevice GetVKPipelineCacheDevice()
{
    // Without device properties the caller gets the record with its default values. The workaround
    // flags are not set here in either case.
    VKPipelineCacheDevice record;
    const VkPhysicalDeviceProperties* properties = GetGraphicsCaps().vkProperties;
    if (properties == nullptr)
        return record;
    record.vendorID = properties->vendorID;
    record.deviceID = properties->deviceID;
    record.driverVersion = properties->driverVersion;
    std::memcpy(record.pipelineCacheUUID, properties->pipelineCacheUUID, sizeof(record.pipelineCacheUUID));
    return record;
}

bool CheckEngineCacheHeader(const VKEngineCacheHeader& header)
{
    // A size of 32 or less is a driver header with no pipelines behind it. Load also relies on
    // this test when it subtracts the header size from dataSize.
    if (header.dataSize <= kVKDriverCacheHeaderSize)
        return false;
    const EngineVersion& v = PlayerVersion();
    // All five version parts must match, so a cache written by another engine release is dropped.
    // The driver version in the header is not compared.
    return header.headerVersion == 1 && header.version[0] == uint32_t(v.major) &&
           header.version[1] == uint32_t(v.minor) && header.version[2] == uint32_t(v.revision) &&
           header.version[3] == uint32_t(v.releaseType) && header.version[4] == uint32_t(v.releaseNumber);
}

// Applied to the header read from the file and to the one the driver returns in Save, so Save does
// not write a header that Load would refuse on the same device. The UUID ties the data to a driver
// build; headerWorkaround accepts header versions other than ONE.
bool CheckVulkanCacheHeader(const VKDriverCacheHeader& header, const VKPipelineCacheDevice& device)
{
    // The driver reads its data by the header's own size field: a file's
    // header must say 32 like the driver's.
    return header.headerSize == kVKDriverCacheHeaderSize && header.vendorID == device.vendorID &&
           header.deviceID == device.deviceID &&
           (header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE || device.headerWorkaround) &&
           std::memcmp(header.uuid, device.pipelineCacheUUID, sizeof(header.uuid)) == 0;
}

// When no file was accepted the stored header is all zeros, so a real vendor ID counts as a
// difference and the first Save goes ahead.
bool VulkanCacheHeaderDiffers(const VKDriverCacheHeader& fresh, const VKDriverCacheHeader& stored,
                              const VKPipelineCacheDevice& device)
{
    return fresh.vendorID != stored.vendorID || fresh.deviceID != stored.deviceID ||
           (!device.headerWorkaround && fresh.headerVersion != stored.headerVersion) ||
           std::memcmp(fresh.uuid, stored.uuid, sizeof(fresh.uuid)) != 0;
}

void MakeEngineCacheHeader(VKEngineCacheHeader& out, uint32_t dataSize, uint32_t driverVersion)
{
    const EngineVersion& v = PlayerVersion();
    out.headerVersion = 1;
    out.version[0] = uint32_t(v.major);
    out.version[1] = uint32_t(v.minor);
    out.version[2] = uint32_t(v.revision);
    out.version[3] = uint32_t(v.releaseType);
    out.version[4] = uint32_t(v.releaseNumber);
    out.dataSize = dataSize;
    out.driverVersion = driverVersion;
}

VulkanPipelineCache::VulkanPipelineCache(VkDevice device, const VKPipelineCacheDevice& record)
    : m_Device(device), m_Record(record)
{
    const CoreString folder = GetTemporaryCachePath();
    // A refused cache folder: no file at all.
    if (!folder.empty())
        m_Path = folder + "/vulkan_pso_cache.bin";
    Create();
}

// Uses the given path as it is; an empty one means that nothing is loaded and Save finds no file
// to write.
VulkanPipelineCache::VulkanPipelineCache(VkDevice device, const VKPipelineCacheDevice& record, const CoreString& path)
    : m_Device(device), m_Path(path), m_Record(record)
{
    Create();
}

void VulkanPipelineCache::Create()
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    Load(data);
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    // `data` has to live until this call returns, since info points into it; the driver keeps its
    // own copy. Size zero with a null pointer creates an empty cache.
    vkCreatePipelineCache(m_Device, &info, nullptr, &m_Cache);
    s_PublishedCache.store(m_Cache);
}

VulkanPipelineCache::~VulkanPipelineCache()
{
    VkPipelineCache expected = m_Cache;
    // Withdraws the handle only if it is still this object's, so a cache published later stays
    // available. This comes before the destroy so that new callers do not pick up a dead handle.
    s_PublishedCache.compare_exchange_strong(expected, VK_NULL_HANDLE);
    if (m_Cache != VK_NULL_HANDLE)
        vkDestroyPipelineCache(m_Device, m_Cache, nullptr);
}

void VulkanPipelineCache::Load(dynamic_array<uint8_t>& out)
{
    out.clear_dealloc();
    // Reset first, so that every early exit below leaves "nothing stored" behind and Save compares
    // against that.
    m_StoredHeader = {};
    m_StoredSize = 0;
    const char* path = m_Path.c_str();
    // Opened without blocking: a named pipe (or a device) at the path would
    // otherwise hold start-up in open() until someone writes to it. Only a
    // regular file is read, and a regular file never blocks.
    const int fd = m_Path.empty() ? -1 : open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        if (m_Path.empty() || errno == ENOENT)
            ConsolePrintf("Vulkan PSO: cache data not found [path=%s]\n", path);
        else
            ConsolePrintf("Vulkan PSO: cache file not used, not a regular file of this user [path=%s]\n", path);
        return;
    }
    struct stat info = {};
    // Checks the opened descriptor and not the path, so the answer is about the very file that is
    // read. O_NOFOLLOW has already made open fail for a symbolic link.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
    {
        ConsolePrintf("Vulkan PSO: cache file not used, not a regular file of this user [path=%s]\n", path);
        close(fd);
        return;
    }
    VKEngineCacheHeader engine = {};
    VKDriverCacheHeader driver = {};
    if (!ReadAll(fd, &engine, sizeof(engine)))
        ConsolePrintf("Vulkan PSO: Failed to read from cache data file [path=%s]\n", path);
    else if (!CheckEngineCacheHeader(engine))
        ConsolePrintf("Vulkan PSO: Invalid or outdated orvex cache header [path=%s]\n", path);
    else if (!ReadAll(fd, &driver, sizeof(driver)))
        ConsolePrintf("Vulkan PSO: Failed to read header from cache data file [path=%s]\n", path);
    else if (!CheckVulkanCacheHeader(driver, m_Record))
        ConsolePrintf("Vulkan PSO: Incompatible header found [Size=%lld] [Version=%d] [Vendor=%x] [Device=%x] "
                      "[path=%s]\n",
                      static_cast<long long>(info.st_size), int(driver.headerVersion), driver.vendorID, driver.deviceID,
                      path);
    // The size comes from the file: it must be the file's own length before
    // anything is allocated for it.
    else if (uint64_t(info.st_size) != uint64_t(engine.dataSize) + kVKEngineCacheHeaderSize)
        ConsolePrintf("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
    else
    {
        out.resize_uninitialized(engine.dataSize);
        // The driver header belongs to the driver's data but has already been read from the file,
        // so it is put back in front. With dataSize 1000, 32 bytes come from here and 968 from the
        // read below.
        std::memcpy(out.data(), &driver, sizeof(driver));
        const size_t rest = engine.dataSize - kVKDriverCacheHeaderSize;
        if (!ReadAll(fd, out.data() + sizeof(driver), rest))
        {
            ConsolePrintf("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
            // Half a cache is not handed to the driver; the empty array makes Create start afresh.
            out.clear_dealloc();
        }
        else
        {
            m_StoredHeader = driver;
            m_StoredSize = engine.dataSize;
            ConsolePrintf("Vulkan PSO: Cache data successfully loaded [size=%d,path=%s]\n", int(engine.dataSize),
                          path);
        }
    }
    close(fd);
}

void VulkanPipelineCache::Save()
{
    size_t size = 0;
    // With a null pointer the call only reports how many bytes the data needs.
    vkGetPipelineCacheData(m_Device, m_Cache, &size, nullptr);
    if (size <= kVKDriverCacheHeaderSize)
    {
        ConsolePrintf("Vulkan PSO: No pipeline cache data available, skipping save to disk size[%lld]\n",
                      static_cast<long long>(size));
        return;
    }
    VKDriverCacheHeader header = {};
    size_t headerSize = sizeof(header);
    // Room for the header alone. The driver is expected to answer VK_INCOMPLETE, so the result is
    // not looked at; a driver that cannot fit its header writes nothing and returns size zero,
    // which the next test catches.
    vkGetPipelineCacheData(m_Device, m_Cache, &headerSize, &header);
    if (headerSize != kVKDriverCacheHeaderSize || header.headerSize != headerSize)
    {
        ConsolePrintf("Vulkan PSO: Inconsistent pipeline cache header size[%lld], newDataSize[%lld]\n",
                      static_cast<long long>(headerSize), static_cast<long long>(size));
        return;
    }
    if (!CheckVulkanCacheHeader(header, m_Record))
    {
        ConsolePrintf("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
        return;
    }
    // With sizeWorkaround the buffer has room beyond the reported size: 5000 stored and 6000
    // reported give 11000. The sum is always above m_StoredSize, so the early exit below cannot be
    // taken on size and the decision waits for the bytes really extracted.
    const size_t bufferSize = m_Record.sizeWorkaround ? m_StoredSize + size : size;
    const bool headerChanged = VulkanCacheHeaderDiffers(header, m_StoredHeader, m_Record);
    // Growth is the sign of new pipelines. At equal or smaller size under the same header the old
    // file stays, and the extraction is saved.
    if (!headerChanged && bufferSize <= m_StoredSize)
    {
        ConsolePrintf("Vulkan PSO: Pipeline cache has not changed skipping save handle[%llx]\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_Cache)));
        return;
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_initialized(bufferSize, 0);
    // Goes in as the capacity and comes back as the bytes written. Only that many reach the file,
    // so the zeroed rest of a larger buffer is left out.
    size_t written = bufferSize;
    const VkResult result = vkGetPipelineCacheData(m_Device, m_Cache, &written, data.data());
    ConsolePrintf("Vulkan PSO: data extracted [first call size=%d, new size=%d, old size=%d, incomplete=%d]\n",
                  int(size), int(written), int(m_StoredSize), result == VK_INCOMPLETE ? 1 : 0);
    const bool sizeChanged = written > m_StoredSize;
    if (!headerChanged && !sizeChanged)
    {
        ConsolePrintf("Vulkan PSO: Pipeline cache has not changed skipping save handle[%llx]\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_Cache)));
        return;
    }
    // Written beside the old file and renamed over it once complete.
    std::string temporary = std::string(m_Path.c_str()) + ".XXXXXX";
    // mkstemp fills in the X characters in place, hence the writable string. The file lies in the
    // same folder, so rename can swap it in as one step, and it belongs to the effective user, as
    // Load demands.
    const int fd = m_Path.empty() ? -1 : mkstemp(temporary.data());
    if (fd < 0)
    {
        ConsolePrintf("Vulkan PSO: Failed to open pipeline cache data file for writing path[%s]\n", m_Path.c_str());
        return;
    }
    VKEngineCacheHeader engine = {};
    // dataSize is the count really written, which makes the file length equal header plus
    // dataSize, the equation Load checks.
    MakeEngineCacheHeader(engine, uint32_t(written), m_Record.driverVersion);
    bool success = WriteAll(fd, &engine, sizeof(engine)) && WriteAll(fd, data.data(), written);
    // On disk before it replaces the old file, so a crash never leaves a
    // partial cache in its place.
    success = success && fsync(fd) == 0;
    // close stands on the left so that it runs after an earlier failure too; its own error also
    // keeps the old file in place.
    success = close(fd) == 0 && success;
    success = success && rename(temporary.c_str(), m_Path.c_str()) == 0;
    if (!success)
        unlink(temporary.c_str());
    ConsolePrintf("Vulkan PSO: Saved size[%d] path[%s] success=%d headerChanged=%d sizeChanged=%d\n", int(written),
                  m_Path.c_str(), success ? 1 : 0, headerChanged ? 1 : 0, sizeChanged ? 1 : 0);
    // A failed save is tried again at the next one.
    if (success)
    {
        // From here on these describe the file on disk, so the next Save skips unless the cache
        // has changed since this one.
        m_StoredHeader = header;
        m_StoredSize = uint32_t(written);
    }
}

VkPipelineCache GetVulkanPipelineCache()
{
    // Null before the first cache is created and after the published one is destroyed; Vulkan
    // accepts a null cache when creating pipelines.
    return s_PublishedCache.load();
}
