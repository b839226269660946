// Textures: the engine formats' Direct3D 9 records and the managed 2D
// upload, level by level, converting or decompressing what the device
// cannot take as it is.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kTextureCapsMipMap = d3d9::kTextureCapsMipMap;

// Engine format -> upload format (0: the data goes in as it is).
int32_t UploadFormatOf(int32_t format)
{
    // Several source formats share one upload format: 3, 4, 5 and 8 all become 14, and the blit in
    // WriteLevel does the conversion.
    switch (format)
    {
    case 1:
        return 1;
    case 2:
    case 13:
        return 2;
    case 3:
    case 4:
    case 5:
    case 8:
        return 14;
    case 7:
        return 7;
    case 17:
        return 17;
    default:
        return 0;
    }
}

// A format of -1 marks an engine format without a Direct3D 9 counterpart; GetD3D9FormatRecord
// replaces that answer with the RGBA32 record.
D3D9FormatRecord TableRecord(int32_t format)
{
    const uint32_t d3dFormat = GetD3D9TextureFormat(format);
    if (d3dFormat == 0)
        return {-1, 0, 0};
    return {format, d3dFormat, UploadFormatOf(format)};
}

bool IsBlockFormat(int32_t format)
{
    return format == 10 || format == 11 || format == 12 || format == 26 || format == 27;
}

// Meaningful only for formats that pass IsBlockFormat, because every other number also gives 16.
int32_t BlockBytes(int32_t format)
{
    return format == 10 || format == 26 ? 8 : 16;
}

// The range given to each DecodeRGBMImage call, so that all the paths of WriteLevel decode to the
// same scale.
constexpr float kRGBMRange = 5.0f;

// Writes one level, or one slice of a volume, into locked memory. The source rows are tightly
// packed while the destination rows are locked.pitch apart, so the branches work row by row or
// through image references. The order of the branches matters: decompression comes first, and the
// generic blit takes what remains.
void WriteLevel(int32_t format, const D3D9FormatRecord& record, bool decompress, int32_t uploadFormat, int32_t level,
                int32_t width, int32_t height, const uint8_t* source, const d3d9::LockedRect& locked,
                int32_t usageMode = 0)
{
    uint8_t* destination = static_cast<uint8_t*>(locked.bits);
    const TextureFormat sourceFormat = static_cast<TextureFormat>(format);
    if (decompress)
    {
        // Small levels still hold a whole 4 x 4 block. A 2 x 1 level gets a 4 x 4 scratch image,
        // and the blit below copies only its 2 x 1 corner.
        const int32_t scratchWidth = std::max(width, 4);
        const int32_t scratchHeight = std::max(height, 4);
        const int32_t bytes = GetBytesFromTextureFormat(static_cast<TextureFormat>(uploadFormat));
        std::vector<uint8_t> scratch(static_cast<size_t>(scratchWidth) * scratchHeight * bytes);
        // The decoders' pitch counts texels.
        DecompressNativeTextureFormatLevel(format, uploadFormat, width, height, level, source, scratchWidth,
                                           scratchHeight, scratch.data());
        // Decoded in the scratch image, before the blit converts it to the record's upload format.
        if (usageMode == 2)
            DecodeRGBMImage(width, height, scratch.data(), scratchWidth * bytes,
                            static_cast<TextureFormat>(uploadFormat), kRGBMRange);
        const ImageReference from(width, height, scratchWidth * bytes, static_cast<TextureFormat>(uploadFormat),
                                  scratch.data());
        ImageReference to(width, height, locked.pitch, static_cast<TextureFormat>(record.uploadFormat), destination);
        to.BlitImage(from);
        return;
    }
    // 16-bit data is written by hand because the texture may have been created as L16, L8 or
    // A8R8G8B8, and the record's Direct3D format tells which.
    if (format == kTexFormatR16)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            const uint16_t* row = reinterpret_cast<const uint16_t*>(source) + static_cast<size_t>(y) * width;
            uint8_t* out = destination + static_cast<ptrdiff_t>(locked.pitch) * y;
            for (int32_t x = 0; x < width; ++x)
            {
                // The 8-bit targets keep the upper byte: 0xABCD becomes 0xAB.
                const uint8_t high = static_cast<uint8_t>(row[x] >> 8);
                if (record.d3dFormat == d3d9::kFmtL16)
                    std::memcpy(out + x * 2, row + x, 2);
                else if (record.d3dFormat == d3d9::kFmtL8)
                    out[x] = high;
                else
                {
                    // A8R8G8B8 in memory: blue, green, red, alpha.
                    out[x * 4 + 0] = high;
                    out[x * 4 + 1] = high;
                    out[x * 4 + 2] = high;
                    out[x * 4 + 3] = 0xFF;
                }
            }
        }
        return;
    }
    // Half and float texels need no conversion, but the pitch may exceed the row's bytes, so one
    // copy of the whole level would shift the rows.
    if (IsHalfTextureFormat(sourceFormat) || IsFloatTextureFormat(sourceFormat))
    {
        const size_t rowBytes = static_cast<size_t>(width) * GetBytesFromTextureFormat(sourceFormat);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<ptrdiff_t>(locked.pitch) * y, source + rowBytes * y, rowBytes);
        return;
    }
    if (IsBlockFormat(format))
    {
        const int32_t blockBytes = BlockBytes(format);
        // Sizes round up to whole blocks: a level 10 wide has 3 blocks a row, 24 bytes at 8 bytes
        // a block, and a level 2 high still has one row.
        const size_t rowBytes = static_cast<size_t>((width + 3) / 4) * blockBytes;
        const int32_t rows = (height + 3) / 4;
        for (int32_t y = 0; y < rows; ++y)
        {
            uint8_t* out = destination + static_cast<ptrdiff_t>(locked.pitch) * y;
            const uint8_t* in = source + rowBytes * y;
            if (format == kTexFormatBC5 && record.d3dFormat == d3d9::kFmtATI2)
            {
                // The two channels' halves are stored the other way round.
                for (size_t b = 0; b < rowBytes; b += 16)
                {
                    std::memcpy(out + b, in + b + 8, 8);
                    std::memcpy(out + b + 8, in + b, 8);
                }
            }
            else
                std::memcpy(out, in, rowBytes);
        }
        return;
    }
    // The const_cast only satisfies the image reference's type; this image is just the source of a
    // blit.
    const ImageReference from(width, height, static_cast<int32_t>(GetRowBytesFromWidthAndFormat(width, sourceFormat)),
                              sourceFormat, const_cast<uint8_t*>(source));
    const TextureFormat destinationFormat = static_cast<TextureFormat>(record.uploadFormat);
    ImageReference to(width, height, locked.pitch, destinationFormat, destination);
    // The two 32-bit formats, and textures without a usage mode, are converted in a single blit
    // straight into the locked memory.
    if (usageMode == 0 || format == kTexFormatRGBA32 || format == kTexFormatARGB32)
    {
        to.BlitImage(from);
        // Decodes in place in the locked memory, so the pitch passed is the texture's and not the
        // width's.
        if (usageMode == 2)
            DecodeRGBMImage(width, height, destination, locked.pitch, destinationFormat, kRGBMRange);
        return;
    }
    // Other formats with a usage mode go through RGBA32.
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * height * 4);
    // The intermediate image is tightly packed, 4 bytes a texel, so its pitch is width * 4.
    ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, scratch.data());
    rgba.BlitImage(from);
    if (usageMode == 2)
        DecodeRGBMImage(width, height, scratch.data(), width * 4, kTexFormatRGBA32, kRGBMRange);
    to.BlitImage(rgba);
}

// What goes into one texture: the source format, the record it is written
// as and whether it is decompressed on the way.
struct UploadShape
{
    int32_t format;
    D3D9FormatRecord record;
    bool decompress;
    int32_t uploadFormat;
    int32_t usageMode;
};

// `usageMode`: the texture's (0 for none); the decision keeps only what
// the device decodes at upload.
UploadShape ShapeUpload(int32_t format, int32_t usageMode)
{
    // Settled once for the texture and then applied to all its levels, so a chain cannot mix
    // formats.
    bool isBlock = false;
    bool decompress = false;
    DecideTextureUpload(static_cast<TextureFormat>(format), usageMode, isBlock, decompress);
    // Without decompression the upload format is the source format, and the record is looked up
    // for that one.
    const int32_t uploadFormat =
        decompress ? static_cast<int32_t>(DecompressedUploadFormat(static_cast<TextureFormat>(format))) : format;
    if (decompress)
        WarnTextureFormatDecompressed(static_cast<TextureFormat>(format));
    // A usage mode other than 0 forces the RGBA32 record, because the decoded colours are written
    // as plain texels.
    return {format, GetD3D9FormatRecord(uploadFormat, usageMode != 0), decompress, uploadFormat, usageMode};
}

// The levels of one mip chain from `source`, level l locked as lock index
// `firstLock + l`; stops at the end of the data. False when a lock failed
// (`lockFailed` has printed it).
template<class LockFailed>
bool WriteChain(d3d9::Texture* texture, uint32_t firstLock, const UploadShape& shape, int32_t width, int32_t height,
                int32_t mips, const uint8_t* source, const uint8_t* end, LockFailed&& lockFailed)
{
    // Source and size advance together, the size halving down to 1: a 5 x 3 texture is followed by
    // 2 x 1 and then 1 x 1.
    for (int32_t level = 0; level < mips; ++level)
    {
        // Measured in the source format, since this is the step through the caller's data; the
        // locked memory may use another format.
        const int64_t levelBytes = CalculateImageSize(width, height, static_cast<TextureFormat>(shape.format));
        // The data may hold fewer levels than asked for.
        if (levelBytes <= 0 || source > end || levelBytes > end - source)
            return true;
        d3d9::LockedRect locked = {0, nullptr};
        const uint32_t lock = firstLock + static_cast<uint32_t>(level);
        const d3d9::HResult result = texture->LockRect(lock, &locked, nullptr, 0);
        if (!d3d9::Succeeded(result) || locked.bits == nullptr)
        {
            lockFailed(level, result);
            return false;
        }
        WriteLevel(shape.format, shape.record, shape.decompress, shape.uploadFormat, level, width, height, source,
                   locked, shape.usageMode);
        texture->UnlockRect(lock);
        source += levelBytes;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return true;
}
} // namespace

D3D9FormatRecord GetD3D9FormatRecord(int32_t format, bool forceRGBA)
{
    // The fallback of every branch below, used whenever the device lacks the wanted format.
    const D3D9FormatRecord rgba = TableRecord(kTexFormatRGBA32);
    if (forceRGBA)
        return rgba;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const D3D9CapsExtra& extra = GetD3D9CapsExtra();
    // Decided from the device's capabilities before the table is asked: A8 is preferred, then
    // A8L8, and RGBA32 comes last.
    if (format == kTexFormatAlpha8)
    {
        if (extra.hasA8)
            return TableRecord(format);
        if (extra.hasA8L8)
            return {kTexFormatR16, d3d9::kFmtA8L8, kTexFormatR16};
        return rgba;
    }
    // The table knows these block formats whether or not the device does, so the support flags are
    // checked first.
    if (format >= 10 && format <= 12 && !caps.supportsTextureFormat[format])
        return rgba;
    // Formats 34 to 36 are fixed here and do not go through the table. All three upload as format
    // 14; only 36 gets a texture format with alpha.
    if (format == 34)
        return {34, d3d9::kFmtX8R8G8B8, 14};
    if (format == 35)
        return {35, d3d9::kFmtX8R8G8B8, 14};
    if (format == 36)
        return {36, d3d9::kFmtA8R8G8B8, 14};
    // The range check keeps numbers outside the format list away from the table, and they end up
    // as RGBA32.
    const D3D9FormatRecord record =
        format >= 0 && format < kTextureFormatCount ? TableRecord(format) : D3D9FormatRecord{-1, 0, 0};
    return record.format == -1 ? rgba : record;
}

void GfxDeviceD3D9::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t lightmapFormat,
                                    int32_t)
{
    // The lightmap format becomes the usage mode, where 0 means none and 2 has WriteLevel decode
    // RGBM. The two unnamed arguments have no effect in this back end.
    UploadTexture2DD3D9(id, dimension, data, size, width, height, format, mipCount, lightmapFormat);
}

void GfxDeviceD3D9::UploadTexture2DD3D9(TextureID id, int32_t dimension, const uint8_t* data, size_t size,
                                        int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                        int32_t usageMode)
{
    if (dimension != 2)
    {
        ORVEX_ERROR("Incorrect texture dimension!");
        return;
    }
    d3d9::Device* device = GetD3D9Globals().device;
    if (width <= 0 || height <= 0 || device == nullptr || data == nullptr)
        return;
    const UploadShape shape = ShapeUpload(format, usageMode);
    D3D9FormatRecord record = shape.record;
    const D3D9CapsExtra& extra = GetD3D9CapsExtra();
    // Without L16 the texture is created as L8 or, failing that, as A8R8G8B8. WriteLevel looks at
    // this same field, so the created format and the written bytes agree.
    if (format == kTexFormatR16 && !extra.hasL16)
        record.d3dFormat = extra.hasL8 ? d3d9::kFmtL8 : d3d9::kFmtA8R8G8B8;
    // A device without mipmap support gets a single level, and a mip count of 0 or less also means
    // one.
    int32_t mips = (GetD3D9Globals().caps.textureCaps & kTextureCapsMipMap) != 0 ? std::max(mipCount, 1) : 1;
    // For these two formats the chain stops before an edge falls below 4. With 16 x 8 and 5 mips,
    // the levels 16 x 8 and 8 x 4 remain, since 4 x 2 is too low.
    if (record.d3dFormat == d3d9::kFmtATI1 || record.d3dFormat == d3d9::kFmtATI2)
    {
        int32_t levels = 0;
        while (levels < mips && (width >> levels) >= 4 && (height >> levels) >= 4)
            ++levels;
        // A texture whose top level is already smaller than 4 still gets that one level.
        mips = std::max(levels, 1);
    }

    D3D9TextureRecord& entry = MakeTextureRecord(id);
    // A texture that already exists is written into and not recreated, so its size, format and
    // levels should match this upload.
    if (entry.texture == nullptr)
    {
        const d3d9::HResult result = device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                           static_cast<uint32_t>(mips), 0, record.d3dFormat,
                                                           d3d9::kPoolManaged, &entry.texture, nullptr);
        if (!d3d9::Succeeded(result))
        {
            // The record stays registered with a null texture, so a later upload for the same id
            // tries the creation again.
            entry.texture = nullptr;
            ConsolePrintf("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n", id, width,
                          height, mips, static_cast<int>(record.d3dFormat), GetD3D9ErrorString(result));
        }
    }
    if (entry.texture == nullptr)
        return;
    // Carries the record with the substituted Direct3D format, while the source format and usage
    // mode stay those of the shape.
    UploadShape written = shape;
    written.record = record;
    // The result is not needed: a failed lock has been printed by the callback, and nothing
    // follows the chain.
    WriteChain(
        entry.texture, 0, written, width, height, mips, data, data + size,
        [id](int32_t level, d3d9::HResult result)
        { ConsolePrintf("d3d: failed to lock level %i of texture %i [%s]\n", level, id, GetD3D9ErrorString(result)); });
}

void GfxDeviceD3D9::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                                      int32_t mipCount, uint32_t)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr || data == nullptr || faceSize <= 0)
        return;
    // Cubemaps are shaped with usage mode 0, so no RGBM decoding takes place for them.
    const UploadShape shape = ShapeUpload(format, 0);
    // Cubemap mips have a capability bit of their own, separate from the one for 2D textures.
    const int32_t mips =
        (GetD3D9Globals().caps.textureCaps & d3d9::kTextureCapsMipCubeMap) != 0 ? std::max(mipCount, 1) : 1;
    // The data holds the whole chain it was made with: the edge follows
    // from a face's bytes and the given mip count.
    const int32_t edge =
        CalculateCubeSizeOfFace(static_cast<size_t>(faceSize), static_cast<TextureFormat>(format), std::max(mipCount, 1));
    if (edge == 0)
    {
        ORVEX_ERROR("d3d: cubemap id=%i: %d bytes a face fit no size of format %d; nothing is uploaded", id, faceSize,
                    format);
        return;
    }
    D3D9TextureRecord& entry = MakeTextureRecord(id);
    if (entry.texture == nullptr)
    {
        const d3d9::HResult result =
            device->CreateCubeTexture(static_cast<uint32_t>(edge), static_cast<uint32_t>(mips), 0,
                                      shape.record.d3dFormat, d3d9::kPoolManaged, &entry.texture, nullptr);
        if (!d3d9::Succeeded(result))
        {
            entry.texture = nullptr;
            ConsolePrintf("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", id, edge, mips,
                          static_cast<int>(shape.record.d3dFormat), GetD3D9ErrorString(result));
        }
    }
    if (entry.texture == nullptr)
        return;
    // Asked of the texture itself, since one that already existed may have a different number of
    // levels from this upload.
    const uint32_t levels = entry.texture->GetLevelCount();
    for (int32_t face = 0; face < 6; ++face)
    {
        // Faces lie one after another, each faceSize bytes long. Data with fewer than six faces
        // ends the loop early and leaves the others unwritten.
        const size_t offset = static_cast<size_t>(face) * static_cast<size_t>(faceSize);
        if (offset >= size)
            return;
        // Lock indices run through the levels of a face before the next face: with 3 levels, face
        // 2 uses 6 to 8. The end pointer is cut to the data, so a short last face loses only its
        // missing levels.
        const bool written = WriteChain(entry.texture, static_cast<uint32_t>(face) * levels, shape, edge, edge,
                                        std::min(mips, static_cast<int32_t>(levels)), data + offset,
                                        data + std::min(size, offset + static_cast<size_t>(faceSize)),
                                        [id, face](int32_t level, d3d9::HResult result)
                                        {
                                            ConsolePrintf("d3d: failed to lock level %i of face %i of cubemap %i "
                                                          "[%s]\n",
                                                          level, face, id, GetD3D9ErrorString(result));
                                        });
        // One failed lock ends the whole upload, so the remaining faces do not repeat the message.
        if (!written)
            return;
    }
}

void GfxDeviceD3D9::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (device == nullptr || data == nullptr || !GetGraphicsCaps().supports3DTextures || width <= 0 || height <= 0 ||
        depth <= 0)
        return;
    const int32_t mips =
        (GetD3D9Globals().caps.textureCaps & d3d9::kTextureCapsMipVolumeMap) != 0 ? std::max(mipCount, 1) : 1;
    // Volumes take the record for the format itself: no usage mode and no decompression apply
    // here, which is why WriteLevel is called with decompress set to false.
    D3D9FormatRecord record = GetD3D9FormatRecord(format, false);
    const D3D9CapsExtra& extra = GetD3D9CapsExtra();
    if (format == kTexFormatR16 && !extra.hasL16)
        record.d3dFormat = extra.hasL8 ? d3d9::kFmtL8 : d3d9::kFmtA8R8G8B8;
    // As with the other uploads, a volume already registered under the id is reused and only its
    // contents change.
    D3D9TextureRecord& entry = MakeTextureRecord(id);
    if (entry.texture == nullptr)
    {
        const d3d9::HResult result = device->CreateVolumeTexture(
            static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(depth),
            static_cast<uint32_t>(mips), 0, record.d3dFormat, d3d9::kPoolManaged, &entry.texture, nullptr);
        if (!d3d9::Succeeded(result))
        {
            entry.texture = nullptr;
            ConsolePrintf("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n", id, width,
                          height, depth, mips, static_cast<int>(record.d3dFormat), GetD3D9ErrorString(result));
        }
    }
    if (entry.texture == nullptr)
        return;
    const uint8_t* source = data;
    const uint8_t* end = data + size;
    for (int32_t level = 0; level < mips; ++level)
    {
        const int64_t sliceBytes = CalculateImageSize(width, height, static_cast<TextureFormat>(format));
        // A level is written only when all its slices are present; a partial one ends the upload
        // before anything is locked.
        if (sliceBytes <= 0 || sliceBytes * depth > end - source)
            return;
        d3d9::LockedBox locked = {0, 0, nullptr};
        const d3d9::HResult result = entry.texture->LockBox(static_cast<uint32_t>(level), &locked, 0);
        if (!d3d9::Succeeded(result) || locked.bits == nullptr)
        {
            ConsolePrintf("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, id,
                          GetD3D9ErrorString(result));
            return;
        }
        for (int32_t slice = 0; slice < depth; ++slice)
        {
            // Presents one slice as a 2D rectangle, so WriteLevel serves volumes as well. Slices
            // are slicePitch apart in the texture but follow each other directly in the source.
            const d3d9::LockedRect rect = {locked.rowPitch, static_cast<uint8_t*>(locked.bits) +
                                                                static_cast<ptrdiff_t>(locked.slicePitch) * slice};
            WriteLevel(format, record, false, format, level, width, height, source, rect);
            source += sliceBytes;
        }
        entry.texture->UnlockBox(static_cast<uint32_t>(level));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Depth halves along with the other two sizes: 8 x 8 x 4 is followed by 4 x 4 x 2, whose
        // source holds half as many slices.
        depth = std::max(depth / 2, 1);
    }
}

void GfxDeviceD3D9::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                           int32_t y, int32_t width, int32_t height, int32_t format)
{
    d3d9::Device* device = GetD3D9Globals().device;
    D3D9TextureRecord* entry = FindTexture(id);
    // A level above 0 is refused when the device has no mipmap support, because the uploads then
    // created the texture with one level.
    if (device == nullptr || data == nullptr || entry == nullptr || entry->texture == nullptr || width <= 0 ||
        height <= 0 || mip < 0 || (mip > 0 && (GetD3D9Globals().caps.textureCaps & kTextureCapsMipMap) == 0))
        return;
    const TextureFormat sourceFormat = static_cast<TextureFormat>(format);
    const int64_t rowBytes = static_cast<int64_t>(GetRowBytesFromWidthAndFormat(width, sourceFormat));
    // The whole region must be present in the data; a short buffer changes nothing.
    if (rowBytes <= 0 || rowBytes * height > static_cast<int64_t>(size))
        return;
    // Right and bottom are exclusive: x 8 with width 4 covers columns 8 to 11.
    const d3d9::Rect rect = {x, y, x + width, y + height};
    d3d9::LockedRect locked = {0, nullptr};
    const d3d9::HResult result = entry->texture->LockRect(static_cast<uint32_t>(mip), &locked, &rect, 0);
    if (!d3d9::Succeeded(result) || locked.bits == nullptr)
    {
        ConsolePrintf("d3d: failed to lock sub level %i of texture %i [%s]\n", mip, id, GetD3D9ErrorString(result));
        return;
    }
    // Converts by the format's own record, with no usage mode and no decompression, so the texture
    // should have been created from that record.
    const D3D9FormatRecord record = GetD3D9FormatRecord(format, false);
    const ImageReference from(width, height, static_cast<int32_t>(rowBytes), sourceFormat, const_cast<uint8_t*>(data));
    // The locked pointer already stands at the region's top left corner, so the blit needs no
    // offset, but the pitch is still that of the full level.
    ImageReference to(width, height, locked.pitch, static_cast<TextureFormat>(record.uploadFormat),
                      static_cast<uint8_t*>(locked.bits));
    to.BlitImage(from);
    entry->texture->UnlockRect(static_cast<uint32_t>(mip));
}

void GfxDeviceD3D9::SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3],
                                     int32_t anisoLevel, float mipBias, bool, int32_t, int32_t)
{
    if (D3D9TextureRecord* found = FindTexture(id))
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        D3D9TextureRecord& record = *found;
        // Trilinear filtering of a texture without mips is bilinear.
        if (filter == 2 && (record.texture == nullptr || record.texture->GetLevelCount() < 2))
            filter = 1;
        // Kept between 1 and the device's maximum, and 1 means off. With a maximum of 8, a request
        // for 16 gives 8 and a request for 0 gives 1.
        const int32_t anisotropy =
            caps.hasAnisoFilter && dimension != 3 ? std::max(1, std::min(anisoLevel, caps.maxAnisotropy)) : 1;
        // Only the first wrap entry is read, and SetTextures applies the result to all three axes.
        // Zero repeats; any other value, or a null array, clamps.
        record.address = wrap != nullptr && wrap[0] == 0 ? d3d9::kAddressWrap : d3d9::kAddressClamp;
        record.minFilter = filter == 0 ? d3d9::kFilterPoint : d3d9::kFilterLinear;
        record.magFilter = record.minFilter;
        // Anisotropy above 1 replaces even point minification. Magnification follows only where
        // the device reports support, and otherwise keeps the plain filter.
        if (anisotropy > 1)
        {
            record.minFilter = d3d9::kFilterAnisotropic;
            if ((GetD3D9Globals().caps.textureFilterCaps & d3d9::kFilterCapsMagAnisotropic) != 0)
                record.magFilter = d3d9::kFilterAnisotropic;
        }
        // Without trilinear filtering the nearest level is used, so mips still take effect but do
        // not blend into each other.
        record.mipFilter = filter == 2 ? d3d9::kFilterLinear : d3d9::kFilterPoint;
        record.maxAnisotropy = static_cast<uint32_t>(anisotropy);
        record.mipBias = mipBias;
    }
    // The next binding sends the sampler states again.
    for (TextureID& bound : m_BoundTextures)
        bound = -1;
}

void GfxDeviceD3D9::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    d3d9::Device* device = GetD3D9Globals().device;
    // Stage 1 is the vertex stage and stage 2 the fragment stage; other stages are ignored.
    if (device == nullptr || bindings == nullptr || (stage != 1 && stage != 2))
        return;
    const bool fragment = stage == 2;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t unit = bindings[i].textureUnit;
        // The fragment stage has 32 units and the vertex stage 4; a binding outside that range is
        // skipped and the rest still apply.
        if (unit < 0 || unit >= (fragment ? 32 : 4))
            continue;
        // Fragment units use slots 0 to 31 and vertex units the ones after them, so vertex unit 2
        // is slot 34.
        TextureID& bound = m_BoundTextures[fragment ? unit : 32 + unit];
        const uint32_t sampler = fragment ? static_cast<uint32_t>(unit) : d3d9::kVertexTextureSampler0 + unit;
        // The early exit covers the sampler states too, which is why SetTextureParams clears these
        // ids.
        if (bound == bindings[i].textureId)
            continue;
        const D3D9TextureRecord* found = FindTexture(bindings[i].textureId);
        if (found == nullptr)
        {
            device->SetTexture(sampler, nullptr);
            continue;
        }
        const D3D9TextureRecord& record = *found;
        device->SetTexture(sampler, record.texture);
        device->SetSamplerState(sampler, d3d9::kSampAddressU, record.address);
        device->SetSamplerState(sampler, d3d9::kSampAddressV, record.address);
        device->SetSamplerState(sampler, d3d9::kSampAddressW, record.address);
        device->SetSamplerState(sampler, d3d9::kSampMinFilter, record.minFilter);
        device->SetSamplerState(sampler, d3d9::kSampMagFilter, record.magFilter);
        device->SetSamplerState(sampler, d3d9::kSampMipFilter, record.mipFilter);
        device->SetSamplerState(sampler, d3d9::kSampMaxAnisotropy, record.maxAnisotropy);
        device->SetSamplerState(sampler, d3d9::kSampSrgbTexture, record.srgb ? 1 : 0);
        if (fragment && GetD3D9CapsExtra().mipLodBias)
        {
            // Sampler states are passed as 32-bit integers, and the bias is expected as the bit
            // pattern of a float, so it is copied and not converted: 1.0 is sent as 0x3F800000.
            uint32_t bits;
            std::memcpy(&bits, &record.mipBias, sizeof(bits));
            device->SetSamplerState(sampler, d3d9::kSampMipMapLodBias, bits);
        }
        // Stored after the states have been sent, so that the next call with the same id can skip
        // them all.
        bound = bindings[i].textureId;
    }
}

void GfxDeviceD3D9::DeleteTexture(TextureID id)
{
    ForgetTexture(id);
}

// Finds or creates: the lookup inserts a null entry for a new id, and the pool then supplies a
// record with default settings and no texture. The reference stays good while the pool grows,
// because its blocks do not move.
D3D9TextureRecord& GfxDeviceD3D9::MakeTextureRecord(TextureID id)
{
    D3D9TextureRecord*& record = m_Textures[id];
    if (record == nullptr)
        record = m_TexturePool.Allocate();
    return *record;
}

void GfxDeviceD3D9::RegisterNativeTexture(TextureID id, void* native)
{
    d3d9::Texture* texture = static_cast<d3d9::Texture*>(native);
    // The reference is taken before the old texture is released. When the same texture is
    // registered again, releasing first could destroy it.
    if (texture != nullptr)
        texture->AddRef();
    D3D9TextureRecord& record = MakeTextureRecord(id);
    d3d9::ReleaseAndNull(record.texture);
    // The record now owns one reference besides the caller's. A null native pointer leaves the id
    // registered without a texture.
    record.texture = texture;
}

void* GfxDeviceD3D9::GetNativeTexturePointer(TextureID id)
{
    const D3D9TextureRecord* record = FindTexture(id);
    // The pointer is borrowed: no reference is added, so a caller that keeps it must add its own.
    // An unknown id gives null.
    return record != nullptr ? record->texture : nullptr;
}
