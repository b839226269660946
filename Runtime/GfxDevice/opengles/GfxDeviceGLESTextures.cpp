// The OpenGL device's textures: uploads, sampler state and binding to units.

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr int32_t kDimension2D = 2;
constexpr int32_t kDimension3D = 3;
constexpr int32_t kDimensionCube = 4;
constexpr int32_t kDimension2DArray = 5;
constexpr int32_t kDimensionCubeArray = 6;
// Label kind 7: textures.
constexpr int32_t kLabelTexture = 7;
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t)
{
    if (dimension != kDimension2D)
        dimension = kDimension2D;
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, dimension);
    BeforeTextureUpload();
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureGL(m_Api, *texture, data, size, 0, width, height, 1, format, mipCount, id);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                           int32_t y, int32_t width, int32_t height, int32_t format)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr)
    {
        ORVEX_ERROR("OpenGL: texture id=%i was never uploaded; its sub-data is dropped", id);
        return;
    }
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureSubDataGL(m_Api, *texture, data, size, mip, x, y, width, height, format, id);
}

void GfxDeviceGLES::UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                      int32_t format, int32_t mipCount, uint32_t)
{
    // `faceSize` is the face stride in bytes: each face's whole chain.
    const int32_t mips = std::max(1, mipCount);
    const int32_t edge = faceSize > 0 ? CalculateCubeSizeOfFace(static_cast<size_t>(faceSize),
                                                                static_cast<TextureFormat>(format), mips)
                                      : 0;
    if (edge == 0)
    {
        ORVEX_ERROR("OpenGL: cubemap id=%i: %d bytes a face fit no size of format %d with %d mips; nothing is "
                    "uploaded",
                    id, faceSize, format, mips);
        return;
    }
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, kDimensionCube);
    BeforeTextureUpload();
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureGL(m_Api, *texture, data, size, static_cast<size_t>(faceSize), edge, edge, 6, format, mips, id);
}

void GfxDeviceGLES::UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                                    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, kDimension3D);
    BeforeTextureUpload();
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureGL(m_Api, *texture, data, size, 0, width, height, depth, format, mipCount, id);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width,
                                         int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    // `size` covers every slice, each slice's chain after the last.
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, kDimension2DArray);
    BeforeTextureUpload();
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureGL(m_Api, *texture, data, size, 0, width, height, depth, format, mipCount, id);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize,
                                           int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    // `size` is the stride of one face (its whole chain) and `faceSize` its
    // edge: the 6 x cubeCount faces follow one another.
    if (cubeCount <= 0 || cubeCount > 2048 / 6)
    {
        ORVEX_ERROR("OpenGL: cubemap array id=%i: %d cubes cannot be uploaded", id, cubeCount);
        return;
    }
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, kDimensionCubeArray);
    BeforeTextureUpload();
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    const size_t faces = static_cast<size_t>(cubeCount) * 6;
    UploadTextureGL(m_Api, *texture, data, size * faces, size, faceSize, faceSize, 6 * cubeCount, format, mipCount,
                    id);
}

void GfxDeviceGLES::BeforeTextureUpload()
{
    if (m_FinishBeforeFirstUpload && m_FirstUploadFinishArmed)
    {
        m_Api.gl.glFinish();
        m_FirstUploadFinishArmed = false;
    }
}

void GfxDeviceGLES::DeleteTexture(TextureID id)
{
    DeleteSparseTextureGL(m_SparseTextures, id);
    DeleteTextureGLES(m_Api, m_Textures, id);
}

void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const TextureBinding* bindings)
{
    for (int32_t i = 0; bindings != nullptr && i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        if (binding.textureUnit < 0 || binding.textureUnit >= ApiGLES::kMaxTextureUnits)
            continue;
        // An id without a record binds nothing (name 0) on the unit.
        const TextureGLES* texture = FindTextureGLES(m_Textures, binding.textureId);
        // Sampling what a shader wrote as an image needs a texture-fetch barrier.
        if (texture != nullptr)
            Barriers().RequireBarrier(TextureWriteStamp(binding.textureId, *texture), kBarrierTextureFetch);
        BindTextureUnitGLES(m_Api, m_State, texture != nullptr ? texture->texture : 0,
                            texture != nullptr ? texture->target : GL_TEXTURE_2D,
                            static_cast<GLuint>(binding.textureUnit), BuiltinSamplerGLES::kNone);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3],
                                     int32_t anisotropy, float mipBias, bool, int32_t, int32_t samplingMode)
{
    // Dimensions outside 2D to cube arrays have no sampler to set.
    if (dimension < 2 || dimension > 6)
        return;
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, dimension);
    SetTextureSamplerGL(m_Api, *texture, filter, wrap, anisotropy, mipBias, samplingMode);
}

void GfxDeviceGLES::GenerateMips(TextureID id)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr || texture->texture == 0)
        return;
    m_Api.GenerateMipmap(texture->texture, texture->target);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID id)
{
    const TextureGLES* texture = FindTextureGLES(m_Textures, id);
    return texture != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(texture->texture)) : nullptr;
}

void GfxDeviceGLES::SetTextureName(TextureID id, const char* name)
{
    const TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture != nullptr && name != nullptr)
        m_Api.ObjectLabel(kLabelTexture, texture->texture, -1, name);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID id, void* native)
{
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(native));
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture != nullptr && !texture->external)
        DeleteTextureGLES(m_Api, m_Textures, id);
    texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr)
    {
        texture = ORVEX_NEW(TextureGLES, kMemGfxDevice);
        m_Textures.Update(id, texture);
    }
    texture->texture = name;
    texture->dimension = kDimension2D;
    texture->target = m_Api.QueryTextureTarget(kDimension2D, name);
    texture->external = true;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID id)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr)
        return;
    // The outside GL texture stays alive: only the units forget it.
    m_Api.ForgetTexture(texture->texture);
    m_Textures.Remove(id);
    ORVEX_DELETE(texture, kMemGfxDevice);
}

// --- Copies ------------------------------------------------------------------

void GfxDeviceGLES::CopyTexture(TextureID sourceId, TextureID destinationId)
{
    const TextureGLES* source = FindTextureGLES(m_Textures, sourceId);
    const TextureGLES* destination = FindTextureGLES(m_Textures, destinationId);
    if (!CopyTextureCheckGLES(m_Api, source, destination))
        return;
    // The whole chain; a 3D destination takes one layer of the source's
    // depth, any other one layer of depth 1 per face or array element.
    const int32_t mips = std::min(source->mipCount, destination->mipCount);
    const bool volume = destination->dimension == kDimension3D;
    const int32_t layers = volume ? 1 : source->depth;
    const int32_t depth = volume ? source->depth : 1;
    if (source->width > destination->width || source->height > destination->height ||
        (volume ? depth > destination->depth : layers > destination->depth))
    {
        ORVEX_ERROR("Graphics.CopyTexture: texture id=%i (%dx%dx%d) does not fit into texture id=%i (%dx%dx%d)",
                    sourceId, source->width, source->height, source->depth, destinationId, destination->width,
                    destination->height, destination->depth);
        return;
    }
    ApiGLES::TextureImagePlace from{source->texture, source->target};
    ApiGLES::TextureImagePlace to{destination->texture, destination->target};
    m_Api.CopyTextureImage(from, to, layers, mips, source->width, source->height, depth);
}

void GfxDeviceGLES::CopyTextureElement(TextureID sourceId, int32_t sourceElement, int32_t sourceMip,
                                       TextureID destinationId, int32_t destinationElement, int32_t destinationMip)
{
    const TextureGLES* source = FindTextureGLES(m_Textures, sourceId);
    const TextureGLES* destination = FindTextureGLES(m_Textures, destinationId);
    if (!CopyTextureCheckGLES(m_Api, source, destination))
        return;
    const int32_t shift = std::clamp(sourceMip, 0, 31);
    const int32_t width = std::max(source->width >> shift, 1);
    const int32_t height = std::max(source->height >> shift, 1);
    if (!CopyRegionFitsGLES(*source, sourceId, sourceElement, sourceMip, 0, 0, width, height, *destination,
                            destinationId, destinationElement, destinationMip, 0, 0))
        return;
    ApiGLES::TextureImagePlace from{source->texture, source->target, sourceMip, 0, 0, sourceElement};
    ApiGLES::TextureImagePlace to{destination->texture, destination->target, destinationMip, 0, 0,
                                  destinationElement};
    m_Api.CopyTextureImage(from, to, 1, 1, width, height, 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID sourceId, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                      int32_t sourceY, int32_t width, int32_t height, TextureID destinationId,
                                      int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                      int32_t destinationY)
{
    const TextureGLES* source = FindTextureGLES(m_Textures, sourceId);
    const TextureGLES* destination = FindTextureGLES(m_Textures, destinationId);
    if (!CopyTextureCheckGLES(m_Api, source, destination))
        return;
    if (!CopyRegionFitsGLES(*source, sourceId, sourceElement, sourceMip, sourceX, sourceY, width, height,
                            *destination, destinationId, destinationElement, destinationMip, destinationX,
                            destinationY))
        return;
    ApiGLES::TextureImagePlace from{source->texture, source->target, sourceMip, sourceX, sourceY, sourceElement};
    ApiGLES::TextureImagePlace to{destination->texture, destination->target, destinationMip, destinationX,
                                  destinationY, destinationElement};
    m_Api.CopyTextureImage(from, to, 1, 1, width, height, 1);
}

// --- Sparse textures ------------------------------------------------------------

void GfxDeviceGLES::CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format,
                                        int32_t mipCount, int32_t, int32_t& tileWidth, int32_t& tileHeight)
{
    CreateSparseTextureGL(m_Api, m_Textures, m_SparseTextures, id, width, height,
                          GetUploadFormatGL(m_Api.Translate(), format), mipCount, tileWidth, tileHeight);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                                            const uint8_t* data, size_t size)
{
    UploadSparseTextureTileGL(m_Api, m_Textures, m_SparseTextures, id, tileX, tileY, mip, data, size);
}
