// The dynamic font atlas. RequestGlyphs: one request of the first 2,000
// characters DejaVu Sans maps, at size 32, into an atlas that already has its
// final size (emptied between iterations, untimed), in glyphs per second,
// beside a floor that loads and renders the same glyphs with the same flags
// and size through FreeType and copies each bitmap into a flat buffer (target
// at most 1.3x). What the request adds is the request set, the lookups, the
// packing and the rotated or padded copy into the texture. FirstRequest: the
// same request into a fresh atlas, with its growth and rebuilds, on its own
// (no peer; its cost beside RequestGlyphs is stated in docs/benchmarks.md).
//
// CharacterLookup: 1,000,000 GetCharacterRenderInfo calls of cached
// characters beside std::lower_bound over a plain sorted vector of the same
// keys (target at most 1.2x).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kGlyphs = 2000;
constexpr int32_t kSize = 32;
constexpr int32_t kLookups = 1000000;

std::vector<char> ReadFontFile()
{
    std::vector<char> bytes;
    if (FILE* file = std::fopen(kFontPath, "rb"))
    {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return bytes;
}

struct World
{
    World()
    {
        InitializeCore();
        InitializeObjectModel();
        device = new NullGfxDevice();
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 4096;
        bytes = ReadFontFile();
        // The first codes the face maps from U+0021 on.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face);
        FT_UInt index = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && int32_t(text.size()) < kGlyphs;
             code = FT_Get_Next_Char(face, code, &index))
            if (code >= 0x21 && code < 0xD800)
                text.push_back(char16_t(code));
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Font* MakeFont()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        Font* font = static_cast<Font*>(
            Object::Produce(&Font::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        font->Reset();
        font->SetFontSize(kSize);
        font->SetTexture(PPtr<Texture>(texture));
        FontImpl& impl = font->GetImpl();
        impl.convertCase = kDynamicFontConvertCase;
        impl.fontNames.push_back(CoreString("DejaVu Sans"));
        for (char c : bytes)
            impl.fontData.push_back(c);
        font->AwakeAfterLoad(0);
        return font;
    }
    void Free(Font* font)
    {
        Object* texture = font->GetTexture();
        DestroyAndFreeObject(font);
        DestroyAndFreeObject(texture);
    }
    bool Request(Font& font) { return font.RequestCharacters(text.data(), uint32_t(text.size()), 0, 1.0f, 0); }

    NullGfxDevice* device = nullptr;
    std::vector<char> bytes;
    std::u16string text;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_RequestGlyphs_Atlas(benchmark::State& state)
{
    World& world = GetWorld();
    Font* font = world.MakeFont();
    // Grown to its final size by a first request; each iteration starts
    // from an empty atlas of that size.
    if (!world.Request(*font))
        state.SkipWithError("the glyphs do not fit");
    for (auto _ : state)
    {
        state.PauseTiming();
        font->ResetAtlasTexture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(world.Request(*font));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.text.size()));
    world.Free(font);
}
BENCHMARK(BM_RequestGlyphs_Atlas)->Unit(benchmark::kMillisecond);

void BM_RequestGlyphs_Floor(benchmark::State& state)
{
    World& world = GetWorld();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(world.bytes.data()), FT_Long(world.bytes.size()), 0,
                       &face);
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    const int32_t flags = GetGlyphLoadFlags(kSize, 0);
    std::vector<uint8_t> flat(size_t(4096) * 4096);
    for (auto _ : state)
    {
        size_t at = 0;
        for (char16_t code : world.text)
        {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), flags) != 0)
                continue;
            if (FT_Render_Glyph(face->glyph, FT_Render_Mode((flags >> 16) & 15)) != 0)
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (uint32_t row = 0; row < bitmap.rows && at + bitmap.width <= flat.size(); ++row)
            {
                std::memcpy(flat.data() + at, bitmap.buffer + size_t(row) * size_t(std::abs(bitmap.pitch)),
                            bitmap.width);
                at += bitmap.width;
            }
        }
        benchmark::DoNotOptimize(flat.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_RequestGlyphs_Floor)->Unit(benchmark::kMillisecond);

void BM_FirstRequest(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        state.PauseTiming();
        Font* font = world.MakeFont();
        state.ResumeTiming();
        benchmark::DoNotOptimize(world.Request(*font));
        state.PauseTiming();
        world.Free(font);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.text.size()));
}
BENCHMARK(BM_FirstRequest)->Unit(benchmark::kMillisecond);

void BM_CharacterLookup_Font(benchmark::State& state)
{
    World& world = GetWorld();
    Font* font = world.MakeFont();
    world.Request(*font);
    const std::u16string& text = world.text;
    for (auto _ : state)
    {
        float sum = 0.0f;
        Rectf vert, uv;
        bool flipped = false;
        for (int32_t i = 0; i < kLookups; ++i)
        {
            font->GetCharacterRenderInfo(text[size_t(i) % text.size()], kSize, 0, 1.0f, vert, uv, flipped);
            sum += uv.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
    world.Free(font);
}
BENCHMARK(BM_CharacterLookup_Font)->Unit(benchmark::kMillisecond);

// The same keys and records in a plain sorted vector.
struct PlainKey
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    float scale;
    float uv[4];
    bool operator<(const PlainKey& other) const
    {
        if (index != other.index)
            return index < other.index;
        if (size != other.size)
            return size < other.size;
        if (style != other.style)
            return style < other.style;
        return scale < other.scale;
    }
};

void BM_CharacterLookup_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    const std::u16string& text = world.text;
    std::vector<PlainKey> keys;
    for (char16_t code : text)
        keys.push_back(PlainKey{uint32_t(code), kSize, 0, 1.0f, {float(code), 0.0f, 1.0f, 1.0f}});
    std::sort(keys.begin(), keys.end());
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kLookups; ++i)
        {
            const PlainKey key{uint32_t(text[size_t(i) % text.size()]), kSize, 0, 1.0f, {}};
            auto at = std::lower_bound(keys.begin(), keys.end(), key);
            if (at != keys.end() && at->index == key.index && at->size == key.size && at->style == key.style &&
                at->scale == key.scale)
                sum += at->uv[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_CharacterLookup_Plain)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
