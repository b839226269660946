/*
 * Checks how a style picks its state, measures and places its content and draws its text, and how
 * buttons and toggles built on it answer the mouse and the keyboard. FakeTextModule stands in for
 * real text rendering with fixed glyph sizes, so the expected numbers can be worked out by hand,
 * and it keeps the last request so a test can see what was laid out. Tests that need text install
 * it themselves; the others run without a text module. The control tests send one event per pass
 * and rely on the hot and keyboard controls staying in the GUI state between passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

namespace
{
// Lets a failed comparison print a readable rect. The casts cut fractions off, so 56.9 would also
// read as 56.
std::string Str(const Rectf& r)
{
    return std::to_string(int(r.x)) + " " + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) + " " +
           std::to_string(int(r.height));
}

// Fixed glyph metrics: every character 10 wide, a line 12 high; the "font"
// is any object, its size 20.
class FakeTextModule : public TextRenderingModuleInterface
{
public:
    // Keeps the request for the tests to look at and returns the module itself as the generator
    // handle. The size depends on the length alone: ten characters give 100 by 12, whatever width
    // was asked for.
    void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo& info) override
    {
        last = request;
        info.width = 10.0f * float(request.length);
        info.height = 12.0f;
        info.alignment = request.alignment;
        return this;
    }
    // Characters 10 apart from the rect's corner.
    Vector2f GetCursorPosition(void*, const Rectf& rect, int32_t index) override
    {
        return Vector2f(rect.x + 10.0f * float(index), rect.y);
    }
    // The reverse of GetCursorPosition, with the fraction cut off: 35 to the right of the corner
    // is index 3. The y is ignored.
    int32_t GetCursorIndex(void*, const Rectf& rect, const Vector2f& position) override
    {
        return int32_t((position.x - rect.x) / 10.0f);
    }
    void ClearTextMeshGeneratorCache() override {}
    // Six characters in a width of 35 give min(6, 3), which is 3.
    int32_t CountCharactersFittingWidth(Object*, const char16_t*, uint32_t length, float width, int32_t, int32_t) override
    {
        return std::min(int32_t(length), int32_t(width / 10.0f));
    }
    void DrawGenerator(void*) override { ++draws; }
    float GetFontLineSpacing(Object*) override { return 12.0f; }
    // The size that a style's fontSize is measured against when the line height is scaled.
    int32_t GetFontSize(Object*) override { return 20; }
    Texture* GetFontTexture(Object*) override { return nullptr; }

    // Reset to an empty request by a test that wants to prove no text was laid out.
    TextGeneratorRequest last;
    int32_t draws = 0;
};

class GUIStyleTest : public texturetest::TextureFixture
{
protected:
    void SetUp() override
    {
        texturetest::TextureFixture::SetUp();
        // Creates the GUI state that the next line writes to. Repaint is the event type a test
        // gets unless it sets another.
        CreateGuiManager();
        GetImmediateGuiState().event->type = kGuiRepaint;
    }
    void TearDown() override
    {
        // The module is a member of this fixture, so the global pointer to it must be dropped
        // before the fixture goes.
        SetTextRenderingModuleInterface(nullptr);
        SetDefaultFont(nullptr);
        DestroyGuiManager();
        texturetest::TextureFixture::TearDown();
    }
    // Also serves as a font in these tests, since the fake module never looks at the font object.
    Texture2D* Image(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0u));
        return texture;
    }
    // A style whose states listed by index have a background.
    GUIStyle WithBackgrounds(std::initializer_list<int32_t> states)
    {
        GUIStyle style;
        Texture2D* background = Image(2, 2);
        for (int32_t index : states)
            style.states[index].background = PPtr<Object>(background);
        return style;
    }
    static GuiContent Text(const char16_t* text)
    {
        GuiContent content;
        content.text = text;
        return content;
    }
    // Not installed by SetUp; a test that wants text passes it to SetTextRenderingModuleInterface.
    FakeTextModule text;
};

// The state indices: normal 0, hover 1, active 2, focused 3, then the "on"
// states 4..7.
TEST_F(GUIStyleTest, TheStateFollowsHoverFocusActiveOnAndTheDisabledGUI)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int32_t> backgrounds;
        bool hover, active, on, focus, enabled;
        int32_t expected;
    };
    // A state without a background is passed over: hover with just state 0 gives 0, and focus
    // without state 3 gives 1. The on states lie 4 higher, so on with hover gives 5. A disabled
    // GUI ignores hover and active and gives 0, or 4 when on, unless state 4 has no background.
    const Case cases[] = {
        {"plain", {0, 1, 2, 3}, false, false, false, false, true, 0},
        {"hover", {0, 1}, true, false, false, false, true, 1},
        {"hover without its background", {0}, true, false, false, false, true, 0},
        {"focus shows hover without a focused background", {0, 1}, false, false, false, true, true, 1},
        {"focus", {0, 1, 3}, true, false, false, true, true, 3},
        {"active needs hover", {0, 2}, false, true, false, false, true, 0},
        {"active", {0, 1, 2}, true, true, false, false, true, 2},
        {"disabled", {0, 1, 2}, true, true, false, false, false, 0},
        {"on", {0, 4}, false, false, true, false, true, 4},
        {"on hover", {0, 4, 5}, true, false, true, false, true, 5},
        {"disabled on draws on normal", {0, 4, 5}, true, false, true, false, false, 4},
        {"disabled on without on normal draws normal", {0, 5}, true, false, true, false, false, 0},
    };
    ImmediateGuiState& state = GetImmediateGuiState();
    for (const Case& c : cases)
    {
        const GUIStyle style = WithBackgrounds(c.backgrounds);
        state.enabled = c.enabled;
        EXPECT_EQ(GetStyleStateIndex(style, state, c.hover, c.active, c.on, c.focus), c.expected) << c.name;
    }
    // The loop ends on a disabled case, so the flag is put back.
    state.enabled = true;
}

TEST_F(GUIStyleTest, RectanglesRoundTheirCornersAndFixedSizesWin)
{
    GUIStyle style;
    // The edges are rounded, not the size. Left 10.4 and right 110.6 become 10 and 111, so the
    // width is 101 although 100.2 went in; top 20.6 and bottom 51.1 become 21 and 51, a height of
    // 30.
    const Rectf drawn = RoundStyleRect(style, Rectf(10.4f, 20.6f, 100.2f, 30.5f));
    EXPECT_EQ(Str(drawn), "10 21 101 30");
    // Replaces the rounded width of 101; the height is not fixed and stays 30.
    style.fixedWidth = 40.0f;
    EXPECT_EQ(Str(RoundStyleRect(style, Rectf(10.4f, 20.6f, 100.2f, 30.5f))), "10 21 40 30");
}

TEST_F(GUIStyleTest, ContentRectsPlaceAndScaleTheImageBesideTheText)
{
    // Image left, middle centre: a 64 x 64 image shrinks to the 38-high
    // content rect; the text follows one pixel after it.
    const GuiContentRects left = CalcContentRects(Rectf(0.0f, 0.0f, 200.0f, 38.0f), Vector2f(64.0f, 64.0f),
                                                  Vector2f(50.0f, 12.0f), 0, 4, Vector2f(0.0f, 0.0f));
    // Image and text are 38 + 50 = 88 wide, which leaves 112 of the 200, half of it on the left:
    // 56. The text starts at 56 + 38 + 1 = 95 and is centred in height at (38 - 12) / 2 = 13.
    EXPECT_EQ(Str(left.image), "56 0 38 38");
    EXPECT_EQ(Str(left.text), "95 13 50 12");
    // The pixel between image and text is not part of the reported size.
    EXPECT_EQ(left.size, Vector2f(88.0f, 38.0f));
    // Image above, upper left, offset by the content offset.
    const GuiContentRects above = CalcContentRects(Rectf(10.0f, 20.0f, 100.0f, 100.0f), Vector2f(16.0f, 16.0f),
                                                   Vector2f(40.0f, 12.0f), 1, 0, Vector2f(3.0f, 4.0f));
    // The block is as wide as the text, 40, and the image is centred in it: 10 + 3 + (40 - 16) / 2
    // = 25. Its top is 20 + 4 = 24, and the text follows directly below at 24 + 16 = 40.
    EXPECT_EQ(Str(above.image), "25 24 16 16");
    EXPECT_EQ(Str(above.text), "13 40 40 12");
    // An unknown image position places nothing.
    const GuiContentRects unknown = CalcContentRects(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(4.0f, 4.0f),
                                                     Vector2f(4.0f, 4.0f), 9, 0, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(unknown.size, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(unknown.image.width, 0.0f);
}

TEST_F(GUIStyleTest, SizesAddPaddingsAndFitTheImageToTheConstraints)
{
    SetTextRenderingModuleInterface(&text);
    // A line height needs a font, and this texture acts as one.
    SetDefaultFont(Image(1, 1));
    GUIStyle style;
    style.padding = RectOffset{1, 2, 3, 4};
    // Empty content: the paddings and one line.
    EXPECT_EQ(CalcStyleSize(style, GuiContent()), Vector2f(3.0f, 7.0f + 12.0f));
    // A 64 x 64 image left of 100-wide text within 120: the image gets 20.
    GuiContent content = Text(u"0123456789");
    content.image = Image(64, 64)->GetInstanceID();
    // The text takes 100 of the 120, so the square image shrinks to 20 by 20. That is taller than
    // the 12-high line and sets the height, to which the paddings 3 + 4 are added.
    EXPECT_EQ(CalcStyleSize(style, content, 120.0f, 0.0f), Vector2f(3.0f + 120.0f, 7.0f + 20.0f));
    style.fixedWidth = 50.0f;
    style.fixedHeight = 9.0f;
    // Fixed sizes are the whole result; neither content nor paddings are added to them.
    EXPECT_EQ(CalcStyleSize(style, content), Vector2f(50.0f, 9.0f));
    // Zero means not fixed, so the sizes are measured again from here on.
    style.fixedWidth = style.fixedHeight = 0.0f;
    // Height: the image beside the text; min and max widths with wrapping.
    EXPECT_EQ(CalcStyleHeight(style, content, 80.0f), 3.0f + 64.0f + 4.0f);
    style.wordWrap = true;
    float minWidth = 0.0f, maxWidth = 0.0f;
    ASSERT_TRUE(CalcStyleMinMaxWidth(style, content, minWidth, maxWidth));
    // The text counts for 32 in the minimum and for its full 100 in the maximum. The image's 64
    // and the side paddings 1 + 2 are in both, giving 99 and 167.
    EXPECT_EQ(minWidth, 32.0f + 64.0f + 3.0f);
    EXPECT_EQ(maxWidth, 100.0f + 64.0f + 3.0f);
}

TEST_F(GUIStyleTest, SizesOfNegativePaddingsOrNaNFixedSizesReadZero)
{
    GUIStyle style;
    // The paddings add up to -20 in each direction, and a size must not come out negative.
    style.padding = RectOffset{-10, -10, -10, -10};
    EXPECT_EQ(CalcStyleSize(style, GuiContent()), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(CalcStyleHeight(style, GuiContent(), 10.0f), 0.0f);
    // NaN compares false with everything, so a plain range check can let it through. Here it must
    // read as zero, as must the infinite height.
    style.fixedWidth = std::numeric_limits<float>::quiet_NaN();
    style.fixedHeight = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CalcStyleSize(style, GuiContent()), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(CalcStyleHeight(style, GuiContent(), 10.0f), 0.0f);
}

TEST_F(GUIStyleTest, WithoutATextModuleTextMeasuresNothingAndHasNoLineHeight)
{
    GUIStyle style;
    style.padding = RectOffset{1, 2, 3, 4};
    // With no module the nine characters add nothing, and neither does a line height; the paddings
    // 1 + 2 and 3 + 4 remain.
    EXPECT_EQ(CalcStyleSize(style, Text(u"wide text")), Vector2f(3.0f, 7.0f));
    EXPECT_EQ(GetStyleLineHeight(style), 0.0f);
    // Values that no measurement would give, to show that a failed call leaves its outputs
    // untouched.
    float minWidth = -1.0f, maxWidth = -1.0f;
    EXPECT_FALSE(CalcStyleMinMaxWidth(style, Text(u"x"), minWidth, maxWidth));
    EXPECT_EQ(minWidth, -1.0f);
}

TEST_F(GUIStyleTest, LineHeightScalesByTheFontSizeUpTo500)
{
    SetTextRenderingModuleInterface(&text);
    GUIStyle style;
    Texture2D* font = Image(1, 1);
    SetDefaultFont(font);
    EXPECT_EQ(GetStyleLineHeight(style), 12.0f);
    style.fontSize = 40;
    // 12 * 40 / 20: the font's own line height scaled by the style's size over the font's.
    EXPECT_EQ(GetStyleLineHeight(style), 24.0f);
    style.fontSize = 1000;
    // A size of 1000 counts as 500, giving 300 instead of 600.
    EXPECT_EQ(GetStyleLineHeight(style), 12.0f * 500.0f / 20.0f);
    // The style's own font, then the default font, are what the text uses.
    GUIStyle own;
    Texture2D* ownFont = Image(1, 1);
    own.font = PPtr<Object>(ownFont);
    EXPECT_EQ(GetEffectiveFont(own), ownFont);
    EXPECT_EQ(GetEffectiveFont(style), font);
}

TEST_F(GUIStyleTest, CursorPositionsCountFromThePaddedRectAndTheOffsets)
{
    GUIStyle style;
    style.padding = RectOffset{5, 5, 2, 2};
    style.contentOffset = Vector2f(1.0f, 1.0f);
    style.clipOffset = Vector2f(2.0f, 0.0f);
    const Rectf rect(100.0f, 50.0f, 200.0f, 20.0f);
    const GuiContent content = Text(u"abcdef");
    // Asked before the module is installed: the position is zero, not the corner of the rect.
    EXPECT_EQ(GetStyleCursorPixelPosition(style, rect, content, 3), Vector2f(0.0f, 0.0f)) << "no text module";
    EXPECT_EQ(GetStyleCharactersFittingWidth(style, u"abcdef", 45.0f), 0);
    SetTextRenderingModuleInterface(&text);
    // Across: 100 plus the left padding 5, three characters of 10, and the two offsets 1 + 2,
    // which makes 138. Down: 50 plus the top padding 2 and the content offset 1, which makes 53.
    EXPECT_EQ(GetStyleCursorPixelPosition(style, rect, content, 3), Vector2f(105.0f + 30.0f + 3.0f, 53.0f));
    // The same point taken back to its index, so both directions must agree on paddings and
    // offsets.
    EXPECT_EQ(GetStyleCursorStringIndex(style, rect, content, Vector2f(138.0f, 53.0f)), 3);
    // The width less the paddings: 35 fits three characters.
    EXPECT_EQ(GetStyleCharactersFittingWidth(style, u"abcdef", 45.0f), 3);
}

TEST_F(GUIStyleTest, ARectAboveOrBelowTheVisibleRectIsCulledBeforeAnyText)
{
    SetTextRenderingModuleInterface(&text);
    ImmediateGuiState& state = GetImmediateGuiState();
    // DrawStyle culls against the visible rect of the clip state, so it is called between
    // BeginOnGUI and EndOnGUI.
    state.clip.BeginOnGUI(*state.event, 1.0f);
    GUIStyle style;
    DrawStyle(style, Rectf(0.0f, 0.0f, 50.0f, 20.0f), Text(u"xyz"), false, false, false, false);
    EXPECT_EQ(text.last.length, 3u) << "a visible rect lays its text out";
    EXPECT_EQ(text.last.pixelScale, 1.0f);
    // Wipes the record of the first draw, so a length of 0 below can only mean that no text was
    // requested.
    text.last = TextGeneratorRequest();
    DrawStyle(style, Rectf(0.0f, 50000.0f, 50.0f, 20.0f), Text(u"x"), false, false, false, false);
    EXPECT_EQ(text.last.length, 0u);
    state.clip.EndOnGUI(*state.event);
}

TEST_F(GUIStyleTest, TextColourChannelsBecomeBytesWithNaNAsZero)
{
    SetTextRenderingModuleInterface(&text);
    ImmediateGuiState& state = GetImmediateGuiState();
    state.clip.BeginOnGUI(*state.event, 1.0f);
    GUIStyle style;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // State 0 is the one drawn when all four flags are false. One channel per case: NaN gives 0,
    // 0.5 is 127.5 and rounds to 128, 2 is held at 255 and -1 at 0. Converting a float outside the
    // range of the target integer is undefined in C++, so the limits have to come first.
    style.states[0].textColor = ColorRGBAf(nan, 0.5f, 2.0f, -1.0f);
    DrawStyle(style, Rectf(0.0f, 0.0f, 50.0f, 20.0f), Text(u"xyz"), false, false, false, false);
    // Stops here if nothing was laid out, since the colours below would then be those of an empty
    // request.
    ASSERT_EQ(text.last.length, 3u);
    EXPECT_EQ(int(text.last.color[0]), 0);
    EXPECT_EQ(int(text.last.color[1]), 128);
    EXPECT_EQ(int(text.last.color[2]), 255);
    EXPECT_EQ(int(text.last.color[3]), 0);
    state.clip.EndOnGUI(*state.event);
}

// Controls: the press captures the hot control, the release inside triggers.
class GUIControlsTest : public GUIStyleTest
{
protected:
    // Runs one whole GUI pass with a single event and returns whether the button triggered. The
    // event is new each time, but the hot control, the keyboard control and the changed flag stay
    // in the state, so several calls in a row make up a click.
    bool Button(int32_t type, float x, float y, uint16_t character = 0)
    {
        ImmediateGuiState& state = GetImmediateGuiState();
        *state.event = GuiEventRecord();
        state.event->type = type;
        state.event->mousePosition = Vector2f(x, y);
        state.event->character = character;
        state.clip.BeginOnGUI(*state.event, 1.0f);
        state.currentIdList = &ids;
        ids.Reset();
        const bool result = DoButton(kRect, GuiContent(), style);
        state.currentIdList = nullptr;
        state.clip.EndOnGUI(*state.event);
        // Tells afterwards whether the button took the event: kGuiUsed if it did, the type that
        // was sent if not.
        lastType = state.event->type;
        return result;
    }
    // Covers x from 10 to 60 and y from 10 to 30, so 20, 20 is inside and 100, 20 is outside.
    const Rectf kRect = Rectf(10.0f, 10.0f, 50.0f, 20.0f);
    GUIStyle style;
    // Lives as long as the fixture so that the button keeps its id between calls. With a new id on
    // the release, the button would not recognise itself as the hot control.
    GuiControlIdList ids;
    int32_t lastType = 0;
};

TEST_F(GUIControlsTest, AButtonTriggersOnAReleaseInsideAfterAPressInside)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    EXPECT_FALSE(Button(kGuiMouseDown, 20.0f, 20.0f));
    EXPECT_EQ(lastType, kGuiUsed);
    EXPECT_NE(state.shared->hotControl, 0);
    // While the button is hot it uses drags outside its rect too.
    EXPECT_FALSE(Button(kGuiMouseDrag, 100.0f, 20.0f));
    EXPECT_EQ(lastType, kGuiUsed);
    // Letting go outside still uses the event and frees the hot control, but neither triggers nor
    // marks the GUI as changed.
    EXPECT_FALSE(Button(kGuiMouseUp, 100.0f, 20.0f)) << "released outside";
    EXPECT_EQ(lastType, kGuiUsed);
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.shared->hotControl, 0);

    EXPECT_FALSE(Button(kGuiMouseDown, 100.0f, 20.0f)) << "pressed outside";
    EXPECT_EQ(lastType, kGuiMouseDown);
    // The press missed, so no control is hot and the release passes through unused.
    EXPECT_FALSE(Button(kGuiMouseUp, 20.0f, 20.0f)) << "released inside, not hot";
    EXPECT_EQ(lastType, kGuiMouseUp);

    EXPECT_FALSE(Button(kGuiMouseDown, 20.0f, 20.0f));
    EXPECT_TRUE(Button(kGuiMouseUp, 20.0f, 20.0f));
    EXPECT_TRUE(state.changed);
}

TEST_F(GUIControlsTest, SpaceTriggersAFocusedButtonButTabNeverFocusesOne)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    // A pass that makes the button's id, which is then read from the list; the test needs it to
    // set the focus by hand.
    Button(kGuiRepaint, 0.0f, 0.0f);
    const int32_t id = ids.entries.empty() ? 0 : ids.entries.front().id;
    ASSERT_NE(id, 0);
    // Character 32 is the space.
    EXPECT_FALSE(Button(kGuiKeyDown, 0.0f, 0.0f, 32)) << "not focused";
    state.keyboardControl = id;
    EXPECT_TRUE(Button(kGuiKeyDown, 0.0f, 0.0f, 32));
    EXPECT_EQ(lastType, kGuiUsed);
    GuiControlIdList* lists[] = {&ids};
    // Space works on a button whose id was set as the keyboard control directly, but the list
    // offers no control for Tab to stop at.
    EXPECT_EQ(NextKeyboardControl(lists, 1, true), 0) << "the button's id is not keyboard-focusable";
    // A disabled GUI ignores the press.
    state.keyboardControl = 0;
    state.enabled = false;
    EXPECT_FALSE(Button(kGuiMouseDown, 20.0f, 20.0f));
    // A press on a disabled button must not capture the mouse, or a later release could trigger
    // it.
    EXPECT_EQ(state.shared->hotControl, 0);
    state.enabled = true;
}

TEST_F(GUIControlsTest, AToggleFlipsOnlyOnACompletedClick)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    // Like Button, but the id 77 is passed in, so no id list is needed. The toggle stores no
    // value: it takes the current one and returns the one to use next.
    auto toggle = [&](int32_t type, float x, bool value)
    {
        *state.event = GuiEventRecord();
        state.event->type = type;
        state.event->mousePosition = Vector2f(x, 20.0f);
        state.clip.BeginOnGUI(*state.event, 1.0f);
        const bool result = DoToggle(kRect, 77, value, GuiContent(), style);
        state.clip.EndOnGUI(*state.event);
        return result;
    };
    EXPECT_TRUE(toggle(kGuiRepaint, 20.0f, true));
    EXPECT_TRUE(toggle(kGuiMouseDown, 20.0f, true));
    // The press returned the value unchanged; the release inside is what turns true into false.
    EXPECT_FALSE(toggle(kGuiMouseUp, 20.0f, true));
    EXPECT_FALSE(toggle(kGuiMouseDown, 20.0f, false));
    // Starts a second click from false; released at x 200 it stays false.
    EXPECT_FALSE(toggle(kGuiMouseUp, 200.0f, false)) << "released outside";
}
} // namespace
