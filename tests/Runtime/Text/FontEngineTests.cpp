// The font engine: FreeType started by the Font class's callbacks over the
// engine allocator, its failure paths, and the text module's interface and
// wiring.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Text/TextWiring.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
const std::string kDejaVuSans = std::string(ORVEX_TEST_FONT_DIR) + "/DejaVuSans.ttf";

// Answers null to every request, so a start fails at its first allocation, the copy of the memory
// record.
void* FailingAlloc(FT_MemoryRec_*, long)
{
    return nullptr;
}

// Lets the record copy through, then refuses everything (the library).
int s_AllocationsLeft = 0;
// The callback is a plain function pointer, so its budget lives in a static that each case sets
// before starting. With 1 left the first request goes through to FontEngineAlloc and the second
// gets null; with 0 the first is refused. Refused requests lower the counter too, so it has to be
// set anew for each start.
void* LimitedAlloc(FT_MemoryRec_* memory, long size)
{
    if (s_AllocationsLeft-- <= 0)
        return nullptr;
    return FontEngineAlloc(memory, size);
}

class FontEngineTest : public EngineFixture
{
};

TEST_F(FontEngineTest, TheFontClassStartsFreeTypeOnTheEngineRecordAndEveryBlockComesBack)
{
    // The fixture's class initialisation ran InitializeFontEngine.
    ASSERT_TRUE(IsFreeTypeStarted());
    ASSERT_NE(GetFreeTypeLibrary(), nullptr);
    ASSERT_NE(GetFontFolderList(), nullptr);
    ASSERT_NE(GetFallbackFamilyNames(), nullptr);
    // The engine has to be down before the baseline count is taken, otherwise the blocks of the
    // start that the fixture made would be part of it.
    ShutdownFontEngine();
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    EXPECT_EQ(GetFontFolderList(), nullptr);
    const int64_t before = GetFontEngineLiveBlocks();

    InitializeFontEngine();
    EXPECT_GT(GetFontEngineLiveBlocks(), before);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(GetFreeTypeLibrary(), kDejaVuSans.c_str(), 0, &face), 0);
    const int64_t withFace = GetFontEngineLiveBlocks();
    // A width of 0 takes the value of the height, so the glyph is rendered at 32 by 32 pixels per
    // em.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_RENDER), 0);
    EXPECT_GT(face->glyph->bitmap.rows, 0u);
    // The face is closed while its library still exists, and the live count must fall below the
    // value taken when the face was open.
    FT_Done_Face(face);
    EXPECT_LT(GetFontEngineLiveBlocks(), withFace);
    ShutdownFontEngine();
    // Equality with the baseline covers the library, the face and the rendered glyph together: one
    // block kept by any of them would leave the count higher.
    EXPECT_EQ(GetFontEngineLiveBlocks(), before);
    // Shutdown twice, and without any lookup, is safe.
    ShutdownFontEngine();
    // Starts the engine again, so the test leaves it running as the fixture's set-up did.
    InitializeFontEngine();
}

TEST_F(FontEngineTest, AFailedStartIsLoggedKeepsTheStartedFlagAndShutsDownSafely)
{
    // The cases call StartFontEngine directly with their own record, so the running engine has to
    // go first.
    ShutdownFontEngine();
    struct Case
    {
        // How many requests succeed before the allocator starts to refuse.
        int allocations;
        // The second message, expected when the record copy itself fails; null where only the
        // general message is checked.
        const char* extraError;
    };
    // No record copy at all; a copy but no library.
    const Case cases[] = {{0, "FT_Init_FreeType: cannot allocate memory manager"}, {1, nullptr}};
    for (const Case& c : cases)
    {
        s_AllocationsLeft = c.allocations;
        // A copy of the engine's record in which only alloc is replaced. The release callback
        // stays the engine's own, so a block handed out by the one permitted allocation can still
        // be given back and counted.
        FT_MemoryRec_ failing = GetFontEngineMemoryRecord();
        failing.alloc = &LimitedAlloc;
        const int64_t before = GetFontEngineLiveBlocks();
        LogCapture log;
        StartFontEngine(failing);
        EXPECT_EQ(log.Count("Could not initialize FreeType"), 1) << c.allocations;
        if (c.extraError != nullptr)
        {
            EXPECT_EQ(log.Count(c.extraError), 1);
        }
        // The flag says that a start was made, not that it succeeded. Code that needs the library
        // therefore has to test the pointer from GetFreeTypeLibrary.
        EXPECT_TRUE(IsFreeTypeStarted());
        EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
        ShutdownFontEngine();
        EXPECT_FALSE(IsFreeTypeStarted());
        // In the case with one allocation a block was really handed out, and it must be back by
        // now although no library was ever created.
        EXPECT_EQ(GetFontEngineLiveBlocks(), before) << c.allocations;
    }
    InitializeFontEngine();
}

TEST_F(FontEngineTest, TheRecordCopyFailureGivesErrorSevenAndNoLibrary)
{
    FT_MemoryRec_ failing = GetFontEngineMemoryRecord();
    failing.alloc = &FailingAlloc;
    // Any non-null value will do here: it lets the null check below prove that a failed start
    // clears the caller's handle instead of leaving it as it was.
    FT_Library library = reinterpret_cast<FT_Library>(&failing);
    LogCapture log;
    EXPECT_EQ(InitFreeTypeWithEngineMemory(&library, failing), 7);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(log.Count("FT_Init_FreeType: cannot allocate memory manager"), 1);
    // Ending a null library is accepted and reports success, which is what a shutdown after a
    // failed start relies on.
    EXPECT_EQ(DoneFreeTypeWithEngineMemory(nullptr), 0);
}

TEST_F(FontEngineTest, TheModuleInterfaceAnswersFromTheFontAndIsGoneAfterCleanup)
{
    InitializeTextRenderingModule();
    TextRenderingModuleInterface* text = GetTextRenderingModuleInterface();
    ASSERT_NE(text, nullptr);
    settingstest::ProducedObjects<Font> fonts;
    Font* font = fonts.Make();
    font->Reset();
    font->SetFontSize(16);
    font->SetLineSpacing(19.0f);
    EXPECT_EQ(text->GetFontSize(font), 16);
    EXPECT_EQ(text->GetFontLineSpacing(font), 19.0f);
    EXPECT_EQ(text->GetFontTexture(font), nullptr);
    // A generator of the request, cached; its rectangle and anchor are what
    // the GUI reads.
    const char16_t hello[] = u"hello";
    TextGeneratorRequest request;
    request.text = hello;
    // The length leaves out the terminator: the array holds six units, the request covers five.
    request.length = 5;
    request.font = font;
    request.alignment = 4;
    TextGeneratorInfo info;
    void* generator = text->GetTextMeshGenerator(request, info);
    EXPECT_NE(generator, nullptr);
    // An equal request is answered with the same generator, so the count below stays at 1 after
    // two calls.
    EXPECT_EQ(text->GetTextMeshGenerator(request, info), generator);
    EXPECT_EQ(info.alignment, 4);
    EXPECT_EQ(GetTextMeshGeneratorCount(), 1);
    // The cache is emptied before the font is destroyed, because the generator in it was made from
    // a request that points to this font.
    text->ClearTextMeshGeneratorCache();
    EXPECT_EQ(GetTextMeshGeneratorCount(), 0);
    fonts.DestroyAll();
    CleanupTextRenderingModule();
    EXPECT_EQ(GetTextRenderingModuleInterface(), nullptr);
}

TEST_F(FontEngineTest, TheWiringFillsTheFrameHookAndTheSceneReplacementListAndClearsThem)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    CallbackArray<>& unloaded = GetGlobalCallbacks().levelUnloaded;
    // Other code may already have registered callbacks, so the checks are relative to this count.
    const size_t before = unloaded.GetCount();
    InstallTextWiring();
    // The second installation must add nothing: the list grows by one entry, not two, and a single
    // removal brings it back to the starting count.
    InstallTextWiring();
    EXPECT_EQ(table.fontTextureRebuild, &TrimTextMeshGeneratorCache);
    EXPECT_EQ(unloaded.GetCount(), before + 1);
    UninstallTextWiring();
    EXPECT_EQ(table.fontTextureRebuild, nullptr);
    EXPECT_EQ(unloaded.GetCount(), before);
}
} // namespace
