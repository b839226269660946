#pragma once

// VKImageManager: the core device's owner of image memory. It keeps the
// physical device's memory properties and the device-memory allocator that
// every image takes its memory from (256-byte blocks, 256 KB chunks, 128
// chunks per memory type, VKMemoryAllocator.h). It makes the images
// (VKImage.h): CreateImage with optimal tiling in device-local memory, linear
// tiling in host-visible coherent memory (lazily allocated for transient
// attachments), cube-compatible for cube dimensions and mutable-format when
// the view format differs; colour and depth targets with their transfer and
// attachment usages and views (an sRGB storage target is made in the linear
// format with sRGB views and a linear storage view; a sampled depth target
// is D16 when the device cannot sample its depth format); plain images (one
// mip, no views) and linear copies for read-back. It keeps the sampler cache
// (VKSampler.h) with the default sampler 0x901, made at construction; the
// texture map joins it with the texture records.
//
// Threading: images are made on the device thread and on graphics-job
// threads; the allocator is lock-free but for first uses.

#include <unordered_map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"

class VKImage;
class VKReleaseQueue;
class VKCommandBuffer;
class VKTexture;
class BufferMemoryManager;
class VKStagingPool;
struct VKExtent;
struct VKPixelData;

class VKImageManager
{
public:
    static constexpr uint32_t kMinimumBlock = 256;
    static constexpr uint32_t kChunkSize = 0x40000;
    static constexpr uint32_t kChunkCount = 128;

    VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* releaseQueue);
    ~VKImageManager();
    VKImageManager(const VKImageManager&) = delete;
    VKImageManager& operator=(const VKImageManager&) = delete;

    // Memory for an image with every required flag, bound to it.
    VKMemoryAllocation AllocateImageMemory(VkImage image, VkMemoryPropertyFlags requiredFlags);
    void FreeMemory(const VKMemoryAllocation& record);
    VKMemoryAllocator& GetAllocator() { return m_Allocator; }

    // `viewFormat` 0: the image's own format. Null only when allocation of
    // the record fails.
    VKImage* CreateImage(int32_t dimension, int32_t layers, const VKExtent& extent, uint32_t format, int32_t mips,
                         uint32_t usage, uint32_t samples, bool linear, uint32_t viewFormat);
    VKImage* CreateColorTarget(int32_t dimension, int32_t layers, const VKExtent& extent, int32_t renderTextureFormat,
                               bool srgb, int32_t mips, uint32_t usage, uint32_t samples);
    // Depth kind 0 none, 1 16-bit, 2 or more the device's depth format.
    VKImage* CreateDepthTarget(int32_t dimension, int32_t layers, const VKExtent& extent, int32_t depthKind,
                               int32_t mips, uint32_t usage, uint32_t samples);
    VKImage* CreatePlainImage(uint32_t format, int32_t dimension, int32_t layers, const VKExtent& extent, bool linear,
                              uint32_t usage, uint32_t samples);
    // Null when the source format cannot be a colour attachment in that
    // tiling. A zero extent takes the source's.
    VKImage* CreateLinearCopy(const VKImage& source, const VKExtent& extent, bool linear);
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const;

    // Texture uploads (VKTexture.cpp). The staging buffers come from a
    // staging pool (VKStagingPool.h) over the buffer manager the device sets;
    // setting another manager, or null, hands the kept staging buffers to the
    // release queue (the device does so before its release queue goes).
    void SetBufferManager(BufferMemoryManager* manager);
    VKStagingPool* GetStagingPool() const { return m_StagingPool; }
    // A sampled image of the first format along the fallback chain the
    // device has, filled from the data (converted or decompressed as
    // needed) and left in SHADER_READ_ONLY_OPTIMAL; without pixels the
    // image is made UNDEFINED. Null after "Warning: Unsupported format %d
    // %d, will likely crash!\n" when the chain has no format; null with
    // `refused` set (and an error) for impossible sizes, data shorter than
    // its mips need, or no staging memory. `chosen` receives the texture
    // format the image is made in.
    VKImage* CreateTextureImage(VKCommandBuffer& commands, int32_t dimension, const VKPixelData& data,
                                const VKExtent& extent, int32_t textureFormat, int32_t colorSpace, int32_t mips,
                                uint32_t usage, int32_t* chosen = nullptr, bool* refused = nullptr);
    // Writes a region of one mip from bytes of `textureFormat`, converted to
    // the image's `imageFormat`. False, with an error and nothing recorded,
    // for a region outside the mip or not on block bounds, too few bytes or
    // no staging memory.
    bool UploadRegion(VKCommandBuffer& commands, VKImage& image, int32_t textureFormat, int32_t imageFormat,
                      const VKPixelData& data, int32_t mip, int32_t x, int32_t y, const VKExtent& extent);
    // A new image like `source` with its contents, in TRANSFER_DST_OPTIMAL
    // (recorded). Null when the format has no VkFormat.
    VKImage* CopyToNewImage(VKCommandBuffer& commands, VKImage& source, int32_t dimension, int32_t textureFormat,
                            int32_t colorSpace);
    // Texture records in the process-wide TextureIdMap; identifier 0 is none.
    VKTexture* GetOrCreateTexture(int32_t id);
    VKTexture* FindTexture(int32_t id);
    // Removes the record, releases its image and frees it.
    void DeleteTexture(int32_t id);
    // Every record this manager made, at the device's end.
    void DeleteAllTextures();
    size_t GetTextureCount();
    VKReleaseQueue* GetReleaseQueue() const { return m_ReleaseQueue; }
    VkDevice GetDevice() const { return m_Device; }

    // The description's sampler from the cache, made on first use.
    VKSampler* GetSampler(uint64_t description) { return m_Samplers.Get(description, m_Device); }
    VKSampler* GetDefaultSampler() const { return m_DefaultSampler; }
    VKSamplerCache& GetSamplerCache() { return m_Samplers; }

private:
    VkPhysicalDevice m_PhysicalDevice;
    // VkPhysicalDeviceMemoryProperties, kept opaque here.
    alignas(8) unsigned char m_MemoryProperties[520];
    VkDevice m_Device;
    VKReleaseQueue* m_ReleaseQueue;
    VKMemoryAllocator m_Allocator;
    BufferMemoryManager* m_BufferManager = nullptr;
    VKStagingPool* m_StagingPool = nullptr;
    // The texture records made here, by identifier, so that none outlives
    // the device.
    Mutex m_TextureMutex;
    std::unordered_map<int32_t, VKTexture*> m_Textures;
    VKSampler* m_DefaultSampler = nullptr;
    VKSamplerCache m_Samplers;
};
