/*
 * Packs rendered glyphs into one alpha texture, divided into square cells that are filled one
 * after another. RequestCharacters gathers the distinct glyphs a text needs and has
 * RenderGlyphIntoAtlas place those not yet there. When one finds no room, the texture size is
 * raised if needed, ResetAtlasTexture drops all the character records and clears the texture, and
 * the whole set is rendered again. Text meshes are refreshed after such a rebuild, since their
 * texture coordinates point at old places. The packing state (page, placed rectangles, candidate
 * points) holds for the current cell only.
 */
#include "Runtime/Text/DynamicFontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichText.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int32_t kMaxAtlasSide = 4096;
constexpr TextureFormat kAtlasFormat = kTexFormatAlpha8;
constexpr size_t kStackClearBytes = 2000;

// The request set's order: index ascending (unsigned), size ascending, style
// descending (unsigned), scale ascending.
struct RequestKey
{
    uint32_t index;
    int32_t size;
    uint32_t style;
    float scale;
};

struct RequestKeyLess
{
    // The set is walked in this order when glyphs are rendered, so it also decides the packing:
    // for one character, size 12 comes before 20, and within a size style 3 before style 1.
    bool operator()(const RequestKey& a, const RequestKey& b) const
    {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return a.style > b.style;
        return a.scale < b.scale;
    }
};

typedef std::set<RequestKey, RequestKeyLess> RequestSet;

int32_t MaxAtlasSide()
{
    const int32_t caps = GetGraphicsCaps().maxTextureSize;
    // A device limit of 2048 gives 2048, one of 8192 gives 4096, and an unset limit (0) gives
    // 4096.
    return caps > 0 ? std::min(kMaxAtlasSide, caps) : kMaxAtlasSide;
}

bool UsesImageUpdates()
{
    return GetGraphicsCaps().usesImageForTextureUpdates;
}

int32_t CurrentFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

uint32_t PowerOfTwoAtLeast(int64_t value)
{
    // Capped at 2^30 so that both the conversion and the resulting power of two fit an int32_t;
    // 100 gives 128.
    return uint32_t(NextPowerOfTwo(int32_t(std::min<int64_t>(value, int64_t(1) << 30))));
}

// Writes `width` x `height` bytes (rows of `width`) at (x, y).
void WriteTexture(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // This path changes only the texture's image, so the caller has to call Apply afterwards; the
    // other path uploads straight to the device.
    if (UsesImageUpdates())
    {
        ImageReference image;
        if (!texture.GetWriteImageReference(image, 0, 0))
            return;
        const ImageReference source(width, height, width, kAtlasFormat, const_cast<uint8_t*>(pixels));
        image.BlitImageAt(x, y, source);
        return;
    }
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, size_t(width) * size_t(height), 0, x, y,
                                          width, height, kAtlasFormat);
}

// The nesting of atlas rebuilds inside mesh refreshes; past the cap a
// rebuild does not refresh again.
int32_t s_RebuildNesting = 0;
constexpr int32_t kMaxRebuildNesting = 4;
} // namespace

DynamicFontAtlas::DynamicFontAtlas() : placed(kMemFont)
{
    ResetPacking();
}

bool DynamicFontAtlas::RectFits(const AtlasRect& rect) const
{
    if (rect.x < 0 || rect.y < 0)
        return false;
    // Summed in 64 bits so that a large position plus size cannot wrap and pass the test.
    if (int64_t(rect.x) + rect.width > int64_t(cellSize) || int64_t(rect.y) + rect.height > int64_t(cellSize))
        return false;
    // Rectangles that only touch do not overlap: one at x = 0 with width 10 leaves x = 10 free.
    for (const AtlasRect& r : placed)
        if (r.x + r.width > rect.x && r.y + r.height > rect.y && r.x < rect.x + rect.width &&
            r.y < rect.y + rect.height)
            return false;
    return true;
}

void DynamicFontAtlas::ResetPacking()
{
    placed.clear();
    candidates.clear();
    // Clearing the set invalidates its iterators, so current has to be set anew; the cell's corner
    // is the one starting point.
    current = candidates.insert(AtlasPoint{0, 0}).first;
}

bool Font::ResetAtlasTexture()
{
    if (!IsDynamic())
        return true;
    DynamicFontAtlas& atlas = m_Impl->atlas;
    const int32_t max = MaxAtlasSide();
    bool tooLarge = false;
    // GrowAtlasTexture may carry a side past the limit, and this is where that is caught. Both
    // sides are then set to the limit, so 4096 x 8192 becomes 4096 x 4096, and the function
    // returns false at the end although the texture was remade.
    if (atlas.textureWidth > uint32_t(max) || atlas.textureHeight > uint32_t(max))
    {
        ORVEX_ERROR("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single "
                    "texture (max size %i). Try using less text or a smaller font size.",
                    GetName(), max);
        atlas.textureWidth = uint32_t(max);
        atlas.textureHeight = uint32_t(max);
        // The texture is remade at the largest size at once (below), so the
        // glyphs placed until the next reset lie inside it.
        tooLarge = true;
    }
    // The records hold coordinates in the old texture contents, so both containers are emptied
    // together.
    m_Impl->characterRects.clear();
    m_Impl->characterIndex.clear();
    Texture2D* texture = dynamic_cast<Texture2D*>(GetTexture());
    if (texture == nullptr)
        return false;
    const bool image = UsesImageUpdates();
    if (image)
        texture->SetIsReadable(true);
    else
        texture->MarkNoLongerReadable();
    const int32_t width = int32_t(atlas.textureWidth), height = int32_t(atlas.textureHeight);
    const int32_t renderer = GetGfxDevice().GetRenderer();
    const bool reinitialize = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                              renderer == kGfxRendererOpenGLCore || texture->GetDataWidth() != width ||
                              texture->GetDataHeight() != height || !texture->IsUploaded();
    if (reinitialize)
    {
        if (!texture->InitTexture(width, height, kAtlasFormat, 0, 1))
            return false;
        texture->Apply();
    }
    const size_t bytes = size_t(width) * size_t(height);
    uint8_t stackZeros[kStackClearBytes];
    dynamic_array<uint8_t> heapZeros(kMemTempAlloc);
    uint8_t* zeros = stackZeros;
    // A 32 x 32 texture (1024 bytes) is cleared from the stack buffer, a 64 x 64 one (4096 bytes)
    // from the heap. The clear is needed even when the storage is kept, as old glyphs would show
    // through otherwise.
    if (bytes >= kStackClearBytes)
    {
        heapZeros.resize_initialized(bytes, 0);
        zeros = heapZeros.data();
    }
    else
        std::memset(stackZeros, 0, bytes);
    WriteTexture(*texture, zeros, 0, 0, width, height);
    if (image)
        texture->Apply();
    atlas.ResetPacking();
    atlas.page = 0;
    // Cells do not shrink here unless the texture width forces it. Font size 16 asks for 128; size
    // 50 asks for 512, which a texture 256 wide cuts to 256.
    atlas.cellSize = std::min(atlas.textureWidth, std::max({atlas.cellSize, atlas.neededCellSize,
                                                            PowerOfTwoAtLeast(int64_t(std::max(m_FontSize, 0)) * 8)}));
    return !tooLarge;
}

void Font::GrowAtlasTexture(int32_t largestGlyph)
{
    DynamicFontAtlas& atlas = m_Impl->atlas;
    // Doubles one side at a time, the height first: 256 x 256, 256 x 512, 512 x 512. Only the
    // numbers change, so ResetAtlasTexture must run before another glyph is placed.
    if (atlas.textureWidth < atlas.textureHeight)
        atlas.textureWidth *= 2;
    else
        atlas.textureHeight *= 2;
    atlas.cellSize = std::min(atlas.textureWidth,
                              std::max(atlas.cellSize, PowerOfTwoAtLeast(int64_t(std::max(largestGlyph, 0)) * 4)));
}

bool Font::RenderGlyphIntoAtlas(char16_t code, int32_t size, float scale, int32_t style)
{
    FontImpl& impl = *m_Impl;
    DynamicFontAtlas& atlas = impl.atlas;
    RenderedGlyph glyph;
    const uint8_t* rows = RenderGlyph(*this, code, size, scale, style | int32_t(impl.defaultStyle), glyph);
    // A glyph that claims a size but has no bitmap becomes empty with no advance. One whose size
    // is zero, such as a blank, keeps its advance.
    if (rows == nullptr && glyph.width * glyph.height != 0)
    {
        glyph.width = glyph.height = 0;
        glyph.advance = 0.0f;
    }
    int32_t w = rows != nullptr ? glyph.width : 0, h = rows != nullptr ? glyph.height : 0;
    bool flipped = false;
    dynamic_array<uint8_t> bitmap(kMemTempAlloc);
    if (rows != nullptr)
    {
        bitmap.resize_uninitialized(size_t(w) * size_t(h));
        // Wide glyphs are turned so that stored ones are at least as tall as they are wide. With w
        // = 3 and h = 2, the pixel at column 0, row 0 goes to index 2 * 2 + 1 = 5, which is column
        // 1 of row 2.
        if (w > h)
        {
            // Stored rotated: column i, row j goes to column h-1-j, row w-1-i.
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i)
                    bitmap[size_t(w - 1 - i) * size_t(h) + size_t(h - 1 - j)] = rows[size_t(j) * glyph.pitch + i];
            // Swapped after the copy, since the index formula uses the unturned sizes; from here
            // on w and h are the stored size.
            std::swap(w, h);
            flipped = true;
        }
        else
            for (int32_t j = 0; j < h; ++j)
                std::memcpy(bitmap.data() + size_t(j) * size_t(w), rows + size_t(j) * glyph.pitch, size_t(w));
    }
    const int32_t s = impl.characterSpacing, p = impl.characterPadding;
    Rectf vert = glyph.vert;
    // The padding in the units of the vertex rectangle. The height runs downwards as a negative
    // number, so y rises and the height falls: with d = 0.5, a top of 10 and height -8 become 10.5
    // and -9, half a unit more on both ends.
    const float d = float(p) / scale;
    vert.x -= d;
    vert.y += d;
    vert.width += 2.0f * d;
    vert.height -= 2.0f * d;
    // Padding counts on both sides, spacing once, at the right and bottom. With s = 1, p = 1 and w
    // = 10 the slot is 13 wide: the bitmap fills columns 1 to 10, the texture rectangle covers 0
    // to 11 and column 12 stays free.
    const int32_t W = s + 2 * p + w, H = s + 2 * p + h;
    if (uint32_t(std::max(W, H)) > atlas.cellSize)
    {
        // It fits no cell of this size: the rebuild makes the cells larger.
        atlas.neededCellSize = std::max(atlas.neededCellSize, PowerOfTwoAtLeast(std::max(W, H)));
        return false;
    }
    // The search runs from the current candidate to the end, once more from the first candidate,
    // and then moves on to the next cell. It ends when a slot is found or no cell is left.
    for (;;)
    {
        for (auto it = atlas.current; it != atlas.candidates.end(); ++it)
        {
            int32_t x = it->x, y = it->y;
            if (!atlas.RectFits(AtlasRect{x, y, W, H}))
                continue;
            // Slides the slot left and then up until it meets a neighbour or the cell's border,
            // which closes gaps the candidate points leave.
            while (atlas.RectFits(AtlasRect{x - 1, y, W, H}))
                --x;
            while (atlas.RectFits(AtlasRect{x, y - 1, W, H}))
                --y;
            atlas.placed.push_back(AtlasRect{x, y, W, H});
            // The point is used up, and the next search resumes after it; points passed over stay
            // in the set for the wrap-around. The slot's right and lower corners become new points
            // unless they lie on the cell's border.
            atlas.current = atlas.candidates.erase(it);
            if (uint32_t(x + W) < atlas.cellSize)
                atlas.candidates.insert(AtlasPoint{x + W, y});
            if (uint32_t(y + H) < atlas.cellSize)
                atlas.candidates.insert(AtlasPoint{x, y + H});
            // From here x and y are texture positions, while the packing lists keep positions
            // within the cell. Page 5 with cells of 256 in a texture 1024 wide gives u = 1280,
            // hence x + 256 and y + 256.
            const uint64_t u = uint64_t(atlas.page) * atlas.cellSize;
            x += int32_t(u % atlas.textureWidth);
            y += int32_t(uint64_t(atlas.cellSize) * (u / atlas.textureWidth));
            if (rows != nullptr)
                if (Texture2D* texture = dynamic_cast<Texture2D*>(GetTexture()))
                    WriteTexture(*texture, bitmap.data(), x + p, y + p, w, h);
            const float tw = float(atlas.textureWidth), th = float(atlas.textureHeight);
            // Starts at the lower padded edge with a negative height, so the rectangle runs
            // upwards through the stored rows.
            const Rectf uv(float(x) / tw, float(y + 2 * p + h) / th, float(w + 2 * p) / tw, -float(h + 2 * p) / th);
            // The style goes in as requested, without the font's default style that was added for
            // rendering, so later lookups by the requested style match.
            AddCharacterInfo(uv, vert, glyph.advance, code, flipped, size, style, scale);
            return true;
        }
        if (atlas.current != atlas.candidates.begin())
        {
            atlas.current = atlas.candidates.begin();
            continue;
        }
        // A 1024 x 512 texture with cells of 256 has 8 cells, pages 0 to 7; on page 7 the glyph is
        // refused and the caller rebuilds.
        const uint64_t cells =
            uint64_t(atlas.textureHeight / atlas.cellSize) * uint64_t(atlas.textureWidth / atlas.cellSize);
        if (cells <= uint64_t(atlas.page) + 1)
            return false;
        ++atlas.page;
        atlas.ResetPacking();
    }
}

bool Font::RequestCharacters(const char16_t* text, uint32_t length, int32_t size, float scale, int32_t style,
                             const dynamic_array<RichTextTag>* tags)
{
    if (!IsDynamic())
        return true;
    if (GetTexture() == nullptr && !ResetAtlasTexture())
        return false;
    FontImpl& impl = *m_Impl;
    RequestSet requests;
    int64_t requestedArea = 0;
    int32_t largest = 0;
    auto request = [&](const RequestKey& key)
    {
        if (requests.insert(key).second)
        {
            requestedArea += int64_t(key.size) * key.size;
            largest = std::max(largest, key.size);
        }
    };
    dynamic_array<TextFormat> stack(kMemDynamicArray);
    TextFormat base;
    base.style = uint32_t(style);
    base.size = size;
    stack.push_back(base);
    size_t nextTag = 0;
    for (uint32_t position = 0; position < length; ++position)
    {
        // Tags are taken in the order given, which has to be by start. Each moves the position
        // past its own text, so adjacent tags are handled in one go: for a 3 character tag at 0,
        // the first requested character is at 3.
        while (tags != nullptr && nextTag < tags->size() && uint32_t((*tags)[nextTag].start) <= position)
        {
            const RichTextTag& tag = (*tags)[nextTag++];
            position = std::max(position, uint32_t(tag.start) + uint32_t(std::max(tag.length, 0)));
            ApplyRichTextTag(tag, stack);
        }
        // A tag at the end can carry the position to the length or beyond, where the text must not
        // be read.
        if (position >= length)
            break;
        const TextFormat& top = stack.back();
        int32_t characterSize = top.size != 0 ? top.size : m_FontSize;
        characterSize = std::min(characterSize, kMaxFontSize);
        request(RequestKey{uint32_t(int32_t(text[position]) - impl.asciiStartOffset), characterSize, top.style, scale});
    }
    bool rebuilt = false;
    for (;;)
    {
        bool added = false, full = false;
        for (const RequestKey& key : requests)
        {
            // Undoes the subtraction made when the request was formed. A code below the offset
            // wraps to a large unsigned index and wraps back here: with offset 32, code 10 is
            // stored as 4294967274 and comes out as 10.
            const char16_t code = char16_t(key.index + uint32_t(impl.asciiStartOffset));
            if (!DynamicFontHasCharacter(code) || HasCharacterInTexture(code, key.size, int32_t(key.style), key.scale))
                continue;
            if (!RenderGlyphIntoAtlas(code, key.size, key.scale, int32_t(key.style)))
            {
                full = true;
                break;
            }
            added = true;
        }
        if (!full)
        {
            Texture2D* texture = dynamic_cast<Texture2D*>(GetTexture());
            // One Apply covers all the glyphs added in this pass.
            if (added && UsesImageUpdates() && texture != nullptr)
                texture->Apply();
            if (rebuilt)
            {
                // Refreshing meshes can request characters again and so lead to another rebuild
                // inside this one; the counter limits that recursion.
                if (s_RebuildNesting < kMaxRebuildNesting)
                {
                    ++s_RebuildNesting;
                    RefreshAllTextMeshes();
                    --s_RebuildNesting;
                }
                else
                    ORVEX_ERROR("Font atlas rebuilds nested too deeply; text meshes were not refreshed");
                // Only the outermost rebuild sends the notification, after the nested ones are
                // done.
                if (s_RebuildNesting == 0)
                    InvokeTextureRebuilt();
            }
            return true;
        }
        DynamicFontAtlas& atlas = impl.atlas;
        // A second failure means the estimate below was too low, so the texture grows by one
        // doubling per round. This ends at the latest when a side passes the limit, because
        // ResetAtlasTexture then returns false.
        if (rebuilt)
            GrowAtlasTexture(FloorToInt(float(largest) * scale));
        else
        {
            int64_t used = 0;
            const int32_t frame = CurrentFrameCount();
            // Must run before the reset empties the records. Glyphs already used in this frame
            // join the request so that they survive the rebuild; older ones are dropped, which may
            // free enough room without growing.
            for (const CharacterInfo& record : impl.characterIndex)
            {
                used += int64_t(record.size) * record.size;
                if (record.lastUsedFrame == frame)
                    request(RequestKey{uint32_t(record.index), record.size, uint32_t(record.style), record.scale});
            }
            // Glyph area (size squared) held per texel so far, or 2 when nothing is recorded. With
            // 32768 in a 256 x 256 texture it is 0.5, so a request of 50000 needs 110000 texels
            // with the 10 percent margin, and the texture grows to 256 x 512.
            const double density =
                used != 0 ? double(used) / (double(atlas.textureWidth) * double(atlas.textureHeight)) : 2.0;
            const double needed = std::floor(double(requestedArea) / density * 1.1 + 0.5);
            while (double(atlas.textureWidth) * double(atlas.textureHeight) < needed &&
                   atlas.textureWidth <= uint32_t(MaxAtlasSide()) && atlas.textureHeight <= uint32_t(MaxAtlasSide()))
                GrowAtlasTexture(FloorToInt(float(largest) * scale));
        }
        if (!ResetAtlasTexture())
            return false;
        rebuilt = true;
    }
}
