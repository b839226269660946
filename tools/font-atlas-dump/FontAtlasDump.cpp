// font-atlas-dump: makes a dynamic font from a font file on the recording
// test device, requests a text at one size, rendering mode and style, writes
// the font's atlas texture as a PNG (texture row r is PNG row r, the coverage
// in the alpha channel) and prints what the atlas holds:
//
//   request ok|failed
//   texture <width> <height>
//   char <code> size <n> style <s> uv <x> <y> <w> <h> vert <x> <y> <w> <h> advance <a> flipped <0|1>
//        slot <x> <y> <w> <h>            (one line per character record)
//   grow <width> <height>                (each texture size the requests went through)
//
// The slot is the record's texture rectangle in texels (rows counted from the
// texture's first row). tests/tools/font_atlas_check.py renders the same
// glyphs with FreeType's Python binding and compares.
//
// Usage: font-atlas-dump --font <ttf> --size <n> --mode <m> --style <s> --text <utf-8 text>
//                        [--padding <p>] [--image-updates] <out.png>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace
{
struct Options
{
    std::string font, text, out;
    int32_t size = 16, mode = 0, style = 0, padding = 1;
    bool imageUpdates = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--font" && hasValue)
            options.font = argv[++i];
        else if (arg == "--text" && hasValue)
            options.text = argv[++i];
        else if (arg == "--size" && hasValue)
            options.size = std::atoi(argv[++i]);
        else if (arg == "--mode" && hasValue)
            options.mode = std::atoi(argv[++i]);
        else if (arg == "--style" && hasValue)
            options.style = std::atoi(argv[++i]);
        else if (arg == "--padding" && hasValue)
            options.padding = std::atoi(argv[++i]);
        else if (arg == "--image-updates")
            options.imageUpdates = true;
        else if (options.out.empty() && arg.rfind("--", 0) != 0)
            options.out = arg;
        else
            return false;
    }
    return !options.font.empty() && !options.out.empty();
}

bool ReadFileBytes(const std::string& path, dynamic_array<char>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        for (size_t i = 0; i < got; ++i)
            bytes.push_back(buffer[i]);
    std::fclose(file);
    return true;
}

template<class T>
T* Produce()
{
    T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    object->Reset();
    return object;
}

// The texture's bytes: the image on the image path, else the sub-rectangle
// uploads replayed from the last clear of the whole texture.
std::vector<uint8_t> AtlasBytes(const gfxtest::TestGfxDevice& device, Texture2D& texture, bool image)
{
    const int32_t w = texture.GetDataWidth(), h = texture.GetDataHeight();
    std::vector<uint8_t> bytes(size_t(w) * size_t(h), 0);
    if (image)
    {
        ImageReference reference;
        if (texture.GetWriteImageReference(reference, 0, 0))
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(bytes.data() + size_t(y) * size_t(w), reference.GetRow(y), size_t(w));
        return bytes;
    }
    size_t first = 0;
    for (size_t i = 0; i < device.subUploads.size(); ++i)
        if (device.subUploads[i].x == 0 && device.subUploads[i].y == 0 && device.subUploads[i].width == w &&
            device.subUploads[i].height == h)
            first = i;
    for (size_t i = first; i < device.subUploads.size(); ++i)
    {
        const auto& upload = device.subUploads[i];
        for (int32_t y = 0; y < upload.height; ++y)
            for (int32_t x = 0; x < upload.width; ++x)
                if (upload.x + x < w && upload.y + y < h)
                    bytes[size_t(upload.y + y) * size_t(w) + size_t(upload.x + x)] =
                        upload.bytes[size_t(y) * size_t(upload.width) + size_t(x)];
    }
    return bytes;
}

int32_t Texels(float uv, uint32_t side)
{
    return int32_t(std::floor(double(uv) * double(side) + 0.5));
}

int Run(const Options& options)
{
    gfxtest::TestGfxDevice device;
    device.keepSubUploads = !options.imageUpdates;
    device.keepHandedOverUploads = true;
    device.SetRenderer(kGfxRendererD3D11);
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    GetGraphicsCaps().npotSupport = 2;
    GetGraphicsCaps().maxTextureSize = 16384;
    GetGraphicsCaps().usesImageForTextureUpdates = options.imageUpdates;

    Texture2D* texture = Produce<Texture2D>();
    Font* font = Produce<Font>();
    font->SetName("Dump");
    font->SetFontSize(options.size);
    font->SetTexture(PPtr<Texture>(texture));
    FontImpl& impl = font->GetImpl();
    impl.convertCase = kDynamicFontConvertCase;
    impl.characterPadding = options.padding;
    impl.fontRenderingMode = options.mode;
    impl.fontNames.push_back(CoreString("Dump"));
    if (!ReadFileBytes(options.font, impl.fontData))
    {
        std::fprintf(stderr, "font-atlas-dump: cannot read %s\n", options.font.c_str());
        return 1;
    }
    font->AwakeAfterLoad(0);

    dynamic_array<UTF16> text(kMemTempAlloc);
    if (!UTF8ToUTF16String(options.text.data(), uint32_t(options.text.size()), text))
    {
        std::fprintf(stderr, "font-atlas-dump: the text is no UTF-8\n");
        return 1;
    }
    const DynamicFontAtlas& atlas = impl.atlas;
    uint32_t lastWidth = atlas.textureWidth, lastHeight = atlas.textureHeight;
    const bool ok = font->RequestCharacters(reinterpret_cast<const char16_t*>(text.data()), uint32_t(text.size()), 0,
                                            1.0f, options.style);
    std::printf("request %s\n", ok ? "ok" : "failed");
    // The sizes the texture went through, from the uploads that cleared it.
    for (const auto& upload : device.subUploads)
        if (upload.x == 0 && upload.y == 0 &&
            (uint32_t(upload.width) != lastWidth || uint32_t(upload.height) != lastHeight))
        {
            lastWidth = uint32_t(upload.width);
            lastHeight = uint32_t(upload.height);
            std::printf("grow %u %u\n", lastWidth, lastHeight);
        }
    const uint32_t tw = uint32_t(texture->GetDataWidth()), th = uint32_t(texture->GetDataHeight());
    std::printf("texture %u %u\n", tw, th);
    for (const CharacterInfo& c : impl.characterRects)
    {
        const int32_t sx = Texels(c.uv.x, tw), sy = Texels(c.uv.y + c.uv.height, th);
        const int32_t sw = Texels(c.uv.x + c.uv.width, tw) - sx, sh = Texels(c.uv.y, th) - sy;
        std::printf("char %d size %d style %d uv %.9g %.9g %.9g %.9g vert %.9g %.9g %.9g %.9g advance %.9g "
                    "flipped %d slot %d %d %d %d\n",
                    c.index + impl.asciiStartOffset, c.size, c.style, double(c.uv.x), double(c.uv.y),
                    double(c.uv.width), double(c.uv.height), double(c.vert.x), double(c.vert.y), double(c.vert.width),
                    double(c.vert.height), double(c.advance), c.flipped ? 1 : 0, sx, sy, sw, sh);
    }
    std::vector<uint8_t> bytes = AtlasBytes(device, *texture, options.imageUpdates);
    // PNG files get an image's last row first: hand the rows over reversed so
    // that texture row r is PNG row r.
    std::vector<uint8_t> flipped(bytes.size());
    for (uint32_t y = 0; y < th; ++y)
        std::memcpy(flipped.data() + size_t(y) * tw, bytes.data() + size_t(th - 1 - y) * tw, tw);
    const ImageReference image{int32_t(tw), int32_t(th), int32_t(tw), kTexFormatAlpha8, flipped.data()};
    const bool written = WriteImageToPNGFile(image, CoreString(options.out.c_str()));
    DestroyAndFreeObject(font);
    DestroyAndFreeObject(texture);
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    if (!written)
    {
        std::fprintf(stderr, "font-atlas-dump: cannot write %s\n", options.out.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr, "usage: font-atlas-dump --font <ttf> --size <n> --mode <m> --style <s> --text <text> "
                             "[--padding <p>] [--image-updates] <out.png>\n");
        return 2;
    }
    InitializeCore();
    if (!InitializeObjectModel())
        return 1;
    const int result = Run(options);
    CleanupObjectModel();
    return result;
}
