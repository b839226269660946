// Text layout. Paragraph: TextLayout over a 16,000-character paragraph of
// DejaVu Sans at size 16 wrapped at 400 pixels with the atlas warm, in
// characters per second, beside a floor that reads each distinct
// character's advance once with FT_Get_Advance into a table, then writes
// four vertices per character in one loop and breaks lines greedily at
// spaces (target at most 2x). What the layout adds beyond the floor is its
// tag pass, the glyph lookups (rectangle and advance), the kerning search and
// the per-line alignment and finishing passes.
//
// CacheHit: a GetTextMeshGenerator hit among 500 cached generators (the
// cache's linear walk) beside a loop that only compares the same 500
// settings records (the floor; target at most 1.2x).

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kCharacters = 16000;
constexpr float kWrap = 400.0f;
constexpr int32_t kCached = 500;

std::u16string Paragraph()
{
    const std::u16string words[] = {u"the ", u"quick ", u"brown ", u"fox ", u"jumps ", u"over ", u"a ", u"lazy ",
                                    u"dog, ", u"Sphinx ", u"of ", u"black ", u"quartz ", u"judge ", u"my ", u"vow. "};
    std::u16string text;
    // Seven shares no factor with 16, so the index visits all sixteen words before it repeats: 0,
    // 7, 14, 5 gives "the lazy my over". The text is the same on every run.
    for (size_t i = 0; text.size() < kCharacters; ++i)
        text += words[(i * 7) % 16];
    // The loop stops only once the text has reached the target, so the last word can overshoot;
    // the cut gives exactly 16,000 units.
    text.resize(kCharacters);
    return text;
}

// Shared fixture for the layout and cache cases. The core and the object model start before any
// object is produced, and the font gets its size, texture, name and file data before
// AwakeAfterLoad.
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
        if (FILE* file = std::fopen(kFontPath, "rb"))
        {
            char buffer[65536];
            size_t got;
            // Appends only the bytes just read, so a short final chunk brings in nothing left over
            // from the previous one.
            while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + got);
            std::fclose(file);
        }
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        font = static_cast<Font*>(
            Object::Produce(&Font::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        font->Reset();
        font->SetFontSize(16);
        font->SetTexture(PPtr<Texture>(texture));
        FontImpl& impl = font->GetImpl();
        impl.convertCase = kDynamicFontConvertCase;
        impl.fontNames.push_back(CoreString("DejaVu Sans"));
        // The font gets its own copy of the file's bytes; the vector stays filled because the
        // floor opens its FreeType face on it.
        for (char c : bytes)
            impl.fontData.push_back(c);
        font->AwakeAfterLoad(0);
        text = Paragraph();
        // Requests the paragraph's characters at size 16 during setup, so that the timed layouts
        // start with a warm atlas.
        font->RequestCharacters(text.data(), uint32_t(text.size()), 16, 1.0f, 0);
    }

    NullGfxDevice* device = nullptr;
    Font* font = nullptr;
    std::vector<char> bytes;
    std::u16string text;
};

World& GetWorld()
{
    // Built on the first call and kept until exit. Each benchmark calls this before its timed
    // loop, so the setup cost stays out of the figures.
    static World world;
    return world;
}

void BM_Paragraph_Layout(benchmark::State& state)
{
    World& world = GetWorld();
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices per character plus one spare quad, 64,004 in all. The array is sized once and
    // reused, so its allocation is not timed.
    vertices.resize_initialized(4 * (world.text.size() + 1));
    for (auto _ : state)
    {
        // A fresh layout is built in each iteration, so construction and Prepare are timed
        // together with Run.
        TextLayout layout(world.text.data(), uint32_t(world.text.size()), *world.font,
                          ColorRGBA32(255, 255, 255, 255), 16, 1.0f, Vector2f(kWrap, FLT_MAX), true, 0, 1.0f, 0, 4,
                          true, 1.0f, 1.0f, false, false, false, vertices);
        layout.Prepare();
        benchmark::DoNotOptimize(layout.Run(nullptr));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.text.size()));
}
BENCHMARK(BM_Paragraph_Layout)->Unit(benchmark::kMillisecond);

void BM_Paragraph_Floor(benchmark::State& state)
{
    World& world = GetWorld();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    // FreeType does not copy a memory font, so the bytes must outlive the face; here they belong
    // to the static fixture.
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(world.bytes.data()), FT_Long(world.bytes.size()), 0,
                       &face);
    FT_Set_Pixel_Sizes(face, 0, 16);
    std::vector<UIVertex> vertices(4 * (world.text.size() + 1));
    for (auto _ : state)
    {
        // Advances read once per distinct character.
        std::vector<float> advances(65536, -1.0f);
        // The table has a slot for every char16_t value, so the character indexes it without a
        // range check. A negative entry marks an advance not read yet.
        for (char16_t c : world.text)
            if (advances[c] < 0.0f)
            {
                FT_Fixed advance = 0;
                FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
                // The unhinted advance arrives in 16.16 fixed point: 655,360 becomes 10 pixels.
                advances[c] = float(advance) / 65536.0f;
            }
        float x = 0.0f, y = 0.0f, wordStartX = 0.0f;
        size_t wordStart = 0;
        for (size_t i = 0; i < world.text.size(); ++i)
        {
            const char16_t c = world.text[i];
            const float a = advances[c];
            if (c == u' ')
            {
                // A space ends the word, and the next one starts after its advance. Spaces never
                // trigger a break themselves, even when they cross the wrap width.
                wordStart = i + 1;
                wordStartX = x + a;
            }
            else if (x + a > kWrap && wordStartX > 0.0f)
            {
                // The word moves down a line.
                for (size_t k = wordStart; k < i; ++k)
                    for (int v = 0; v < 4; ++v)
                    {
                        vertices[4 * k + v].position.x -= wordStartX;
                        vertices[4 * k + v].position.y += 19.0f;
                    }
                x -= wordStartX;
                y += 19.0f;
                // Blocks another break until a space records a new word start.
                wordStartX = 0.0f;
            }
            UIVertex* q = &vertices[4 * i];
            q[0].position = Vector3f(x, y, 0.0f);
            q[1].position = Vector3f(x + a, y, 0.0f);
            q[2].position = Vector3f(x + a, y + 16.0f, 0.0f);
            q[3].position = Vector3f(x, y + 16.0f, 0.0f);
            x += a;
        }
        benchmark::DoNotOptimize(vertices.data());
        // Makes the compiler treat the vertex writes as observed, so the loop's stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.text.size()));
    // The face goes first, because closing the library also destroys the faces it still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_Paragraph_Floor)->Unit(benchmark::kMillisecond);

// 500 one-word texts that differ in their last unit, the lookup of the last.
std::vector<std::u16string> CachedTexts()
{
    std::vector<std::u16string> texts;
    // The pair of remainder and quotient by 26 is unique: 0 gives "label Aa", 27 "label Bb" and
    // 499 "label Ft". All the texts are eight units long, so comparing lengths never tells them
    // apart.
    for (int32_t i = 0; i < kCached; ++i)
        texts.push_back(u"label " + std::u16string(1, char16_t(u'A' + i % 26)) +
                        std::u16string(1, char16_t(u'a' + i / 26)));
    return texts;
}

void BM_CacheHit_Generator(benchmark::State& state)
{
    World& world = GetWorld();
    const std::vector<std::u16string> texts = CachedTexts();
    TextMeshSettings s;
    s.font = world.font;
    for (const std::u16string& text : texts)
    {
        s.text = text.data();
        s.length = uint32_t(text.size());
        GetTextMeshGenerator(s);
    }
    s.text = texts.back().data();
    s.length = uint32_t(texts.back().size());
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTextMeshGenerator(s));
    // Drops the entries made here, so a repeated call of this function does not start with them.
    ClearTextMeshGeneratorCache();
}
BENCHMARK(BM_CacheHit_Generator);

void BM_CacheHit_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    const std::vector<std::u16string> texts = CachedTexts();
    std::vector<TextMeshSettings> records;
    for (const std::u16string& text : texts)
    {
        TextMeshSettings s;
        s.font = world.font;
        s.text = text.data();
        s.length = uint32_t(text.size());
        records.push_back(s);
    }
    // Taken only after the last push_back, since a reallocation would leave the reference
    // dangling. The key is the last record, so the scan passes the other 499 first.
    const TextMeshSettings& key = records.back();
    for (auto _ : state)
    {
        const TextMeshSettings* found = nullptr;
        // The records differ only in their text, so a miss is decided by std::equal in the seventh
        // or eighth unit, and the fields after it are compared only for the match.
        for (const TextMeshSettings& r : records)
            if (r.font == key.font && r.anchor == key.anchor && r.alignment == key.alignment &&
                r.wrapWidth == key.wrapWidth && r.tabSize == key.tabSize && r.lineSpacing == key.lineSpacing &&
                r.length == key.length && std::equal(r.text, r.text + r.length, key.text) &&
                r.fontSize == key.fontSize && r.pixelsPerUnit == key.pixelsPerUnit && r.fontStyle == key.fontStyle &&
                r.richText == key.richText && r.pixelCorrect == key.pixelCorrect && r.color == key.color)
            {
                found = &r;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CacheHit_Plain);
} // namespace

BENCHMARK_MAIN();
