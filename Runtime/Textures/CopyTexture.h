#pragma once

// Texture copies on the device that keep the readable (CPU-side) pixels of
// the destination in step where both textures have them: the whole texture,
// one element with all its mips, one mip of one element, and a rectangle of
// one mip. Elements are a texture's device images: 1 for plain textures, the
// faces of a cube map, 6 per cube of a cube map array, the slices of an
// array. Each call checks its arguments first and logs one error (the
// texture concerned as context) and returns false on the first that fails;
// the readable copy runs before the device copy, so a failure leaves both
// sides untouched. Scripts, command buffers and custom render textures call
// the same functions.
//
// Readable data of an element: a Texture2D (cube maps among them) its pixel
// data, made unique first, at element x image size; a Texture2DArray its
// block at element x slice size; a Texture3D its whole block (the element is
// not applied); other classes none. A range that would lie outside the
// texture's data counts as no data (the device still copies).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

class Texture;

struct TextureReadableData
{
    uint8_t* data = nullptr;
    // Bytes from `data` to the end of the texture's block.
    uint64_t size = 0;
    TextureFormat format = TextureFormat(-1);
};
TextureReadableData GetTextureReadableData(Texture& texture, int32_t element);

// The null checks of every copy and conversion ("... null source texture",
// "... null destination texture").
bool CheckCopyTexturesNotNull(const Texture* source, const Texture* destination);
// The shared element checks of every copy and conversion.
bool ValidateCopyTextureElements(const Texture* source, const Texture* destination, int32_t srcElement, int32_t srcMip,
                                 int32_t dstElement, int32_t dstMip);

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureSliceAllMips(Texture* source, int32_t srcElement, Texture* destination, int32_t dstElement);
bool CopyTextureSlice(Texture* source, int32_t srcElement, int32_t srcMip, Texture* destination, int32_t dstElement,
                      int32_t dstMip);
bool CopyTextureRegion(Texture* source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t width,
                       int32_t height, Texture* destination, int32_t dstElement, int32_t dstMip, int32_t dstX,
                       int32_t dstY);

// The format a conversion renders the destination in: a Texture2D's (cube
// maps among them) texture format, an array's, cube map array's or volume's
// format; -1 for other classes.
int32_t GetTextureFormatForConversion(const Texture& texture);
// The render-texture format a texture format converts through; -1 when it
// has none.
int32_t GetConversionRenderTextureFormat(int32_t textureFormat);
