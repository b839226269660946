/*
 * Lays texts out into meshes and shares the results through one process-wide list searched
 * linearly. A lookup first normalises the settings, then returns the first generator that matches,
 * or builds one, generates it and appends it. Both paths stamp the current frame, which the trim
 * later compares to drop idle entries. The list owns the generators, each generator owns its mesh,
 * and pointers handed out die with a trim or clear. Offset and cursor queries work from the
 * rectangle and positions saved during generation, without a new layout.
 */
#include "Runtime/Text/TextMeshGeneratorCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Text/Font.h"

namespace
{
constexpr int32_t kKeptFrames = 5;
constexpr uint32_t kTextMeshHideFlags = 61;
constexpr uint32_t kTextChannels = (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) |
                                   (1u << kVertexChannelTexCoord0);
// 4 * 16383, a whole number of four-vertex groups whose highest index, 65531, still fits the
// 16-bit indices.
constexpr uint32_t kMaxTextMeshVertices = 65532;

dynamic_array<TextMeshGenerator*>& Generators()
{
    // Built on first call, so it does not depend on the initialisation order of other statics.
    static dynamic_array<TextMeshGenerator*> generators(kMemFont);
    return generators;
}

int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the frame is 0; generators stamped 0 are then not trimmed, since 0 <
    // -5 is false.
    return time != nullptr ? time->GetFrameCount() : 0;
}

void DestroyGenerator(TextMeshGenerator* generator)
{
    // Uses the label that GetTextMeshGenerator allocates with; the two must agree.
    ORVEX_DELETE(generator, kMemFont);
}
} // namespace

// Only stores the settings; Generate has to follow before there is a mesh. Anchor 9 is a lookup
// wildcard, not a place, so it is stored as 0.
TextMeshGenerator::TextMeshGenerator(const TextMeshSettings& s, Font& font)
    : m_FontID(font.GetInstanceID()), m_Anchor(s.anchor == 9 ? 0 : s.anchor), m_PixelCorrect(s.pixelCorrect),
      m_WrapWidth(s.wrapWidth), m_Alignment(s.alignment), m_LineSpacing(s.lineSpacing), m_TabSize(s.tabSize),
      m_RichText(s.richText), m_FontSize(s.fontSize), m_PixelsPerUnit(s.pixelsPerUnit), m_FontStyle(s.fontStyle),
      m_Color(s.color), m_Text(kMemUTF16String), m_CursorPositions(kMemDynamicArray)
{
    if (s.text != nullptr && s.length != 0)
    {
        // The text is copied because the caller's buffer may be temporary, as in the UTF-8 lookup.
        m_Text.resize_uninitialized(s.length);
        std::copy(s.text, s.text + s.length, m_Text.begin());
    }
}

TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DestroyAndFreeObject(m_Mesh);
    m_Mesh = nullptr;
}

// Expects settings already normalised by GetTextMeshGenerator; raw ones, such as alignment 3 with
// anchor 5, would miss the stored form.
bool TextMeshGenerator::Matches(const TextMeshSettings& s, int32_t fontID) const
{
    if (m_FontID != fontID)
        return false;
    // Anchor 9 skips the alignment test along with the anchor test.
    if (s.anchor != 9 && (m_Anchor != s.anchor || m_Alignment != s.alignment))
        return false;
    if (m_WrapWidth != s.wrapWidth || m_TabSize != s.tabSize || m_LineSpacing != s.lineSpacing)
        return false;
    // The lengths must be equal before std::equal runs, as it reads as many units from s.text as
    // m_Text holds; a zero length keeps a null text from being read.
    if (m_Text.size() != s.length || (s.length != 0 && !std::equal(m_Text.begin(), m_Text.end(), s.text)))
        return false;
    return m_FontSize == s.fontSize && m_PixelsPerUnit == s.pixelsPerUnit && m_FontStyle == s.fontStyle &&
           m_RichText == s.richText && m_PixelCorrect == s.pixelCorrect && m_Color == s.color;
}

void TextMeshGenerator::Generate()
{
    // Looked up by ID because the font may be gone or the ID may name another type. Then m_Mesh
    // stays null, which users of the generator have to check.
    Font* font = dynamic_cast<Font*>(FindObjectInInstanceIDMap(m_FontID));
    if (font == nullptr)
        return;
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    // Four vertices per UTF-16 unit plus four spare: 10 units reserve 44, and an empty text still
    // reserves 4.
    vertices.resize_uninitialized(4 * (m_Text.size() + 1));
    TextLayout layout(m_Text.data(), uint32_t(m_Text.size()), *font, m_Color, m_FontSize, 1.0f,
                      Vector2f(m_WrapWidth, FLT_MAX), m_RichText, m_FontStyle, m_LineSpacing, m_Alignment,
                      TruncateToInt(m_TabSize), m_PixelCorrect, m_PixelsPerUnit, 1.0f, true, false, false, vertices);
    layout.Prepare();
    layout.Run(nullptr);
    // Stored before BuildMesh, which derives the mesh bounds from it.
    m_Rect = layout.GetTextRect();
    BuildMesh(layout, vertices);
}

void TextMeshGenerator::BuildMesh(const TextLayout& layout, const dynamic_array<UIVertex>& vertices)
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(
            Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(4);
        m_Mesh->SetHideFlags(kTextMeshHideFlags);
        m_Mesh->SetFlag(kMeshBufferFlag, true);
    }
    else
        m_Mesh->Clear(true);
    const uint32_t count = std::min<uint32_t>(uint32_t(layout.GetVertexCount()), kMaxTextMeshVertices);
    m_Mesh->ResizeVertices(count, kTextChannels);
    // The channel pointers below write straight into the vertex data, so it must not be shared
    // with another user by then.
    m_Mesh->UnshareMeshData();
    // Colours were laid out in the device's order.
    m_Mesh->SetFlag(kMeshColorsSwizzled, GetGraphicsCaps().usesSwappedVertexColors);
    const VertexData& data = m_Mesh->GetVertexData();
    StridedPointer position = data.GetChannelDataPointer(kVertexChannelPosition);
    StridedPointer color = data.GetChannelDataPointer(kVertexChannelColor);
    StridedPointer uv = data.GetChannelDataPointer(kVertexChannelTexCoord0);
    // The loop writes the three channels together, so one missing channel skips them all.
    if (position.address != nullptr && color.address != nullptr && uv.address != nullptr)
        for (uint32_t v = 0; v < count; ++v)
        {
            const UIVertex& vertex = vertices[v];
            std::memcpy(position.address, &vertex.position, sizeof(Vector3f));
            std::memcpy(color.address, &vertex.color, sizeof(ColorRGBA32));
            std::memcpy(uv.address, &vertex.uv0, sizeof(Vector2f));
            position.address += position.stride;
            color.address += color.stride;
            uv.address += uv.stride;
        }
    m_Mesh->SetSubMeshCount(uint32_t(layout.GetMaterialCount()), false);
    for (int32_t m = 0; m < layout.GetMaterialCount(); ++m)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(m);
        // An empty index list still keeps its submesh, so submesh m goes on matching material m.
        if (!indices.empty())
            m_Mesh->SetIndicesForSubMesh16(indices.data(), uint32_t(indices.size()), m, 0, false);
    }
    const Rectf& r = m_Rect;
    // Centre and half size: a rectangle at (10, 20) of 100 by 40 gives centre (60, 40) and extents
    // (50, 20), flat in z.
    m_Mesh->SetBounds(AABB(Vector3f((r.x + (r.x + r.width)) / 2.0f, (r.y + (r.y + r.height)) / 2.0f, 0.0f),
                           Vector3f(r.width / 2.0f, r.height / 2.0f, 0.0f)));
    m_Mesh->MarkDataDirty(true, true);
    // Copied because the layout is a local of Generate and ends with it.
    const dynamic_array<Vector2f>& cursors = layout.GetCursorPositions();
    m_CursorPositions.resize_uninitialized(cursors.size());
    std::copy(cursors.begin(), cursors.end(), m_CursorPositions.begin());
}

Vector2f TextMeshGenerator::GetRawTextOffset(const Rectf& rect) const
{
    // Tested first, as the remainder and quotient below are only meaningful for 0..8.
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    // Anchor 5 is column 2, row 1. In a rectangle at (0, 0) of 100 by 40 with text 10 high this
    // gives x = 100 and y = (40 - 10) * 0.5 = 15. Text height is subtracted but text width is not:
    // x is the line the text is aligned to.
    const int32_t column = m_Anchor % 3, row = m_Anchor / 3;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width * 0.5f : rect.x + rect.width;
    float y = row == 0   ? rect.y
              : row == 1 ? (rect.y + rect.height + rect.y - m_Rect.height) * 0.5f
                         : rect.y + rect.height - m_Rect.height;
    if (m_PixelCorrect)
    {
        // Rounds halves up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    if (m_CursorPositions.empty())
        return GetRawTextOffset(rect);
    // The upper limit is the length itself, not length - 1, so the place after the last character
    // can be asked for.
    index = std::clamp(index, 0, int32_t(m_Text.size()));
    // Index 16382 gives 65532 and passes; 16383 gives 65536 and is replaced by the layout's
    // character limit. The min below then keeps it inside the stored positions.
    if (int64_t(index) * 4 + 4 > 65535)
        index = kMaxTextLayoutCharacters;
    index = std::min(index, int32_t(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetRawTextOffset(rect);
    return Vector2f(m_CursorPositions[size_t(index)].x + offset.x, m_CursorPositions[size_t(index)].y + offset.y);
}

int32_t TextMeshGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetRawTextOffset(rect);
    const float px = point.x - offset.x, py = point.y - offset.y;
    float h = 0.0f;
    if (const Font* font = dynamic_cast<Font*>(FindObjectInInstanceIDMap(m_FontID)))
    {
        h = font->GetLineSpacing();
        // Scales the line height to the requested size: spacing 20 at font size 16 becomes 40 at
        // size 32. Size 0 means no override and is also kept out of the division.
        if (m_FontSize != 0 && font->GetFontSize() != 0)
            h = h * float(std::min(m_FontSize, kMaxFontSize)) / float(font->GetFontSize());
    }
    if (m_PixelCorrect)
        h = std::floor(h + 0.5f);
    const dynamic_array<Vector2f>& p = m_CursorPositions;
    int32_t low = 0, high = int32_t(p.size()) - 1;
    // Binary search that relies on positions ordered by line, then by x. A line covers at.y <= py
    // < at.y + h. With cursors at x = 0, 10, 20 on one line, px = 14 lies between the midpoints 5
    // and 15 and returns 1; px = 16 moves on and returns 2.
    while (low <= high)
    {
        const int32_t middle = (low + high) / 2;
        const Vector2f& at = p[size_t(middle)];
        if (py - h >= at.y)
            low = middle + 1;
        else if (at.y > py)
            high = middle - 1;
        else
        {
            // A neighbour on another line is replaced by a far x, so its midpoint does not pull
            // the point off this line: for a last cursor at 50 the limit becomes 5025. At either
            // end of the list the cursor stands in for its own neighbour.
            const float next =
                middle + 1 < int32_t(p.size()) ? (p[size_t(middle) + 1].y == at.y ? p[size_t(middle) + 1].x : 10000.0f)
                                               : at.x;
            const float previous =
                middle > 0 ? (p[size_t(middle) - 1].y == at.y ? p[size_t(middle) - 1].x : -10000.0f) : at.x;
            if (px > (at.x + next) / 2.0f)
                low = middle + 1;
            else if (px < (previous + at.x) / 2.0f)
                high = middle - 1;
            else
                return middle;
        }
    }
    // high is -1 when there are no positions or the point lies before the first one; both give 0.
    return high >= 0 ? high : 0;
}

TextMeshGenerator* GetTextMeshGenerator(const TextMeshSettings& settings)
{
    TextMeshSettings s = settings;
    Font* font = s.font != nullptr ? s.font : GetBuiltinDefaultFont();
    if (font == nullptr)
        return nullptr;
    bool warn = false;
    if (!font->IsDynamic())
    {
        // Remembered here but reported only on a miss, so repeated lookups of a cached text do not
        // log again. Zeroing the overrides lets such requests share one generator.
        warn = s.fontSize != 0 || s.fontStyle != 0;
        s.fontSize = 0;
        s.fontStyle = 0;
    }
    else
        s.fontSize = std::min(s.fontSize, kMaxFontSize);
    // Resolved before the search so that it matches generators stored with the plain value: anchor
    // 5 gives 5 % 3 = 2. With anchor 9 there is no column and 3 stays.
    if (s.alignment == 3 && s.anchor >= 0 && s.anchor <= 8)
        s.alignment = s.anchor % 3;
    const int32_t fontID = font->GetInstanceID();
    const int32_t frame = CurrentFrame();
    for (TextMeshGenerator* generator : Generators())
        if (generator->Matches(s, fontID))
        {
            generator->lastUsedFrame = frame;
            return generator;
        }
    if (warn)
        ORVEX_WARNING("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator* generator = ORVEX_NEW(TextMeshGenerator, kMemFont, s, *font);
    // Generated before it is listed: the layout's requests may clear the
    // cache.
    generator->Generate();
    generator->lastUsedFrame = frame;
    Generators().push_back(generator);
    return generator;
}

TextMeshGenerator* GetTextMeshGeneratorOfUTF8(const char* text, size_t bytes, TextMeshSettings settings)
{
    dynamic_array<UTF16> units(kMemUTF16String);
    UTF8ToUTF16String(text, uint32_t(bytes), units);
    settings.text = reinterpret_cast<const char16_t*>(units.data());
    // Counts UTF-16 units, not bytes: a two-byte letter such as é is one unit, a four-byte emoji
    // two. The buffer only has to last until the lookup returns.
    settings.length = uint32_t(units.size());
    return GetTextMeshGenerator(settings);
}

TextMeshGenerator* GetTextMeshGenerator(const TextGeneratorRequest& request)
{
    TextMeshSettings s;
    s.text = request.text;
    s.length = request.length;
    // Null or an object that is not a Font ends up as null, which the lookup replaces with the
    // built-in font.
    s.font = dynamic_cast<Font*>(request.font);
    s.anchor = request.alignment;
    s.alignment = request.wrapMode;
    s.wrapWidth = request.wrapWidth;
    s.tabSize = request.tabSize;
    s.lineSpacing = request.lineSpacing;
    s.richText = request.richText;
    s.pixelCorrect = request.pixelCorrect != 0;
    s.color = ColorRGBA32(request.color[0], request.color[1], request.color[2], request.color[3]);
    s.pixelsPerUnit = request.pixelScale;
    s.fontSize = request.fontSize;
    s.fontStyle = request.fontStyle;
    return GetTextMeshGenerator(s);
}

void TrimTextMeshGeneratorCache()
{
    dynamic_array<TextMeshGenerator*>& generators = Generators();
    const int32_t frame = CurrentFrame();
    // Runs backwards because erase shifts only the entries behind i, which were already visited.
    // At frame 100 a stamp of 94 is dropped and 95 stays.
    for (size_t i = generators.size(); i-- > 0;)
        if (generators[i]->lastUsedFrame < frame - kKeptFrames)
        {
            TextMeshGenerator* generator = generators[i];
            // Unlisted before it is destroyed, so the list does not hold a dead pointer meanwhile.
            generators.erase(generators.begin() + ptrdiff_t(i));
            DestroyGenerator(generator);
        }
}

void ClearTextMeshGeneratorCache()
{
    dynamic_array<TextMeshGenerator*>& generators = Generators();
    // Taken out first: destroying a mesh must not see a half-emptied list.
    dynamic_array<TextMeshGenerator*> doomed(kMemTempAlloc);
    doomed.resize_uninitialized(generators.size());
    std::copy(generators.begin(), generators.end(), doomed.begin());
    generators.clear();
    for (TextMeshGenerator* generator : doomed)
        DestroyGenerator(generator);
}

int32_t GetTextMeshGeneratorCount()
{
    // Includes idle generators that the next trim will drop.
    return int32_t(Generators().size());
}
