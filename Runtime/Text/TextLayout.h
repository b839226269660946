#pragma once

// The one text layout engine: a UTF-16 text becomes quads, four vertices per
// character (collapsed for spaces, tabs, line feeds and markup, so that
// character i always owns vertices 4i..4i+3 and indices stay 16-bit), laid
// out in lines with word wrapping, tab stops, kerning, per-line alignment,
// rich-text formats and an optional height limit. The layout works y-down:
// the pen starts at the origin, lines advance towards positive y, and each
// caller flips y. The glyphs a text needs are requested from the font (its
// atlas may be rebuilt, with immediate destruction forbidden meanwhile)
// before the layout runs.
//
// One TextLayout serves one run: constructed, prepared, run once, read by its
// caller and destroyed. The caller owns the vertex array (sized to 4 x
// (characters + 1)); the layout writes position, colour and uv0 of glyph and
// quad vertices and only the position of collapsed and flat quads. A text is
// cut at 16382 characters (the last quad belongs to the closing line feed).
//
// Outside values (sizes, scale factors, spacings, extents) go through the
// saturating conversions of FloatConversion.h before any integer use; tag
// materials are kept to 0..7; a quad whose height is not positive is 0 wide;
// tab stops of no width advance by 0; pixels per unit that are no positive
// number are 1.
//
// Threading: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Text/RichText.h"

class Font;

// The vertex of text and UI geometry (76 bytes).
struct UIVertex
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0f, 0.0f);
    Vector2f uv1 = Vector2f(0.0f, 0.0f);
    Vector2f uv2 = Vector2f(0.0f, 0.0f);
    Vector2f uv3 = Vector2f(0.0f, 0.0f);
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is exchanged with scripts as 76 bytes");
static_assert(offsetof(UIVertex, normal) == 12 && offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 &&
                  offsetof(UIVertex, uv1) == 36 && offsetof(UIVertex, uv2) == 44 && offsetof(UIVertex, uv3) == 52 &&
                  offsetof(UIVertex, tangent) == 60,
              "UIVertex field offsets");

// A character of a layout: its cursor position and advance (12 bytes).
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is exchanged with scripts as 12 bytes");

// A line of a layout (16 bytes).
struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is exchanged with scripts as 16 bytes");

inline constexpr int32_t kMaxTextLayoutMaterials = 8;
// 4 x (16382 + 1) vertices stay below 65536.
inline constexpr int32_t kMaxTextLayoutCharacters = 16382;

class TextLayout
{
public:
    // The pixel size is size x sizeRatio + 0.5 rounded down (the font's own
    // size when size is 0). Wrap extents of the largest float are unbounded.
    TextLayout(const char16_t* text, uint32_t length, Font& font, ColorRGBA32 color, int32_t size, float scaleFactor,
               Vector2f wrapExtents, bool richText, int32_t style, float lineSpacing, int32_t alignment,
               int32_t tabSize, bool pixelRounding, float pixelsPerUnit, float sizeRatio, bool colorSwap,
               bool keepOutOfBounds, bool alignByGeometry, dynamic_array<UIVertex>& vertices);
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Parses the markup, requests the glyphs and sizes the per-character
    // arrays; always true.
    bool Prepare();
    // Lays out every character; the fits flag, or false when a line fell
    // below the wrap height (and was dropped). `errors` (may be null)
    // receives the lookup warning bits (FontLookupWarning).
    bool Run(uint32_t* errors);
    Rectf GetTextRect() const;

    float RoundToPixels(float x) const;
    float GetSizeScale(float size) const;
    void OffsetCharacters(float dx, float dy, int32_t first, int32_t count);

    // Results.
    int32_t GetVertexCount() const { return m_VertexCursor; }
    int32_t GetCharacterCount() const { return m_Count; }
    int32_t GetPixelSize() const { return m_PixelSize; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    const dynamic_array<RichTextTag>& GetTags() const { return m_Tags; }

private:
    bool ApplyTags();
    bool AddCharacter(char16_t c);
    void AddSpace();
    bool AddTab();
    bool NewLine();
    bool WrapLine();
    void AlignLine(int32_t first, int32_t lastVisible, int32_t lastShifted);
    bool FinishLine(int32_t first, int32_t end, float& dy);

    // `value` scaled by the size `s` (value x min(s, 500) / the font's size)
    // and rounded to pixels.
    float Scaled(float value, float s) const;
    float ScaledUnrounded(float value, float s) const;
    const TextFormat& Top() const { return m_Formats.back(); }
    // The next quad of the output, at character m_Index.
    UIVertex* NextQuad();
    void CollapsedQuad(float x, float y);
    void AddTriangles(int32_t material);
    void CloseSpaceRun();
    ColorRGBA32 VertexColor(bool swapAllowed) const;

    // Settings.
    dynamic_array<char16_t> m_Text;
    Font& m_Font;
    ColorRGBA32 m_Color;
    int32_t m_PixelSize = 0;
    float m_ScaleFactor = 1.0f;
    Vector2f m_WrapExtents;
    bool m_RichText = false;
    int32_t m_Style = 0;
    float m_LineSpacing = 1.0f;
    int32_t m_Alignment = 0;
    int32_t m_TabSize = 4;
    bool m_PixelRounding = false;
    float m_PixelsPerUnit = 1.0f;
    float m_SizeRatio = 1.0f;
    bool m_ColorSwap = false;
    bool m_KeepOutOfBounds = false;
    bool m_AlignByGeometry = false;
    dynamic_array<UIVertex>& m_Vertices;

    dynamic_array<RichTextTag> m_Tags;
    size_t m_TagCursor = 0;
    dynamic_array<TextFormat> m_Formats;
    dynamic_array<uint16_t> m_Indices[kMaxTextLayoutMaterials];
    int32_t m_MaterialCount = 1;
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    dynamic_array<UILineInfo> m_Lines;

    int32_t m_VertexCursor = 0;
    int32_t m_Index = 0;
    int32_t m_Previous = -1;
    int32_t m_WordStart = 0;
    int32_t m_LineStart = 0;
    int32_t m_LastVisible = -1;
    int32_t m_Count = 0;
    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int32_t m_SpaceRun = 0;
    float m_Widest = 0.0f;
    float m_MinY = 0.0f, m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    bool m_AnyLineFinished = false;
    float m_TabPixels = 0.0f;
    bool m_Fits = true;
    uint32_t* m_Errors = nullptr;
};
