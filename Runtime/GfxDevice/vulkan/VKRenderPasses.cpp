/*
 * Turns a set of render targets into render passes and framebuffers, both cached by a description
 * of plain bytes. MakeRenderPassDesc packs formats, sample counts and operations,
 * SetRenderPassStoreActions can then change the store bits, and the pass cache builds a pass from
 * those bytes alone. MakeFramebufferDesc visits the same targets in the same order, each colour,
 * its resolve target, then depth, because the attachment indexes of pass and framebuffer must
 * agree. It also prepares the images through the command buffer, so it runs even when the
 * framebuffer is already cached.
 */
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"

using namespace vkapi;

namespace
{
// Bits of an entry's third byte: 0 and 1 hold the load operation, 2 and 3 the stencil load
// operation, 4 and 5 the don't-care flags of the attachment and of its resolve target.
constexpr uint8_t kOpLoadMask = 0x03;
constexpr uint8_t kOpStencilShift = 2;
constexpr uint8_t kOpStoreDontCare = 0x10;
constexpr uint8_t kOpResolveStoreDontCare = 0x20;
// Sits in an entry's second byte, just above the three bits of the sample count's logarithm.
constexpr uint8_t kResolveBit = 0x08;

// The codes above the core formats, in the order their formats were first
// described.
constexpr uint32_t kLastCoreFormat = VK_FORMAT_ASTC_12x12_SRGB_BLOCK;
// The last core format is 184, which leaves the 71 codes from 185 to 255.
constexpr uint32_t kExtendedCodeCount = 255 - kLastCoreFormat;
// Shared by the whole process and only ever appended to: a code keeps its format, which cached
// pass descriptions depend on.
struct ExtendedFormatCodes
{
    Mutex mutex;
    uint32_t formats[kExtendedCodeCount] = {};
    uint32_t count = 0;
    bool reportedFull = false;
};
ExtendedFormatCodes& ExtendedCodes()
{
    // Never freed, so codes can still be decoded while other statics are destroyed at exit.
    static ExtendedFormatCodes* codes = new ExtendedFormatCodes();
    return *codes;
}

// 1 sample gives 0, 4 give 2 and 8 give 3. The limit of 7 keeps the result within its three bits.
uint8_t Log2Samples(uint32_t samples)
{
    uint8_t log = 0;
    while (samples > 1 && log < 7)
    {
        samples >>= 1;
        ++log;
    }
    return log;
}

// Actions 0 to 2 have the values of Vulkan's load, clear and don't care. A larger one becomes
// load, which keeps the contents and fits the two bits.
uint8_t LoadOp(uint8_t action, bool forceClear)
{
    if (forceClear)
        return VK_ATTACHMENT_LOAD_OP_CLEAR;
    return action <= 2 ? action : static_cast<uint8_t>(VK_ATTACHMENT_LOAD_OP_LOAD);
}

// Asked by both the pass description and the framebuffer description. Both must be given the same
// image index and options, or their attachment counts differ.
bool Resolves(const RenderSurfaceVK* surface, int32_t imageIndex, const VKRenderPassOptions& options)
{
    return surface->samples > 1 && options.autoResolve && GetSurfaceResolveImage(surface, imageIndex) != nullptr;
}

// The depth image of a depth surface (its own image, else the texture's).
VKImage* DepthImage(const RenderSurfaceVK* surface)
{
    if (surface == nullptr || surface->swapChain != nullptr)
        return nullptr;
    return surface->ownImage != nullptr ? surface->ownImage : surface->textureImage;
}

// Moves the whole own image to its attachment layout (every time) and
// answers a bare-view reference to the set's view of it.
void PrepareStandaloneAttachment(VKCommandBuffer& commands, VKImage& image, const RenderTargetSet& set,
                                 VKAttachmentRef& ref)
{
    image.MarkUsed();
    // An image with neither attachment usage stays in the layout it has.
    if ((image.usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
        image.Transition(commands, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    else if ((image.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
        image.Transition(commands, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    ref = VKAttachmentRef();
    ref.view = image.GetView(kVKViewAttachment, set.face, set.slice, 0);
}

void Append(FramebufferDesc& desc, FramebufferState& state, const VKAttachmentRef& ref)
{
    const VkImageView view = ref.GetView();
    // 17 is eight colours, eight resolve targets and one depth attachment. A null view takes no
    // slot, and a view and its reference share one index.
    if (view == VK_NULL_HANDLE || desc.count >= 17)
        return;
    desc.views[desc.count] = reinterpret_cast<uint64_t>(view);
    state.refs[desc.count] = ref;
    ++desc.count;
}

// A reference to the texture's view of the set's face, slice and mip.
VKAttachmentRef TextureAttachment(VKCommandBuffer& commands, VKImage* image, const RenderTargetSet& set)
{
    VKAttachmentRef ref;
    if (image == nullptr)
        return ref;
    image->MarkUsed();
    ref.Prepare(commands, image, set.face, set.slice, set.mipLevel);
    return ref;
}

// Takes the image's main view whatever the set's face, slice or mip, and records no layout
// transition here.
VKAttachmentRef SwapChainAttachment(VKImage* image)
{
    VKAttachmentRef ref;
    if (image != nullptr)
        ref.view = image->mainView;
    return ref;
}

// Builds a pass with one subpass. Entries of three bytes follow the four header bytes, so colour 2
// starts at byte 4 + 3 * 2 = 10, and depth comes after the last colour.
VkRenderPass CreateRenderPassFromDesc(VkDevice device, const RenderPassDesc& desc)
{
    VkAttachmentDescription attachments[17] = {};
    VkAttachmentReference colorRefs[8];
    VkAttachmentReference resolveRefs[8];
    // Starts as unused, so the subpass can point to it even when there is no depth.
    VkAttachmentReference depthRef = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    uint32_t count = 0;
    bool anyResolve = false;
    auto describe = [&](int32_t at, VkImageLayout layout)
    {
        VkAttachmentDescription& a = attachments[count];
        const uint8_t ops = desc.bytes[at + 2];
        a.format = static_cast<VkFormat>(RenderPassFormatOfCode(desc.bytes[at]));
        a.samples = static_cast<VkSampleCountFlagBits>(1u << (desc.bytes[at + 1] & 0x07));
        a.loadOp = static_cast<VkAttachmentLoadOp>(ops & kOpLoadMask);
        a.storeOp = (ops & kOpStoreDontCare) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = static_cast<VkAttachmentLoadOp>((ops >> kOpStencilShift) & kOpLoadMask);
        // The description has a single store bit for depth and stencil together.
        a.stencilStoreOp = a.storeOp;
        // With equal initial and final layouts the pass changes none itself: images must already
        // be in the attachment layout when it begins.
        a.initialLayout = layout;
        a.finalLayout = layout;
        return count++;
    };
    const int32_t colorCount = desc.ColorCount();
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const int32_t at = 4 + 3 * i;
        // An empty slot keeps its place as an unused reference, so the colours after it keep the
        // index that the fragment shader writes to.
        colorRefs[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        resolveRefs[i] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        if (desc.bytes[at] == 0)
            continue;
        colorRefs[i].attachment = describe(at, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        if ((desc.bytes[at + 1] & kResolveBit) == 0)
            continue;
        VkAttachmentDescription& resolve = attachments[count];
        // The resolve target comes right behind its colour and shares its format and layouts. It
        // has one sample, and its old contents are not loaded because the resolve overwrites them.
        resolve = attachments[count - 1];
        resolve.samples = VK_SAMPLE_COUNT_1_BIT;
        resolve.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        resolve.storeOp = (desc.bytes[at + 2] & kOpResolveStoreDontCare) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE
                                                                              : VK_ATTACHMENT_STORE_OP_STORE;
        resolveRefs[i].attachment = count++;
        anyResolve = true;
    }
    if (desc.HasDepth())
    {
        const int32_t at = 4 + 3 * colorCount;
        if (desc.bytes[at] != 0)
            depthRef.attachment = describe(at, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    }
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorCount);
    subpass.pColorAttachments = colorRefs;
    // When given, this array must have an entry for each colour, which is why colours that do not
    // resolve hold unused references.
    subpass.pResolveAttachments = anyResolve ? resolveRefs : nullptr;
    subpass.pDepthStencilAttachment = &depthRef;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = count;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    vkCreateRenderPass(device, &info, nullptr, &pass);
    return pass;
}
} // namespace

// Squeezes a format into one byte. Core formats are their own code and the first extension format
// gets 185. Once the codes run out the answer is 0, which a pass reads as an empty slot.
uint8_t RenderPassFormatCode(uint32_t format)
{
    if (format <= kLastCoreFormat)
        return static_cast<uint8_t>(format);
    ExtendedFormatCodes& codes = ExtendedCodes();
    Mutex::AutoLock lock(codes.mutex);
    for (uint32_t i = 0; i < codes.count; ++i)
    {
        if (codes.formats[i] == format)
            return static_cast<uint8_t>(kLastCoreFormat + 1 + i);
    }
    if (codes.count == kExtendedCodeCount)
    {
        // Logged once only; further formats without a code get 0 silently.
        if (!codes.reportedFull)
            ORVEX_ERROR("Vulkan: more than %u extension formats as render targets; format %u is not drawn",
                        kExtendedCodeCount, format);
        codes.reportedFull = true;
        return 0;
    }
    codes.formats[codes.count] = format;
    return static_cast<uint8_t>(kLastCoreFormat + 1 + codes.count++);
}

uint32_t RenderPassFormatOfCode(uint8_t code)
{
    if (code <= kLastCoreFormat)
        return code;
    ExtendedFormatCodes& codes = ExtendedCodes();
    Mutex::AutoLock lock(codes.mutex);
    // Code 185 is index 0. A code that was never given out answers 0, the undefined format.
    const uint32_t index = code - kLastCoreFormat - 1;
    return index < codes.count ? codes.formats[index] : 0;
}

// The image that is drawn into. An own image wins over the swap chain or texture, which for a
// multisampled surface is the resolve target instead. A negative index means that there is no swap
// chain image to use.
VKImage* GetSurfaceImage(const RenderSurfaceVK* surface, int32_t imageIndex)
{
    if (surface == nullptr)
        return nullptr;
    if (surface->ownImage != nullptr)
        return surface->ownImage;
    if (surface->swapChain != nullptr)
        return imageIndex >= 0 ? surface->swapChain->GetImage(static_cast<uint32_t>(imageIndex)) : nullptr;
    return surface->textureImage;
}

VKImage* GetSurfaceResolveImage(const RenderSurfaceVK* surface, int32_t imageIndex)
{
    if (surface == nullptr || surface->samples <= 1)
        return nullptr;
    if (surface->swapChain != nullptr)
        return imageIndex >= 0 ? surface->swapChain->GetImage(static_cast<uint32_t>(imageIndex)) : nullptr;
    return surface->textureImage;
}

// Compares the surfaces by pointer, in all eight slots whatever the count. Load and store actions
// are left out, so sets that differ only in these count as the same targets.
bool SameTargets(const RenderTargetSet& a, const RenderTargetSet& b)
{
    for (int32_t i = 0; i < 8; ++i)
    {
        if (a.color[i] != b.color[i])
            return false;
    }
    return a.depth == b.depth && a.colorCount == b.colorCount && a.mipLevel == b.mipLevel && a.face == b.face &&
           a.slice == b.slice;
}

RenderPassDesc MakeRenderPassDesc(const RenderTargetSet& set, uint32_t forceFlags, int32_t imageIndex,
                                  const VKRenderPassOptions& options)
{
    RenderPassDesc desc;
    // Zero bytes mark empty slots, and clearing everything keeps unused bytes equal between
    // descriptions.
    std::memset(&desc, 0, sizeof(desc));
    const int32_t colorCount = set.colorCount < 0 ? 0 : (set.colorCount > 8 ? 8 : set.colorCount);
    // Creating the pass does not read these three bytes. The slice is split low byte first: 300
    // gives 0x2C and 0x01, and -1 gives 0xFF twice.
    desc.bytes[1] = static_cast<uint8_t>(set.face & 0xFF);
    desc.bytes[2] = static_cast<uint8_t>(set.slice & 0xFF);
    desc.bytes[3] = static_cast<uint8_t>((set.slice >> 8) & 0xFF);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceVK* surface = set.color[i];
        const VKImage* image = GetSurfaceImage(surface, imageIndex);
        if (image == nullptr)
            continue;
        uint8_t* bytes = &desc.bytes[4 + 3 * i];
        bytes[0] = RenderPassFormatCode(image->format);
        bytes[1] = Log2Samples(static_cast<uint32_t>(surface->samples));
        // Four samples with a resolve give 2 | 8 = 0x0A.
        if (Resolves(surface, imageIndex, options))
            bytes[1] |= kResolveBit;
        bytes[2] = LoadOp(set.colorLoad[i], (forceFlags & kForceColorClear) != 0);
        if (set.colorStore[i] == 1)
            bytes[2] |= kOpStoreDontCare;
    }
    // The colour count sits in the low bits and 0x80 flags a depth entry, so eight colours with
    // depth give 0x88.
    desc.bytes[0] = static_cast<uint8_t>(colorCount);
    const VKImage* depth = DepthImage(set.depth);
    if (depth != nullptr && depth->format != 0)
    {
        desc.bytes[0] |= 0x80;
        uint8_t* bytes = &desc.bytes[4 + 3 * colorCount];
        bytes[0] = RenderPassFormatCode(depth->format);
        bytes[1] = Log2Samples(static_cast<uint32_t>(set.depth->samples));
        bytes[2] = LoadOp(set.depthLoad, (forceFlags & kForceDepthClear) != 0);
        // Stencil follows the depth load action but has its own force flag: a depth load of 0 with
        // only the stencil clear forced gives 1 << 2 = 0x04.
        bytes[2] |=
            static_cast<uint8_t>(LoadOp(set.depthLoad, (forceFlags & kForceStencilClear) != 0) << kOpStencilShift);
        if (set.depthStore == 1)
            bytes[2] |= kOpStoreDontCare;
    }
    return desc;
}

// Rewrites the store bits, so it must run before the pass is looked up. Kind 0 leaves the colours
// alone and 4 discards everything. For colours that resolve, 1 stores both images, 2 only the
// resolve target and 3 only the multisampled image. A negative depthStore leaves depth as it is,
// except with kind 4.
void SetRenderPassStoreActions(int32_t kind, RenderPassDesc& desc, int32_t depthStore,
                               const VKRenderPassOptions& options)
{
    // With the workaround, the multisampled image is stored along with the resolve target.
    if (kind == 2 && options.storeMultisampleWorkaround)
        kind = 1;
    const int32_t colorCount = desc.ColorCount();
    for (int32_t i = 0; i < colorCount; ++i)
    {
        uint8_t* bytes = &desc.bytes[4 + 3 * i];
        const bool resolves = (bytes[1] & kResolveBit) != 0;
        if (kind == 4)
        {
            bytes[2] |= resolves ? kOpStoreDontCare | kOpResolveStoreDontCare : kOpStoreDontCare;
            continue;
        }
        if (!resolves || kind == 0)
            continue;
        // Both flags are cleared first, so the result does not depend on an earlier call or on the
        // set's own store action.
        bytes[2] &= static_cast<uint8_t>(~(kOpStoreDontCare | kOpResolveStoreDontCare));
        if (kind == 2)
            bytes[2] |= kOpStoreDontCare;
        else if (kind == 3)
            bytes[2] |= kOpResolveStoreDontCare;
    }
    if (desc.HasDepth() && (depthStore >= 0 || kind == 4))
    {
        uint8_t& ops = desc.bytes[4 + 3 * colorCount + 2];
        // Only the lowest bit of depthStore counts, and kind 4 overrides it.
        const bool dontCare = kind == 4 || (depthStore & 1) != 0;
        ops = static_cast<uint8_t>(dontCare ? (ops | kOpStoreDontCare) : (ops & ~kOpStoreDontCare));
    }
}

// Fills the cache key and the state together. Image transitions and use marks happen on the way,
// so a call has effects beyond its two outputs.
void MakeFramebufferDesc(VKCommandBuffer& commands, const RenderTargetSet& set, VkRenderPass renderPass,
                         int32_t imageIndex, const VKRenderPassOptions& options, FramebufferDesc& desc,
                         FramebufferState& state)
{
    std::memset(&desc, 0, sizeof(desc));
    state = FramebufferState();
    const int32_t colorCount = set.colorCount < 0 ? 0 : (set.colorCount > 8 ? 8 : set.colorCount);
    // The first colour slot sets the size, or depth when there are no colours. If that surface is
    // null the size stays 0, and the cache then makes no framebuffer.
    const RenderSurfaceVK* sized = colorCount > 0 ? set.color[0] : set.depth;
    const int32_t mip = set.mipLevel > 0 ? set.mipLevel : 0;
    if (sized != nullptr)
    {
        // A width of 1024 at mip 3 gives 128.
        desc.width = static_cast<uint32_t>(sized->width) >> mip;
        desc.height = static_cast<uint32_t>(sized->height) >> mip;
    }
    desc.renderPass = reinterpret_cast<uint64_t>(renderPass);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceVK* surface = set.color[i];
        if (surface == nullptr)
            continue;
        VKAttachmentRef ref;
        if (surface->ownImage != nullptr)
            PrepareStandaloneAttachment(commands, *surface->ownImage, set, ref);
        else if (surface->swapChain != nullptr)
            ref = SwapChainAttachment(GetSurfaceImage(surface, imageIndex));
        else
            ref = TextureAttachment(commands, surface->textureImage, set);
        Append(desc, state, ref);
        // The resolve view goes right behind its colour, matching the order in which the pass
        // numbers its attachments.
        if (Resolves(surface, imageIndex, options))
        {
            VKImage* resolve = GetSurfaceResolveImage(surface, imageIndex);
            Append(desc, state,
                   surface->swapChain != nullptr ? SwapChainAttachment(resolve)
                                                 : TextureAttachment(commands, resolve, set));
        }
    }
    VKImage* depth = DepthImage(set.depth);
    // The same test as in MakeRenderPassDesc, so that both agree on whether there is a depth
    // attachment.
    if (depth != nullptr && depth->format != 0)
    {
        VKAttachmentRef ref;
        if (set.depth->ownImage != nullptr)
            PrepareStandaloneAttachment(commands, *depth, set, ref);
        else
            ref = TextureAttachment(commands, depth, set);
        Append(desc, state, ref);
    }
    desc.layers = 1;
    // Slice -1 stands for every layer of the first colour image; other slices draw into a single
    // layer.
    if (set.slice == -1 && colorCount > 0 && set.color[0] != nullptr)
    {
        const VKImage* image = GetSurfaceImage(set.color[0], imageIndex);
        desc.layers = image != nullptr && image->layers > 0 ? static_cast<uint32_t>(image->layers) : 1;
    }
    state.width = desc.width;
    state.height = desc.height;
    state.count = desc.count;
}

// --- VKRenderPassCache ------------------------------------------------

VKRenderPassCache::VKRenderPassCache(VkDevice device) : m_Device(device) {}

VKRenderPassCache::~VKRenderPassCache()
{
    for (auto& entry : m_Passes)
    {
        // Null entries exist where a creation failed, because Get inserts the entry before it
        // creates the pass.
        if (entry.second != VK_NULL_HANDLE)
            vkDestroyRenderPass(m_Device, entry.second, nullptr);
    }
}

VkRenderPass VKRenderPassCache::Get(const RenderPassDesc& desc)
{
    if (desc.Empty())
        return VK_NULL_HANDLE;
    Mutex::AutoLock lock(m_Mutex);
    // Inserts a null entry when the description is new. If creation fails the entry stays null and
    // the next call tries again. The lock is held throughout, so two threads cannot both create
    // the same pass.
    VkRenderPass& pass = m_Passes[desc];
    if (pass == VK_NULL_HANDLE)
        pass = CreateRenderPassFromDesc(m_Device, desc);
    return pass;
}

size_t VKRenderPassCache::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Passes.size();
}

// --- VKFramebufferCache -----------------------------------------------

VKFramebufferCache::VKFramebufferCache(VkDevice device, const VKRenderPassOptions* options)
    : m_Device(device), m_Options(options)
{
    VKResourceListeners::Register(this, 1u << kVKEventImageViewDestroyed);
}

VKFramebufferCache::~VKFramebufferCache()
{
    // Comes first, so that no view event can change the map while it is being walked.
    VKResourceListeners::Unregister(this);
    for (auto& entry : m_Framebuffers)
        vkDestroyFramebuffer(m_Device, entry.second, nullptr);
}

void VKFramebufferCache::Get(VKCommandBuffer& commands, const RenderTargetSet& set, VkRenderPass renderPass,
                             int32_t imageIndex, FramebufferState& state)
{
    FramebufferDesc desc;
    // Runs on hits as well as misses, because the images must be prepared and marked for this use
    // each time. The options are read through a pointer, so they must outlive the cache.
    MakeFramebufferDesc(commands, set, renderPass, imageIndex, *m_Options, desc, state);
    // A framebuffer needs a pass, a size and at least one view.
    if (renderPass == VK_NULL_HANDLE || desc.count == 0 || desc.width == 0 || desc.height == 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Framebuffers.find(desc);
    if (found != m_Framebuffers.end())
    {
        state.framebuffer = found->second;
        return;
    }
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = desc.count;
    // The views are kept as 64-bit integers, which relies on view handles having that size.
    info.pAttachments = reinterpret_cast<const VkImageView*>(desc.views);
    info.width = desc.width;
    info.height = desc.height;
    info.layers = desc.layers;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    // A failure is not cached, so the next call with this description tries again.
    if (vkCreateFramebuffer(m_Device, &info, nullptr, &framebuffer) != VK_SUCCESS)
        return;
    m_Framebuffers.emplace(desc, framebuffer);
    state.framebuffer = framebuffer;
}

// Drops every framebuffer that names the view. Left in place, an entry could match a new view that
// was given the same handle value. Vulkan requires the GPU to have finished with a framebuffer
// before it is destroyed.
void VKFramebufferCache::PurgeView(VkImageView view)
{
    const uint64_t handle = reinterpret_cast<uint64_t>(view);
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        bool uses = false;
        for (uint32_t i = 0; i < it->first.count && !uses; ++i)
            uses = it->first.views[i] == handle;
        if (uses)
        {
            vkDestroyFramebuffer(m_Device, it->second, nullptr);
            // Erasing invalidates the iterator, so the walk goes on from the one that erase
            // returns.
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
}

size_t VKFramebufferCache::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Framebuffers.size();
}
