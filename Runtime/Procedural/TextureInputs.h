#pragma once

// Image inputs of procedural materials: one SubstanceTextureInput per input
// of internal type 5, slot k for the k-th of them in input order, kept in the
// material's ProceduralMaterialData. The slot's kit image is the value the
// render pushes for the input; when the kit asks for the pixels (callback
// OnInputImageRequest, on the worker), ProceduralMaterialData::
// ApplyTextureInput has the main thread copy the texture's pixels into the
// slot's image, converts them to the format asked for and points the kit
// image at them. Image and 16-bit buffer are kept while the request's sides
// and format stay the same.
//
// Request formats (bit 0x10 16 bits per channel; bits 0xC RGBA 0, RGB 8,
// luminance 12): 0 RGBA8, 8 RGB8, 12 L8, 16 RGBA16, 24 RGB16, 28 L16; any
// other byte, and sides past 65535, are refused.
//
// Threading: the slots are bound on the main thread; requests are served on
// the worker for the data copy being rendered.

#include <cstddef>
#include <cstdint>

#include "Kits/Substance/SubstanceKit.h"

class Image;

// What one request format needs: the engine format of the copied image, the
// bytes per pixel the kit gets, luminance and 16 bits; false for others.
struct TextureInputFormat
{
    int32_t engineFormat;
    int32_t bytesPerPixel;
    bool luminance;
    bool sixteenBits;
};
bool GetTextureInputFormat(uint8_t requestFormat, TextureInputFormat& format);

struct SubstanceTextureInput
{
    struct Request
    {
        int32_t width = 0;
        int32_t height = 0;
        uint8_t format = 0;
        uint8_t mipmaps = 0;
    };

    SubstanceTextureInput() = default;
    // Copies texture, kit image and request; the copy owns no pixels, so its
    // kit image points at none until its own first request.
    SubstanceTextureInput(const SubstanceTextureInput& other);
    SubstanceTextureInput& operator=(const SubstanceTextureInput& other);
    ~SubstanceTextureInput();

    // Frees the image with its pixels (the texture-input copy).
    void ReleaseImage();
    void ReleaseBuffer();

    int32_t texture = 0;
    SubstanceOutputImage kitImage = {};
    Request request;
    Image* image = nullptr;
    // 16-bit pixels, label Substance, alignment 16; null for 8-bit requests.
    void* buffer = nullptr;
};

// The last step of a request: the slot's 8-bit copy becomes what the kit
// asked for (a luminance image of format 1, or 16-bit values in `buffer`).
void ConvertTextureInputPixels(SubstanceTextureInput& slot, bool luminance, bool sixteenBits, int32_t bytesPerPixel);
