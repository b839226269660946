// Font faces: faces from a font's own bytes, the system font table over a
// folder of copied DejaVu files (set through the platform hook record), the
// name and style fallbacks, glyph rendering with synthesised styles and
// rendering modes, and the metrics of a font whose data has none.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <string>

#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/FontPlatformHooks.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
const std::string kFontDir = ORVEX_TEST_FONT_DIR;

// Static because the folder hook is a plain function without a context argument; each test's
// set-up points it to its own scratch folder.
std::string s_Folder;
void TestFolders(dynamic_array<CoreString>& folders)
{
    folders.push_back(CoreString(s_Folder.c_str()));
}
// What TestSmoothing answers; null stands for "2". A test that changes it puts null back, since it
// outlives the fixture.
const char* s_Smoothing = nullptr;
CoreString TestSmoothing()
{
    return CoreString(s_Smoothing != nullptr ? s_Smoothing : "2");
}

// Copies byte for byte. Both streams close on return, so the file is complete on disk before the
// font code opens it.
void Copy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

class FontFacesTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        s_Folder = testsupport::MakeScratchFolder("fontfaces");
        // The first smoothing answer is kept for later calls, so one left by an earlier test would
        // decide the load flags of this one.
        ResetFontSmoothingAnswer();
    }
    void TearDown() override
    {
        // Fonts go first, while the engine their faces belong to is still running. The hook record
        // is a member of this fixture and has to be unset before the fixture is gone. The folder
        // is removed last, when no font of the test can still use a file in it.
        m_Fonts.DestroyAll();
        SetFontPlatformHooks(nullptr);
        ResetFontSmoothingAnswer();
        EngineFixture::TearDown();
        testsupport::RemoveTree(s_Folder);
    }
    void UseFolder(bool smoothingHook = false)
    {
        // The address of the record is handed over, so it is kept in a member rather than in a
        // local. Tests that look up system fonts fill the folder before they call this.
        m_Hooks = FontPlatformHooks{&TestFolders, smoothingHook ? &TestSmoothing : nullptr};
        SetFontPlatformHooks(&m_Hooks);
    }
    // Builds the font but doesn't wake it: the callers do that once the data is as they want it. A
    // null file leaves the font without bytes, so that a face has to come from elsewhere.
    Font* DynamicFont(const char* file, int32_t size = 16)
    {
        Font* font = m_Fonts.Make();
        font->Reset();
        font->SetFontSize(size);
        FontImpl& impl = font->GetImpl();
        impl.convertCase = kDynamicFontConvertCase;
        if (file != nullptr)
        {
            const std::string bytes = testsupport::ReadFile(kFontDir + "/" + file);
            for (char c : bytes)
                impl.fontData.push_back(c);
        }
        return font;
    }

    FontPlatformHooks m_Hooks{};
    settingstest::ProducedObjects<Font> m_Fonts;
};

TEST_F(FontFacesTest, FacesFromDataNameTheFontAndABoldOnlyFaceAlsoAnswersRegular)
{
    Font* bold = DynamicFont("DejaVuSans-Bold.ttf");
    bold->AwakeAfterLoad(0);
    FontImpl& impl = bold->GetImpl();
    // The family name read from the data comes first and Arial after it, even though nothing here
    // set any names.
    ASSERT_GE(impl.fontNames.size(), 2u);
    EXPECT_EQ(impl.fontNames[0], CoreString("DejaVu Sans"));
    EXPECT_EQ(impl.fontNames[1], CoreString("Arial"));
    // One file gives two entries: the face under its own style 1, and again under style 0, so that
    // a request for the regular style finds the bold face instead of nothing.
    EXPECT_EQ(impl.faceCache->GetCount(), 2u);
    EXPECT_NE(FindFontFace(*impl.faceCache, FontFaceKey{CoreString("DejaVu Sans"), 1}, impl.fallbackFonts), nullptr);
    EXPECT_NE(FindFontFace(*impl.faceCache, FontFaceKey{CoreString("DejaVu Sans"), 0}, impl.fallbackFonts), nullptr);
    // Metrics from the face's tables at the font's size.
    EXPECT_GT(impl.ascent, 10.0f);
    EXPECT_LT(impl.ascent, 16.0f);
    EXPECT_GT(bold->GetLineSpacing(), 16.0f);
}

TEST_F(FontFacesTest, DamagedBytesAreLoggedAndTheFontFallsBack)
{
    Font* font = DynamicFont(nullptr);
    // The loop below also appends the terminating zero, so the font gets 18 bytes of junk.
    const char junk[] = "not a font at all";
    for (char c : junk)
        font->GetImpl().fontData.push_back(c);
    LogCapture log;
    font->AwakeAfterLoad(0);
    EXPECT_EQ(log.Count("Failed to load font from memory"), 1);
    EXPECT_TRUE(font->GetImpl().faceCache->IsEmpty());
    RenderedGlyph glyph;
    // No face of its own, no system fonts, no built-in font: nothing drawn.
    EXPECT_EQ(RenderGlyph(*font, 'A', 16, 1.0f, 0, glyph), nullptr);
}

TEST_F(FontFacesTest, TheSystemTableKeepsTheFirstCopyUnlessALaterOneHasTheCanonicalStyleName)
{
    // DejaVuSans.ttf's style name is "Book"; the bold file's is "Bold".
    Copy(kFontDir + "/DejaVuSans.ttf", s_Folder + "/a.ttf");
    // The extension is matched without regard to case. Of the five copies only e.txt is left out,
    // which gives the four files expected below.
    Copy(kFontDir + "/DejaVuSans.ttf", s_Folder + "/b.TTF");
    Copy(kFontDir + "/DejaVuSans-Bold.ttf", s_Folder + "/c.ttf");
    Copy(kFontDir + "/DejaVuSans-Bold.ttf", s_Folder + "/d.otf");
    Copy(kFontDir + "/DejaVuSans-Bold.ttf", s_Folder + "/e.txt");
    UseFolder();
    dynamic_array<CoreString> files(kMemTempAlloc);
    GetOSFontFiles(files);
    EXPECT_EQ(files.size(), 4u);
    // Both regular copies share one key. The style name "Book" is not the canonical one, so b.TTF
    // doesn't displace a.ttf.
    EXPECT_EQ(FindOSFont(FontFaceKey{CoreString("DejaVu Sans"), 0}).path, CoreString((s_Folder + "/a.ttf").c_str()));
    // Here the later copy does have the canonical name "Bold", so d.otf replaces c.ttf even though
    // that one had the same name.
    EXPECT_EQ(FindOSFont(FontFaceKey{CoreString("DejaVu Sans"), 1}).path, CoreString((s_Folder + "/d.otf").c_str()));
    // The table is keyed by family and style. The full name is listed among the installed names
    // below, but it is no key of its own.
    EXPECT_TRUE(FindOSFont(FontFaceKey{CoreString("DejaVu Sans Bold"), 0}).path.empty());
    const dynamic_array<CoreString> names = GetOSInstalledFontNames();
    // Names are given once per key, not per file: four files, two names.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], CoreString("DejaVu Sans"));
    EXPECT_EQ(names[1], CoreString("DejaVu Sans Bold"));
}

TEST_F(FontFacesTest, ABoldNameIsTriedAsItIsThenAsItsFamilyWithTheBoldStyle)
{
    Copy(kFontDir + "/DejaVuSans-Bold.ttf", s_Folder + "/bold.ttf");
    UseFolder();
    Font* font = DynamicFont(nullptr);
    FontImpl& impl = font->GetImpl();
    dynamic_array<CoreString> names(kMemTempAlloc);
    names.push_back(CoreString("DejaVu Sans Bold"));
    // The key of the full name with style 0 is unknown to the table, so the second attempt drops
    // "Bold" from the name and asks for "DejaVu Sans" with style 1. The font has no bytes and is
    // never woken, so the face comes from the system table.
    FontFace face = FindFaceForCharacter(*impl.faceCache, names, impl.fallbackFonts, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->style_flags & FT_STYLE_FLAG_BOLD, 0);
    // Misses are remembered only for keys the system table names.
    EXPECT_NE(impl.faceCache->Find(FontFaceKey{CoreString("DejaVu Sans"), 1}), nullptr);
    EXPECT_EQ(impl.faceCache->Find(FontFaceKey{CoreString("DejaVu Sans Bold"), 0}), nullptr);
}

TEST_F(FontFacesTest, ASystemFaceThatFailsToOpenIsTriedOnce)
{
    Copy(kFontDir + "/DejaVuSans.ttf", s_Folder + "/gone.ttf");
    UseFolder();
    // A cache of its own, tied to no font, so that nothing but the calls below can fill it.
    FontFaceCache cache;
    const FontFaceKey key{CoreString("DejaVu Sans"), 0};
    // This lookup makes the system table take in the folder while the file is there. After the
    // removal the entry still names a path, and opening it is what fails.
    ASSERT_FALSE(FindOSFont(key).path.empty());
    std::remove((s_Folder + "/gone.ttf").c_str());
    EXPECT_EQ(LoadOSFontFace(cache, key), nullptr);
    // Find gives back an entry here, one that records the failure. That differs from a null
    // result, which would mean the key was never tried.
    ASSERT_NE(cache.Find(key), nullptr);
    // Put the file back: the cached miss still answers.
    Copy(kFontDir + "/DejaVuSans.ttf", s_Folder + "/gone.ttf");
    // With no fallback fonts to search, the result rests on the cached entry alone.
    dynamic_array<PPtr<Font>> none(kMemTempAlloc);
    EXPECT_EQ(FindFontFace(cache, key, none), nullptr);
}

TEST_F(FontFacesTest, SynthesisedStylesWidenAndSlantOnlyFacesWithoutThem)
{
    Font* regular = DynamicFont("DejaVuSans.ttf", 32);
    regular->AwakeAfterLoad(0);
    Font* bold = DynamicFont("DejaVuSans-Bold.ttf", 32);
    bold->AwakeAfterLoad(0);
    RenderedGlyph plain, widened, slanted, own, ownWidened;
    ASSERT_NE(RenderGlyph(*regular, 'H', 32, 1.0f, 0, plain), nullptr);
    ASSERT_NE(RenderGlyph(*regular, 'H', 32, 1.0f, 1, widened), nullptr);
    ASSERT_NE(RenderGlyph(*regular, 'H', 32, 1.0f, 2, slanted), nullptr);
    ASSERT_NE(RenderGlyph(*bold, 'H', 32, 1.0f, 1, own), nullptr);
    ASSERT_NE(RenderGlyph(*bold, 'H', 32, 1.0f, 0, ownWidened), nullptr);
    // The margin of an eighth keeps rounding from passing as widening: a plain width of 24 pixels
    // would require more than 27.
    EXPECT_GT(widened.width, plain.width + plain.width / 8);
    // The advance is the face's metric, which the transform leaves alone.
    EXPECT_EQ(widened.advance, plain.advance);
    // Slanting shifts the rows sideways, so the bitmap gets wider while its height stays the same.
    EXPECT_GT(slanted.width, plain.width);
    EXPECT_EQ(slanted.height, plain.height);
    // The bold face is not widened again for the bold style.
    EXPECT_EQ(own.width, ownWidened.width);
    // A space draws nothing but advances.
    RenderedGlyph space;
    // A null result doesn't mean that the glyph record is unset: the advance is filled in even
    // where there are no pixels to return.
    EXPECT_EQ(RenderGlyph(*regular, ' ', 32, 1.0f, 0, space), nullptr);
    EXPECT_GT(space.advance, 0.0f);
    // A scale of 2 renders twice as large and reports text pixels.
    RenderedGlyph doubled;
    ASSERT_NE(RenderGlyph(*regular, 'H', 32, 2.0f, 0, doubled), nullptr);
    // The bitmap grows with the scale while vert is divided back to text pixels. For a plain width
    // of 24, vert.width must be within 23 and 25 and the bitmap wider than 36; the slack leaves
    // room for rounding to whole pixels.
    EXPECT_NEAR(doubled.vert.width, float(plain.width), 1.0f);
    EXPECT_GT(doubled.width, plain.width * 3 / 2);
}

TEST_F(FontFacesTest, RenderingModesChooseTheLoadFlagsAndMonoGivesFullCoverage)
{
    LogCapture log;
    EXPECT_EQ(GetGlyphLoadFlags(16, 0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(GetGlyphLoadFlags(16, 1), FT_LOAD_DEFAULT);
    EXPECT_EQ(GetGlyphLoadFlags(16, 2), FT_LOAD_TARGET_MONO);
    EXPECT_EQ(log.Count("Unknown font rendering mode."), 0);
    // An unknown mode gets the flags of mode 0 and one message; the count before it shows that the
    // three known modes log nothing.
    EXPECT_EQ(GetGlyphLoadFlags(16, 7), FT_LOAD_NO_HINTING);
    EXPECT_EQ(log.Count("Unknown font rendering mode."), 1);
    // Mode 3 follows the system: no value smooths, another value does not,
    // and the first answer stays.
    EXPECT_EQ(GetGlyphLoadFlags(16, 3), FT_LOAD_DEFAULT);
    // The call above stored an answer. Without this reset the hook installed next would not be
    // asked.
    ResetFontSmoothingAnswer();
    UseFolder(true);
    s_Smoothing = "0";
    EXPECT_EQ(GetGlyphLoadFlags(16, 3), FT_LOAD_TARGET_MONO);
    s_Smoothing = "2";
    // The hook would now say "2", but the answer "0" was stored by the previous call and still
    // decides.
    EXPECT_EQ(GetGlyphLoadFlags(16, 3), FT_LOAD_TARGET_MONO);
    s_Smoothing = nullptr;

    Font* font = DynamicFont("DejaVuSans.ttf", 24);
    font->AwakeAfterLoad(0);
    // The mode is set after waking and still takes effect, as it is applied when the glyph is
    // rendered.
    font->GetImpl().fontRenderingMode = 2;
    RenderedGlyph glyph;
    const uint8_t* rows = RenderGlyph(*font, 'W', 24, 1.0f, 0, glyph);
    ASSERT_NE(rows, nullptr);
    bool sawInk = false;
    for (int32_t y = 0; y < glyph.height; ++y)
        for (int32_t x = 0; x < glyph.width; ++x)
        {
            // Rows are pitch bytes apart, which need not equal the width, so the offset uses the
            // pitch and the loop stops at the width.
            const uint8_t v = rows[y * glyph.pitch + x];
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
            sawInk |= v == 255;
        }
    // Keeps an empty or blank bitmap from passing, since the loop alone would accept nothing but
    // zeros.
    EXPECT_TRUE(sawInk);
}

TEST_F(FontFacesTest, TheFallbackNamesAreTheTenFixedFamiliesAndLowCodesAreNeverClaimed)
{
    const dynamic_array<CoreString>& names = GetFallbackFontNames();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], CoreString("Arial"));
    EXPECT_EQ(names[9], CoreString("LastResort"));
    // The same object comes back each time, so callers may hold on to the reference.
    EXPECT_EQ(&GetFallbackFontNames(), &names);
    // 31 and 32 are the two sides of the limit: control codes are refused, and the space is the
    // first code accepted.
    EXPECT_FALSE(DynamicFontHasCharacter(31));
    EXPECT_TRUE(DynamicFontHasCharacter(32));
}

TEST_F(FontFacesTest, KeysOrderByUnsignedBytesThenLengthThenStyle)
{
    const FontFaceKey a{CoreString("Ab"), 1}, b{CoreString("Abc"), 0}, c{CoreString("Ab\xC3"), 0};
    const FontFaceKey d{CoreString("Ab"), 2};
    // The shorter name comes first although its style is higher, so style counts only between
    // equal names.
    EXPECT_TRUE(a < b);
    // As unsigned bytes 'c' is 99 and the last byte of the other name 195. Compared as signed
    // characters the second would be negative and the order would turn round.
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(a < d);
    EXPECT_FALSE(d < a);
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a == (FontFaceKey{CoreString("Ab"), 1}));
}

TEST_F(FontFacesTest, ReplacingTheBytesOfALiveFontClosesItsFacesFirst)
{
    Font* font = DynamicFont("DejaVuSans.ttf");
    font->AwakeAfterLoad(0);
    ASSERT_FALSE(font->GetImpl().faceCache->IsEmpty());
    // The font is written out and read back into itself, so the new bytes equal the old ones and
    // only the replacement matters.
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(*font);
    EXPECT_EQ(settingstest::ReadObject(bytes, *font), bytes.size());
    // A face opened over memory keeps reading from the font's bytes, so it has to be closed before
    // they are replaced. Reading therefore leaves the cache empty, and only the next wake opens
    // faces again.
    EXPECT_TRUE(font->GetImpl().faceCache->IsEmpty());
    font->AwakeAfterLoad(0);
    RenderedGlyph glyph;
    EXPECT_NE(RenderGlyph(*font, 'A', 16, 1.0f, 0, glyph), nullptr);
}
} // namespace
