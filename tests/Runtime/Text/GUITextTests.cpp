// GUIText over a dynamic DejaVu Sans on the recording device: the screen
// rectangle with and without pixel correction, the missing built-in font,
// the empty text, the defaults and the stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
void ScreenOf200x100(int32_t& width, int32_t& height)
{
    width = 200;
    height = 100;
}

class GUITextTest : public DynamicFontTest
{
protected:
    // The base fixture is set up before MakeFont is called. The shell's hooks are saved before
    // they are replaced, so that TearDown can put the same ones back.
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_SavedScreen = GetShellScreenHooks();
        ShellScreenHooks hooks;
        hooks.getScreenSize = &ScreenOf200x100;
        SetShellScreenHooks(hooks);
        m_Font = MakeFont(16);
    }
    // Undoes the set-up in reverse: the elements go before the material they draw with, then the
    // cached generators, and the base fixture comes down last. The hooks are process-wide, so
    // leaving them replaced would give later tests a 200x100 screen.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        if (m_Material != nullptr)
            DestroyAndFreeObject(m_Material);
        ClearTextMeshGeneratorCache();
        SetShellScreenHooks(m_SavedScreen);
        DynamicFontTest::TearDown();
    }
    // Builds a GameObject with a Transform, adds the GUIText and gives it the shared font. The
    // position is a fraction of the screen, not pixels. The GameObject is recorded in m_Objects,
    // so TearDown destroys it and the returned reference holds until then.
    GUIText& Make(const char* text, Vector3f position)
    {
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Text"), components);
        m_Objects.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        GUIText* element =
            static_cast<GUIText*>(AddComponentByType(*gameObject, GUIText::GetTypeStatic(), nullptr, nullptr));
        EXPECT_NE(element, nullptr);
        element->SetFont(PPtr<Font>(m_Font));
        // One material serves the whole test: the first call creates it and hangs it on the font,
        // and later calls find it there.
        if (m_Material == nullptr)
        {
            m_Material = static_cast<Material*>(
                Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Material->Reset();
            m_Font->SetMaterial(PPtr<Material>(m_Material));
        }
        element->SetText(CoreString(text));
        return *element;
    }
    // Comparing with floor works for negative coordinates too.
    static bool Whole(float v) { return v == std::floor(v); }

    ShellScreenHooks m_SavedScreen;
    Font* m_Font = nullptr;
    Material* m_Material = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(GUITextTest, ACentredPixelCorrectTextSitsOnTheScreensCentreInWholePixelsPlusItsOffset)
{
    // The expected centre is 0.5 * 200 + 3 = 103 across and 0.5 * 100 - 2 = 48 up.
    GUIText& text = Make("Centre", Vector3f(0.5f, 0.5f, 0.0f));
    text.SetAnchor(4);
    text.SetPixelOffset(Vector2f(3.0f, -2.0f));
    // The camera rectangle does not matter: the screen's size does.
    const Rectf rect = text.GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    EXPECT_GT(rect.width, 0.0f);
    EXPECT_GT(rect.height, 0.0f);
    EXPECT_TRUE(Whole(rect.x) && Whole(rect.y)) << rect.x << " " << rect.y;
    // Moving the rectangle to whole pixels can shift its centre by a fraction, hence the tolerance
    // of one pixel. Had the 640 wide camera rectangle been used, the centre would be near 323.
    EXPECT_LE(std::fabs(rect.x + rect.width * 0.5f - 103.0f), 1.0f) << rect.x << " " << rect.width;
    EXPECT_LE(std::fabs(rect.y + rect.height * 0.5f - 48.0f), 1.0f) << rect.y << " " << rect.height;
}

TEST_F(GUITextTest, WithoutPixelCorrectionTheRectangleScalesWithTheScreenAndHasAPositiveHeight)
{
    GUIText& text = Make("Scaled", Vector3f(0.25f, 0.75f, 0.0f));
    text.SetPixelCorrect(false);
    const Rectf rect = text.GetScreenRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
    EXPECT_GT(rect.height, 0.0f);
    EXPECT_GT(rect.width, 0.0f);
    // Anchor 0 (upper left): the text starts at the position and hangs
    // below it.
    EXPECT_FLOAT_EQ(rect.x, 50.0f);
    // y grows upwards here, so the top edge is y + height: 0.75 * 100 = 75.
    EXPECT_NEAR(rect.y + rect.height, 75.0f, 1e-3f);
}

TEST_F(GUITextTest, AnEmptyTextAndAMissingBuiltInFontGiveAnEmptyRectangle)
{
    GUIText& empty = Make("", Vector3f(0.5f, 0.5f, 0.0f));
    const Rectf none = empty.GetScreenRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);
    GUIText& fontless = Make("text", Vector3f(0.5f, 0.5f, 0.0f));
    // Clears the font that Make assigned, which leaves the element to fall back on the built-in
    // one.
    fontless.SetFont(PPtr<Font>());
    // The capture starts just before the call and is counted before GetFontAndMaterial runs, so
    // the single message belongs to GetScreenRect.
    LogCapture log;
    const Rectf rect = fontless.GetScreenRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
    EXPECT_EQ(rect.width, 0.0f);
    EXPECT_EQ(log.Count("Couldn't load default font!"), 1);
    EXPECT_EQ(fontless.GetFontAndMaterial().first, nullptr);
    // With the font but no material of its own: the font's.
    EXPECT_EQ(empty.GetFontAndMaterial().second, m_Material);
}

TEST_F(GUITextTest, ResetGivesTheDefaultsAndTheStoredFormKeepsEveryField)
{
    GUIText& text = Make("stored", Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(text.GetPixelCorrect());
    EXPECT_EQ(text.GetTabSize(), 4.0f);
    EXPECT_EQ(text.GetLineSpacing(), 1.0f);
    EXPECT_TRUE(text.GetRichText());
    EXPECT_EQ(text.GetType()->persistentTypeID, 132);
    // Anchor and pixel correction move off their defaults of 0 and true, so a field lost in the
    // round trip would show. The offsets are exact in binary and can be compared with ==, and the
    // four colour bytes differ, so exchanged channels would show as well.
    text.SetAnchor(5);
    text.SetAlignment(2);
    text.SetPixelOffset(Vector2f(1.5f, -2.5f));
    text.SetFontSize(20);
    text.SetPixelCorrect(false);
    text.SetColor(ColorRGBA32(9, 8, 7, 6));
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(text);
    GUIText* copy = static_cast<GUIText*>(
        Object::Produce(&GUIText::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // The reader must consume exactly the bytes written; a field missing on one side would shift
    // everything after it.
    EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_STREQ(copy->GetText().c_str(), "stored");
    EXPECT_EQ(copy->GetAnchor(), 5);
    EXPECT_EQ(copy->GetAlignment(), 2);
    EXPECT_EQ(copy->GetPixelOffset().y, -2.5f);
    EXPECT_EQ(copy->GetFontSize(), 20);
    EXPECT_FALSE(copy->GetPixelCorrect());
    EXPECT_TRUE(copy->GetColor() == ColorRGBA32(9, 8, 7, 6));
    // The font is stored as a reference, so the copy must lead back to the same object, not to a
    // second font.
    EXPECT_EQ(copy->GetFontReference().GetInstanceID(), m_Font->GetInstanceID());
    // The copy belongs to no GameObject, so TearDown would not reach it.
    DestroyAndFreeObject(copy);
}
} // namespace

namespace
{
TEST_F(GUITextTest, ACentredLineOfSevenPixelsIsDrawnFourPixelsOverInPixelCorrection)
{
    // DejaVu Sans' 'r' advances 7 pixels at size 16.
    ASSERT_TRUE(m_Font->RequestCharacters(u"r", 1, 16, 1.0f, 0));
    // The odd width is the point of the test: half of 7 is 3.5, which has to be rounded. Another
    // advance would make the 4 below meaningless, so the test stops here.
    ASSERT_EQ(m_Font->GetCharacterAdvance(u'r', 16, 0, 1.0f), 7.0f);
    GUIText& text = Make("r", Vector3f(0.5f, 0.5f, 0.0f));
    ShadingContext context;
    float tx[2] = {0.0f, 0.0f};
    for (int32_t alignment = 0; alignment < 2; ++alignment)
    {
        text.SetAlignment(alignment);
        // Emptied on each pass, so that calls[0] is this pass's matrix.
        m_Device.log.clear();
        text.RenderGUIElement(Rectf(0.0f, 0.0f, 320.0f, 240.0f), context);
        const std::vector<std::string> calls = m_Device.Calls("SetWorldMatrix(");
        // The text's matrix, then the saved one put back.
        ASSERT_EQ(calls.size(), 2u) << alignment;
        // Cuts off the text before the number; stof then stops at the first character that is not
        // part of it.
        tx[alignment] = std::stof(calls[0].substr(std::string("SetWorldMatrix(tx=").size()));
    }
    EXPECT_EQ(tx[1] - tx[0], 4.0f);
    // Drawing does use the rectangle passed in: 0.5 * 320 = 160, where the hooked screen's width
    // would give 100.
    EXPECT_EQ(tx[0], 160.0f) << "the camera rectangle's centre, in whole pixels";
    // An empty text draws nothing.
    text.SetText(CoreString(""));
    m_Device.log.clear();
    text.RenderGUIElement(Rectf(0.0f, 0.0f, 320.0f, 240.0f), context);
    // Not even the matrix is set, so there is none to restore.
    EXPECT_TRUE(m_Device.Calls("SetWorldMatrix(").empty());
}
} // namespace
