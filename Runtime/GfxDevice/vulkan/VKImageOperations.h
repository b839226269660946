#pragma once

// Image-to-image transfers recorded into a VKCommandBuffer: whole-image
// clears, copies of one region or of every mip, copies between formats by
// blitting, resolves of multisampled images and copies of an image into a
// new host-visible buffer for read-back. None waits or submits.
//
// Every operation leaves each image's recorded layout and access as they
// were: it moves the image into a transfer layout, records the transfer and
// moves it back. An image whose recorded layout is UNDEFINED has no layout
// to go back to; it stays in the transfer layout, which is then recorded.
// A transfer within one image runs in the GENERAL layout.
//
// Subresource arguments: a negative layer means every layer, zero or more
// that one layer; a mip is one mip level; the aspect is the image's own.
// Mip extents are GetMipExtent's (not below one block).
//
// Threading: the recording thread of the command buffer.

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

class VKCommandBuffer;
class VKBuffer;
class BufferMemoryManager;

struct VKOffset
{
    int32_t x;
    int32_t y;
    int32_t z;
};

void ClearImageColor(VKCommandBuffer& commands, VKImage& image, const float color[4]);
void ClearImageDepthStencil(VKCommandBuffer& commands, VKImage& image, float depth, uint32_t stencil);
// The extent is clamped by GetMipExtent at the source mip.
void CopyImageRegion(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                     const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                     int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset);
// Blits (nearest, unscaled) between different formats; false, recording
// nothing, when the formats cannot be blitted. With mirrorRows the region's
// rows land in the opposite order (its first row last).
bool CopyImageRegionConverting(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                               const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                               int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset,
                               bool mirrorRows = false);
void ResolveImageAll(VKCommandBuffer& commands, VKImage& source, VKImage& destination, int32_t layer, int32_t mip);
void ResolveImageRegion(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                        const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                        int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset);
// A new host-visible coherent buffer, tightly packed, holding the region of
// the mip and layer once the commands have run; marked used this frame and
// owned by the caller. Null, recording nothing, when it cannot be made.
VKBuffer* ReadbackImageToBuffer(VKCommandBuffer& commands, VKImage& source, BufferMemoryManager& buffers,
                                const VKOffset& offset, const VKExtent& extent, int32_t mip = 0, int32_t layer = 0);
void CopyImageMips(VKCommandBuffer& commands, VKImage& source, VKImage& destination);
bool CopyImageMipsConverting(VKCommandBuffer& commands, VKImage& source, VKImage& destination);
// The source can be blitted from and the destination to; depth or stencil
// formats only to themselves.
bool CanBlitFormats(const VKImage& source, const VKImage& destination);
// One copy region per mip of a texture format's image (`regions` holds
// `mips` entries): every layer, offsets zero, the mip's extent.
void BuildMipCopyRegions(int32_t textureFormat, int32_t layers, int32_t mips, uint32_t width, uint32_t height,
                         uint32_t depth, VkImageCopy* regions);
