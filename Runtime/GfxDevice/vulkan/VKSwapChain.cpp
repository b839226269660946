/*
 * Creates the Xlib surface, the swap chain and the image records of a window, and acquires and
 * presents its images. Recreate tears down what exists and runs Create, which picks the format,
 * present mode and image count through the Choose functions and ends in CreateImages.
 * AcquireNextImage goes through the same path when the surface is out of date or lost, so a frame
 * can find itself with new images or with none. Acquire and present share one mutex, because
 * Vulkan wants access to a swap chain synchronized by the caller.
 */
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

#include <new>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

using namespace vkapi;

namespace
{
constexpr uint32_t kSwapChainImageUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

VkSwapchainKHR CreateVulkanSwapchain(VkPhysicalDevice physicalDevice, VkDevice device,
                                     const VkSurfaceFormatKHR& surfaceFormat, VkSurfaceKHR surface, uint32_t width,
                                     uint32_t height, VkPresentModeKHR presentMode,
                                     const VkSurfaceCapabilitiesKHR& callerCapabilities)
{
    // The capabilities are read afresh for the image count, transform and alpha mode; the caller's
    // copy decides whether the images can be copied from.
    VkSurfaceCapabilitiesKHR capabilities = {};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities);
    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = ChooseSwapChainImageCount(capabilities.minImageCount, capabilities.maxImageCount);
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = {width, height};
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if ((callerCapabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0)
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Identity leaves any rotation to the presentation engine. Where the surface does not support
    // it, the current transform is passed, which Vulkan accepts without a further change to the
    // image.
    info.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : capabilities.currentTransform;
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    // There is no old swap chain to hand over, since Recreate destroys the previous one before
    // Create runs.
    info.oldSwapchain = VK_NULL_HANDLE;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(device, &info, nullptr, &swapChain) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return swapChain;
}
} // namespace

// Covers the uncompressed 8-bit sRGB formats. Any other value, including block-compressed sRGB
// formats, counts as not sRGB.
bool IsSRGBSurfaceFormat(uint32_t format)
{
    switch (format)
    {
    case VK_FORMAT_R8_SRGB:
    case VK_FORMAT_R8G8_SRGB:
    case VK_FORMAT_R8G8B8_SRGB:
    case VK_FORMAT_B8G8R8_SRGB:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        return true;
    default:
        return false;
    }
}

// In linear color space the first sRGB format is taken, so that the hardware encodes on write;
// otherwise the first format that is not sRGB. For a surface listing B8G8R8A8_UNORM and then
// B8G8R8A8_SRGB, linear gives the second and gamma the first. An empty list gives
// VK_FORMAT_UNDEFINED.
VKSurfaceFormat ChooseSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, nullptr);
    dynamic_array<VkSurfaceFormatKHR> formats(kMemTempAlloc);
    formats.resize_initialized(count);
    if (count != 0)
        vkGetPhysicalDeviceSurfaceFormatsKHR(physicalDevice, surface, &count, formats.data());
    // The second call can write fewer entries than the first one announced, so the array is cut to
    // the count it returned.
    formats.resize_uninitialized(count);
    if (formats.empty())
        return VKSurfaceFormat{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const bool linear = GetGfxDeviceHooks().isLinearColorSpace();
    // A surface without a format of the wanted kind gets its first one.
    VkSurfaceFormatKHR chosen = formats[0];
    for (const VkSurfaceFormatKHR& format : formats)
    {
        if (IsSRGBSurfaceFormat(format.format) == linear)
        {
            chosen = format;
            break;
        }
    }
    return VKSurfaceFormat{static_cast<uint32_t>(chosen.format), static_cast<uint32_t>(chosen.colorSpace)};
}

// Only zero or nonzero matters in vSyncCount here. A surface offering FIFO, MAILBOX and IMMEDIATE
// gives MAILBOX for 1 and IMMEDIATE for 0.
uint32_t ChooseVulkanPresentMode(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, uint32_t vSyncCount)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, nullptr);
    dynamic_array<VkPresentModeKHR> modes(kMemTempAlloc);
    modes.resize_initialized(count);
    if (count != 0)
        vkGetPhysicalDeviceSurfacePresentModesKHR(physicalDevice, surface, &count, modes.data());
    modes.resize_uninitialized(count);
    static const VkPresentModeKHR kSynced[] = {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    static const VkPresentModeKHR kUnsynced[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR,
                                                 VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR* preferred = vSyncCount != 0 ? kSynced : kUnsynced;
    const int32_t preferredCount = vSyncCount != 0 ? 2 : 4;
    // Vulkan requires FIFO of every surface that can present, which makes it a valid choice even
    // when the search finds nothing.
    VkPresentModeKHR chosen = VK_PRESENT_MODE_FIFO_KHR;
    bool found = false;
    // The preference list is the outer loop, so its order decides and not the order in which the
    // driver reports the modes.
    for (int32_t i = 0; i < preferredCount && !found; ++i)
    {
        for (VkPresentModeKHR mode : modes)
        {
            if (mode == preferred[i])
            {
                chosen = mode;
                found = true;
                break;
            }
        }
    }
    ConsolePrintf("Using present mode %d\n", static_cast<int32_t>(chosen));
    return static_cast<uint32_t>(chosen);
}

// Aims at three images within the surface's limits, with the minimum having the last word: limits
// 2 to 8 give 3, 4 to 8 give 4 and 2 to 2 give 2. A maximum of 0, Vulkan's value for no limit,
// gives the minimum.
uint32_t ChooseSwapChainImageCount(uint32_t minImageCount, uint32_t maxImageCount)
{
    uint32_t count = maxImageCount < 3 ? maxImageCount : 3;
    if (count < minImageCount)
        count = minImageCount;
    return count;
}

// --- VKSwapChain ------------------------------------------------------

VKSwapChain::VKSwapChain(VKContext* context, VKReleaseQueue* releaseQueue, VKImageManager* imageManager)
    : m_Images(kMemDynamicArray), m_Device(context->device), m_PresentQueue(context->presentQueue),
      m_QueueFamily(context->queueFamilyIndex), m_Instance(context->instance),
      m_PhysicalDevice(context->physicalDevice), m_ReleaseQueue(releaseQueue), m_ImageManager(imageManager), m_Params()
{
}

VKSwapChain::~VKSwapChain()
{
    Destroy();
}

// Takes no lock and does not wait for the GPU, so the device must be done with the old images
// before the call. AcquireNextImage calls it with m_Mutex held and after vkDeviceWaitIdle.
bool VKSwapChain::Recreate(const SwapChainParams& params, VKCommandBuffer* commands)
{
    // All three are tested because a failed Create can leave a surface without a swap chain, or a
    // swap chain without images.
    if (m_SwapChain != VK_NULL_HANDLE || m_Surface != VK_NULL_HANDLE || !m_Images.empty())
        Destroy();
    m_Params = params;
    return Create(commands);
}

// A failure after the surface was made returns without undoing anything; the handles stay in the
// members, and the next Recreate or the destructor frees them.
bool VKSwapChain::Create(VKCommandBuffer*)
{
    // Counted before the first check, so failed attempts are included.
    ++m_CreateCount;
    void* display = nullptr;
    uint64_t xWindow = 0;
    const auto createSurface = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkCreateXlibSurfaceKHR);
    if (m_Params.window == nullptr || createSurface == nullptr ||
        !GetGfxDeviceHooks().getNativeXWindow(m_Params.window, &display, &xWindow) || display == nullptr)
        return false;
    VkXlibSurfaceCreateInfoKHR surfaceInfo = {};
    surfaceInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    surfaceInfo.dpy = static_cast<Display*>(display);
    surfaceInfo.window = static_cast<Window>(xWindow);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (createSurface(m_Instance, &surfaceInfo, nullptr, &surface) != VK_SUCCESS)
        surface = VK_NULL_HANDLE;
    m_Surface = surface;
    if (m_Surface == VK_NULL_HANDLE)
        return false;

    VkSurfaceCapabilitiesKHR capabilities = {};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &capabilities) != VK_SUCCESS)
        return false;
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(m_PhysicalDevice, m_QueueFamily, m_Surface, &supported);
    // The swap chain takes the window's current size. A width of 0xFFFFFFFF is Vulkan's mark for a
    // surface without a size of its own, and is refused below.
    m_Width = capabilities.currentExtent.width;
    m_Height = capabilities.currentExtent.height;
    // A window that is gone or has no area has no swap chain.
    if (m_Width == 0 || m_Height == 0 || m_Width == 0xFFFFFFFFu)
        return false;
    const VKSurfaceFormat chosen = ChooseSurfaceFormat(m_PhysicalDevice, m_Surface);
    m_Format = chosen.format;
    // The caps get the mode that was really chosen, not the request: asking for a vSyncCount of 1
    // and getting MAILBOX records 0.
    const VkPresentModeKHR presentMode =
        static_cast<VkPresentModeKHR>(ChooseVulkanPresentMode(m_PhysicalDevice, m_Surface, m_Params.vSyncCount));
    // First in first out waits for every refresh; the other modes present
    // as soon as a frame is ready.
    GetGraphicsCaps().vSyncCount = presentMode == VK_PRESENT_MODE_FIFO_KHR ? 1 : 0;
    const VkSurfaceFormatKHR surfaceFormat = {static_cast<VkFormat>(chosen.format),
                                              static_cast<VkColorSpaceKHR>(chosen.colorSpace)};
    m_SwapChain = CreateVulkanSwapchain(m_PhysicalDevice, m_Device, surfaceFormat, m_Surface, m_Width, m_Height,
                                        presentMode, capabilities);
    if (m_SwapChain == VK_NULL_HANDLE)
        return false;
    // Nothing is recorded at creation: the new images are not cleared.
    return CreateImages();
}

// Uses m_Format, m_Width and m_Height, so Create must have set them first. Records are added in
// the order Vulkan returns the images, because the index from vkAcquireNextImageKHR refers to that
// order.
bool VKSwapChain::CreateImages()
{
    uint32_t count = 0;
    if (vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &count, nullptr) != VK_SUCCESS || count == 0)
        return false;
    VkImage* handles = static_cast<VkImage*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(VkImage) * count, 8));
    const VkResult result = vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &count, handles);
    // VK_INCOMPLETE still filled part of the array, and count now holds the number of handles
    // written, so those are used.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE)
    {
        ORVEX_FREE(kMemTempAlloc, handles);
        return false;
    }
    m_Images.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        VKImage* image = ORVEX_NEW_ALIGNED(VKImage, kMemGfxDevice, 16, m_ReleaseQueue, nullptr);
        image->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        // A new swap chain image has no defined content or layout, so its first transition has to
        // start from UNDEFINED.
        image->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        image->access = 0;
        image->linear = 0;
        image->imageType = VK_IMAGE_TYPE_2D;
        image->samples = 1;
        image->layers = 1;
        image->mips = 1;
        image->format = m_Format;
        image->usage = kSwapChainImageUsage;
        image->extent = {m_Width, m_Height, 1};
        image->dimension = kVKDim2D;
        // The handle must be in place before CreateViews, since a view is made on an existing
        // image.
        image->image = handles[i];
        image->CreateViews(m_Device, nullptr, 0);
        m_Images.push_back(image);
    }
    ORVEX_FREE(kMemTempAlloc, handles);
    return true;
}

// Waits without a timeout for an image. VK_SUBOPTIMAL_KHR is positive and goes back to the caller
// without a rebuild, as the image can still be presented. When VK_ERROR_OUT_OF_DATE_KHR is
// returned, no image was acquired and imageIndex must not be used.
int32_t VKSwapChain::AcquireNextImage(VkSemaphore semaphore, uint32_t* imageIndex, VKCommandBuffer* commands)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_SwapChain == VK_NULL_HANDLE || m_Images.empty())
        return VK_ERROR_OUT_OF_DATE_KHR;
    VkResult result = vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, imageIndex);
    // A lost surface (the window went or was remapped) is made again the
    // same way: without the window the creation fails and the device goes
    // on headless.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR)
    {
        // The GPU may still be working on the old images, and Recreate destroys their views and
        // the swap chain at once.
        vkDeviceWaitIdle(m_Device);
        const SwapChainParams params = m_Params;
        Recreate(params, commands);
        // The state is tested in place of Recreate's result: a swap chain whose images could not
        // be listed is as unusable as none.
        if (m_SwapChain == VK_NULL_HANDLE || m_Images.empty())
            return VK_ERROR_OUT_OF_DATE_KHR;
        // The failed acquire did not signal the semaphore, so it can be passed again.
        result = vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, imageIndex);
        if (result != VK_SUCCESS)
            ORVEX_VK_CHECK(result);
    }
    else if (result < 0)
        ORVEX_VK_CHECK(result);
    return static_cast<int32_t>(result);
}

// An out-of-date result is passed back and does not rebuild anything here; the next
// AcquireNextImage does that when it meets the same error.
int32_t VKSwapChain::Present(VkSemaphore waitSemaphore, uint32_t imageIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    // The index check also refuses an index from before a rebuild that ended with fewer images.
    if (m_SwapChain == VK_NULL_HANDLE || imageIndex >= m_Images.size())
        return VK_ERROR_OUT_OF_DATE_KHR;
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    // With a count of 0 Vulkan ignores the semaphore pointer, so a null semaphore presents without
    // waiting.
    info.waitSemaphoreCount = waitSemaphore != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &waitSemaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &m_SwapChain;
    info.pImageIndices = &imageIndex;
    const VkResult result = vkQueuePresentKHR(m_PresentQueue, &info);
    if (result != VK_SUCCESS)
        ORVEX_VK_CHECK(result);
    return static_cast<int32_t>(result);
}

// Can be called again or after a partial creation, because null handles are skipped and each
// handle is reset once destroyed. m_Params is left alone.
void VKSwapChain::Destroy()
{
    for (VKImage*& image : m_Images)
    {
        // The swap chain owns the VkImage: only the views go with the record.
        image->image = VK_NULL_HANDLE;
        ORVEX_DELETE(image, kMemGfxDevice);
        image = nullptr;
    }
    m_Images.clear();
    // The order is fixed: the views go before the images they refer to, and Vulkan requires the
    // swap chain to be destroyed before its surface.
    if (m_SwapChain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_Device, m_SwapChain, nullptr);
    m_SwapChain = VK_NULL_HANDLE;
    if (m_Surface != VK_NULL_HANDLE)
        vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    m_Surface = VK_NULL_HANDLE;
}
