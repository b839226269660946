/*
 * Checks how a font is stored, read and completed on waking. A test fills a StoredFont that
 * imitates a certain version, or a live font, and passes it through Load or RoundTrip into a fresh
 * font whose fields are then compared. Reading alone leaves some work undone: pixel sizes of grid
 * fonts and missing font names are settled in AwakeAfterLoad, so tests of those call it after the
 * read. The version of stored characters is a static shared by all tests and must be put back
 * after a change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/FontStoredForms.h"

using fontforms::StoredCharacter;
using fontforms::StoredFont;

namespace
{
// Turns a rectangle into a vector, which the test macros can compare for exact equality and print
// on failure.
std::vector<float> Fields(const Rectf& r)
{
    return {r.x, r.y, r.width, r.height};
}

// The texture rectangle is a fixed filler; tests vary the index, the advance and the placement
// rectangle.
StoredCharacter Character(uint32_t index, float advance, Rectf vert = Rectf(0.0f, 0.0f, 5.0f, -7.0f))
{
    StoredCharacter character;
    character.index = index;
    character.uv = Rectf(0.25f, 0.5f, 0.125f, -0.25f);
    character.vert = vert;
    character.advance = advance;
    return character;
}

class FontTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Textures may go before the fonts that refer to them: a font holds its texture by PPtr,
        // which gives null once the texture is destroyed.
        m_Textures.DestroyAll();
        m_Made.DestroyAll();
        EngineFixture::TearDown();
    }
    Font* Make()
    {
        Font* font = m_Made.Make();
        font->Reset();
        return font;
    }
    // A fresh font read from `stored` through the converting reader.
    Font* Load(StoredFont& stored)
    {
        Font* font = Make();
        StoredObject object(stored, "Font");
        object.Read([&](TypeTreeMatchingReader& reader) { font->TransferMatchingRead(reader); });
        return font;
    }
    // The font written and read back into a fresh one by the plain kinds.
    Font* RoundTrip(Font& font)
    {
        dynamic_array<uint8_t> bytes = settingstest::WriteObject(font);
        Font* copy = Make();
        // The read must consume exactly what was written; a field handled on one side only would
        // shift the end.
        EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
        return copy;
    }
    // The height is always 4, as the grid tests depend on the width alone.
    Texture2D* MakeTexture(int32_t width)
    {
        Texture2D* texture = m_Textures.Make();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, 4, kTexFormatRGBA32, 0));
        return texture;
    }

    settingstest::ProducedObjects<Font> m_Made;
    settingstest::ProducedObjects<Texture2D> m_Textures;
};
} // namespace

TEST_F(FontTest, ResetAndConstructionGiveTheDocumentedDefaults)
{
    Font* font = Make();
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(font->GetLineSpacing(), 0.1f);
    EXPECT_EQ(font->GetFontSize(), 0);
    EXPECT_EQ(impl.tracking, 1.0f);
    EXPECT_EQ(impl.characterPadding, 1);
    EXPECT_EQ(impl.characterSpacing, 0);
    EXPECT_EQ(impl.pixelScale, 0.1f);
    EXPECT_FALSE(font->IsDynamic());
    EXPECT_EQ(font->GetType()->persistentTypeID, 128);
    EXPECT_STREQ(font->GetType()->classNamespace, "TextRendering");
    EXPECT_EQ(font->GetTexture(), nullptr);
}

// The values set here differ from the defaults of a reset font, so a field that isn't carried over
// shows up. The floats are exact in binary, which permits comparison for equality.
TEST_F(FontTest, AStaticFontKeepsEveryStoredFieldThroughThePlainKinds)
{
    Font* font = Make();
    font->SetName("Sans");
    font->SetLineSpacing(19.5f);
    font->SetFontSize(16);
    FontImpl& impl = font->GetImpl();
    impl.asciiStartOffset = 32;
    impl.tracking = 1.25f;
    impl.characterSpacing = 2;
    impl.characterPadding = 3;
    CharacterInfo a;
    a.index = 33;
    a.uv = Rectf(0.0f, 0.5f, 0.25f, -0.5f);
    a.vert = Rectf(1.0f, -2.0f, 7.0f, -9.0f);
    a.advance = 8.5f;
    a.flipped = true;
    impl.characterRects.push_back(a);
    impl.kerningValues.push_back({{65, 86}, -1.5f});
    impl.pixelScale = 0.5f;
    impl.fontData.push_back('x');
    impl.ascent = 15.0f;
    impl.descent = -4.0f;
    impl.defaultStyle = 2;
    impl.fontNames.push_back(CoreString("DejaVu Sans"));
    impl.fontRenderingMode = 1;

    Font* copy = RoundTrip(*font);
    const FontImpl& read = copy->GetImpl();
    EXPECT_STREQ(copy->GetName(), "Sans");
    EXPECT_EQ(copy->GetLineSpacing(), 19.5f);
    EXPECT_EQ(copy->GetFontSize(), 16);
    EXPECT_EQ(read.asciiStartOffset, 32);
    EXPECT_EQ(read.tracking, 1.25f);
    EXPECT_EQ(read.characterSpacing, 2);
    EXPECT_EQ(read.characterPadding, 3);
    // Asserted, not just expected, because the lines after it index the first record.
    ASSERT_EQ(read.characterRects.size(), 1u);
    EXPECT_EQ(read.characterRects[0].index, 33);
    EXPECT_EQ(Fields(read.characterRects[0].vert), Fields(a.vert));
    EXPECT_EQ(Fields(read.characterRects[0].uv), Fields(a.uv));
    EXPECT_EQ(read.characterRects[0].advance, 8.5f);
    EXPECT_TRUE(read.characterRects[0].flipped);
    // Not stored: the defaults.
    EXPECT_EQ(read.characterRects[0].scale, 1.0f);
    ASSERT_EQ(read.kerningValues.size(), 1u);
    EXPECT_EQ(read.kerningValues[0], (KerningPair{{65, 86}, -1.5f}));
    EXPECT_EQ(read.pixelScale, 0.5f);
    ASSERT_EQ(read.fontData.size(), 1u);
    EXPECT_EQ(read.ascent, 15.0f);
    EXPECT_EQ(read.descent, -4.0f);
    EXPECT_EQ(read.defaultStyle, 2u);
    ASSERT_EQ(read.fontNames.size(), 1u);
    EXPECT_STREQ(read.fontNames[0].c_str(), "DejaVu Sans");
    EXPECT_EQ(read.fontRenderingMode, 1);
}

TEST_F(FontTest, ADynamicFontWritesAndReadsNoCharacterTable)
{
    Font* font = Make();
    font->GetImpl().convertCase = kDynamicFontConvertCase;
    // One record is put in on purpose: the copy must come back empty because a dynamic font's
    // table isn't stored, not because there was nothing to store.
    font->GetImpl().characterRects.push_back(CharacterInfo());
    EXPECT_TRUE(RoundTrip(*font)->GetImpl().characterRects.empty());

    // The reading side by itself: the stored form does contain a character, and the font has to
    // drop it.
    StoredFont stored;
    stored.convertCase = kDynamicFontConvertCase;
    stored.characters.push_back(Character(1, 2.0f));
    EXPECT_TRUE(Load(stored)->GetImpl().characterRects.empty());
}

TEST_F(FontTest, TheStoredFontSizeIsTruncatedAndANegativeOrNonNumberReadsAsZero)
{
    struct Case
    {
        float stored;
        int32_t expected;
    };
    // The fraction is cut, not rounded: 12.9 gives 12. The rest give 0, including 1e20, which is
    // not held at the largest integer. Converting a float outside the integer range is undefined
    // in C++, so such values have to be caught before the cast.
    const Case cases[] = {{12.9f, 12},
                          {-3.7f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 0},
                          {1e20f, 0}};
    for (const Case& c : cases)
    {
        StoredFont stored;
        stored.fontSize = c.stored;
        EXPECT_EQ(Load(stored)->GetFontSize(), c.expected) << c.stored;
    }
}

// Before version 5 the descent is worked out as ascent minus line spacing: 12 - 10 = 2. Version 1
// also raises the spacing from 10 to 11, and that has to happen first, since its descent is 12 -
// 11 = 1.
TEST_F(FontTest, OlderVersionsConvertTheLineSpacingAndTheDescent)
{
    struct Case
    {
        int32_t version;
        float lineSpacing;
        float descent;
    };
    // Stored line spacing 10, ascent 12, descent -3 (lost before version 5).
    const Case cases[] = {{5, 10.0f, -3.0f}, {4, 10.0f, 2.0f}, {2, 10.0f, 2.0f}, {1, 11.0f, 1.0f}};
    for (const Case& c : cases)
    {
        StoredFont stored;
        stored.version = c.version;
        stored.lineSpacing = 10.0f;
        stored.ascent = 12.0f;
        stored.descent = -3.0f;
        Font* font = Load(stored);
        EXPECT_EQ(font->GetLineSpacing(), c.lineSpacing) << c.version;
        EXPECT_EQ(font->GetImpl().descent, c.descent) << c.version;
    }
}

TEST_F(FontTest, OldCharactersTakeTheirAdvanceFromThePlacementWidth)
{
    StoredFont stored;
    // The stored advance of 3 and the placement width of 6.5 differ, so the result tells which one
    // was used.
    stored.characters.push_back(Character(4, 3.0f, Rectf(0.0f, 0.0f, 6.5f, -8.0f)));
    // The version is a static of the stored form and is read during Load. It is set back right
    // after the load and before the assertion, which could leave the test early and pass version 1
    // on to the others.
    StoredCharacter::version = 1;
    Font* font = Load(stored);
    StoredCharacter::version = 2;
    ASSERT_EQ(font->GetImpl().characterRects.size(), 1u);
    EXPECT_EQ(font->GetImpl().characterRects[0].advance, 6.5f);
    EXPECT_EQ(font->GetImpl().characterRects[0].index, 4);
}

TEST_F(FontTest, KerningPairsReadInAscendingOrderWithOneValueEach)
{
    StoredFont stored;
    stored.kerning.push_back({{66, 1}, 1.0f});
    stored.kerning.push_back({{65, 0xFFFF}, 2.0f});
    stored.kerning.push_back({{65, 3}, 3.0f});
    stored.kerning.push_back({{66, 1}, 4.0f});
    // The reference stays valid because m_Made owns the loaded font until the fixture is torn
    // down.
    const dynamic_array<KerningPair>& read = Load(stored)->GetImpl().kerningValues;
    // Pairs are ordered by their first code and then by the second, where 0xFFFF comes after 3 and
    // so counts as unsigned. The pair {66, 1} is stored twice; the first value, 1, stays and the
    // later 4 is dropped.
    const std::vector<KerningPair> expected = {{{65, 3}, 3.0f}, {{65, 0xFFFF}, 2.0f}, {{66, 1}, 1.0f}};
    EXPECT_EQ(std::vector<KerningPair>(read.begin(), read.end()), expected);
}

TEST_F(FontTest, AGridFontGainsOneCharacterPerCellAndIsCompletedByItsTexture)
{
    StoredFont stored;
    stored.version = 3;
    // Grid fonts of this version measure in cells, so this is one and a half cell heights until
    // the font is woken.
    stored.lineSpacing = 1.5f;
    stored.gridFont = true;
    stored.countX = 16;
    stored.countY = 16;
    Texture2D* texture = MakeTexture(256);
    stored.texture = PPtr<Texture>(texture);
    Font* font = Load(stored);
    const dynamic_array<CharacterInfo>& characters = font->GetImpl().characterRects;
    ASSERT_EQ(characters.size(), 256u);
    // A negative scale marks the state between reading and waking: the rectangles are still one
    // cell wide, and the size of a cell in pixels is not yet applied.
    EXPECT_EQ(font->GetImpl().pixelScale, -16.0f);
    // Cell 17: column 1, row 1, from the top of the texture.
    const float a = 1.0f / 16.0f;
    EXPECT_EQ(characters[17].index, 17);
    EXPECT_FLOAT_EQ(characters[17].uv.x, a);
    // The texture's v axis runs upwards while rows count from the top, so the lower edge of row 1
    // lies two cells down: 1 - 2/16 = 0.875.
    EXPECT_FLOAT_EQ(characters[17].uv.y, 1.0f - 2.0f * a);
    EXPECT_FLOAT_EQ(characters[17].uv.width, a);
    EXPECT_FLOAT_EQ(characters[17].uv.height, a);
    EXPECT_EQ(characters[17].advance, 1.0f);
    EXPECT_EQ(Fields(characters[17].vert), Fields(Rectf(0.0f, 0.0f, 1.0f, -1.0f)));

    // Waking takes the width of the texture into account: 256 pixels over 16 columns make cells of
    // 16 pixels. Rectangles and advances are multiplied by 16, and the scale becomes the
    // reciprocal.
    font->AwakeAfterLoad(1);
    EXPECT_EQ(font->GetImpl().pixelScale, 1.0f / 16.0f);
    for (const CharacterInfo& character : characters)
    {
        EXPECT_EQ(Fields(character.vert), Fields(Rectf(0.0f, 0.0f, 16.0f, -16.0f)));
        EXPECT_EQ(character.advance, 16.0f);
    }
    // 1.5 cells times 16 pixels.
    EXPECT_EQ(font->GetLineSpacing(), 24.0f);
}

TEST_F(FontTest, GridCellsTakeTheAdvanceOfTheirLastKerningEntryAndBadGridsGainNothing)
{
    StoredFont stored;
    stored.version = 2;
    stored.gridFont = true;
    stored.countX = 2;
    stored.countY = 2;
    stored.asciiStartOffset = 32;
    // Entries are keyed by character code. With the offset of 32, code 34 is cell 2, and its
    // second entry overrides the first. Code 31 would be cell -1 and has to be ignored instead of
    // written in front of the table.
    stored.perCharacterKerning.push_back({34, 0.5f});
    stored.perCharacterKerning.push_back({34, 0.75f});
    stored.perCharacterKerning.push_back({31, 9.0f});
    Font* font = Load(stored);
    ASSERT_EQ(font->GetImpl().characterRects.size(), 4u);
    EXPECT_EQ(font->GetImpl().characterRects[2].advance, 0.75f);
    // A cell without an entry keeps the full cell width as its advance.
    EXPECT_EQ(font->GetImpl().characterRects[0].advance, 1.0f);
    // Without a texture the scale is 1.
    font->AwakeAfterLoad(1);
    EXPECT_EQ(font->GetImpl().pixelScale, 1.0f);
    EXPECT_EQ(font->GetImpl().characterRects[2].advance, 0.75f);

    struct Case
    {
        bool grid;
        int32_t countX, countY;
    };
    // Each count has to be checked on its own: -4 times -4 is a plausible 16. The product of 70000
    // by 70000 is 4,900,000,000, which doesn't fit in 32 bits, so a wrapped product can't be
    // trusted as the cell count. The first case has good counts but isn't marked as a grid.
    const Case none[] = {{false, 16, 16}, {true, -4, -4}, {true, 0, 9}, {true, 70000, 70000}};
    for (const Case& c : none)
    {
        StoredFont bad;
        bad.version = 3;
        bad.gridFont = c.grid;
        bad.countX = c.countX;
        bad.countY = c.countY;
        // Takes in what a refused grid may log; only the empty table is checked.
        LogCapture log;
        EXPECT_TRUE(Load(bad)->GetImpl().characterRects.empty()) << c.countX;
    }
}

TEST_F(FontTest, ADynamicFontOfTheGridLayoutKeepsNoCharacterTable)
{
    // Stored characters and grid cells alike: a dynamic font makes its own.
    for (int32_t version : {2, 3})
    {
        StoredFont stored;
        stored.version = version;
        stored.convertCase = kDynamicFontConvertCase;
        stored.characters.push_back(Character(4, 3.0f, Rectf(0.0f, 0.0f, 6.5f, -8.0f)));
        // Besides the one stored character the grid would add 4 times 2 cells, so both sources of
        // a table are offered and both must be turned down.
        stored.gridFont = true;
        stored.countX = 4;
        stored.countY = 2;
        Font* font = Load(stored);
        EXPECT_TRUE(font->IsDynamic()) << version;
        EXPECT_TRUE(font->GetImpl().characterRects.empty()) << version;
    }
}

TEST_F(FontTest, ADynamicFontWithoutNamesIsNamedArialWithAnError)
{
    Font* font = Make();
    font->GetImpl().convertCase = kDynamicFontConvertCase;
    LogCapture log;
    font->AwakeAfterLoad(1);
    // Exactly one message, so the missing names are not reported twice.
    ASSERT_EQ(log.Get().size(), 1u);
    // A reverse search from position 0 matches only at the start, so this checks the beginning of
    // the message and leaves its remaining text open.
    EXPECT_EQ(log.Get()[0].rfind("Font does not contain font names!", 0), 0u);
    ASSERT_EQ(font->GetImpl().fontNames.size(), 1u);
    EXPECT_STREQ(font->GetImpl().fontNames[0].c_str(), "Arial");
    // A static font needs no names.
    Font* plain = Make();
    plain->AwakeAfterLoad(1);
    EXPECT_TRUE(plain->GetImpl().fontNames.empty());
}

TEST_F(FontTest, TheTextureIsTheFontsOwnWhileItLives)
{
    Font* font = Make();
    Texture2D* texture = MakeTexture(8);
    font->SetTexture(PPtr<Texture>(texture));
    EXPECT_EQ(font->GetTexture(), texture);
    // The texture is destroyed behind the font's back. The font must then answer null, not a
    // pointer to freed memory.
    m_Textures.DestroyAll();
    EXPECT_EQ(font->GetTexture(), nullptr);
}

// A stored count larger than the bytes left is refused by the reader: the
// container stays empty, nothing is allocated for it, and the font says once
// which font and file were damaged.
TEST_F(FontTest, ACountLargerThanTheDataLeftIsRefusedWithOneWarningNamingTheFontAndFile)
{
    Font* font = Make();
    font->SetName("Damaged");
    FontImpl& impl = font->GetImpl();
    // The values 13.5, 7.25, "QRS" and "NameOne" act as markers: each is meant to be easy to find
    // in the written bytes, and the position of the count in front of it follows from the layout.
    CharacterInfo a;
    a.index = 3;
    a.advance = 13.5f;
    impl.characterRects.push_back(a);
    impl.kerningValues.push_back(KerningPair({65, 86}, 7.25f));
    for (char c : std::string("QRS"))
        impl.fontData.push_back(c);
    impl.fontNames.push_back(CoreString("NameOne"));
    const dynamic_array<uint8_t> written = settingstest::WriteObject(*font);
    auto find = [&](const std::string& pattern)
    {
        const std::string all(reinterpret_cast<const char*>(written.data()), written.size());
        const size_t at = all.find(pattern);
        // If the marker were missing, the subtractions below would start from npos and give a
        // meaningless offset.
        EXPECT_NE(at, std::string::npos);
        return at;
    };
    auto bytesOf = [](float value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); };
    struct Case
    {
        const char* what;
        size_t countAt;
    };
    // Steps back from each marker to its count. A character has 4 bytes of index and two
    // rectangles of 16 bytes before its advance, which makes 36, and the count is 4 more. A
    // kerning value follows two 2-byte codes. The font bytes follow their count directly. A name
    // has its own 4-byte length first, with the count of the list in front of that.
    const Case cases[] = {
        {"characters", find(bytesOf(13.5f)) - 36 - 4},
        {"kerning", find(bytesOf(7.25f)) - 4 - 4},
        {"font bytes", find("QRS") - 4},
        {"names", find("NameOne") - 4 - 4},
    };
    for (const Case& c : cases)
    {
        // Damages a fresh copy each time, so only one count is wrong per case.
        dynamic_array<uint8_t> bytes(written);
        // About a thousand million elements, far beyond the stream even for the font data at one
        // byte each.
        const uint32_t huge = 0x40000000u;
        std::memcpy(bytes.data() + c.countAt, &huge, sizeof(huge));
        Font* copy = Make();
        LogCapture log;
        // The number of bytes consumed is not compared here, as it is for the intact copy: with a
        // refused count the read need not end where the data ends.
        settingstest::ReadObject(bytes, *copy);
        // The font's name appears in the warning, so it has been read before the damaged container
        // is reached.
        EXPECT_EQ(log.Count("Font 'Damaged' in 'MemoryStream' is damaged: a stored count is larger than its data"), 1)
            << c.what;
        // Only the container whose count was damaged is checked; nothing is required of the
        // others.
        const FontImpl& read = copy->GetImpl();
        if (std::string(c.what) == "characters")
            EXPECT_TRUE(read.characterRects.empty());
        if (std::string(c.what) == "kerning")
            EXPECT_TRUE(read.kerningValues.empty());
        if (std::string(c.what) == "font bytes")
            EXPECT_TRUE(read.fontData.empty());
        if (std::string(c.what) == "names")
            EXPECT_TRUE(read.fontNames.empty());
    }
    // An intact copy reads without the warning.
    dynamic_array<uint8_t> intact(written);
    LogCapture log;
    // The control case: the same bytes with their true counts are read to the end, so the warnings
    // above come from the altered count alone.
    EXPECT_EQ(settingstest::ReadObject(intact, *Make()), intact.size());
    EXPECT_EQ(log.Count("is damaged"), 0);
}
