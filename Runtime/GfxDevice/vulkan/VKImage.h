#pragma once

// VKImage: one VkImage with its device memory, its views and the layout and
// access mask it was last transitioned to. Every texture, render target,
// depth buffer, staging copy and swap-chain image of the back end is one;
// the image manager (VKImageManager.h) makes them.
//
// Views: the main view (all mips and layers), a storage view with storage
// usage, a depth-only view for depth-stencil formats, and, for attachment
// images with several layers or mips, the view list: with both above one
// first one view per mip (all layers), then one 2D view per (layer, mip),
// layer-major. GetView kind 0 picks from it by the layer index (the slice
// for 3D and array images, the face for cubes) and the mip.
//
// Transitions: ImageBarrier records one barrier (whole image or one
// subresource) and answers the destination access of the new layout;
// Transition does it for the whole image and records layout and access. An
// attachment reference (VKAttachmentRef) moves only its subresource to the
// attachment layout and Restore moves it back, leaving the image's recorded
// state as it was.
//
// Destruction raises the view-destroyed event (VKResourceListeners, kind 4)
// for each view and the image-destroyed event (kind 3) before
// vkDestroyImage; an image whose handle was cleared (a swap-chain image)
// destroys only its views. Release defers destruction until the last frame
// that used the image has completed (FrameTrackedObject).
//
// Threading: images are created and transitioned on the recording thread;
// layout and access are not locked. The listener registry is changed only
// by its listeners under their owners' locks.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

class VKCommandBuffer;
class VKImageManager;

// Engine texture dimensions.
enum VKTextureDimension : int32_t
{
    kVKDim2D = 2,
    kVKDim3D = 3,
    kVKDimCube = 4,
    kVKDim2DArray = 5,
    kVKDimCubeArray = 6,
};

enum VKViewKind : int32_t
{
    kVKViewAttachment = 0,
    kVKViewDepthOnly = 1,
    kVKViewStorage = 2,
};

struct VKExtent
{
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

class VKImage : public FrameTrackedObject
{
public:
    VKImage(VKReleaseQueue* releaseQueue, VKImageManager* memoryManager);
    ~VKImage() override;

    // Main, storage and depth-only views and the view list; `storageFormat`
    // 0 means the image's format. `mapping` points to a VkComponentMapping
    // (null: identity).
    void CreateViews(VkDevice device, const void* mapping, uint32_t storageFormat);
    VkImageView GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const;
    // The layer a (face, slice) pair selects: -1 for all.
    int32_t LayerIndex(int32_t face, int32_t slice) const;
    void Transition(VKCommandBuffer& commands, uint32_t newLayout, VkPipelineStageFlags source,
                    VkPipelineStageFlags destination);

    VkImage image = nullptr;
    VKMemoryAllocation memory;
    uint32_t layout = 0;
    uint32_t aspect = 0;
    uint32_t usage = 0;
    VkAccessFlags access = 0;
    uint32_t format = 0;
    VKExtent extent = {0, 0, 0};
    uint32_t linear = 0;
    uint32_t imageType = 1;
    uint32_t samples = 1;
    int32_t layers = 1;
    int32_t mips = 1;
    int32_t dimension = -1;
    VkImageView mainView = nullptr;
    VkImageView storageView = nullptr;
    VkImageView depthView = nullptr;
    dynamic_array<VkImageView> viewList;

private:
    VKReleaseQueue* m_ReleaseQueue;
    VKImageManager* m_MemoryManager;
};

// Records one image barrier and answers the destination access of
// `newLayout` (both accesses kept to what their stages can do). A negative
// mip covers all mips; the layer comes from (face, slice) as in
// VKImage::LayerIndex.
VkAccessFlags ImageBarrier(VKCommandBuffer& commands, const VKImage& image, VkAccessFlags sourceAccess,
                           uint32_t oldLayout, uint32_t newLayout, VkPipelineStageFlags source,
                           VkPipelineStageFlags destination, int32_t face, int32_t slice, int32_t mip);
VkAccessFlags AccessOfLayout(uint32_t layout);
// The part of `access` that the pipeline stages `stages` can perform (a
// barrier may name no other access of its stages).
VkAccessFlags AccessOfStages(VkAccessFlags access, VkPipelineStageFlags stages);
VKExtent GetMipExtent(const VKExtent& extent, uint32_t format, int32_t mip);
uint32_t SampleCountBits(uint32_t count);

// An image subresource used as a render-pass attachment, or a bare view.
struct VKAttachmentRef
{
    VkImageView view = nullptr;
    uint32_t layout = 1;
    VkAccessFlags access = 0;
    VKImage* image = nullptr;
    int32_t face = -1;
    int32_t slice = -1;
    int32_t mip = -1;

    void Prepare(VKCommandBuffer& commands, VKImage* attached, int32_t attachedFace, int32_t attachedSlice,
                 int32_t attachedMip);
    void Restore(VKCommandBuffer& commands);
    VkImageView GetView() const;
};

// A listener of resource events, one operation per kind; `kindMask` names
// the kinds it is registered for.
class VKResourceListener
{
public:
    virtual ~VKResourceListener() = default;
    virtual void OnBufferDestroyed(uint64_t) {}
    virtual void OnShaderBufferDestroyed(uint64_t) {}
    virtual void OnBufferViewDestroyed(uint64_t) {}
    virtual void OnImageDestroyed(uint64_t) {}
    virtual void OnImageViewDestroyed(uint64_t) {}
    virtual void OnEvent5() {}
    virtual void OnSetLayoutDestroyed(uint64_t) {}
    uint32_t kindMask = 0;
};

enum VKResourceEvent : int32_t
{
    kVKEventBufferDestroyed = 0,
    // A buffer that shaders read or write (uniform, storage or texel usage).
    kVKEventShaderBufferDestroyed = 1,
    kVKEventBufferViewDestroyed = 2,
    kVKEventImageDestroyed = 3,
    kVKEventImageViewDestroyed = 4,
    // A descriptor set layout is about to be destroyed (with its program).
    kVKEventSetLayoutDestroyed = 6,
    kVKResourceEventCount = 7,
};

namespace VKResourceListeners
{
// Appends the listener to the list of each set bit and keeps the mask.
void Register(VKResourceListener* listener, uint32_t kindMask);
// Removes it from the lists of its own mask (the last entry takes its place).
void Unregister(VKResourceListener* listener);
// Calls every listener of the kind, in order.
void Raise(int32_t kind, uint64_t handle);
size_t GetCount(int32_t kind);
} // namespace VKResourceListeners
