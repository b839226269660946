#pragma once

// VKSwapChain: the window surface of the player's main window, its swap
// chain and one VKImage per swap-chain image. The core device makes one,
// empty; the first swap-chain reset creates it, every later reset and an
// out-of-date acquire recreate it whole (surface included).
//
// Create: an Xlib surface over the X display and X window of the window in
// the parameters (GfxDeviceHooks::getNativeXWindow, filled by the platform
// layer), the surface's capabilities (its current extent sizes the swap
// chain and its images; the requested size is only kept), the surface
// format (ChooseSurfaceFormat: with the linear colour space the first sRGB
// format listed, else the first other one; the first listed when none is of
// that kind), the present mode (ChooseVulkanPresentMode, which prints
// "Using present mode %d\n"), at most 3 images but never fewer than the
// surface's minimum, then the images: each borrows its VkImage from the swap
// chain (Destroy clears the handle, so only the views are destroyed) and has
// its main view. Create answers false at the first step that fails (no
// window, no surface, no swap chain, no images), leaving what it made to
// Destroy; without images the device stays headless: acquire and present
// are skipped, never run on a null handle.
//
// AcquireNextImage recreates the swap chain when the surface reports it out
// of date or lost (after a device wait) and acquires once more; other errors
// are printed. Present only prints its errors: the next acquire recreates.
//
// Threading: acquire runs on the device thread, present on the submission
// thread (or the device thread in direct mode); the mutex keeps them apart.
// Create, Recreate and Destroy take no lock: their callers first drain the
// submission side and wait for the device.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

struct VKContext;
class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKReleaseQueue;

// The last creation request. `passThrough` are the back-buffer width and
// height of the window code, kept as given; `refreshRate`, `exclusive` and
// `stereo` likewise.
struct SwapChainParams
{
    void* window;
    int32_t passThrough[2];
    int32_t width;
    int32_t height;
    int32_t refreshRate;
    uint8_t exclusive;
    uint8_t stereo;
    uint32_t vSyncCount;
    uint32_t samples;
};

// A VkSurfaceFormatKHR seen without the Vulkan headers.
struct VKSurfaceFormat
{
    uint32_t format;
    uint32_t colorSpace;
};

bool IsSRGBSurfaceFormat(uint32_t format);
VKSurfaceFormat ChooseSurfaceFormat(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);
uint32_t ChooseVulkanPresentMode(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, uint32_t vSyncCount);
// At most 3 (a maximum of 0 counts as 0), at least the minimum.
uint32_t ChooseSwapChainImageCount(uint32_t minImageCount, uint32_t maxImageCount);

class VKSwapChain
{
public:
    VKSwapChain(VKContext* context, VKReleaseQueue* releaseQueue, VKImageManager* imageManager);
    ~VKSwapChain();
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    bool Recreate(const SwapChainParams& params, VKCommandBuffer* commands);
    bool Create(VKCommandBuffer* commands);
    // The Vulkan result; nothing is acquired (answer -1, index untouched)
    // while there are no images.
    int32_t AcquireNextImage(VkSemaphore semaphore, uint32_t* imageIndex, VKCommandBuffer* commands);
    int32_t Present(VkSemaphore waitSemaphore, uint32_t imageIndex);
    void Destroy();

    VKImage* GetImage(uint32_t index) const { return index < m_Images.size() ? m_Images[index] : nullptr; }
    uint32_t GetImageCount() const { return static_cast<uint32_t>(m_Images.size()); }
    bool HasImages() const { return !m_Images.empty(); }
    uint32_t GetFormat() const { return m_Format; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    const SwapChainParams& GetParams() const { return m_Params; }
    VkSwapchainKHR GetHandle() const { return m_SwapChain; }
    VkSurfaceKHR GetSurface() const { return m_Surface; }
    // Creations since construction (the first one included).
    int32_t GetCreateCount() const { return m_CreateCount; }

private:
    bool CreateImages();

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    Mutex m_Mutex;
    VkSwapchainKHR m_SwapChain = nullptr;
    VkSurfaceKHR m_Surface = nullptr;
    dynamic_array<VKImage*> m_Images;
    uint32_t m_Format = 0;
    VkDevice m_Device;
    VkQueue m_PresentQueue;
    uint32_t m_QueueFamily;
    VkInstance m_Instance;
    VkPhysicalDevice m_PhysicalDevice;
    VKReleaseQueue* m_ReleaseQueue;
    VKImageManager* m_ImageManager;
    SwapChainParams m_Params;
    int32_t m_CreateCount = 0;
};
