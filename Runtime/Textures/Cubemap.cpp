/*
 * Holds, smooths, uploads and loads a texture made of six square images, on top of the storage of
 * the 2D texture it derives from. UploadTexture sends pixels that are in memory straight to the
 * device and queues an asynchronous upload for streamed ones, whose bytes FillUploadCommand
 * describes. SmoothEdges turns each mip into floats, has FixupCubeEdges blend them and writes them
 * back. Code that changes or sends the pixels in memory first calls Unshare on m_TexData, and
 * Transfer drops pixels that do not form six square faces.
 */
#include "Runtime/Textures/Cubemap.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureDecrunch.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Runtime/Textures/TexturePixels.h"

ORVEX_IMPLEMENT_CLASS(Cubemap, 89)

namespace
{
constexpr int32_t kFaceCount = 6;
constexpr int32_t kClampWrap = 1;
constexpr uint64_t kMaxCubeUploadBytes = uint64_t(1) << 31;

// The values are also the column order of kEdgeNeighbours, and FixupCubeEdges adds two of them to
// learn whether two edges run in opposite directions, so renumbering them breaks both.
enum CubeEdge : int32_t
{
    kEdgeLeft = 0,
    kEdgeRight = 1,
    kEdgeTop = 2,
    kEdgeBottom = 3,
};

// The cube corner (0..7) of each face's top-left, top-right, bottom-left and
// bottom-right texel.
constexpr int32_t kFaceCorners[kFaceCount][4] = {
    {7, 6, 5, 4}, {2, 3, 0, 1}, {2, 6, 3, 7}, {1, 5, 0, 4}, {3, 7, 1, 5}, {6, 2, 4, 0},
};

struct FaceEdge
{
    int32_t face;
    int32_t edge;
};

// The neighbour of each face's left, right, top and bottom edge.
constexpr FaceEdge kEdgeNeighbours[kFaceCount][4] = {
    {{4, kEdgeRight}, {5, kEdgeLeft}, {2, kEdgeRight}, {3, kEdgeRight}},
    {{5, kEdgeRight}, {4, kEdgeLeft}, {2, kEdgeLeft}, {3, kEdgeLeft}},
    {{1, kEdgeTop}, {0, kEdgeTop}, {5, kEdgeTop}, {4, kEdgeTop}},
    {{1, kEdgeBottom}, {0, kEdgeBottom}, {4, kEdgeBottom}, {5, kEdgeBottom}},
    {{1, kEdgeRight}, {0, kEdgeLeft}, {2, kEdgeBottom}, {3, kEdgeTop}},
    {{0, kEdgeRight}, {1, kEdgeLeft}, {2, kEdgeTop}, {3, kEdgeBottom}},
};

// The twelve cube edges, each visited once from one of its two faces.
constexpr FaceEdge kCubeEdges[12] = {
    {0, kEdgeLeft}, {0, kEdgeRight},  {0, kEdgeTop}, {0, kEdgeBottom}, {1, kEdgeLeft}, {1, kEdgeRight},
    {1, kEdgeTop},  {1, kEdgeBottom}, {4, kEdgeTop}, {4, kEdgeBottom}, {5, kEdgeTop},  {5, kEdgeBottom},
};

// The texel `along` the edge (left and right run top to bottom, top and
// bottom left to right), `inward` steps into the face.
size_t EdgeTexel(int32_t edge, int32_t size, int32_t along, int32_t inward)
{
    // The result counts texels, so callers multiply it by the channel count. With size 4, the
    // right edge at along 1 and inward 0 is x 3, y 1, giving 1 * 4 + 3 = 7.
    int32_t x = 0, y = 0;
    switch (edge)
    {
    case kEdgeLeft:
        x = inward;
        y = along;
        break;
    case kEdgeRight:
        x = size - 1 - inward;
        y = along;
        break;
    case kEdgeTop:
        x = along;
        y = inward;
        break;
    default:
        x = along;
        y = size - 1 - inward;
        break;
    }
    return size_t(y) * size_t(size) + size_t(x);
}

// Turns t, the closeness to the seam, into the share of the correction to apply. The Hermite kinds
// flatten the curve at both ends: t 0.75 gives 0.84375 and t 0.25 gives 0.15625.
float FixupWeight(CubeFixupKind kind, float t)
{
    if (kind == kCubeFixupPullHermite || kind == kCubeFixupAverageHermite)
        return t * t * (3.0f - 2.0f * t);
    return t;
}
} // namespace

// Works in place. Each face must hold size * size * channels floats; the corners, the rest of each
// edge and the texels behind the edges are separate sets, so no seam value is overwritten later.
void FixupCubeEdges(float* const faces[6], int32_t size, int32_t channels, CubeFixupKind kind, int32_t width)
{
    if (kind == kCubeFixupNone || width <= 0 || size <= 0 || channels <= 0)
        return;
    const size_t c = size_t(channels);
    // A one-texel face is a corner and all four edges at once, so one mean over the six faces
    // replaces the steps below: 6, 0, 0, 0, 0, 0 becomes 1 everywhere.
    if (size == 1)
    {
        for (size_t channel = 0; channel < c; ++channel)
        {
            float sum = 0.0f;
            for (int32_t face = 0; face < kFaceCount; ++face)
                sum += faces[face][channel];
            const float average = sum / 6.0f;
            for (int32_t face = 0; face < kFaceCount; ++face)
                faces[face][channel] = average;
        }
        return;
    }

    // Corners: the three texels of each cube corner become their mean.
    const size_t last = size_t(size) - 1;
    const size_t cornerTexels[4] = {0, last, last * size_t(size), last * size_t(size) + last};
    const float third = 1.0f / 3.0f;
    for (int32_t corner = 0; corner < 8; ++corner)
    {
        float* texels[3] = {};
        int32_t found = 0;
        // Each corner number occurs on exactly three faces in kFaceCorners, so all three pointers
        // are set before the mean reads them. Corner 7 is found on faces 0, 2 and 4.
        for (int32_t face = 0; face < kFaceCount && found < 3; ++face)
            for (int32_t position = 0; position < 4; ++position)
                if (kFaceCorners[face][position] == corner && found < 3)
                    texels[found++] = faces[face] + cornerTexels[position] * c;
        for (size_t channel = 0; channel < c; ++channel)
        {
            const float mean = (texels[0][channel] + texels[1][channel] + texels[2][channel]) * third;
            for (float* texel : texels)
                texel[channel] = mean;
        }
    }

    // Half the face is the limit so that the bands of opposite edges do not overlap. With size 8
    // and width 10 the depth is 4: the left edge changes columns 1 to 3, the right edge 6 down to
    // 4.
    const int32_t depth = std::min(width, size / 2);
    // The average kinds shrink each texel's own distance from the seam mean. The pull kinds
    // instead subtract a share of the edge texel's offset, whatever the inner texel's value is.
    const bool ownDifference = kind == kCubeFixupAverageLinear || kind == kCubeFixupAverageHermite;
    for (const FaceEdge& edge : kCubeEdges)
    {
        const FaceEdge other = kEdgeNeighbours[edge.face][edge.edge];
        // Paired edges run in opposite directions when both are the same side, or are left with
        // bottom (0 + 3) or right with top (1 + 2). Face 0's top goes from corner 7 to 6 but face
        // 2's right from 6 to 7, so i meets size - 1 - i.
        const bool reversed = other.edge == edge.edge || other.edge + edge.edge == 3;
        float* a = faces[edge.face];
        float* b = faces[other.face];
        // The end texels are corners and already equal. Leaving them out also keeps the inward
        // steps off the adjacent edges: at i 0, a step in from the left edge would land on the top
        // edge.
        for (int32_t i = 1; i <= size - 2; ++i)
        {
            const int32_t j = reversed ? size - 1 - i : i;
            float* edgeA = a + EdgeTexel(edge.edge, size, i, 0) * c;
            float* edgeB = b + EdgeTexel(other.edge, size, j, 0) * c;
            for (size_t channel = 0; channel < c; ++channel)
            {
                const float m = (edgeA[channel] + edgeB[channel]) * 0.5f;
                // The offsets are taken before the edge texels are overwritten, because the pull
                // kinds use them further in. With 1.0 and 0.0 across the seam, da is 0.5; at depth
                // 4 and k 1 the Hermite weight 0.84375 takes about 0.42 off texelA.
                const float da = edgeA[channel] - m;
                const float db = edgeB[channel] - m;
                edgeA[channel] = m;
                edgeB[channel] = m;
                for (int32_t k = 1; k < depth; ++k)
                {
                    const float h = FixupWeight(kind, float(depth - k) / float(depth));
                    float& texelA = a[EdgeTexel(edge.edge, size, i, k) * c + channel];
                    float& texelB = b[EdgeTexel(other.edge, size, j, k) * c + channel];
                    texelA -= h * (ownDifference ? texelA - m : da);
                    texelB -= h * (ownDifference ? texelB - m : db);
                }
            }
        }
    }
}

Cubemap::Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kMemTexture)
{
    m_SourceTextures.resize_initialized(kFaceCount);
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t /*imageCount*/,
                          int32_t mipCount, void* nativeTexture)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        const int32_t npot = GetGraphicsCaps().npotSupport;
        // Sides that are not powers of two need an npotSupport of exactly 2 when mipCount is above
        // 1, and a positive value otherwise.
        if (mipCount > 1 ? npot != 2 : npot <= 0)
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "NPOT Cubemaps are not supported");
            return false;
        }
    }
    if (width != height)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Cubemap faces must be square");
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimCube;
    return true;
}

// --- Device upload ----------------------------------------------------------------

void Cubemap::UploadTexture(bool /*dontUseSubImage*/)
{
    if (m_TexData == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "No texture data available to upload");
        return;
    }
    if (!IsGfxDevice())
        return;
    // Without bytes in memory there is nothing to send here, so the work is queued and the rest of
    // the function is skipped.
    if (!m_StreamData.path.empty() || m_TexData->data.empty())
    {
        QueueAsyncUpload(kUploadTextureDefault, 0);
        return;
    }
    if (GetGPUWidth() != GetGPUHeight() || m_TexData->imageCount != kFaceCount)
    {
        ORVEX_REPORT_TEXT(kLogModeAssert, GetInstanceID(), "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        // The device reads six faces: fewer images would be read past
        // their end.
        if (m_TexData->imageCount != kFaceCount)
            return;
    }
    // Unshare may put another object in m_TexData, so the local pointer is read after it. The
    // reference added below keeps the pixels alive when ReleaseTextureData drops the texture's
    // own, and every exit after it has to give it up.
    SharedTextureData::Unshare(m_TexData);
    SharedTextureData* data = m_TexData;
    TextureFormat format = GetTextureFormat();
    data->AddRef();
    uint64_t faceSize = data->imageSize;
    // For a crunched format imageSize is the length of the whole stream with all its faces;
    // otherwise it is one face with its mips, and six of them lie one after another.
    uint64_t size = IsCrunchTextureFormat(format) ? faceSize : faceSize * kFaceCount;
    if (size > data->GetDataSize())
    {
        data->Release();
        return;
    }
    const uint8_t* pixels = data->data.data();
    uint32_t flags = kUploadTextureDefault;
    uint8_t* decoded = nullptr;
    if (IsCrunchTextureFormat(format))
    {
        size_t decodedSize = size_t(size);
        decoded = DecrunchTextureData(pixels, decodedSize, format, data->mipCount, data->width, data->width, kFaceCount,
                                      kMemTempAlloc);
        if (decoded == nullptr)
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Decrunching failed.");
            data->Release();
            return;
        }
        pixels = decoded;
        size = decodedSize;
        faceSize = size / kFaceCount;
        // The decoded block is freed on return: the device copies it.
        flags &= ~uint32_t(kUploadTextureDefault);
    }
    GfxDevice& device = GetGfxDevice();
    device.UploadTextureCube(m_TexID, pixels, size_t(size), int32_t(faceSize), int32_t(format), data->mipCount, flags);
    if (decoded != nullptr)
        ORVEX_FREE(kMemTempAlloc, decoded);
    // The device may still be reading pixels it was not told to copy, so the reference is given up
    // through the device and not with Release.
    ReleaseSharedTextureDataOnDevice(data);
    AddTextureIDEntry(m_TexID, this);
    m_TextureSettings.m_WrapMode = kClampWrap;
    ApplySettings();
    m_Uploaded = true;
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap() || m_TexData == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_TexData->format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_TexData->imageCount != kFaceCount)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Cubemap must have 6 faces");
        return;
    }
    SharedTextureData::Unshare(m_TexData);
    SharedTextureData& data = *m_TexData;
    // Each face has its own mip chain, imageSize bytes after the previous one, so the levels are
    // made one face at a time.
    for (int32_t face = 0; face < kFaceCount; ++face)
        GenerateMipMaps(data.data.data() + uint64_t(face) * data.imageSize, data.imageSize, data.width, data.width, 1,
                        data.format);
}

// --- Streamed upload ----------------------------------------------------------------

void Cubemap::FillUploadCommand(AsyncUploadCommand& command, int32_t /*mipArgument*/)
{
    m_Uploaded = true;
    command.format = m_Format;
    m_TextureSettings.m_WrapMode = kClampWrap;
    command.packed =
        (command.packed & ~(uint32_t(0x3) << kAsyncUploadWrapShift)) | (uint32_t(kClampWrap) << kAsyncUploadWrapShift);
    if (HasMipMap())
        command.packed |= kAsyncUploadHasMipMaps;
    command.width = m_Width;
    command.height = m_Height;
    command.imageCount = 1;
    if (!IsValidTextureFormat(m_Format) || m_Width <= 0 || m_Width != m_Height || m_ImageCount != kFaceCount ||
        !ResolveStreamedUploadPath(command))
    {
        command.invalid = true;
        return;
    }
    command.fileOffset = m_StreamData.offset;
    // 64-bit sizes, bounded by 2 GiB and by the streamed bytes.
    const uint64_t faceSize = m_CompleteImageSize;
    // In 32 bits, 1000000000 * 6 would wrap to 1705032704 and pass the limit; in 64 bits it is
    // 6000000000 and is refused. The last comparison refuses a texture that claims more bytes than
    // are streamed.
    const uint64_t dataSize = faceSize * uint64_t(m_ImageCount);
    if (faceSize == 0 || dataSize > kMaxCubeUploadBytes || dataSize > m_StreamData.size)
    {
        command.invalid = true;
        return;
    }
    command.faceDataSize = faceSize;
    command.dataSize = dataSize;
}

// --- Seam smoothing ----------------------------------------------------------------

void Cubemap::SmoothEdges(int32_t width)
{
    if (m_TexData == nullptr)
        return;
    SharedTextureData::Unshare(m_TexData);
    if (!HasMipMap() || width == 0)
        return;
    const int32_t n = m_TexData->width;
    if (n <= 0)
        return;
    // Four floats per texel, sized for the largest mip and reused for the smaller ones. A side of
    // 1024 takes 16 MiB a face.
    const size_t faceBytes = size_t(n) * size_t(n) * 4 * sizeof(float);
    float* faces[kFaceCount] = {};
    for (int32_t face = 0; face < kFaceCount; ++face)
    {
        faces[face] = static_cast<float*>(ORVEX_MALLOC_ALIGNED_NULL(kMemDefault, faceBytes, 16));
        if (faces[face] == nullptr)
        {
            ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                              "Unable to allocate enough memory to process 'Fixup Edge Seemless' operation");
            for (float* allocated : faces)
                if (allocated != nullptr)
                    ORVEX_FREE(kMemDefault, allocated);
            return;
        }
    }

    const bool srgb = m_ColorSpace == 1;
    const int32_t mipCount = m_TexData->mipCount;
    for (int32_t mip = 0; mip < mipCount; ++mip)
    {
        const int32_t size = std::max(1, n >> mip);
        ImageReference images[kFaceCount];
        bool readable = true;
        for (int32_t face = 0; face < kFaceCount && readable; ++face)
        {
            if (!GetWriteImageReference(images[face], face, mip))
            {
                if (face == 0)
                    ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "Can't draw into cubemap");
                readable = false;
            }
        }
        // One face that cannot be written skips the whole level, since a seam needs both of its
        // faces; the other levels still go on.
        if (!readable)
            continue;
        const TextureFormat format = images[0].GetFormat();
        const size_t pixelBytes = size_t(GetBytesFromTextureFormat(format));
        for (int32_t face = 0; face < kFaceCount; ++face)
        {
            float* texel = faces[face];
            for (int32_t y = 0; y < size; ++y)
            {
                const uint8_t* row = images[face].GetRow(y);
                for (int32_t x = 0; x < size; ++x, texel += 4)
                {
                    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
                    PixelToColor(row + size_t(x) * pixelBytes, format, color, GetInstanceID());
                    // Averaging gamma-encoded values would give the wrong brightness, so colours
                    // are blended as linear light. Alpha is not gamma-encoded and passes through
                    // unchanged.
                    if (srgb)
                    {
                        color.r = GammaToLinearSpace(color.r);
                        color.g = GammaToLinearSpace(color.g);
                        color.b = GammaToLinearSpace(color.b);
                    }
                    texel[0] = color.r;
                    texel[1] = color.g;
                    texel[2] = color.b;
                    texel[3] = color.a;
                }
            }
        }
        // One width serves every mip because the depth is capped by the face size: width 8 gives
        // depth 8 at size 64, 4 at size 8 and 1 at size 2.
        FixupCubeEdges(faces, size, 4, kCubeFixupPullHermite, width);
        for (int32_t face = 0; face < kFaceCount; ++face)
        {
            const float* texel = faces[face];
            for (int32_t y = 0; y < size; ++y)
            {
                uint8_t* row = images[face].GetRow(y);
                for (int32_t x = 0; x < size; ++x, texel += 4)
                {
                    ColorRGBAf color(texel[0], texel[1], texel[2], texel[3]);
                    if (srgb)
                    {
                        color.r = LinearToGammaSpace(color.r);
                        color.g = LinearToGammaSpace(color.g);
                        color.b = LinearToGammaSpace(color.b);
                    }
                    ColorToPixel(row + size_t(x) * pixelBytes, color, format, GetInstanceID());
                }
            }
        }
    }
    for (float* face : faces)
        ORVEX_FREE(kMemDefault, face);
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout. The check comes after them, so the reader has
    // moved past the same fields whether or not the pixels are kept.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // A cube map is six square faces; anything else would be uploaded
        // (and read by the device) as six faces all the same.
        const bool hasPixels = m_TexData != nullptr || !m_StreamData.path.empty();
        if (hasPixels && (m_ImageCount != kFaceCount || m_Width != m_Height))
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Corrupt texture '%s' in '%s': %s; its pixels are dropped",
                         GetName(), transfer.GetCachedReader().GetPathName(),
                         m_ImageCount != kFaceCount ? "an image count other than 6" : "faces that are not square");
            // The sizes, format and stream location go together with the pixels, so that later
            // code does not find a description of data that is gone.
            ReleaseTextureData();
            m_StreamData = StreamingInfo();
            m_Width = m_Height = 0;
            m_GPUWidth = m_GPUHeight = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            m_MipCount = 1;
            m_Format = kTexFormatNotSet;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
