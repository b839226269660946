/*
 * Drives the caret blink rate, the clipboard text and the mouse cursor code through the Win32
 * layer in Kits, then reads back what reached that layer. SetCursor turns a CursorTexture into a
 * record keyed by instance ID, and GetCachedCursor and the layer's live cursor count show whether
 * a cursor was reused, replaced or released. The cursors, the clipboard and the blink period
 * outlive a single test, so the fixture or the test itself puts them back. The last test starts
 * one step earlier, from a Texture2D and the player settings that name it as default.
 */
#include <gtest/gtest.h>

#include "Kits/Win32/Win32Cursors.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "ScreenTestSupport.h"

using namespace screentest;

// The rate is 1000 ms divided by the blink period: 500 gives 2 flashes and 250 gives 4. A period
// of zero and the no-blink value must both come out as 0 instead of going through the division.
TEST(CaretBlink, FlashesPerSecondFollowTheBlinkPeriodAndStopWithoutOne)
{
    struct Case
    {
        uint32_t period;
        float flashes;
    };
    const Case cases[] = {{500, 2.0f}, {250, 4.0f}, {0, 0.0f}, {win32::kCaretNoBlink, 0.0f}};
    // The blink period is shared by the whole process, so it is kept here and put back after the
    // loop.
    const uint32_t saved = win32::GetCaretBlinkTime();
    EXPECT_EQ(saved, 500u) << "the default period";
    for (const Case& c : cases)
    {
        win32::SetCaretBlinkTime(c.period);
        EXPECT_EQ(GetCaretFlashesPerSecond(), c.flashes) << c.period;
    }
    win32::SetCaretBlinkTime(saved);
}

TEST(Clipboard, TextRoundTripsUTF8AndEmptyGivesEmpty)
{
    win32::ResetCursorsAndClipboard();
    EXPECT_EQ(GetClipboardText(), "");

    // The literal is split after \x9F because a hex escape takes in all hex digits that follow it,
    // and the next letter, e, is one.
    const char* texts[] = {"plain",
                           "gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC",
                           ""};
    for (const char* text : texts)
    {
        SetClipboardText(text);
        EXPECT_EQ(GetClipboardText(), text);
    }

    // A clipboard holding only a bitmap has no text.
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    // Emptying removes the text entry left by the loop, so the bitmap is the sole format when the
    // text is asked for.
    win32::EmptyClipboard();
    win32::SetClipboardData(win32::kClipboardBitmap, nullptr);
    win32::CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "");

    // A clipboard held open elsewhere is left alone.
    SetClipboardText("kept");
    // While the clipboard is held here, setting text is dropped and reading gives an empty string.
    // "kept" is still there after the close, so the refused write did not empty the clipboard
    // first.
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    SetClipboardText("lost");
    EXPECT_EQ(GetClipboardText(), "");
    win32::CloseClipboard();
    EXPECT_EQ(GetClipboardText(), "kept");
}

namespace
{
// Gives the tests one opaque red 64 x 64 image and checks after each of them that no system cursor
// is left over.
class CursorTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        win32::ResetCursorsAndClipboard();
        m_Image = Image(64, 64, kTexFormatRGBA32);
        // Every byte is written: a new image's memory is not cleared.
        for (size_t i = 0; i < m_Image.GetDataSize(); i += 4)
        {
            m_Image.GetData()[i] = 200; // red
            m_Image.GetData()[i + 1] = 0;
            m_Image.GetData()[i + 2] = 0;
            m_Image.GetData()[i + 3] = 255;
        }
    }
    void TearDown() override
    {
        // The cleanup has to come before the count: cached cursors and a default still in place
        // are live until then. The reset follows the count, so it cannot hide a leak.
        CleanupCursors();
        EXPECT_EQ(win32::GetLiveCursorCount(), 0) << "every system cursor is released";
        win32::ResetCursorsAndClipboard();
        ScreenFixture::TearDown();
    }
    // Makes a texture description whose identity is the ID alone. The descriptions share m_Image
    // by pointer, so they are valid only as long as the fixture.
    CursorTexture Texture(int32_t id)
    {
        CursorTexture t;
        t.instanceID = id;
        t.width = m_Image.GetWidth();
        t.height = m_Image.GetHeight();
        t.image = &m_Image;
        return t;
    }
    Image m_Image;
};
} // namespace

TEST_F(CursorTest, SameTextureAndHotSpotReuseTheCachedCursorAndAMovedHotSpotReplacesIt)
{
    const CursorTexture t = Texture(40);
    SetCursor(&t, 4.0f, 4.0f, kCursorModeAuto);
    CursorRecord first;
    ASSERT_TRUE(GetCachedCursor(40, first));
    ASSERT_NE(first.cursor, 0u);
    SetCursor(&t, 4.0f, 4.0f, kCursorModeAuto);
    CursorRecord again;
    ASSERT_TRUE(GetCachedCursor(40, again));
    EXPECT_EQ(again.cursor, first.cursor);
    EXPECT_EQ(win32::GetLiveCursorCount(), 1);

    // The cache keeps the scaled hot spot: 4 on 64 pixels is 2 on 32.
    EXPECT_FLOAT_EQ(first.hotSpotX, 2.0f);
    // Half a pixel is enough to miss the cache: 4.5 on 64 pixels scales to 2.25 on 32, which
    // differs from the stored 2. The record for ID 40 is replaced, not joined by a second one.
    SetCursor(&t, 4.5f, 4.0f, kCursorModeAuto);
    CursorRecord moved;
    ASSERT_TRUE(GetCachedCursor(40, moved));
    EXPECT_NE(moved.cursor, first.cursor);
    win32::CursorInfo info;
    EXPECT_FALSE(win32::GetCursorInfo(first.cursor, info)) << "the old cursor is released";
    EXPECT_EQ(win32::GetLiveCursorCount(), 1);
    EXPECT_EQ(GetCachedCursorCount(), 1);
}

TEST_F(CursorTest, HotSpotAtOriginIsReusedAndTheHotSpotScalesToTheSystemCursorSize)
{
    // The size is fixed so that the expected numbers hold: 32 of 64 pixels becomes 16 of 32.
    win32::SetSystemCursorSizeForTests(32, 32);
    const CursorTexture t = Texture(7);
    SetCursor(&t, 32.0f, 32.0f, kCursorModeAuto);
    CursorRecord record;
    ASSERT_TRUE(GetCachedCursor(7, record));
    win32::CursorInfo info;
    ASSERT_TRUE(win32::GetCursorInfo(record.cursor, info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 32);
    EXPECT_EQ(info.hotX, 16);
    EXPECT_EQ(info.hotY, 16);
    EXPECT_FLOAT_EQ(record.hotSpotX, 16.0f);
    // Red and blue exchanged: red 200 lands in the third byte (BGRA).
    EXPECT_EQ(info.pixels[0], 0xFFC80000u);

    // Zero is a real hot spot, not a sign of an empty record, so the second identical call must
    // find the cursor made by the first.
    SetCursor(&t, 0.0f, 0.0f, kCursorModeAuto);
    CursorRecord origin;
    ASSERT_TRUE(GetCachedCursor(7, origin));
    SetCursor(&t, 0.0f, 0.0f, kCursorModeAuto);
    CursorRecord reused;
    ASSERT_TRUE(GetCachedCursor(7, reused));
    EXPECT_EQ(reused.cursor, origin.cursor);
}

TEST_F(CursorTest, The501stTextureEvictsTheSmallestInstanceID)
{
    // The IDs run downwards, which makes 501 both the smallest and the newest entry. Eviction by
    // age would drop 1000 instead, so the two policies can be told apart.
    for (int32_t id = 1000; id > 500; --id)
    {
        const CursorTexture t = Texture(id);
        SetCursor(&t, 0.0f, 0.0f, kCursorModeAuto);
    }
    EXPECT_EQ(GetCachedCursorCount(), 500);
    const CursorTexture t = Texture(2000);
    SetCursor(&t, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCachedCursorCount(), 500);
    CursorRecord record;
    EXPECT_FALSE(GetCachedCursor(501, record)) << "the smallest id goes, not the oldest";
    EXPECT_TRUE(GetCachedCursor(1000, record));
    EXPECT_TRUE(GetCachedCursor(2000, record));
    // The count of live cursors matches the count of records, so eviction released the system
    // cursor along with its record.
    EXPECT_EQ(win32::GetLiveCursorCount(), 500);
}

TEST_F(CursorTest, ModeOneReplacesTheSystemCursorBySoftwareRecordAndDefaultsRestore)
{
    const CursorTexture t = Texture(12);
    SetCursor(&t, 8.0f, 8.0f, kCursorModeAuto);
    EXPECT_EQ(GetActiveCursorTextureID(), 0) << "a system cursor draws nothing";
    // Texture and hot spot are unchanged, yet the cached system cursor must not be reused: the
    // mode differs. The record stays under ID 12 with a cursor of 0, and the system cursor is
    // released.
    SetCursor(&t, 8.0f, 8.0f, kCursorModeForceSoftware);
    CursorRecord record;
    ASSERT_TRUE(GetCachedCursor(12, record));
    EXPECT_EQ(record.cursor, 0u);
    EXPECT_EQ(win32::GetLiveCursorCount(), 0);
    EXPECT_EQ(GetActiveCursorTextureID(), 12);
    float x = 0, y = 0;
    GetActiveCursorHotSpot(x, y);
    EXPECT_FLOAT_EQ(x, 8.0f) << "software cursors keep the hot spot as passed";
    EXPECT_FLOAT_EQ(y, 8.0f);

    // A texture default makes a system cursor; none gives the arrow back.
    SetDefaultCursor(&t, 0.0f, 0.0f);
    // The one live cursor belongs to the default; the software record for ID 12 holds none.
    EXPECT_EQ(win32::GetLiveCursorCount(), 1);
    // Passing no texture selects the default. That is a system cursor, so the active texture ID
    // falls back to 0 and software drawing ends.
    SetCursor(nullptr, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetActiveCursorTextureID(), 0);
    SetDefaultCursor(nullptr, 0.0f, 0.0f);
    EXPECT_EQ(win32::GetLiveCursorCount(), 0) << "the replaced default is released";

    // An unreadable texture still gives a cursor of the system size.
    CursorTexture unreadable = Texture(13);
    // Only the pixels are missing; the ID and the 64 x 64 size stay as they were.
    unreadable.image = nullptr;
    SetCursor(&unreadable, 0.0f, 0.0f, kCursorModeAuto);
    ASSERT_TRUE(GetCachedCursor(13, record));
    EXPECT_NE(record.cursor, 0u);
}

TEST_F(CursorTest, CursorMessagesApplyOnlyWithTheMouseInsideTheWindow)
{
    ScreenManagerWin* screen = CreateScreenManager();
    const CursorTexture t = Texture(3);
    SetCursor(&t, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(win32::GetSetCursorCount(), 0) << "outside the window nothing is shown";
    EXPECT_FALSE(HandleCursorMessage(32));

    // Moving the mouse inside lets the cursor chosen earlier be applied without another SetCursor
    // call.
    screen->UpdateCursorInsideWindow(true);
    CursorRecord record;
    ASSERT_TRUE(GetCachedCursor(3, record));
    struct Case
    {
        uint32_t message;
        bool handled;
        int32_t applied;
    };
    // Being applied and being handled are separate answers: 32 gives both, 512 applies the cursor
    // but reports the message as not handled, and 15 does neither.
    for (const Case& c : {Case{32, true, 1}, Case{512, false, 1}, Case{15, false, 0}})
    {
        // Clearing the cursor first proves that the handler put it back. The count is read after
        // this call, so the clearing is not part of the difference.
        win32::SetCursor(0);
        const int32_t before = win32::GetSetCursorCount();
        EXPECT_EQ(HandleCursorMessage(c.message), c.handled) << c.message;
        EXPECT_EQ(win32::GetSetCursorCount() - before, c.applied) << c.message;
        if (c.applied)
        {
            EXPECT_EQ(win32::GetCursor(), record.cursor);
        }
    }
    DestroyScreenManager();
}

TEST_F(CursorTest, AReadableTexture2DGivesItsViewAndBecomesTheDefaultWhenThePlayerSettingsWake)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_TRUE(texture->InitTexture(16, 8, kTexFormatARGB32, 0));
    uint8_t* pixels = texture->GetTextureData()->data.data();
    for (int32_t i = 0; i < 16 * 8; ++i)
    {
        pixels[i * 4 + 0] = 255; // alpha
        pixels[i * 4 + 1] = 10;  // red
        pixels[i * 4 + 2] = 20;
        pixels[i * 4 + 3] = 30;
    }
    // Receives the converted pixels, and view.image points at it, so it must live as long as the
    // view. The alpha-first source bytes 255, 10, 20, 30 become red-first, which puts 10 at byte 0
    // and 255 at byte 3.
    Image storage;
    CursorTexture view;
    ASSERT_TRUE(MakeCursorTexture(texture, storage, view));
    EXPECT_EQ(view.instanceID, texture->GetInstanceID());
    EXPECT_EQ(view.width, 16);
    EXPECT_EQ(view.height, 8);
    ASSERT_EQ(view.image, &storage);
    EXPECT_EQ(storage.GetFormat(), kTexFormatRGBA32);
    EXPECT_EQ(storage.GetData()[0], 10);
    EXPECT_EQ(storage.GetData()[3], 255);

    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // An object that is not a texture is refused, even though it is a valid object.
    EXPECT_FALSE(MakeCursorTexture(settings, storage, view));
    settings->Reset();
    settings->defaultCursor = PPtr<Object>(texture);
    // Installing the cursor hooks changes the shared player loop hooks, so the earlier set is
    // saved and restored. The hooks must be in place before AwakeAfterLoad, which makes the
    // default cursor through them.
    const PlayerLoopEnvironmentHooks previous = GetPlayerLoopEnvironmentHooks();
    InstallCursorHooks();
    settings->AwakeAfterLoad(0);
    EXPECT_EQ(win32::GetLiveCursorCount(), 1) << "the default cursor is made from the texture";
    SetPlayerLoopEnvironmentHooks(previous);
    SetDefaultCursor(nullptr, 0.0f, 0.0f);
    DestroyAndFreeObject(settings);
    DestroyAndFreeObject(texture);
}
