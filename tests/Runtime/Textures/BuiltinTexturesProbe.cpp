// Generates the built-in textures (without a device, on capabilities with
// 3D textures and without 16-bit lookups) and writes each as a binary PPM
// into the output folder, named after the texture. Images run bottom row
// first, as texture rows do. RGBA32 textures carry their alpha as a grey
// copy right of the colour; Alpha8 values fill all three channels; the
// slices of a volume and the faces of a cube map stand side by side.
//
//   builtin-textures-probe <output folder>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
bool WritePpm(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && written;
}

// `pixels` of `columns` x `rows` in `format` as RGB rows; RGBA32 doubles the
// width.
bool WriteTexture(const std::string& folder, const char* name, const uint8_t* pixels, int32_t columns, int32_t rows,
                  TextureFormat format)
{
    const bool rgba = format == kTexFormatRGBA32;
    const int32_t width = rgba ? columns * 2 : columns;
    std::vector<uint8_t> rgb(size_t(width) * rows * 3);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
        {
            uint8_t* out = &rgb[(size_t(y) * width + x) * 3];
            if (rgba)
            {
                const uint8_t* p = pixels + (size_t(y) * columns + x) * 4;
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                uint8_t* alpha = out + size_t(columns) * 3;
                alpha[0] = alpha[1] = alpha[2] = p[3];
            }
            else
                out[0] = out[1] = out[2] = pixels[size_t(y) * columns + x];
        }
    return WritePpm(folder + "/" + name + ".ppm", width, rows, rgb);
}

// `count` images of w x h, `stride` bytes apart from `images`, side by
// side: image s sits at columns s*w .. s*w + w - 1.
bool WriteStrip(const std::string& folder, const char* name, const uint8_t* images, size_t stride, int32_t count,
                int32_t w, int32_t h, TextureFormat format)
{
    const int32_t bytes = int32_t(GetBytesFromTextureFormat(format));
    std::vector<uint8_t> strip(size_t(w) * h * count * bytes);
    for (int32_t s = 0; s < count; ++s)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t b = 0; b < bytes; ++b)
                    strip[((size_t(y) * w * count) + size_t(s) * w + x) * bytes + b] =
                        images[size_t(s) * stride + (size_t(y) * w + x) * bytes + b];
    return WriteTexture(folder, name, strip.data(), w * count, h, format);
}

int WriteAll(const std::string& folder)
{
    std::vector<Texture*> textures;
    for (int32_t slot = 0; slot < kBuiltinTextureSlotCount; ++slot)
        textures.push_back(GetBuiltinTexture(slot));
    for (int32_t dimension = 2; dimension <= 6; ++dimension)
        textures.push_back(GetDefaultTexture(dimension));
    int failures = 0;
    for (Texture* texture : textures)
    {
        if (texture == nullptr)
            continue;
        if (Cubemap* cube = dynamic_cast<Cubemap*>(texture))
        {
            const SharedTextureData* data = cube->GetTextureData();
            failures += !WriteStrip(folder, cube->GetName(), data->data.data(), data->imageSize, data->imageCount,
                                    data->width, data->height, data->format);
        }
        else if (Texture2D* flat = dynamic_cast<Texture2D*>(texture))
        {
            const SharedTextureData* data = flat->GetTextureData();
            failures +=
                !WriteTexture(folder, flat->GetName(), data->data.data(), data->width, data->height, data->format);
        }
        else if (Texture3D* volume = dynamic_cast<Texture3D*>(texture))
        {
            const int32_t w = volume->GetDataWidth(), h = volume->GetDataHeight();
            const size_t slice = size_t(w) * h * GetBytesFromTextureFormat(volume->GetTextureFormat());
            failures += !WriteStrip(folder, volume->GetName(), volume->GetData(), slice, volume->GetDepth(), w, h,
                                    volume->GetTextureFormat());
        }
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: builtin-textures-probe <output folder>\n");
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    GetGraphicsCaps().supports3DTextures = true;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = false;
    CreateBuiltinTextures();
    int result = WriteAll(argv[1]);
    DestroyBuiltinTextures();
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
