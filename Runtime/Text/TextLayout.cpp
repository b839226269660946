/*
 * Places characters one by one at a pen and corrects their positions once a line's content is
 * known. Prepare must come before Run, as it requests the glyphs and sizes the arrays that Run
 * indexes. Run gives each index exactly one quad, through ApplyTags or one of the Add methods, so
 * the vertex cursor keeps in step with m_Index. During a line the pen's y is still the previous
 * baseline; FinishLine finds the line's largest size and moves the whole line down. A false from
 * any step means that a line was dropped, and it ends the run.
 */
#include "Runtime/Text/TextLayout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// size x ratio + 0.5, rounded down, saturated.
int32_t PixelSizeOf(float size, float ratio)
{
    // The added half rounds to the nearest size, so 14 x (27 / 14) gives 27 even if the float
    // product falls just short of it.
    return FloorToInt(size * ratio + 0.5f);
}

// Compares only the character pair and not the kerning value, as std::lower_bound needs; the
// kerning table has to be sorted by that pair.
bool KerningKeyLess(const KerningPair& pair, const std::pair<uint16_t, uint16_t>& key)
{
    return pair.first < key;
}
} // namespace

TextLayout::TextLayout(const char16_t* text, uint32_t length, Font& font, ColorRGBA32 color, int32_t size,
                       float scaleFactor, Vector2f wrapExtents, bool richText, int32_t style, float lineSpacing,
                       int32_t alignment, int32_t tabSize, bool pixelRounding, float pixelsPerUnit, float sizeRatio,
                       bool colorSwap, bool keepOutOfBounds, bool alignByGeometry, dynamic_array<UIVertex>& vertices)
    : m_Text(kMemDynamicArray), m_Font(font), m_Color(color), m_ScaleFactor(scaleFactor), m_WrapExtents(wrapExtents),
      m_RichText(richText), m_Style(style), m_LineSpacing(lineSpacing), m_Alignment(alignment), m_TabSize(tabSize),
      m_PixelRounding(pixelRounding), m_PixelsPerUnit(pixelsPerUnit), m_SizeRatio(sizeRatio), m_ColorSwap(colorSwap),
      m_KeepOutOfBounds(keepOutOfBounds), m_AlignByGeometry(alignByGeometry), m_Vertices(vertices),
      m_Tags(kMemDynamicArray), m_Formats(kMemDynamicArray), m_CursorPositions(kMemDynamicArray),
      m_Advances(kMemDynamicArray), m_Sizes(kMemDynamicArray), m_Lines(kMemDynamicArray)
{
    if (text != nullptr && length != 0)
    {
        m_Text.resize_uninitialized(length);
        std::copy(text, text + length, m_Text.begin());
    }
    // Pixels per unit divide positions: one that is no positive number is 1.
    if (!(std::isfinite(m_PixelsPerUnit) && m_PixelsPerUnit > 0.0f))
        m_PixelsPerUnit = 1.0f;
    m_PixelSize = PixelSizeOf(float(size != 0 ? size : font.GetFontSize()), sizeRatio);
    TextFormat base;
    base.style = uint32_t(style);
    base.color = color;
    base.size = m_PixelSize;
    base.material = 0;
    // Top() reads the back of this stack, so the base format has to be there before any character
    // is laid out.
    m_Formats.push_back(base);
}

float TextLayout::RoundToPixels(float x) const
{
    if (!m_PixelRounding)
        return x;
    // Rounds to the nearest multiple of 1 / m_PixelsPerUnit, halves upwards: at 2 pixels per unit,
    // 1.3 becomes floor(3.1) / 2 = 1.5.
    return std::floor(x * m_PixelsPerUnit + 0.5f) / m_PixelsPerUnit;
}

float TextLayout::GetSizeScale(float size) const
{
    const int32_t fontSize = m_Font.GetFontSize();
    if (size == 0.0f || fontSize == 0)
        return 1.0f;
    return size / float(fontSize);
}

float TextLayout::ScaledUnrounded(float value, float s) const
{
    const int32_t fontSize = m_Font.GetFontSize();
    // An ascent of 12 in a font of size 16 becomes 24 at size 32. A zero size on either side
    // leaves the value as it is, which also avoids the division by zero.
    if (s != 0.0f && fontSize != 0)
        return value * std::min(s, float(kMaxFontSize)) / float(fontSize);
    return value;
}

float TextLayout::Scaled(float value, float s) const
{
    return RoundToPixels(ScaledUnrounded(value, s));
}

// Moves quads and cursor positions together, so the two stay aligned. The range is clamped to the
// cursor array, and the end is summed in 64 bits so that it cannot overflow.
void TextLayout::OffsetCharacters(float dx, float dy, int32_t first, int32_t count)
{
    const int32_t end = std::min<int64_t>(int64_t(first) + count, int64_t(m_CursorPositions.size()));
    for (int32_t c = std::max(first, 0); c < end; ++c)
    {
        for (int32_t v = 4 * c; v < 4 * c + 4 && v < int32_t(m_Vertices.size()); ++v)
        {
            m_Vertices[v].position.x += dx;
            m_Vertices[v].position.y += dy;
        }
        m_CursorPositions[c].x += dx;
        m_CursorPositions[c].y += dy;
    }
}

bool TextLayout::Prepare()
{
    if (m_RichText)
        ParseRichTextTags(m_Text.data(), int32_t(m_Text.size()), m_Tags);
    m_MaterialCount = 1;
    for (RichTextTag& tag : m_Tags)
    {
        // Only opening tags have their size and material adjusted here, before the glyph request
        // and the layout read them.
        if ((tag.flags & kRichTextClosing) != 0)
            continue;
        if ((tag.flags & kRichTextSize) != 0)
            tag.size = tag.size != 0 ? TruncateToInt(float(tag.size) * m_ScaleFactor * m_SizeRatio)
                                     : TruncateToInt(float(m_PixelSize) * m_ScaleFactor);
        if ((tag.flags & (kRichTextMaterial | kRichTextQuad)) != 0)
        {
            // The material later selects one of the m_Indices lists, so a value outside the range
            // falls back to 0.
            if (tag.material < 0 || tag.material >= kMaxTextLayoutMaterials)
            {
                ORVEX_WARNING("Only %d materials are allowed per TextMesh.", kMaxTextLayoutMaterials);
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }
    {
        // A request may rebuild the atlas and refresh other text meshes.
        const bool previous = SetDestroyImmediateForbidden(true);
        const char16_t space = u' ';
        // The space is requested by itself because the text may hold none, yet the tab width below
        // is measured from its advance.
        m_Font.RequestCharacters(&space, 1, m_PixelSize, m_PixelsPerUnit, m_Style);
        m_Font.RequestCharacters(m_Text.data(), uint32_t(m_Text.size()), m_PixelSize, m_PixelsPerUnit, m_Style,
                                 &m_Tags);
        // Restoring the previous state, and not simply false, keeps a ban set by a caller in
        // force.
        SetDestroyImmediateForbidden(previous);
    }
    float space = m_Font.GetCharacterAdvance(u' ', m_PixelSize, m_Style, m_PixelsPerUnit);
    if (space == 0.0f)
        space = 4.0f;
    // Tab stops are whole pixels: a tab size of 4 and a space of 3.6 give 14.
    m_TabPixels = float(TruncateToInt(float(m_TabSize) * space));

    m_PenX = m_PenY = m_PenZ = 0.0f;
    m_Widest = 0.0f;
    m_MinY = FLT_MAX;
    m_MaxY = 0.0f;
    // One quad is held back for the closing line feed: 44 vertices leave room for 10 characters.
    const int64_t room = m_Vertices.size() >= 4 ? int64_t(m_Vertices.size() - 4) / 4 : 0;
    int64_t count = std::min<int64_t>(int64_t(m_Text.size()), room);
    // 16383 characters would need 65536 vertices, one more than this limit allows.
    if (count * 4 + 4 > 65535)
    {
        ORVEX_ERROR("String too long for TextMeshGenerator. Cutting off characters.");
        count = kMaxTextLayoutCharacters;
    }
    m_Count = int32_t(count);
    // The extra entry in these arrays belongs to the closing line feed at index m_Count.
    m_CursorPositions.resize_with_value(size_t(m_Count) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.resize_with_value(size_t(m_Count) + 1, 0.0f);
    m_Sizes.resize_with_value(size_t(m_Count) + 1, 0.0f);
    m_VertexCursor = 0;
    m_Fits = true;
    return true;
}

bool TextLayout::Run(uint32_t* errors)
{
    m_Errors = errors;
    // Four vertices for the closing line feed at least.
    if (m_Vertices.size() < 4)
        return false;
    // The pass at m_Count lays out a line feed that is not in the text, so the last line is
    // aligned and finished like the others.
    for (m_Index = 0; m_Index <= m_Count; ++m_Index)
    {
        if (!ApplyTags())
            return false;
        if (m_Index > m_Count)
            break;
        const char16_t c = m_Index < m_Count ? m_Text[size_t(m_Index)] : u'\n';
        // The cursor marks the top of the character, one ascent above the pen. It is stored before
        // the character is laid out because a wrap during that step also moves the entry at
        // m_Index.
        m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY - Scaled(m_Font.GetAscent(), float(Top().size)));
        bool ok = true;
        switch (c)
        {
        case 9:
            ok = AddTab();
            break;
        case 10:
            ok = NewLine();
            break;
        case 32:
            AddSpace();
            break;
        default:
            ok = AddCharacter(c);
            break;
        }
        if (!ok)
            return false;
    }
    // Reached with false when a word had to be split, or when a line below the height limit was
    // kept.
    return m_Fits;
}

UIVertex* TextLayout::NextQuad()
{
    // There is no bounds test here: Prepare limits m_Count to the quads available, and each index
    // may take only one.
    UIVertex* quad = &m_Vertices[size_t(m_VertexCursor)];
    m_VertexCursor += 4;
    return quad;
}

void TextLayout::CollapsedQuad(float x, float y)
{
    UIVertex* quad = NextQuad();
    for (int32_t v = 0; v < 4; ++v)
        quad[v].position = Vector3f(x, y, m_PenZ);
}

void TextLayout::AddTriangles(int32_t material)
{
    if (material < 0 || material >= kMaxTextLayoutMaterials)
        material = 0;
    // Based on m_Index, so this has to run before the index moves on. Character 5 adds 21, 22, 20
    // and 22, 23, 20.
    const uint16_t b = uint16_t(4 * m_Index);
    dynamic_array<uint16_t>& list = m_Indices[material];
    for (uint16_t offset : {uint16_t(1), uint16_t(2), uint16_t(0), uint16_t(2), uint16_t(3), uint16_t(0)})
        list.push_back(uint16_t(b + offset));
}

// The first visible character after spaces or tabs starts a new word, and its index and pen
// position become the place where WrapLine may break. It has to run before the wrap test, or the
// break would fall at the previous word.
void TextLayout::CloseSpaceRun()
{
    if (m_SpaceRun == 0)
        return;
    m_WordStartX = m_PenX;
    m_SpaceRun = 0;
    m_WordStart = m_Index;
}

ColorRGBA32 TextLayout::VertexColor(bool swapAllowed) const
{
    const ColorRGBA32 c = Top().color;
    if (swapAllowed && GetGraphicsCaps().usesSwappedVertexColors)
        return ColorRGBA32(c.b, c.g, c.r, c.a);
    return c;
}

// Applies the tags that start at or before m_Index, which relies on their being in order of start.
// Markup characters still take an index each, with a collapsed quad and no advance, so indices
// keep matching the text. A quad tag draws on its first markup character, and the loop below
// collapses the rest.
bool TextLayout::ApplyTags()
{
    while (m_TagCursor < m_Tags.size() && m_Index < m_Count && m_Tags[m_TagCursor].start <= m_Index)
    {
        const RichTextTag& tag = m_Tags[m_TagCursor];
        ApplyRichTextTag(tag, m_Formats);
        if ((tag.flags & kRichTextQuad) != 0 && (tag.flags & kRichTextClosing) == 0)
        {
            float size = RoundToPixels(float(Top().size));
            if (size == 0.0f)
                size = RoundToPixels(m_Font.GetFontSize() != 0 ? float(m_Font.GetFontSize()) : m_Font.GetAscent());
            // A quad of no height has no width (no division by it).
            const float width = tag.height > 0.0f ? RoundToPixels(tag.width / tag.height * size) : 0.0f;
            UIVertex* quad = NextQuad();
            quad[0].position = Vector3f(m_PenX, m_PenY - size, m_PenZ);
            quad[1].position = Vector3f(m_PenX + width, m_PenY - size, m_PenZ);
            quad[2].position = Vector3f(m_PenX + width, m_PenY, m_PenZ);
            quad[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
            quad[0].uv0 = Vector2f(tag.x, tag.y + tag.height);
            quad[1].uv0 = Vector2f(tag.x + tag.width, tag.y + tag.height);
            quad[2].uv0 = Vector2f(tag.x + tag.width, tag.y);
            quad[3].uv0 = Vector2f(tag.x, tag.y);
            // A quad's colour follows the device whatever the swap setting.
            const ColorRGBA32 color = VertexColor(true);
            for (int32_t v = 0; v < 4; ++v)
                quad[v].color = color;
            AddTriangles(Top().material);
            // Set before the wrap test, since WrapLine shifts this entry along with the quad.
            m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
            m_Advances[size_t(m_Index)] = width;
            m_Sizes[size_t(m_Index)] = size;
            CloseSpaceRun();
            if (m_WrapExtents.x > 0.0f && m_PenX + width > m_WrapExtents.x && !WrapLine())
                return false;
            m_WordWidth += width;
            m_PenX += width;
            m_LineWidth += width;
            ++m_Index;
            // Kerning for the next character no longer sees the one before the quad.
            m_Previous = 0;
        }
        // A negative length counts as 0, and the 64-bit sum cannot overflow.
        const int64_t markupEnd = int64_t(tag.start) + int64_t(std::max(tag.length, 0));
        while (m_Index < markupEnd && m_Index < m_Count)
        {
            m_CursorPositions[size_t(m_Index)] = Vector2f(m_PenX, m_PenY);
            CollapsedQuad(m_PenX, m_PenY);
            m_Advances[size_t(m_Index)] = 0.0f;
            m_Sizes[size_t(m_Index)] = 0.0f;
            ++m_Index;
        }
        ++m_TagCursor;
    }
    // Stored after the tags are applied, so FinishLine sees the size this character really uses.
    // Markup entries hold 0 and do not raise the line.
    if (m_Index <= m_Count)
        m_Sizes[size_t(m_Index)] = float(Top().size);
    return true;
}

bool TextLayout::AddCharacter(char16_t c)
{
    const TextFormat& top = Top();
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(c, top.size, int32_t(top.style), m_PixelsPerUnit, vert, uv, flipped, m_Errors);
    const float advance =
        RoundToPixels(m_Font.GetCharacterAdvance(c, top.size, int32_t(top.style), m_PixelsPerUnit, m_Errors));
    m_Advances[size_t(m_Index)] = advance;
    // A glyph without width becomes a flat quad as wide as its advance.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = RoundToPixels(vert.x), right = RoundToPixels(vert.x + vert.width);
    // The font's y runs upwards, so it is negated for the y-down layout. Both edges are rounded,
    // not the height, so each lands on a pixel.
    float topY = RoundToPixels(-vert.y), bottom = RoundToPixels(-(vert.y + vert.height));

    const dynamic_array<KerningPair>& kerning = m_Font.GetImpl().kerningValues;
    if (!kerning.empty() && m_Previous != -1)
    {
        const std::pair<uint16_t, uint16_t> key{uint16_t(m_Previous), uint16_t(c)};
        auto at = std::lower_bound(kerning.begin(), kerning.end(), key, &KerningKeyLess);
        if (at != kerning.end() && at->first == key)
        {
            // Kerning is stored for the font's own size: -1 at size 16 becomes -2 at size 32.
            float k = at->second;
            if (m_PixelSize != 0)
                k *= GetSizeScale(float(top.size));
            k = RoundToPixels(k);
            m_PenX += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    if (m_Font.GetImpl().characterPadding == 0)
        if (const Texture* texture = m_Font.GetTexture())
        {
            // With no padding the quad grows by half a pixel on each side and the uv rectangle by
            // half a texel, so the glyph keeps its scale. On a 256 wide texture uv.x moves by
            // 1/512 and the width grows by 1/256; the sign makes a negative width grow outwards
            // too.
            const float d = 0.5f / m_PixelsPerUnit;
            left -= d;
            right += d;
            topY -= d;
            bottom += d;
            const int32_t tw = texture->GetDataWidth(), th = texture->GetDataHeight();
            if (tw > 0 && th > 0)
            {
                const float su = (uv.width < 0.0f ? -1.0f : 1.0f) / float(tw);
                const float sv = (uv.height < 0.0f ? -1.0f : 1.0f) / float(th);
                uv.x -= su * 0.5f;
                uv.width += su;
                uv.y -= sv * 0.5f;
                uv.height += sv;
            }
        }

    UIVertex* quad = NextQuad();
    quad[0].position = Vector3f(m_PenX + left, m_PenY + topY, m_PenZ);
    quad[1].position = Vector3f(m_PenX + right, m_PenY + topY, m_PenZ);
    quad[2].position = Vector3f(m_PenX + right, m_PenY + bottom, m_PenZ);
    quad[3].position = Vector3f(m_PenX + left, m_PenY + bottom, m_PenZ);
    quad[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
    quad[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    quad[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    quad[3].uv0 = Vector2f(uv.x, uv.y);
    // Exchanging corners 0 and 2 while 1 and 3 stay swaps the two axes of the glyph's area in the
    // texture.
    if (flipped)
        std::swap(quad[0].uv0, quad[2].uv0);
    const ColorRGBA32 color = VertexColor(m_ColorSwap);
    for (int32_t v = 0; v < 4; ++v)
        quad[v].color = color;
    AddTriangles(top.material);
    // The quad is already written, so a wrap carries it to the next line with the rest of its
    // word. The widths grow only after the test, because WrapLine resets them to what precedes
    // this character.
    CloseSpaceRun();
    if (m_WrapExtents.x > 0.0f && m_PenX + advance > m_WrapExtents.x && !WrapLine())
        return false;
    m_WordWidth += advance;
    m_PenX += advance;
    m_LineWidth += advance;
    m_Previous = c;
    return true;
}

void TextLayout::AddSpace()
{
    const TextFormat& top = Top();
    const float advance = RoundToPixels(m_Font.GetCharacterAdvance(u' ', top.size, int32_t(top.style), m_PixelsPerUnit));
    UIVertex* quad = NextQuad();
    quad[0].position = quad[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
    quad[1].position = quad[2].position = Vector3f(m_PenX + advance, m_PenY, m_PenZ);
    m_Advances[size_t(m_Index)] = advance;
    // Trailing spaces are left out of the alignment when the line wraps, so the last visible
    // character is the one before the run.
    if (m_SpaceRun == 0)
        m_LastVisible = m_Index - 1;
    ++m_SpaceRun;
    // There is no wrap test for a space: it may run past the width, and the next visible character
    // makes the break.
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_PenX += advance;
}

bool TextLayout::AddTab()
{
    if (m_SpaceRun == 0)
        m_LastVisible = m_Index;
    ++m_SpaceRun;
    // Stops of no width advance by nothing (no division by them).
    float stopPixels = 0.0f, stop = m_PenX;
    if (m_TabPixels > 0.0f)
    {
        // The next stop lies strictly beyond the pen: with stops every 14 pixels, a pen at 14 or
        // at 20 goes to 28.
        const float n = std::floor(m_PenX / m_TabPixels);
        stopPixels = m_TabPixels * (n + 1.0f);
        stop = RoundToPixels(stopPixels);
    }
    m_Advances[size_t(m_Index)] = stop - m_PenX;
    m_PenX = stop;
    m_LineWidth = stop;
    CollapsedQuad(m_PenX, m_PenY);
    m_WordWidth = 0.0f;
    if (m_TabPixels > 0.0f && m_WrapExtents.x > 0.0f && stopPixels > m_WrapExtents.x)
        return WrapLine();
    return true;
}

bool TextLayout::NewLine()
{
    CollapsedQuad(m_PenX, m_PenY);
    m_Advances[size_t(m_Index)] = 0.0f;
    // The line feed is shifted with its line but not measured. On an empty line the last visible
    // index lies before the first, and AlignLine does nothing.
    AlignLine(m_LineStart, m_Index - 1, m_Index);
    m_Widest = std::max(m_Widest, m_LineWidth);
    float dy = 0.0f;
    // The range includes the line feed, whose size entry gives an empty line its height.
    if (!FinishLine(m_LineStart, m_Index + 1, dy))
        return false;
    m_LineStart = m_WordStart = m_LastVisible = m_Index + 1;
    m_PenX = m_LineWidth = 0.0f;
    m_WordWidth = m_WordStartX = 0.0f;
    m_SpaceRun = 0;
    return true;
}

// Ends the line before the current word and carries that word, up to and including m_Index, to the
// next one. With 10 pixel characters and a width of 50, "ab cde" breaks at e: the word started at
// x 30, so c and d move to 0 and 10, e to 20, and the pen goes from 50 to 20 before e's advance is
// added.
bool TextLayout::WrapLine()
{
    if (m_WordStart == m_LineStart)
    {
        // One word wider than the line: the break goes before this character.
        m_WordStartX = m_PenX;
        m_WordStart = m_Index;
        m_WordWidth = 0.0f;
        m_LastVisible = m_Index - 1;
        // A split word counts as not fitting, so a best-fit search goes on to a smaller size.
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_LastVisible, m_WordStart - 1);
    m_Widest = std::max(m_Widest, m_WordStartX);
    float dy = 0.0f;
    if (!FinishLine(m_LineStart, m_WordStart, dy))
        return false;
    // FinishLine moved only the finished line, so the carried word needs the same dy to reach the
    // new pen height.
    OffsetCharacters(-m_WordStartX, dy, m_WordStart, m_Index - m_WordStart + 1);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LastVisible = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

// Shifts a line so that its left edge, middle or right edge lies at x = 0, which is where
// GetTextRect assumes it. A centred line from 0 to 50 moves by -25. The edges are those of the
// quads when aligning by geometry, otherwise cursor and advance.
void TextLayout::AlignLine(int32_t first, int32_t lastVisible, int32_t lastShifted)
{
    if (lastVisible < first || first < 0 || size_t(lastVisible) >= m_CursorPositions.size())
        return;
    const float left =
        m_AlignByGeometry ? m_Vertices[size_t(first) * 4].position.x : m_CursorPositions[size_t(first)].x;
    const float right = m_AlignByGeometry
                            ? m_Vertices[size_t(lastVisible) * 4 + 1].position.x
                            : m_CursorPositions[size_t(lastVisible)].x + m_Advances[size_t(lastVisible)];
    float shift;
    switch (m_Alignment)
    {
    case 0:
        shift = left;
        break;
    case 1:
        shift = (left + right) * 0.5f;
        break;
    case 2:
        shift = right;
        break;
    default:
        return;
    }
    OffsetCharacters(-RoundToPixels(shift), 0.0f, first, lastShifted - first + 1);
}

bool TextLayout::FinishLine(int32_t first, int32_t end, float& dy)
{
    // The largest size in the line sets its metrics, which is why the vertical position has to
    // wait until the line is complete.
    float largest = 0.0f;
    for (int32_t c = std::max(first, 0); c < end && size_t(c) < m_Sizes.size(); ++c)
        largest = std::max(largest, m_Sizes[size_t(c)]);
    const float lineSize = float(TruncateToInt(largest));
    const FontImpl& impl = m_Font.GetImpl();
    const float ascent = Scaled(impl.ascent, lineSize);
    const float descent = Scaled(impl.descent, lineSize);
    const float height = Scaled(m_Font.GetLineSpacing(), lineSize);
    const float leading = height - (ascent - descent);
    // The first baseline lies one ascent below the origin. With ascent 12, descent -4 and height
    // 18 the leading is 2, so the next baseline is 12 + 4 + 2 = 18 further down, or 27 at a line
    // spacing of 1.5. Using the previous line's descent keeps lines of different sizes apart.
    dy = m_AnyLineFinished ? (ascent - m_PreviousDescent + leading) * m_LineSpacing : ascent;
    dy = RoundToPixels(dy);
    OffsetCharacters(0.0f, dy, first, end - first);
    m_PenY += dy;
    // The bottom of the line is tested, not its baseline: baseline 30 with descent -4 exceeds a
    // height of 30.
    if (m_PenY - descent > m_WrapExtents.y)
    {
        m_Fits = false;
        if (!m_KeepOutOfBounds)
        {
            // The line and everything after it are dropped.
            m_VertexCursor = 4 * first;
            m_CursorPositions.resize_uninitialized(size_t(first));
            m_Advances.resize_uninitialized(size_t(first));
            m_Sizes.resize_uninitialized(size_t(first));
            return false;
        }
    }
    if (m_AlignByGeometry)
    {
        // Reads the vertices after the shift by dy, so the bounds are in final layout coordinates.
        for (int32_t v = 4 * std::max(first, 0); v < 4 * end && v < m_VertexCursor; ++v)
        {
            m_MinY = std::min(m_MinY, m_Vertices[size_t(v)].position.y);
            m_MaxY = std::max(m_MaxY, m_Vertices[size_t(v)].position.y);
        }
    }
    else
    {
        m_MinY = std::min(m_MinY, m_PenY - ascent);
        m_MaxY = std::max(m_MaxY, m_PenY - descent);
    }
    m_PreviousDescent = descent;
    m_AnyLineFinished = true;
    UILineInfo line;
    line.startCharIdx = first;
    // The reported height is the unrounded line spacing cut to an integer, so it can differ from
    // the height used for the leading.
    line.height = TruncateToInt(ScaledUnrounded(m_Font.GetLineSpacing(), lineSize));
    line.topY = m_PenY - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// The x range mirrors AlignLine: a widest line of 50 gives 0..50, -25..25 or -50..0. Height is the
// difference of two rounded edges, so top and bottom both lie on pixels.
Rectf TextLayout::GetTextRect() const
{
    const float y = RoundToPixels(m_MinY);
    const float height = RoundToPixels(m_MaxY) - y;
    const float w = m_Widest;
    switch (m_Alignment)
    {
    case 0:
        return Rectf(0.0f, y, RoundToPixels(w), height);
    case 1:
        return Rectf(-RoundToPixels(w * 0.5f), y, RoundToPixels(w), height);
    case 2:
    {
        const float x = -RoundToPixels(w);
        return Rectf(x, y, std::fabs(x), height);
    }
    default:
        return Rectf(0.0f, y, 0.0f, 0.0f);
    }
}
