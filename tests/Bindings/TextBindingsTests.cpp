// The text module's script side: Font.textureRebuilt, raised by the engine
// through the text class cache after a dynamic font's atlas was rebuilt and
// heard by a script's handler (tests/Bindings/TextBindingsFixture.cs), once
// for a rebuild whose refresh of the text meshes rebuilt the atlas again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Runtime/Text/TextScriptingClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

namespace
{
MonoImage* TextImage()
{
    // Opened once and then shared by the cases. Without an engine image it stays null, and SetUp
    // stops there.
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_TEXT_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

// Runs the probe's static `method` with the wrappers given; no exception may
// escape it.
void Probe(const char* method, std::vector<MonoObject*> wrappers = {})
{
    // The ASSERTs here return from this helper only; the calling case goes on with the failure
    // recorded.
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(TextImage(), "OrvexTextFixture", "TextProbe");
    ASSERT_NE(klass, nullptr);
    // The method is found by name and number of parameters, so the wrappers given must match the
    // script method's parameter count.
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, int(wrappers.size()));
    ASSERT_NE(found, nullptr) << method;
    // Mono takes the arguments as an array of void pointers, and for reference types the object
    // pointer itself is the element.
    std::vector<void*> arguments(wrappers.begin(), wrappers.end());
    MonoObject* exception = nullptr;
    // An exception thrown by the script comes back through the last argument instead of unwinding
    // through native code.
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

// The lines of the log that hold `word`.
std::vector<std::string> Lines(const LogCapture& log, const char* word)
{
    // Keeps the order of the log and cuts each entry at its first line break, so whatever follows
    // the message does not disturb a comparison. An entry without a line break is kept whole,
    // since find then gives npos.
    std::vector<std::string> lines;
    for (const std::string& text : log.Get())
        if (text.find(word) != std::string::npos)
            lines.push_back(text.substr(0, text.find('\n')));
    return lines;
}

std::vector<std::string> Heard(const LogCapture& log)
{
    // The same filter with the handler's own phrase, so other replies with the word heard in them
    // are left out.
    std::vector<std::string> lines;
    for (const std::string& text : log.Get())
        if (text.find("rebuilt heard") != std::string::npos)
            lines.push_back(text.substr(0, text.find('\n')));
    return lines;
}

class TextBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        // The capabilities and the current device are saved before the first change, because
        // TearDown puts both back. The test device is in place before the base fixture starts.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().usesImageForTextureUpdates = false;
        m_Previous = GetMainGfxDevice();
        // Textures keep the data they hand over.
        m_Device.keepHandedOverUploads = true;
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here.
        if (HasFatalFailure())
            return;
        ASSERT_NE(TextImage(), nullptr);
        FillTextScriptingClasses();
        // The engine raises the event through this cached method. Without it the handler would
        // hear nothing, and the cases that expect silence would pass for the wrong reason.
        ASSERT_TRUE(GetTextScriptingClasses().invokeTextureRebuilt);
        Probe("Listen");
    }
    void TearDown() override
    {
        // The handler is removed while scripting still runs. Then the generator cache and the
        // fixture's objects go, and after them the class cache and the base fixture. The test
        // device stays current until all of that is done.
        Probe("StopListening");
        ClearTextMeshGeneratorCache();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        ClearTextScriptingClasses();
        ScriptBehaviourTest::TearDown();
        SetGfxDeviceForCurrentThread(m_Previous);
        SetMainGfxDevice(m_Previous);
        GetGraphicsCaps() = m_SavedCaps;
    }
    template<class T>
    T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        // Inserted at the front so that TearDown frees the newest object first: MakeFont makes the
        // texture before the font, so the font goes before the texture it refers to.
        m_Objects.insert(m_Objects.begin(), object);
        return object;
    }
    // A woken dynamic font of DejaVu Sans at size 16 on a 256 x 256 atlas.
    Font* MakeFont(const char* name)
    {
        Texture2D* texture = Produce<Texture2D>();
        Font* font = Produce<Font>();
        font->SetName(name);
        font->SetFontSize(16);
        font->SetTexture(PPtr<Texture>(texture));
        FontImpl& impl = font->GetImpl();
        impl.convertCase = kDynamicFontConvertCase;
        impl.fontNames.push_back(CoreString("DejaVu Sans"));
        // The font file's bytes are put into the font itself, so the glyphs come from the test's
        // own file.
        for (char c : testsupport::ReadFile(std::string(ORVEX_TEST_FONT_DIR) + "/DejaVuSans.ttf"))
            impl.fontData.push_back(c);
        // Comes last, when texture, size, mode and data are all set. Waking resets the atlas, but
        // the font has no wrapper yet, so the handler hears nothing of it.
        font->AwakeAfterLoad(0);
        return font;
    }
    // Five glyphs at size 120 need five 128-texel cells of the four there
    // are: the request rebuilds the atlas once.
    static bool RequestOverflowingText(Font& font)
    {
        // Five different letters, so none can share a glyph. A 256-texel side holds two cells of
        // 128, which makes 2 x 2 = 4 cells, and the fifth letter forces the rebuild.
        const std::u16string text = u"MWHNO";
        return font.RequestCharacters(text.data(), uint32_t(text.size()), 120, 1.0f, 0);
    }

    gfxtest::TestGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    // The objects TearDown frees, newest first. A case that frees one of them itself must take it
    // out of this list, or it would be freed twice.
    std::vector<Object*> m_Objects;
};

TEST_F(TextBindingsTest, AScriptHandlerHearsEachAtlasRebuildOnceWithTheFontsWrapper)
{
    Font* font = MakeFont("Arial");
    // The wrapper has to exist before the request, because a font without one calls no script.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(font);
    ASSERT_NE(wrapper, nullptr);
    {
        // Each block has its own capture and so sees only the messages of its own step.
        LogCapture log;
        ASSERT_TRUE(RequestOverflowingText(*font));
        EXPECT_EQ(Heard(log), std::vector<std::string>{"rebuilt heard Arial"});
    }
    {
        // Everything is in the atlas now: no rebuild, nothing heard.
        LogCapture log;
        ASSERT_TRUE(RequestOverflowingText(*font));
        EXPECT_TRUE(Heard(log).empty());
    }
    {
        // A new atlas reset of a live font is heard again.
        LogCapture log;
        font->AwakeAfterLoad(0);
        EXPECT_EQ(Heard(log), std::vector<std::string>{"rebuilt heard Arial"});
    }
}

TEST_F(TextBindingsTest, AFontWithoutAWrapperCallsNoScript)
{
    Font* font = MakeFont("Unwrapped");
    // Confirms the starting state: nothing in MakeFont has given the font a managed handle.
    ASSERT_FALSE(font->GetManagedHandle().HasHandle());
    LogCapture log;
    ASSERT_TRUE(RequestOverflowingText(*font));
    EXPECT_TRUE(Heard(log).empty());
    EXPECT_FALSE(font->GetManagedHandle().HasHandle()) << "the notification made no wrapper";
}

TEST_F(TextBindingsTest, ARebuildNestedInTheTextMeshRefreshIsHeardOnce)
{
    Font* font = MakeFont("Arial");
    Font* other = MakeFont("Nested");
    // Both fonts get a wrapper. Otherwise the silence about the second font could come from its
    // missing wrapper and not from the nesting.
    ASSERT_NE(Scripting::ScriptingWrapperFor(font), nullptr);
    ASSERT_NE(Scripting::ScriptingWrapperFor(other), nullptr);
    // A text mesh of the other font: four capitals at size 200.
    GameObject* holder = NewGameObject("Text");
    TextMesh* mesh = static_cast<TextMesh*>(AddComponentByType(*holder, TextMesh::GetTypeStatic(), nullptr, nullptr));
    ASSERT_NE(mesh, nullptr);
    mesh->SetFont(PPtr<Font>(other));
    mesh->SetFontSize(200);
    mesh->SetText(CoreString("ABCD"));
    // The other atlas emptied at 256 x 256, where one such capital fits.
    DynamicFontAtlas& atlas = other->GetImpl().atlas;
    // Both sides are set before the reset, so the atlas starts at the small size again whatever
    // waking the font left behind.
    atlas.textureWidth = atlas.textureHeight = 256;
    ASSERT_TRUE(other->ResetAtlasTexture());
    m_Device.keepSubUploads = true;
    // Capturing starts after the set-up, so only what the request below causes is counted.
    LogCapture log;
    // The first font's rebuild refreshes the text mesh, whose request
    // rebuilds the other atlas inside it: one notification, the first's.
    ASSERT_TRUE(RequestOverflowingText(*font));
    for (char16_t c : std::u16string(u"ABCD"))
        EXPECT_TRUE(other->HasCharacterInTexture(c, 200, 0, 1.0f)) << char(c);
    // The area is compared, not one side, so growth in either direction counts: anything above
    // 65536 texels.
    EXPECT_GT(atlas.textureWidth * atlas.textureHeight, 256u * 256u) << "the other atlas was rebuilt";
    EXPECT_EQ(Heard(log), std::vector<std::string>{"rebuilt heard Arial"});
    DestroyObjectHighLevel(holder, true);
}

TEST_F(TextBindingsTest, CallsOnGoneObjectsRaiseTheirNullReferencesAndAGeneratorIsFreedOnce)
{
    Font* font = MakeFont("Gone");
    MonoObject* fontWrapper = Scripting::ScriptingWrapperFor(font);
    GameObject* holder = NewGameObject("Gone");
    TextMesh* mesh = static_cast<TextMesh*>(AddComponentByType(*holder, TextMesh::GetTypeStatic(), nullptr, nullptr));
    GUIText* text = static_cast<GUIText*>(AddComponentByType(*holder, GUIText::GetTypeStatic(), nullptr, nullptr));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(text, nullptr);
    // The wrappers are fetched while the components live, since the probe needs managed objects
    // whose native side has gone.
    MonoObject* meshWrapper = Scripting::ScriptingWrapperFor(mesh);
    MonoObject* textWrapper = Scripting::ScriptingWrapperFor(text);
    DestroyObjectHighLevel(holder, true);
    // The font is freed by the case itself, so it leaves the list first and TearDown does not free
    // it again.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), font), m_Objects.end());
    DestroyAndFreeObject(font);
    LogCapture log;
    Probe("DriveGone", {fontWrapper, meshWrapper, textWrapper});
    const std::vector<std::string> heard = Lines(log, " heard ");
    // Each reply gives the call, the exception's type and its message in brackets. The comparison
    // also fixes the order and number of replies, so a call that raised nothing would show.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "font heard NullReferenceException []", "mesh heard NullReferenceException []",
                         "guitext heard NullReferenceException []", "generator heard NullReferenceException [GetRef]",
                         "populate without font heard NullReferenceException []",
                         "null list heard ArgumentException [The results list cannot be null]"}));
}

TEST_F(TextBindingsTest, TheGeneratorsCountsListsAndArraysAndAFailedPopulation)
{
    Font* font = MakeFont("Arial");
    LogCapture log;
    Probe("DriveGenerator", {Scripting::ScriptingWrapperFor(font)});
    const std::vector<std::string> heard = Lines(log, " heard ");
    // Asserted before the elements are read. A rebuild message also holds the word searched for,
    // so three replies mean that no atlas rebuild was heard either.
    ASSERT_EQ(heard.size(), 3u);
    // Four characters and the closing line feed: 20 vertices, 5 characters,
    // one line; the list kept its array of 40.
    EXPECT_EQ(heard[0], "generator heard True 20 20 40 5 5 1 1 20 5 1 200.0001 16");
    EXPECT_EQ(heard[1], "populate null font heard NullReferenceException []");
    // The call raised before populating: the earlier results stand.
    EXPECT_EQ(heard[2], "failed heard 20 20");
}

TEST_F(TextBindingsTest, CharacterInfoOfAMissingCharacterLeavesTheRecordAndTheTableRoundTrips)
{
    Font* font = MakeFont("Arial");
    {
        LogCapture log;
        Probe("DriveFont", {Scripting::ScriptingWrapperFor(font)});
        EXPECT_EQ(Lines(log, " heard "),
                  std::vector<std::string>{"font heard False 77 True 65 16 True True 16 False True DejaVu Sans"});
    }
    // A static font's table as scripts set it: index -1 becomes the
    // position, size 0 the font's size.
    font->GetImpl().convertCase = 0;
    LogCapture log;
    Probe("DriveCharacterTable", {Scripting::ScriptingWrapperFor(font)});
    // The font's size is the 16 that MakeFont set, and it appears here in place of the 0.
    EXPECT_EQ(Lines(log, " heard "), std::vector<std::string>{"table heard 2 0 16 7 40 12 True"});
}

TEST_F(TextBindingsTest, TheTextMeshAndScreenTextPropertiesReachTheirComponents)
{
    Font* font = MakeFont("Arial");
    GameObject* holder = NewGameObject("Texts");
    TextMesh* mesh = static_cast<TextMesh*>(AddComponentByType(*holder, TextMesh::GetTypeStatic(), nullptr, nullptr));
    GUIText* text = static_cast<GUIText*>(AddComponentByType(*holder, GUIText::GetTypeStatic(), nullptr, nullptr));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(text, nullptr);
    mesh->SetFont(PPtr<Font>(font));
    text->SetFont(PPtr<Font>(font));
    LogCapture log;
    Probe("DriveMesh", {Scripting::ScriptingWrapperFor(mesh), Scripting::ScriptingWrapperFor(text)});
    // The 0.5019608 is 128 / 255, the green byte that is checked on the native colour below.
    EXPECT_EQ(Lines(log, " heard "),
              std::vector<std::string>{"mesh heard hello 0.5019608 MiddleCenter 0.5 screen 4 Right Bold True True"});
    // These values are read from the components themselves, so a property that merely remembered
    // its value on the script side would fail here.
    EXPECT_STREQ(mesh->GetText().c_str(), "hello");
    EXPECT_TRUE(mesh->GetColor() == ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(text->GetPixelOffset().x, 3.0f);
    EXPECT_GT(mesh->GetMesh()->GetVertexCount(), 0u);
    DestroyObjectHighLevel(holder, true);
}

TEST_F(TextBindingsTest, TheManagedRecordsHaveTheNativeLayouts)
{
    struct Case
    {
        const char* name;
        int32_t size;
    };
    const Case cases[] = {{"CharacterInfo", 52}, {"UIVertex", 76}, {"UICharInfo", 12}, {"UILineInfo", 16}};
    for (const Case& c : cases)
    {
        MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", c.name);
        ASSERT_NE(klass, nullptr) << c.name;
        // Mono counts the object header in an instance's size even for a value type. Taking it off
        // leaves the bare record, which must have exactly the native number of bytes.
        EXPECT_EQ(Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize), c.size) << c.name;
    }
}
} // namespace
