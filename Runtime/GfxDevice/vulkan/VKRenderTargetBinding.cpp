/*
 * Turns requests for render targets into Vulkan render passes that begin as late as possible.
 * SetRenderTargets, SetBackBuffer and FoldClearIntoPass only record targets, load actions and a
 * clear, and mark the state pending; EnsureOpen or Restart then has BeginPass look up the pass and
 * framebuffer and start recording. EndPass settles the store actions, restores the attachments and
 * builds the mip chains queued meanwhile. The pending flag, the open flag and the waiting clear
 * tie these steps together, so a clear with no draw after it still gets a pass before the targets
 * change or FinishPass runs.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

namespace
{
// Render-surface creation flags: mipmapped, and mips generated automatically.
constexpr uint32_t kSurfaceMipmapped = 0x2;
constexpr uint32_t kSurfaceAutoMips = 0x80;

// True when dropping the pending pass would lose a clear. SetBackBuffer writes one load action to
// colour and depth alike, so depthLoad stands for them all here.
bool ClearStillWanted(uint32_t flags, const RenderTargetSet& set)
{
    return (flags & kBindingClearWaiting) != 0 || ((flags & kBindingLoadActionsOverridden) != 0 && set.depthLoad == 1);
}
} // namespace

// The caches and options are kept as plain pointers and used at each pass begin and end, so they
// must outlive the binding.
VKRenderTargetBinding::VKRenderTargetBinding(VKFramebufferCache* framebuffers, VKRenderPassCache* renderPasses,
                                             const VKRenderPassOptions* options)
    : m_MipList(kMemGfxDevice), m_FramebufferCache(framebuffers), m_RenderPassCache(renderPasses), m_Options(options)
{
    std::memset(&m_PassDesc, 0, sizeof(m_PassDesc));
    std::memset(&m_LastEndedDesc, 0, sizeof(m_LastEndedDesc));
    std::memset(&m_Set, 0, sizeof(m_Set));
}

VKRenderTargetBinding::~VKRenderTargetBinding() = default;

// Returns true only when the targets differ from the current ones. Nothing is recorded for the new
// set here; its pass begins later.
bool VKRenderTargetBinding::SetRenderTargets(VKCommandBuffer& commands, const RenderTargetSet& requested)
{
    RenderTargetSet set = requested;
    if (set.mipLevel > 0)
    {
        const RenderSurfaceVK* sized = set.colorCount > 0 ? set.color[0] : set.depth;
        const VKImage* image = nullptr;
        if (sized != nullptr)
            image = sized->ownImage != nullptr ? sized->ownImage : sized->textureImage;
        // A surface without an image counts as one mip, which brings the level down to 0. With 5
        // mips a request for level 7 becomes 4. The clamp comes before the comparison, so two
        // requests that end at the same level count as the same targets.
        const int32_t mips = image != nullptr && image->mips > 0 ? image->mips : 1;
        if (set.mipLevel > mips - 1)
            set.mipLevel = mips - 1;
    }
    if (SameTargets(set, m_Set))
    {
        // Actions can still be merged while the pass has not begun. Only clear or don't care
        // replaces a load action, and only don't care a store action: a recorded clear (1)
        // followed by a request to load (0) stays a clear. Once the pass has begun, the new
        // actions are ignored.
        if (m_Pending)
        {
            for (int32_t i = 0; i < 8; ++i)
            {
                if (set.colorLoad[i] != 0)
                    m_Set.colorLoad[i] = set.colorLoad[i];
                if (set.colorStore[i] == 1)
                    m_Set.colorStore[i] = 1;
            }
            if (set.depthLoad != 0)
                m_Set.depthLoad = set.depthLoad;
            if (set.depthStore == 1)
                m_Set.depthStore = 1;
        }
        return false;
    }
    // A clear still waiting belongs to the old targets: their pass begins
    // (and ends below when the new pass begins) so that it happens.
    if (m_Pending && ClearStillWanted(m_Flags, m_Set))
        EnsureOpen(commands);
    // The old clear and its flags must go only after the flush above, which reads them.
    m_Clear = VKWaitingClear();
    m_Flags = 0;
    m_Set = set;
    m_Pending = true;
    return true;
}

// Expects no pass to be open; Restart ends one first. Leaves either an open pass or, without a
// pass or framebuffer, a plain open command buffer with m_PassOpen still false.
void VKRenderTargetBinding::BeginPass(VKCommandBuffer& commands)
{
    // The values are copied out first because the waiting clear is reset below, while the clear
    // array is filled much later.
    std::memcpy(m_ClearColor, m_Clear.color, sizeof(m_ClearColor));
    m_ClearDepth = m_Clear.depth;
    m_ClearStencil = m_Clear.stencil;
    uint32_t forced = 0;
    if ((m_Flags & kBindingClearWaiting) != 0)
    {
        // The mask uses the RenderPassForceFlags bits: 3 forces colour and depth to clear and
        // leaves stencil to its own load action. Dropping the flag makes the forced clear happen
        // once, not again at a restart.
        forced = m_Clear.mask;
        m_Clear = VKWaitingClear();
        m_Flags &= ~kBindingClearWaiting;
    }
    // The framebuffer is looked up with the pass that has no forced clears. Its key holds the pass
    // handle, so a forced clear does not add a second framebuffer for the same targets; Vulkan
    // allows this because load and store operations do not affect render pass compatibility.
    const RenderPassDesc plain = MakeRenderPassDesc(m_Set, 0, m_ImageIndex, *m_Options);
    const VkRenderPass plainPass = m_RenderPassCache->Get(plain);
    m_FramebufferCache->Get(commands, m_Set, plainPass, m_ImageIndex, m_Framebuffer);

    const int32_t colorCount = m_Set.colorCount < 0 ? 0 : (m_Set.colorCount > 8 ? 8 : m_Set.colorCount);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceVK* surface = m_Set.color[i];
        // Both bits are needed: flags 0x82 qualify, 0x02 alone does not.
        if (surface == nullptr || (surface->flags & kSurfaceMipmapped) == 0 || (surface->flags & kSurfaceAutoMips) == 0)
            continue;
        VKImage* image = surface->ownImage != nullptr    ? surface->ownImage
                         : surface->swapChain != nullptr ? GetSurfaceImage(surface, m_ImageIndex)
                                                         : surface->textureImage;
        if (image == nullptr)
            continue;
        image->MarkUsed();
        AddToMipList(image);
    }

    m_PassDesc = MakeRenderPassDesc(m_Set, forced, m_ImageIndex, *m_Options);
    m_RenderPass = m_RenderPassCache->Get(m_PassDesc);
    m_Pending = false;
    if (m_RenderPass == VK_NULL_HANDLE || m_Framebuffer.framebuffer == VK_NULL_HANDLE)
    {
        // Nothing to render into (no swap chain yet, or an empty set): the
        // device records without a pass.
        for (uint32_t i = 0; i < m_Framebuffer.count; ++i)
            m_Framebuffer.refs[i].Restore(commands);
        m_Framebuffer = FramebufferState();
        std::memset(&m_PassDesc, 0, sizeof(m_PassDesc));
        m_RenderPass = VK_NULL_HANDLE;
        if (!commands.HasOpenBuffer())
            commands.Begin(kVKModeInsideRenderPass, VK_NULL_HANDLE, VK_NULL_HANDLE);
        return;
    }

    // Vulkan matches clear values to attachments by index, so this array must follow the
    // attachment order of the pass. The largest case is 8 colours with 8 resolves and one depth,
    // 17 entries.
    VkClearValue clears[17] = {};
    uint32_t clearCount = 0;
    for (int32_t i = 0; i < m_PassDesc.ColorCount(); ++i)
    {
        const uint8_t* bytes = &m_PassDesc.bytes[4 + 3 * i];
        if (bytes[0] == 0)
            continue;
        // A resolve attachment takes an index of its own, so its colour's value is written twice.
        // Two resolved colours plus depth give colour at 0 to 3 and depth at 4; an unused colour
        // takes no index.
        const int32_t copies = (bytes[1] & 0x08) != 0 ? 2 : 1;
        for (int32_t c = 0; c < copies && clearCount < 17; ++c)
        {
            std::memcpy(clears[clearCount].color.float32, m_ClearColor, sizeof(m_ClearColor));
            ++clearCount;
        }
    }
    if (m_PassDesc.HasDepth() && clearCount < 17)
    {
        clears[clearCount].depthStencil.depth = m_ClearDepth;
        clears[clearCount].depthStencil.stencil = m_ClearStencil;
        ++clearCount;
    }
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = m_RenderPass;
    info.framebuffer = m_Framebuffer.framebuffer;
    info.renderArea.offset = {0, 0};
    info.renderArea.extent = {m_Framebuffer.width, m_Framebuffer.height};
    info.clearValueCount = clearCount;
    info.pClearValues = clears;
    // The buffer open until now was begun outside this pass, so it is closed before the pass
    // begins and a new one is opened with the pass and framebuffer.
    if (commands.HasOpenBuffer())
        commands.End();
    commands.BeginRenderPass(info);
    commands.Begin(kVKModeInsideRenderPass, m_RenderPass, m_Framebuffer.framebuffer);
    m_PassOpen = true;
}

// Works from m_PassDesc and m_Framebuffer, not m_Set, which may already describe the next targets.
void VKRenderTargetBinding::EndPass(VKCommandBuffer& commands, int32_t depthStore, int32_t storeKind)
{
    m_PassOpen = false;
    if (commands.HasOpenBuffer())
        commands.End();
    RenderPassDesc final = m_PassDesc;
    SetRenderPassStoreActions(storeKind, final, depthStore, *m_Options);
    // The store actions are known only now, so the pass matching them is looked up here and its
    // handle goes along with the end of the pass.
    const VkRenderPass finalPass = final.Empty() ? VK_NULL_HANDLE : m_RenderPassCache->Get(final);
    commands.EndRenderPass(reinterpret_cast<uint64_t>(finalPass));
    m_LastEndedDesc = final;
    for (uint32_t i = 0; i < m_Framebuffer.count; ++i)
        m_Framebuffer.refs[i].Restore(commands);
    m_Framebuffer = FramebufferState();
    // Must follow the end of the pass, since Vulkan forbids blits inside one.
    GenerateQueuedMips(commands);
}

void VKRenderTargetBinding::Restart(VKCommandBuffer& commands)
{
    if (m_PassOpen)
        EndPass(commands, -1, 0);
    if (commands.HasOpenBuffer())
        commands.End();
    BeginPass(commands);
}

// Returns true if a new pass had to be started, false if recording can simply continue. Pending
// changes force a restart even when a pass is open.
bool VKRenderTargetBinding::EnsureOpen(VKCommandBuffer& commands)
{
    if (!m_Pending && commands.GetMode() == kVKModeInsideRenderPass && commands.HasOpenBuffer())
        return false;
    Restart(commands);
    return true;
}

void VKRenderTargetBinding::FinishPass(VKCommandBuffer& commands, int32_t depthStore, int32_t storeKind)
{
    if (m_Pending && ClearStillWanted(m_Flags, m_Set))
        EnsureOpen(commands);
    if (m_PassOpen)
        EndPass(commands, depthStore, storeKind);
    m_BackBufferBound = false;
}

void VKRenderTargetBinding::DiscardPass(VKCommandBuffer& commands)
{
    // Stores neither colour nor depth. Unlike FinishPass, it does not start a pass for a waiting
    // clear.
    if (m_PassOpen)
        EndPass(commands, 1, 4);
    m_BackBufferBound = false;
}

// Changes the image index and load actions but not the surfaces. The pending flag makes the next
// EnsureOpen begin a pass with them.
void VKRenderTargetBinding::SetBackBuffer(int32_t imageIndex, uint8_t loadAction)
{
    m_ImageIndex = imageIndex;
    m_Pending = true;
    m_BackBufferBound = true;
    for (uint8_t& action : m_Set.colorLoad)
        action = loadAction;
    m_Set.depthLoad = loadAction;
    m_Flags |= kBindingLoadActionsOverridden;
}

bool VKRenderTargetBinding::FoldClearIntoPass(uint32_t mask, const float color[4], float depth, uint32_t stencil)
{
    // An open pass has already fixed its load operations, so the clear is refused and nothing is
    // stored; the caller has to clear another way.
    if (m_PassOpen)
        return false;
    m_Clear.mask = mask;
    std::memcpy(m_Clear.color, color, sizeof(m_Clear.color));
    m_Clear.depth = depth;
    m_Clear.stencil = stencil;
    m_Flags |= kBindingClearWaiting;
    m_Pending = true;
    return true;
}

void VKRenderTargetBinding::AddToMipList(VKImage* image)
{
    // Keeps each image once, so a surface listed by BeginPass and queued again by a caller gets
    // its chain built once per pass.
    for (VKImage* listed : m_MipList)
    {
        if (listed == image)
            return;
    }
    m_MipList.push_back(image);
}

void VKRenderTargetBinding::QueueMipGeneration(VKCommandBuffer& commands, VKImage* image)
{
    if (image == nullptr || image->mips <= 1)
        return;
    // Outside a pass the blits can be recorded at once; inside, the image waits for EndPass. The
    // list holds bare pointers, so the image must live until then.
    if (!m_PassOpen)
    {
        GenerateMipChain(commands, *image);
        ++m_MipGenerations;
        return;
    }
    AddToMipList(image);
}

void VKRenderTargetBinding::GenerateQueuedMips(VKCommandBuffer& commands)
{
    for (VKImage* image : m_MipList)
    {
        // BeginPass lists images by surface flags without looking at the mip count, so
        // single-level ones are dropped here.
        if (image->mips > 1)
        {
            GenerateMipChain(commands, *image);
            ++m_MipGenerations;
        }
    }
    m_MipList.clear();
}

// Fills each level from the one above it: with 3 mips, 0 is blitted to 1, then 1 to 2. Must be
// called outside a render pass.
void GenerateMipChain(VKCommandBuffer& commands, VKImage& image)
{
    if (image.mips <= 1 || image.image == VK_NULL_HANDLE)
        return;
    // Vulkan does not accept the undefined layout as the target of a transition, so an image
    // without a layout ends up shader-readable.
    const uint32_t base = image.layout == VK_IMAGE_LAYOUT_UNDEFINED
                              ? static_cast<uint32_t>(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                              : image.layout;
    // A volume has one layer and shrinks in depth as well; other images blit all their layers
    // together with a depth of 1.
    const bool volume = image.dimension == kVKDim3D;
    const uint32_t layers = volume ? 1u : static_cast<uint32_t>(image.layers > 0 ? image.layers : 1);
    for (int32_t mip = 1; mip < image.mips; ++mip)
    {
        ImageBarrier(commands, image, image.access,
                     mip == 1 ? image.layout : static_cast<uint32_t>(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL),
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, -1, -1, mip - 1);
        // Starting from the undefined layout discards the level's old contents, which is fine
        // because the blit overwrites the whole level.
        ImageBarrier(commands, image, 0, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, -1, -1, mip);
        const VKExtent from = GetMipExtent(image.extent, image.format, mip - 1);
        const VKExtent to = GetMipExtent(image.extent, image.format, mip);
        VkImageBlit blit = {};
        blit.srcSubresource = {image.aspect, static_cast<uint32_t>(mip - 1), 0, layers};
        blit.srcOffsets[1] = {static_cast<int32_t>(from.width), static_cast<int32_t>(from.height),
                              static_cast<int32_t>(volume ? from.depth : 1)};
        blit.dstSubresource = {image.aspect, static_cast<uint32_t>(mip), 0, layers};
        blit.dstOffsets[1] = {static_cast<int32_t>(to.width), static_cast<int32_t>(to.height),
                              static_cast<int32_t>(volume ? to.depth : 1)};
        commands.BlitImage(image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        ImageBarrier(commands, image, VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, base,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, -1, -1, mip - 1);
    }
    // The last level is never a blit source, so it is still in the transfer destination layout and
    // needs its own transition.
    ImageBarrier(commands, image, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, base,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, -1, -1, image.mips - 1);
    // Every level is now in the base layout, so one layout and access describe the whole image
    // again.
    image.layout = base;
    image.access = AccessOfLayout(base);
}
