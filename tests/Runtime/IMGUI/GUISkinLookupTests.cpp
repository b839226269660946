/*
 * Checks where the default font, the built-in skin and the font of a style come from. The fixture
 * puts its own object store behind the built-in resource manager, so a test decides which objects
 * can be produced and can count the loads. A style's font is looked up in three steps: its own,
 * then the one given to SetDefaultFont, then the built-in one. The store has to be in place before
 * the manager starts, and the classes before the rows are set up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Support/BuiltinResourceFileStore.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// The built-in resource rows over a store that produces the default font
// (local id 10102) and the game skin (11000) when asked.
class GUISkinLookupTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Keeps the store that was in place, so TearDown can put it back.
        m_Previous = SetPersistentObjectStore(&m_Store);
        InitializeBuiltinResourceManager();
    }
    void TearDown() override
    {
        // The default font goes first because it may be one of the fonts destroyed next. The
        // built-in objects are destroyed while their manager still exists, and the old store
        // returns before m_Store goes away with the fixture.
        SetDefaultFont(nullptr);
        for (Object* object : m_Made)
            DestroyAndFreeObject(object);
        GetBuiltinResourceManager()->DestroyAllResources();
        CleanupBuiltinResourceManager();
        SetPersistentObjectStore(m_Previous);
        EngineFixture::TearDown();
    }
    void ProduceFontAndSkin()
    {
        // Without these two entries the store cannot produce the objects and both lookups give
        // null, as the last test shows.
        m_Store.classes[10102] = &Font::GetTypeStatic();
        m_Store.classes[11000] = &MonoBehaviour::GetTypeStatic();
        InitializeBuiltinResources();
    }
    Font* MakeFont()
    {
        Object* font = Object::Produce(&Font::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Made.push_back(font);
        return static_cast<Font*>(font);
    }

    BuiltinResourceFileStore m_Store;
    PersistentObjectStore* m_Previous = nullptr;
    // Objects that TearDown destroys. A test that destroys one itself must take it out of here.
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(GUISkinLookupTest, TheFontAndTheSkinAreTheirRowsObjectsLoadedOnceAndAgainWhenGone)
{
    ProduceFontAndSkin();
    Object* font = GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDerivedFrom(Font::GetTypeStatic()));
    EXPECT_EQ(font->GetInstanceID(), m_Store.ids[10102]);
    Object* skin = GetBuiltinGUISkin(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsDerivedFrom(MonoBehaviour::GetTypeStatic()));
    EXPECT_EQ(skin->GetInstanceID(), m_Store.ids[11000]);
    EXPECT_EQ(GetDefaultGUISkin(), skin);
    // Index 0 is the one that has a skin; 1 and -1 stand for the indices on either side of it.
    EXPECT_EQ(GetBuiltinGUISkin(1), nullptr);
    EXPECT_EQ(GetBuiltinGUISkin(-1), nullptr);
    // Asked again: the same objects, nothing loaded.
    EXPECT_EQ(GetDefaultFont(), font);
    EXPECT_EQ(GetDefaultGUISkin(), skin);
    // One load for the font and one for the skin; the repeated requests added none.
    EXPECT_EQ(m_Store.loadCount, 2);

    // Unloaded: the next request loads each again under its row's id.
    DestroyAndFreeObject(font);
    DestroyAndFreeObject(skin);
    Object* reloadedFont = GetDefaultFont();
    Object* reloadedSkin = GetDefaultGUISkin();
    ASSERT_NE(reloadedFont, nullptr);
    ASSERT_NE(reloadedSkin, nullptr);
    EXPECT_EQ(reloadedFont->GetInstanceID(), m_Store.ids[10102]);
    EXPECT_EQ(reloadedSkin->GetInstanceID(), m_Store.ids[11000]);
    // Two more loads, since the destroyed objects had to be produced again.
    EXPECT_EQ(m_Store.loadCount, 4);
}

TEST_F(GUISkinLookupTest, AStyleWithoutAFontUsesTheSkinFontWhileSetThenTheBuiltinFont)
{
    ProduceFontAndSkin();
    Object* arial = GetDefaultFont();
    ASSERT_NE(arial, nullptr);
    GUIStyle plain;
    // No font in the style and none set for the skin leaves the built-in one.
    EXPECT_EQ(GetEffectiveFont(plain), arial);
    Font* skinFont = MakeFont();
    SetDefaultFont(skinFont);
    EXPECT_EQ(GetEffectiveFont(plain), skinFont);
    GUIStyle own;
    Font* ownFont = MakeFont();
    own.font = PPtr<Object>(ownFont);
    EXPECT_EQ(GetEffectiveFont(own), ownFont);
    // Null here means no skin font, not no font at all.
    SetDefaultFont(nullptr);
    EXPECT_EQ(GetEffectiveFont(plain), arial);
    // A skin font that goes leaves the built-in one.
    SetDefaultFont(skinFont);
    DestroyAndFreeObject(skinFont);
    // Already destroyed, so TearDown must not find it again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), skinFont));
    EXPECT_EQ(GetEffectiveFont(plain), arial);
}

TEST_F(GUISkinLookupTest, WithoutTheResourcesThereIsNoSkinAndTheMissingFontIsSaidOnce)
{
    // Rows whose objects the store cannot produce.
    InitializeBuiltinResources();
    // Capturing starts after the set-up, so just the messages of the lookups are counted.
    LogCapture log;
    EXPECT_EQ(GetBuiltinGUISkin(0), nullptr);
    EXPECT_EQ(GetDefaultFont(), nullptr);
    EXPECT_EQ(GetDefaultFont(), nullptr);
    GUIStyle plain;
    EXPECT_EQ(GetEffectiveFont(plain), nullptr);
    const std::vector<std::string> logged = log.Get();
    // The font was asked for three times, twice directly and once through the style, but reported
    // once. The missing skin adds no message.
    ASSERT_EQ(logged.size(), 1u);
    // rfind from position 0 tests for a prefix, so the message may go on after this text.
    EXPECT_EQ(logged[0].rfind("Couldn't load default font or font material!", 0), 0u);
}
