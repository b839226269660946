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
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class DeviceStateGLES;
class TextureIdMap;
class TranslateGLES;

struct TextureGLES
{
    GLuint texture = 0;
    GLenum target = 0;
    // The engine's: 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array.
    int32_t dimension = 2;
    // The format the GL texture holds (RGBA32 after a decompression).
    int32_t format = 0;
    // Its row in the GL format table (what copies compare).
    int32_t formatIndex = 3;
    int32_t width = 0;
    int32_t height = 0;
    // Slices of a 3D texture, layers of an array, 6 for a cube and 6 x
    // the count of a cube array; 1 otherwise.
    int32_t depth = 1;
    int32_t mipCount = 1;
    // Registered from outside: the GL texture is not ours to delete.
    bool external = false;
    // Its storage is immutable (glTexStorage): a later upload of another
    // shape takes a new GL name.
    bool immutable = false;
    // The GL format it is bound with as an image (0: the format's own).
    GLenum imageFormat = 0;
    // The command counter after which it was last written as an image
    // (memory barriers, ComputeGLES.h).
    uint64_t writeStamp = 0;
};

// Binds the texture on the unit (glActiveTexture only for another unit)
// with the built-in sampler `samplerIndex` (BuiltinSamplerGLES::kNone: no
// sampler object) where the context has sampler objects; the unit cache
// skips a bind of what the unit holds.
void BindTextureUnitGLES(ApiGLES& api, DeviceStateGLES& state, GLuint name, GLenum target, GLuint unit,
                         int32_t samplerIndex);

// The engine format actually uploaded for `format`: compressed formats the
// context cannot sample decompress to RGBA32 (BC6H to RGBAHalf where that
// exists), formats without a GL form convert to one that has it.
int32_t GetUploadFormatGL(const TranslateGLES& translate, int32_t format);

// The record of `id`, made (with its GL name) on first use.
TextureGLES* GetOrCreateTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id, int32_t dimension);
TextureGLES* FindTextureGLES(TextureIdMap& textures, TextureID id);
// Deletes the GL texture (unbinding it from every unit) and the record.
void DeleteTextureGLES(ApiGLES& api, TextureIdMap& textures, TextureID id);

// Uploads the whole texture of the record's dimension: `layers` faces or
// slices (6 for a cube, the slice count of a 2D array, 6 x cubes of a cube
// array, else 1), each with its whole chain `layerStride` bytes after the
// last (0: the chain's own size); a 3D texture is one layer of `depth`
// slices a level, halved with each level. False (with an error naming the
// id) when the data is shorter than the chain or the format has no GL form.
bool UploadTextureGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, size_t layerStride,
                     int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, TextureID id);
// One rectangle of one level of a 2D texture from data in `format` (0:
// the texture's), converted or decompressed as the whole texture was.
// False, with an error naming the id, for a rectangle outside the level or
// its data, or off the block grid of a block format.
bool UploadTextureSubDataGL(ApiGLES& api, TextureGLES& texture, const uint8_t* data, size_t size, int32_t mip,
                            int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, TextureID id);

// Whether a copy between the two may go ahead: both have GL textures and
// their formats the same block size; else one of the three copy errors.
bool CopyTextureCheckGLES(const ApiGLES& api, const TextureGLES* source, const TextureGLES* destination);
// Checks a copy of one `width` x `height` region of level `mip`, layer
// `element` of each texture against both levels and depths; false with an
// error naming both ids.
bool CopyRegionFitsGLES(const TextureGLES& source, TextureID sourceId, int32_t sourceElement, int32_t sourceMip,
                        int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                        const TextureGLES& destination, TextureID destinationId, int32_t destinationElement,
                        int32_t destinationMip, int32_t destinationX, int32_t destinationY);

// A sparse texture's pages: the page (tile) size and the levels that have
// pages (the levels below them are the committed mip tail).
struct SparseTextureGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t mipCount = 1;
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
    int32_t pagedLevels = 0;
};
using SparseTexturesGLES = std::map<TextureID, SparseTextureGLES>;

// A 2D texture of virtual pages for `id` (any earlier entry of the id
// forgotten); the tile size, 1 x 1 where the context has no sparse
// textures or the size is not a whole number of pages.
void CreateSparseTextureGL(ApiGLES& api, TextureIdMap& textures, SparseTexturesGLES& sparse, TextureID id,
                           int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t& tileWidth,
                           int32_t& tileHeight);
// Commits the tile's page (releases it without data) and fills it; a tile
// outside the texture's pages or levels, or data shorter than the tile, is
// ignored with a warning; unknown ids are ignored.
void UploadSparseTextureTileGL(ApiGLES& api, TextureIdMap& textures, const SparseTexturesGLES& sparse, TextureID id,
                               int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, size_t size);
void DeleteSparseTextureGL(SparseTexturesGLES& sparse, TextureID id);

// Filter 0 point, 1 bilinear, 2 trilinear (bilinear without mips); wrap 0
// repeat, 1 clamp, 2 mirror, 3 mirror once (clamped). Shadow comparison 0
// compares with GL_LEQUAL, 1 turns it off, any other value leaves the
// texture's comparison as it is.
void SetTextureSamplerGL(ApiGLES& api, TextureGLES& texture, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                         float mipBias, int32_t shadowCompare = 2);
