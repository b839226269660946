// The text generator over a dynamic DejaVu Sans on the recording device: the
// wrap extents' margin, the best-fit search and its range, the size cap,
// anchoring in the extents, the outputs of an empty text, a second line
// below the extents and a missing font.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Text/TextGenerator.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
class TextGeneratorTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_Font = MakeFont(16);
    }
    PopulateSettings Settings(const char* text, Vector2f extents = Vector2f(1000.0f, 1000.0f))
    {
        PopulateSettings s;
        s.text = CoreString(text);
        s.font = m_Font;
        s.extents = extents;
        s.pivot = Vector2f(0.0f, 1.0f);
        s.errors = &m_Errors;
        return s;
    }
    // The width of one unwrapped line of `text`.
    float LineWidth(const char* text)
    {
        PopulateSettings s = Settings(text);
        s.horizontalOverflow = 1;
        TextGenerator g;
        g.Populate(s);
        return g.characters.back().cursorPos.x - g.characters.front().cursorPos.x;
    }

    Font* m_Font = nullptr;
    uint32_t m_Errors = 0;
};

TEST_F(TextGeneratorTest, TheExtentsWrapJustBeyondTheirWidthSoALineOfExactlyThatWidthStays)
{
    const float width = LineWidth("mmmmm");
    ASSERT_GT(width, 0.0f);
    for (const auto& [extent, lines] : {std::pair<float, size_t>{width, 1}, {width - 1.0f, 2}})
    {
        TextGenerator g;
        g.Populate(Settings("mmmmm", Vector2f(extent, 100.0f)));
        EXPECT_TRUE(g.populated);
        EXPECT_EQ(g.lines.size(), lines) << extent;
        EXPECT_EQ(g.rectExtents.x, float(extent) + 0.0001f);
    }
}

TEST_F(TextGeneratorTest, BestFitSearchesTheRangeUnlessBothAxesOverflow)
{
    struct Case
    {
        const char* text;
        Vector2f extents;
        int32_t size, minimum, maximum;
        int32_t overflow;
        int32_t used;
    };
    const Case cases[] = {
        // Fits at the range's top, tried first.
        {"a", Vector2f(1000.0f, 1000.0f), 60, 10, 40, 0, 40},
        // Both axes overflowing: no search, the requested size.
        {"a", Vector2f(1000.0f, 1000.0f), 60, 10, 40, 1, 60},
        // A maximum below the minimum is the minimum.
        {"a", Vector2f(1000.0f, 1000.0f), 30, 20, 10, 0, 20},
        // Nothing fits: laid out at the minimum.
        {"mmmmmmmmmm", Vector2f(5.0f, 5.0f), 30, 12, 40, 0, 12},
    };
    for (const Case& c : cases)
    {
        PopulateSettings s = Settings(c.text, c.extents);
        s.fontSize = c.size;
        s.resizeTextForBestFit = true;
        s.resizeTextMinSize = c.minimum;
        s.resizeTextMaxSize = c.maximum;
        s.horizontalOverflow = s.verticalOverflow = c.overflow;
        TextGenerator g;
        g.Populate(s);
        EXPECT_EQ(g.fontSizeUsedForBestFit, c.used) << c.text << " " << c.size;
    }
    // A paragraph settles between the ends: the largest size that fits.
    PopulateSettings s = Settings("the quick brown fox jumps", Vector2f(120.0f, 60.0f));
    s.resizeTextForBestFit = true;
    s.resizeTextMinSize = 6;
    s.resizeTextMaxSize = 60;
    TextGenerator g;
    g.Populate(s);
    const int32_t best = g.fontSizeUsedForBestFit;
    EXPECT_GT(best, 6);
    EXPECT_LT(best, 60);
    for (const auto& [size, fits] : {std::pair<int32_t, bool>{best, true}, {best + 1, false}})
    {
        PopulateSettings fixed = s;
        fixed.resizeTextForBestFit = false;
        fixed.fontSize = size;
        TextGenerator one;
        dynamic_array<UIVertex> vertices(kMemTempAlloc);
        vertices.resize_initialized(4 * 26);
        const char16_t text[] = u"the quick brown fox jumps";
        TextLayout layout(text, 25, *m_Font, ColorRGBA32(255, 255, 255, 255), size, 1.0f,
                          Vector2f(120.0001f, 60.0001f), true, 0, 1.0f, 0, 4, true, 1.0f, 1.0f, false, false, false,
                          vertices);
        layout.Prepare();
        EXPECT_EQ(layout.Run(nullptr), fits) << size;
    }
}

TEST_F(TextGeneratorTest, SizesAreCappedAt500)
{
    PopulateSettings s = Settings("a");
    s.fontSize = 600;
    TextGenerator g;
    g.Populate(s);
    EXPECT_EQ(g.fontSizeUsedForBestFit, 500);
    // A size of NaN scale reads as 0 pixels, not an undefined conversion.
    s.scaleFactor = std::numeric_limits<float>::quiet_NaN();
    g.Populate(s);
    EXPECT_TRUE(g.populated);
}

TEST_F(TextGeneratorTest, TheMiddleCentreAnchorWithACentredPivotCentresTheTextOnTheOrigin)
{
    PopulateSettings s = Settings("mmmm", Vector2f(200.0f, 100.0f));
    s.anchor = 4;
    s.pivot = Vector2f(0.5f, 0.5f);
    TextGenerator g;
    g.Populate(s);
    float left = FLT_MAX, right = -FLT_MAX;
    for (const UIVertex& v : g.vertices)
    {
        left = std::min(left, v.position.x);
        right = std::max(right, v.position.x);
    }
    EXPECT_LE(std::fabs(left + right), 2.0f) << left << " " << right;
    // The line's ascent and descent straddle the origin too (y up).
    ASSERT_EQ(g.lines.size(), 1u);
    const FontImpl& impl = m_Font->GetImpl();
    const float top = g.lines[0].topY, bottom = top - (std::floor(impl.ascent + 0.5f) - std::floor(impl.descent + 0.5f));
    EXPECT_LE(std::fabs(top + bottom), 2.0f) << top << " " << bottom;
}

TEST_F(TextGeneratorTest, AnEmptyTextASecondLineBelowTheExtentsAndAMissingFont)
{
    TextGenerator empty;
    empty.Populate(Settings(""));
    EXPECT_EQ(empty.vertexCount, 4);
    EXPECT_EQ(empty.characters.size(), 1u);
    EXPECT_EQ(empty.lines.size(), 1u);

    // Room for one line: the second and its characters are dropped.
    TextGenerator one;
    one.Populate(Settings("ab\ncd", Vector2f(100.0f, 20.0f)));
    EXPECT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.characters.size(), 3u);
    EXPECT_EQ(one.vertexCount, 12);

    TextGenerator none;
    PopulateSettings s = Settings("ab");
    s.font = nullptr;
    none.Populate(s);
    EXPECT_EQ(m_Errors, kTextGeneratorNoFont);
    EXPECT_FALSE(none.populated);
    EXPECT_EQ(none.vertexCount, 0);
}
} // namespace
