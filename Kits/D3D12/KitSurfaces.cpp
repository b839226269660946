// Whether the machine presents without waiting for the vertical blank: the
// surface of a small X window, never shown, offers the IMMEDIATE mode on the
// first adapter. Without a window system (no display to open) or without the
// instance's surface extensions the answer is false. And the surface of a
// swap chain's X window (KitSwapChain.cpp).
//
// The window system's headers and vkd3d's never meet in one unit: this one
// sees the instance only as Vulkan handles.

#include <X11/Xlib.h>

#define VK_NO_PROTOTYPES
#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan.h>

#include <vector>

namespace d3d12kit
{
bool OffersImmediatePresentation(VkInstance instance, VkPhysicalDevice device, PFN_vkGetInstanceProcAddr getProcAddr)
{
    if (instance == VK_NULL_HANDLE || device == VK_NULL_HANDLE || getProcAddr == nullptr)
        return false;
    auto createSurface =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(getProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    auto destroySurface = reinterpret_cast<PFN_vkDestroySurfaceKHR>(getProcAddr(instance, "vkDestroySurfaceKHR"));
    auto presentModes = reinterpret_cast<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR>(
        getProcAddr(instance, "vkGetPhysicalDeviceSurfacePresentModesKHR"));
    if (createSurface == nullptr || destroySurface == nullptr || presentModes == nullptr)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    VkXlibSurfaceCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = display;
    info.window = window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    bool immediate = false;
    if (createSurface(instance, &info, nullptr, &surface) == VK_SUCCESS)
    {
        uint32_t count = 0;
        if (presentModes(device, surface, &count, nullptr) == VK_SUCCESS)
        {
            std::vector<VkPresentModeKHR> modes(count);
            if (presentModes(device, surface, &count, modes.data()) >= 0)
                for (uint32_t i = 0; i < count; ++i)
                    immediate = immediate || modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR;
        }
        destroySurface(instance, surface, nullptr);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return immediate;
}

uint64_t CreateXWindowSurface(VkInstance instance, PFN_vkGetInstanceProcAddr getProcAddr, void* display,
                              uint64_t window)
{
    if (instance == VK_NULL_HANDLE || getProcAddr == nullptr || display == nullptr || window == 0)
        return 0;
    auto createSurface =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(getProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (createSurface == nullptr)
        return 0;
    VkXlibSurfaceCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display);
    info.window = static_cast<Window>(window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (createSurface(instance, &info, nullptr, &surface) != VK_SUCCESS)
        return 0;
    return reinterpret_cast<uint64_t>(surface);
}
} // namespace d3d12kit
