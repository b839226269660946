#pragma once

// The pixel store of 2D textures and cubemaps: one block holding image count
// images of one size and format, each with its mip chain (image i at
// i x image size; mip m at CalculateMipChainSize(width, height, format, m)),
// plus one spare pixel for uncompressed formats.
//
// Copy-on-write: copies of a texture and pending uploads share one record;
// the count is atomic, and every writer first calls Unshare, which swaps a
// shared record for a private copy. The last Release frees the record.
//
// Extraction (ExtractImage) hands one mip of one image to a destination
// image in any destination format: crunched data are decrunched first,
// block formats decoded in software into a temporary whose sides are rounded
// up to multiples of 4, everything else viewed in place; the view is blitted
// with the caller's mode. Blit mode 0 copies and then repeats each copied
// row's last texel across the destination columns beyond the source width.
//
// Threading: records are shared between the main thread and upload work;
// pixels are written only on the main thread after Unshare.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

// The description extraction works from (a texture's store, or an image set
// of an upload).
struct TextureImageSource
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatUnknown;
    uint64_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 1;
};

// One mip of one image into `destination`; false (destination unchanged) when
// decrunching or decoding fails or the image lies outside the data.
bool ExtractTextureImage(const TextureImageSource& source, ImageReference& destination, int32_t blitMode,
                         bool pickMipBySize, int32_t imageIndex);
// The level of a (width, height) source whose size best matches the
// destination, at most mipCount - 1.
int32_t PickMipLevelForSize(int32_t width, int32_t height, int32_t mipCount, int32_t destinationWidth,
                            int32_t destinationHeight);

struct SharedTextureData
{
    std::atomic<int32_t> refCount{1};
    dynamic_array<uint8_t> data;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatUnknown;
    uint32_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 1;

    explicit SharedTextureData(MemoryLabel label) : data(label) {}

    // A record with one reference; with `allocate` its block holds
    // imageCount x imageSize bytes (and a spare pixel for uncompressed
    // formats), filled with 0xCD when `fill`.
    static SharedTextureData* Create(MemoryLabel label, int32_t width, int32_t height, TextureFormat format,
                                     uint32_t imageSize, int32_t imageCount, int32_t mipCount, bool allocate,
                                     bool fill);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the record.
    void Release();
    // Makes `record` unique: a shared record is replaced by a private copy.
    static void Unshare(SharedTextureData*& record);

    uint64_t GetDataSize() const { return data.size(); }
    // False without pixels or for a compressed format.
    bool GetImageReference(ImageReference& out, int32_t image, int32_t mip);
    bool ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize, int32_t imageIndex) const;
    TextureImageSource GetSource() const;
};
