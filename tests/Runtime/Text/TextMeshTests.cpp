// TextMesh over a dynamic DejaVu Sans on the recording device: the setters'
// no-change rule, the world scale and flip, the renderer set up later, the
// anchors and the alignment, the stored form, and the atlas rebuild that
// rebuilds every TextMesh once.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
class TextMeshTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        m_Font = MakeFont(16);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        for (Material* material : m_Materials)
            DestroyAndFreeObject(material);
        DynamicFontTest::TearDown();
    }
    // A game object with a TextMesh (and its required MeshRenderer unless
    // `renderer` is false) over the test font.
    TextMesh& Make(const char* text, bool renderer = true)
    {
        const char* const withRenderer[] = {"Transform", "MeshRenderer", nullptr};
        const char* const bare[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Text"), renderer ? withRenderer : bare);
        m_Objects.push_back(gameObject);
        TextMesh* mesh = static_cast<TextMesh*>(AddComponentByType(*gameObject, TextMesh::GetTypeStatic(), nullptr,
                                                                   nullptr));
        EXPECT_NE(mesh, nullptr);
        mesh->SetFont(PPtr<Font>(m_Font));
        mesh->SetText(CoreString(text));
        return *mesh;
    }
    Material* MakeMaterial()
    {
        Material* material = static_cast<Material*>(
            Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->Reset();
        m_Materials.push_back(material);
        return material;
    }
    // Forgets every generator, so that the next rebuild makes one.
    void ForgetGenerators() { ClearTextMeshGeneratorCache(); }

    Font* m_Font = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Material*> m_Materials;
};

TEST_F(TextMeshTest, SettingAValueAgainDoesNotRebuildButAChangeDoes)
{
    TextMesh& text = Make("hello");
    struct Case
    {
        const char* what;
        void (*same)(TextMesh&);
        void (*other)(TextMesh&);
    };
    const Case cases[] = {
        {"text", [](TextMesh& t) { t.SetText(CoreString("hello")); },
         [](TextMesh& t) { t.SetText(CoreString("world")); }},
        {"colour", [](TextMesh& t) { t.SetColor(ColorRGBA32(255, 255, 255, 255)); },
         [](TextMesh& t) { t.SetColor(ColorRGBA32(255, 255, 255, 254)); }},
        {"size", [](TextMesh& t) { t.SetFontSize(0); }, [](TextMesh& t) { t.SetFontSize(20); }},
        {"anchor", [](TextMesh& t) { t.SetAnchor(0); }, [](TextMesh& t) { t.SetAnchor(4); }},
        {"character size", [](TextMesh& t) { t.SetCharacterSize(1.0f); },
         [](TextMesh& t) { t.SetCharacterSize(2.0f); }},
    };
    for (const Case& c : cases)
    {
        ForgetGenerators();
        c.same(text);
        EXPECT_EQ(GetTextMeshGeneratorCount(), 0) << c.what;
        c.other(text);
        EXPECT_EQ(GetTextMeshGeneratorCount(), 1) << c.what;
    }
}

TEST_F(TextMeshTest, TheMeshIsTheGeneratorsScaledByCharacterSizeAndPixelScaleAndFlippedUp)
{
    TextMesh& text = Make("Ty");
    m_Font->GetImpl().pixelScale = 0.1f;
    text.SetCharacterSize(0.5f);
    TextMeshSettings s;
    const std::u16string units = u"Ty";
    s.text = units.data();
    s.length = 2;
    s.font = m_Font;
    TextMeshGenerator* generator = GetTextMeshGenerator(s);
    ASSERT_NE(generator, nullptr);
    const AABB own = text.GetMesh()->GetBounds(), laid = generator->GetMesh()->GetBounds();
    EXPECT_FLOAT_EQ(own.m_Extent.x, 0.05f * laid.m_Extent.x);
    EXPECT_FLOAT_EQ(own.m_Extent.y, 0.05f * laid.m_Extent.y);
    // y down in the layout, up in the world: the text lies below its
    // anchor's origin (upper left).
    EXPECT_LT(own.m_Center.y, 0.0f);
    EXPECT_GT(laid.m_Center.y, 0.0f);
    EXPECT_EQ(text.GetMesh()->GetVertexCount(), generator->GetMesh()->GetVertexCount());
}

TEST_F(TextMeshTest, ARendererAddedLaterGetsTheMeshAndTheFontsMaterialOnlyIntoAnEmptySlot)
{
    Material* fontMaterial = MakeMaterial();
    m_Font->SetMaterial(PPtr<Material>(fontMaterial));
    for (bool slotTaken : {false, true})
    {
        TextMesh& text = Make("abc", false);
        GameObject& gameObject = *text.GetGameObjectPtr();
        Material* own = MakeMaterial();
        // The TextMesh brought its required renderer: it goes, and another
        // comes.
        if (Component* brought = gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()))
            DestroyObjectHighLevel(brought, true);
        ASSERT_EQ(gameObject.QueryComponentByType(MeshRenderer::GetTypeStatic()), nullptr);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(
            AddComponentByType(gameObject, MeshRenderer::GetTypeStatic(), nullptr, nullptr));
        ASSERT_NE(renderer, nullptr);
        // The component's own set-up ran on the renderer's arrival.
        EXPECT_EQ(renderer->GetMeshInstanceID(), text.GetMesh()->GetInstanceID()) << slotTaken;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, slotTaken ? static_cast<Object*>(own) : nullptr);
        text.SetupMeshRenderer();
        EXPECT_EQ(renderer->GetMaterial(0).Resolve(), slotTaken ? own : fontMaterial) << slotTaken;
    }
}

TEST_F(TextMeshTest, AnchorsPlaceTheBlockAndCentredLinesKeepTheLeftEdge)
{
    TextMesh& text = Make("wide line\nab");
    text.SetAnchor(4);
    AABB box = text.GetMesh()->GetBounds();
    EXPECT_NEAR(box.m_Center.x, 0.0f, 0.1f);
    EXPECT_NEAR(box.m_Center.y, 0.0f, 0.1f);
    text.SetAnchor(6);
    box = text.GetMesh()->GetBounds();
    EXPECT_NEAR(box.GetMin().x, 0.0f, 1e-4f);
    EXPECT_NEAR(box.GetMin().y, 0.0f, 1e-4f);
    text.SetAnchor(0);
    const float left = text.GetMesh()->GetBounds().GetMin().x;
    text.SetAlignment(1);
    EXPECT_NEAR(text.GetMesh()->GetBounds().GetMin().x, left, 1e-4f);
    // Out-of-range anchors and alignments are no indices.
    text.SetAnchor(40);
    text.SetAlignment(-3);
    EXPECT_EQ(text.GetMesh()->GetVertexCount(), 4u * 13u);
}

TEST_F(TextMeshTest, TheStoredFormKeepsItsFieldsWithTheAlignAfterRichText)
{
    TextMesh& text = Make("stored");
    text.SetOffsetZ(2.5f);
    text.SetAnchor(7);
    text.SetAlignment(2);
    text.SetFontStyle(1);
    text.SetRichText(false);
    text.SetColor(ColorRGBA32(1, 2, 3, 4));
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(text);
    // The Component part, the 6-character text padded to 12 bytes, 7 four-
    // byte fields less the two 16-bit ones, the bool padded to 4, the font
    // reference and the colour.
    GameObject* holder = CreateGameObject(CoreString("Copy"), nullptr);
    m_Objects.push_back(holder);
    TextMesh* copy = static_cast<TextMesh*>(
        Object::Produce(&TextMesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    EXPECT_EQ(settingstest::ReadObject(bytes, *copy), bytes.size());
    EXPECT_STREQ(copy->GetText().c_str(), "stored");
    EXPECT_EQ(copy->GetOffsetZ(), 2.5f);
    EXPECT_EQ(copy->GetAnchor(), 7);
    EXPECT_EQ(copy->GetAlignment(), 2);
    EXPECT_EQ(copy->GetFontStyle(), 1);
    EXPECT_FALSE(copy->GetRichText());
    EXPECT_TRUE(copy->GetColor() == ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(copy->GetFontReference().GetInstanceID(), m_Font->GetInstanceID());
    // The colour is the last 4 bytes, after the reference.
    uint32_t rgba = 0;
    std::memcpy(&rgba, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(rgba, 0x04030201u);
    DestroyAndFreeObject(copy);
}

TEST_F(TextMeshTest, AnAtlasRebuildRebuildsEveryTextMesh)
{
    TextMesh& first = Make("one");
    TextMesh& second = Make("two");
    const std::u16string text = u"MWHNO";
    ForgetGenerators();
    // Five glyphs at size 120 need five cells of the four: a rebuild, whose
    // refresh lays both texts out again (their glyphs come back).
    ASSERT_TRUE(m_Font->RequestCharacters(text.data(), uint32_t(text.size()), 120, 1.0f, 0));
    EXPECT_EQ(GetTextMeshGeneratorCount(), 2);
    for (char16_t c : std::u16string(u"onetw"))
        EXPECT_TRUE(m_Font->HasCharacterInTexture(c, 16, 0, 1.0f)) << char(c);
    EXPECT_GT(first.GetMesh()->GetVertexCount(), 0u);
    EXPECT_GT(second.GetMesh()->GetVertexCount(), 0u);
}
} // namespace
