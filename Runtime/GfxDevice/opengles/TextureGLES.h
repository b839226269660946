#pragma once

// Textures on the OpenGL device: one record per engine texture id (in a
// TextureIdMap) holding the GL texture, its target and what was uploaded.
// Uploads walk the mip chain the engine hands over, each level's size from
// the texture layer's formulas, and refuse data shorter than the chain;
// formats the context cannot sample are decompressed to RGBA32 by the
// texture layer's decoders first. Sampler state is the texture's own
// (filter, wrap, anisotropy, bias), set when the engine changes it.
//
// Threading: the thread that owns the device's GL context.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class TextureIdMap;

struct TextureGLES
{
    GLuint texture = 0;
    GLenum target = 0;
    // The engine's: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    int32_t dimension = 2;
    // The format the GL texture holds (RGBA32 after a decompression).
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    // Registered from outside: the GL texture is not ours to delete.
    bool external = false;
    // The GL format it is bound with as an image (0: the format's own).
    GLenum imageFormat = 0;
    // The command counter after which it was last written as an image
    // (memory barriers, ComputeGLES.h).
    uint64_t writeStamp = 0;
};

// The record of `id`, made (with its GL name) on first use.
TextureGLES* GetOrCreateTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id, int32_t dimension);
TextureGLES* FindTextureGLES(TextureIdMap& textures, TextureID id);
// Deletes the GL texture (unbinding it from every unit) and the record.
void DeleteTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id);

// Uploads a 2D texture (`faces` 1) or a cube (`faces` 6, each face's whole
// chain after the last, `faceStride` bytes apart) with `mipCount` levels
// from `data` of `size` bytes. False (with an error naming the id) when the
// data is shorter than the chain or the format has no GL form.
bool UploadTextureGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t width,
                     int32_t height, int32_t format, int32_t mipCount, int32_t faces, size_t faceStride,
                     TextureID id);
// One rectangle of one level, in the texture's format.
bool UploadTextureSubDataGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t mip,
                            int32_t x, int32_t y, int32_t width, int32_t height, TextureID id);

// Filter 0 point, 1 bilinear, 2 trilinear (bilinear without mips); wrap 0
// repeat, 1 clamp, 2 mirror, 3 mirror once (clamped).
void SetTextureSamplerGL(ApiGLES& api, TextureGLES& texture, int32_t filter, const int32_t wrap[3],
                         int32_t anisotropy, float mipBias);
