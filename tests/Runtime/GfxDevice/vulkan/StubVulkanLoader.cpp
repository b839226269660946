// A stand-in Vulkan loader with six of the seven bootstrap entries:
// vkEnumeratePhysicalDevices is missing, so loading it must fail.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

extern "C" {
// Default visibility keeps the name findable in the shared library even when the build hides
// symbols.
__attribute__((visibility("default"))) PFN_vkVoidFunction vkGetInstanceProcAddr(VkInstance, const char*)
{
    // Null for each name, so the other entries can only be found as exported symbols.
    return nullptr;
}
__attribute__((visibility("default"))) VkResult vkCreateInstance(const VkInstanceCreateInfo*,
                                                                 const VkAllocationCallbacks*, VkInstance*)
{
    // The instance handle stays unwritten.
    return VK_ERROR_INITIALIZATION_FAILED;
}
__attribute__((visibility("default"))) void vkDestroyInstance(VkInstance, const VkAllocationCallbacks*) {}
__attribute__((visibility("default"))) VkResult vkEnumerateInstanceExtensionProperties(const char*, uint32_t* count,
                                                                                       VkExtensionProperties*)
{
    *count = 0;
    // Zero with success is a valid answer. The properties array is never touched, so it may be
    // null.
    return VK_SUCCESS;
}
__attribute__((visibility("default"))) VkResult vkEnumerateInstanceLayerProperties(uint32_t* count,
                                                                                   VkLayerProperties*)
{
    *count = 0;
    return VK_SUCCESS;
}
// Leaves the caller's struct as it was.
__attribute__((visibility("default"))) void vkGetPhysicalDeviceProperties(VkPhysicalDevice,
                                                                          VkPhysicalDeviceProperties*)
{
}
}
