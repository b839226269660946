/*
 * Keeps equal-sized 2D slices back to back in one block, so slice n starts at n times m_SliceSize.
 * Creation and the stored read both set m_Depth and m_SliceSize, and the pixel access and mip
 * rebuild rely on the two matching the block. The pixel calls pass through the layered base with
 * face 0, and LocateMip supplies the array's own layout. RebuildMipMap changes memory only, so the
 * device sees its result after an UploadTexture.
 */
#include "Runtime/Textures/Texture2DArray.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/TextureMipMaps.h"
#include "Runtime/Textures/TexturePixels.h"
#include "Runtime/Textures/TexturePlainBlock.h"

ORVEX_IMPLEMENT_CLASS(Texture2DArray, 187)

Texture2DArray::Texture2DArray(MemoryLabel label, ObjectCreationMode mode) : LayeredTexture(label, mode) {}

// InitArray makes the checks and receives m_SliceSize with the request. This method sets m_Depth
// only once InitArray has succeeded, so a refusal does not put the rejected depth in place.
bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!InitArray("Texture2DArray", caps.supports2DArrayTextures, format, width, height, height, caps.maxTextureSize,
                   "depth", depth, caps.maxTextureArraySlices, 1, mipChain, m_SliceSize))
        return false;
    m_Depth = depth;
    return true;
}

// --- Pixel access ----------------------------------------------------------------

uint8_t* Texture2DArray::LocateMip(int32_t count, int32_t /*face*/, int32_t slice, int32_t mip, int32_t& width,
                                   int32_t& height, size_t& size) const
{
    // The 1 and 0 stand for one face and face 0: a layer of this texture is a single image, so the
    // slice index alone selects it.
    return LocateArrayMip("Texture2DArray", count, 1, 0, m_Depth, slice, mip, m_Height, m_SliceSize, width, height,
                          size);
}

bool Texture2DArray::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t slice, int32_t mip)
{
    return WriteMip(count, colors, 0, slice, mip);
}

bool Texture2DArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t slice, int32_t mip)
{
    return WriteMip32(count, colors, 0, slice, mip);
}

bool Texture2DArray::GetPixels(int32_t count, ColorRGBAf* colors, int32_t slice, int32_t mip) const
{
    return ReadMip(count, colors, 0, slice, mip);
}

bool Texture2DArray::GetPixels32(int32_t count, ColorRGBA32* colors, int32_t slice, int32_t mip) const
{
    return ReadMip32(count, colors, 0, slice, mip);
}

void Texture2DArray::RebuildMipMap()
{
    // A chain of one level has nothing to regenerate, and without a block there is no level 0 to
    // start from.
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Rebuilding mipmaps of compressed 2DArray textures is not supported");
        return;
    }
    // Each slice is handled as an image of depth 1, so no filtering crosses from one slice to the
    // next. With 4 x 4 RGBA32 and three levels a slice takes 64 + 16 + 4 = 84 bytes, and slice 2
    // starts at byte 168.
    for (int32_t slice = 0; slice < m_Depth; ++slice)
        GenerateMipMaps(m_Data + uint64_t(slice) * m_SliceSize, m_SliceSize, m_Width, m_Height, 1, m_Format);
}

// --- Device upload ----------------------------------------------------------------

void Texture2DArray::UploadTexture()
{
    // Returns before FinishUpload when nothing can be sent, so a skipped upload is not finished as
    // if it had taken place.
    if (m_Data == nullptr || !IsGfxDevice() || !GetGraphicsCaps().supports2DArrayTextures)
        return;
    GetGfxDevice().UploadTexture2DArray(m_TexID, m_Data, m_DataSize, m_Width, m_Height, m_Depth, int32_t(m_Format),
                                        m_MipCount, 0);
    FinishUpload();
}

// --- Streamed upload ----------------------------------------------------------------

bool Texture2DArray::DescribeUpload(AsyncUploadCommand& command) const
{
    command.depth = m_Depth;
    command.width = m_Width;
    command.height = m_Height;
    // The sizes are written to the command in either case; the result tells whether they can be
    // used. Crunched data and a texture with a zero side or depth give false.
    return !IsCrunchTextureFormat(m_Format) && m_Width > 0 && m_Height > 0 && m_Depth > 0;
}

uint64_t Texture2DArray::StreamedDataSize(uint64_t& sliceSize) const
{
    // Derived from the sizes, format and mip count instead of the block, and multiplied in 64 bits
    // so that a large array cannot wrap. Three slices of 84 bytes give 252.
    sliceSize = uint64_t(CalculateMipChainSize(m_Width, m_Height, m_Format, m_MipCount));
    return sliceSize * uint64_t(m_Depth);
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void Texture2DArray::TransferDescription(TransferFunction& transfer, StoredDescription& stored)
{
    transfer.Transfer(stored.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(stored.height, "m_Height", kMetaNotEditable);
    transfer.Transfer(stored.depth, "m_Depth", kMetaNotEditable);
    transfer.Transfer(stored.format, "m_Format");
    TransferArrayDescriptionTail(transfer, stored.mipCount, stored.dataSize);
}

template<class TransferFunction>
void Texture2DArray::ReadStored(TransferFunction& transfer, StoredDescription& stored)
{
    const TextureFormat format = TextureFormat(stored.format);
    // All four values must be zero to count as empty; a zero width beside a non-zero data size is
    // still checked as a description with pixels.
    const bool empty = stored.width == 0 && stored.height == 0 && stored.depth == 0 && stored.dataSize == 0;
    // What the stored description needs, checked before any byte is kept.
    const char* problem = StoredLayersProblem(format, stored.width, stored.height, stored.depth, stored.mipCount,
                                              stored.dataSize, "a data size that is not whole slices");

    uint8_t* block =
        ReadPlainTextureBlock(transfer, stored.dataSize, 0, format, m_IsReadable, empty, m_StreamData, problem);
    // A refused description is reset to its defaults, so the two lines below store a depth and
    // slice size of 0 and not the rejected values.
    if (!KeepStored(block, problem, transfer.GetCachedReader().GetPathName(), empty, stored.dataSize, stored.width,
                    stored.height, format, stored.mipCount))
        stored = StoredDescription();
    // The test for 0 avoids a division by zero for an empty or refused texture. The division
    // leaves no remainder, because a data size that is not whole slices was refused above: 252
    // bytes at depth 3 give 84.
    m_SliceSize = stored.depth != 0 ? stored.dataSize / uint32_t(stored.depth) : 0;
    m_Depth = stored.depth;
}

Texture2DArray::StoredDescription Texture2DArray::WrittenDescription(bool withPixels) const
{
    return WrittenDescriptionOf<StoredDescription>(withPixels, m_Height, m_Depth);
}

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    TransferLayered(*this, transfer, 1);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)
