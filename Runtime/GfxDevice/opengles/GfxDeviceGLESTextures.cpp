// The OpenGL device's textures: uploads, sampler state and binding to units.

#include <algorithm>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/TextureFormat.h"

using namespace gles;

namespace
{
constexpr int32_t kDimension2D = 2;
constexpr int32_t kDimensionCube = 4;
// Label kind 7: textures.
constexpr int32_t kLabelTexture = 7;
} // namespace

void GfxDeviceGLES::UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                                    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t)
{
    if (dimension != kDimension2D)
        dimension = kDimension2D;
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, dimension);
    if (m_FinishBeforeFirstUpload && m_FirstUploadFinishArmed)
    {
        m_Api.gl.glFinish();
        m_FirstUploadFinishArmed = false;
    }
    UploadTextureGL(m_Api, *texture, data, size, width, height, format, mipCount, 1, 0, id);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x,
                                           int32_t y, int32_t width, int32_t height, int32_t)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr)
    {
        ORVEX_ERROR("OpenGL: texture id=%i was never uploaded; its sub-data is dropped", id);
        return;
    }
    Barriers().IssueBarrierNow(m_Api, texture->writeStamp, kBarrierTextureUpdate);
    UploadTextureSubDataGL(m_Api, *texture, data, size, mip, x, y, width, height, id);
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
    UploadTextureGL(m_Api, *texture, data, size, edge, edge, format, mips, 6, static_cast<size_t>(faceSize), id);
}

void GfxDeviceGLES::DeleteTexture(TextureID id)
{
    DeleteTextureGLES(m_Api, m_Textures, id);
}

void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const TextureBinding* bindings)
{
    for (int32_t i = 0; bindings != nullptr && i < count; ++i)
    {
        const TextureBinding& binding = bindings[i];
        if (binding.textureUnit < 0 || binding.textureUnit >= ApiGLES::kMaxTextureUnits)
            continue;
        const TextureGLES* texture = FindTextureGLES(m_Textures, binding.textureId);
        if (texture == nullptr)
            continue;
        // Sampling what a shader wrote as an image needs a texture-fetch barrier.
        Barriers().RequireBarrier(texture->writeStamp, kBarrierTextureFetch);
        m_Api.BindTextureOnUnit(static_cast<GLuint>(binding.textureUnit), texture->texture, texture->target);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3],
                                     int32_t anisotropy, float mipBias)
{
    // Dimensions outside 2D to cube arrays have no sampler to set.
    if (dimension < 2 || dimension > 6)
        return;
    TextureGLES* texture = GetOrCreateTextureGLES(m_Api, m_Textures, id, dimension);
    SetTextureSamplerGL(m_Api, *texture, filter, wrap, anisotropy, mipBias);
}

void GfxDeviceGLES::GenerateMips(TextureID id)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr || texture->texture == 0)
        return;
    m_Api.BindTexture(texture->texture, texture->target);
    m_Api.gl.glGenerateMipmap(texture->target);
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
