/*
 * Stores square faces of one size in a single block, six to a cube, and translates cubes and faces
 * into the layers that its base class works with. The base handles allocation, pixel conversion
 * and the keeping of loaded blocks, while the code here supplies the counts, sizes and checks that
 * depend on six faces. m_CubemapCount, m_Depth and m_FaceSize describe the block together, so
 * InitTexture and ReadStored set them as a group.
 */
#include "Runtime/Textures/CubemapArray.h"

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

ORVEX_IMPLEMENT_CLASS(CubemapArray, 188)

namespace
{
constexpr int32_t kFaces = 6;
} // namespace

CubemapArray::CubemapArray(MemoryLabel label, ObjectCreationMode mode) : LayeredTexture(label, mode) {}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain)
{
    // The height is only checked: the faces are width x width.
    const GraphicsCaps& caps = GetGraphicsCaps();
    // InitArray also fills m_FaceSize, and the two counts change only when it succeeds. A device
    // with 2048 slices takes 2048 / 6 = 341 cubes, which use 2046 of them.
    if (!InitArray("TextureCubeArray", caps.supportsCubemapArrayTextures, format, width, height, width,
                   caps.maxCubeMapSize, "cubemap count", cubemapCount, caps.maxTextureArraySlices / kFaces, kFaces,
                   mipChain, m_FaceSize))
        return false;
    m_CubemapCount = cubemapCount;
    m_Depth = cubemapCount * kFaces;
    return true;
}

// --- Pixel access ----------------------------------------------------------------

uint8_t* CubemapArray::LocateMip(int32_t count, int32_t face, int32_t cube, int32_t mip, int32_t& width,
                                 int32_t& height, size_t& size) const
{
    // Each index is passed with its limit, 6 for the face and m_CubemapCount for the cube; m_Width
    // alone is enough for a square face.
    return LocateArrayMip("CubemapArray", count, kFaces, face, m_CubemapCount, cube, mip, m_Width, m_FaceSize, width,
                          height, size);
}

bool CubemapArray::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t face, int32_t cube, int32_t mip)
{
    return WriteMip(count, colors, face, cube, mip);
}

bool CubemapArray::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t cube, int32_t mip)
{
    return WriteMip32(count, colors, face, cube, mip);
}

bool CubemapArray::GetPixels(int32_t count, ColorRGBAf* colors, int32_t face, int32_t cube, int32_t mip) const
{
    return ReadMip(count, colors, face, cube, mip);
}

bool CubemapArray::GetPixels32(int32_t count, ColorRGBA32* colors, int32_t face, int32_t cube, int32_t mip) const
{
    return ReadMip32(count, colors, face, cube, mip);
}

void CubemapArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsAnyCompressedTextureFormat(m_Format))
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(),
                          "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
        return;
    }
    // All faces of all cubes form one sequence: cube 2, face 3 is number 15 and starts 15 *
    // m_FaceSize bytes into the block, computed in 64 bits.
    for (int32_t face = 0; face < m_CubemapCount * kFaces; ++face)
        GenerateMipMaps(m_Data + uint64_t(face) * m_FaceSize, m_FaceSize, m_Width, m_Width, 1, m_Format);
}

// --- Device upload ----------------------------------------------------------------

void CubemapArray::UploadTexture()
{
    if (m_Data == nullptr || m_FaceSize == 0 || !IsGfxDevice() || !GetGraphicsCaps().supportsCubemapArrayTextures)
        return;
    GetGfxDevice().UploadTextureCubeArray(m_TexID, m_Data, m_FaceSize, m_Width, m_CubemapCount, int32_t(m_Format),
                                          m_MipCount, 0);
    FinishUpload();
}

// --- Streamed upload ----------------------------------------------------------------

bool CubemapArray::DescribeUpload(AsyncUploadCommand& command) const
{
    // The fields are filled even when the answer is false. Depth counts faces, so 2 cubes give a
    // depth of 12.
    command.width = command.dataWidth;
    command.height = command.dataHeight;
    command.cubeCount = m_CubemapCount;
    command.depth = m_CubemapCount * kFaces;
    return !IsCrunchTextureFormat(m_Format) && m_Width > 0 && m_CubemapCount > 0;
}

uint64_t CubemapArray::StreamedDataSize(uint64_t& faceSize) const
{
    // The face size covers the full mip chain, and the total is worked out in 64 bits: 84 bytes a
    // face and 2 cubes make 84 * 2 * 6 = 1008.
    faceSize = uint64_t(CalculateMipChainSize(m_Width, m_Width, m_Format, m_MipCount));
    return faceSize * uint64_t(m_CubemapCount) * kFaces;
}

// --- Stored form ----------------------------------------------------------------

template<class TransferFunction>
void CubemapArray::TransferDescription(TransferFunction& transfer, StoredDescription& stored)
{
    // The order of these calls is the order of the stored fields, so changing it makes existing
    // data unreadable.
    transfer.Transfer(stored.width, "m_Width", kMetaNotEditable);
    transfer.Transfer(stored.cubemapCount, "m_CubemapCount", kMetaNotEditable);
    transfer.Transfer(stored.format, "m_Format", kMetaNotEditable);
    TransferArrayDescriptionTail(transfer, stored.mipCount, stored.dataSize);
}

// When KeepStored refuses the block, stored goes back to its defaults, so the members set from it
// at the end describe no cubes. The face count is widened to 64 bits for the check, because
// 400000000 cubes times 6 would overflow 32.
template<class TransferFunction>
void CubemapArray::ReadStored(TransferFunction& transfer, StoredDescription& stored)
{
    const TextureFormat format = TextureFormat(stored.format);
    const bool empty = stored.width == 0 && stored.cubemapCount == 0 && stored.dataSize == 0;
    // What the stored description needs, checked before any byte is kept.
    const char* problem = StoredLayersProblem(format, stored.width, stored.width, int64_t(stored.cubemapCount) * kFaces,
                                              stored.mipCount, stored.dataSize, "a data size that is not whole faces");

    uint8_t* block =
        ReadPlainTextureBlock(transfer, stored.dataSize, 0, format, m_IsReadable, empty, m_StreamData, problem);
    if (!KeepStored(block, problem, transfer.GetCachedReader().GetPathName(), empty, stored.dataSize, stored.width,
                    stored.width, format, stored.mipCount))
        stored = StoredDescription();
    // A count of zero would divide by zero and gives a face size of 0 instead. With 1008 bytes and
    // 2 cubes the result is 1008 / 12 = 84.
    m_FaceSize = stored.cubemapCount != 0 ? uint32_t(stored.dataSize / (uint64_t(stored.cubemapCount) * kFaces)) : 0;
    m_CubemapCount = stored.cubemapCount;
    m_Depth = stored.cubemapCount * kFaces;
}

CubemapArray::StoredDescription CubemapArray::WrittenDescription(bool withPixels) const
{
    return WrittenDescriptionOf<StoredDescription>(withPixels, m_CubemapCount);
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    TransferLayered(*this, transfer, 1);
}

IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)
