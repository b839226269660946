// Text mesh generators and their cache over a dynamic DejaVu Sans on the
// recording device: reuse and the five-frame trim, what tells two settings
// apart, the normalisations, the static-font warning, the cursor queries and
// the mesh a generator builds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
// Looks generators up through the cache and checks when two lookups share one, when a trim drops
// it, and what its cursor queries and mesh return. Each test fills a TextMeshSettings from the
// fixture's 16-size font and passes it to GetTextMeshGenerator. The settings hold a bare pointer
// into m_Text, so the next Settings call invalidates those made before it.
class TextMeshGeneratorTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_Font = MakeFont(16);
    }
    TextMeshSettings Settings(const std::u16string& text)
    {
        m_Text = text;
        TextMeshSettings s;
        s.text = m_Text.data();
        s.length = uint32_t(m_Text.size());
        s.font = m_Font;
        return s;
    }

    Font* m_Font = nullptr;
    std::u16string m_Text;
};

TEST_F(TextMeshGeneratorTest, TheSameSettingsReuseAGeneratorUntilFiveFramesPassWithoutALookup)
{
    m_Time->SetFrameCount(10);
    TextMeshGenerator* first = GetTextMeshGenerator(Settings(u"hello"));
    ASSERT_NE(first, nullptr);
    m_Time->SetFrameCount(11);
    TrimTextMeshGeneratorCache();
    // This lookup moves the last use from frame 10 to 11; without it the trim at 16 would find the
    // generator six frames old.
    EXPECT_EQ(GetTextMeshGenerator(Settings(u"hello")), first);
    // Last returned at frame 11: still there at 16, gone at 17.
    m_Time->SetFrameCount(16);
    TrimTextMeshGeneratorCache();
    EXPECT_EQ(GetTextMeshGeneratorCount(), 1);
    // Restarts the count at 16, so the trim at 22 sees six frames without a lookup and drops it.
    EXPECT_EQ(GetTextMeshGenerator(Settings(u"hello")), first);
    m_Time->SetFrameCount(22);
    TrimTextMeshGeneratorCache();
    EXPECT_EQ(GetTextMeshGeneratorCount(), 0);
    // Only checked against null: the new generator may be given the freed one's address, so
    // comparing it with first would prove nothing.
    EXPECT_NE(GetTextMeshGenerator(Settings(u"hello")), nullptr);
    EXPECT_EQ(GetTextMeshGeneratorCount(), 1);
}

TEST_F(TextMeshGeneratorTest, AlphaTellsGeneratorsApartAnyAnchorMatchesAndTheAnchorsColumnIsStored)
{
    TextMeshSettings s = Settings(u"abc");
    s.anchor = 5;
    // Not one of the columns 0 to 2, so the anchor's is taken: anchors run three to a row, and 5 %
    // 3 = 2.
    s.alignment = 3;
    TextMeshGenerator* made = GetTextMeshGenerator(s);
    // Stored as alignment 2 (anchor 5's column).
    TextMeshSettings right = s;
    right.alignment = 2;
    EXPECT_EQ(GetTextMeshGenerator(right), made);
    TextMeshSettings any = s;
    // One past the last anchor, 8. It matches whatever anchor is stored, and here alignment 0 does
    // not stop the match with the stored 2.
    any.anchor = 9;
    any.alignment = 0;
    EXPECT_EQ(GetTextMeshGenerator(any), made);
    TextMeshSettings faded = s;
    faded.color.a = 254;
    EXPECT_NE(GetTextMeshGenerator(faded), made);
    TextMeshSettings other = s;
    other.wrapWidth = 100.0f;
    EXPECT_NE(GetTextMeshGenerator(other), made);
    // The first three lookups share one generator; the faded and the wrapped one add two.
    EXPECT_EQ(GetTextMeshGeneratorCount(), 3);
}

TEST_F(TextMeshGeneratorTest, AStaticFontWarnsOnceAboutASizeAndLaysOutAtItsOwn)
{
    const std::u16string text = u"abc";
    // Must come before convertCase is cleared: the glyphs are rasterised while the font is still
    // dynamic, and the static layout then finds them.
    ASSERT_TRUE(m_Font->RequestCharacters(text.data(), uint32_t(text.size()), 16, 1.0f, 0));
    m_Font->GetImpl().convertCase = 0;
    TextMeshSettings s = Settings(text);
    s.fontSize = 20;
    LogCapture log;
    TextMeshGenerator* sized = GetTextMeshGenerator(s);
    EXPECT_EQ(GetTextMeshGenerator(s), sized);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    // Laid out at the font's own size: the same generator as no size.
    EXPECT_EQ(GetTextMeshGenerator(Settings(text)), sized);
    EXPECT_GT(sized->GetRect().width, 0.0f);
}

TEST_F(TextMeshGeneratorTest, CursorQueriesClampToTheLineAndTheCharacterCap)
{
    // Five characters give six positions: 2 is the end of the first line, before the newline, and
    // 3 the start of the second.
    TextMeshGenerator* g = GetTextMeshGenerator(Settings(u"ab\ncd"));
    const Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
    const dynamic_array<Vector2f>& p = g->GetCursorPositions();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(g->GetCursorIndex(rect, Vector2f(-100.0f, p[3].y + 1.0f)), 3) << "left of the second line";
    EXPECT_EQ(g->GetCursorIndex(rect, Vector2f(10000.0f, p[0].y + 1.0f)), 2) << "right of the first line";
    EXPECT_EQ(g->GetCursorIndex(rect, Vector2f(p[1].x + 0.5f, p[0].y + 1.0f)), 1);
    EXPECT_EQ(g->GetCursorPosition(rect, 99).x, p[5].x);
    EXPECT_EQ(g->GetCursorPosition(rect, -4).x, p[0].x);

    // Index 16383 would lie after the last letter, but queries stop at 16382, so both give the
    // same point.
    TextMeshGenerator* longest = GetTextMeshGenerator(Settings(std::u16string(16383, u'i')));
    const Vector2f last = longest->GetCursorPosition(rect, 16383);
    EXPECT_EQ(last.x, longest->GetCursorPosition(rect, 16382).x);
    EXPECT_EQ(last.y, longest->GetCursorPosition(rect, 16382).y);
}

TEST_F(TextMeshGeneratorTest, TheMeshIsHiddenOneSubmeshPerMaterialAndColoursFollowTheDevice)
{
    for (bool swaps : {false, true})
    {
        GetGraphicsCaps().usesSwappedVertexColors = swaps;
        TextMeshSettings s = Settings(u"x<material=1>y</material>");
        s.color = ColorRGBA32(10, 20, 30, 255);
        // Keeps the second pass from being handed the first pass's generator, whose mesh already
        // has its colours in the other order.
        s.pixelsPerUnit = swaps ? 2.0f : 1.0f;
        TextMeshGenerator* g = GetTextMeshGenerator(s);
        Mesh* mesh = g->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetHideFlags(), 61u);
        EXPECT_NE(mesh->GetFlags() & kMeshBufferFlag, 0u);
        EXPECT_EQ((mesh->GetFlags() & kMeshColorsSwizzled) != 0, swaps);
        // The 25 characters, tags included, take a quad each, plus one extra: 26 quads.
        EXPECT_EQ(mesh->GetVertexCount(), 4u * 26u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 2u);
        // The stored bytes are in the device's order.
        const StridedPointer color = mesh->GetVertexData().GetChannelDataPointer(kVertexChannelColor);
        ASSERT_NE(color.address, nullptr);
        ColorRGBA32 stored;
        std::memcpy(&stored, color.address, sizeof(stored));
        EXPECT_EQ(stored == ColorRGBA32(30, 20, 10, 255), swaps);
        // The bounds are the text rectangle's.
        const Rectf& r = g->GetRect();
        EXPECT_EQ(mesh->GetBounds().m_Extent.x, r.width / 2.0f);
        // An exact comparison, so the midpoint is taken from the two edges; y + height / 2 could
        // round differently.
        EXPECT_EQ(mesh->GetBounds().m_Center.y, (r.y + (r.y + r.height)) / 2.0f);
    }
    TextMeshGenerator* empty = GetTextMeshGenerator(Settings(u""));
    // With no characters only the extra quad is left.
    EXPECT_EQ(empty->GetMesh()->GetVertexCount(), 4u);
    EXPECT_EQ(empty->GetCursorPositions().size(), 1u);
    EXPECT_GT(empty->GetRect().height, 0.0f);
}
} // namespace
