/*
 * Makes a buffer that the CPU can read and write directly. The constructor creates it, asks what
 * memory it needs, allocates and binds that, and maps it once; the mapping stays until the
 * destructor. The device is borrowed, so it has to outlive the object, and the GPU must be done
 * with the buffer before destruction.
 */
#pragma once

// A host-visible, coherent buffer bound to memory of its own, for tests that
// record real copies.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

struct TestHostBuffer
{
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;

    TestHostBuffer(VkPhysicalDevice physical, VkDevice owner, VkDeviceSize size,
                   VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
        : device(owner)
    {
        using namespace vkapi;
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = usage;
        vkCreateBuffer(device, &info, nullptr, &buffer);
        VkMemoryRequirements requirements = {};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkPhysicalDeviceMemoryProperties properties = {};
        vkGetPhysicalDeviceMemoryProperties(physical, &properties);
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        uint32_t type = 0;
        // Takes the first type that the buffer allows and that has both properties: with
        // memoryTypeBits 6, type 0 is passed over. Vulkan guarantees an ordinary buffer such a
        // type, so the search ends before the count.
        while (type < properties.memoryTypeCount && !((requirements.memoryTypeBits & (1u << type)) != 0 &&
                                                      (properties.memoryTypes[type].propertyFlags & wanted) == wanted))
            ++type;
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        vkAllocateMemory(device, &allocate, nullptr, &memory);
        vkBindBufferMemory(device, buffer, memory, 0);
        vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    }
    ~TestHostBuffer()
    {
        using namespace vkapi;
        vkUnmapMemory(device, memory);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }
    // A copy would hold the same handles and destroy them a second time.
    TestHostBuffer(const TestHostBuffer&) = delete;
    TestHostBuffer& operator=(const TestHostBuffer&) = delete;
};
