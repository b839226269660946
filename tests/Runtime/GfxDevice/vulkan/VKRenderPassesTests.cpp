/*
 * Tests the path from a set of render targets to a recorded Vulkan pass: the set becomes a byte
 * key, the key finds a render pass, the pass and the set's views find a framebuffer, and the
 * binding decides when the pass begins and ends. The description tests work on plain records,
 * while the fixtures below need a device and read the begun passes back out of a command buffer's
 * stream. Render pass options and caches belong to the device, so a test that changes an option
 * has to set it back. The last part drives the swap-chain reset through the screen entries with a
 * window that gives no surface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "VulkanTestSupport.h"

namespace
{
// Zeroing gives null surfaces, and load and store actions of 0, which mean load and store. The
// face is -1 because 0 would name a face; it shows up as 0xFF in byte 1 of the keys below.
RenderTargetSet EmptySet()
{
    RenderTargetSet set;
    std::memset(&set, 0, sizeof(set));
    set.face = -1;
    return set;
}

// A null texture gives a surface that exists but has no image, which still takes a colour slot in
// the set. The sample count is the surface's own and may differ from the texture's: a 4-sample
// surface over a 1-sample texture is one to resolve. Depth surfaces must reset colorSurface to 0
// afterwards.
RenderSurfaceVK Surface(VKImage* texture, int32_t samples = 1)
{
    RenderSurfaceVK surface;
    surface.width = 64;
    surface.height = 64;
    surface.samples = samples;
    surface.colorSurface = 1;
    surface.textureImage = texture;
    return surface;
}

// An image record without GPU objects (descriptions read only these).
struct ImageRecord : VKImage
{
    // The two null arguments leave the record without a device or manager, so it may go into a
    // description but must not be asked for a view.
    ImageRecord(uint32_t imageFormat, uint32_t sampleCount) : VKImage(nullptr, nullptr)
    {
        format = imageFormat;
        samples = sampleCount;
    }
};

// The render pass begin infos and clear colours a command buffer's stream
// holds.
struct RecordedBegin
{
    VkRenderPassBeginInfo info;
    // Copies of the values that follow the info in the stream; the tests read these and leave the
    // info's own clear pointer alone.
    std::vector<VkClearValue> clears;
};
// Walks the stream from its start and keeps the begin commands in recording order. The other
// commands' payloads are read and dropped, because the reader finds the next command only after
// the whole payload of the last one. A payload that changes its layout must be changed here too.
std::vector<RecordedBegin> RecordedBegins(const VKCommandBuffer& commands)
{
    std::vector<RecordedBegin> begins;
    VKCommandStreamReader reader(commands.GetStreamData(), commands.GetStreamSize());
    while (!reader.AtEnd())
    {
        switch (reader.Command())
        {
        case kVKCmdExecuteSecondary:
            reader.Item<VkCommandBuffer>();
            break;
        case kVKCmdBeginRenderPass:
        {
            RecordedBegin begin;
            begin.info = reader.Item<VkRenderPassBeginInfo>();
            const VkClearValue* clears = reader.Array<VkClearValue>(begin.info.clearValueCount);
            // The array lies inside the stream, so it is copied; the result stays valid when more
            // commands are recorded or the buffer goes away.
            begin.clears.assign(clears, clears + begin.info.clearValueCount);
            begins.push_back(begin);
            break;
        }
        case kVKCmdEndRenderPass:
            reader.Item<uint64_t>();
            break;
        case kVKCmdImageBarriers:
        {
            reader.Item<uint32_t>();
            reader.Item<uint32_t>();
            // The count stands before its array and sizes it, so these reads cannot change places.
            const uint32_t count = reader.Item<uint32_t>();
            reader.Array<VkImageMemoryBarrier>(count);
            break;
        }
        case kVKCmdBlitImage:
        {
            reader.Item<VkImage>();
            reader.Item<uint32_t>();
            reader.Item<VkImage>();
            reader.Item<uint32_t>();
            const uint32_t count = reader.Item<uint32_t>();
            reader.Array<VkImageBlit>(count);
            reader.Item<uint32_t>();
            break;
        }
        default:
            // The payload length of an unknown command is not known, so the walk cannot go on. The
            // failure does not end the test by itself; the caller gets the begins found so far.
            ADD_FAILURE() << "unexpected command";
            return begins;
        }
    }
    return begins;
}

// Owns a command buffer and the images made through Color and Depth. An image that a test deletes
// itself must first be taken off the list with Forget.
class VulkanRenderPassTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        // Without a device nothing is made, and m_Commands stays null; TearDown checks for that.
        if (m_Device == nullptr)
            return;
        m_Commands = ORVEX_NEW(VKCommandBuffer, kMemGfxDevice, Context().device, Context().queueFamilyIndex, false);
    }
    void TearDown() override
    {
        if (m_Commands != nullptr)
        {
            // A test may stop with recording still open, so the buffer is ended before it is
            // deleted.
            if (m_Commands->HasOpenBuffer())
                m_Commands->End();
            ORVEX_DELETE(m_Commands, kMemGfxDevice);
        }
        // Images go before the base class's TearDown, while the device that made them still
        // exists.
        for (VKImage* image : m_Images)
            ORVEX_DELETE(image, kMemGfxDevice);
        VulkanDeviceTest::TearDown();
    }
    VKContext& Context() { return *Device().GetContext(); }
    // The extent matches the 64x64 of Surface, so an image and the surface over it agree. The
    // fixture deletes the image at the end of the test.
    VKImage* Color(int32_t mips = 1, uint32_t samples = 1, int32_t dimension = kVKDim2D, int32_t layers = 1)
    {
        VKImage* image =
            Device().GetImageManager().CreateColorTarget(dimension, layers, {64, 64, 1}, 0, false, mips, 0, samples);
        m_Images.push_back(image);
        return image;
    }
    VKImage* Depth()
    {
        VKImage* image = Device().GetImageManager().CreateDepthTarget(kVKDim2D, 1, {64, 64, 1}, 2, 1, 0, 1);
        m_Images.push_back(image);
        return image;
    }
    // Puts the last entry in the image's place and drops the last slot: {A, B, C} without A
    // becomes {C, B}. The image must be in the list, since one entry is dropped either way. It
    // does not delete the image.
    void Forget(VKImage* image)
    {
        for (VKImage*& listed : m_Images)
        {
            if (listed == image)
                listed = m_Images.back();
        }
        m_Images.pop_back();
    }
    VKCommandBuffer& Commands() { return *m_Commands; }

    VKCommandBuffer* m_Commands = nullptr;
    std::vector<VKImage*> m_Images;
};
} // namespace

// The key starts with the colour count, with 0x80 added for depth, then the face and two bytes of
// slice. Three bytes per attachment follow, colours first and depth last: format, samples,
// actions. In the actions byte the low two bits are the load action, 0x0C the stencil's load
// action and 0x10 a store that is dropped. So depth with load 2 and store 1 gives 0x02 | 0x08 |
// 0x10.
TEST(VulkanRenderPassDesc, BytesOfColourAndDepthAttachments)
{
    ImageRecord color(VK_FORMAT_R8G8B8A8_UNORM, 1);
    ImageRecord multisampled(VK_FORMAT_R8G8B8A8_UNORM, 4);
    ImageRecord depth(VK_FORMAT_D32_SFLOAT, 1);
    RenderSurfaceVK colorSurface = Surface(&color);
    RenderSurfaceVK resolving = Surface(&color, 4);
    // A surface with an image of its own renders into that one, and the texture becomes the
    // resolve target. In the samples byte 1 sample is 0 and 4 samples are 2, and 0x08 marks a
    // resolve by the pass, which needs autoResolve.
    resolving.ownImage = &multisampled;
    RenderSurfaceVK empty = Surface(nullptr);
    RenderSurfaceVK depthSurface = Surface(&depth);
    depthSurface.colorSurface = 0;
    VKRenderPassOptions plain;
    VKRenderPassOptions resolves;
    resolves.autoResolve = true;

    struct Case
    {
        const char* name;
        RenderSurfaceVK* colors[2];
        int32_t count;
        bool withDepth;
        // Entries 0 and 1 belong to the colours, entry 2 to depth whatever the colour count is.
        uint8_t loads[3];
        uint8_t stores[3];
        uint32_t force;
        const VKRenderPassOptions* options;
        std::vector<uint8_t> bytes;
    };
    // The forced clears replace a load action of 0 but leave the store bits and the stencil's load
    // bits as they were. A colour slot without an image keeps its three bytes as zeros, so the
    // next colour still starts at byte 7.
    const Case cases[] = {
        {"colour and depth",
         {&colorSurface, nullptr},
         1,
         true,
         {1, 0, 2},
         {0, 0, 1},
         0,
         &plain,
         {0x81, 0xFF, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 0, 0x01, VK_FORMAT_D32_SFLOAT, 0, 0x02 | 0x08 | 0x10}},
        {"forced colour and depth clears",
         {&colorSurface, nullptr},
         1,
         true,
         {0, 0, 0},
         {1, 0, 0},
         kForceColorClear | kForceDepthClear,
         &plain,
         {0x81, 0xFF, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 0, 0x01 | 0x10, VK_FORMAT_D32_SFLOAT, 0, 0x01}},
        {"missing first image",
         {&empty, &colorSurface},
         2,
         false,
         {0, 2, 0},
         {0, 0, 0},
         0,
         &plain,
         {0x02, 0xFF, 0, 0, 0, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 0, 0x02}},
        {"4 samples resolved by the pass",
         {&resolving, nullptr},
         1,
         false,
         {0, 0, 0},
         {0, 0, 0},
         0,
         &resolves,
         {0x01, 0xFF, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 2 | 0x08, 0}},
        {"4 samples without automatic resolve",
         {&resolving, nullptr},
         1,
         false,
         {0, 0, 0},
         {0, 0, 0},
         0,
         &plain,
         {0x01, 0xFF, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 2, 0}},
    };
    for (const Case& item : cases)
    {
        RenderTargetSet set = EmptySet();
        set.colorCount = item.count;
        for (int32_t i = 0; i < item.count; ++i)
        {
            set.color[i] = item.colors[i];
            set.colorLoad[i] = item.loads[i];
            set.colorStore[i] = item.stores[i];
        }
        if (item.withDepth)
        {
            set.depth = &depthSurface;
            set.depthLoad = item.loads[2];
            set.depthStore = item.stores[2];
        }
        const RenderPassDesc desc = MakeRenderPassDesc(set, item.force, -1, *item.options);
        // The rest of the 32 bytes must be zero as well: descriptions are compared as keys, and
        // leftovers past the last attachment would make equal passes look different.
        uint8_t expected[32] = {};
        std::memcpy(expected, item.bytes.data(), item.bytes.size());
        for (int32_t i = 0; i < 32; ++i)
            EXPECT_EQ(desc.bytes[i], expected[i]) << item.name << ", byte " << i;
    }

    // The swap chain's surface is never a depth attachment; slice and face
    // are part of the key.
    RenderSurfaceVK swapDepth = depthSurface;
    swapDepth.swapChain = reinterpret_cast<VKSwapChain*>(&swapDepth); // only tested for null
    RenderTargetSet set = EmptySet();
    set.colorCount = 1;
    set.color[0] = &colorSurface;
    set.depth = &swapDepth;
    set.face = 3;
    set.slice = 0x1234;
    const RenderPassDesc desc = MakeRenderPassDesc(set, 0, -1, plain);
    // The depth flag 0x80 is missing although a depth surface is set.
    EXPECT_EQ(desc.bytes[0], 0x01);
    EXPECT_EQ(desc.bytes[1], 3);
    // The slice is stored low byte first: 0x1234 gives 0x34, then 0x12.
    EXPECT_EQ(desc.bytes[2], 0x34);
    EXPECT_EQ(desc.bytes[3], 0x12);
}

// Extension formats (numbered from 1000000000) share their low byte with a
// core format: each must still give a key of its own and come back whole.
TEST(VulkanRenderPassDesc, FormatsAboveTheCoreRangeKeepKeysOfTheirOwn)
{
    const uint32_t formats[] = {VK_FORMAT_A2B10G10R10_SNORM_PACK32, VK_FORMAT_A4R4G4B4_UNORM_PACK16,
                                VK_FORMAT_A4B4G4R4_UNORM_PACK16, VK_FORMAT_ASTC_12x12_SRGB_BLOCK};
    std::vector<RenderPassDesc> descs;
    for (uint32_t format : formats)
    {
        ImageRecord color(format, 1);
        // One round pairs an extension colour format with a core depth format, so both kinds of
        // code meet in one description; the others use one format in both places.
        ImageRecord depth(format == VK_FORMAT_A4R4G4B4_UNORM_PACK16 ? uint32_t(VK_FORMAT_D32_SFLOAT) : format, 1);
        RenderSurfaceVK surface = Surface(&color);
        RenderSurfaceVK depthSurface = Surface(&depth);
        depthSurface.colorSurface = 0;
        RenderTargetSet set = EmptySet();
        set.colorCount = 1;
        set.color[0] = &surface;
        set.depth = &depthSurface;
        const RenderPassDesc desc = MakeRenderPassDesc(set, 0, -1, VKRenderPassOptions());
        SCOPED_TRACE(format);
        // Code 0 is what a slot without an image holds, so no real format may get it.
        EXPECT_NE(desc.bytes[4], 0);
        EXPECT_EQ(RenderPassFormatOfCode(desc.bytes[4]), format);
        EXPECT_EQ(RenderPassFormatOfCode(desc.bytes[7]), depth.format);
        // Compares with the descriptions of the earlier rounds, so each pair of formats is checked
        // once.
        for (const RenderPassDesc& other : descs)
            EXPECT_FALSE(desc == other);
        descs.push_back(desc);
    }
    // The same format again finds its code.
    EXPECT_EQ(RenderPassFormatCode(VK_FORMAT_A4B4G4R4_UNORM_PACK16), descs[2].bytes[4]);
}

TEST(VulkanRenderPassDesc, StoreKindsChangeOnlyStoreBits)
{
    RenderPassDesc base;
    std::memset(&base, 0, sizeof(base));
    // A resolving colour attachment, a plain one and depth, all loaded.
    const uint8_t head[] = {0x82, 0xFF, 0, 0, 37, 2 | 0x08, 0x01, 37, 0, 0x01, 126, 0, 0x00};
    // Bytes 4 to 6 are the resolving colour, 7 to 9 the plain one and 10 to 12 depth, so the
    // actions under test are bytes 6, 9 and 12.
    std::memcpy(base.bytes, head, sizeof(head));
    struct Case
    {
        int32_t kind;
        int32_t depthStore;
        bool workaround;
        uint8_t resolving;
        uint8_t plainColor;
        uint8_t depth;
    };
    // For the resolving attachment 0x10 drops the multisampled image and 0x20 the resolved one.
    // Kind 2 thus turns 0x01 into 0x11, kind 3 into 0x21 and kind 4 into 0x31. The plain colour
    // has no second image and loses its store only with kind 4.
    const Case cases[] = {
        {0, -1, false, 0x01, 0x01, 0x00}, {1, -1, false, 0x01, 0x01, 0x00},
        {2, -1, false, 0x11, 0x01, 0x00}, // only the resolved image
        {2, -1, true, 0x01, 0x01, 0x00},  // the workaround keeps both
        {3, 1, false, 0x21, 0x01, 0x10},  // only the multisampled image, depth dropped
        {4, -1, false, 0x31, 0x11, 0x10}, // nothing at all
        {1, 0, false, 0x01, 0x01, 0x00},
    };
    for (const Case& item : cases)
    {
        RenderPassDesc desc = base;
        // Starting from a dropped store makes both outcomes visible: a depth store of 0 has to
        // clear the bit, and -1 has to leave it alone.
        desc.bytes[12] = 0x10; // depth starts "don't care"
        VKRenderPassOptions options;
        options.storeMultisampleWorkaround = item.workaround;
        SetRenderPassStoreActions(item.kind, desc, item.depthStore, options);
        EXPECT_EQ(desc.bytes[6], item.resolving) << item.kind;
        EXPECT_EQ(desc.bytes[9], item.plainColor) << item.kind;
        // With a depth store of -1 the starting 0x10 remains and the row's own depth value is not
        // used; kind 4 is the exception, as it drops depth itself.
        const uint8_t depth = item.depthStore < 0 && item.kind != 4 ? 0x10 : item.depth;
        EXPECT_EQ(desc.bytes[12], depth) << item.kind;
        // The first six bytes are the header and the first attachment's format and samples, which
        // a store kind must not touch.
        EXPECT_EQ(std::memcmp(desc.bytes, base.bytes, 6), 0) << item.kind;
    }
}

TEST_F(VulkanRenderPassTest, FramebufferKeysAreZeroedAndSizedByTheFirstSurfacesMip)
{
    // A new member would change the size, and the checks of the padding and unused views below
    // would then no longer cover the whole key.
    static_assert(sizeof(FramebufferDesc) == 168, "");
    VKImage* texture = Color(3);
    RenderSurfaceVK surface = Surface(texture);
    RenderTargetSet set = EmptySet();
    set.colorCount = 1;
    set.color[0] = &surface;
    set.mipLevel = 2;
    FramebufferDesc desc;
    // The garbage shows up any member that MakeFramebufferDesc leaves unwritten; on zeroed memory
    // such a gap would pass unnoticed.
    std::memset(&desc, 0xAB, sizeof(desc));
    FramebufferState state;
    VKRenderPassOptions options;
    // The pass handle is just a number for the key here, as no pass is begun with it.
    MakeFramebufferDesc(Commands(), set, reinterpret_cast<VkRenderPass>(0x42), -1, options, desc, state);
    EXPECT_EQ(desc.count, 1u);
    // Mip 2 of a 64 pixel image is 64 >> 2 = 16 pixels wide and high.
    EXPECT_EQ(desc.width, 16u);
    EXPECT_EQ(desc.height, 16u);
    EXPECT_EQ(desc.padding0, 0u);
    EXPECT_EQ(desc.padding1, 0u);
    EXPECT_EQ(desc.renderPass, 0x42u);
    // Asking the image for the same view again must return the same handle, or framebuffer keys
    // would never match.
    EXPECT_EQ(desc.views[0], reinterpret_cast<uint64_t>(texture->GetView(kVKViewAttachment, -1, 0, 2)));
    for (int32_t i = 1; i < 17; ++i)
        EXPECT_EQ(desc.views[i], 0u) << i;
    EXPECT_EQ(desc.layers, 1u);
    EXPECT_EQ(state.refs[0].image, texture);
    // Hands back the state held for the image before the same FramebufferState is filled again.
    state.refs[0].Restore(Commands());

    // Slice -1 of a cube renders all six faces.
    VKImage* cube = Color(1, 1, kVKDimCube, 6);
    RenderSurfaceVK cubeSurface = Surface(cube);
    set.color[0] = &cubeSurface;
    set.mipLevel = 0;
    // The face is still -1 from EmptySet, so neither face nor slice picks one layer out of the
    // cube.
    set.slice = -1;
    MakeFramebufferDesc(Commands(), set, reinterpret_cast<VkRenderPass>(0x42), -1, options, desc, state);
    EXPECT_EQ(desc.layers, 6u);
    state.refs[0].Restore(Commands());
}

TEST_F(VulkanRenderPassTest, CachesCreateOnceAndAViewsDestructionPurgesItsFramebuffers)
{
    VKRenderPassCache& passes = Device().GetRenderPassCache();
    VKFramebufferCache& framebuffers = Device().GetFramebufferCache();
    // The device's cache may already hold passes, so the test counts from here and not from zero.
    const size_t passCount = passes.GetCount();
    VKImage* first = Color();
    VKImage* second = Color();
    RenderSurfaceVK empty = Surface(nullptr);
    RenderSurfaceVK a = Surface(first);
    RenderSurfaceVK b = Surface(second);
    // Two colour surfaces, the first without an image: one attachment.
    RenderTargetSet set = EmptySet();
    set.colorCount = 2;
    set.color[0] = &empty;
    set.color[1] = &a;
    VKRenderPassOptions options;
    const VkRenderPass pass = passes.Get(MakeRenderPassDesc(set, 0, -1, options));
    ASSERT_NE(pass, VK_NULL_HANDLE);
    EXPECT_EQ(passes.Get(MakeRenderPassDesc(set, 0, -1, options)), pass);
    EXPECT_EQ(passes.GetCount(), passCount + 1);
    RenderPassDesc none;
    std::memset(&none, 0, sizeof(none));
    // A description without attachments has no pass; the cache answers with a null handle.
    EXPECT_EQ(passes.Get(none), VK_NULL_HANDLE);

    FramebufferState state;
    framebuffers.Get(Commands(), set, pass, -1, state);
    ASSERT_NE(state.framebuffer, VK_NULL_HANDLE);
    // The colour slot without an image adds no attachment to the framebuffer, although the set
    // counts two colours.
    EXPECT_EQ(state.count, 1u);
    EXPECT_EQ(state.width, 64u);
    const VkFramebuffer made = state.framebuffer;
    framebuffers.Get(Commands(), set, pass, -1, state);
    EXPECT_EQ(state.framebuffer, made);
    // With n framebuffers here, the second image makes n + 1. Deleting the first image takes its
    // framebuffer away, back to n, and asking for the second one again must find it still cached.
    const size_t before = framebuffers.GetCount();
    set.color[1] = &b;
    framebuffers.Get(Commands(), set, pass, -1, state);
    EXPECT_EQ(framebuffers.GetCount(), before + 1);

    // Off the list first, or TearDown would delete the image a second time.
    Forget(first);
    ORVEX_DELETE(first, kMemGfxDevice);
    EXPECT_EQ(framebuffers.GetCount(), before);
    framebuffers.Get(Commands(), set, pass, -1, state);
    EXPECT_EQ(framebuffers.GetCount(), before);
}

TEST_F(VulkanRenderPassTest, FourSamplesWithAResolveTargetGiveTwoAttachments)
{
    VKImage* multisampled = Color(1, 4);
    VKImage* resolved = Color();
    RenderSurfaceVK surface = Surface(resolved, 4);
    surface.ownImage = multisampled;
    RenderTargetSet set = EmptySet();
    set.colorCount = 1;
    set.color[0] = &surface;
    // These are the device's own options, taken by reference, because the framebuffer cache's Get
    // has no options argument and must agree with the description about the resolve.
    VKRenderPassOptions& options = Device().GetRenderPassOptions();
    options.autoResolve = true;
    RenderPassDesc desc = MakeRenderPassDesc(set, 0, -1, options);
    const VkRenderPass pass = Device().GetRenderPassCache().Get(desc);
    FramebufferState state;
    Device().GetFramebufferCache().Get(Commands(), set, pass, -1, state);
    // Set back before the assertion that can leave the test, so the option does not stay on.
    options.autoResolve = false;
    ASSERT_NE(state.framebuffer, VK_NULL_HANDLE);
    EXPECT_EQ(state.count, 2u);
    // The own image is a bare view moved whole to the attachment layout.
    EXPECT_EQ(state.refs[0].image, nullptr);
    EXPECT_EQ(multisampled->layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
    EXPECT_EQ(state.refs[1].image, resolved);
    state.refs[1].Restore(Commands());
    SetRenderPassStoreActions(2, desc, -1, options);
    // 0x30 covers both store bits: the multisampled image is dropped and the resolved one kept.
    // The resolve mark already in the description decides this, as autoResolve is off again by
    // now.
    EXPECT_EQ(desc.bytes[6] & 0x30, 0x10);
    EXPECT_NE(Device().GetRenderPassCache().Get(desc), VK_NULL_HANDLE);
}

// --- The render-target binding --------------------------------------------

class VulkanBindingTest : public VulkanRenderPassTest
{
protected:
    void SetUp() override
    {
        VulkanRenderPassTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The binding is the test's own, apart from the device's, but it shares the device's
        // caches and options.
        m_Binding = new VKRenderTargetBinding(&Device().GetFramebufferCache(), &Device().GetRenderPassCache(),
                                              &Device().GetRenderPassOptions());
    }
    void TearDown() override
    {
        // An open pass has to be ended while the command buffer still exists; the base class ends
        // and deletes it next.
        if (m_Binding != nullptr && m_Binding->IsPassOpen())
            m_Binding->FinishPass(Commands(), -1, 0);
        delete m_Binding;
        VulkanRenderPassTest::TearDown();
    }
    // One colour with load and store actions of 0; a test that wants others changes the returned
    // set.
    RenderTargetSet Targets(RenderSurfaceVK* color, RenderSurfaceVK* depth = nullptr)
    {
        RenderTargetSet set = EmptySet();
        set.colorCount = 1;
        set.color[0] = color;
        set.depth = depth;
        return set;
    }
    VKRenderTargetBinding& Binding() { return *m_Binding; }
    VKRenderTargetBinding* m_Binding = nullptr;
};

TEST_F(VulkanBindingTest, TheSameTargetsAgainMergeTheirLoadAndStoreActions)
{
    RenderSurfaceVK surface = Surface(Color());
    // True means the targets changed. Nothing is recorded yet: the pass stays pending until
    // EnsureOpen or another switch needs it.
    EXPECT_TRUE(Binding().SetRenderTargets(Commands(), Targets(&surface)));
    EXPECT_TRUE(Binding().IsPending());
    RenderTargetSet again = Targets(&surface);
    again.colorLoad[0] = 1;
    again.colorStore[0] = 1;
    EXPECT_FALSE(Binding().SetRenderTargets(Commands(), again));
    // A later load action of 0 keeps the clear.
    EXPECT_FALSE(Binding().SetRenderTargets(Commands(), Targets(&surface)));
    EXPECT_EQ(Binding().GetCurrentSet().colorLoad[0], 1);
    // The last call's store action of 0 does not undo the 1 either.
    EXPECT_EQ(Binding().GetCurrentSet().colorStore[0], 1);
    EXPECT_TRUE(Binding().EnsureOpen(Commands()));
    EXPECT_TRUE(Binding().IsPassOpen());
    // EnsureOpen returns true only when it begins the pass, so a second call records no second
    // begin.
    EXPECT_FALSE(Binding().EnsureOpen(Commands()));
    EXPECT_EQ(Binding().GetPassDesc().bytes[6], 0x01 | 0x10);
    ASSERT_EQ(RecordedBegins(Commands()).size(), 1u);
}

TEST_F(VulkanBindingTest, AWaitingClearSurvivesASwitchOfTargetsAndBecomesTheLoadOp)
{
    RenderSurfaceVK first = Surface(Color());
    RenderSurfaceVK second = Surface(Color());
    Binding().SetRenderTargets(Commands(), Targets(&first));
    const float red[4] = {1, 0, 0, 1};
    // Accepted because the pass is still pending, so its load action can become the clear.
    EXPECT_TRUE(Binding().FoldClearIntoPass(kClearColor, red, 1.0f, 0));
    EXPECT_EQ(Binding().GetFlags() & kBindingClearWaiting, kBindingClearWaiting);
    // Switching without drawing: the old targets' pass begins with the clear.
    Binding().SetRenderTargets(Commands(), Targets(&second));
    std::vector<RecordedBegin> begins = RecordedBegins(Commands());
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(Binding().GetPassDesc().bytes[6] & 0x03, VK_ATTACHMENT_LOAD_OP_CLEAR);
    ASSERT_EQ(begins[0].clears.size(), 1u);
    EXPECT_EQ(begins[0].clears[0].color.float32[0], 1.0f);
    EXPECT_EQ(begins[0].info.renderArea.extent.width, 64u);
    EXPECT_TRUE(Binding().IsPending());
    // An empty mask means that no clear is left over for the new targets.
    EXPECT_EQ(Binding().GetWaitingClear().mask, 0u);
    // The new targets' pass loads: the clear was used up.
    Binding().EnsureOpen(Commands());
    begins = RecordedBegins(Commands());
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(Binding().GetPassDesc().bytes[6] & 0x03, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_NE(begins[1].info.framebuffer, begins[0].info.framebuffer);
    // A clear cannot wait while a pass is open.
    EXPECT_FALSE(Binding().FoldClearIntoPass(kClearColor, red, 1.0f, 0));
}

TEST_F(VulkanBindingTest, AnAutoMipTargetGetsItsMipsOnceWhenThePassEnds)
{
    VKImage* texture = Color(3);
    RenderSurfaceVK surface = Surface(texture);
    surface.flags = 0x82;
    RenderTargetSet set = Targets(&surface);
    set.mipLevel = 7; // beyond the mips: the last one
    Binding().SetRenderTargets(Commands(), set);
    // Three mips are numbered 0 to 2, so 7 becomes 2, and the framebuffer is 64 >> 2 = 16 wide.
    EXPECT_EQ(Binding().GetCurrentSet().mipLevel, 2);
    Binding().EnsureOpen(Commands());
    EXPECT_EQ(Binding().GetFramebufferState().width, 16u);
    ASSERT_EQ(Binding().GetMipList().size(), 1u);
    // The texture is already listed since the pass opened. Queueing it again adds no second entry,
    // and nothing is generated while the pass is open.
    Binding().QueueMipGeneration(Commands(), texture);
    EXPECT_EQ(Binding().GetMipList().size(), 1u);
    EXPECT_EQ(Binding().GetMipGenerationCount(), 0);
    Binding().FinishPass(Commands(), -1, 1);
    EXPECT_EQ(Binding().GetMipGenerationCount(), 1);
    EXPECT_TRUE(Binding().GetMipList().empty());
    // Outside a pass the chain is made at once; one mip has none.
    Binding().QueueMipGeneration(Commands(), texture);
    EXPECT_EQ(Binding().GetMipGenerationCount(), 2);
    Binding().QueueMipGeneration(Commands(), Color(1));
    EXPECT_EQ(Binding().GetMipGenerationCount(), 2);
}

TEST_F(VulkanBindingTest, DiscardPassStoresNeitherColourNorDepth)
{
    RenderSurfaceVK color = Surface(Color());
    RenderSurfaceVK depth = Surface(Depth());
    depth.colorSurface = 0;
    Binding().SetRenderTargets(Commands(), Targets(&color, &depth));
    Binding().SetBackBuffer(-1, 2);
    EXPECT_TRUE(Binding().IsBackBufferBound());
    Binding().EnsureOpen(Commands());
    ASSERT_TRUE(Binding().IsPassOpen());
    // Targets asked for a load, but the 2 given to SetBackBuffer replaces it for the colour
    // attachment.
    EXPECT_EQ(Binding().GetPassDesc().bytes[6], VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    Binding().DiscardPass(Commands());
    EXPECT_FALSE(Binding().IsPassOpen());
    EXPECT_FALSE(Binding().IsBackBufferBound());
    // Byte 6 holds the colour's actions and byte 9 the depth's; 0x10 in both means that neither is
    // stored.
    EXPECT_EQ(Binding().GetLastEndedDesc().bytes[6] & 0x10, 0x10);
    EXPECT_EQ(Binding().GetLastEndedDesc().bytes[9] & 0x10, 0x10);
    // Finishing the same way stores what is asked.
    Binding().EnsureOpen(Commands());
    Binding().FinishPass(Commands(), 0, 1);
    EXPECT_EQ(Binding().GetLastEndedDesc().bytes[6] & 0x10, 0);
    EXPECT_EQ(Binding().GetLastEndedDesc().bytes[9] & 0x10, 0);
}

// --- The swap-chain reset -------------------------------------------------

TEST(VulkanBackBufferSamples, TheRequestElseTheNearestSupportedCount)
{
    // Each row is the requested count, the supported counts as bits, and the choice. A request
    // that is not supported goes up first: 2 out of 1 and 4 gives 4. With nothing above it, the
    // highest supported count is taken, so 8 out of 1, 2 and 4 gives 4. A request of 0 gives 1.
    const uint32_t cases[][3] = {
        {8, 1 | 2 | 4, 4}, {2, 1 | 4, 4}, {8, 1 | 2, 2}, {4, 1 | 4, 4}, {1, 1 | 4, 1}, {16, 1, 1}, {0, 1, 1},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ChooseBackBufferSampleCount(item[0], item[1]), item[2]) << item[0] << " of " << item[1];
}

TEST_F(VulkanRenderPassTest, TheScreenEntriesResetTheSwapChainAndKeepRecording)
{
    InstallVulkanWiring();
    ClearBackEndScreenCalls();
    SwitchResolutionArgs args;
    args.window = reinterpret_cast<void*>(0x50);
    args.backBufferWidth = 800;
    args.backBufferHeight = 600;
    args.width = 800;
    args.height = 600;
    args.vSyncCount = 1;
    int32_t bytes[3] = {};
    // The resets report themselves on stdout, and the text is checked below for size and sample
    // count.
    testing::internal::CaptureStdout();
    // No window system shows the window: no surface, and the switch stands.
    EXPECT_TRUE(SwitchResolutionVK(args, bytes));
    ResizeSwapChainVK(1024, 768);
    // Called directly, a reset without a surface returns false, whereas the resolution switch
    // above still returns true.
    EXPECT_TRUE(InitializeOrResetSwapChain(nullptr, 0, 0, 320, 200, 0, false, false, 0, 8) == false);
    const std::string printed = testing::internal::GetCapturedStdout();
    UninstallVulkanWiring();
    EXPECT_NE(printed.find("InitializeOrResetSwapChain 800x600 samples=1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("InitializeOrResetSwapChain 320x200 samples=8\n"), std::string::npos) << printed;
    const std::vector<BackEndScreenCall>& calls = GetBackEndScreenCalls();
    // The direct reset does not pass through a screen entry and so is not in the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].entry, "SwitchResolutionVK");
    EXPECT_EQ(calls[1].entry, "ResizeSwapChainVK");
    EXPECT_EQ(calls[1].args.width, 1024);
    ClearBackEndScreenCalls();
    // The resize kept the switch's parameters but the size; the last reset
    // asked for 8 samples.
    const SwapChainParams& params = Device().GetSwapChain().GetParams();
    EXPECT_EQ(params.window, nullptr);
    EXPECT_EQ(params.samples, 8u);
    // The switch, the resize and the direct reset each count as a creation, even though none of
    // them got images.
    EXPECT_EQ(Device().GetSwapChain().GetCreateCount(), 3);
    EXPECT_FALSE(Device().GetSwapChain().HasImages());
    EXPECT_EQ(Device().GetCurrentImageIndex(), -1);
    // Headless frames go on, a folded clear of the absent back buffer and a
    // draw's pass included.
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_TRUE(Device().GetRenderTargetBinding().FoldClearIntoPass(kClearColor, blue, 1.0f, 0));
    Device().PresentFrame();
    Device().EnsureRecording();
    // Without a back buffer image there is nothing to begin a pass on; recording goes on without
    // one.
    EXPECT_FALSE(Device().GetRenderTargetBinding().IsPassOpen());
    Device().PresentFrame();
    Device().FinishRendering();
    EXPECT_EQ(Device().GetCurrentImageIndex(), -1);
    // The folded clear must not stay behind as a pending pass after the frames are finished.
    EXPECT_FALSE(Device().GetRenderTargetBinding().IsPending());
}

TEST_F(VulkanRenderPassTest, AResizeKeepsTheSwitchsParametersButTheSize)
{
    InstallVulkanWiring();
    SwitchResolutionArgs args;
    args.window = reinterpret_cast<void*>(0x50);
    args.width = 800;
    args.height = 600;
    args.refreshRate = 60;
    args.vSyncCount = 2;
    int32_t bytes[3] = {};
    testing::internal::CaptureStdout();
    SwitchResolutionVK(args, bytes);
    ResizeSwapChainVK(1024, 768);
    testing::internal::GetCapturedStdout();
    UninstallVulkanWiring();
    // The list of calls outlives the test, so it is emptied for the tests that follow.
    ClearBackEndScreenCalls();
    const SwapChainParams& params = Device().GetSwapChain().GetParams();
    // The window, refresh rate and vSync count come from the switch, and the size alone from the
    // resize: 800x600 becomes 1024x768.
    EXPECT_EQ(params.window, args.window);
    EXPECT_EQ(params.width, 1024);
    EXPECT_EQ(params.height, 768);
    EXPECT_EQ(params.refreshRate, 60);
    EXPECT_EQ(params.vSyncCount, 2u);
    EXPECT_EQ(params.samples, 1u);
}
