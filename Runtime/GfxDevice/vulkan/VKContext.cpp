/*
 * Brings up and tears down the Vulkan instance and logical device, storing handles and choices in
 * the VKContext passed in. CreateVulkanInstance picks layers, then the extensions that depend on
 * them, then creates the instance; CreateVulkanDevice needs that instance and reuses the layer
 * list, so it runs second. Both ask Vulkan for a count, size an array and ask again for the
 * records. Failure shows as a null handle or false, and what was already stored stays until
 * DestroyVulkanContext.
 */
#include "Runtime/GfxDevice/vulkan/VKContext.h"

#include <cstring>
#include <set>
#include <string>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

using namespace vkapi;

namespace
{
const char* const kWantedInstanceExtensions[] = {"VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface"};
const char* const kWantedDeviceExtensions[] = {"VK_KHR_swapchain"};
const char kCombinedLayer[] = "VK_LAYER_LUNARG_standard_validation";
// Debian's validation package ships this one layer in place of the old set.
const char kKhronosLayer[] = "VK_LAYER_KHRONOS_validation";
// Table order is enabling order: the loader puts the first enabled layer nearest the application
// and the last nearest the driver, so moving a name changes the call chain.
const char* const kSingleLayers[] = {
    "VK_LAYER_GOOGLE_threading",      "VK_LAYER_LUNARG_parameter_validation", "VK_LAYER_LUNARG_object_tracker",
    "VK_LAYER_LUNARG_core_validation", "VK_LAYER_LUNARG_device_limits",        "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_swapchain",       "VK_LAYER_GOOGLE_unique_objects",
};

// Appends the extensions of one layer, or of the implementation when layer is null, after the
// records already there. The array grows by the reported count and is then cut to what the second
// call wrote: 10 records plus a count of 3 grows to 13, and if the second call returns 2 it ends
// at 12. Without the cut the tail would be uninitialized.
void EnumerateInstanceExtensions(const char* layer, dynamic_array<VkExtensionProperties>& records)
{
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(layer, &count, nullptr);
    if (count == 0)
        return;
    size_t start = records.size();
    records.resize_uninitialized(start + count);
    vkEnumerateInstanceExtensionProperties(layer, &count, records.data() + start);
    records.resize_uninitialized(start + count);
}

template<size_t N>
int32_t CountOf(const char* const (&)[N])
{
    return static_cast<int32_t>(N);
}
} // namespace

VKContext& GetVKContext()
{
    // Built on the first call and alive until exit. Its destructor releases no Vulkan handles;
    // DestroyVulkanContext does that.
    static VKContext context;
    return context;
}

void ChooseVulkanInstanceLayers(const char* const* availableNames, int32_t availableCount,
                                dynamic_array<const char*>& enabled)
{
    // Cleared before the switch is tested, so a run without the switch ends with an empty list
    // even if the array held names before.
    enabled.clear_dealloc();
    if (!HasCommandLineArgument("force-vulkan-layers"))
        return;
    std::set<std::string> names;
    for (int32_t i = 0; i < availableCount; ++i)
        names.insert(availableNames[i]);
    // Only one branch runs, so the combined layer is never enabled beside another. The constant's
    // own pointer is pushed, not the matching entry of availableNames: the caller's names sit in a
    // temporary array, while this list is read again in CreateVulkanDevice.
    if (names.count(kCombinedLayer) != 0)
        enabled.push_back(kCombinedLayer);
    else if (names.count(kKhronosLayer) != 0)
        enabled.push_back(kKhronosLayer);
    else
    {
        // Absent layers are passed over: if only the threading and core validation layers are
        // reported, those two are pushed, in table order.
        for (const char* layer : kSingleLayers)
        {
            if (names.count(layer) != 0)
                enabled.push_back(layer);
        }
    }
    for (const char* layer : enabled)
        ConsolePrintf("[Vulkan init] layer enabled: %s\n", layer);
}

VkInstance CreateVulkanInstance(VKContext& context)
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Orvex";
    application.applicationVersion = 1;
    application.pEngineName = "Orvex";
    application.engineVersion = 1;
    application.apiVersion = VK_MAKE_VERSION(1, 0, 0);

    uint32_t layerCount = 0;
    vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
    dynamic_array<VkLayerProperties> layers(kMemTempAlloc);
    layers.resize_uninitialized(layerCount);
    if (!layers.empty())
    {
        ORVEX_VK_CHECK(vkEnumerateInstanceLayerProperties(&layerCount, layers.data()));
        layers.resize_uninitialized(layerCount);
    }
    // These pointers lead into the records of layers, so layers must not be resized while
    // layerNames is in use.
    dynamic_array<const char*> layerNames(kMemTempAlloc);
    for (const VkLayerProperties& layer : layers)
        layerNames.push_back(layer.layerName);
    ChooseVulkanInstanceLayers(layerNames.data(), static_cast<int32_t>(layerNames.size()), context.instanceLayers);

    // Has to follow the layer choice: an extension supplied by a layer can be used only when that
    // layer is enabled, so just the chosen layers are asked. One extension may be listed more than
    // once.
    dynamic_array<VkExtensionProperties> extensions(kMemTempAlloc);
    EnumerateInstanceExtensions(nullptr, extensions);
    for (const char* layer : context.instanceLayers)
        EnumerateInstanceExtensions(layer, extensions);
    SelectVulkanExtensions(extensions.data(), static_cast<int32_t>(extensions.size()), kWantedInstanceExtensions, CountOf(kWantedInstanceExtensions),
                           context.instanceExtensions);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = static_cast<uint32_t>(context.instanceLayers.size());
    info.ppEnabledLayerNames = context.instanceLayers.empty() ? nullptr : context.instanceLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(context.instanceExtensions.size());
    info.ppEnabledExtensionNames = context.instanceExtensions.empty() ? nullptr : context.instanceExtensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    // The handle means nothing after a failed call, so null is stored and returned. An instance
    // already in the context is overwritten without being destroyed; call DestroyVulkanContext
    // before creating another.
    if (!ORVEX_VK_CHECK(vkCreateInstance(&info, nullptr, &instance)))
        instance = VK_NULL_HANDLE;
    context.instance = instance;
    return instance;
}

// A feature outside the list stays off even where supported: with geometryShader and wideLines
// both 1 in supported, enabled gets geometryShader 1 and wideLines 0. Listed values are copied,
// not forced to 1, because vkCreateDevice fails when asked for a feature the device lacks. The
// arguments must be distinct objects, or the memset would wipe supported before it is read.
void CopyVulkanEnabledFeatures(const VkPhysicalDeviceFeatures& supported, VkPhysicalDeviceFeatures& enabled)
{
    std::memset(&enabled, 0, sizeof(enabled));
#define ORVEX_COPY_FEATURE(member) enabled.member = supported.member;
    ORVEX_COPY_FEATURE(robustBufferAccess)
    ORVEX_COPY_FEATURE(imageCubeArray)
    ORVEX_COPY_FEATURE(independentBlend)
    ORVEX_COPY_FEATURE(geometryShader)
    ORVEX_COPY_FEATURE(tessellationShader)
    ORVEX_COPY_FEATURE(logicOp)
    ORVEX_COPY_FEATURE(depthClamp)
    ORVEX_COPY_FEATURE(fillModeNonSolid)
    ORVEX_COPY_FEATURE(samplerAnisotropy)
    ORVEX_COPY_FEATURE(textureCompressionETC2)
    ORVEX_COPY_FEATURE(textureCompressionASTC_LDR)
    ORVEX_COPY_FEATURE(textureCompressionBC)
    ORVEX_COPY_FEATURE(fragmentStoresAndAtomics)
    ORVEX_COPY_FEATURE(shaderTessellationAndGeometryPointSize)
    ORVEX_COPY_FEATURE(shaderImageGatherExtended)
    ORVEX_COPY_FEATURE(shaderStorageImageExtendedFormats)
    ORVEX_COPY_FEATURE(shaderStorageImageMultisample)
    ORVEX_COPY_FEATURE(shaderStorageImageReadWithoutFormat)
    ORVEX_COPY_FEATURE(shaderStorageImageWriteWithoutFormat)
    ORVEX_COPY_FEATURE(shaderUniformBufferArrayDynamicIndexing)
    ORVEX_COPY_FEATURE(shaderSampledImageArrayDynamicIndexing)
    ORVEX_COPY_FEATURE(shaderStorageBufferArrayDynamicIndexing)
    ORVEX_COPY_FEATURE(shaderStorageImageArrayDynamicIndexing)
    ORVEX_COPY_FEATURE(shaderClipDistance)
    ORVEX_COPY_FEATURE(shaderCullDistance)
    ORVEX_COPY_FEATURE(shaderFloat64)
    ORVEX_COPY_FEATURE(shaderInt64)
    ORVEX_COPY_FEATURE(shaderResourceResidency)
    ORVEX_COPY_FEATURE(shaderResourceMinLod)
    ORVEX_COPY_FEATURE(sparseBinding)
    ORVEX_COPY_FEATURE(sparseResidencyBuffer)
    ORVEX_COPY_FEATURE(sparseResidencyImage2D)
    ORVEX_COPY_FEATURE(sparseResidencyImage3D)
    ORVEX_COPY_FEATURE(sparseResidency2Samples)
    ORVEX_COPY_FEATURE(sparseResidency4Samples)
    ORVEX_COPY_FEATURE(sparseResidency8Samples)
    ORVEX_COPY_FEATURE(sparseResidency16Samples)
    ORVEX_COPY_FEATURE(sparseResidencyAliased)
#undef ORVEX_COPY_FEATURE
}

// CreateVulkanDevice views the plain uint32_t array as this struct; 55 * 4 = 220 bytes on both
// sides keeps writes through that view inside the array.
static_assert(sizeof(VkPhysicalDeviceFeatures) == sizeof(VKContext::enabledFeatures), "55 VkBool32 features");

// A false return can leave physicalDevice, queueFamilyIndex and enabledFeatures filled in, but the
// device handle is written only on success.
bool CreateVulkanDevice(VKContext& context)
{
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(context.instance, &deviceCount, nullptr);
    if (deviceCount == 0)
        return false;
    dynamic_array<VkPhysicalDevice> devices(kMemTempAlloc);
    devices.resize_uninitialized(deviceCount);
    vkEnumeratePhysicalDevices(context.instance, &deviceCount, devices.data());
    if (deviceCount == 0 || devices[0] == VK_NULL_HANDLE)
        return false;
    VkPhysicalDevice physical = devices[0];
    context.physicalDevice = physical;

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, nullptr);
    dynamic_array<VkQueueFamilyProperties> families(kMemTempAlloc);
    families.resize_uninitialized(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, families.data());
    // All ones means no family found and is tested after the loop. If family 0 offers only
    // transfer and family 1 graphics and compute, the loop stops at 1.
    context.queueFamilyIndex = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < familyCount; ++i)
    {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0)
        {
            context.queueFamilyIndex = i;
            break;
        }
    }
    if (context.queueFamilyIndex == 0xFFFFFFFFu)
        return false;

    // Must stay in scope until vkCreateDevice returns, since queueInfo points at it.
    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = context.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceFeatures supported = {};
    vkGetPhysicalDeviceFeatures(physical, &supported);
    // Refers into the context, so one copy both records the choice and feeds
    // info.pEnabledFeatures.
    VkPhysicalDeviceFeatures& enabled = *reinterpret_cast<VkPhysicalDeviceFeatures*>(context.enabledFeatures);
    CopyVulkanEnabledFeatures(supported, enabled);

    // The device layers are enumerated but not used: the device takes the
    // instance layers.
    uint32_t deviceLayerCount = 0;
    vkEnumerateDeviceLayerProperties(physical, &deviceLayerCount, nullptr);
    dynamic_array<VkLayerProperties> deviceLayers(kMemTempAlloc);
    deviceLayers.resize_uninitialized(deviceLayerCount);
    if (deviceLayerCount != 0)
        vkEnumerateDeviceLayerProperties(physical, &deviceLayerCount, deviceLayers.data());

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensionCount, nullptr);
    dynamic_array<VkExtensionProperties> extensions(kMemTempAlloc);
    extensions.resize_uninitialized(extensionCount);
    if (extensionCount != 0)
        vkEnumerateDeviceExtensionProperties(physical, nullptr, &extensionCount, extensions.data());
    extensions.resize_uninitialized(extensionCount);
    SelectVulkanExtensions(extensions.data(), static_cast<int32_t>(extensions.size()), kWantedDeviceExtensions, CountOf(kWantedDeviceExtensions),
                           context.deviceExtensions);

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledLayerCount = static_cast<uint32_t>(context.instanceLayers.size());
    info.ppEnabledLayerNames = context.instanceLayers.empty() ? nullptr : context.instanceLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(context.deviceExtensions.size());
    info.ppEnabledExtensionNames = context.deviceExtensions.empty() ? nullptr : context.deviceExtensions.data();
    info.pEnabledFeatures = &enabled;
    VkDevice device = VK_NULL_HANDLE;
    if (!ORVEX_VK_CHECK(vkCreateDevice(physical, &info, nullptr, &device)) || device == VK_NULL_HANDLE)
        return false;
    context.device = device;
    // Index 0 is valid because queueCount is 1. The queue belongs to the device and has no destroy
    // call of its own.
    vkGetDeviceQueue(device, context.queueFamilyIndex, 0, &context.graphicsQueue);
    context.presentQueue = context.graphicsQueue;
    return true;
}

// The device goes first because Vulkan wants an instance's children destroyed before it, and its
// work must have finished by then. The entry points are variables that can be null, hence the
// tests. Nulling the handles makes a second call destroy nothing.
void DestroyVulkanContext(VKContext& context)
{
    if (context.device != VK_NULL_HANDLE && vkDestroyDevice != nullptr)
        vkDestroyDevice(context.device, nullptr);
    if (context.instance != VK_NULL_HANDLE && vkDestroyInstance != nullptr)
        vkDestroyInstance(context.instance, nullptr);
    context.instance = VK_NULL_HANDLE;
    context.physicalDevice = VK_NULL_HANDLE;
    context.device = VK_NULL_HANDLE;
    context.graphicsQueue = VK_NULL_HANDLE;
    context.presentQueue = VK_NULL_HANDLE;
    context.queueFamilyIndex = 0xFFFFFFFFu;
    context.instanceLayers.clear_dealloc();
    context.instanceExtensions.clear_dealloc();
    context.deviceExtensions.clear_dealloc();
    std::memset(context.enabledFeatures, 0, sizeof(context.enabledFeatures));
}
