// Character lookup over a font's sorted character index: key normalisation
// (case, start offset, size cap, static-font overrides with their warning
// bits), the first record of a key winning, advances with tracking and the
// count of characters that fit a width.

#include <gtest/gtest.h>

#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Support/EngineFixture.h"

namespace
{
class FontLookupTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The fonts are destroyed while the object world of the base fixture still exists.
        m_Fonts.DestroyAll();
        EngineFixture::TearDown();
    }
    // A static font of size 16 whose table holds `codes` (start offset 32),
    // each advance 10 and its table position as uv.x.
    Font* StaticFont(std::initializer_list<int32_t> codes, int32_t convertCase = 0)
    {
        Font* font = m_Fonts.Make();
        font->Reset();
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.asciiStartOffset = 32;
        impl.convertCase = convertCase;
        float position = 0.0f;
        for (int32_t code : codes)
        {
            CharacterInfo& c = impl.characterRects.emplace_back();
            // The table stores codes relative to the start offset: 'A' is 65, so its record has
            // index 33.
            c.index = code - 32;
            c.uv = Rectf(position, 0.0f, 1.0f, 1.0f);
            // The width of 8 is what the tests look for to tell a hit from a miss, which gives a
            // width of 0.
            c.vert = Rectf(0.0f, 0.0f, 8.0f, -12.0f);
            c.advance = 10.0f;
            position += 1.0f;
        }
        // Waking builds the sorted character index from the table, so the records have to be in
        // place before it.
        font->AwakeAfterLoad(0);
        return font;
    }

    settingstest::ProducedObjects<Font> m_Fonts;
};

TEST_F(FontLookupTest, StaticLookupsNormaliseTheKeyAndReportOverrides)
{
    Font* font = StaticFont({'A', 'a'});
    struct Case
    {
        char16_t code;
        int32_t size;
        int32_t style;
        bool found;
        uint32_t warnings;
    };
    // Size 0 stands for the font's own size, so 0 and 16 both hit without a warning. A static font
    // can't supply size 20: the lookup misses and says so. A style is reported as well but doesn't
    // stop the record from being found. A missing code such as 'B' raises no warning at all.
    const Case cases[] = {
        {'A', 0, 0, true, 0},
        {'A', 16, 0, true, 0},
        {'A', 20, 0, false, kFontWarningSizeOverride},
        {'A', 0, 1, true, kFontWarningStyleOverride},
        {'A', 20, 2, false, kFontWarningSizeOverride | kFontWarningStyleOverride},
        {'B', 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t warnings = 0;
        // The outputs start out non-zero and flipped, so a miss passes only if the lookup really
        // clears them: the width must become 0, not stay 1.
        Rectf vert(1.0f, 1.0f, 1.0f, 1.0f), uv(1.0f, 1.0f, 1.0f, 1.0f);
        bool flipped = true;
        font->GetCharacterRenderInfo(c.code, c.size, c.style, 1.0f, vert, uv, flipped, &warnings);
        EXPECT_EQ(warnings, c.warnings) << int(c.code) << " " << c.size << " " << c.style;
        EXPECT_EQ(vert.width, c.found ? 8.0f : 0.0f) << int(c.code) << " " << c.size;
        EXPECT_FALSE(flipped);
        // The yes-or-no query has to agree with the full lookup for the same key.
        EXPECT_EQ(font->HasCharacterInTexture(c.code, c.size, c.style, 1.0f), c.found);
    }
    // 'A' is table index 33 after the offset.
    EXPECT_EQ(font->GetImpl().characterIndex[0].index, 'A' - 32);
}

TEST_F(FontLookupTest, CaseConversionMapsTheLowByteAndTheFirstRecordOfAKeyWins)
{
    // Two records of 'A': the first (uv.x 0) is the one found.
    Font* upper = StaticFont({'A', 'A'}, 1);
    // With conversion 1 the code 0x0161 is cut to its low byte 0x61, which is 'a', and then raised
    // to 'A'. All three codes thus end at one record.
    const char16_t codes[] = {u'a', u'A', char16_t(0x0161)};
    for (char16_t code : codes)
    {
        Rectf vert, uv;
        bool flipped = false;
        upper->GetCharacterRenderInfo(code, 0, 0, 1.0f, vert, uv, flipped);
        EXPECT_EQ(vert.width, 8.0f) << int(code);
        EXPECT_EQ(uv.x, 0.0f) << int(code);
    }
    // The table has two records, the index just one entry: the duplicate is dropped when the index
    // is built.
    EXPECT_EQ(upper->GetImpl().characterIndex.size(), 1u);
    // Conversion 2 goes the other way, so asking for 'A' finds the stored 'a'.
    Font* lower = StaticFont({'a'}, 2);
    EXPECT_TRUE(lower->HasCharacterInTexture(u'A', 0, 0, 1.0f));
}

TEST_F(FontLookupTest, DynamicFontsCapTheSizeAndAnswerEveryPrintableCode)
{
    Font* font = m_Fonts.Make();
    font->Reset();
    font->SetFontSize(16);
    font->GetImpl().convertCase = kDynamicFontConvertCase;
    font->AwakeAfterLoad(0);
    // Filed under size 500, style 1 and scale 1, which together with the code form the key.
    font->AddCharacterInfo(Rectf(0.0f, 0.0f, 0.5f, 0.5f), Rectf(0.0f, 0.0f, 9.0f, -9.0f), 11.0f, 'x', true, 500, 1,
                           1.0f);
    uint32_t warnings = 0;
    // A request for 600 is cut to 500 and hits this record. Unlike the size override of a static
    // font, this sets no warning bit.
    EXPECT_EQ(font->GetCharacterAdvance(u'x', 600, 1, 1.0f, &warnings), 11.0f);
    EXPECT_EQ(warnings, 0u);
    // A different style, or a different scale on the next line, is another key. A dynamic font
    // doesn't fall back to the nearest record: the advance is 0.
    EXPECT_EQ(font->GetCharacterAdvance(u'x', 500, 0, 1.0f), 0.0f);
    EXPECT_EQ(font->GetCharacterAdvance(u'x', 500, 1, 2.0f), 0.0f);
    // Records added at size 0 take the font's own size.
    font->AddCharacterInfo(Rectf(), Rectf(), 4.0f, 'y', false, 0, 0, 1.0f);
    EXPECT_EQ(font->GetCharacterAdvance(u'y', 16, 0, 1.0f), 4.0f);
    EXPECT_EQ(font->GetImpl().characterRects.size(), 2u);
    EXPECT_FALSE(font->HasCharacter(31, 0, 0));
    EXPECT_TRUE(font->HasCharacter(32, 0, 0));
}

TEST_F(FontLookupTest, AdvancesScaleByTrackingAndCountFitsByTheRunningSum)
{
    Font* font = StaticFont({'a', 'b', 'c'});
    font->GetImpl().tracking = 1.5f;
    // The stored advance of 10 times the tracking of 1.5.
    EXPECT_EQ(font->GetCharacterAdvance(u'a', 0, 0, 1.0f), 15.0f);
    // Back to 1, so that each character counts as exactly 10 in the widths below.
    font->GetImpl().tracking = 1.0f;
    struct Case
    {
        const char16_t* text;
        uint32_t length;
        float width;
        int32_t expected;
    };
    // The sums run 10, 20, 30. A width of 25 takes two characters and a width of 30 all three,
    // because an exact fit counts. The missing 'z' gives -1 however wide the space is, and empty
    // text or a width below the first advance gives 0.
    const Case cases[] = {
        {u"abc", 3, 25.0f, 2}, {u"abc", 3, 30.0f, 3}, {u"abz", 3, 100.0f, -1}, {u"", 0, 5.0f, 0}, {u"abc", 3, 5.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->CountCharactersFittingWidth(c.text, c.length, c.width, 0, 0), c.expected) << c.width;
}

TEST_F(FontLookupTest, ANegativeStoredPaddingOrSpacingIsClampedOnAwake)
{
    Font* font = m_Fonts.Make();
    font->Reset();
    // Written straight into the fields, as a read would leave them; the correction comes only with
    // waking.
    font->GetImpl().characterPadding = -4;
    font->GetImpl().characterSpacing = -2;
    font->AwakeAfterLoad(0);
    EXPECT_EQ(font->GetImpl().characterPadding, 0);
    EXPECT_EQ(font->GetImpl().characterSpacing, 0);
}
} // namespace
