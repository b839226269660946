/*
 * Tests the swap chain against a made-up window surface, so no X server or driver is needed.
 * FakeSurface puts local functions into the Vulkan entry point table; they answer from a FakeState
 * and count what they were asked, and the tests set the answers first and read the counts
 * afterwards. The functions reach that state through the global s_Fake, so one FakeSurface can be
 * alive at a time and it must outlive the queue, swap chain and executor that call into it. The
 * tests go from the choice of image count, format and present mode, through creation, failure,
 * recreation and teardown, to presenting on a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace
{
using namespace vkapi;

// What the fake surface answers and what the swap chain asked of it. The
// entry points of the table are replaced while a FakeSurface is alive.
struct FakeState
{
    // The members down to presentResult are answers that a test may change between calls; the
    // fakes read them afresh on each call.
    bool hasWindow = true;
    VkResult surfaceResult = VK_SUCCESS;
    VkResult swapChainResult = VK_SUCCESS;
    uint32_t imageCount = 3;
    VkSurfaceCapabilitiesKHR caps = {};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> modes;
    // Results of successive acquires, indexed by the acquires counter; calls past the end succeed.
    // Setting acquires back to 0 restarts the script.
    std::vector<VkResult> acquireResults;
    VkResult presentResult = VK_SUCCESS;
    // Observations.
    int surfacesMade = 0;
    int surfacesDestroyed = 0;
    int swapChainsMade = 0;
    int swapChainsDestroyed = 0;
    int viewsMade = 0;
    int viewsDestroyed = 0;
    int imagesDestroyed = 0;
    // Acquire runs on the test's thread, present on the submission thread.
    std::atomic<int> acquires{0};
    std::atomic<int> presents{0};
    // Number of threads now within acquire or present; overlaps counts the entries that found it
    // above zero.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> submits{0};
    int waits = 0;
    // A shallow copy: pointers in it may no longer be valid after the create call, so only its
    // plain values should be read.
    VkSwapchainCreateInfoKHR lastInfo = {};
    Window lastWindow = 0;
    // Source of made-up handles. It only grows, so a recreated object has a different handle from
    // its predecessor, and none is null.
    uintptr_t nextHandle = 0x1000;
};
// Set and cleared by FakeSurface. The entry points are plain C functions without a user pointer,
// so they find their state here.
FakeState* s_Fake = nullptr;

template<class T>
T NextHandle()
{
    return reinterpret_cast<T>(s_Fake->nextHandle++);
}

// Stands in for the window system. The display pointer is made up and must not be dereferenced; 77
// is the window id that the creation test expects to reach the surface call.
bool NativeWindow(void*, void** display, uint64_t* window)
{
    if (!s_Fake->hasWindow)
        return false;
    *display = reinterpret_cast<void*>(0x30);
    *window = 77;
    return true;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSurface(VkInstance, const VkXlibSurfaceCreateInfoKHR* info,
                                             const VkAllocationCallbacks*, VkSurfaceKHR* surface)
{
    // Recorded before the result is chosen, so a refused creation still shows which window was
    // asked for.
    s_Fake->lastWindow = info->window;
    if (s_Fake->surfaceResult != VK_SUCCESS)
        return s_Fake->surfaceResult;
    // Counts successes only, so made and destroyed can be compared directly: a refused surface
    // must not be destroyed later.
    ++s_Fake->surfacesMade;
    *surface = NextHandle<VkSurfaceKHR>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL DestroySurface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*)
{
    ++s_Fake->surfacesDestroyed;
}
VKAPI_ATTR VkResult VKAPI_CALL Capabilities(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* caps)
{
    *caps = s_Fake->caps;
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL Support(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported)
{
    *supported = VK_TRUE;
    return VK_SUCCESS;
}
// The two-call pattern of Vulkan's list queries: a null output asks for the number of items, a
// second call fetches them. The copy stops at the smaller of the caller's count and the list's
// size.
template<class T>
VkResult List(const std::vector<T>& items, uint32_t* count, T* out)
{
    if (out == nullptr)
    {
        *count = static_cast<uint32_t>(items.size());
        return VK_SUCCESS;
    }
    for (uint32_t i = 0; i < *count && i < items.size(); ++i)
        out[i] = items[i];
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL Formats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* out)
{
    return List(s_Fake->formats, count, out);
}
VKAPI_ATTR VkResult VKAPI_CALL Modes(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* out)
{
    return List(s_Fake->modes, count, out);
}
VKAPI_ATTR VkResult VKAPI_CALL CreateSwapChain(VkDevice, const VkSwapchainCreateInfoKHR* info,
                                               const VkAllocationCallbacks*, VkSwapchainKHR* swapChain)
{
    // Kept even when creation is refused; the counter below goes up for successes only.
    s_Fake->lastInfo = *info;
    if (s_Fake->swapChainResult != VK_SUCCESS)
        return s_Fake->swapChainResult;
    ++s_Fake->swapChainsMade;
    *swapChain = NextHandle<VkSwapchainKHR>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL DestroySwapChain(VkDevice, VkSwapchainKHR, const VkAllocationCallbacks*)
{
    ++s_Fake->swapChainsDestroyed;
}
// Each swap chain gets the same image handles, 0x9000 upwards, so a test can predict them.
// Recreation therefore shows in the swap chain's handle and not in those of its images.
VKAPI_ATTR VkResult VKAPI_CALL Images(VkDevice, VkSwapchainKHR, uint32_t* count, VkImage* out)
{
    if (out == nullptr)
    {
        *count = s_Fake->imageCount;
        return VK_SUCCESS;
    }
    for (uint32_t i = 0; i < *count; ++i)
        out[i] = reinterpret_cast<VkImage>(0x9000 + i);
    return VK_SUCCESS;
}
// Counts an entry that found the other of acquire and present running.
struct Inside
{
    Inside()
    {
        // fetch_add returns the value before the addition, so anything but 0 means the other call
        // is still running.
        if (s_Fake->inside.fetch_add(1) != 0)
            ++s_Fake->overlaps;
        // Stretches the call so that a missing lock would be likely to show as an overlap; without
        // the pause the two calls might rarely meet.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    ~Inside() { s_Fake->inside.fetch_sub(1); }
};
VKAPI_ATTR VkResult VKAPI_CALL Acquire(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t* index)
{
    // Declared first so that the whole body counts as inside; its destructor runs on return.
    Inside inside;
    // The old counter value is the position in the script: the first call takes entry 0. The index
    // is set to 1 even when the scripted result is an error.
    const size_t at = static_cast<size_t>(s_Fake->acquires++);
    *index = 1;
    return at < s_Fake->acquireResults.size() ? s_Fake->acquireResults[at] : VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL Present(VkQueue, const VkPresentInfoKHR*)
{
    Inside inside;
    ++s_Fake->presents;
    return s_Fake->presentResult;
}
// Has no Inside guard, because only acquire and present use the swap chain and have to be kept
// apart; a submission may run during an acquire.
VKAPI_ATTR VkResult VKAPI_CALL Submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence)
{
    ++s_Fake->submits;
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL CreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*, const VkAllocationCallbacks*,
                                               VkSemaphore* semaphore)
{
    *semaphore = NextHandle<VkSemaphore>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL DestroySemaphore(VkDevice, VkSemaphore, const VkAllocationCallbacks*) {}
VKAPI_ATTR VkResult VKAPI_CALL WaitIdle(VkDevice)
{
    // Lets a test see that the device was idled before a swap chain in use was replaced.
    ++s_Fake->waits;
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL CreateView(VkDevice, const VkImageViewCreateInfo*, const VkAllocationCallbacks*,
                                          VkImageView* view)
{
    ++s_Fake->viewsMade;
    *view = NextHandle<VkImageView>();
    return VK_SUCCESS;
}
VKAPI_ATTR void VKAPI_CALL DestroyView(VkDevice, VkImageView, const VkAllocationCallbacks*)
{
    ++s_Fake->viewsDestroyed;
}
VKAPI_ATTR void VKAPI_CALL DestroyImage(VkDevice, VkImage, const VkAllocationCallbacks*)
{
    // Expected to stay at 0: swap chain images belong to the swap chain and must not go through
    // vkDestroyImage.
    ++s_Fake->imagesDestroyed;
}

// Replaces the entry points and the window hook for its lifetime; the
// context's handles are fake ones that only the fakes see.
class FakeSurface
{
public:
    FakeSurface()
    {
        // Must come before the entry points are replaced, since each fake reads s_Fake without
        // checking it.
        s_Fake = &state;
        state.caps.minImageCount = 2;
        state.caps.maxImageCount = 8;
        // Differs from the 640 x 480 that Params asks for, so a test can tell which of the two
        // sizes was used.
        state.caps.currentExtent = {300, 200};
        state.caps.supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        state.caps.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        state.caps.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        state.caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        state.formats = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                         {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
        // With both modes listed, creation is expected to pick mailbox although Params asks for a
        // vSync count of 1.
        state.modes = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
        Swap();
        GfxDeviceHooks hooks = {};
        hooks.getNativeXWindow = &NativeWindow;
        SetGfxDeviceHooks(&hooks);
        // Small distinct numbers in place of handles. They would crash a real driver, so an entry
        // point that is newly used by the swap chain needs a fake in Swap as well.
        context.instance = reinterpret_cast<VkInstance>(0x10);
        context.physicalDevice = reinterpret_cast<VkPhysicalDevice>(0x11);
        context.device = reinterpret_cast<VkDevice>(0x12);
        context.presentQueue = reinterpret_cast<VkQueue>(0x13);
        context.queueFamilyIndex = 0;
    }
    ~FakeSurface()
    {
        // Puts the saved entry points back before s_Fake is cleared, so no fake can be reached
        // without a state. Locals declared after the FakeSurface are destroyed before it, so their
        // teardown still runs on the fakes.
        Swap();
        SetGfxDeviceHooks(nullptr);
        s_Fake = nullptr;
    }
    SwapChainParams Params(uint32_t vSync = 1) const
    {
        SwapChainParams params = {};
        params.window = reinterpret_cast<void*>(0x50);
        params.width = 640;
        params.height = 480;
        params.vSyncCount = vSync;
        params.samples = 1;
        return params;
    }

    FakeState state;
    VKContext context;

private:
    // Both arguments must have the same type, so each saved member is declared with the exact type
    // of its slot in the table.
    template<class F>
    static void Exchange(F& slot, F& saved)
    {
        F held = slot;
        slot = saved;
        saved = held;
    }
    // Its own inverse: the first call installs the fakes and leaves the previous entries in the
    // members, the second puts them back. It must therefore run an even number of times. A slot
    // added here needs a member that starts out as its fake.
    void Swap()
    {
        Exchange(vkCreateXlibSurfaceKHR, m_CreateSurface);
        Exchange(vkDestroySurfaceKHR, m_DestroySurface);
        Exchange(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, m_Capabilities);
        Exchange(vkGetPhysicalDeviceSurfaceSupportKHR, m_Support);
        Exchange(vkGetPhysicalDeviceSurfaceFormatsKHR, m_Formats);
        Exchange(vkGetPhysicalDeviceSurfacePresentModesKHR, m_Modes);
        Exchange(vkCreateSwapchainKHR, m_CreateSwapChain);
        Exchange(vkDestroySwapchainKHR, m_DestroySwapChain);
        Exchange(vkGetSwapchainImagesKHR, m_Images);
        Exchange(vkAcquireNextImageKHR, m_Acquire);
        Exchange(vkQueuePresentKHR, m_Present);
        Exchange(vkDeviceWaitIdle, m_WaitIdle);
        Exchange(vkCreateImageView, m_CreateView);
        Exchange(vkDestroyImageView, m_DestroyView);
        Exchange(vkDestroyImage, m_DestroyImage);
        Exchange(vkQueueSubmit, m_Submit);
        Exchange(vkCreateSemaphore, m_CreateSemaphore);
        Exchange(vkDestroySemaphore, m_DestroySemaphore);
    }
    // Untyped, unlike the others, because it has to match its slot for Exchange; the caller casts
    // it back to the Xlib signature before the call.
    PFN_vkVoidFunction m_CreateSurface = reinterpret_cast<PFN_vkVoidFunction>(&CreateSurface);
    PFN_vkDestroySurfaceKHR m_DestroySurface = &DestroySurface;
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR m_Capabilities = &Capabilities;
    PFN_vkGetPhysicalDeviceSurfaceSupportKHR m_Support = &Support;
    PFN_vkGetPhysicalDeviceSurfaceFormatsKHR m_Formats = &Formats;
    PFN_vkGetPhysicalDeviceSurfacePresentModesKHR m_Modes = &Modes;
    PFN_vkCreateSwapchainKHR m_CreateSwapChain = &CreateSwapChain;
    PFN_vkDestroySwapchainKHR m_DestroySwapChain = &DestroySwapChain;
    PFN_vkGetSwapchainImagesKHR m_Images = &Images;
    PFN_vkAcquireNextImageKHR m_Acquire = &Acquire;
    PFN_vkQueuePresentKHR m_Present = &Present;
    PFN_vkDeviceWaitIdle m_WaitIdle = &WaitIdle;
    PFN_vkCreateImageView m_CreateView = &CreateView;
    PFN_vkDestroyImageView m_DestroyView = &DestroyView;
    PFN_vkDestroyImage m_DestroyImage = &DestroyImage;
    PFN_vkQueueSubmit m_Submit = &Submit;
    PFN_vkCreateSemaphore m_CreateSemaphore = &CreateSemaphore;
    PFN_vkDestroySemaphore m_DestroySemaphore = &DestroySemaphore;
};

// The colour space hook is a plain function pointer and can capture nothing, so the setting is a
// global that LinearSetting returns.
bool s_Linear = false;
bool LinearSetting()
{
    return s_Linear;
}

// Counts the engine's own destruction events, apart from the Vulkan calls counted in FakeState.
struct EventCounter : VKResourceListener
{
    void OnImageDestroyed(uint64_t) override { ++images; }
    void OnImageViewDestroyed(uint64_t) override { ++views; }
    int images = 0;
    int views = 0;
};
} // namespace

TEST(VulkanSwapChainChoice, ImageCountFormatAndPresentModeFollowTheSurface)
{
    // Each row is minimum, maximum and expected count. A maximum of 0 means no limit in Vulkan,
    // and the minimum is then taken. Otherwise the aim is 3 held within the range: 2..8 gives 3,
    // 2..2 gives 2 and 4..8 gives 4.
    const uint32_t counts[][3] = {{2, 0, 2}, {1, 0, 1}, {2, 2, 2}, {2, 8, 3}, {4, 8, 4}, {1, 3, 3}};
    for (const auto& item : counts)
        EXPECT_EQ(ChooseSwapChainImageCount(item[0], item[1]), item[2]) << item[0] << ".." << item[1];

    FakeSurface fake;
    // These hooks have no window function, unlike those set by FakeSurface; this test calls only
    // the choosing functions and makes no surface.
    GfxDeviceHooks hooks = {};
    hooks.isLinearColorSpace = &LinearSetting;
    SetGfxDeviceHooks(&hooks);
    struct FormatCase
    {
        std::vector<VkFormat> listed;
        bool linear;
        uint32_t chosen;
    };
    // Linear wants an sRGB format and gamma a UNORM one. In the third row gamma finds no UNORM
    // format and gets the first listed; in the last, linear passes over the float format for the
    // sRGB one behind it.
    const FormatCase formats[] = {
        {{VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB}, true, VK_FORMAT_B8G8R8A8_SRGB},
        {{VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB}, false, VK_FORMAT_B8G8R8A8_UNORM},
        {{VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_A8B8G8R8_SRGB_PACK32}, false, VK_FORMAT_B8G8R8A8_SRGB},
        {{VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_A8B8G8R8_SRGB_PACK32}, true, VK_FORMAT_A8B8G8R8_SRGB_PACK32},
    };
    for (const FormatCase& item : formats)
    {
        fake.state.formats.clear();
        for (VkFormat format : item.listed)
            fake.state.formats.push_back({format, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR});
        s_Linear = item.linear;
        // Null handles will do, as the fake format query ignores them and answers from the list.
        EXPECT_EQ(ChooseSurfaceFormat(nullptr, nullptr).format, item.chosen) << item.linear;
    }
    // The flag is global, so it must not stay set for tests that run later in the same process.
    s_Linear = false;

    struct ModeCase
    {
        std::vector<VkPresentModeKHR> supported;
        uint32_t vSync;
        const char* printed;
    };
    // The printed numbers are VkPresentModeKHR values: 0 immediate, 1 mailbox, 2 FIFO. Mailbox
    // wins wherever it is listed, even with a vSync count of 1. Immediate is taken when mailbox is
    // missing and the count is 0. An empty list gives FIFO, the mode Vulkan requires of every
    // surface.
    const ModeCase modes[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, 0, "Using present mode 1\n"},
        {{VK_PRESENT_MODE_FIFO_KHR}, 1, "Using present mode 2\n"},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         1,
         "Using present mode 1\n"},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         0,
         "Using present mode 0\n"},
        {{}, 0, "Using present mode 2\n"},
    };
    for (const ModeCase& item : modes)
    {
        fake.state.modes = item.supported;
        // The choice is read from the printed line, so its wording is part of what is tested.
        // Googletest allows one capture of stdout at a time, so each one is ended before the next
        // begins.
        testing::internal::CaptureStdout();
        ChooseVulkanPresentMode(nullptr, nullptr, item.vSync);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), item.printed);
    }
}

TEST(VulkanSwapChainFake, CreateMakesBorrowedImagesOfTheSurfaceExtent)
{
    FakeSurface fake;
    // Declared before the swap chain, which holds a pointer to it, and so destroyed after it.
    VKReleaseQueue queue(fake.context.device);
    VKSwapChain chain(&fake.context, &queue, nullptr);
    EXPECT_FALSE(chain.HasImages());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.state.lastWindow, 77u);
    // The surface's extent, not the requested size.
    EXPECT_EQ(chain.GetWidth(), 300u);
    EXPECT_EQ(chain.GetHeight(), 200u);
    // The requested size is kept in the parameters although the images have another one.
    EXPECT_EQ(chain.GetParams().width, 640);
    const VkSwapchainCreateInfoKHR& info = fake.state.lastInfo;
    // The surface allows 2 to 8 images, so the preferred 3 is requested.
    EXPECT_EQ(info.minImageCount, 3u);
    // Transfer source (0x1), transfer destination (0x2) and colour attachment (0x10).
    EXPECT_EQ(info.imageUsage, 0x13u);
    EXPECT_EQ(info.imageExtent.width, 300u);
    EXPECT_EQ(info.preTransform, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
    EXPECT_EQ(info.compositeAlpha, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    EXPECT_EQ(info.presentMode, VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(info.clipped, VK_TRUE);
    // A first creation has no earlier swap chain to hand over.
    EXPECT_EQ(info.oldSwapchain, VK_NULL_HANDLE);
    ASSERT_EQ(chain.GetImageCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const VKImage* image = chain.GetImage(i);
        EXPECT_EQ(image->image, reinterpret_cast<VkImage>(0x9000 + i));
        EXPECT_EQ(image->usage, 0x13u);
        EXPECT_EQ(image->format, static_cast<uint32_t>(VK_FORMAT_B8G8R8A8_UNORM));
        EXPECT_EQ(image->extent.width, 300u);
        // Layout 0 is VK_IMAGE_LAYOUT_UNDEFINED, the state of a new image before its first
        // transition.
        EXPECT_EQ(image->layout, 0u);
        EXPECT_NE(image->mainView, VK_NULL_HANDLE);
    }
    // Three images have the indices 0 to 2; one past the end gives null instead of reading outside
    // the array.
    EXPECT_EQ(chain.GetImage(3), nullptr);

    // Without TRANSFER_SRC among the surface's usages, and without an
    // identity transform or opaque alpha.
    fake.state.caps.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    fake.state.caps.supportedTransforms = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    fake.state.caps.currentTransform = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    fake.state.caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));
    testing::internal::GetCapturedStdout();
    // The same usage as before without the transfer source bit: 0x13 - 0x1.
    EXPECT_EQ(fake.state.lastInfo.imageUsage, 0x12u);
    EXPECT_EQ(fake.state.lastInfo.preTransform, VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR);
    EXPECT_EQ(fake.state.lastInfo.compositeAlpha, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    // The first creation went whole: surface, swap chain and views.
    EXPECT_EQ(fake.state.surfacesDestroyed, 1);
    EXPECT_EQ(fake.state.swapChainsDestroyed, 1);
    // One view for each of the three old images; those of the second creation are still alive
    // here.
    EXPECT_EQ(fake.state.viewsDestroyed, 3);
}

TEST(VulkanSwapChainFake, CreateStopsAtTheFirstFailureAndNothingIsAcquiredOrPresented)
{
    struct Case
    {
        const char* name;
        bool hasWindow;
        VkResult surface;
        VkResult swapChain;
        uint32_t images;
        uint32_t width;
        int surfaces;
        int swapChains;
    };
    // Rows follow the order of creation, each failing one step later. The last two numbers are the
    // surfaces and swap chains made by then: a window without area is noticed after the surface
    // exists but before a swap chain is requested.
    const Case cases[] = {
        {"no window", false, VK_SUCCESS, VK_SUCCESS, 3, 300, 0, 0},
        {"surface refused", true, VK_ERROR_INITIALIZATION_FAILED, VK_SUCCESS, 3, 300, 0, 0},
        {"window without area", true, VK_SUCCESS, VK_SUCCESS, 3, 0, 1, 0},
        {"swap chain refused", true, VK_SUCCESS, VK_ERROR_OUT_OF_DEVICE_MEMORY, 3, 300, 1, 0},
        {"no images", true, VK_SUCCESS, VK_SUCCESS, 0, 300, 1, 1},
    };
    for (const Case& item : cases)
    {
        // A new fake for each row, so the counters start at zero.
        FakeSurface fake;
        fake.state.hasWindow = item.hasWindow;
        fake.state.surfaceResult = item.surface;
        fake.state.swapChainResult = item.swapChain;
        fake.state.imageCount = item.images;
        fake.state.caps.currentExtent = {item.width, item.width};
        VKReleaseQueue queue(fake.context.device);
        {
            VKSwapChain chain(&fake.context, &queue, nullptr);
            testing::internal::CaptureStdout();
            EXPECT_FALSE(chain.Recreate(fake.Params(), nullptr)) << item.name;
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(chain.HasImages()) << item.name;
            EXPECT_EQ(fake.state.surfacesMade, item.surfaces) << item.name;
            EXPECT_EQ(fake.state.swapChainsMade, item.swapChains) << item.name;
            // A value no image has, so the check below shows that a failed acquire leaves the
            // caller's index alone.
            uint32_t index = 99;
            // Vulkan's error codes are negative while codes such as VK_SUBOPTIMAL_KHR are
            // positive, so below zero means a real failure.
            EXPECT_LT(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), 0);
            EXPECT_EQ(index, 99u) << item.name;
            EXPECT_LT(chain.Present(reinterpret_cast<VkSemaphore>(0x70), 0), 0);
            EXPECT_EQ(fake.state.acquires, 0) << item.name;
            EXPECT_EQ(fake.state.presents, 0) << item.name;
        }
        // What was made is released with the swap chain.
        EXPECT_EQ(fake.state.surfacesDestroyed, item.surfaces) << item.name;
        // In the rows where nothing was made this expects 0, so a refused object is not destroyed
        // either.
        EXPECT_EQ(fake.state.swapChainsDestroyed, item.swapChains) << item.name;
    }
}

TEST(VulkanSwapChainFake, OutOfDateAcquireRecreatesWhilePresentOnlyReports)
{
    FakeSurface fake;
    VKReleaseQueue queue(fake.context.device);
    VKSwapChain chain(&fake.context, &queue, nullptr);
    // This capture stays open until the present near the end, so no other may be started in
    // between.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));
    const VkSwapchainKHR first = chain.GetHandle();
    fake.state.caps.currentExtent = {500, 400};
    // The first acquire fails as out of date; after the recreation the second one succeeds.
    fake.state.acquireResults = {VK_ERROR_OUT_OF_DATE_KHR, VK_SUCCESS};
    uint32_t index = 0;
    EXPECT_EQ(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), VK_SUCCESS);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(fake.state.acquires, 2);
    // One wait in all: the first creation needed none, the recreation idled the device once.
    EXPECT_EQ(fake.state.waits, 1);
    EXPECT_EQ(chain.GetCreateCount(), 2);
    // Fake handles do not repeat, so a different one proves that a new swap chain was made.
    EXPECT_NE(chain.GetHandle(), first);
    EXPECT_EQ(chain.GetWidth(), 500u);
    EXPECT_EQ(fake.state.surfacesMade, 2);

    // A lost surface is made again; a window that went meanwhile leaves no
    // images and nothing more is acquired.
    fake.state.acquireResults = {VK_ERROR_SURFACE_LOST_KHR, VK_SUCCESS};
    fake.state.acquires = 0;
    EXPECT_EQ(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), VK_SUCCESS);
    EXPECT_EQ(chain.GetCreateCount(), 3);
    fake.state.acquireResults = {VK_ERROR_SURFACE_LOST_KHR};
    // Back to the start of the new script; otherwise the counter would already be past its only
    // entry and the acquire would succeed.
    fake.state.acquires = 0;
    fake.state.hasWindow = false;
    EXPECT_LT(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), 0);
    EXPECT_EQ(fake.state.acquires, 1);
    EXPECT_FALSE(chain.HasImages());
    // The counter goes up for the failed attempt too, so it counts creations tried and not swap
    // chains made.
    EXPECT_EQ(chain.GetCreateCount(), 4);
    EXPECT_LT(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), 0);
    // Still 1: without images the call fails before it reaches the driver.
    EXPECT_EQ(fake.state.acquires, 1);
    fake.state.hasWindow = true;
    ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));

    // Suboptimal is accepted as it is.
    fake.state.acquireResults = {VK_SUBOPTIMAL_KHR};
    fake.state.acquires = 0;
    EXPECT_EQ(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), VK_SUBOPTIMAL_KHR);
    // The explicit Recreate above was the fifth creation; the suboptimal result added none.
    EXPECT_EQ(chain.GetCreateCount(), 5);

    fake.state.presentResult = VK_ERROR_OUT_OF_DATE_KHR;
    EXPECT_EQ(chain.Present(reinterpret_cast<VkSemaphore>(0x71), 1), VK_ERROR_OUT_OF_DATE_KHR);
    const std::string printed = testing::internal::GetCapturedStdout();
    // A search and not a comparison, as the capture also holds the lines printed by the earlier
    // creations.
    EXPECT_NE(printed.find("Vulkan error VK_ERROR_OUT_OF_DATE_KHR (-1000001004)"), std::string::npos) << printed;
    EXPECT_EQ(fake.state.presents, 1);
    // Present leaves the swap chain as it is; in this test recreation comes from an acquire or an
    // explicit Recreate.
    EXPECT_EQ(chain.GetCreateCount(), 5);
    // An index outside the images is never handed to the driver.
    EXPECT_LT(chain.Present(reinterpret_cast<VkSemaphore>(0x71), 3), 0);
    EXPECT_EQ(fake.state.presents, 1);
}

TEST(VulkanSwapChainFake, DestroyNeverDestroysTheSwapChainsImages)
{
    FakeSurface fake;
    VKReleaseQueue queue(fake.context.device);
    EventCounter events;
    // The listener is a local, so it must be unregistered before the test returns. Each event kind
    // is one bit of the mask.
    VKResourceListeners::Register(&events, (1u << kVKEventImageDestroyed) | (1u << kVKEventImageViewDestroyed));
    {
        VKSwapChain chain(&fake.context, &queue, nullptr);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));
        testing::internal::GetCapturedStdout();
        // The destructor runs after this at the end of the block, so the counts of 1 below also
        // show that a second teardown destroys nothing twice.
        chain.Destroy();
        EXPECT_FALSE(chain.HasImages());
        EXPECT_EQ(chain.GetHandle(), VK_NULL_HANDLE);
        EXPECT_EQ(chain.GetSurface(), VK_NULL_HANDLE);
    }
    // Done after the swap chain is gone, so events raised by its destructor would be counted as
    // well.
    VKResourceListeners::Unregister(&events);
    EXPECT_EQ(fake.state.imagesDestroyed, 0);
    EXPECT_EQ(events.images, 0);
    EXPECT_EQ(events.views, 3);
    EXPECT_EQ(fake.state.viewsDestroyed, fake.state.viewsMade);
    EXPECT_EQ(fake.state.swapChainsDestroyed, 1);
    EXPECT_EQ(fake.state.surfacesDestroyed, 1);
}

namespace
{
// Adapter for the executor's callback: the untyped pointer must be the VKSwapChain given to
// SetPresentFunction. The result of the present is dropped here.
void PresentThrough(void* chain, VkSemaphore semaphore, uint32_t index)
{
    static_cast<VKSwapChain*>(chain)->Present(semaphore, index);
}
} // namespace

// With graphics jobs the submission thread presents while the device thread
// acquires the next image: the swap chain's lock keeps the two apart, and
// every frame's present runs after its submission, in order.
TEST(VulkanSwapChainThreads, PresentsOnTheSubmissionThreadNeverOverlapAnAcquire)
{
    // The submission thread reads s_Fake without a lock. That works because it is set before the
    // executor exists and cleared after the executor is destroyed.
    FakeSurface fake;
    VKReleaseQueue queue(fake.context.device);
    VKSwapChain chain(&fake.context, &queue, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(chain.Recreate(fake.Params(), nullptr));
    testing::internal::GetCapturedStdout();
    constexpr int kFrames = 200;
    {
        VKTaskExecutor executor(nullptr, &fake.context, kVKExecutorThreaded);
        // Set before Start, so the callback is in place before any frame is submitted.
        executor.SetPresentFunction(&PresentThrough, &chain);
        executor.Start();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            uint32_t index = 0;
            // From the second frame on, this can run while an earlier frame's present is still
            // waiting or under way on the other thread, which is the meeting the test is after.
            EXPECT_EQ(chain.AcquireNextImage(reinterpret_cast<VkSemaphore>(0x70), &index, nullptr), VK_SUCCESS);
            executor.SetAcquiredImage(index, reinterpret_cast<VkSemaphore>(0x70));
            executor.SubmitAndPresent(&chain, index, VK_NULL_HANDLE);
        }
        // Waits until the queued frames are done; without it the count on the next line could
        // still be short of 200.
        executor.Sync();
        EXPECT_EQ(fake.state.presents.load(), kFrames);
        executor.Stop();
    }
    EXPECT_EQ(fake.state.acquires.load(), kFrames);
    // One submission for each frame, even though no commands were recorded.
    EXPECT_EQ(fake.state.submits.load(), kFrames);
    // Would be above zero if an acquire and a present had been inside the fakes together.
    EXPECT_EQ(fake.state.overlaps.load(), 0);
}
