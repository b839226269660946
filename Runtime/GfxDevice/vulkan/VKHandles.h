#pragma once

// The Vulkan handle and flag types the back end's headers name, declared
// exactly as the Vulkan headers declare them on 64-bit targets (every handle
// a pointer to an incomplete struct), so that headers need no Vulkan include
// and .cpp files that include <vulkan/vulkan.h> see the same types. Results
// and enumerations cross headers as int32_t and uint32_t.

#include <cstdint>

#define ORVEX_VK_HANDLE(name) typedef struct name##_T* name;
ORVEX_VK_HANDLE(VkInstance)
ORVEX_VK_HANDLE(VkPhysicalDevice)
ORVEX_VK_HANDLE(VkDevice)
ORVEX_VK_HANDLE(VkQueue)
ORVEX_VK_HANDLE(VkCommandBuffer)
ORVEX_VK_HANDLE(VkCommandPool)
ORVEX_VK_HANDLE(VkDeviceMemory)
ORVEX_VK_HANDLE(VkFence)
ORVEX_VK_HANDLE(VkSemaphore)
ORVEX_VK_HANDLE(VkBuffer)
ORVEX_VK_HANDLE(VkImage)
ORVEX_VK_HANDLE(VkRenderPass)
ORVEX_VK_HANDLE(VkFramebuffer)
ORVEX_VK_HANDLE(VkImageView)
ORVEX_VK_HANDLE(VkSurfaceKHR)
ORVEX_VK_HANDLE(VkSwapchainKHR)
ORVEX_VK_HANDLE(VkBufferView)
ORVEX_VK_HANDLE(VkSampler)
ORVEX_VK_HANDLE(VkShaderModule)
ORVEX_VK_HANDLE(VkDescriptorSetLayout)
ORVEX_VK_HANDLE(VkPipelineLayout)
ORVEX_VK_HANDLE(VkDescriptorPool)
ORVEX_VK_HANDLE(VkDescriptorSet)
ORVEX_VK_HANDLE(VkPipeline)
ORVEX_VK_HANDLE(VkPipelineCache)
#undef ORVEX_VK_HANDLE

typedef uint32_t VkFlags;
typedef uint64_t VkDeviceSize;
typedef VkFlags VkMemoryPropertyFlags;
typedef VkFlags VkPipelineStageFlags;
typedef VkFlags VkAccessFlags;

struct VkPhysicalDeviceProperties;
struct VkPhysicalDeviceLimits;
struct VkPhysicalDeviceFeatures;
struct VkPhysicalDeviceMemoryProperties;
struct VkFormatProperties;
struct VkExtensionProperties;
struct VkLayerProperties;
struct VkRenderPassBeginInfo;
union VkClearValue;
struct VkImageMemoryBarrier;
struct VkBufferMemoryBarrier;
struct VkMemoryBarrier;
struct VkClearDepthStencilValue;
union VkClearColorValue;
struct VkImageSubresourceRange;
struct VkBufferCopy;
struct VkImageCopy;
struct VkBufferImageCopy;
struct VkImageBlit;
struct VkImageResolve;
