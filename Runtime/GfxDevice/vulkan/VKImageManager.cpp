#include "Runtime/GfxDevice/vulkan/VKImageManager.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

static_assert(sizeof(VkPhysicalDeviceMemoryProperties) == 520, "the kept memory properties");

VKImageManager::VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device)
    : m_PhysicalDevice(physicalDevice), m_Device(device), m_Allocator(device, kMinimumBlock, kChunkSize, kChunkCount)
{
    std::memset(m_MemoryProperties, 0, sizeof(m_MemoryProperties));
    vkGetPhysicalDeviceMemoryProperties(physicalDevice,
                                        reinterpret_cast<VkPhysicalDeviceMemoryProperties*>(m_MemoryProperties));
}

VKImageManager::~VKImageManager() = default;

const VkPhysicalDeviceMemoryProperties& VKImageManager::GetMemoryProperties() const
{
    return *reinterpret_cast<const VkPhysicalDeviceMemoryProperties*>(m_MemoryProperties);
}

VKMemoryAllocation VKImageManager::AllocateImageMemory(VkImage image, VkMemoryPropertyFlags requiredFlags)
{
    return ::AllocateImageMemory(m_Device, GetMemoryProperties(), m_Allocator, image, requiredFlags);
}

void VKImageManager::FreeMemory(const VKMemoryAllocation& record)
{
    m_Allocator.Free(m_Device, record);
}
