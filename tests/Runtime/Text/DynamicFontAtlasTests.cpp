// The dynamic font atlas on the recording device: cells and pages, the
// placement of glyphs in a cell, rotation, padding, growth, the size limit,
// repeated requests, blank glyphs, both texture update paths and the
// re-initialise rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Text/DynamicFontFixture.h"

namespace
{
// Tests either render single glyphs with RenderGlyphIntoAtlas, which reports a full atlas by
// returning false, or go through Request, which may rebuild and enlarge the atlas. The results are
// read from the font's character records and from the uploads the device recorded.
class DynamicFontAtlasTest : public DynamicFontTest
{
protected:
    // At least one record must exist. The reference points into the record array, which may move
    // when it grows, so copy the record if another glyph is rendered before its last use.
    static const CharacterInfo& Last(Font& font) { return font.GetImpl().characterRects.back(); }
    // Rounds to the nearest texel for both signs, because uv heights are negative and the cast
    // truncates towards zero. A product of -23.9999 becomes -24.4999 and then -24; without the
    // half it would give -23.
    static int32_t Texels(float uv, uint32_t side) { return int32_t(uv * float(side) + (uv < 0 ? -0.5f : 0.5f)); }
    // A size of 0 stands for the font's own size, so such a request on a font of size 16 stores
    // its characters under 16.
    bool Request(Font& font, const std::u16string& text, int32_t size = 0, int32_t style = 0)
    {
        return font.RequestCharacters(text.data(), uint32_t(text.size()), size, 1.0f, style);
    }
    // Every sub-rectangle upload lies inside the atlas texture.
    void ExpectUploadsInside(const Font& font)
    {
        const DynamicFontAtlas& atlas = font.GetImpl().atlas;
        for (const auto& upload : m_Device.subUploads)
        {
            // The sign checks matter because the sums below are cast to unsigned. The bounds are
            // the atlas size at the time of this call, so call it after the last request.
            EXPECT_GE(upload.x, 0);
            EXPECT_GE(upload.y, 0);
            EXPECT_LE(uint32_t(upload.x + upload.width), atlas.textureWidth);
            EXPECT_LE(uint32_t(upload.y + upload.height), atlas.textureHeight);
        }
    }
};

TEST_F(DynamicFontAtlasTest, LargeGlyphsFillTheFourCellsInRowOrderThenTheAtlasIsRebuilt)
{
    Font* font = MakeFont(16);
    const DynamicFontAtlas& atlas = font->GetImpl().atlas;
    ASSERT_EQ(atlas.cellSize, 128u);
    ASSERT_EQ(atlas.textureWidth, 256u);
    const char16_t codes[] = {u'M', u'W', u'H', u'N'};
    // A 256 texture with 128 cells has two cells per row, so x advances before y.
    const int32_t corners[4][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(font->RenderGlyphIntoAtlas(codes[i], 120, 1.0f, 0)) << i;
        const CharacterInfo& c = Last(*font);
        EXPECT_EQ(Texels(c.uv.x, 256), corners[i][0]) << i;
        // The uv height is negative, so uv.y is the far edge of the slot and uv.y + uv.height the
        // edge nearer texel row 0.
        EXPECT_EQ(Texels(c.uv.y + c.uv.height, 256), corners[i][1]) << i;
    }
    // All four cells are taken, and rendering a single glyph does not rebuild the atlas, so the
    // fifth is refused.
    EXPECT_FALSE(font->RenderGlyphIntoAtlas(u'O', 120, 1.0f, 0));
    // The request rebuilds and renders what it needs.
    EXPECT_TRUE(Request(*font, u"MWHNO", 120));
    for (char16_t code : std::u16string(u"MWHNO"))
        EXPECT_TRUE(font->HasCharacterInTexture(code, 120, 0, 1.0f));
    ExpectUploadsInside(*font);
}

TEST_F(DynamicFontAtlasTest, ASecondGlyphGoesBesideATallFirstSlotAndWideGlyphsAreStoredRotated)
{
    Font* font = MakeFont(16);
    ASSERT_TRUE(font->RenderGlyphIntoAtlas(u'l', 20, 1.0f, 0));
    // This is a copy, not a reference, because the next render appends another record and the
    // first one's width is still needed afterwards.
    const CharacterInfo first = Last(*font);
    const int32_t w1 = Texels(first.uv.width, 256), h1 = -Texels(first.uv.height, 256);
    // The layout checked below depends on the first slot being taller than wide.
    ASSERT_LT(w1, h1);
    ASSERT_TRUE(font->RenderGlyphIntoAtlas(u'o', 12, 1.0f, 0));
    // The second glyph starts where the first slot ends in x and at row 0 in y, so it shares the
    // cell and does not open a new one.
    EXPECT_EQ(Texels(Last(*font).uv.x, 256), w1);
    EXPECT_EQ(Texels(Last(*font).uv.y + Last(*font).uv.height, 256), 0);
    // A hyphen is wider than tall: stored tall, flipped.
    ASSERT_TRUE(font->RenderGlyphIntoAtlas(u'-', 40, 1.0f, 0));
    const CharacterInfo& dash = Last(*font);
    EXPECT_TRUE(dash.flipped);
    // Only the stored rectangle is turned. The placement keeps the hyphen's real shape, wider than
    // tall, and the flipped flag tells whoever draws it that the two differ by a quarter turn.
    EXPECT_GT(-dash.uv.height, dash.uv.width);
    EXPECT_GT(dash.vert.width, -dash.vert.height);
}

TEST_F(DynamicFontAtlasTest, PaddingWidensTheSlotAndTheBitmapIsWrittenOneTexelIn)
{
    Font* font = MakeFont(16, 1);
    // Uploads made while the font was created are dropped, so the one counted below belongs to the
    // glyph.
    m_Device.subUploads.clear();
    ASSERT_TRUE(font->RenderGlyphIntoAtlas(u'k', 24, 1.0f, 0));
    ASSERT_EQ(m_Device.subUploads.size(), 1u);
    const auto& upload = m_Device.subUploads[0];
    const CharacterInfo& c = Last(*font);
    // Padding 1 on both sides adds 2 to the slot in each direction, while the upload covers the
    // bare bitmap. It therefore starts one texel inside the slot.
    EXPECT_EQ(Texels(c.uv.width, 256), upload.width + 2);
    EXPECT_EQ(-Texels(c.uv.height, 256), upload.height + 2);
    EXPECT_EQ(Texels(c.uv.x, 256) + 1, upload.x);
    EXPECT_EQ(Texels(c.uv.y + c.uv.height, 256) + 1, upload.y);
    // The upload holds one byte per texel, with no gaps between rows.
    EXPECT_EQ(upload.bytes.size(), size_t(upload.width) * size_t(upload.height));
    // The placement grows by the padding on every side.
    RenderedGlyph glyph;
    // Rendering the same glyph outside the atlas gives its placement without padding, to compare
    // with the stored record.
    ASSERT_NE(RenderGlyph(*font, 'k', 24, 1.0f, 0, glyph), nullptr);
    EXPECT_EQ(c.vert.x, glyph.vert.x - 1.0f);
    EXPECT_EQ(c.vert.width, glyph.vert.width + 2.0f);
    // Placement heights are negative, so subtracting 2 makes the quad taller.
    EXPECT_EQ(c.vert.height, glyph.vert.height - 2.0f);
    // A space uploads nothing but has its advance and a padding-sized slot.
    m_Device.subUploads.clear();
    ASSERT_TRUE(font->RenderGlyphIntoAtlas(u' ', 24, 1.0f, 0));
    EXPECT_TRUE(m_Device.subUploads.empty());
    EXPECT_GT(Last(*font).advance, 0.0f);
    // The bitmap is empty, so the slot is 0 + 2 * 1 = 2 texels wide.
    EXPECT_EQ(Texels(Last(*font).uv.width, 256), 2);
}

TEST_F(DynamicFontAtlasTest, GrowthAlternatesSidesAndBeyondTheLimitTheResetFailsWithTheMessage)
{
    Font* font = MakeFont(16);
    DynamicFontAtlas& atlas = font->GetImpl().atlas;
    // A square texture doubles its height, a tall one its width: 256x256 becomes 256x512, then
    // 512x512, then 512x1024.
    const uint32_t sizes[][2] = {{256, 512}, {512, 512}, {512, 1024}};
    for (const auto& size : sizes)
    {
        font->GrowAtlasTexture(16);
        EXPECT_EQ(atlas.textureWidth, size[0]);
        EXPECT_EQ(atlas.textureHeight, size[1]);
    }
    EXPECT_EQ(atlas.cellSize, 128u);
    // The size passed in drives the cell. Size 16 left it at 128 through three growths, while size
    // 100 raises it to 512.
    font->GrowAtlasTexture(100);
    EXPECT_EQ(atlas.cellSize, 512u);
    // The width is set past the 4096 limit by hand, which spares the test from growing the atlas
    // step by step.
    atlas.textureWidth = 8192;
    LogCapture log;
    EXPECT_FALSE(font->ResetAtlasTexture());
    EXPECT_EQ(log.Count("Failed to update dynamic font () texture; all the needed characters do not fit onto a "
                        "single texture (max size 4096). Try using less text or a smaller font size."),
              1);
    // The failed reset puts both sides at the limit, although only the width was forced past it.
    // That leaves a valid size, so the reset at the end succeeds.
    EXPECT_EQ(atlas.textureWidth, 4096u);
    EXPECT_EQ(atlas.textureHeight, 4096u);
    // The texture is remade at the largest size at once.
    EXPECT_EQ(font->GetTexture()->GetDataWidth(), 4096);
    EXPECT_TRUE(font->ResetAtlasTexture());
}

TEST_F(DynamicFontAtlasTest, TheSameTextTwiceRendersNothingTheSecondTime)
{
    Font* font = MakeFont(16);
    ASSERT_TRUE(Request(*font, u"Hello, world"));
    const size_t uploads = m_Device.subUploads.size();
    const size_t records = font->GetImpl().characterRects.size();
    // Distinct characters, the space included.
    EXPECT_EQ(records, 9u);
    ASSERT_TRUE(Request(*font, u"Hello, world"));
    EXPECT_EQ(m_Device.subUploads.size(), uploads);
    EXPECT_EQ(font->GetImpl().characterRects.size(), records);
    // Bold is another key.
    ASSERT_TRUE(Request(*font, u"H", 0, 1));
    EXPECT_EQ(font->GetImpl().characterRects.size(), records + 1);
    ExpectUploadsInside(*font);
}

TEST_F(DynamicFontAtlasTest, RichTextTagsChangeTheRequestedSizeAndStyle)
{
    Font* font = MakeFont(16);
    const std::u16string text = u"a<size=30>b</size><b>c</b>";
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    ParseRichTextTags(text.data(), int32_t(text.size()), tags);
    ASSERT_TRUE(font->RequestCharacters(text.data(), uint32_t(text.size()), 0, 1.0f, 0, &tags));
    // The markup itself is not rendered; just a, b and c get records. A tag changes one property
    // and its closing tag restores it, so c is back at size 16 when it turns bold.
    EXPECT_EQ(font->GetImpl().characterRects.size(), 3u);
    EXPECT_TRUE(font->HasCharacterInTexture(u'a', 16, 0, 1.0f));
    EXPECT_TRUE(font->HasCharacterInTexture(u'b', 30, 0, 1.0f));
    EXPECT_TRUE(font->HasCharacterInTexture(u'c', 16, 1, 1.0f));
}

TEST_F(DynamicFontAtlasTest, AnOverflowPastTheLimitFailsAndKeepsUploadsInside)
{
    // The limit is lowered before the font is made, so the atlas works under it from the start.
    GetGraphicsCaps().maxTextureSize = 512;
    Font* font = MakeFont(16);
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        text.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        text.push_back(c);
    LogCapture log;
    // The 52 letters would have about 512 * 512 / 52 = 5041 texels each, roughly 71 by 71, which
    // is far too little for capitals of size 200.
    EXPECT_FALSE(Request(*font, text, 200));
    // The message may come more than once, since one request can run into the limit repeatedly.
    EXPECT_GE(log.Count("Failed to update dynamic font () texture; all the needed characters do not fit onto a "
                        "single texture (max size 512). Try using less text or a smaller font size."),
              1);
    ExpectUploadsInside(*font);
    // Still usable at a sensible size.
    EXPECT_TRUE(Request(*font, u"ok"));
}

TEST_F(DynamicFontAtlasTest, NewNamesResetTheAtlasOnceAndStaticFontsRefuseThem)
{
    Font* font = MakeFont(16);
    dynamic_array<CoreString> names(kMemTempAlloc);
    names.push_back(CoreString("DejaVu Sans"));
    names.push_back(CoreString("Other"));
    ASSERT_TRUE(Request(*font, u"abc"));
    font->SetFontNames(names);
    EXPECT_TRUE(font->GetImpl().characterRects.empty());
    ASSERT_TRUE(Request(*font, u"abc"));
    // The names are unchanged, so the three records survive. Resetting here would throw away
    // glyphs that are still valid.
    font->SetFontNames(names);
    EXPECT_EQ(font->GetImpl().characterRects.size(), 3u);
    EXPECT_EQ(font->GetImpl().fontNames.size(), 2u);

    // Clearing convertCase turns the font into a static one, whose names can no longer be set. The
    // refused call must leave the old list of two in place.
    font->GetImpl().convertCase = 0;
    LogCapture log;
    dynamic_array<CoreString> other(kMemTempAlloc);
    other.push_back(CoreString("X"));
    font->SetFontNames(other);
    EXPECT_EQ(log.Count("Font.names can only be set for dynamic fonts."), 1);
    EXPECT_EQ(font->GetImpl().fontNames.size(), 2u);
    // A static font's request and reset succeed at once.
    EXPECT_TRUE(Request(*font, u"zzz"));
    EXPECT_TRUE(font->ResetAtlasTexture());
}

TEST_F(DynamicFontAtlasTest, ADynamicFontFromNamesCapsItsSizeAndNamesItsTextureAndMaterial)
{
    dynamic_array<CoreString> names(kMemTempAlloc);
    names.push_back(CoreString("Sans Name"));
    Font* font = Font::CreateDynamicFont(names, 800);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    // The requested 800 is cut to 500. The font, its texture and its material all take the first
    // name in the list.
    EXPECT_EQ(font->GetFontSize(), 500);
    EXPECT_STREQ(font->GetName(), "Sans Name");
    Texture* texture = font->GetTexture();
    Material* material = font->GetMaterial();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(texture->GetName(), "Sans Name");
    EXPECT_STREQ(material->GetName(), "Sans Name");
    // Without the "Font.shader" resource the material keeps no "_MainTex";
    // the font reaches its texture directly.
    // The atlas is ready: the cell is the texture's width for so large a size.
    EXPECT_EQ(font->GetImpl().atlas.cellSize, 256u);
    // This font comes from the factory and not from MakeFont, so the test destroys it along with
    // the texture and material. Their pointers were fetched while the font was alive.
    DestroyAndFreeObject(material);
    DestroyAndFreeObject(texture);
    DestroyAndFreeObject(font);
}

TEST_F(DynamicFontAtlasTest, AFontOfSizeZeroStillPlacesItsSlots)
{
    // Its cell starts at 1 texel, smaller than any padded slot.
    Font* font = MakeFont(0);
    ASSERT_EQ(font->GetImpl().atlas.cellSize, 1u);
    LogCapture log;
    EXPECT_TRUE(Request(*font, u"ab"));
    // A slot larger than its cell must still be placed. If it counted as not fitting, the atlas
    // would be enlarged again and again up to the limit and this message would be logged.
    EXPECT_EQ(log.Count("Failed to update dynamic font () texture; all the needed characters do not fit onto a "
                        "single texture (max size 4096). Try using less text or a smaller font size."),
              0);
    EXPECT_EQ(font->GetImpl().atlas.textureWidth, 256u);
    EXPECT_EQ(font->GetImpl().characterRects.size(), 2u);
    ExpectUploadsInside(*font);
}

// The texture's bytes after a request, by either update path.
std::vector<uint8_t> AtlasBytes(const gfxtest::TestGfxDevice& device, Texture2D& texture, bool image)
{
    const int32_t w = texture.GetDataWidth(), h = texture.GetDataHeight();
    // The buffer starts at zero, so texels no upload has touched compare as blank.
    std::vector<uint8_t> bytes(size_t(w) * size_t(h), 0);
    if (image)
    {
        ImageReference reference;
        EXPECT_TRUE(texture.GetWriteImageReference(reference, 0, 0));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bytes[size_t(y) * w + x] = reference.GetRow(y)[x];
        return bytes;
    }
    // Replays the uploads in the order they were made, so a later one wins where two overlap. The
    // record must have been cleared before the font was made, and the atlas must not have been
    // rebuilt since, or bytes from an earlier layout would remain.
    for (const auto& upload : device.subUploads)
        for (int32_t y = 0; y < upload.height; ++y)
            for (int32_t x = 0; x < upload.width; ++x)
                bytes[size_t(upload.y + y) * w + upload.x + x] = upload.bytes[size_t(y) * upload.width + x];
    return bytes;
}

TEST_F(DynamicFontAtlasTest, BothUpdatePathsGiveTheSameTextureBytes)
{
    std::vector<uint8_t> results[2];
    for (int image = 0; image < 2; ++image)
    {
        // The path is chosen before the font exists, so its texture is created and filled under
        // the same setting.
        GetGraphicsCaps().usesImageForTextureUpdates = image == 1;
        m_Device.subUploads.clear();
        Font* font = MakeFont(16);
        ASSERT_TRUE(Request(*font, u"Sphinx of black quartz", 24));
        Texture2D* texture = dynamic_cast<Texture2D*>(font->GetTexture());
        ASSERT_NE(texture, nullptr);
        results[image] = AtlasBytes(m_Device, *texture, image == 1);
        // The image path writes into the texture's own image and must not record sub-rectangle
        // uploads as well.
        if (image == 1)
            EXPECT_TRUE(m_Device.subUploads.empty());
    }
    EXPECT_EQ(results[0], results[1]);
    // Two blank textures would also compare equal, so a minimum of non-zero texels shows that
    // glyphs were really drawn.
    size_t ink = 0;
    for (uint8_t v : results[0])
        ink += v != 0;
    EXPECT_GT(ink, 100u);
}

TEST_F(DynamicFontAtlasTest, TheTextureIsRemadeAtEveryResetOnlyForTheRenderersThatNeedIt)
{
    const struct
    {
        int32_t renderer;
        size_t creations;
    } cases[] = {{kGfxRendererD3D11, 0},
                 {kGfxRendererVulkan, 0},
                 {kGfxRendererOpenGLCore, 1},
                 {kGfxRendererOpenGLES20, 1},
                 {kGfxRendererOpenGLES3x, 1}};
    for (const auto& c : cases)
    {
        m_Device.SetRenderer(c.renderer);
        Font* font = MakeFont(16);
        // Making the font creates a texture too. Clearing the log afterwards leaves just the calls
        // made by the reset to be counted.
        m_Device.log.clear();
        ASSERT_TRUE(font->ResetAtlasTexture());
        // A count of 0 means the renderer keeps its existing texture through the reset; the three
        // OpenGL ones create it anew once.
        EXPECT_EQ(m_Device.Calls("UploadTexture2D(").size(), c.creations) << c.renderer;
    }
}
} // namespace
