// MB/s of texture uploads on the Vulkan device (Mesa's software device when
// VK_ICD_FILENAMES names it): 2048 x 2048 mip chains of RGBA32 and BC1 given
// to the device as Texture2D uploads are (a new texture each time, so each
// goes through the upload command buffer, then submitted and waited for),
// beside a plain staging copy written here: one host-visible buffer and one
// device-local image made once, the bytes copied into the buffer and one
// vkCmdCopyBufferToImage of every mip, submitted and waited for. The
// difference is the device's cost per upload (image and staging creation,
// barriers, release).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace vkapi;

namespace
{
// With this size a full mip chain has 12 levels, since 2048 >> 11 is 1.
constexpr int32_t kSize = 2048;

// One texture's bytes with every mip packed end to end and no padding between them. offsets[mip]
// is where that mip starts in bytes, so both vectors must come from the same walk over the mips.
struct Chain
{
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> offsets;
    int32_t mips = 0;
};

// Each offset is recorded before its mip's size is added, so the running size is both the next
// start and, at the end, the total. For RGBA32 the mips start at 0, 16,777,216 and 20,971,520, as
// mip 0 holds 2048 x 2048 x 4 bytes and mip 1 a quarter of that.
Chain MakeChain(TextureFormat format)
{
    Chain chain;
    chain.mips = CalculateMipMapCount3D(kSize, kSize, 1);
    uint64_t size = 0;
    for (int32_t mip = 0; mip < chain.mips; ++mip)
    {
        chain.offsets.push_back(size);
        const int32_t side = std::max(kSize >> mip, 1);
        size += static_cast<uint64_t>(CalculateImageSize(side, side, format));
    }
    chain.bytes.resize(size);
    // 131 is odd, so the low byte runs through all 256 values before it repeats (0, 131, 6, 137
    // and so on). The data is the same in every run.
    for (size_t i = 0; i < chain.bytes.size(); ++i)
        chain.bytes[i] = static_cast<uint8_t>(i * 131u);
    return chain;
}

// SkipWithError only marks the run and does not leave the function, so a caller has to test for
// null and return before it touches the device. The caller owns the device and deletes it.
GfxDeviceVK* MakeDevice(benchmark::State& state)
{
    SetVulkanLibraryName(nullptr);
    GfxDevice* device = CreateGfxDeviceVK();
    if (device == nullptr)
        state.SkipWithError("no Vulkan device (install Mesa's software device, set VK_ICD_FILENAMES)");
    // The map is not deleted with the device, so a later run finds it and must not make a second
    // one.
    if (GetTextureIdMap() == nullptr)
        CreateTextureIdMap();
    return static_cast<GfxDeviceVK*>(device);
}

// The chain is built before the loop and stays out of the timing. Creation, upload, wait and
// deletion of the texture are all inside it.
void DeviceUpload(benchmark::State& state, TextureFormat format)
{
    GfxDeviceVK* device = MakeDevice(state);
    if (device == nullptr)
        return;
    const Chain chain = MakeChain(format);
    // Incremented before each use, so the first texture is 1001 and no id comes twice within a
    // run. A repeated id would not be a new texture.
    TextureID id = 1000;
    for (auto _ : state)
    {
        device->UploadTexture2D(++id, 2, chain.bytes.data(), chain.bytes.size(), kSize, kSize, format, chain.mips, 0);
        device->FinishRendering();
        // Deleting inside the loop counts the release in the measured cost and keeps the textures
        // of earlier iterations from piling up.
        device->DeleteTexture(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chain.bytes.size()));
    ORVEX_DELETE(device, kMemGfxDevice);
}

// Returns the lowest memory type that the resource allows and that has all the wanted flags; extra
// flags do no harm. With bits 0b0110, type 0 is passed over whatever its flags are, and type 2 is
// taken if type 1 lacks one of the wanted flags.
uint32_t MemoryType(const VKContext& context, uint32_t bits, VkMemoryPropertyFlags wanted)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    for (uint32_t type = 0; type < properties.memoryTypeCount; ++type)
    {
        if ((bits & (1u << type)) != 0 && (properties.memoryTypes[type].propertyFlags & wanted) == wanted)
            return type;
    }
    return 0;
}

// Everything that can be made once is made before the loop, which leaves the byte copy, the
// recording, the submit and the wait to be timed. format sizes the bytes and vkFormat types the
// image, so the two must describe the same texel layout.
void PlainStagingCopy(benchmark::State& state, TextureFormat format, VkFormat vkFormat, uint32_t block)
{
    GfxDeviceVK* gfx = MakeDevice(state);
    if (gfx == nullptr)
        return;
    // The Vulkan device and queue are borrowed from gfx, so gfx has to outlive every object
    // created below.
    const VKContext& context = *gfx->GetContext();
    VkDevice device = context.device;
    const Chain chain = MakeChain(format);

    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = chain.bytes.size();
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
    VkMemoryRequirements bufferNeeds = {};
    vkGetBufferMemoryRequirements(device, buffer, &bufferNeeds);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = bufferNeeds.size;
    // Host-visible memory can be mapped, and host-coherent memory needs no flush after each
    // memcpy.
    allocate.memoryTypeIndex = MemoryType(context, bufferNeeds.memoryTypeBits,
                                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
    vkAllocateMemory(device, &allocate, nullptr, &bufferMemory);
    vkBindBufferMemory(device, buffer, bufferMemory, 0);
    void* mapped = nullptr;
    // Mapped once for the whole run; Vulkan allows the memory to stay mapped while the device
    // reads it.
    vkMapMemory(device, bufferMemory, 0, VK_WHOLE_SIZE, 0, &mapped);

    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = vkFormat;
    imageInfo.extent = {kSize, kSize, 1};
    imageInfo.mipLevels = static_cast<uint32_t>(chain.mips);
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The sampled usage is needed for the move to the shader-read layout at the end of each
    // iteration; transfer usage alone would not permit it.
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    VkImage image = VK_NULL_HANDLE;
    vkCreateImage(device, &imageInfo, nullptr, &image);
    VkMemoryRequirements imageNeeds = {};
    vkGetImageMemoryRequirements(device, image, &imageNeeds);
    // The same structure serves again for the image. Its size and type must both be replaced,
    // since an image's needs differ from the buffer's.
    allocate.allocationSize = imageNeeds.size;
    allocate.memoryTypeIndex = MemoryType(context, imageNeeds.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    vkAllocateMemory(device, &allocate, nullptr, &imageMemory);
    vkBindImageMemory(device, image, imageMemory, 0);

    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets vkBeginCommandBuffer reset the one command buffer implicitly, so each iteration can
    // record into it again.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Must be the family of the queue used below, as a command buffer can only be submitted to a
    // queue of its pool's family.
    poolInfo.queueFamilyIndex = context.queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo commandInfo = {};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device, &commandInfo, &commands);

    std::vector<VkBufferImageCopy> regions;
    for (int32_t mip = 0; mip < chain.mips; ++mip)
    {
        VkBufferImageCopy region = {};
        // The row length and image height stay 0, which tells Vulkan that the rows are tightly
        // packed, as MakeChain lays them out.
        region.bufferOffset = chain.offsets[static_cast<size_t>(mip)];
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(mip), 0, 1};
        const uint32_t side = std::max(static_cast<uint32_t>(kSize) >> mip, block);
        region.imageExtent = {side, side, 1};
        regions.push_back(region);
    }
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, static_cast<uint32_t>(chain.mips), 0, 1};
    for (auto _ : state)
    {
        // Overwriting the buffer is allowed here because the previous iteration waited until the
        // queue had finished reading it.
        std::memcpy(mapped, chain.bytes.data(), chain.bytes.size());
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
        // Undefined lets the driver drop the old contents and fits both the first iteration and
        // later ones, where the image was left in the shader-read layout. Nothing is lost, since
        // every mip is written again.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
        vkCmdCopyBufferToImage(commands, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<uint32_t>(regions.size()), regions.data());
        // This second barrier makes the copy's writes visible to fragment shader reads and changes
        // the layout only after the copy is done.
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        vkEndCommandBuffer(commands);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        vkQueueSubmit(context.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
        // No fence is passed to the submit, so this wait is what ends the upload. It also makes it
        // valid to reuse the command buffer, the staging buffer and the image in the next
        // iteration.
        vkQueueWaitIdle(context.graphicsQueue);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chain.bytes.size()));
    // Destroying the pool also frees its command buffer. The queue is idle by now, so none of
    // these objects is still in use.
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyImage(device, image, nullptr);
    vkFreeMemory(device, imageMemory, nullptr);
    vkUnmapMemory(device, bufferMemory);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, bufferMemory, nullptr);
    // Comes last because the calls above still need the Vulkan device that gfx holds.
    ORVEX_DELETE(gfx, kMemGfxDevice);
}

void DeviceRGBA32(benchmark::State& state)
{
    DeviceUpload(state, kTexFormatRGBA32);
}

void DeviceBC1(benchmark::State& state)
{
    DeviceUpload(state, kTexFormatDXT1);
}

void PlainRGBA32(benchmark::State& state)
{
    PlainStagingCopy(state, kTexFormatRGBA32, VK_FORMAT_R8G8B8A8_UNORM, 1);
}

void PlainBC1(benchmark::State& state)
{
    // DXT1 and BC1 are the same format: blocks of 4 x 4 texels in 8 bytes. Mip 0 is therefore
    // 2,097,152 bytes, an eighth of the RGBA32 one.
    PlainStagingCopy(state, kTexFormatDXT1, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 4);
}
} // namespace

BENCHMARK(DeviceRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRGBA32)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceBC1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainBC1)->Unit(benchmark::kMillisecond);
