// The core device's texture operations: uploads, render surfaces, copies,
// resolves, grabs and read-back (GfxDeviceVK.h). Each looks its textures up
// in the image manager, puts the current command buffer outside a render
// pass and hands the work to VKTexture.h and VKImageOperations.h.

#include <algorithm>
#include <cstring>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKImageOperations.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace vkapi;

namespace
{
// Records Vulkan work that fills, copies, resolves, clears and reads textures and render surfaces;
// little of it takes effect before the GPU runs the command buffer. The whole-texture uploads
// funnel into UploadTextureData, and both read-back entries go through ReadbackSurface, which
// records a copy with ReadbackImageRegion, waits for the GPU and converts the pixels on the CPU.
// SetRenderTargets leaves its set in m_Binding and a flag in m_RenderTextureBound, which the
// clears and ReadbackImage consult later. Two conventions run through the code: back-buffer rows
// start at the top while the engine counts from the bottom, and clear depths are stored as 1 -
// depth.
RenderSurfaceVK* AsVK(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceVK*>(surface);
}

// Bytes per layer of `layers` equal layers in `size` bytes.
VKPixelData MakePixelData(const uint8_t* data, size_t size, int32_t layers)
{
    VKPixelData pixels;
    pixels.pixels = data;
    // At least one layer, so the division below can't be by zero. Six layers in 6144 bytes give
    // 1024 bytes per layer; a remainder would be dropped by the integer division.
    pixels.layers = std::max(layers, 1);
    pixels.bytesPerLayer = static_cast<uint64_t>(size) / static_cast<uint64_t>(pixels.layers);
    return pixels;
}

// The surface flag of a colour surface that the VR module knows as an eye
// texture.
constexpr uint32_t kSurfaceVREyeTexture = 1u << 10;

// The image an eye surface's texture is read from: its texture's (the
// resolve target of a multisampled surface), else its own.
VkImage EyeSurfaceImage(const RenderSurfaceVK& surface)
{
    if (surface.texture != nullptr && surface.texture->GetImage() != nullptr)
        return surface.texture->GetImage()->image;
    return surface.ownImage != nullptr ? surface.ownImage->image : nullptr;
}

VKExtent MakeExtent(int32_t width, int32_t height, int32_t depth)
{
    // A negative size becomes 0 here. A bare cast would wrap it instead: -1 would turn into
    // 4294967295 texels.
    auto positive = [](int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; };
    return {positive(width), positive(height), positive(depth)};
}
} // namespace

// --- Uploads ----------------------------------------------------------

void GfxDeviceVK::UploadTextureData(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t layers,
                                    const VKExtent& extent, int32_t format, int32_t mipCount)
{
    VKTexture* existing = m_ImageManager->FindTexture(id);
    // Whether the texture already has an image has to be settled before CreateFromData runs, since
    // it decides which command buffer takes the upload.
    const bool reupload = existing != nullptr && existing->GetImage() != nullptr;
    VKTexture* texture = m_ImageManager->GetOrCreateTexture(id);
    if (texture == nullptr)
        return;
    // Vulkan doesn't allow copy commands inside a render pass, so any open pass has to end first.
    // The switch comes before m_CurrentCommandBuffer is dereferenced, here and in the other
    // operations.
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    Mutex::AutoLock lock(m_BufferMutex);
    // Commands already recorded in the current buffer may read a texture that has an image, so its
    // new contents are recorded there, behind them. A texture without an image has no such earlier
    // readers and goes through the upload command buffer.
    VKCommandBuffer& commands = reupload ? *m_CurrentCommandBuffer : *GetUploadCommandBuffer();
    texture->CreateFromData(commands, dimension, MakePixelData(data, size, layers), extent, format, 0, mipCount);
}

// A flat texture is a single layer of depth 1. The dimension comes from the caller, and the last
// three arguments are ignored.
void GfxDeviceVK::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                  int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t)
{
    UploadTextureData(id, dimension, data, size, 1, MakeExtent(width, height, 1), format, mipCount);
}

void GfxDeviceVK::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                                    int32_t mipCount, uint32_t)
{
    // `faceSize` is the face stride in bytes: the faces follow one another,
    // each with its mip chain, and the stride gives the face's size.
    const int32_t mips = std::max(1, mipCount);
    // Works back from bytes to texels: with 4 bytes a texel and one mip, a stride of 65536 bytes
    // means a 128 x 128 face. A stride that isn't positive gives 0 without being cast to size_t,
    // where a negative value would become huge.
    const int32_t edge =
        faceSize > 0 ? CalculateCubeSizeOfFace(static_cast<size_t>(faceSize), static_cast<TextureFormat>(format), mips)
                     : 0;
    // An edge of 0 means that no face size matches the stride. It is tested first, so the
    // multiplication is reached only with a positive stride.
    if (edge == 0 || size < static_cast<size_t>(faceSize) * 6)
    {
        ORVEX_ERROR("Vulkan: cubemap id=%i: %d bytes a face (%zu in all) fit no size of format %d with %d mips; "
                    "nothing is uploaded",
                    id, faceSize, size, format, mips);
        return;
    }
    // Passes six strides rather than `size`, so that MakePixelData's division by 6 gives back the
    // stride exactly even when the caller's buffer is longer.
    UploadTextureData(id, kVKDimCube, data, static_cast<size_t>(faceSize) * 6, 6, MakeExtent(edge, edge, 1), format,
                      mipCount);
}

// Depth goes into the extent and not into the layer count: a volume is one layer whose slices
// belong to its mips. The 2D array upload below does the opposite.
void GfxDeviceVK::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                  int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UploadTextureData(id, kVKDim3D, data, size, 1, MakeExtent(width, height, depth), format, mipCount);
}

// `depth` counts the array's slices here. `size` covers all of them and is divided evenly, so the
// slices must follow one another with equal strides, each holding its own mips.
void GfxDeviceVK::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                       int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UploadTextureData(id, kVKDim2DArray, data, size, depth, MakeExtent(width, height, 1), format, mipCount);
}

// Unlike UploadTextureCube, this one is given the edge in texels, so it needs no search for a
// matching size.
void GfxDeviceVK::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                         int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    // `size` is the face stride in bytes and `faceSize` the face's size: the
    // 6 x cubeCount faces follow one another, each with its mip chain.
    const int32_t layers = 6 * std::max(cubeCount, 1);
    // The total is rebuilt from the stride because UploadTextureData expects the size of all
    // layers. Two cubes make 12 layers, and dividing 12 x size by 12 returns the stride.
    UploadTextureData(id, kVKDimCubeArray, data, size * static_cast<size_t>(layers), layers,
                      MakeExtent(faceSize, faceSize, 1), format, mipCount);
}

void GfxDeviceVK::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                         int32_t y, int32_t width, int32_t height, int32_t)
{
    // Looks the texture up without creating it: a partial update has no size or format to create
    // one from, so an unknown identifier is ignored.
    VKTexture* texture = m_ImageManager->FindTexture(id);
    if (texture == nullptr)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    Mutex::AutoLock lock(m_BufferMutex);
    // The update goes into the current command buffer, so draws recorded before it still read the
    // old texels and those after it the new ones. The data counts as one layer.
    texture->UpdateData(*m_CurrentCommandBuffer, MakePixelData(data, size, 1), mip, x, y, MakeExtent(width, height, 1));
}

void GfxDeviceVK::DeleteTexture(TextureID id)
{
    m_ImageManager->DeleteTexture(id);
}

void GfxDeviceVK::SetTextureParams(TextureID id, int32_t, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                                   float mipBias, bool, int32_t, int32_t)
{
    VKTexture* texture = m_ImageManager->FindTexture(id);
    if (texture == nullptr)
        return;
    // The sampler description takes the bias as the raw bits of the float, not as a converted
    // integer: 1.0 is passed as 0x3F800000. memcpy reads those bits without breaking the aliasing
    // rules.
    uint32_t biasBits = 0;
    std::memcpy(&biasBits, &mipBias, sizeof(biasBits));
    // Bits 10 and 11 of the current description hold the comparison setting. This call has no
    // argument for it, so it is read back and packed again; otherwise a filter change would reset
    // it.
    const uint32_t comparison = static_cast<uint32_t>((texture->GetSamplerDescription() >> 10) & 3);
    // Wrapping is reduced to one bit taken from the first axis: zero, or a null array, gives 0 and
    // other values give 1. Filter is raised to at least 0 and anisotropy kept within 1 to 255
    // before the casts to unsigned.
    texture->SetSamplerDescription(
        MakeSamplerDescription(static_cast<uint32_t>(std::max(filter, 0)), wrap != nullptr && wrap[0] != 0 ? 1u : 0u,
                               static_cast<uint32_t>(std::clamp(anisotropy, 1, 255)), biasBits, comparison));
}

void GfxDeviceVK::GenerateMips(TextureID id)
{
    // With fewer than two mips there is no level to fill, so the call returns before it would
    // needlessly end an open render pass.
    VKTexture* texture = m_ImageManager->FindTexture(id);
    if (texture == nullptr || texture->GetImage() == nullptr || texture->GetImage()->mips < 2)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    GenerateMipChain(*m_CurrentCommandBuffer, *texture->GetImageForUse());
}

// --- Render surfaces --------------------------------------------------

size_t GfxDeviceVK::RenderSurfaceStructMemorySize(bool) const
{
    // AsVK casts surface handles down to RenderSurfaceVK, so storage sized by this value has to
    // hold the whole derived type and not just RenderSurfaceBase.
    return sizeof(RenderSurfaceVK);
}

void GfxDeviceVK::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // Passing the device's own surface skips the block, since there is nothing to copy. Null
    // leaves the present description as it is.
    if (color != nullptr && color != &m_BackBufferColor)
    {
        // Assigns through the base class, so only the shared description is copied and the Vulkan
        // members of m_BackBufferColor stay untouched. The mark is set afterwards because the copy
        // overwrites it with the source's value.
        static_cast<RenderSurfaceBase&>(m_BackBufferColor) = *color;
        m_BackBufferColor.backBuffer = 1;
    }
    if (depth != nullptr && depth != &m_BackBufferDepth)
    {
        // The same base-only copy for depth, with the mark again set last.
        static_cast<RenderSurfaceBase&>(m_BackBufferDepth) = *depth;
        m_BackBufferDepth.backBuffer = 1;
    }
}

bool GfxDeviceVK::CreateColorRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    bool created;
    {
        // The lock covers both fetching the upload command buffer and recording into it. Its scope
        // ends before the VR module is called, so foreign code doesn't run while m_ResourceMutex
        // is held.
        Mutex::AutoLock lock(m_ResourceMutex);
        created = CreateColorSurfaceImages(*AsVK(surface), *GetUploadCommandBuffer(), *m_ImageManager, format);
    }
    // An eye texture's runtime learns the image once it exists; the engine
    // keeps the image whatever the runtime answers.
    RenderSurfaceVK& vk = *AsVK(surface);
    if (created && (vk.flags & kSurfaceVREyeTexture) != 0)
    {
        VkImage image = EyeSurfaceImage(vk);
        VRModuleInterface* vr = GetVRModuleInterface();
        if (vr != nullptr && image != nullptr)
        {
            // The call wants places to write to, so it gets two locals. Nothing reads them
            // afterwards, and `created` doesn't depend on them.
            bool flag = false;
            void* slot = image;
            vr->CreateEyeRenderSurface(nullptr, surface, &flag, &slot);
        }
    }
    return created;
}

bool GfxDeviceVK::CreateDepthRenderSurfacePlatform(RenderSurfaceHandle surface, int32_t format)
{
    // Depth surfaces aren't announced to the VR module, so the lock can last until the return.
    Mutex::AutoLock lock(m_ResourceMutex);
    return CreateDepthSurfaceImages(*AsVK(surface), *GetUploadCommandBuffer(), *m_ImageManager, format);
}

void GfxDeviceVK::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    RenderSurfaceVK* surface = AsVK(handle);
    // Back-buffer surfaces are left alone here, as SetBackBufferColorDepthSurface marks the
    // device's own members that way.
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // The VR module is told while the image still exists, so this must stay ahead of the release.
    // Once the pointers below are cleared, EyeSurfaceImage finds nothing, and a second call for
    // the same surface neither notifies nor releases again.
    if (surface->colorSurface != 0 && (surface->flags & kSurfaceVREyeTexture) != 0 && EyeSurfaceImage(*surface) != nullptr)
    {
        if (VRModuleInterface* vr = GetVRModuleInterface())
            vr->DestroyEyeRenderSurface(nullptr, surface);
    }
    // Handed to the release queue instead of being destroyed on the spot, since commands already
    // recorded may still refer to the image.
    if (surface->ownImage != nullptr)
        surface->ownImage->Release(*m_ReleaseQueue);
    surface->ownImage = nullptr;
    // Only the pointer is dropped: `ownImage` is the one image that this method releases.
    surface->textureImage = nullptr;
    // The texture record belongs to its identifier; DeleteTexture frees it.
    surface->texture = nullptr;
}

// --- Copies and resolves ----------------------------------------------

void GfxDeviceVK::CopyTexture(TextureID source, TextureID destination)
{
    VKTexture* from = m_ImageManager->FindTexture(source);
    VKTexture* to = m_ImageManager->FindTexture(destination);
    // A texture copied onto itself stays as it is.
    if (from == nullptr || to == nullptr || from->GetImage() == nullptr || to->GetImage() == nullptr || from == to)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VKImage& fromImage = *from->GetImageForUse();
    VKImage& toImage = *to->GetImageForUse();
    // The formats may differ, as the helper can convert. When it reports that it can't, the
    // failure is logged and the caller isn't told.
    if (!CopyImageMipsConverting(*m_CurrentCommandBuffer, fromImage, toImage))
        ORVEX_ERROR("Vulkan: texture %d cannot be copied into texture %d (formats %u and %u)", source, destination,
                    fromImage.format, toImage.format);
}

void GfxDeviceVK::CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                                    int32_t width, int32_t height, TextureID destination, int32_t dstElement,
                                    int32_t dstMip, int32_t dstX, int32_t dstY)
{
    VKTexture* from = m_ImageManager->FindTexture(source);
    VKTexture* to = m_ImageManager->FindTexture(destination);
    if (from == nullptr || to == nullptr || from->GetImage() == nullptr || to->GetImage() == nullptr)
        return;
    VKImage& fromImage = *from->GetImage();
    VKImage& toImage = *to->GetImage();
    // Both rectangles must lie inside their mips and layers.
    auto inside = [](const VKImage& image, int32_t element, int32_t mip, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // A mip must exist before its extent is asked for, so these tests come first. An image
        // that records zero layers still counts as having one.
        if (mip < 0 || mip >= image.mips || element < 0 || element >= std::max(image.layers, 1) || x < 0 || y < 0)
            return false;
        // The limits are those of the chosen mip, not of the whole image. The sums use 64 bits, so
        // a large x plus a large width can't overflow and slip under the limit.
        const VKExtent extent = GetMipExtent(image.extent, image.format, mip);
        return static_cast<int64_t>(x) + w <= extent.width && static_cast<int64_t>(y) + h <= extent.height;
    };
    // Empty rectangles are refused and logged like those that lie outside. A copy is never clipped
    // to fit: it is recorded whole or not at all.
    if (width <= 0 || height <= 0 || !inside(fromImage, srcElement, srcMip, srcX, srcY, width, height) ||
        !inside(toImage, dstElement, dstMip, dstX, dstY, width, height))
    {
        ORVEX_ERROR("Vulkan: texture region copy of %dx%d from texture %d into texture %d lies outside them", width,
                    height, source, destination);
        return;
    }
    // Within one mip of one layer the rectangles must not overlap.
    const bool overlap = &fromImage == &toImage && srcMip == dstMip && srcElement == dstElement &&
                         srcX < dstX + width && dstX < srcX + width && srcY < dstY + height && dstY < srcY + height;
    // The comparisons are strict, so touching rectangles pass: 64 texels copied from x 0 to x 64
    // are accepted, while a target of x 63 on the same rows is refused. Vulkan leaves overlapping
    // copies within one subresource undefined.
    if (overlap)
    {
        ORVEX_ERROR("Vulkan: texture region copy of %dx%d within texture %d overlaps itself", width, height, source);
        return;
    }
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    // The images are marked only after the checks, so a refused copy leaves their usage and the
    // command buffer's mode unchanged.
    fromImage.MarkUsed();
    toImage.MarkUsed();
    const VKExtent extent = MakeExtent(width, height, 1);
    if (!CopyImageRegionConverting(*m_CurrentCommandBuffer, fromImage, srcElement, srcMip, {srcX, srcY, 0}, extent,
                                   toImage, dstElement, dstMip, {dstX, dstY, 0}))
        ORVEX_ERROR("Vulkan: texture %d cannot be copied into texture %d (formats %u and %u)", source, destination,
                    fromImage.format, toImage.format);
}

namespace
{
constexpr int32_t kReadbackThroughRegionSwitch = 4; // vendor switch 5
constexpr uint32_t kSurfaceMipMaps = 2;
constexpr uint32_t kSurfaceAutoMips = 0x80;

// What a surface's texture reads: its texture image, else what it renders to.
VKImage* SampledImage(const RenderSurfaceVK* surface, int32_t imageIndex)
{
    // GetSurfaceImage gives what the surface renders to. The resolves and grabs below write to
    // this image instead, so that later sampling of the destination sees the result.
    return surface->textureImage != nullptr ? surface->textureImage : GetSurfaceImage(surface, imageIndex);
}
} // namespace

void GfxDeviceVK::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceVK* source = AsVK(sourceHandle);
    RenderSurfaceVK* destination = AsVK(destinationHandle);
    // Both must be colour surfaces; depth takes its own path in ResolveDepthIntoTexture.
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
        return;
    VKImage* from = GetSurfaceImage(source, m_CurrentImageIndex);
    VKImage* to = SampledImage(destination, m_CurrentImageIndex);
    // If the source already renders into the image that the destination samples, the result is in
    // place and nothing is recorded.
    if (from == nullptr || to == nullptr || from == to)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    from->MarkUsed();
    to->MarkUsed();
    // The sample count selects the command: a Vulkan resolve needs a multisampled source, whereas
    // a single-sampled one is copied and may change format on the way.
    if (from->samples > 1)
    {
        ResolveImageAll(*m_CurrentCommandBuffer, *from, *to, -1, 0);
        // The resolve writes mip 0 only, so the smaller mips would keep their earlier contents.
        // They are rebuilt when the surface has both flags, the one for having mips and the one
        // for automatic mips.
        if ((destination->flags & kSurfaceMipMaps) != 0 && (destination->flags & kSurfaceAutoMips) != 0)
            GenerateMipChain(*m_CurrentCommandBuffer, *to);
    }
    else if (!CopyImageRegionConverting(*m_CurrentCommandBuffer, *from, -1, 0, {0, 0, 0}, from->extent, *to, -1, 0,
                                        {0, 0, 0}))
        ORVEX_ERROR("Vulkan: colour surface cannot be copied (formats %u and %u)", from->format, to->format);
}

void GfxDeviceVK::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceVK* destination = AsVK(destinationHandle);
    // The source argument is ignored: depth is taken from whichever depth surface is active at the
    // time of the call.
    RenderSurfaceVK* depth = AsVK(GetActiveRenderDepthSurface());
    if (destination == nullptr || destination->colorSurface != 0 || depth == nullptr || depth->colorSurface != 0)
        return;
    VKImage* from = GetSurfaceImage(depth, m_CurrentImageIndex);
    VKImage* to = SampledImage(destination, m_CurrentImageIndex);
    // Depth goes through the plain region copy, not the converting one, so the formats have to be
    // identical. A mismatch returns without a message.
    if (from == nullptr || to == nullptr || from == to || from->format != to->format)
        return;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    from->MarkUsed();
    to->MarkUsed();
    CopyImageRegion(*m_CurrentCommandBuffer, *from, -1, 0, {0, 0, 0}, from->extent, *to, -1, 0, {0, 0, 0});
}

void GfxDeviceVK::GrabIntoRenderTexture(RenderSurfaceHandle destinationHandle, RenderSurfaceHandle, int32_t x,
                                        int32_t y, int32_t width, int32_t height)
{
    RenderSurfaceVK* destination = AsVK(destinationHandle);
    RenderSurfaceVK* active = AsVK(GetActiveRenderColorSurface(0));
    // Grabbing into the back buffer is refused; reading from it is allowed and handled by the row
    // flip below.
    if (destination == nullptr || destination->backBuffer != 0 || active == nullptr || active->colorSurface == 0)
        return;
    VKImage* from = GetSurfaceImage(active, m_CurrentImageIndex);
    VKImage* to = SampledImage(destination, m_CurrentImageIndex);
    if (from == nullptr || to == nullptr || from == to)
        return;
    // The engine counts rows from the bottom, and so does a render texture's
    // image (row 0 at the bottom, where texture coordinates start). The back
    // buffer's rows run from the top: its rectangle is mirrored in its
    // height and its rows land turned over, the bottom one first. The
    // rectangle is clipped to both images.
    const bool rowsFromTop = active->backBuffer != 0;
    const int32_t sourceHeight = static_cast<int32_t>(from->extent.height);
    const int32_t left = std::max(x, 0);
    const int32_t bottom = std::max(y, 0);
    // The right edge is clipped before the left one is subtracted, so a rectangle that starts
    // outside loses that part: x -10 with width 100 gives left 0 and w 90. The result can be
    // negative when nothing overlaps, which the test below catches.
    const int32_t w = std::min(x + width, static_cast<int32_t>(from->extent.width)) - left;
    const int32_t h = std::min(y + height, sourceHeight) - bottom;
    const int32_t clippedW = std::min(w, static_cast<int32_t>(to->extent.width));
    const int32_t clippedH = std::min(h, static_cast<int32_t>(to->extent.height));
    if (clippedW <= 0 || clippedH <= 0)
        return;
    // Example: in a back buffer 1080 rows high, 200 rows from bottom 100 start at row 1080 - 100 -
    // 200 = 780. The clipped height is used, so a destination that is too short keeps the lower
    // part of the rectangle and loses the upper.
    const int32_t firstRow = rowsFromTop ? sourceHeight - bottom - clippedH : bottom;
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    from->MarkUsed();
    to->MarkUsed();
    VKCommandBuffer& commands = *m_CurrentCommandBuffer;
    const VKExtent extent = MakeExtent(clippedW, clippedH, 1);
    if (from->samples <= 1)
    {
        CopyImageRegionConverting(commands, *from, -1, 0, {left, firstRow, 0}, extent, *to, -1, 0, {0, 0, 0},
                                  rowsFromTop);
        return;
    }
    // A Vulkan resolve can neither turn rows over nor change the format, so a multisampled source
    // takes two steps: resolve into a single-sampled temporary, then the converting copy.
    VKImage* resolved = m_ImageManager->CreateLinearCopy(*from, {0, 0, 0}, false);
    if (resolved == nullptr)
        return;
    resolved->Transition(commands, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The region keeps its position in the temporary, so the copy that follows uses the same
    // offset as the single-sampled path.
    ResolveImageRegion(commands, *from, -1, 0, {left, firstRow, 0}, extent, *resolved, -1, 0, {left, firstRow, 0});
    CopyImageRegionConverting(commands, *resolved, -1, 0, {left, firstRow, 0}, extent, *to, -1, 0, {0, 0, 0},
                              rowsFromTop);
    // The commands just recorded still need the temporary, so it is marked as used before it goes
    // to the release queue.
    resolved->MarkUsed();
    resolved->Release(*m_ReleaseQueue);
}

// --- Read-back --------------------------------------------------------

VKBuffer* GfxDeviceVK::ReadbackImageRegion(VKImage& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                           bool rowsFromTop, int32_t mip, int32_t layer)
{
    VKCommandBuffer& commands = *m_CurrentCommandBuffer;
    image.MarkUsed();
    const VKExtent mipExtent = GetMipExtent(image.extent, image.format, mip);
    const int32_t imageHeight = static_cast<int32_t>(mipExtent.height);
    // The region's first row in the image's own numbering.
    const int32_t top = rowsFromTop ? imageHeight - y - height : y;
    // `y` needs no test of its own. With rows from the top, a negative y pushes top + height past
    // the image height, and a y that is too large makes `top` negative.
    if (mip < 0 || mip >= image.mips || layer < 0 || layer >= image.layers || x < 0 || top < 0 || width <= 0 ||
        height <= 0 || static_cast<int64_t>(x) + width > mipExtent.width || top + height > imageHeight)
    {
        ORVEX_ERROR("Vulkan: read-back of %dx%d at (%d, %d) lies outside the %ux%u target", width, height, x, y,
                    mipExtent.width, mipExtent.height);
        return nullptr;
    }
    VKImage* source = &image;
    VKImage* resolved = nullptr;
    // Vulkan can't copy a multisampled image into a buffer, so the wanted layer and mip are
    // resolved first. They keep their indices in the temporary, and `mip` and `layer` stay valid
    // for it.
    if (image.samples > 1)
    {
        resolved = m_ImageManager->CreateLinearCopy(image, {0, 0, 0}, false);
        if (resolved == nullptr)
            return nullptr;
        resolved->Transition(commands, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT);
        ResolveImageAll(commands, image, *resolved, layer, mip);
        source = resolved;
    }
    // Devices of vendor switch 5 read a region off the origin through an
    // image of its own size.
    VKImage* region = nullptr;
    VKOffset offset = {x, top, 0};
    const VKExtent extent = MakeExtent(width, height, 1);
    if (GetGraphicsCaps().vkVendorSwitch[kReadbackThroughRegionSwitch] && (x != 0 || top != 0))
    {
        region = m_ImageManager->CreatePlainImage(source->format, kVKDim2D, 1, extent, false,
                                                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                                  VK_SAMPLE_COUNT_1_BIT);
        // If the intermediate image can't be made, the read goes ahead from the original offset.
        if (region != nullptr)
        {
            region->Transition(commands, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                               VK_PIPELINE_STAGE_TRANSFER_BIT);
            // Copies from `source` and not `image`, so that a multisampled target contributes its
            // resolved pixels.
            CopyImageRegion(commands, *source, layer, mip, offset, extent, *region, 0, 0, {0, 0, 0});
            source = region;
            // The new image holds just the region, in one mip of one layer, so the offset and both
            // indices restart at 0. Keeping the old ones would address texels that it doesn't
            // have.
            offset = {0, 0, 0};
            mip = 0;
            layer = 0;
        }
    }
    // This only records the copy. The returned buffer holds the pixels once the GPU has run the
    // commands, so the caller must wait before mapping it, and must release it.
    VKBuffer* buffer = ReadbackImageToBuffer(commands, *source, *m_BufferManager, offset, extent, mip, layer);
    // Runs after the last command that reads the temporaries has been recorded. Either one may be
    // null, when its step wasn't needed.
    for (VKImage* temporary : {resolved, region})
    {
        if (temporary == nullptr)
            continue;
        temporary->MarkUsed();
        temporary->Release(*m_ReleaseQueue);
    }
    return buffer;
}

bool GfxDeviceVK::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                int32_t destinationPitch, int32_t format)
{
    RenderSurfaceVK* active = AsVK(GetActiveRenderColorSurface(0));
    if (active == nullptr || active->colorSurface == 0 || destination == nullptr)
        return false;
    // The mip and layer the target is bound at (a face of a cube, a slice
    // of an array); a 3D texture's slices are its depth, read at layer 0.
    int32_t mip = 0;
    // -1 stands for no particular face, the same value that CaptureScreenshot passes.
    int32_t face = -1;
    int32_t slice = 0;
    const RenderTargetSet& set = m_Binding->GetCurrentSet();
    // The bound set is trusted for mip, face and slice only if a render texture is bound and its
    // first colour target is the active surface. Otherwise its values describe another target, and
    // the defaults remain.
    if (m_RenderTextureBound && set.colorCount > 0 && set.color[0] == active)
    {
        mip = set.mipLevel;
        face = set.face;
        slice = set.slice;
    }
    return ReadbackSurface(*active, mip, face, slice, left, bottom, width, height, destination, destinationPitch,
                           format);
}

bool GfxDeviceVK::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    // The caller's buffer must hold width x height x 4 bytes, as the rows are packed without
    // padding: 640 pixels take 2560 bytes. It reads the back buffer whatever target is bound.
    return ReadbackSurface(m_BackBufferColor, 0, -1, 0, left, bottom, width, height, rgba32, width * 4,
                           kTexFormatRGBA32);
}

bool GfxDeviceVK::ReadbackSurface(RenderSurfaceVK& surface, int32_t mip, int32_t face, int32_t slice, int32_t left,
                                  int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                                  int32_t destinationPitch, int32_t format)
{
    SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    VKImage* image = GetSurfaceImage(&surface, m_CurrentImageIndex);
    if (image == nullptr)
        return false;
    // LayerIndex may answer with a negative value, which is raised to the first layer because
    // ReadbackImageRegion rejects negative ones.
    const int32_t layer = image->dimension != kVKDim3D ? std::max(image->LayerIndex(face, slice), 0) : 0;
    // A render texture's rows come as they are, the bottom one first, as the
    // engine's images keep them; the back buffer's run from the top and are
    // turned over.
    const bool rowsFromTop = surface.backBuffer != 0;
    VKBuffer* buffer = ReadbackImageRegion(*image, left, bottom, width, height, rowsFromTop, mip, layer);
    if (buffer == nullptr)
        return false;
    // The copy has only been recorded so far; mapping the buffer before the GPU has finished would
    // show stale bytes.
    WaitForGpu();
    bool done = false;
    // Negative when the engine has no texture format that matches the image's. The pixels then go
    // through the float path below.
    const int32_t pixelFormat = VkFormatToTextureFormat(image->format);
    if (void* bytes = buffer->Map(1); bytes != nullptr)
    {
        // Wraps the caller's memory without copying it, so the blits below convert straight into
        // `destination`, with its own pitch and format.
        ImageReference target(width, height, destinationPitch, static_cast<TextureFormat>(format), destination);
        if (pixelFormat >= 0)
        {
            const TextureFormat readFormat = static_cast<TextureFormat>(pixelFormat);
            // Rows in the read-back buffer are tightly packed, so their pitch comes from the width
            // and the image's format, not from destinationPitch.
            const ImageReference read(width, height,
                                      static_cast<int32_t>(GetRowBytesFromWidthAndFormat(width, readFormat)),
                                      readFormat, bytes);
            target.BlitImage(read, kImageBlitCopy);
            done = true;
        }
        else
        {
            // A packed 10:10:10:2 target (rows of 32-bit pixels, no gaps):
            // through floats.
            const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
            std::vector<float> unpacked(count * 4);
            if (UnpackTenBitPixels(image->format, static_cast<const uint32_t*>(bytes), count, unpacked.data()))
            {
                // A row is width x 16 bytes: four floats of 4 bytes for each pixel. If the
                // unpacker doesn't accept the format, `done` stays false and the destination isn't
                // written.
                const ImageReference read(width, height, width * 16, kTexFormatRGBAFloat, unpacked.data());
                target.BlitImage(read, kImageBlitCopy);
                done = true;
            }
        }
        // ReadbackImageRegion has already chosen the right rows, but they still arrive top first.
        // Turning them over in the destination puts the bottom one first, and a failed read is
        // left unflipped.
        if (done && rowsFromTop)
            target.FlipImageY();
    }
    buffer->Unmap(1);
    buffer->Release(*m_ReleaseQueue);
    return done;
}

// --- Render targets and clears ----------------------------------------

void GfxDeviceVK::SetRenderTargets(int32_t colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                   int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    // The base class sees the arguments as the caller gave them, before the count is clamped.
    GfxDeviceVKBase::SetRenderTargets(colorCount, colors, depth, mipLevel, cubeFace, flags);
    if (m_CurrentCommandBuffer == nullptr)
        SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    colorCount = std::clamp(colorCount, 0, 8);
    const bool backBuffer = colorCount == 0 || colors == nullptr || colors[0] == nullptr || colors[0]->backBuffer != 0;
    // No colour target alone doesn't mean the back buffer: a shadow map, with zero colours and its
    // own depth surface, fails this test and is bound as a render texture below.
    if (backBuffer && (depth == nullptr || depth->backBuffer != 0))
    {
        m_RenderTextureBound = false;
        m_Binding->SetRenderTargets(*m_CurrentCommandBuffer, MakeBackBufferSet());
        // There may be no swap-chain image yet, in which case the set is bound without choosing
        // one.
        if (m_SwapChain->HasImages() && m_CurrentImageIndex >= 0)
            m_Binding->SetBackBuffer(m_CurrentImageIndex, 0);
        return;
    }
    RenderTargetSet set;
    // Clears the whole struct, so the colour slots past colorCount are null instead of
    // indeterminate.
    std::memset(&set, 0, sizeof(set));
    for (int32_t i = 0; i < colorCount; ++i)
        set.color[i] = AsVK(colors[i]);
    set.colorCount = colorCount;
    set.depth = AsVK(depth);
    set.mipLevel = std::max(mipLevel, 0);
    set.face = cubeFace;
    set.slice = 0;
    m_RenderTextureBound = true;
    m_Binding->SetRenderTargets(*m_CurrentCommandBuffer, set);
}

bool GfxDeviceVK::ViewportCoversTarget() const
{
    const RenderTargetSet& set = m_Binding->GetCurrentSet();
    // Depth gives the size when there is one, otherwise the first colour target. With neither, the
    // size stays 0 x 0.
    const RenderSurfaceVK* sized = set.depth != nullptr ? set.depth : (set.colorCount > 0 ? set.color[0] : nullptr);
    int32_t width = 0;
    int32_t height = 0;
    if (sized != nullptr)
    {
        const VKImage* image = GetSurfaceImage(sized, m_CurrentImageIndex);
        // The image's real extent is preferred; the size noted in the surface serves when no image
        // exists.
        width = image != nullptr ? static_cast<int32_t>(image->extent.width) : sized->width;
        height = image != nullptr ? static_cast<int32_t>(image->extent.height) : sized->height;
    }
    // The viewport is measured against the bound mip: at mip 2, a target 1024 wide must be covered
    // by a viewport 256 wide.
    width >>= set.mipLevel;
    height >>= set.mipLevel;
    return m_Viewport.x == 0.0f && m_Viewport.y == 0.0f && static_cast<int32_t>(m_Viewport.width) == width &&
           static_cast<int32_t>(m_Viewport.height) == height;
}

void GfxDeviceVK::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    bool folded = false;
    // A clear folded into the start of the pass wipes the whole target, so it is tried only while
    // the pass is still pending and when the viewport covers everything. It must come before
    // EnsureOpen, because a pass's load operations can't change once it has begun.
    if (m_Binding->IsPending() && ViewportCoversTarget())
        folded = m_Binding->FoldClearIntoPass(flags, color, 1.0f - depth, stencil);
    EnsureRecording();
    m_Binding->EnsureOpen(*m_CurrentCommandBuffer);
    // ClearAttachmentsInPass gets the depth unreversed because it does the reversal itself;
    // passing 1 - depth here would undo it.
    if (!folded)
        ClearAttachmentsInPass(flags, color, depth, stencil);
}

void GfxDeviceVK::ClearAttachmentsInPass(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    VKCommandBuffer& commands = *m_CurrentCommandBuffer;
    // vkCmdClearAttachments is valid only inside a render pass, so without an open pass and buffer
    // there is nothing to record into.
    if (!m_Binding->IsPassOpen() || !commands.HasOpenBuffer())
        return;
    const RenderPassDesc& desc = m_Binding->GetPassDesc();
    const FramebufferState& framebuffer = m_Binding->GetFramebufferState();
    // The recorded rectangle: mirrored inside a back-buffer target, clipped
    // to the framebuffer.
    const int32_t targetHeight = static_cast<int32_t>(framebuffer.height);
    int32_t x = std::max(static_cast<int32_t>(m_Viewport.x), 0);
    int32_t y = std::max(static_cast<int32_t>(m_Viewport.y), 0);
    int32_t right =
        std::min(static_cast<int32_t>(m_Viewport.x + m_Viewport.width), static_cast<int32_t>(framebuffer.width));
    int32_t bottom = std::min(static_cast<int32_t>(m_Viewport.y + m_Viewport.height), targetHeight);
    if (m_Binding->IsBackBufferBound())
    {
        // Example: in a target 1080 rows high, a viewport over the bottom 270 rows (0 to 270)
        // becomes rows 810 to 1080. `top` is kept apart because the new `bottom` still needs the
        // old `y`.
        const int32_t top = targetHeight - bottom;
        bottom = targetHeight - y;
        y = std::max(top, 0);
    }
    // A viewport wholly outside the framebuffer leaves nothing after clipping. Returning here also
    // keeps the unsigned casts below from wrapping a negative size.
    if (right <= x || bottom <= y)
        return;
    VkClearRect rect = {};
    rect.rect.offset = {x, y};
    rect.rect.extent = {static_cast<uint32_t>(right - x), static_cast<uint32_t>(bottom - y)};
    rect.baseArrayLayer = 0;
    rect.layerCount = 1;

    // Room for eight colour attachments and one shared by depth and stencil, which is why the loop
    // below stops at 8.
    VkClearAttachment attachments[9] = {};
    uint32_t count = 0;
    if ((flags & kClearColor) != 0)
    {
        for (int32_t i = 0; i < desc.ColorCount() && i < 8; ++i)
        {
            VkClearAttachment& attachment = attachments[count++];
            attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            attachment.colorAttachment = static_cast<uint32_t>(i);
            std::memcpy(attachment.clearValue.color.float32, color, sizeof(float) * 4);
        }
    }
    const RenderTargetSet& set = m_Binding->GetCurrentSet();
    const VKImage* depthImage = set.depth != nullptr ? GetSurfaceImage(set.depth, m_CurrentImageIndex) : nullptr;
    // The pass must have a depth attachment and the image must exist, as its format decides which
    // aspects may be cleared.
    if ((flags & (kClearDepth | kClearStencil)) != 0 && desc.HasDepth() && depthImage != nullptr)
    {
        const uint8_t kind = GetVulkanFormatInfo(depthImage->format).kind;
        uint32_t aspect = 0;
        // An aspect is asked for only if the format has it, since Vulkan forbids naming a missing
        // one. Clearing both on a depth-only format leaves just the depth bit; clearing stencil
        // alone leaves none.
        if ((flags & kClearDepth) != 0 && (kind & kVKFormatDepth) != 0)
            aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
        if ((flags & kClearStencil) != 0 && (kind & kVKFormatStencil) != 0)
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        // A format without the asked aspects has nothing to clear.
        if (aspect != 0)
        {
            VkClearAttachment& attachment = attachments[count++];
            attachment.aspectMask = aspect;
            // Depth is stored reversed: the engine's far value 1.0 is written as 0.0, matching the
            // value that Clear folds into the pass. Stencil passes through unchanged.
            attachment.clearValue.depthStencil = {1.0f - depth, stencil};
        }
    }
    if (count != 0)
        vkCmdClearAttachments(commands.GetOpenBuffer(), count, attachments, 1, &rect);
}
