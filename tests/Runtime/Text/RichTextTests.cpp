// Rich-text markup: the tag records a text parses into (starts, lengths,
// flags, values), the texts whose markup stays plain, and the format stack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Text/RichText.h"

namespace
{
struct Expected
{
    int32_t start;
    int32_t length;
    uint32_t flags;
};

std::vector<Expected> Parse(const std::u16string& text, dynamic_array<RichTextTag>& tags)
{
    ParseRichTextTags(text.data(), int32_t(text.size()), tags);
    std::vector<Expected> out;
    for (const RichTextTag& tag : tags)
        out.push_back({tag.start, tag.length, tag.flags});
    return out;
}

bool operator==(const Expected& a, const Expected& b)
{
    return a.start == b.start && a.length == b.length && a.flags == b.flags;
}

void PrintTo(const Expected& e, std::ostream* os)
{
    *os << "{" << e.start << ", " << e.length << ", 0x" << std::hex << e.flags << std::dec << "}";
}

constexpr uint32_t kClose = kRichTextClosing;

TEST(RichText, TextsParseIntoTheirTagRecordsOrStayPlain)
{
    struct Case
    {
        const char16_t* text;
        std::vector<Expected> tags;
    };
    const Case cases[] = {
        // A "b" closed two characters later.
        {u"<b>ab</b>", {{0, 3, kRichTextBold}, {5, 4, kRichTextBold | kClose}}},
        // Unclosed, crossed, or a closing tag alone: no markup.
        {u"<b>ab", {}},
        {u"<color=red>a<b>b</color>c</b>", {}},
        {u"ab</b>", {}},
        // Upper-case names.
        {u"<B>x</B><COLOR=RED>y</COLOR>",
         {{0, 3, kRichTextBold},
          {4, 4, kRichTextBold | kClose},
          {8, 11, kRichTextColor},
          {20, 8, kRichTextColor | kClose}}},
        // The quad's attribute names outside a quad, a closing quad alone.
        {u"<b>a</b><x=1>", {}},
        {u"<b>a</b><width=2>", {}},
        {u"<y>", {}},
        {u"<height=1>", {}},
        {u"</quad>", {}},
        // With '=' a "b" takes "<b=" only; the value and '>' stay text.
        {u"<b=1>a</b>", {{0, 3, kRichTextBold}, {6, 4, kRichTextBold | kClose}}},
        // A quad is open and closed at once; attributes add their bits.
        {u"<quad width=2 height=1>", {{0, 23, kRichTextQuad}, {0, 0, kRichTextQuad | kClose}}},
        {u"<quad size=8 color=red>",
         {{0, 23, kRichTextQuad | kRichTextSize | kRichTextColor},
          {0, 0, kRichTextQuad | kRichTextSize | kRichTextColor | kClose}}},
        // A colour tag is closed only by a colour tag.
        {u"<color=red>a</b>", {}},
        // An unknown name, a '<' at the end and a name cut by the end are text.
        {u"<bold>a<", {}},
        {u"<i", {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<RichTextTag> tags(kMemTempAlloc);
        EXPECT_EQ(Parse(c.text, tags), c.tags)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(RichText, ValuesAreReadUnquotedAndAnUnendedValueRunsOnePastTheText)
{
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    // A quoted '#' colour of 8 digits, then size and material values.
    const std::u16string text = u"<color='#10203040'>a<size=20>b<material=3>c</material></size></color>";
    ParseRichTextTags(text.data(), int32_t(text.size()), tags);
    ASSERT_EQ(tags.size(), 6u);
    EXPECT_EQ(tags[0].color, ColorRGBA32(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(tags[0].length, 19);
    EXPECT_EQ(tags[1].size, 20);
    EXPECT_EQ(tags[2].material, 3);
    // A colour that does not parse is white.
    const std::u16string bad = u"<color=nocolour>a</color>";
    ParseRichTextTags(bad.data(), int32_t(bad.size()), tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].color, ColorRGBA32(255, 255, 255, 255));
    // The quad's rectangle.
    const std::u16string quad = u"<quad x=0.5 y=0.25 width=2 height=1 material=1>";
    ParseRichTextTags(quad.data(), int32_t(quad.size()), tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].x, 0.5f);
    EXPECT_EQ(tags[0].y, 0.25f);
    EXPECT_EQ(tags[0].width, 2.0f);
    EXPECT_EQ(tags[0].height, 1.0f);
    EXPECT_EQ(tags[0].material, 1);
    // A value with no '>': the position ends on the text's end.
    const std::u16string open = u"<color=red";
    int32_t position = 6;
    EXPECT_EQ(ReadRichTextValue(open.data(), int32_t(open.size()), position, false), CoreString("red"));
    EXPECT_EQ(position, int32_t(open.size()));
    const std::u16string unended = u"<quad size=5";
    ParseRichTextTags(unended.data(), int32_t(unended.size()), tags);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].length, int32_t(unended.size()) + 1);
}

TEST(RichText, NamesAndAttributesMatchOnTheLowByteWithoutCase)
{
    const std::u16string text = u"<\u0142>";
    int32_t position = 0;
    bool closing = false;
    // 0x142's low byte is 'B'.
    EXPECT_EQ(ParseRichTextTagName(text.data(), int32_t(text.size()), position, closing), kRichTextKindBold);
    EXPECT_EQ(position, 2);
    const std::u16string words = u"xwidth=3";
    position = 1;
    EXPECT_EQ(MatchRichTextAttribute(words.data(), int32_t(words.size()), position), kRichTextKindWidth);
    EXPECT_EQ(position, 6);
    position = 0;
    EXPECT_EQ(MatchRichTextAttribute(words.data(), int32_t(words.size()), position), -1);
    EXPECT_EQ(position, 0);
}

TEST(RichText, TagsPushAndPopTheFormatStackButNeverItsFirstEntry)
{
    dynamic_array<TextFormat> stack(kMemTempAlloc);
    TextFormat base;
    base.size = 16;
    stack.push_back(base);
    const std::u16string text = u"<b><i><color=#ff0000><size=30>a</size></color></i></b></b>";
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    ParseRichTextTags(text.data(), int32_t(text.size()), tags);
    ASSERT_TRUE(tags.empty());
    const std::u16string nested = u"<b><i><color=#ff0000><size=30>a</size></color></i></b>";
    ParseRichTextTags(nested.data(), int32_t(nested.size()), tags);
    ASSERT_EQ(tags.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        ApplyRichTextTag(tags[i], stack);
    ASSERT_EQ(stack.size(), 5u);
    EXPECT_EQ(stack.back().style, uint32_t(kRichTextBold | kRichTextItalic));
    EXPECT_EQ(stack.back().color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(stack.back().size, 30);
    for (size_t i = 4; i < 8; ++i)
        ApplyRichTextTag(tags[i], stack);
    ApplyRichTextTag(tags[7], stack);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].size, 16);
}
} // namespace
