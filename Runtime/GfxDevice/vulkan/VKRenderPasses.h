#pragma once

// Render passes and framebuffers are never kept with the render targets: a
// 32-byte RenderPassDesc says what a pass needs and a 168-byte
// FramebufferDesc what a framebuffer needs; the core device's two caches
// find or create the Vulkan objects for them. Both keys are zeroed before
// they are filled (padding included) and compared and hashed as bytes.
// Render passes live as long as the cache; a framebuffer goes when one of
// its views is destroyed (the cache listens for view destruction).
//
// RenderPassDesc bytes: 0 colour count (bits 0-6) and a depth flag (bit 7);
// 1 the cube face's low byte; 2-3 the slice; then per colour attachment and,
// with the flag, the depth attachment three bytes: the format's one-byte
// code (0: unused; RenderPassFormatCode), log2 of the samples with bit 3 for a resolve attachment, and
// the operations (bits 0-1 load op, 2-3 stencil load op, bit 4 store op
// "don't care", bit 5 the resolve attachment's store op "don't care").
//
// A render pass has one description per used colour attachment, followed by
// its resolve attachment, then the depth one; an unused colour attachment
// (format 0) has none and its reference is VK_ATTACHMENT_UNUSED. A
// framebuffer has the views in the same order.
//
// Threading: the caches are used from the device thread and graphics-job
// threads; each map is read, filled and purged under its own mutex.

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

class VKCommandBuffer;
class VKSwapChain;
class VKTexture;

// The Vulkan back end's render surface: the common head, then the render
// texture's image, the surface's own image (its multisampled colour image,
// or the back buffer's depth image) and, for the back-buffer colour
// surface, the swap chain.
struct RenderSurfaceVK : RenderSurfaceBase
{
    RenderSurfaceVK() : RenderSurfaceBase() {}
    VKImage* textureImage = nullptr;
    VKImage* ownImage = nullptr;
    // The texture record of a surface with a texture identifier.
    VKTexture* texture = nullptr;
    VKSwapChain* swapChain = nullptr;
};

// The image rendered into: the own image, else the swap chain's image of the
// index, else the texture's.
VKImage* GetSurfaceImage(const RenderSurfaceVK* surface, int32_t imageIndex);
// What a multisampled surface resolves into (none for one sample).
VKImage* GetSurfaceResolveImage(const RenderSurfaceVK* surface, int32_t imageIndex);

// Engine load actions: 0 load, 1 clear, 2 don't care; store actions: 1
// don't care, anything else store.
struct RenderTargetSet
{
    RenderSurfaceVK* color[8];
    RenderSurfaceVK* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t face;
    int32_t slice;
    uint8_t colorLoad[8];
    uint8_t colorStore[8];
    uint8_t depthLoad;
    uint8_t depthStore;
};
// The targets alone (surfaces, count, mip, face, slice), without the actions.
bool SameTargets(const RenderTargetSet& a, const RenderTargetSet& b);

struct RenderPassDesc
{
    uint8_t bytes[32];
    bool Empty() const { return bytes[0] == 0; }
    int32_t ColorCount() const { return bytes[0] & 0x7F; }
    bool HasDepth() const { return (bytes[0] & 0x80) != 0; }
    bool operator==(const RenderPassDesc& other) const { return std::memcmp(bytes, other.bytes, 32) == 0; }
};
static_assert(sizeof(RenderPassDesc) == 32, "the render pass key is 32 bytes");

enum RenderPassForceFlags : uint32_t
{
    kForceColorClear = 1,
    kForceDepthClear = 2,
    kForceStencilClear = 4,
};

struct VKRenderPassOptions
{
    // The device resolves multisampled attachments in the pass itself.
    bool autoResolve = false;
    // Keeps the multisampled contents where only the resolve would be stored.
    bool storeMultisampleWorkaround = false;
};

// An attachment's format in a RenderPassDesc is a one-byte code: the core
// formats up to the last ASTC one are their own code; any other format (an
// extension's, numbered from 1000000000) takes the next free code above
// them the first time it is described and keeps it for the process. With
// every code taken the format gets 0 (an unused attachment) and one error.
uint8_t RenderPassFormatCode(uint32_t format);
uint32_t RenderPassFormatOfCode(uint8_t code);

RenderPassDesc MakeRenderPassDesc(const RenderTargetSet& set, uint32_t forceFlags, int32_t imageIndex,
                                  const VKRenderPassOptions& options);
// Store kinds at the end of a pass: 0 as described, 1 the multisampled and
// resolved images, 2 only the resolved one, 3 only the multisampled one, 4
// nothing of either. `depthStore` -1 keeps the depth store bit, else its low
// bit says "don't care".
void SetRenderPassStoreActions(int32_t kind, RenderPassDesc& desc, int32_t depthStore,
                               const VKRenderPassOptions& options);

struct FramebufferDesc
{
    uint32_t count;
    uint32_t width;
    uint32_t height;
    uint32_t padding0;
    uint64_t renderPass;
    uint64_t views[17];
    uint32_t layers;
    uint32_t padding1;
};
static_assert(sizeof(FramebufferDesc) == 168, "the framebuffer key is 168 bytes");

struct FramebufferState
{
    VkFramebuffer framebuffer = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    VKAttachmentRef refs[17];
    uint32_t count = 0;
};

// FNV-1a over the key's bytes.
template<class Key>
struct VKByteKeyHash
{
    size_t operator()(const Key& key) const
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(Key); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};
template<class Key>
struct VKByteKeyEqual
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

class VKRenderPassCache
{
public:
    explicit VKRenderPassCache(VkDevice device);
    ~VKRenderPassCache();
    VKRenderPassCache(const VKRenderPassCache&) = delete;
    VKRenderPassCache& operator=(const VKRenderPassCache&) = delete;
    // Null for an empty description.
    VkRenderPass Get(const RenderPassDesc& desc);
    size_t GetCount();

private:
    VkDevice m_Device;
    std::unordered_map<RenderPassDesc, VkRenderPass, VKByteKeyHash<RenderPassDesc>, VKByteKeyEqual<RenderPassDesc>>
        m_Passes;
    Mutex m_Mutex;
};

class VKFramebufferCache : public VKResourceListener
{
public:
    VKFramebufferCache(VkDevice device, const VKRenderPassOptions* options);
    ~VKFramebufferCache() override;
    VKFramebufferCache(const VKFramebufferCache&) = delete;
    VKFramebufferCache& operator=(const VKFramebufferCache&) = delete;

    // Fills `state` (framebuffer, size, attachment references) for the set.
    void Get(VKCommandBuffer& commands, const RenderTargetSet& set, VkRenderPass renderPass, int32_t imageIndex,
             FramebufferState& state);
    void PurgeView(VkImageView view);
    void OnImageViewDestroyed(uint64_t view) override { PurgeView(reinterpret_cast<VkImageView>(view)); }
    size_t GetCount();

private:
    VkDevice m_Device;
    const VKRenderPassOptions* m_Options;
    std::unordered_map<FramebufferDesc, VkFramebuffer, VKByteKeyHash<FramebufferDesc>, VKByteKeyEqual<FramebufferDesc>>
        m_Framebuffers;
    Mutex m_Mutex;
};

// Fills the key and the references as the cache does (tests read it).
void MakeFramebufferDesc(VKCommandBuffer& commands, const RenderTargetSet& set, VkRenderPass renderPass,
                         int32_t imageIndex, const VKRenderPassOptions& options, FramebufferDesc& desc,
                         FramebufferState& state);
