#pragma once

// VKImageManager: the core device's owner of image memory. It keeps the
// physical device's memory properties and the device-memory allocator that
// every image takes its memory from (256-byte blocks, 256 KB chunks, 128
// chunks per memory type, VKMemoryAllocator.h). The sampler cache, the
// default sampler and the texture map join it with the texture records.
//
// Threading: images are made on the device thread and on graphics-job
// threads; the allocator is lock-free but for first uses.

#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"

class VKImageManager
{
public:
    static constexpr uint32_t kMinimumBlock = 256;
    static constexpr uint32_t kChunkSize = 0x40000;
    static constexpr uint32_t kChunkCount = 128;

    VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device);
    ~VKImageManager();
    VKImageManager(const VKImageManager&) = delete;
    VKImageManager& operator=(const VKImageManager&) = delete;

    // Memory for an image with every required flag, bound to it.
    VKMemoryAllocation AllocateImageMemory(VkImage image, VkMemoryPropertyFlags requiredFlags);
    void FreeMemory(const VKMemoryAllocation& record);
    VKMemoryAllocator& GetAllocator() { return m_Allocator; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const;

private:
    VkPhysicalDevice m_PhysicalDevice;
    // VkPhysicalDeviceMemoryProperties, kept opaque here.
    alignas(8) unsigned char m_MemoryProperties[520];
    VkDevice m_Device;
    VKMemoryAllocator m_Allocator;
};
