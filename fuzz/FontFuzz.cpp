// Font objects read from bytes. The first byte picks the reader (bit 0: the
// converting reader; bit 1: swapped byte order) and, for the converting
// reader, the stored layout (bits 2-4: 0 the class's own tree, 1 to 4 the
// tree of that older version, whose conversions run: the line spacing, the
// descent, the grid font cells); the rest is the object's data. Whatever the
// data: the kerning pairs read in strictly ascending order, a dynamic font
// keeps no character table, a grid font gains at most one cell per 16-bit
// code, the font written back reads again to the same writing, and after
// the awake step the pixel scale is not negative and a dynamic font has a
// name. Woken on the recording device with a texture, a dynamic font then
// takes a short text at sizes 0, 16 and 500, and every upload and slot lies
// inside its texture.

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "fuzz/FontAtlasFuzzSupport.h"
#include "fuzz/FontStoredForms.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
constexpr int kOlderVersions = 4;
TypeTree* s_ClassTree = nullptr;
std::array<TypeTree*, kOlderVersions + 1> s_OlderTrees = {};

TypeTree* MakeOlderTree(int32_t version)
{
    fontforms::StoredFont stored;
    stored.version = version;
    TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    TypeTreeBuilder builder(*tree, 0, &stored, sizeof(stored));
    builder.TransferRoot(stored, "Font");
    return tree;
}

void InitializeFontTarget()
{
    fuzzobjects::Initialize();
    fuzzfonts::InstallDevice();
    s_ClassTree = MakeClassTypeTree<Font>();
    for (int32_t version = 1; version <= kOlderVersions; ++version)
        s_OlderTrees[size_t(version)] = MakeOlderTree(version);
}

void CheckKept(Font& font)
{
    const FontImpl& impl = font.GetImpl();
    for (size_t i = 1; i < impl.kerningValues.size(); ++i)
        FUZZ_CHECK(impl.kerningValues[i - 1].first < impl.kerningValues[i].first);
    if (font.IsDynamic())
        FUZZ_CHECK(impl.characterRects.empty());
    for (const CharacterInfo& character : impl.characterRects)
        FUZZ_CHECK(character.flipped == true || character.flipped == false);
}

void CheckAwake(Font& font)
{
    TypedObjectHolder<Texture2D> texture;
    texture.object->Reset();
    font.SetTexture(PPtr<Texture>(texture.object));
    font.AwakeAfterLoad(1);
    FUZZ_CHECK(!(font.GetImpl().pixelScale < 0.0f));
    FUZZ_CHECK(font.GetImpl().characterPadding >= 0 && font.GetImpl().characterSpacing >= 0);
    if (font.IsDynamic())
    {
        FUZZ_CHECK(!font.GetImpl().fontNames.empty());
        const char16_t text[] = u"Fuzz, Wy\u00e9!";
        for (int32_t size : {0, 16, 500})
            fuzzfonts::RequestOn(font, text, uint32_t(std::char_traits<char16_t>::length(text)), size);
    }
    font.SetTexture(PPtr<Texture>());
}
} // namespace

FUZZ_INITIALIZER(InitializeFontTarget())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    const size_t layout = size_t(mode >> 2) & 7;
    const TypeTree& tree = layout >= 1 && layout <= kOlderVersions ? *s_OlderTrees[layout] : *s_ClassTree;
    std::vector<uint8_t> native;
    {
        TypedObjectHolder<Font> first;
        ReadByMode(*first.object, tree, stored, mode);
        CheckKept(*first.object);
        // One cell per 16-bit code at most, beside what the array stored.
        FUZZ_CHECK(first.object->GetImpl().characterRects.size() <= stored.size() + 65536);
        native = Write(*first.object);
        CheckAwake(*first.object);
    }
    TypedObjectHolder<Font> again;
    FUZZ_CHECK(Read(*again.object, native, false));
    CheckKept(*again.object);
    FUZZ_CHECK(Write(*again.object) == native);
    return 0;
}

// font: mode byte, then a static font with characters and kerning for each
// reader, a dynamic one with font bytes and names, and stored fonts of the
// older versions for the converting reader (a grid font of version 3 with
// per-character advances among them).
void SeedFont(const std::filesystem::path& folder)
{
    TypedObjectHolder<Font> font;
    font.object->Reset();
    font.object->SetName("Sans");
    font.object->SetLineSpacing(18.0f);
    font.object->SetFontSize(16);
    FontImpl& impl = font.object->GetImpl();
    impl.asciiStartOffset = 32;
    CharacterInfo character;
    character.index = 33;
    character.uv = Rectf(0.0f, 0.5f, 0.25f, -0.5f);
    character.vert = Rectf(1.0f, -2.0f, 7.0f, -9.0f);
    character.advance = 8.0f;
    impl.characterRects.push_back(character);
    impl.kerningValues.push_back({{65, 86}, -1.5f});
    impl.kerningValues.push_back({{86, 65}, -1.0f});
    SeedEachReader(folder, "font", "static", *font.object);

    TypedObjectHolder<Font> dynamic;
    dynamic.object->Reset();
    dynamic.object->GetImpl().convertCase = kDynamicFontConvertCase;
    dynamic.object->GetImpl().fontData.push_back('\0');
    dynamic.object->GetImpl().fontData.push_back('\1');
    dynamic.object->GetImpl().fontNames.push_back(CoreString("Arial"));
    SeedEachReader(folder, "font", "dynamic", *dynamic.object);

    // A dynamic font carrying a real font file, whole and cut short.
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!bytes.empty())
    {
        for (const size_t cut : {bytes.size(), size_t(4096), size_t(100)})
        {
            TypedObjectHolder<Font> real;
            real.object->Reset();
            real.object->SetFontSize(16);
            FontImpl& realImpl = real.object->GetImpl();
            realImpl.convertCase = kDynamicFontConvertCase;
            for (size_t i = 0; i < cut && i < bytes.size(); ++i)
                realImpl.fontData.push_back(bytes[i]);
            realImpl.fontNames.push_back(CoreString("DejaVu Sans"));
            const std::vector<uint8_t> stored = Write(*real.object);
            FuzzSeed(folder, "font", ("dejavu-" + std::to_string(cut)).c_str(), FuzzWith(0, stored));
        }
    }

    for (int32_t version = 1; version <= kOlderVersions; ++version)
    {
        fontforms::StoredFont old;
        old.version = version;
        old.lineSpacing = 1.0f;
        old.ascent = 0.75f;
        if (version <= 3)
        {
            old.gridFont = true;
            old.countX = 4;
            old.countY = 2;
            old.perCharacterKerning.push_back({2, 0.5f});
        }
        FuzzSeed(folder, "font", ("version" + std::to_string(version)).c_str(),
                 FuzzWith(uint8_t(1 | (version << 2)), fontforms::WriteStoredFont(old)));
    }
    // A dynamic font of the grid layout: its cells were added after its
    // table had been dropped.
    fontforms::StoredFont dynamicGrid;
    dynamicGrid.version = 3;
    dynamicGrid.convertCase = kDynamicFontConvertCase;
    dynamicGrid.gridFont = true;
    dynamicGrid.countX = 4;
    dynamicGrid.countY = 2;
    FuzzRegression(folder, "font", "dynamic-grid-font-keeps-its-cells",
                   FuzzWith(uint8_t(1 | (3 << 2)), fontforms::WriteStoredFont(dynamicGrid)));
}
FUZZ_SEEDS(SeedFont)
