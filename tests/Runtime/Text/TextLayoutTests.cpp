// The text layout engine over a dynamic DejaVu Sans on the recording device:
// lines and collapsed quads, wrapping and its fits flag, alignment with and
// without trailing spaces, tab stops, kerning across blanks, the height limit,
// the character cap, the material bound, quads and the vertex colour order.

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Text/TextLayout.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
// The defaults describe plain, left-aligned text without limits, so each test sets just the fields
// it is about.
struct LayoutSettings
{
    // FLT_MAX means no limit: no line gets wide enough to wrap.
    float wrapWidth = FLT_MAX;
    float wrapHeight = FLT_MAX;
    bool richText = false;
    int32_t alignment = 0;
    // Counted in advances of the space character, not in pixels.
    int32_t tabSize = 4;
    bool colorSwap = false;
    bool keepOutOfBounds = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
};

// One run's results.
struct Laid
{
    // What Run returned: false when a word had to be split or a line went past the wrap height.
    bool fits = false;
    int32_t characters = 0;
    int32_t vertexCount = 0;
    // The whole buffer, which can be longer than vertexCount when lines were dropped.
    std::vector<UIVertex> vertices;
    // Cursors and advances are indexed by character of the source text, markup included, just as
    // the vertices are by four times that index.
    std::vector<Vector2f> cursors;
    std::vector<float> advances;
    std::vector<UILineInfo> lines;
    std::vector<uint16_t> indices[kMaxTextLayoutMaterials];
    int32_t materials = 0;
    Rectf rect;
};

class TextLayoutTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_Font = MakeFont(16);
    }
    // Runs one layout and copies its results out, because the layout and the vertex buffer it
    // writes to end with this call. Size 0 selects the font's own 16 pixels, which is why Advance
    // can measure at 16.
    Laid Lay(const std::u16string& text, const LayoutSettings& s = LayoutSettings())
    {
        dynamic_array<UIVertex> vertices(kMemTempAlloc);
        // Four vertices for each character and four more for the quad at the text's end: "a\nb"
        // needs 4 * (3 + 1) = 16.
        vertices.resize_initialized(4 * (text.size() + 1));
        TextLayout layout(text.data(), uint32_t(text.size()), *m_Font, s.color, 0, 1.0f,
                          Vector2f(s.wrapWidth, s.wrapHeight), s.richText, 0, 1.0f, s.alignment, s.tabSize, true, 1.0f,
                          1.0f, s.colorSwap, s.keepOutOfBounds, false, vertices);
        // Prepare has to come before Run.
        EXPECT_TRUE(layout.Prepare());
        Laid laid;
        laid.fits = layout.Run(nullptr);
        laid.characters = layout.GetCharacterCount();
        laid.vertexCount = layout.GetVertexCount();
        laid.vertices.assign(vertices.begin(), vertices.end());
        laid.cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
        laid.advances.assign(layout.GetAdvances().begin(), layout.GetAdvances().end());
        laid.lines.assign(layout.GetLines().begin(), layout.GetLines().end());
        for (int32_t m = 0; m < kMaxTextLayoutMaterials; ++m)
            laid.indices[m].assign(layout.GetIndices(m).begin(), layout.GetIndices(m).end());
        laid.materials = layout.GetMaterialCount();
        laid.rect = layout.GetTextRect();
        return laid;
    }
    // Requests the glyph before asking for its advance, so the measure does not depend on an
    // earlier layout having loaded it.
    float Advance(char16_t c)
    {
        m_Font->RequestCharacters(&c, 1, 16, 1.0f, 0);
        return m_Font->GetCharacterAdvance(c, 16, 0, 1.0f);
    }
    // True when all four corners coincide. Characters that draw nothing, such as line feeds, tabs
    // and markup, still own a quad, which keeps the index 4 * character valid for those after
    // them.
    static bool Collapsed(const Laid& laid, size_t character)
    {
        const UIVertex* q = &laid.vertices[4 * character];
        for (int v = 1; v < 4; ++v)
            if (q[v].position.x != q[0].position.x || q[v].position.y != q[0].position.y)
                return false;
        return true;
    }
    // Corner 0 lies on the quad's left edge and corner 1 on its right.
    static float Left(const Laid& laid, size_t character) { return laid.vertices[4 * character].position.x; }
    static float Right(const Laid& laid, size_t character) { return laid.vertices[4 * character + 1].position.x; }

    Font* m_Font = nullptr;
};

TEST_F(TextLayoutTest, AnEmptyTextIsOneLineOfOneCollapsedQuadAndALineFeedStartsAnother)
{
    const Laid empty = Lay(u"");
    EXPECT_TRUE(empty.fits);
    // These four vertices are the end quad alone.
    EXPECT_EQ(empty.vertexCount, 4);
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_TRUE(Collapsed(empty, 0));
    EXPECT_EQ(empty.rect.height, float(RoundToInt(m_Font->GetAscent() - m_Font->GetImpl().descent)));

    const Laid two = Lay(u"a\nb");
    EXPECT_EQ(two.vertexCount, 16);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_EQ(two.lines[1].startCharIdx, 2);
    EXPECT_TRUE(Collapsed(two, 1));
    EXPECT_EQ(two.advances[1], 0.0f);
    // y grows downwards in the layout, so a later line has the larger topY.
    EXPECT_GT(two.lines[1].topY, two.lines[0].topY);
    EXPECT_EQ(two.cursors[2].x, 0.0f) << "the second line starts at the left";
    // One quad of two triangles for each glyph.
    EXPECT_EQ(two.indices[0], (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8}));
}

TEST_F(TextLayoutTest, AWordWiderThanTheLineBreaksBeforeTheOverflowAndClearsFitsButTwoWordsKeepIt)
{
    const float m = Advance(u'm');
    ASSERT_GT(m, 0.0f);
    LayoutSettings s;
    // Three letters end at 3m and a fourth would end at 4m, so the break comes before character 3.
    // The half letter keeps rounding from deciding it.
    s.wrapWidth = 3.5f * m;
    const Laid word = Lay(u"mmmmmmm", s);
    EXPECT_FALSE(word.fits);
    ASSERT_GE(word.lines.size(), 2u);
    EXPECT_EQ(word.lines[1].startCharIdx, 3);
    EXPECT_EQ(word.cursors[3].x, 0.0f);

    // The whole text needs 4m and a space, more than 3.5m, but it can break at the space. No word
    // is split, so fits stays true.
    const Laid words = Lay(u"mm mm", s);
    EXPECT_TRUE(words.fits);
    ASSERT_EQ(words.lines.size(), 2u);
    EXPECT_EQ(words.lines[1].startCharIdx, 3);
    EXPECT_EQ(words.cursors[3].x, 0.0f);
    EXPECT_GT(words.cursors[3].y, words.cursors[0].y);
}

TEST_F(TextLayoutTest, TrailingSpacesOfAWrappedLineDoNotCountForItsAlignmentButBeforeALineFeedTheyDo)
{
    const float m = Advance(u'm'), space = Advance(u' ');
    LayoutSettings s;
    s.alignment = 2;
    // Holds the first word, its three spaces and half an 'm', so the wrap falls before the second
    // word.
    s.wrapWidth = 2.0f * m + 3.0f * space + 0.5f * m;
    // "mm   " then "mm": the first line's right edge is its last 'm'.
    const Laid wrapped = Lay(u"mm   mm", s);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    // Right-aligned lines end at x = 0. Were the spaces counted, this 'm' would end at -3 * space.
    EXPECT_EQ(wrapped.cursors[1].x + wrapped.advances[1], 0.0f);
    // Before a line feed the spaces are part of the line.
    s.wrapWidth = FLT_MAX;
    const Laid fed = Lay(u"mm  \nx", s);
    EXPECT_EQ(fed.cursors[1].x + fed.advances[1], -2.0f * space);
    // Centred lines straddle the origin.
    s.alignment = 1;
    const Laid centred = Lay(u"mm", s);
    // The line is 2m wide, so it starts half of that to the left.
    EXPECT_EQ(centred.cursors[0].x, -m);
}

TEST_F(TextLayoutTest, ATabMovesToTheNextStopAndFromAStopByAFullStop)
{
    // A stop is four spaces cut to whole pixels; without the cut the comparisons below could miss
    // by a fraction.
    const float stop = float(TruncateToInt(4.0f * Advance(u' ')));
    const Laid tabs = Lay(u"\t\tx");
    EXPECT_EQ(tabs.advances[0], stop);
    // The second tab begins exactly on a stop and must still move on, not take zero width.
    EXPECT_EQ(tabs.advances[1], stop);
    EXPECT_EQ(tabs.cursors[2].x, 2.0f * stop);
    EXPECT_TRUE(Collapsed(tabs, 0));
    const Laid after = Lay(u"m\tx");
    // Holds because an 'm' is narrower than one stop.
    EXPECT_EQ(after.cursors[2].x, stop);
    // A tab size of 0 gives stops of no width: the tab takes no room.
    LayoutSettings none;
    none.tabSize = 0;
    const Laid zero = Lay(u"\tx", none);
    EXPECT_EQ(zero.advances[0], 0.0f);
    EXPECT_EQ(zero.cursors[1].x, 0.0f);
}

TEST_F(TextLayoutTest, KerningCarriesAcrossSpacesTabsAndLineFeedsButNotAcrossAQuad)
{
    // Adding the pair by hand gives a known value of -3, whatever kerning the font file has.
    m_Font->GetImpl().kerningValues.push_back(KerningPair({uint16_t(u'A'), uint16_t(u'V')}, -3.0f));
    // The glyph's own left offset, without kerning.
    const Laid alone = Lay(u"V");
    // Every glyph has some offset between its cursor and its quad. Taking it from a lone 'V' lets
    // the loop subtract it and keep just the kerning.
    const float left = Left(alone, 0) - alone.cursors[0].x;
    struct Case
    {
        std::u16string text;
        bool rich;
        float kerning;
    };
    const Case cases[] = {{u"AV", false, -3.0f},         {u"A V", false, -3.0f}, {u"A\tV", false, -3.0f},
                          {u"A\nV", false, -3.0f},       {u"XV", false, 0.0f},
                          {u"A<quad width=1 height=1>V", true, 0.0f}};
    for (const Case& c : cases)
    {
        LayoutSettings s;
        s.richText = c.rich;
        const Laid laid = Lay(c.text, s);
        // 'V' is the last character in each case, so its index follows from the length even after
        // the quad's markup.
        const size_t v = c.text.size() - 1;
        EXPECT_EQ(Left(laid, v) - laid.cursors[v].x - left, c.kerning) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(TextLayoutTest, ALineBelowTheWrapHeightIsDroppedUnlessKeptOutOfBounds)
{
    LayoutSettings s;
    // Far less than the height of one line at 16 pixels, so even the first does not fit.
    s.wrapHeight = 2.0f;
    const Laid dropped = Lay(u"ab", s);
    EXPECT_FALSE(dropped.fits);
    EXPECT_TRUE(dropped.lines.empty());
    EXPECT_EQ(dropped.vertexCount, 0);
    // With no line laid out the rectangle keeps its starting bounds, so its emptiness shows as a
    // negative height, not as zero.
    EXPECT_EQ(dropped.rect.y, FLT_MAX);
    EXPECT_LT(dropped.rect.height, 0.0f);
    s.keepOutOfBounds = true;
    const Laid kept = Lay(u"ab", s);
    EXPECT_FALSE(kept.fits);
    EXPECT_EQ(kept.lines.size(), 1u);
    // Both letters and the end quad are written, 4 * (2 + 1), though fits still reports the
    // overflow.
    EXPECT_EQ(kept.vertexCount, 12);
}

TEST_F(TextLayoutTest, TextsBeyondTheCapKeep16382CharactersWithTheError)
{
    const std::u16string text(16383, u'a');
    LogCapture log;
    const Laid laid = Lay(text);
    EXPECT_EQ(log.Count("String too long for TextMeshGenerator. Cutting off characters."), 1);
    EXPECT_EQ(laid.characters, 16382);
    // The cap keeps vertex numbers within 16-bit indices: 16382 characters and the end quad make
    // 65532 vertices, the last being 65531.
    EXPECT_EQ(laid.vertexCount, 4 * 16383);
    // A text of exactly the cap's length loses nothing.
    const Laid under = Lay(std::u16string(16382, u'a'));
    EXPECT_EQ(under.characters, 16382);
}

TEST_F(TextLayoutTest, MaterialsBeyondEightWarnAndUseTheFirstAndMarkupTakesNoRoom)
{
    LayoutSettings s;
    s.richText = true;
    LogCapture log;
    const Laid laid = Lay(u"<material=9>x</material>", s);
    EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 1);
    EXPECT_EQ(laid.materials, 1);
    EXPECT_EQ(laid.indices[0].size(), 6u);
    // "<material=9>" is 12 characters long, so 'x' is character 12 and everything before it must
    // have no advance.
    for (size_t c = 0; c < 12; ++c)
        EXPECT_EQ(laid.advances[c], 0.0f) << c;
    EXPECT_TRUE(Collapsed(laid, 0));
    const Laid second = Lay(u"a<material=2>b</material>", s);
    // The count is the highest material used plus one, so material 1 is counted although nothing
    // draws with it.
    EXPECT_EQ(second.materials, 3);
    EXPECT_EQ(second.indices[0].size(), 6u);
    // The tag fills characters 1 to 12, which makes 'b' character 13 and its first vertex 4 * 13 =
    // 52.
    EXPECT_EQ(second.indices[2], (std::vector<uint16_t>{53, 54, 52, 54, 55, 52}));
}

TEST_F(TextLayoutTest, AQuadOfNoHeightIsNoWideAndAQuadsSizeIsTheFormatsSize)
{
    LayoutSettings s;
    s.richText = true;
    const Laid quad = Lay(u"<quad width=2 height=1>", s);
    // Two wide at 16 pixels is 32. The quad belongs to the first character of its tag.
    EXPECT_EQ(quad.advances[0], 32.0f);
    // Corner 0 is above corner 3 and y grows downwards, hence the minus sign for a height of 16.
    EXPECT_EQ(quad.vertices[0].position.y - quad.vertices[3].position.y, -16.0f);
    const Laid flat = Lay(u"<quad width=2 height=0>x", s);
    // A height of 0 takes away the advance as well, although the width is 2.
    EXPECT_EQ(flat.advances[0], 0.0f);
}

TEST_F(TextLayoutTest, AQuadsColourFollowsTheDeviceAndAGlyphsOnlyWithSwapOn)
{
    struct Case
    {
        bool deviceSwaps, colorSwap;
        bool glyphSwapped, quadSwapped;
    };
    // A glyph is swapped when both switches are on, a quad whenever the device swaps.
    const Case cases[] = {{false, false, false, false},
                          {false, true, false, false},
                          {true, false, false, true},
                          {true, true, true, true}};
    // Swapping exchanges red and blue and leaves green and alpha. All four values differ, so
    // another order would match neither colour.
    const ColorRGBA32 color(10, 20, 30, 40), swapped(30, 20, 10, 40);
    for (const Case& c : cases)
    {
        // The caps are shared state that the layout consults, so they are set before Lay.
        GetGraphicsCaps().usesSwappedVertexColors = c.deviceSwaps;
        LayoutSettings s;
        s.richText = true;
        s.colorSwap = c.colorSwap;
        s.color = color;
        const Laid laid = Lay(u"x<quad width=1 height=1>", s);
        EXPECT_EQ(laid.vertices[0].color == swapped, c.glyphSwapped) << c.deviceSwaps << c.colorSwap;
        EXPECT_EQ(laid.vertices[0].color == color, !c.glyphSwapped);
        // Vertex 4 is the first corner of character 1, where the quad's tag begins.
        EXPECT_EQ(laid.vertices[4].color == swapped, c.quadSwapped) << c.deviceSwaps << c.colorSwap;
    }
}
} // namespace

namespace
{
TEST_F(TextLayoutTest, PixelsPerUnitThatAreNoPositiveNumberLayOutAsOne)
{
    const std::u16string text = u"ab c";
    // Builds the layout itself, since Lay passes a fixed 1 for the pixels per unit, and returns
    // the right edge of 'c', character 3.
    auto rightEdge = [&](float pixelsPerUnit)
    {
        dynamic_array<UIVertex> vertices(kMemTempAlloc);
        vertices.resize_initialized(4 * (text.size() + 1));
        TextLayout layout(text.data(), uint32_t(text.size()), *m_Font, ColorRGBA32(255, 255, 255, 255), 0, 1.0f,
                          Vector2f(FLT_MAX, FLT_MAX), false, 0, 1.0f, 0, 4, true, pixelsPerUnit, 1.0f, false, false,
                          false, vertices);
        layout.Prepare();
        layout.Run(nullptr);
        return vertices[4 * 3 + 1].position.x;
    };
    const float one = rightEdge(1.0f);
    // Without this, edges that all collapsed to 0 would compare equal and the loop would prove
    // nothing.
    EXPECT_GT(one, 0.0f);
    // NaN fails every ordered comparison and infinity passes "greater than 0", so each needs its
    // own case beside zero and a negative number. A NaN that reached the positions would fail
    // here, as it equals nothing.
    for (float odd : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -2.0f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(rightEdge(odd), one) << odd;
}
} // namespace
