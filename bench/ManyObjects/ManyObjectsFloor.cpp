// The floor of the many-objects frame: a plain Vulkan program that draws the
// player's cube (24 vertices of position, normal and texture coordinates, 36
// indices) N times in a 640 x 480 X window with the immediate present mode
// (first-in first-out when the surface has no other), each cube's world
// matrix one push constant, the grid of bench/ManyObjects/ManyObjects.cs seen
// from its camera. Per frame: wait for the frame slot (two in flight),
// acquire, record the clear and the N draws, submit, present.
//
//   bench_many_objects_floor <cubes> [frames] [mode,...]
// prints "floor: cubes=<N> frames=<F> ms_per_frame=<ms>" after 30 frames of
// warm-up. The modes measure what the driver charges for the player's ways:
//   uniform  each cube's matrices from a dynamic uniform buffer (one dynamic
//            offset a draw) instead of push constants
//   rebind   the pipeline bound again before every draw
//   buffers  the vertex and index buffers bound again before every draw
//   wide     (with uniform) a 64 KB descriptor range instead of 128 bytes
//   sets     a descriptor set of its own per cube, bound before its draw
//   colour   (with uniform, not sets) the fragment stage reads its colour
//            from a second dynamic uniform buffer, a 64 KB range with
//            "wide"
// Single-threaded; it owns every Vulkan object it makes and destroys them
// before it exits.

#include <X11/Xlib.h>

#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floor.frag.h"
#include "floor.vert.h"
#include "floor_uniform.frag.h"
#include "floor_uniform.vert.h"

namespace
{
// Draws a grid of cubes through a bare Vulkan renderer and prints the mean time per frame. Main
// reads the mode flags into one Floor, then calls Open, MakeSwapchain, MakePipeline and MakeFrames
// in that order, because each step uses handles made by the ones before. The flags must be set
// first, since the pipeline layout and the shaders depend on them. Mesh buffers and, in uniform
// mode, the uniform buffer and its descriptor sets follow; then Frame runs once per frame on
// alternating slots, and Close tears everything down. The matrices do not change during a run, so
// the frames differ only in slot and swapchain image.
const uint32_t kWidth = 640;
const uint32_t kHeight = 480;
// These frames run before the clock starts and are added to the requested count, so 200 frames
// means 230 are drawn.
const int kWarmUp = 30;
// Sizes the command buffer, fence and semaphore arrays in Floor; main takes the frame number
// modulo this value to pick the slot.
const uint32_t kFramesInFlight = 2;

// Evaluates the call once and ends the process with status 1 on any result but VK_SUCCESS, which
// includes positive status codes. Calls with an acceptable second result, such as the device
// enumeration in Open, must test it themselves. Exiting this way does not run Close.
#define CHECK(call)                                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        VkResult result_ = (call);                                                                                     \
        if (result_ != VK_SUCCESS)                                                                                     \
        {                                                                                                              \
            std::fprintf(stderr, "floor: %s failed (%d)\n", #call, static_cast<int>(result_));                        \
            std::exit(1);                                                                                              \
        }                                                                                                              \
    } while (0)

// A zeroed Vulkan info record of the given type.
template<class T>
T Info(VkStructureType type)
{
    // Value initialisation zeroes the whole record, so pNext, flags and every field a caller
    // leaves out are null or zero. The callers rely on this and set only what differs.
    T info{};
    info.sType = type;
    return info;
}

// Column-major 4 x 4 matrices, as GLSL reads them.
struct Matrix
{
    // Row r of column c is m[c * 4 + r], which puts a translation in m[12] to m[14]. The default
    // is all zeros, not the identity, so builders must set m[15] where they need it.
    float m[16] = {};
};

// The product applies b first and then a to a column vector, so the projection goes on the left
// and the view on the right.
Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// The script's camera: at (0, 1, -10) looking along +z (a left-handed world),
// 60 degrees vertical field, near 0.3, far 1000, depth 0 to 1.
Matrix ViewProjection()
{
    // Half of the 60 degree field is 30 degrees, so f = 1 / tan(30) = 1.732.
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float nearPlane = 0.3f, farPlane = 1000.0f;
    Matrix projection;
    projection.m[0] = f / aspect;
    projection.m[5] = f;
    // Together with m[14] this maps the near plane to 0 and the far plane to 1 after the divide.
    // At z = 0.3 the sum is 0.30009 - 0.30009 = 0; at z = 1000 it is 1000.30009 - 0.30009 = 1000,
    // divided by w = 1000.
    projection.m[10] = farPlane / (farPlane - nearPlane);
    // Copies view z into w, so the divide shrinks things with distance. The positive sign fits a
    // camera that looks along +z.
    projection.m[11] = 1.0f;
    projection.m[14] = -nearPlane * farPlane / (farPlane - nearPlane);
    Matrix view;
    view.m[0] = view.m[5] = view.m[10] = view.m[15] = 1.0f;
    // The view moves the world by the negated camera position (0, 1, -10), which puts a cube at z
    // = 0 at depth 10.
    view.m[13] = -1.0f;
    view.m[14] = 10.0f;
    return Multiply(projection, view);
}

// The script's grid: a square of cells over x -5..5, y -4..6, cubes 0.6 of a cell.
std::vector<Matrix> CubeWorlds(int cubes)
{
    // Rounding up leaves room for every cube, with the last row possibly short. For 1,000 cubes
    // side is 32, a cell is 0.3125 wide and a cube 0.1875; the last cube, number 999, sits in
    // column 7 of row 31.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cubes))));
    const float cell = 10.0f / static_cast<float>(side);
    const float size = cell * 0.6f;
    std::vector<Matrix> worlds(static_cast<size_t>(cubes));
    for (int i = 0; i < cubes; ++i)
    {
        Matrix& w = worlds[static_cast<size_t>(i)];
        w.m[0] = w.m[5] = w.m[10] = size;
        w.m[15] = 1.0f;
        // The half cell centres the cube in its cell: with 1,000 cubes the first one is at x = -5
        // + 0.15625 = -4.84375. m[14] stays 0, so all the cubes stand in the plane z = 0.
        w.m[12] = -5.0f + cell * (static_cast<float>(i % side) + 0.5f);
        w.m[13] = -4.0f + cell * (static_cast<float>(i / side) + 0.5f);
    }
    return worlds;
}

// The player's built-in cube: four vertices a face, two triangles a face.
void CubeMesh(std::vector<float>& vertices, std::vector<uint16_t>& indices)
{
    // Three axes and two signs give six faces. Each vertex is eight floats: position, normal, then
    // texture coordinates. That stride must match the vertex binding in MakePipeline.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f})
        {
            float n[3] = {}, u[3] = {}, v[3] = {};
            n[axis] = sign;
            // Flipping u with the sign keeps u x v equal to -n on both faces of an axis, so one
            // index pattern winds all six faces the same way seen from outside.
            u[(axis + 1) % 3] = -sign;
            v[(axis + 2) % 3] = 1.0f;
            // Taken before this face's corners are added, so it is the index of its first vertex:
            // 0 for the first face, 4 for the second, 20 for the last.
            const uint16_t first = static_cast<uint16_t>(vertices.size() / 8);
            const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
            for (const auto& c : corners)
            {
                // Starts half a unit out along the normal and shifts by up to half a unit along u
                // and v. For the +z face u is -x and v is +y, so corner (0, 0) lands at (0.5,
                // -0.5, 0.5).
                for (int k = 0; k < 3; ++k)
                    vertices.push_back(n[k] * 0.5f + u[k] * (c[0] - 0.5f) + v[k] * (c[1] - 0.5f));
                vertices.insert(vertices.end(), {n[0], n[1], n[2], c[0], c[1]});
            }
            // The two triangles share the diagonal from corner 0 to corner 2 and wind alike.
            // Reordering one of them would turn it into a back face, which the pipeline culls.
            for (int corner : {0, 2, 1, 0, 3, 2})
                indices.push_back(static_cast<uint16_t>(first + corner));
        }
}

// Holds all the state of the program and owns its handles. There is no destructor, so Close must
// be called once, after the last Frame. Handles start null and are filled by the setup methods.
struct Floor
{
    Display* display = nullptr;
    Window window = 0;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // The one queue family used for both drawing and presenting; Open picks it, and the command
    // pool is made for it.
    uint32_t family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    // A placeholder until MakeSwapchain stores the surface's own format. The render pass and the
    // image views read it, so they must be made afterwards.
    VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    // One per swapchain image in the same order as images and views, so the index returned by the
    // acquire call selects directly.
    std::vector<VkFramebuffer> framebuffers;
    VkImage depth = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory = VK_NULL_HANDLE;
    VkImageView depthView = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkBuffer vertexBuffer = VK_NULL_HANDLE, indexBuffer = VK_NULL_HANDLE;
    VkDeviceMemory vertexMemory = VK_NULL_HANDLE, indexMemory = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    // These four arrays are indexed by frame slot, not by swapchain image; the two numbers are
    // unrelated.
    VkCommandBuffer commands[kFramesInFlight] = {};
    VkFence fences[kFramesInFlight] = {};
    VkSemaphore acquired[kFramesInFlight] = {};
    VkSemaphore rendered[kFramesInFlight] = {};
    // First-in first-out is the mode Vulkan requires of every surface that can present, so it
    // holds as the fallback when the search in MakeSwapchain finds no immediate mode.
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    // The uniform mode: one 256-byte slot a cube.
    bool uniform = false;
    bool rebind = false;
    bool buffers = false;
    bool wide = false;
    bool sets = false;
    bool colour = false;
    // One set per cube in the sets mode, otherwise a single one. The pool owns them, so they are
    // not freed one by one.
    std::vector<VkDescriptorSet> cubeSets;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    // A second name for cubeSets[0], bound with a new dynamic offset for each cube when the sets
    // mode is off.
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkBuffer uniformBuffer = VK_NULL_HANDLE;
    VkDeviceMemory uniformMemory = VK_NULL_HANDLE;
    // Dynamic offsets must be multiples of the device's minimum uniform alignment, which Vulkan
    // caps at 256, so this step fits any device. A slot uses 144 bytes: two matrices of 64 and a
    // colour of 16.
    static constexpr VkDeviceSize kSlot = 256;

    // Bit i of bits says that memory type i suits the resource. The first type that is allowed and
    // has all the wanted flags wins: with bits 0b110 and flags found only on type 2, the result is
    // 2. Finding none ends the program.
    uint32_t MemoryType(uint32_t bits, VkMemoryPropertyFlags wanted) const
    {
        VkPhysicalDeviceMemoryProperties properties;
        vkGetPhysicalDeviceMemoryProperties(physical, &properties);
        for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
            if ((bits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted)
                return i;
        std::fprintf(stderr, "floor: no memory type\n");
        std::exit(1);
    }

    // Creates a buffer, gives it an allocation of its own and fills it once. The data is copied
    // before the call returns, so the source may then be released. The buffer and its memory go
    // back through the references, and Close destroys them.
    void MakeBuffer(const void* data, VkDeviceSize size, VkBufferUsageFlags usage, VkBuffer& buffer,
                    VkDeviceMemory& memory)
    {
        auto info = Info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = usage;
        CHECK(vkCreateBuffer(device, &info, nullptr, &buffer));
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        auto allocate = Info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        // The driver may ask for more than the buffer's own size, so the allocation follows the
        // requirements while the map and the copy below use size.
        allocate.allocationSize = requirements.size;
        // Host-visible memory can be mapped, and coherent memory makes the copied bytes visible to
        // the device without a flush, which is why none follows the memcpy.
        allocate.memoryTypeIndex = MemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                               VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        CHECK(vkAllocateMemory(device, &allocate, nullptr, &memory));
        CHECK(vkBindBufferMemory(device, buffer, memory, 0));
        void* mapped = nullptr;
        CHECK(vkMapMemory(device, memory, 0, size, 0, &mapped));
        std::memcpy(mapped, data, static_cast<size_t>(size));
        vkUnmapMemory(device, memory);
    }

    // The size is in bytes although the code is an array of 32-bit words. The caller owns the
    // module and destroys it once the pipeline exists.
    VkShaderModule Module(const uint32_t* code, size_t bytes)
    {
        auto info = Info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = bytes;
        info.pCode = code;
        VkShaderModule module = VK_NULL_HANDLE;
        CHECK(vkCreateShaderModule(device, &info, nullptr, &module));
        return module;
    }

    // Brings up the window, instance, surface, device and queue. The surface comes before the
    // device because the choice of queue family depends on what can present to it.
    void Open()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
        {
            std::fprintf(stderr, "floor: no X display\n");
            std::exit(1);
        }
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
        XStoreName(display, window, "ManyObjectsFloor");
        XMapWindow(display, window);
        // Xlib buffers its requests, and no event loop runs here to push them out, so the window
        // would otherwise not be sure to reach the server yet.
        XFlush(display);

        const char* instanceExtensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XLIB_SURFACE_EXTENSION_NAME};
        auto app = Info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.apiVersion = VK_API_VERSION_1_0;
        auto instanceInfo = Info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        instanceInfo.pApplicationInfo = &app;
        instanceInfo.enabledExtensionCount = 2;
        instanceInfo.ppEnabledExtensionNames = instanceExtensions;
        CHECK(vkCreateInstance(&instanceInfo, nullptr, &instance));
        // Asking for one device takes the first the loader lists. If there are more, the call
        // returns VK_INCOMPLETE, which is a good result here and the reason CHECK is not used.
        uint32_t count = 1;
        VkResult enumerated = vkEnumeratePhysicalDevices(instance, &count, &physical);
        if ((enumerated != VK_SUCCESS && enumerated != VK_INCOMPLETE) || count == 0)
        {
            std::fprintf(stderr, "floor: no Vulkan device\n");
            std::exit(1);
        }
        auto surfaceInfo = Info<VkXlibSurfaceCreateInfoKHR>(VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR);
        surfaceInfo.dpy = display;
        surfaceInfo.window = window;
        CHECK(vkCreateXlibSurfaceKHR(instance, &surfaceInfo, nullptr, &surface));

        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
        std::vector<VkQueueFamilyProperties> properties(families);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, properties.data());
        // The member itself is the loop counter, so the break leaves the chosen index in it. One
        // family must offer both graphics and presenting, because a single queue does both and the
        // swapchain is made for exclusive use.
        for (family = 0; family < families; ++family)
        {
            VkBool32 present = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(physical, family, surface, &present);
            if ((properties[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && present)
                break;
        }
        const float priority = 1.0f;
        auto queueInfo = Info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        const char* deviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        auto deviceInfo = Info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queueInfo;
        deviceInfo.enabledExtensionCount = 1;
        deviceInfo.ppEnabledExtensionNames = deviceExtensions;
        CHECK(vkCreateDevice(physical, &deviceInfo, nullptr, &device));
        vkGetDeviceQueue(device, family, 0, &queue);
    }

    // Makes the swapchain and the depth image that goes with it. It settles format and
    // presentMode, which MakePipeline and main's report read later.
    void MakeSwapchain()
    {
        VkSurfaceCapabilitiesKHR capabilities;
        CHECK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &capabilities));
        // Reused for formats, present modes and images in turn. Each list is fetched in two calls,
        // the first for its length and the second for its contents.
        uint32_t count = 0;
        vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &count, formats.data());
        // Takes the first format offered along with its colour space, since only a listed pair may
        // be used.
        format = formats[0].format;
        VkColorSpaceKHR colorSpace = formats[0].colorSpace;
        vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
        for (VkPresentModeKHR mode : modes)
            if (mode == VK_PRESENT_MODE_IMMEDIATE_KHR)
                presentMode = mode;
        auto info = Info<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
        info.surface = surface;
        // Asks for at least two images but keeps within the surface's limits: a minimum of 1
        // becomes 2 and a minimum of 3 stays 3. A maximum of 0 means there is no upper limit,
        // hence the test before clamping.
        info.minImageCount = capabilities.minImageCount < 2 ? 2 : capabilities.minImageCount;
        if (capabilities.maxImageCount != 0 && info.minImageCount > capabilities.maxImageCount)
            info.minImageCount = capabilities.maxImageCount;
        info.imageFormat = format;
        info.imageColorSpace = colorSpace;
        // Fixed to the window size. The depth image, framebuffers, viewport, scissor and render
        // area use the same two constants and must stay equal to it.
        info.imageExtent = VkExtent2D{kWidth, kHeight};
        info.imageArrayLayers = 1;
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = capabilities.currentTransform;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        info.presentMode = presentMode;
        info.clipped = VK_TRUE;
        CHECK(vkCreateSwapchainKHR(device, &info, nullptr, &swapchain));
        // The driver may create more images than the minimum asked for, so the real count is read
        // back before the framebuffers are made.
        vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
        images.resize(count);
        vkGetSwapchainImagesKHR(device, swapchain, &count, images.data());

        // A single depth image serves all framebuffers and both frame slots. That works because
        // each pass clears it and nothing reads its contents after the pass.
        auto depthInfo = Info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        depthInfo.imageType = VK_IMAGE_TYPE_2D;
        depthInfo.format = VK_FORMAT_D32_SFLOAT;
        depthInfo.extent = VkExtent3D{kWidth, kHeight, 1};
        depthInfo.mipLevels = 1;
        depthInfo.arrayLayers = 1;
        depthInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        depthInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        depthInfo.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        CHECK(vkCreateImage(device, &depthInfo, nullptr, &depth));
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, depth, &requirements);
        auto allocate = Info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = MemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        CHECK(vkAllocateMemory(device, &allocate, nullptr, &depthMemory));
        CHECK(vkBindImageMemory(device, depth, depthMemory, 0));
        auto viewInfo = Info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.image = depth;
        viewInfo.format = VK_FORMAT_D32_SFLOAT;
        viewInfo.subresourceRange = VkImageSubresourceRange{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        CHECK(vkCreateImageView(device, &viewInfo, nullptr, &depthView));
    }

    // Builds the render pass, one framebuffer per swapchain image, and the layout and pipeline for
    // the chosen mode. It needs the images, format and depth view of MakeSwapchain, and leaves
    // setLayout for MakeUniforms.
    void MakePipeline()
    {
        VkAttachmentDescription attachments[2] = {};
        attachments[0].format = format;
        attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
        attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // An undefined starting layout lets the driver drop the old contents. That is fine because
        // the pass clears the whole image, and it also covers the first use of each image, before
        // it has ever been presented.
        attachments[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        // Depth starts as a copy of the colour description, and then only what differs is
        // replaced: the format, the final layout, and the store, as depth is not needed after the
        // pass.
        attachments[1] = attachments[0];
        attachments[1].format = VK_FORMAT_D32_SFLOAT;
        attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        VkAttachmentReference color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkAttachmentReference depthReference{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &color;
        subpass.pDepthStencilAttachment = &depthReference;
        // Orders the start of the pass after earlier work on the queue. The colour output stage is
        // the one at which Frame waits for the acquired image, so the image's layout change cannot
        // run before the acquire semaphore has signalled. dstSubpass stays 0, the only subpass.
        VkSubpassDependency dependency{};
        dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
        dependency.srcStageMask =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
        dependency.dstStageMask = dependency.srcStageMask;
        dependency.dstAccessMask =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        auto passInfo = Info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
        passInfo.attachmentCount = 2;
        passInfo.pAttachments = attachments;
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        passInfo.dependencyCount = 1;
        passInfo.pDependencies = &dependency;
        CHECK(vkCreateRenderPass(device, &passInfo, nullptr, &renderPass));

        for (VkImage image : images)
        {
            auto viewInfo = Info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewInfo.image = image;
            viewInfo.format = format;
            viewInfo.subresourceRange = VkImageSubresourceRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView view = VK_NULL_HANDLE;
            CHECK(vkCreateImageView(device, &viewInfo, nullptr, &view));
            views.push_back(view);
            // The order must match the attachment descriptions: colour first, depth second. Frame
            // lists its clear values in the same order.
            VkImageView both[2] = {view, depthView};
            auto framebufferInfo = Info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
            framebufferInfo.renderPass = renderPass;
            framebufferInfo.attachmentCount = 2;
            framebufferInfo.pAttachments = both;
            framebufferInfo.width = kWidth;
            framebufferInfo.height = kHeight;
            framebufferInfo.layers = 1;
            VkFramebuffer framebuffer = VK_NULL_HANDLE;
            CHECK(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer));
            framebuffers.push_back(framebuffer);
        }

        // 128 bytes, the least push constant space Vulkan guarantees: the cube's world matrix at
        // offset 0 and the shared view-projection at offset 64.
        VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 2 * sizeof(Matrix)};
        auto layoutInfo = Info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        if (uniform)
        {
            // In the sets mode each set points at its own slot, so binding 0 is a plain uniform
            // buffer; otherwise one set is shared and a dynamic offset selects the slot.
            // MakeUniforms must choose the same type for its pool and writes.
            const VkDescriptorSetLayoutBinding bindings[2] = {
                {0, sets ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                 VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
            auto setInfo = Info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
            // The second binding is described above in any case, but it becomes part of the layout
            // only with the colour flag.
            setInfo.bindingCount = colour ? 2 : 1;
            setInfo.pBindings = bindings;
            CHECK(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout));
            layoutInfo.setLayoutCount = 1;
            layoutInfo.pSetLayouts = &setLayout;
        }
        else
        {
            layoutInfo.pushConstantRangeCount = 1;
            layoutInfo.pPushConstantRanges = &range;
        }
        CHECK(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout));

        // The shader must match the layout built above: the uniform variant goes with the
        // descriptor set, the other with the push constants.
        VkShaderModule vertex = uniform ? Module(kFloorUniformVertexModule, sizeof(kFloorUniformVertexModule))
                                        : Module(kFloorVertexModule, sizeof(kFloorVertexModule));
        VkShaderModule fragment = colour ? Module(kFloorUniformFragmentModule, sizeof(kFloorUniformFragmentModule))
                                         : Module(kFloorFragmentModule, sizeof(kFloorFragmentModule));
        VkPipelineShaderStageCreateInfo stages[2] = {
            Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO),
            Info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertex;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment;
        stages[1].pName = "main";
        // The stride covers all eight floats that CubeMesh writes, although only the position is
        // declared as an input. With a smaller stride the second vertex would start inside the
        // first one's normal.
        VkVertexInputBindingDescription binding{0, 8 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription position{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
        auto input = Info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 1;
        input.pVertexAttributeDescriptions = &position;
        auto assembly = Info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // Viewport and scissor are baked into the pipeline, as no dynamic state is declared, so
        // Frame records no commands for them.
        VkViewport viewport{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 1.0f};
        VkRect2D scissor{{0, 0}, {kWidth, kHeight}};
        auto viewportState = Info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        // Front faces wind clockwise as seen (the engine's left-handed world).
        auto raster = Info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_BACK_BIT;
        raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
        raster.lineWidth = 1.0f;
        auto multisample = Info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        auto depthState = Info<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
        depthState.depthTestEnable = VK_TRUE;
        depthState.depthWriteEnable = VK_TRUE;
        // Depth is cleared to 1, the far plane, and smaller values are nearer, so the nearest
        // surface wins.
        depthState.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
        VkPipelineColorBlendAttachmentState blend{};
        // Enables writes to all four colour channels. A zeroed mask would leave only the clear
        // colour in the image; blending itself stays off.
        blend.colorWriteMask = 0xf;
        auto blendState = Info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        blendState.attachmentCount = 1;
        blendState.pAttachments = &blend;
        auto info = Info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depthState;
        info.pColorBlendState = &blendState;
        info.layout = layout;
        info.renderPass = renderPass;
        CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
        // The modules are needed only while the pipeline is created, so they can go at once.
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);
    }

    void MakeFrames()
    {
        auto poolInfo = Info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Allows one command buffer to be reset alone, as Frame does for its slot while the other
        // slot's buffer may still be executing.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = family;
        CHECK(vkCreateCommandPool(device, &poolInfo, nullptr, &pool));
        auto allocate = Info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = kFramesInFlight;
        CHECK(vkAllocateCommandBuffers(device, &allocate, commands));
        for (uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            auto fenceInfo = Info<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            // Fences start signalled because Frame waits before it submits anything. Starting
            // unsignalled, the first wait on each slot would never end, as its timeout is
            // unlimited.
            fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            CHECK(vkCreateFence(device, &fenceInfo, nullptr, &fences[i]));
            auto semaphoreInfo = Info<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            CHECK(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired[i]));
            CHECK(vkCreateSemaphore(device, &semaphoreInfo, nullptr, &rendered[i]));
        }
    }

    // What the "rebind" and "buffers" modes bind again before each draw.
    void BindPerDraw(VkCommandBuffer cb) const
    {
        // With neither flag set this records nothing, so the plain modes pay only for the two
        // tests. The state bound again is the same as before, so the picture does not change.
        if (rebind)
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        if (buffers)
        {
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(cb, 0, 1, &vertexBuffer, &offset);
            vkCmdBindIndexBuffer(cb, indexBuffer, 0, VK_INDEX_TYPE_UINT16);
        }
    }

    // Records and submits one whole frame in the given slot. The order is wait, acquire, reset,
    // record, submit, present; the acquired semaphore links acquire to submit, and the rendered
    // one links submit to present.
    void Frame(uint32_t slot, const Matrix& viewProjection, const std::vector<Matrix>& worlds)
    {
        // Waits until the last submission that used this slot has finished, because its command
        // buffer is about to be reset and its acquire semaphore used again. This also keeps the
        // CPU at most two frames ahead of the device.
        CHECK(vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX));
        uint32_t image = 0;
        CHECK(vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired[slot], VK_NULL_HANDLE, &image));
        // The fence must be unsignalled when it is passed to vkQueueSubmit below, which signals it
        // again once the work is done.
        CHECK(vkResetFences(device, 1, &fences[slot]));
        VkCommandBuffer cb = commands[slot];
        CHECK(vkResetCommandBuffer(cb, 0));
        auto begin = Info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        CHECK(vkBeginCommandBuffer(cb, &begin));
        VkClearValue clears[2];
        clears[0].color = VkClearColorValue{{0.19f, 0.30f, 0.47f, 1.0f}};
        clears[1].depthStencil = VkClearDepthStencilValue{1.0f, 0};
        auto pass = Info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        pass.renderPass = renderPass;
        // Selected by the acquired image, not by the slot, since the swapchain may hand out its
        // images in any order.
        pass.framebuffer = framebuffers[image];
        pass.renderArea = VkRect2D{{0, 0}, {kWidth, kHeight}};
        pass.clearValueCount = 2;
        pass.pClearValues = clears;
        vkCmdBeginRenderPass(cb, &pass, VK_SUBPASS_CONTENTS_INLINE);
        // Bound once for the whole pass, with the mesh buffers after it. The loops below depend on
        // these bindings, since BindPerDraw may record nothing.
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &vertexBuffer, &offset);
        vkCmdBindIndexBuffer(cb, indexBuffer, 0, VK_INDEX_TYPE_UINT16);
        if (uniform)
        {
            // The matrices are already in the buffer, so recording a cube only selects its slot:
            // cube 3 begins at byte 3 * 256 = 768.
            for (size_t i = 0; i < worlds.size(); ++i)
            {
                const uint32_t offset = static_cast<uint32_t>(i * kSlot);
                BindPerDraw(cb);
                // The set already holds the offset of its cube, and its binding is not dynamic, so
                // no offsets are passed.
                if (sets)
                    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &cubeSets[i], 0,
                                            nullptr);
                else
                {
                    // One offset per dynamic binding, in binding order. Both are the same because
                    // the colour descriptor already starts 128 bytes into the buffer: for cube 3
                    // it reads at 128 + 768 = 896. Without the colour flag only the first is
                    // passed, as the count must equal the number of dynamic bindings.
                    const uint32_t offsets[2] = {offset, offset};
                    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, colour ? 2 : 1,
                                            offsets);
                }
                vkCmdDrawIndexed(cb, 36, 1, 0, 0, 0);
            }
        }
        else
        {
            // Pushed once at offset 64 for the whole pass. The pushes in the loop write bytes 0 to
            // 63 only, and binding the same pipeline again does not disturb push constants, so the
            // value holds for every draw.
            vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_VERTEX_BIT, sizeof(Matrix), sizeof(Matrix),
                               &viewProjection);
            for (const Matrix& world : worlds)
            {
                BindPerDraw(cb);
                // The bytes are copied into the command buffer as the call is recorded, so each
                // draw keeps its own matrix.
                vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(Matrix), &world);
                vkCmdDrawIndexed(cb, 36, 1, 0, 0, 0);
            }
        }
        vkCmdEndRenderPass(cb);
        CHECK(vkEndCommandBuffer(cb));
        // Only colour output has to wait for the acquired image; earlier stages such as vertex
        // work may begin before it is available.
        const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        auto submit = Info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &acquired[slot];
        submit.pWaitDstStageMask = &wait;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cb;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &rendered[slot];
        // The slot's fence signals when this submission completes, which is what the next Frame
        // with the same slot waits for.
        CHECK(vkQueueSubmit(queue, 1, &submit, fences[slot]));
        auto present = Info<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        present.waitSemaphoreCount = 1;
        // Presenting waits on the device for the drawing to end; the CPU does not block on it
        // here.
        present.pWaitSemaphores = &rendered[slot];
        present.swapchainCount = 1;
        present.pSwapchains = &swapchain;
        present.pImageIndices = &image;
        CHECK(vkQueuePresentKHR(queue, &present));
    }

    // The uniform mode's buffer (the cubes' matrices, one slot each) and the
    // set that points at its first slot.
    void MakeUniforms(const Matrix& viewProjection, const std::vector<Matrix>& worlds)
    {
        // How many bytes a descriptor covers from its offset: the two matrices, or 64 KB in the
        // wide mode. The stored data is the same in both cases.
        const VkDeviceSize range = wide ? 65536 : 2 * sizeof(Matrix);
        // The extra range at the end keeps the last cube's descriptor inside the buffer. With
        // 1,000 wide cubes the buffer holds 256,000 + 65,536 = 321,536 bytes, and the last slot at
        // 255,744 reaches to 321,280, or to 321,408 for the colour binding that starts 128 bytes
        // later.
        std::vector<uint8_t> bytes(worlds.size() * kSlot + range);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Each slot holds the world matrix at 0, the view-projection at 64 and the colour at 128.
        // This is written once before the first frame and not touched again, so both frames in
        // flight can read the same buffer.
        for (size_t i = 0; i < worlds.size(); ++i)
        {
            std::memcpy(&bytes[i * kSlot], &worlds[i], sizeof(Matrix));
            std::memcpy(&bytes[i * kSlot + sizeof(Matrix)], &viewProjection, sizeof(Matrix));
            std::memcpy(&bytes[i * kSlot + 2 * sizeof(Matrix)], white, sizeof(white));
        }
        MakeBuffer(bytes.data(), bytes.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, uniformBuffer, uniformMemory);
        const VkDescriptorType type = sets ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        const uint32_t setCount = sets ? static_cast<uint32_t>(worlds.size()) : 1u;
        // The second entry counts only with the colour flag. Both entries may then name the same
        // type, in which case the pool provides the sum of the two.
        const VkDescriptorPoolSize sizes[2] = {{type, setCount},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, setCount}};
        auto poolInfo = Info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        poolInfo.maxSets = setCount;
        poolInfo.poolSizeCount = colour ? 2 : 1;
        poolInfo.pPoolSizes = sizes;
        CHECK(vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool));
        // The allocation reads one layout per set, so the single layout is repeated setCount
        // times.
        std::vector<VkDescriptorSetLayout> layouts(setCount, setLayout);
        cubeSets.resize(setCount);
        auto allocate = Info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        allocate.descriptorPool = descriptorPool;
        allocate.descriptorSetCount = setCount;
        allocate.pSetLayouts = layouts.data();
        CHECK(vkAllocateDescriptorSets(device, &allocate, cubeSets.data()));
        set = cubeSets[0];
        for (uint32_t i = 0; i < setCount; ++i)
        {
            // With a set per cube the offset is fixed here, so set 3 starts at 768. With one
            // shared set it starts at 0 and Frame adds the cube's offset when binding.
            VkDescriptorBufferInfo target{uniformBuffer, sets ? i * kSlot : 0, range};
            auto write = Info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = cubeSets[i];
            write.descriptorCount = 1;
            write.descriptorType = type;
            write.pBufferInfo = &target;
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
            if (colour)
            {
                // The colour sits after the two matrices of each slot.
                VkDescriptorBufferInfo colourTarget{uniformBuffer, 2 * sizeof(Matrix), VkDeviceSize(wide ? 65536 : 16)};
                // The same write record is used again: the set and the count stay, while binding,
                // type and target change. That works because vkUpdateDescriptorSets has finished
                // with the record when it returns. Main turns colour off in the sets mode, so this
                // runs for a single set.
                write.dstBinding = 1;
                write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
                write.pBufferInfo = &colourTarget;
                vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
            }
        }
    }

    // Destroys the objects roughly in reverse order of use: what refers to an object goes before
    // the object itself, the device after everything made from it, and the window last but for the
    // display.
    void Close()
    {
        // Nothing may be destroyed while the device still uses it, and up to two frames or a
        // present could otherwise be pending.
        vkDeviceWaitIdle(device);
        if (uniform)
        {
            // Frees every descriptor set along with the pool, which is why cubeSets needs no loop
            // of its own.
            vkDestroyDescriptorPool(device, descriptorPool, nullptr);
            vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
            vkDestroyBuffer(device, uniformBuffer, nullptr);
            vkFreeMemory(device, uniformMemory, nullptr);
        }
        for (uint32_t i = 0; i < kFramesInFlight; ++i)
        {
            vkDestroyFence(device, fences[i], nullptr);
            vkDestroySemaphore(device, acquired[i], nullptr);
            vkDestroySemaphore(device, rendered[i], nullptr);
        }
        // The two command buffers are released with their pool.
        vkDestroyCommandPool(device, pool, nullptr);
        vkDestroyBuffer(device, vertexBuffer, nullptr);
        vkDestroyBuffer(device, indexBuffer, nullptr);
        vkFreeMemory(device, vertexMemory, nullptr);
        vkFreeMemory(device, indexMemory, nullptr);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        for (VkFramebuffer framebuffer : framebuffers)
            vkDestroyFramebuffer(device, framebuffer, nullptr);
        for (VkImageView view : views)
            vkDestroyImageView(device, view, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroyImageView(device, depthView, nullptr);
        vkDestroyImage(device, depth, nullptr);
        vkFreeMemory(device, depthMemory, nullptr);
        // The swapchain owns its images, so only their views were destroyed above. It must go
        // before the device and the surface.
        vkDestroySwapchainKHR(device, swapchain, nullptr);
        vkDestroyDevice(device, nullptr);
        // The surface belongs to the instance and refers to the X window, so it goes after the
        // device but before both of those.
        vkDestroySurfaceKHR(instance, surface, nullptr);
        vkDestroyInstance(instance, nullptr);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};
} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so such an argument ends in the usage message
    // below, just as zero or a negative count does.
    const int cubes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
    if (cubes <= 0 || frames <= 0)
    {
        std::fprintf(stderr, "usage: bench_many_objects_floor <cubes> [frames]\n");
        return 2;
    }
    Floor floor;
    // The modes are found as substrings of the third argument, so their order and the separator do
    // not matter: "uniform,wide" sets both flags. Unknown words are ignored.
    floor.uniform = argc > 3 && std::strstr(argv[3], "uniform") != nullptr;
    floor.rebind = argc > 3 && std::strstr(argv[3], "rebind") != nullptr;
    floor.buffers = argc > 3 && std::strstr(argv[3], "buffers") != nullptr;
    // Read only by MakeUniforms, so it changes nothing unless uniform mode is on.
    floor.wide = argc > 3 && std::strstr(argv[3], "wide") != nullptr;
    floor.sets = argc > 3 && std::strstr(argv[3], "sets") != nullptr;
    // Sets take precedence over colour, as the per-cube sets are bound without dynamic offsets and
    // the colour binding needs one. The sets flag must therefore be read first.
    floor.colour = argc > 3 && std::strstr(argv[3], "colour") != nullptr && !floor.sets;
    // Asking for sets alone switches the uniform mode on, because the sets point into its buffer.
    // This has to be settled before MakePipeline picks the layout and shaders.
    floor.uniform = floor.uniform || floor.sets;
    floor.Open();
    floor.MakeSwapchain();
    floor.MakePipeline();
    floor.MakeFrames();
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    CubeMesh(vertices, indices);
    floor.MakeBuffer(vertices.data(), vertices.size() * sizeof(float), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                     floor.vertexBuffer, floor.vertexMemory);
    floor.MakeBuffer(indices.data(), indices.size() * sizeof(uint16_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                     floor.indexBuffer, floor.indexMemory);
    const Matrix viewProjection = ViewProjection();
    const std::vector<Matrix> worlds = CubeWorlds(cubes);
    // Comes after MakePipeline, which creates the set layout that the descriptor sets are
    // allocated with.
    if (floor.uniform)
        floor.MakeUniforms(viewProjection, worlds);
    std::chrono::steady_clock::time_point start;
    for (int frame = 0; frame < kWarmUp + frames; ++frame)
    {
        // Reads the clock just before the first counted frame. Warm-up frames may still be in
        // flight then, and the wait for a frame slot counts their remainder.
        if (frame == kWarmUp)
            start = std::chrono::steady_clock::now();
        floor.Frame(static_cast<uint32_t>(frame) % kFramesInFlight, viewProjection, worlds);
    }
    // The last frame counts once it is drawn.
    vkDeviceWaitIdle(floor.device);
    // Covers the counted frames plus the final wait. Dividing by frames gives the mean: 300 ms for
    // 200 frames prints 1.500.
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // The last field repeats the mode argument as it was typed, or "push" when there is none, so
    // it shows what was asked for and not the flags that resulted.
    std::printf("floor: cubes=%d frames=%d ms_per_frame=%.3f present=%s constants=%s\n", cubes, frames,
                spent.count() / frames, floor.presentMode == VK_PRESENT_MODE_IMMEDIATE_KHR ? "immediate" : "fifo",
                argc > 3 ? argv[3] : "push");
    floor.Close();
    return 0;
}
