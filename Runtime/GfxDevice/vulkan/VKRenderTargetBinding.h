#pragma once

// VKRenderTargetBinding: the render targets, load and store actions and the
// waiting clear of one recording device. A render pass is opened only when
// something needs it (EnsureOpen, from the device's switch to recording
// inside a pass), with the load operations asked for; a clear asked for
// before the pass begins becomes load op CLEAR of that pass
// (FoldClearIntoPass). The pass is closed with the store operations known at
// its end, and the images of automatically mipmapped targets listed while it
// was open get their mip chains then.
//
// Setting the same targets again while a pass is pending merges the load
// and store actions; other targets first open the old pass when a clear is
// still waiting, so that clear is not lost.
//
// Threading: used only by the thread that records on its device; the
// caches lock themselves.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"

class VKCommandBuffer;

enum RenderTargetBindingFlags : uint32_t
{
    kBindingLoadActionsOverridden = 1,
    kBindingClearWaiting = 2,
};

enum ClearMaskBits : uint32_t
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
};

struct VKWaitingClear
{
    uint32_t mask = 0;
    float color[4] = {0, 0, 0, 0};
    float depth = 1.0f;
    uint32_t stencil = 0;
};

class VKRenderTargetBinding
{
public:
    VKRenderTargetBinding(VKFramebufferCache* framebuffers, VKRenderPassCache* renderPasses,
                          const VKRenderPassOptions* options);
    ~VKRenderTargetBinding();

    bool SetRenderTargets(VKCommandBuffer& commands, const RenderTargetSet& set);
    void BeginPass(VKCommandBuffer& commands);
    // `depthStore` -1: the depth store bit stays as described.
    void EndPass(VKCommandBuffer& commands, int32_t depthStore, int32_t storeKind);
    void Restart(VKCommandBuffer& commands);
    bool EnsureOpen(VKCommandBuffer& commands);
    void FinishPass(VKCommandBuffer& commands, int32_t depthStore, int32_t storeKind);
    // Ends an open pass storing nothing.
    void DiscardPass(VKCommandBuffer& commands);
    void SetBackBuffer(int32_t imageIndex, uint8_t loadAction);
    void SetImageIndex(int32_t imageIndex) { m_ImageIndex = imageIndex; }
    void QueueMipGeneration(VKCommandBuffer& commands, VKImage* image);
    void GenerateQueuedMips(VKCommandBuffer& commands);
    // The clear becomes the waiting clear of the next pass; false when a
    // pass is open (the clear must then be drawn into it).
    bool FoldClearIntoPass(uint32_t mask, const float color[4], float depth, uint32_t stencil);

    bool IsPending() const { return m_Pending; }
    bool IsBackBufferBound() const { return m_BackBufferBound; }
    bool IsPassOpen() const { return m_PassOpen; }
    uint32_t GetFlags() const { return m_Flags; }
    const RenderTargetSet& GetCurrentSet() const { return m_Set; }
    const RenderPassDesc& GetPassDesc() const { return m_PassDesc; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    const FramebufferState& GetFramebufferState() const { return m_Framebuffer; }
    const VKWaitingClear& GetWaitingClear() const { return m_Clear; }
    const dynamic_array<VKImage*>& GetMipList() const { return m_MipList; }
    int32_t GetImageIndex() const { return m_ImageIndex; }
    // The final description of the last ended pass (its store actions).
    const RenderPassDesc& GetLastEndedDesc() const { return m_LastEndedDesc; }
    int32_t GetMipGenerationCount() const { return m_MipGenerations; }

private:
    void AddToMipList(VKImage* image);

    bool m_Pending = true;
    bool m_BackBufferBound = false;
    FramebufferState m_Framebuffer;
    RenderPassDesc m_PassDesc;
    VkRenderPass m_RenderPass = nullptr;
    bool m_PassOpen = false;
    float m_ClearColor[4] = {0, 0, 0, 0};
    float m_ClearDepth = 1.0f;
    uint32_t m_ClearStencil = 0;
    dynamic_array<VKImage*> m_MipList;
    uint32_t m_Flags = 0;
    VKWaitingClear m_Clear;
    RenderTargetSet m_Set;
    VKFramebufferCache* m_FramebufferCache;
    VKRenderPassCache* m_RenderPassCache;
    const VKRenderPassOptions* m_Options;
    int32_t m_ImageIndex = -1;
    RenderPassDesc m_LastEndedDesc;
    int32_t m_MipGenerations = 0;
};

// Blits each mip of the image from the one above it, leaving every mip in
// the image's recorded layout.
void GenerateMipChain(VKCommandBuffer& commands, VKImage& image);
