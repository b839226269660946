/*
 * Checks how the Vulkan back end creates, views, transitions and frees images, next to a few table
 * and arithmetic helpers that need no device. The device tests make real images through the image
 * manager and watch the results from three sides: a hook on vkCreateImage that keeps the create
 * infos, a listener that collects destroyed handles, and a reader that decodes barriers from a
 * command buffer's stream. Images are raw pointers, so each device test hands its own back through
 * the device's release queue. Tests that edit the shared format property table put the saved entry
 * back.
 */
#include <gtest/gtest.h>

#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"
#include "VulkanTestSupport.h"

namespace
{
using namespace vkapi;

// The create infos of the images made while one is alive; the images are
// made by the real driver.
struct CreateImageRecorder
{
    // vkCreateImage takes no user pointer, so the hook can reach its state only through statics.
    // One recorder may live at a time: a second would save Record as the real function, and Record
    // would then call itself without end.
    static std::vector<VkImageCreateInfo>& Infos()
    {
        static std::vector<VkImageCreateInfo> infos;
        return infos;
    }
    static PFN_vkCreateImage& Real()
    {
        static PFN_vkCreateImage real = nullptr;
        return real;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL Record(VkDevice device, const VkImageCreateInfo* info,
                                                 const VkAllocationCallbacks* allocator, VkImage* image)
    {
        // A shallow copy: plain members stay good, but pointers inside it, such as pNext, may
        // dangle once the call has returned.
        Infos().push_back(*info);
        return Real()(device, info, allocator, image);
    }
    CreateImageRecorder()
    {
        Infos().clear();
        // With VK_NO_PROTOTYPES the name is a function pointer variable, so it can be swapped. The
        // driver's address has to be saved before the next line overwrites it.
        Real() = vkCreateImage;
        vkCreateImage = &Record;
    }
    ~CreateImageRecorder() { vkCreateImage = Real(); }
};

// Keeps the handles rather than a number, so a test can check both how many objects went and which
// ones.
struct EventCounter : VKResourceListener
{
    void OnImageDestroyed(uint64_t handle) override { images.push_back(handle); }
    void OnImageViewDestroyed(uint64_t handle) override { views.push_back(handle); }
    std::vector<uint64_t> images;
    std::vector<uint64_t> views;
};

// The image barriers a not-begun command buffer put into its stream.
std::vector<VkImageMemoryBarrier> StreamBarriers(const VKCommandBuffer& commands, std::vector<uint32_t>* stages)
{
    std::vector<VkImageMemoryBarrier> barriers;
    VKCommandStreamReader reader(commands.GetStreamData(), commands.GetStreamSize());
    while (!reader.AtEnd())
    {
        // Each record is a command, two stage masks, a count and that many barriers, and has to be
        // read in just that order. This suits streams that hold image barriers alone, as another
        // command would have a different payload.
        EXPECT_EQ(reader.Command(), kVKCmdImageBarriers);
        const uint32_t source = reader.Item<uint32_t>();
        const uint32_t destination = reader.Item<uint32_t>();
        if (stages != nullptr)
        {
            // Two entries go in per command, not per barrier, so command n has its stages at 2n
            // and 2n + 1.
            stages->push_back(source);
            stages->push_back(destination);
        }
        const uint32_t count = reader.Item<uint32_t>();
        const VkImageMemoryBarrier* items = reader.Array<VkImageMemoryBarrier>(count);
        barriers.insert(barriers.end(), items, items + count);
    }
    return barriers;
}

class VulkanImageTest : public VulkanDeviceTest
{
protected:
    VKImageManager& Images() { return Device().GetImageManager(); }
    VKImage* ColorTarget(int32_t dimension, int32_t layers, int32_t mips, uint32_t usage = 0, bool srgb = false)
    {
        return Images().CreateColorTarget(dimension, layers, {64, 64, 1}, 0, srgb, mips, usage,
                                          VK_SAMPLE_COUNT_1_BIT);
    }
    void Destroy(VKImage* image)
    {
        // Set before Release so that the image goes at once instead of waiting in the queue; the
        // listener counts are read straight after this call.
        image->destroyNow = true;
        image->Release(Device().GetReleaseQueue());
    }
};

TEST(VulkanFormatInfo, EntriesGiveBlocksBytesComponentsAndKinds)
{
    struct Case
    {
        uint32_t format;
        VKFormatInfo info;
    };
    // The first four numbers are block width, block height, bytes per block and component count.
    // BC1 RGB, for one, packs 4 x 4 texels with 3 components into 8 bytes.
    const Case cases[] = {
        {VK_FORMAT_D16_UNORM, {1, 1, 2, 1, kVKFormatDepth, 0, kVKNumericUNORM}},
        {VK_FORMAT_D24_UNORM_S8_UINT,
         {1, 1, 4, 2, kVKFormatDepth | kVKFormatStencil, 0, kVKNumericUNORM | kVKNumericUINT}},
        {VK_FORMAT_BC1_RGB_UNORM_BLOCK, {4, 4, 8, 3, kVKFormatCompressed, 0, kVKNumericUNORM}},
        {VK_FORMAT_ASTC_12x12_SRGB_BLOCK, {12, 12, 16, 4, kVKFormatCompressed, 0, kVKNumericSRGB}},
        {VK_FORMAT_R32G32B32A32_SFLOAT, {1, 1, 16, 4, 0, 0, kVKNumericSFLOAT}},
        {999, {1, 1, 0, 0, 0, 0, 0}}, // outside the table: no format
    };
    for (const Case& item : cases)
    {
        const VKFormatInfo& info = GetVulkanFormatInfo(item.format);
        // Compares raw bytes, so a member added to the struct takes part without a change here.
        EXPECT_EQ(std::memcmp(&info, &item.info, sizeof(info)), 0) << item.format;
    }
}

TEST(VulkanImageHelpers, SampleCountsRoundUpAndMipsKeepABlock)
{
    // 0 counts as one sample, 3 goes up to 4 and 33 to 64, while 200 is held at 64.
    const uint32_t counts[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {8, 8}, {33, 64}, {200, 64}};
    for (const auto& item : counts)
        EXPECT_EQ(SampleCountBits(item[0]), item[1]) << item[0];
    // The width is 64 >> 3 = 8. The depth would be 4 >> 3 = 0 and is held at 1.
    const VKExtent mip = GetMipExtent({64, 16, 4}, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 3);
    EXPECT_EQ(mip.width, 8u);
    EXPECT_EQ(mip.height, 4u); // 16 >> 3 = 2, a block is 4 high
    EXPECT_EQ(mip.depth, 1u);
    const uint32_t access[][2] = {{VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0x8000},
                                  {VK_IMAGE_LAYOUT_UNDEFINED, 0},
                                  {VK_IMAGE_LAYOUT_GENERAL, 0x19E0},
                                  {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, 0x200}};
    for (const auto& item : access)
        EXPECT_EQ(AccessOfLayout(item[0]), item[1]) << item[0];
}

TEST_F(VulkanImageTest, ArrayTargetsHavePerMipAndPerLayerViewsPickedByLayerAndMip)
{
    VKImage* array = ColorTarget(kVKDim2DArray, 4, 3);
    ASSERT_EQ(array->viewList.size(), 15u); // 3 per-mip, then 4 x 3 per-layer
    for (VkImageView view : array->viewList)
        EXPECT_NE(view, VK_NULL_HANDLE);
    // The arguments after the kind are face, layer and mip. Layer 2, mip 1 lies past the 3 per-mip
    // views and two layers of 3 views: 3 + 2 * 3 + 1 = 10. With layer -1 the per-mip view is
    // taken, so mip 2 is index 2.
    EXPECT_EQ(array->GetView(kVKViewAttachment, 0, 2, 1), array->viewList[10]);
    EXPECT_EQ(array->GetView(kVKViewAttachment, 0, -1, 2), array->viewList[2]);
    EXPECT_EQ(array->GetView(kVKViewDepthOnly, 0, 0, 0), array->mainView); // no depth-only view
    EXPECT_EQ(array->storageView, VK_NULL_HANDLE);

    VKImage* cube = ColorTarget(kVKDimCube, 6, 1);
    // Here the list holds the six face views with no per-mip view in front, so face 4 is index 4.
    // Face -1 asks for no single face and gets the main view.
    ASSERT_EQ(cube->viewList.size(), 6u);
    EXPECT_EQ(cube->GetView(kVKViewAttachment, 4, 0, 0), cube->viewList[4]);
    EXPECT_EQ(cube->GetView(kVKViewAttachment, -1, 0, 0), cube->mainView);

    VKImage* plain = ColorTarget(kVKDim2D, 1, 1);
    EXPECT_TRUE(plain->viewList.empty());
    EXPECT_EQ(plain->GetView(kVKViewAttachment, 0, 0, 0), plain->mainView);

    // Destruction tells the listeners of every view and of the image.
    EventCounter counter;
    VKResourceListeners::Register(&counter, (1u << kVKEventImageDestroyed) | (1u << kVKEventImageViewDestroyed));
    // Read now, because the image object must not be touched after Destroy.
    const uint64_t handle = reinterpret_cast<uint64_t>(array->image);
    Destroy(array);
    // The 15 views of the list plus the main view; the storage view is null and adds nothing.
    EXPECT_EQ(counter.views.size(), 16u);
    EXPECT_EQ(counter.images, std::vector<uint64_t>{handle});
    // The listener is a local, so it has to be unregistered before it goes out of scope.
    VKResourceListeners::Unregister(&counter);
    EXPECT_EQ(VKResourceListeners::GetCount(kVKEventImageDestroyed), 0u);
    Destroy(cube);
    // Still 16 although the cube has gone too, which shows that an unregistered listener hears
    // nothing more.
    EXPECT_EQ(counter.views.size(), 16u);
    Destroy(plain);
}

TEST_F(VulkanImageTest, AnSrgbStorageTargetIsMadeLinearWithSrgbViews)
{
    // Has to exist before the first image is made. The infos then follow the order of creation:
    // storage target, plain sRGB target, cube.
    CreateImageRecorder recorder;
    VKImage* image = ColorTarget(kVKDim2D, 1, 1, VK_IMAGE_USAGE_STORAGE_BIT, true);
    VKImage* plain = ColorTarget(kVKDim2D, 1, 1, 0, true);
    VKImage* cube = ColorTarget(kVKDimCube, 6, 1);
    ASSERT_EQ(CreateImageRecorder::Infos().size(), 3u);
    // Taken after the last creation, since another push_back could move the vector's elements and
    // leave this reference dangling.
    const VkImageCreateInfo& storage = CreateImageRecorder::Infos()[0];
    // The image itself is created as UNORM, and the mutable format flag is what permits views in
    // the sRGB format. The image object still reports sRGB as its format.
    EXPECT_EQ(storage.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(storage.flags, static_cast<VkImageCreateFlags>(VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT));
    // Masked, so that further usage bits, such as the storage bit asked for, do not matter.
    EXPECT_EQ(storage.usage & 0x13u, 0x13u);
    EXPECT_EQ(image->format, static_cast<uint32_t>(VK_FORMAT_R8G8B8A8_SRGB));
    EXPECT_NE(image->storageView, VK_NULL_HANDLE);
    EXPECT_NE(image->storageView, image->mainView);
    EXPECT_EQ(CreateImageRecorder::Infos()[1].format, VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(CreateImageRecorder::Infos()[1].flags, 0u);
    EXPECT_EQ(CreateImageRecorder::Infos()[2].flags,
              static_cast<VkImageCreateFlags>(VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT));
    Destroy(image);
    Destroy(plain);
    Destroy(cube);
}

TEST_F(VulkanImageTest, ASampledDepthTargetFallsBackToD16WhenTheDepthFormatCannotBeSampled)
{
    const uint32_t depthFormat = GetGraphicsCaps().vkDepthStencilFormat;
    ASSERT_NE(depthFormat, 0u);
    // A reference into the shared table, so clearing the bit below makes the image manager see a
    // depth format that cannot be sampled, whatever the driver offers.
    VkFormatProperties& properties = GetVulkanFormatProperties()[depthFormat];
    const VkFormatProperties saved = properties;
    properties.optimalTilingFeatures &= ~VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    VKImage* sampled = Images().CreateDepthTarget(kVKDim2D, 1, {32, 32, 1}, 2, 1, VK_IMAGE_USAGE_SAMPLED_BIT, 1);
    // Made under the same changed entry but without sampled usage, so it keeps the preferred depth
    // format.
    VKImage* attachment = Images().CreateDepthTarget(kVKDim2D, 1, {32, 32, 1}, 2, 1, 0, 1);
    // Put back before the checks, so the changed entry cannot affect later tests.
    properties = saved;
    EXPECT_EQ(sampled->format, static_cast<uint32_t>(VK_FORMAT_D16_UNORM));
    EXPECT_EQ(sampled->aspect, static_cast<uint32_t>(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(attachment->format, depthFormat);
    EXPECT_EQ(attachment->usage & 0x23u, 0x23u);
    const bool hasStencil = (GetVulkanFormatInfo(depthFormat).kind & kVKFormatStencil) != 0;
    // A separate depth view is expected just where the format also has stencil.
    EXPECT_EQ(attachment->depthView != VK_NULL_HANDLE, hasStencil);
    if (hasStencil)
    {
        EXPECT_EQ(attachment->GetView(kVKViewDepthOnly, 0, 0, 0), attachment->depthView);
    }
    Destroy(sampled);
    Destroy(attachment);
}

TEST_F(VulkanImageTest, AttachmentUseMovesOnlyItsSubresourceAndRestoresIt)
{
    VKImage* array = ColorTarget(kVKDim2DArray, 4, 3);
    VKCommandBuffer commands(Device().GetContext()->device, Device().GetContext()->queueFamilyIndex, false);
    array->Transition(commands, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EXPECT_EQ(array->layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    EXPECT_EQ(array->access, static_cast<VkAccessFlags>(VK_ACCESS_SHADER_READ_BIT));

    VKAttachmentRef reference;
    // Face 0, layer 2, mip 1, in the same order as GetView. The reference keeps its own layout and
    // access, while the image goes on describing the other subresources, and Restore returns to
    // that layout.
    reference.Prepare(commands, array, 0, 2, 1);
    EXPECT_EQ(reference.layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
    EXPECT_EQ(reference.access, 0x180u);
    EXPECT_EQ(reference.GetView(), array->viewList[10]);
    EXPECT_EQ(array->layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)); // unchanged
    reference.Restore(commands);
    EXPECT_EQ(reference.image, nullptr);
    EXPECT_EQ(reference.layout, 1u);

    std::vector<uint32_t> stages;
    const std::vector<VkImageMemoryBarrier> barriers = StreamBarriers(commands, &stages);
    // An ASSERT, because the checks below index the barriers directly.
    ASSERT_EQ(barriers.size(), 3u);
    // Whole image, then layer 2 mip 1 there and back.
    EXPECT_EQ(barriers[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barriers[0].subresourceRange.levelCount, 3u);
    EXPECT_EQ(barriers[0].subresourceRange.layerCount, 4u);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(barriers[i].subresourceRange.baseArrayLayer, 2u);
        EXPECT_EQ(barriers[i].subresourceRange.layerCount, 1u);
        EXPECT_EQ(barriers[i].subresourceRange.baseMipLevel, 1u);
        EXPECT_EQ(barriers[i].subresourceRange.levelCount, 1u);
    }
    EXPECT_EQ(barriers[1].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barriers[1].newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // The Prepare command is the second in the stream, so its stages are at 2 and 3; those of
    // Restore are at 4 and 5.
    EXPECT_EQ(stages[2], static_cast<uint32_t>(VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT));
    EXPECT_EQ(stages[3], static_cast<uint32_t>(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT));
    EXPECT_EQ(barriers[2].oldLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(barriers[2].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The same mask the reference held after Prepare: the way back has to wait for the attachment
    // access it allowed.
    EXPECT_EQ(barriers[2].srcAccessMask, 0x180u);
    EXPECT_EQ(stages[4], 0x1C00u);
    EXPECT_EQ(stages[5], static_cast<uint32_t>(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    Destroy(array);
}

TEST_F(VulkanImageTest, AReleasedImageInFlightIsQueuedAndLinearCopiesNeedAColourAttachmentFormat)
{
    VKImage* image = ColorTarget(kVKDim2D, 1, 2);
    // Marked as used and released without destroyNow, the image has to wait in the queue until
    // FinishRendering has run.
    image->MarkUsed();
    image->Release(Device().GetReleaseQueue());
    EXPECT_EQ(Device().GetReleaseQueue().GetQueuedCount(), 1u);
    Device().FinishRendering();
    EXPECT_EQ(Device().GetReleaseQueue().GetQueuedCount(), 0u);

    VKImage* source = ColorTarget(kVKDim2D, 1, 2);
    // A zero extent stands for the source's own size, hence the width of 64 below.
    VKImage* copy = Images().CreateLinearCopy(*source, {0, 0, 0}, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->extent.width, 64u);
    EXPECT_EQ(copy->mips, 2);
    EXPECT_EQ(copy->usage, 3u);
    EXPECT_EQ(copy->mainView, VK_NULL_HANDLE);
    VkFormatProperties& properties = GetVulkanFormatProperties()[source->format];
    const VkFormatProperties saved = properties;
    // The first copy was made with this feature present. With it cleared the same call returns
    // null, so there is no second copy to destroy.
    properties.optimalTilingFeatures &= ~VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    EXPECT_EQ(Images().CreateLinearCopy(*source, {0, 0, 0}, false), nullptr);
    properties = saved;
    Destroy(copy);
    Destroy(source);
}
} // namespace
