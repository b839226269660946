// The kit's flip-model swap chain of a Direct3D 12 queue, over Vulkan on the
// device's own instance. The back buffers are the kit's R8G8B8A8 images,
// made into resources by vkd3d (their present state maps to the copy-source
// layout, so a buffer the caller moved to PRESENT is ready to be read).
//
// With a window system (the window shows as an X window) the swap chain
// keeps a Vulkan surface on that window and a B8G8R8A8 Vulkan swap chain
// with transfer-destination use: Present1 takes the queue from vkd3d,
// acquires an image, blits the current back buffer into it (stretched to
// the surface), presents and gives the queue back. IMMEDIATE presentation
// is used for sync interval 0 where the surface offers it, FIFO otherwise.
// Without one the object is headless: the buffers exist and can be drawn
// into and copied, and Present1 only counts.
//
// Every call is logged ("CreateSwapChain <w> <h> <buffers> <flags>
// <windowed|headless>", "Present1 <interval> <flags> <w>x<h>", "ResizeBuffers
// <count> <w> <h> <format>", "ResizeTarget <w> <h> <refresh>",
// "SetFullscreenState <0|1>") and any can be made to fail by its name.
//
// Threading: creation and the buffer calls on the main thread; Present1 on
// the caller's submission thread, under the queue vkd3d lends.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/DXGI/DxgiFactory.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowSystem.h"

#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#define VKD3D_WIN32_WCHAR
#define VKD3D_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#include <vkd3d.h>
#undef min
#undef max

#include "Kits/D3D12/KitObjects.h"

namespace d3d12kit
{
namespace
{
// Builds a swap chain for a kit command queue and shows its back buffers through Vulkan.
// MakeQueueSwapChain checks the queue and the request, constructs a KitSwapChain and calls Start,
// which loads the Vulkan calls, tries to get a surface and makes the buffers. Present1 shows the
// current buffer if there is a surface, then steps the index. The Vulkan swap chain is made lazily
// inside a present and remade when the recorded mode or extent no longer fits. One fence serves
// both acquiring and submitting, so each use must be waited for and reset before the next.
#define ORVEX_KIT_VK_INSTANCE(X)                                                                                   \
    X(vkGetDeviceProcAddr)                                                                                         \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                         \
    X(vkDestroySurfaceKHR)                                                                                         \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                        \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                                   \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                        \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)
// These are looked up through vkGetDeviceProcAddr, so the instance list, which holds that
// function, has to be loaded first. A name added to either list gets its slot and its lookup from
// the macros in VulkanCalls.
#define ORVEX_KIT_VK_DEVICE(X)                                                                                     \
    X(vkCreateImage)                                                                                               \
    X(vkDestroyImage)                                                                                              \
    X(vkGetImageMemoryRequirements)                                                                                \
    X(vkAllocateMemory)                                                                                            \
    X(vkFreeMemory)                                                                                                \
    X(vkBindImageMemory)                                                                                           \
    X(vkCreateCommandPool)                                                                                         \
    X(vkDestroyCommandPool)                                                                                        \
    X(vkAllocateCommandBuffers)                                                                                    \
    X(vkResetCommandBuffer)                                                                                        \
    X(vkBeginCommandBuffer)                                                                                        \
    X(vkEndCommandBuffer)                                                                                          \
    X(vkCmdPipelineBarrier)                                                                                        \
    X(vkCmdBlitImage)                                                                                              \
    X(vkQueueSubmit)                                                                                               \
    X(vkQueueWaitIdle)                                                                                             \
    X(vkCreateFence)                                                                                               \
    X(vkDestroyFence)                                                                                              \
    X(vkWaitForFences)                                                                                             \
    X(vkResetFences)                                                                                               \
    X(vkCreateSwapchainKHR)                                                                                        \
    X(vkDestroySwapchainKHR)                                                                                       \
    X(vkGetSwapchainImagesKHR)                                                                                     \
    X(vkAcquireNextImageKHR)                                                                                       \
    X(vkQueuePresentKHR)

// The Vulkan entry points the swap chain uses, as one function pointer per name in the two lists.
// A pointer stays null when the lookup fails, and CanPresent and WaitForQueue rely on that to tell
// what is available.
struct VulkanCalls
{
// Declares a member with the function's own name, so calls read as m_Vk.vkCreateImage(...).
#define ORVEX_KIT_VK_SLOT(name) PFN_##name name = nullptr;
    ORVEX_KIT_VK_INSTANCE(ORVEX_KIT_VK_SLOT)
    ORVEX_KIT_VK_DEVICE(ORVEX_KIT_VK_SLOT)
#undef ORVEX_KIT_VK_SLOT

    bool Load(VkInstance instance, VkDevice device)
    {
        // vkd3d's table supplies the loader function; the prototypes are switched off by
        // VK_NO_PROTOTYPES, so there are no global functions to call.
        PFN_vkGetInstanceProcAddr get = Vkd3d().vkGetInstanceProcAddr;
#define ORVEX_KIT_VK_LOAD_I(name) name = reinterpret_cast<PFN_##name>(get(instance, #name));
        ORVEX_KIT_VK_INSTANCE(ORVEX_KIT_VK_LOAD_I)
#undef ORVEX_KIT_VK_LOAD_I
        if (vkGetDeviceProcAddr == nullptr)
            return false;
// Device-level lookups give functions for this VkDevice, so the table must not be used with
// another one.
#define ORVEX_KIT_VK_LOAD_D(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name));
        ORVEX_KIT_VK_DEVICE(ORVEX_KIT_VK_LOAD_D)
#undef ORVEX_KIT_VK_LOAD_D
        // The images and the copy are needed always; the swap chain's calls
        // only with a window.
        return vkCreateImage != nullptr && vkDestroyImage != nullptr && vkGetImageMemoryRequirements != nullptr &&
               vkAllocateMemory != nullptr && vkFreeMemory != nullptr && vkBindImageMemory != nullptr &&
               vkGetPhysicalDeviceMemoryProperties != nullptr;
    }
    // Tells whether a window can be served at all. Start asks this before it creates a surface, so
    // a device lacking the surface or swap chain extensions ends up headless instead of failing.
    bool CanPresent() const
    {
        return vkDestroySurfaceKHR != nullptr && vkGetPhysicalDeviceSurfaceSupportKHR != nullptr &&
               vkGetPhysicalDeviceSurfaceCapabilitiesKHR != nullptr && vkGetPhysicalDeviceSurfaceFormatsKHR != nullptr &&
               vkGetPhysicalDeviceSurfacePresentModesKHR != nullptr && vkCreateSwapchainKHR != nullptr &&
               vkDestroySwapchainKHR != nullptr && vkGetSwapchainImagesKHR != nullptr &&
               vkAcquireNextImageKHR != nullptr && vkQueuePresentKHR != nullptr && vkCreateCommandPool != nullptr &&
               vkAllocateCommandBuffers != nullptr && vkCmdBlitImage != nullptr && vkCreateFence != nullptr;
    }
};

// The only buffer count accepted: creation refuses others, and ResizeBuffers takes this number or
// 0 for unchanged.
constexpr uint32_t kSwapChainBuffers = 3;

std::string Number(uint32_t value)
{
    return std::to_string(value);
}

// The swap chain object handed to the caller. It owns its images and their memory, the surface and
// the presenting objects, and holds references on the queue, the device and the shared instance
// until it is destroyed. A null m_Surface is what makes it headless.
class KitSwapChain : public dxgi::Object<d3d11::DxgiSwapChain3>
{
public:
    // Takes over the device reference the caller obtained from GetDevice, while the queue gets a
    // reference of its own. Nothing here can report failure, so a missing instance is left for
    // Start to find.
    KitSwapChain(KitCommandQueue* queue, ID3D12Device* device, const dxgi::SwapChainRequest& request)
        : Object("SwapChain"), m_Queue(queue), m_Device(device), m_Request(request)
    {
        m_Queue->AddRef();
        HRESULT ignored = S_OK;
        m_Instance = AcquireInstance(&ignored);
        m_Request.bufferCount = kSwapChainBuffers;
    }

    // The Vulkan side: the calls, the surface when the window shows, and the
    // buffers. False when the buffers cannot be made.
    bool Start()
    {
        // Returning early leaves the Vulkan pointers null; the destructor copes, since each
        // release step first checks that there is something to release.
        if (m_Instance == nullptr)
            return false;
        m_VkInstance = Vkd3d().vkd3d_instance_get_vk_instance(m_Instance);
        m_VkDevice = Vkd3d().vkd3d_get_vk_device(m_Device);
        m_PhysicalDevice = Vkd3d().vkd3d_get_vk_physical_device(m_Device);
        // The family is needed twice: to ask whether the surface can be presented to from this
        // queue, and to create the command pool whose buffers are submitted to it.
        m_QueueFamily = Vkd3d().vkd3d_get_vk_queue_family_index(m_Queue->GetInner());
        if (!m_Vk.Load(m_VkInstance, m_VkDevice))
            return false;
        void* display = nullptr;
        uint64_t window = 0;
        // Any part of this that fails leaves the chain headless and creation goes on; only the
        // buffers decide whether Start succeeds.
        if (m_Vk.CanPresent() && win32::GetNativeXWindow(m_Request.window, &display, &window) && display != nullptr)
        {
            m_Surface = reinterpret_cast<VkSurfaceKHR>(
                CreateXWindowSurface(m_VkInstance, Vkd3d().vkGetInstanceProcAddr, display, window));
            VkBool32 supported = VK_FALSE;
            // Vulkan requires presentation support for the exact pair of queue family and surface,
            // so a surface this queue cannot present to is dropped at once.
            if (m_Surface != VK_NULL_HANDLE &&
                (m_Vk.vkGetPhysicalDeviceSurfaceSupportKHR(m_PhysicalDevice, m_QueueFamily, m_Surface, &supported) !=
                     VK_SUCCESS ||
                 supported != VK_TRUE))
                DropSurface();
            // A pool or fence left over from a half-finished StartPresenting stays in its member,
            // and the destructor frees it.
            if (m_Surface != VK_NULL_HANDLE && !StartPresenting())
                DropSurface();
        }
        return MakeBuffers();
    }
    // May turn false only through DropSurface, which Start and the destructor call; a failed
    // present does not change it.
    bool IsWindowed() const { return m_Surface != VK_NULL_HANDLE; }

    d3d11::HResult GetBuffer(uint32_t index, const d3d11::InterfaceId& id, void** out) override
    {
        if (out == nullptr)
            return d3d12::kInvalidArg;
        *out = nullptr;
        // Also covers an empty buffer list, for which no index is valid.
        if (index >= m_Buffers.size())
            return d3d12::kDxgiInvalidCall;
        // QueryInterface gives the caller a reference of its own. ResizeBuffers refuses until it
        // is released again.
        return m_Buffers[index].resource->QueryInterface(id, out);
    }
    d3d11::HResult Present(uint32_t syncInterval, uint32_t flags) override
    {
        // Shares the path of Present1, so both are logged and failed under the name Present1.
        return Present1(syncInterval, flags, nullptr);
    }
    d3d11::HResult Present1(uint32_t syncInterval, uint32_t flags, const d3d11::PresentParameters*) override
    {
        LogCall("Present1 " + Number(syncInterval) + " " + Number(flags) + " " + Number(m_Request.width) + "x" +
                Number(m_Request.height));
        // An injected failure returns before anything moves: the index stays, so the same buffer
        // is current at the next call.
        if (HRESULT failure = InjectedFailure("Present1", nullptr))
            return failure;
        ++m_Presents;
        // The result of showing is not reported: the index advances and the call succeeds even
        // when the window could not be updated.
        if (IsWindowed())
            ShowBuffer(m_Index, syncInterval);
        // Steps round the buffers: with three, the index runs 0, 1, 2, 0.
        m_Index = (m_Index + 1) % static_cast<uint32_t>(m_Buffers.size());
        return d3d12::kOk;
    }
    d3d11::HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format,
                                 uint32_t flags) override
    {
        LogCall("ResizeBuffers " + Number(count) + " " + Number(width) + " " + Number(height) + " " + Number(format));
        if (HRESULT failure = InjectedFailure("ResizeBuffers", nullptr))
            return failure;
        // The system refuses while a buffer is held outside.
        for (const Buffer& buffer : m_Buffers)
        {
            // Release returns the remaining count, so the AddRef and Release pair reads it without
            // changing it. The chain itself holds one reference; 2 or more means a caller still
            // has the buffer.
            buffer.resource->AddRef();
            if (buffer.resource->Release() > 1)
                return d3d12::kDxgiInvalidCall;
        }
        // The checks stand before the first change to m_Request, so a refused resize leaves the
        // description and the buffers as they were.
        if (count != 0 && count != kSwapChainBuffers)
            return d3d12::kInvalidArg;
        // Zero keeps the present value: a call with width 0 and height 720 on a 1280 x 1080 chain
        // gives 1280 x 720.
        m_Request.width = width == 0 ? m_Request.width : width;
        m_Request.height = height == 0 ? m_Request.height : height;
        m_Request.format = format == 0 ? m_Request.format : format;
        m_Request.flags = flags;
        // The queue may still be drawing into or reading from the old images, so it has to be idle
        // before they are destroyed.
        WaitForQueue();
        ReleaseBuffers();
        // The surface stays, as the window is the same; the next present finds no Vulkan swap
        // chain and makes one.
        if (IsWindowed())
            DropSwapchain();
        // The new buffers start again from the first, whatever was current before.
        m_Index = 0;
        return MakeBuffers() ? d3d12::kOk : d3d12::kOutOfMemory;
    }
    d3d11::HResult ResizeTarget(const d3d11::SwapChainModeDesc* mode) override
    {
        if (mode == nullptr)
            return d3d12::kInvalidArg;
        LogCall("ResizeTarget " + Number(mode->width) + " " + Number(mode->height) + " " +
                Number(mode->refreshNumerator));
        if (HRESULT failure = InjectedFailure("ResizeTarget", nullptr))
            return failure;
        // Only recorded: neither the window nor the buffers change here. The refresh rate comes
        // back through GetDesc and GetFullscreenDesc.
        m_Target = *mode;
        return d3d12::kOk;
    }
    // Full screen is borderless: the window takes the pop-up style and gets
    // its own back when it leaves.
    d3d11::HResult SetFullscreenState(bool fullscreen, d3d11::DxgiOutput*) override
    {
        LogCall(std::string("SetFullscreenState ") + (fullscreen ? "1" : "0"));
        if (HRESULT failure = InjectedFailure("SetFullscreenState", nullptr))
            return failure;
        // Only a real change touches the window. A second call with true would otherwise save the
        // pop-up style as the windowed one, and leaving full screen could not restore the
        // original.
        if (fullscreen != m_Fullscreen && m_Request.window != nullptr)
        {
            int32_t error = 0;
            win32::WindowHandle window = static_cast<win32::WindowHandle>(m_Request.window);
            // SetWindowLongPtr returns the style it replaces, and that is what is kept for the way
            // back.
            if (fullscreen)
                m_WindowedStyle =
                    win32::SetWindowLongPtr(window, win32::kGwlStyle, win32::kWsPopup | win32::kWsVisible, &error);
            else
                win32::SetWindowLongPtr(window, win32::kGwlStyle, m_WindowedStyle, &error);
        }
        m_Fullscreen = fullscreen;
        return d3d12::kOk;
    }
    d3d11::HResult GetFullscreenState(bool* fullscreen, d3d11::DxgiOutput** output) override
    {
        if (fullscreen != nullptr)
            *fullscreen = m_Fullscreen;
        // No output is ever named, even in full screen; the pointer is cleared so the caller does
        // not read an old value.
        if (output != nullptr)
            *output = nullptr;
        return d3d12::kOk;
    }
    d3d11::HResult GetDesc(d3d11::SwapChainDesc* out) override
    {
        if (out == nullptr)
            return d3d12::kInvalidArg;
        *out = d3d11::SwapChainDesc();
        out->mode.width = m_Request.width;
        out->mode.height = m_Request.height;
        out->mode.format = m_Request.format;
        out->mode.refreshNumerator = m_Target.refreshNumerator;
        out->mode.refreshDenominator = m_Target.refreshDenominator;
        out->bufferUsage = m_Request.bufferUsage;
        // Counts the buffers that exist, not the number asked for.
        out->bufferCount = static_cast<uint32_t>(m_Buffers.size());
        out->window = m_Request.window;
        out->windowed = !m_Fullscreen;
        out->swapEffect = m_Request.swapEffect;
        out->flags = m_Request.flags;
        return d3d12::kOk;
    }
    d3d11::HResult GetFullscreenDesc(d3d11::SwapChainFullscreenDesc* out) override
    {
        if (out == nullptr)
            return d3d12::kInvalidArg;
        *out = d3d11::SwapChainFullscreenDesc();
        out->refreshNumerator = m_Target.refreshNumerator;
        out->refreshDenominator = m_Target.refreshDenominator;
        out->windowed = !m_Fullscreen;
        return d3d12::kOk;
    }
    uint32_t GetCurrentBackBufferIndex() override { return m_Index; }

protected:
    ~KitSwapChain() override
    {
        // The order matters: the queue goes idle before images, surface, fence and pool are
        // destroyed, and the device, queue and instance references go last because the earlier
        // steps still call through them.
        WaitForQueue();
        ReleaseBuffers();
        DropSurface();
        if (m_Fence != VK_NULL_HANDLE)
            m_Vk.vkDestroyFence(m_VkDevice, m_Fence, nullptr);
        if (m_Pool != VK_NULL_HANDLE)
            m_Vk.vkDestroyCommandPool(m_VkDevice, m_Pool, nullptr);
        // Gives back the reference that came from GetDevice in MakeQueueSwapChain.
        m_Device->Release();
        m_Queue->Release();
        if (m_Instance != nullptr)
            ReleaseInstance();
    }
    void* Find(const d3d11::InterfaceId& id) override
    {
        // Both ids get the same pointer, as the newer interface is used for the older one too.
        if (id == d3d11::kIidDxgiSwapChain || id == d3d11::kIidDxgiSwapChain3)
            return static_cast<d3d11::DxgiSwapChain3*>(this);
        return nullptr;
    }

private:
    // One back buffer: the image and memory the chain made itself, and the kit resource that
    // vkd3d's view of the image is wrapped in. Entries in m_Buffers have all three set.
    struct Buffer
    {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        KitResource* resource = nullptr;
    };

    // Picks the first device-local type the image allows, else the first allowed type of any kind,
    // else UINT32_MAX. With bits 1010 (types 1 and 3) and only type 3 device-local, type 1 is
    // remembered but 3 is returned.
    uint32_t MemoryType(uint32_t typeBits) const
    {
        VkPhysicalDeviceMemoryProperties properties = {};
        m_Vk.vkGetPhysicalDeviceMemoryProperties(m_PhysicalDevice, &properties);
        uint32_t any = UINT32_MAX;
        for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        {
            if ((typeBits & (1u << i)) == 0)
                continue;
            if ((properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0)
                return i;
            any = any == UINT32_MAX ? i : any;
        }
        return any;
    }

    // Appends the buffers one by one and stops at the first failure. The one in progress is freed
    // on the spot; those already appended stay in m_Buffers for ReleaseBuffers.
    bool MakeBuffers()
    {
        for (uint32_t i = 0; i < kSwapChainBuffers; ++i)
        {
            Buffer buffer;
            VkImageCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
            // Lets views use another format of the same class, such as the sRGB variant, on the
            // same image.
            info.flags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
            info.imageType = VK_IMAGE_TYPE_2D;
            // Fixed whatever format the request names; m_Request.format is only what GetDesc
            // reports.
            info.format = VK_FORMAT_R8G8B8A8_UNORM;
            info.extent = {m_Request.width, m_Request.height, 1};
            info.mipLevels = 1;
            info.arrayLayers = 1;
            info.samples = VK_SAMPLE_COUNT_1_BIT;
            info.tiling = VK_IMAGE_TILING_OPTIMAL;
            // Colour attachment for drawing, transfer source for the blit in ShowBuffer and for
            // copies out, transfer destination for copies in, sampled for reading in shaders.
            info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                         VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
            info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
            info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            if (m_Vk.vkCreateImage(m_VkDevice, &info, nullptr, &buffer.image) != VK_SUCCESS)
                return false;
            VkMemoryRequirements needs = {};
            m_Vk.vkGetImageMemoryRequirements(m_VkDevice, buffer.image, &needs);
            VkMemoryAllocateInfo allocation = {};
            allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
            allocation.allocationSize = needs.size;
            allocation.memoryTypeIndex = MemoryType(needs.memoryTypeBits);
            // The tests run in order, so nothing is allocated without a memory type and nothing is
            // bound without memory.
            if (allocation.memoryTypeIndex == UINT32_MAX ||
                m_Vk.vkAllocateMemory(m_VkDevice, &allocation, nullptr, &buffer.memory) != VK_SUCCESS ||
                m_Vk.vkBindImageMemory(m_VkDevice, buffer.image, buffer.memory, 0) != VK_SUCCESS)
            {
                FreeBuffer(buffer);
                return false;
            }
            vkd3d_image_resource_create_info resourceInfo = {};
            resourceInfo.type = VKD3D_STRUCTURE_TYPE_IMAGE_RESOURCE_CREATE_INFO;
            resourceInfo.vk_image = buffer.image;
            resourceInfo.desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            // The description given to vkd3d has to agree with the VkImage above, because vkd3d
            // works from this and does not query the image.
            resourceInfo.desc.Width = m_Request.width;
            resourceInfo.desc.Height = m_Request.height;
            resourceInfo.desc.DepthOrArraySize = 1;
            resourceInfo.desc.MipLevels = 1;
            resourceInfo.desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            resourceInfo.desc.SampleDesc.Count = 1;
            resourceInfo.desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
            resourceInfo.desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
            // The first flag has vkd3d bring the image out of its undefined layout at first use.
            // The second makes PRESENT stand for present_state, here the copy source, which is the
            // layout Blit expects the image to be in.
            resourceInfo.flags = VKD3D_RESOURCE_INITIAL_STATE_TRANSITION | VKD3D_RESOURCE_PRESENT_STATE_TRANSITION;
            resourceInfo.present_state = D3D12_RESOURCE_STATE_COPY_SOURCE;
            ID3D12Resource* resource = nullptr;
            if (FAILED(Vkd3d().vkd3d_create_image_resource(m_Device, &resourceInfo, &resource)) ||
                resource == nullptr)
            {
                FreeBuffer(buffer);
                return false;
            }
            buffer.resource = new KitResource(resource);
            m_Buffers.push_back(buffer);
        }
        return true;
    }
    // Works on a partly made buffer, skipping what is still null, and resets it so that a second
    // call does nothing. The resource goes first because it refers to the image, and the image
    // goes before the memory bound to it.
    void FreeBuffer(Buffer& buffer)
    {
        if (buffer.resource != nullptr)
            buffer.resource->Release();
        if (buffer.image != VK_NULL_HANDLE)
            m_Vk.vkDestroyImage(m_VkDevice, buffer.image, nullptr);
        if (buffer.memory != VK_NULL_HANDLE)
            m_Vk.vkFreeMemory(m_VkDevice, buffer.memory, nullptr);
        buffer = Buffer();
    }
    void ReleaseBuffers()
    {
        for (Buffer& buffer : m_Buffers)
            FreeBuffer(buffer);
        m_Buffers.clear();
    }
    // Nothing of the queue's work may still use what is released next.
    void WaitForQueue()
    {
        // Null when Load never ran or did not find the call, as in a chain whose Start failed
        // early.
        if (m_Vk.vkQueueWaitIdle == nullptr)
            return;
        // vkQueueWaitIdle needs the queue to itself, so it is borrowed from vkd3d for the wait.
        // Must not be called while the queue is already borrowed, as it is inside ShowBuffer.
        VkQueue queue = Vkd3d().vkd3d_acquire_vk_queue(m_Queue->GetInner());
        m_Vk.vkQueueWaitIdle(queue);
        Vkd3d().vkd3d_release_vk_queue(m_Queue->GetInner());
    }

    // Makes the objects that every present reuses: a command pool, one command buffer and one
    // fence. One set is enough because Blit waits for its own work before it returns.
    bool StartPresenting()
    {
        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Without this flag the single command buffer could not be reset on its own, which Blit
        // does at each present.
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = m_QueueFamily;
        if (m_Vk.vkCreateCommandPool(m_VkDevice, &pool, nullptr, &m_Pool) != VK_SUCCESS)
            return false;
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        // Created unsignalled, ready to be handed to the first acquire.
        VkFenceCreateInfo fence = {};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        return m_Vk.vkAllocateCommandBuffers(m_VkDevice, &allocate, &m_Commands) == VK_SUCCESS &&
               m_Vk.vkCreateFence(m_VkDevice, &fence, nullptr, &m_Fence) == VK_SUCCESS;
    }
    // `held`: the queue the caller already took from vkd3d (its lock is not
    // taken twice), or none.
    void DropSwapchain(VkQueue held = VK_NULL_HANDLE)
    {
        if (m_Swapchain == VK_NULL_HANDLE)
            return;
        if (held != VK_NULL_HANDLE)
            m_Vk.vkQueueWaitIdle(held);
        else
            WaitForQueue();
        // Reached only with the queue idle, so no blit or other queue work still uses the images.
        m_Vk.vkDestroySwapchainKHR(m_VkDevice, m_Swapchain, nullptr);
        m_Swapchain = VK_NULL_HANDLE;
        // These handles belong to the swap chain just destroyed and are not destroyed one by one.
        m_Images.clear();
    }
    void DropSurface()
    {
        // The swap chain must go before the surface it was created on.
        DropSwapchain();
        if (m_Surface != VK_NULL_HANDLE)
            m_Vk.vkDestroySurfaceKHR(m_VkInstance, m_Surface, nullptr);
        m_Surface = VK_NULL_HANDLE;
    }
    // The Vulkan swap chain for the sync interval (IMMEDIATE for 0 when
    // offered, else FIFO), made again when the mode or the surface changed;
    // the caller holds `queue`.
    bool EnsureSwapchain(VkQueue queue, uint32_t syncInterval)
    {
        // The usual two calls: the first asks for the number, the second fills the list.
        uint32_t count = 0;
        m_Vk.vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        m_Vk.vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &count, modes.data());
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        // FIFO is the one mode Vulkan guarantees, so it needs no search in the list.
        if (syncInterval == 0 && std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end())
            mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
        VkSurfaceCapabilitiesKHR caps = {};
        if (m_Vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &caps) != VK_SUCCESS)
            return false;
        VkExtent2D extent = caps.currentExtent;
        // UINT32_MAX means the surface takes its size from the swap chain, so the buffers' size is
        // used.
        if (extent.width == UINT32_MAX)
            extent = {m_Request.width, m_Request.height};
        // The common case, with nothing to remake. Switching the sync interval between 0 and 1
        // changes the mode where IMMEDIATE is offered and so leads to a new swap chain.
        if (m_Swapchain != VK_NULL_HANDLE && mode == m_Mode && extent.width == m_Extent.width &&
            extent.height == m_Extent.height)
            return true;
        // Vulkan allows no swap chain without area, so nothing is shown while the surface has
        // none.
        if (extent.width == 0 || extent.height == 0)
            return false;
        uint32_t formatCount = 0;
        m_Vk.vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(formatCount);
        m_Vk.vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, formats.data());
        if (formats.empty())
            return false;
        // Falls back on the first format offered when B8G8R8A8 is missing; the blit converts
        // between formats either way.
        VkSurfaceFormatKHR format = formats[0];
        for (const VkSurfaceFormatKHR& offered : formats)
            if (offered.format == VK_FORMAT_B8G8R8A8_UNORM)
                format = offered;
        // At least two images, within the surface's limits; a maximum of 0 means no limit. Minimum
        // 1 and no maximum give 2, minimum 3 and maximum 8 give 3.
        uint32_t images = std::max(caps.minImageCount, 2u);
        if (caps.maxImageCount != 0)
            images = std::min(images, caps.maxImageCount);
        VkSwapchainCreateInfoKHR info = {};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = m_Surface;
        info.minImageCount = images;
        info.imageFormat = format.format;
        info.imageColorSpace = format.colorSpace;
        info.imageExtent = extent;
        info.imageArrayLayers = 1;
        // The images are only blitted into, never drawn to.
        info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        // Naming the old swap chain lets the new one take over the surface while the old still
        // exists. The old one is retired by this even if creation fails, which is why it is
        // dropped before the result is looked at.
        info.oldSwapchain = m_Swapchain;
        VkSwapchainKHR made = VK_NULL_HANDLE;
        const VkResult result = m_Vk.vkCreateSwapchainKHR(m_VkDevice, &info, nullptr, &made);
        // Passes the queue along, since the caller has it borrowed. This also clears m_Swapchain
        // and m_Images, so it has to come before the new values are stored.
        DropSwapchain(queue);
        if (result != VK_SUCCESS)
            return false;
        m_Swapchain = made;
        m_Mode = mode;
        // The size the images really have; Blit stretches to it, and later calls compare against
        // it.
        m_Extent = extent;
        uint32_t imageCount = 0;
        m_Vk.vkGetSwapchainImagesKHR(m_VkDevice, m_Swapchain, &imageCount, nullptr);
        m_Images.resize(imageCount);
        m_Vk.vkGetSwapchainImagesKHR(m_VkDevice, m_Swapchain, &imageCount, m_Images.data());
        return imageCount != 0;
    }
    // Blocks until the fence is signalled and resets it for the next use. Call it only after an
    // acquire or a submit that succeeded with this fence: with nothing pending the endless wait
    // would not return.
    bool WaitForFence()
    {
        const bool reached = m_Vk.vkWaitForFences(m_VkDevice, 1, &m_Fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
        m_Vk.vkResetFences(m_VkDevice, 1, &m_Fence);
        return reached;
    }
    // A barrier for the single mip and layer of a colour image. It changes layout and access but
    // not the owning queue family, as all the work runs on one family.
    static VkImageMemoryBarrier Barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags before,
                                        VkAccessFlags after)
    {
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = before;
        barrier.dstAccessMask = after;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        return barrier;
    }
    // Back buffer `index` into the window: a failure shows nothing this
    // time (an out-of-date swap chain is made again at the next present).
    void ShowBuffer(uint32_t index, uint32_t syncInterval)
    {
        // The queue stays borrowed from here to the end of the method, so vkd3d submits nothing
        // between the blit and the present. Each path has to reach the release at the bottom.
        ID3D12CommandQueue* inner = m_Queue->GetInner();
        VkQueue queue = Vkd3d().vkd3d_acquire_vk_queue(inner);
        uint32_t image = 0;
        if (EnsureSwapchain(queue, syncInterval))
        {
            // Acquires with the fence and no semaphore: the CPU waits for the image to be free,
            // and the blit can then be submitted without a wait.
            VkResult acquired =
                m_Vk.vkAcquireNextImageKHR(m_VkDevice, m_Swapchain, UINT64_MAX, VK_NULL_HANDLE, m_Fence, &image);
            // A suboptimal image is still usable and its fence is still signalled, so it is shown
            // as normal.
            if (acquired == VK_SUCCESS || acquired == VK_SUBOPTIMAL_KHR)
            {
                // The first wait is for the acquire and resets the fence, which Blit then submits
                // with again. Swapping the two would submit a fence that is still in use.
                if (WaitForFence() && Blit(queue, m_Buffers[index].image, m_Images[image]))
                {
                    // No wait semaphore is given, because Blit returns only once its work has
                    // finished.
                    VkPresentInfoKHR present = {};
                    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
                    present.swapchainCount = 1;
                    present.pSwapchains = &m_Swapchain;
                    present.pImageIndices = &image;
                    if (m_Vk.vkQueuePresentKHR(queue, &present) == VK_ERROR_OUT_OF_DATE_KHR)
                        m_Extent = {0, 0};
                }
            }
            else if (acquired == VK_ERROR_OUT_OF_DATE_KHR)
                m_Extent = {0, 0};
        }
        Vkd3d().vkd3d_release_vk_queue(inner);
    }
    // Records, submits and waits for one stretched copy. The source must already be in the
    // copy-source layout, which is how a buffer left in PRESENT arrives.
    bool Blit(VkQueue queue, VkImage source, VkImage target)
    {
        // The buffer is free to reset because the previous call waited for its fence.
        m_Vk.vkResetCommandBuffer(m_Commands, 0);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        if (m_Vk.vkBeginCommandBuffer(m_Commands, &begin) != VK_SUCCESS)
            return false;
        // The source keeps its layout and only has earlier writes made visible to the read. The
        // target comes from UNDEFINED, which discards its old contents; that is fine, as the blit
        // covers all of it.
        const VkImageMemoryBarrier before[2] = {
            Barrier(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
            Barrier(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT)};
        // Waits for all earlier stages, since the caller may have written the back buffer by
        // drawing, copying or otherwise.
        m_Vk.vkCmdPipelineBarrier(m_Commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                  nullptr, 0, nullptr, 2, before);
        VkImageBlit region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // Offset 0 stays zero from the initialiser, so both regions are whole images: a 1280 x 720
        // buffer fills a 1920 x 1080 window, without keeping the aspect ratio.
        region.srcOffsets[1] = {static_cast<int32_t>(m_Request.width), static_cast<int32_t>(m_Request.height), 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstOffsets[1] = {static_cast<int32_t>(m_Extent.width), static_cast<int32_t>(m_Extent.height), 1};
        // A blit and not a copy, because only a blit scales and converts from R8G8B8A8 to the
        // surface's format.
        m_Vk.vkCmdBlitImage(m_Commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
        // The image has to be in the present layout before it is handed to vkQueuePresentKHR. No
        // later access is named, as the presentation engine does its own reading.
        const VkImageMemoryBarrier after = Barrier(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT, 0);
        m_Vk.vkCmdPipelineBarrier(m_Commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0,
                                  0, nullptr, 0, nullptr, 1, &after);
        if (m_Vk.vkEndCommandBuffer(m_Commands) != VK_SUCCESS)
            return false;
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &m_Commands;
        // The wait runs only when the submit succeeded, because only then will the fence be
        // signalled.
        return m_Vk.vkQueueSubmit(queue, 1, &submit, m_Fence) == VK_SUCCESS && WaitForFence();
    }

    KitCommandQueue* m_Queue;
    ID3D12Device* m_Device;
    // The request as it stands now: ResizeBuffers updates size, format and flags.
    dxgi::SwapChainRequest m_Request;
    d3d11::SwapChainModeDesc m_Target;
    vkd3d_instance* m_Instance = nullptr;
    VkInstance m_VkInstance = VK_NULL_HANDLE;
    VkDevice m_VkDevice = VK_NULL_HANDLE;
    VkPhysicalDevice m_PhysicalDevice = VK_NULL_HANDLE;
    uint32_t m_QueueFamily = 0;
    VulkanCalls m_Vk;
    std::vector<Buffer> m_Buffers;
    // The buffer the caller draws into now and the next present shows.
    uint32_t m_Index = 0;
    uint32_t m_Presents = 0;
    bool m_Fullscreen = false;
    // Meaningful only while m_Fullscreen is true: the style to give back to the window.
    intptr_t m_WindowedStyle = 0;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    VkSwapchainKHR m_Swapchain = VK_NULL_HANDLE;
    VkPresentModeKHR m_Mode = VK_PRESENT_MODE_FIFO_KHR;
    // Size of the current swap chain's images, or zero by zero to ask for a new swap chain.
    VkExtent2D m_Extent = {0, 0};
    std::vector<VkImage> m_Images;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkCommandBuffer m_Commands = VK_NULL_HANDLE;
    VkFence m_Fence = VK_NULL_HANDLE;
};
} // namespace

// False means the request is not for this kit: the object is not a command queue of the kit, or an
// out pointer is null. True means it was handled, and then result tells success or failure; out is
// set only on success and null otherwise.
bool MakeQueueSwapChain(void* queue, const dxgi::SwapChainRequest& request, d3d11::DxgiSwapChain** out,
                        d3d11::HResult* result)
{
    const d3d12::Unknown* object = static_cast<const d3d12::Unknown*>(queue);
    const char* kind = LookupKind(object);
    if (kind == nullptr || std::strcmp(kind, "CommandQueue") != 0 || out == nullptr || result == nullptr)
        return false;
    *out = nullptr;
    // Goes down by way of the CommandQueue interface, allowed only because the kind was checked
    // above.
    KitCommandQueue* kitQueue =
        static_cast<KitCommandQueue*>(static_cast<d3d12::CommandQueue*>(const_cast<d3d12::Unknown*>(object)));
    const std::string rest = Number(request.width) + " " + Number(request.height) + " " + Number(request.bufferCount) +
                             " " + Number(request.flags);
    if (HRESULT failure = InjectedFailure("CreateSwapChain", nullptr))
    {
        *result = failure;
        return true;
    }
    ID3D12Device* device = nullptr;
    // GetDevice comes last among the calls here, so a request refused for its size or buffer count
    // holds no device reference that would need releasing.
    if (request.width == 0 || request.height == 0 || request.bufferCount != kSwapChainBuffers ||
        FAILED(kitQueue->GetInner()->GetDevice(IID_ID3D12Device, reinterpret_cast<void**>(&device))) ||
        device == nullptr)
    {
        LogCall("CreateSwapChain " + rest + " refused");
        *result = d3d12::kInvalidArg;
        return true;
    }
    // From here on the chain owns the device reference, and releasing the chain gives it back.
    KitSwapChain* chain = new KitSwapChain(kitQueue, device, request);
    if (!chain->Start())
    {
        LogCall("CreateSwapChain " + rest + " failed");
        // Release, not delete, as the destructor is protected; it also frees whatever Start had
        // already made.
        chain->Release();
        *result = d3d12::kOutOfMemory;
        return true;
    }
    // Logged after Start, because only then is it known whether the window gave a usable surface.
    LogCall("CreateSwapChain " + rest + (chain->IsWindowed() ? " windowed" : " headless"));
    *out = chain;
    *result = d3d12::kOk;
    return true;
}
} // namespace d3d12kit
