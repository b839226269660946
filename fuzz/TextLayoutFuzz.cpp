// Text layout from fuzzed settings and texts. The bytes give a settings
// record (a flag byte, then sizes, scale factor, spacing, style, best-fit
// range, anchor, extents, pivot, tab size, wrap width and pixels per unit as
// they lie, so negative and huge sizes, NaN scale factors, tab sizes of 0,
// extents of 0 or NaN and inverted best-fit ranges all come) and a UTF-16
// text with markup (the rest, two bytes a unit). The text generator and the
// text mesh generator lay it out on a dynamic DejaVu Sans over the recording
// device. Whatever the data: no crash, at most 4 x 16383 vertices, the
// generator's vertex array as long as its count says, every mesh index below
// the mesh's vertex count, and every upload inside the font's texture.

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "fuzz/FontAtlasFuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
Font* s_Font = nullptr;

void InitializeTextLayoutTarget()
{
    fuzzobjects::Initialize();
    fuzzfonts::InstallDevice();
    s_Font = fuzzfonts::MakeDejaVuFont();
}

// The fixed part of an input, read as it lies.
struct FuzzedSettings
{
    uint8_t flags;
    int32_t fontSize;
    float scaleFactor;
    float lineSpacing;
    int32_t style;
    int32_t minSize;
    int32_t maxSize;
    int32_t anchor;
    float extentsX, extentsY;
    float pivotX, pivotY;
    float tabSize;
    float wrapWidth;
    float pixelsPerUnit;
};
constexpr size_t kSettingsBytes = 1 + 14 * 4;

FuzzedSettings ReadSettings(const uint8_t* data)
{
    FuzzedSettings s;
    s.flags = data[0];
    int32_t* ints[] = {&s.fontSize, &s.style, &s.minSize, &s.maxSize, &s.anchor};
    float* floats[] = {&s.scaleFactor, &s.lineSpacing, &s.extentsX, &s.extentsY, &s.pivotX,
                       &s.pivotY,      &s.tabSize,     &s.wrapWidth, &s.pixelsPerUnit};
    size_t at = 1;
    for (int32_t* value : ints)
    {
        std::memcpy(value, data + at, 4);
        at += 4;
    }
    for (float* value : floats)
    {
        std::memcpy(value, data + at, 4);
        at += 4;
    }
    return s;
}
} // namespace

FUZZ_INITIALIZER(InitializeTextLayoutTarget())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSettingsBytes)
        return 0;
    const FuzzedSettings f = ReadSettings(data);
    // At most 4000 units, so that one input stays quick.
    std::u16string text;
    for (size_t i = kSettingsBytes; i + 1 < size && text.size() < 4000; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    std::string utf8;
    for (char16_t unit : text)
        utf8.push_back(unit < 0x80 ? char(unit) : '?');

    fuzzfonts::Device().atlas = &s_Font->GetImpl().atlas;
    PopulateSettings p;
    p.text = CoreString(utf8.c_str());
    p.font = s_Font;
    p.fontSize = f.fontSize;
    p.scaleFactor = f.scaleFactor;
    p.lineSpacing = f.lineSpacing;
    p.fontStyle = f.style;
    p.richText = (f.flags & 1) != 0;
    p.resizeTextForBestFit = (f.flags & 2) != 0;
    p.resizeTextMinSize = f.minSize;
    p.resizeTextMaxSize = f.maxSize;
    p.keepOutOfBounds = (f.flags & 4) != 0;
    p.alignByGeometry = (f.flags & 8) != 0;
    p.horizontalOverflow = (f.flags >> 4) & 1;
    p.verticalOverflow = (f.flags >> 5) & 1;
    p.generateOutOfBounds = (f.flags & 64) != 0;
    p.anchor = f.anchor;
    p.extents = Vector2f(f.extentsX, f.extentsY);
    p.pivot = Vector2f(f.pivotX, f.pivotY);
    TextGenerator generator;
    generator.Populate(p);
    if (generator.populated)
    {
        FUZZ_CHECK(generator.vertexCount >= 0 && generator.vertexCount <= 4 * 16383);
        FUZZ_CHECK(generator.vertices.size() == size_t(generator.vertexCount));
    }

    TextMeshSettings s;
    s.text = text.data();
    s.length = uint32_t(text.size());
    s.font = s_Font;
    s.anchor = f.anchor;
    s.alignment = f.style;
    s.wrapWidth = f.wrapWidth;
    s.tabSize = f.tabSize;
    s.lineSpacing = f.lineSpacing;
    s.richText = (f.flags & 1) != 0;
    s.pixelCorrect = (f.flags & 128) != 0;
    s.pixelsPerUnit = f.pixelsPerUnit;
    s.fontSize = f.fontSize;
    s.fontStyle = f.style;
    if (TextMeshGenerator* mesh = GetTextMeshGenerator(s))
        if (Mesh* built = mesh->GetMesh())
        {
            const uint32_t vertices = built->GetVertexCount();
            FUZZ_CHECK(vertices <= 4 * 16383);
            dynamic_array<int32_t> triangles(kMemTempAlloc);
            built->GetTriangles(triangles);
            for (int32_t index : triangles)
                FUZZ_CHECK(index >= 0 && uint32_t(index) < vertices);
        }
    fuzzfonts::Device().atlas = nullptr;
    ClearTextMeshGeneratorCache();
    return 0;
}

namespace
{
std::vector<uint8_t> Input(const FuzzedSettings& s, const std::u16string& text)
{
    std::vector<uint8_t> bytes(kSettingsBytes);
    bytes[0] = s.flags;
    const int32_t ints[] = {s.fontSize, s.style, s.minSize, s.maxSize, s.anchor};
    const float floats[] = {s.scaleFactor, s.lineSpacing, s.extentsX, s.extentsY,   s.pivotX,
                            s.pivotY,      s.tabSize,     s.wrapWidth, s.pixelsPerUnit};
    size_t at = 1;
    for (int32_t value : ints)
    {
        std::memcpy(bytes.data() + at, &value, 4);
        at += 4;
    }
    for (float value : floats)
    {
        std::memcpy(bytes.data() + at, &value, 4);
        at += 4;
    }
    for (char16_t unit : text)
    {
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}
} // namespace

// text_layout: a wrapped paragraph with markup, best fit over an inverted
// range, a NaN scale factor with tab size 0, huge and negative sizes, and
// extents of 0.
void SeedTextLayout(const std::filesystem::path& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        FuzzedSettings settings;
        const char16_t* text;
    } seeds[] = {
        {"paragraph", {1, 16, 1.0f, 1.0f, 0, 10, 40, 0, 200.0f, 100.0f, 0.5f, 0.5f, 4.0f, 150.0f, 1.0f},
         u"The <b>quick</b> brown\tfox <size=30>jumps</size> over\nthe <quad width=2 height=1> dog."},
        {"best_fit", {3, 60, 1.0f, 1.0f, 1, 40, 10, 4, 120.0f, 40.0f, 0.5f, 0.5f, 4.0f, 0.0f, 1.0f},
         u"A line that needs a smaller size to fit"},
        {"nan", {0x31, 16, nan, nan, 2, 0, 0, 9, nan, nan, nan, nan, 0.0f, nan, nan}, u"tab\there\tand\tthere"},
        {"huge", {0xFF, 2000000000, 1e30f, -5.0f, 3, -100, 1000000, -3, 0.0f, 0.0f, 2.0f, -1.0f, 1e9f, 1e-9f, 1e-30f},
         u"<size=999999>x</size><material=99>y</material>"},
    };
    for (const auto& seed : seeds)
        FuzzSeed(folder, "text_layout", seed.name, Input(seed.settings, seed.text));
}
FUZZ_SEEDS(SeedTextLayout)
