#pragma once

// Text mesh generators and their process-wide cache. A generator is a text
// laid out once (TextLayout.h) into a Mesh (position, colour and uv0 per
// vertex, one submesh per material) with the cursor position of every
// character and the text's rectangle. Every user (TextMesh, GUIText, the
// immediate-mode GUI through the text module's interface) asks the cache with
// the full settings each time it needs the text and gets the generator that
// matches, made on a miss. Generators no lookup returned during the last 5
// frames are destroyed by the trim (once a frame, after the GPU cache
// ageing); all of them by the clear (after a scene replacement, at shutdown,
// when a font atlas is rebuilt). A generator is never changed after it is
// made: its settings are its identity.
//
// The GUI's request record (TextGeneratorRequest) maps onto the settings:
// its `alignment` is the anchor (0..8, 9 any), its `wrapMode` the
// horizontal alignment (0..2, 3 the anchor's column), `pixelScale` the pixels
// per unit.
//
// Nobody keeps a generator across a character request: a request may
// rebuild an atlas, which clears the cache.
//
// Threading: main thread; the cache is not locked.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Text/TextLayout.h"

struct TextGeneratorRequest;
class Font;
class Mesh;

// The settings of a lookup, in the order they are compared.
struct TextMeshSettings
{
    const char16_t* text = nullptr;
    uint32_t length = 0;
    // Null: the built-in font "Arial.ttf".
    Font* font = nullptr;
    // 0..8; 9 matches any anchor.
    int32_t anchor = 0;
    // 0..2; 3 the anchor's column.
    int32_t alignment = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = true;
    bool pixelCorrect = false;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float pixelsPerUnit = 1.0f;
    // 0: the font's size.
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

class TextMeshGenerator
{
public:
    TextMeshGenerator(const TextMeshSettings& settings, Font& font);
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // Lays the text out and builds the mesh.
    void Generate();
    bool Matches(const TextMeshSettings& settings, int32_t fontID) const;

    // The cursor position of character `index` (clamped) inside `rect`.
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    // The character nearest to `point` inside `rect`.
    int32_t GetCursorIndex(const Rectf& rect, const Vector2f& point) const;
    // Where the text's origin goes inside `rect` for the anchor.
    Vector2f GetRawTextOffset(const Rectf& rect) const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    int32_t GetAnchor() const { return m_Anchor; }
    bool IsPixelCorrect() const { return m_PixelCorrect; }
    int32_t GetFontID() const { return m_FontID; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }

    int32_t lastUsedFrame = 0;

private:
    void BuildMesh(const TextLayout& layout, const dynamic_array<UIVertex>& vertices);

    Mesh* m_Mesh = nullptr;
    int32_t m_FontID = 0;
    Rectf m_Rect;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int32_t m_FontSize = 0;
    float m_PixelsPerUnit = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color;
    dynamic_array<char16_t> m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
};

// The cached generator of the settings, made and generated on a miss; null
// only when neither the font nor the built-in font exists.
TextMeshGenerator* GetTextMeshGenerator(const TextMeshSettings& settings);
// The same lookup for a UTF-8 text (the settings' text is ignored): the form
// the text components keep.
TextMeshGenerator* GetTextMeshGeneratorOfUTF8(const char* text, size_t bytes, TextMeshSettings settings);
// The GUI's form of the same lookup (the font an engine object or null).
TextMeshGenerator* GetTextMeshGenerator(const TextGeneratorRequest& request);
// Drops the generators no lookup returned during the last 5 frames.
void TrimTextMeshGeneratorCache();
// Destroys every cached generator.
void ClearTextMeshGeneratorCache();
// Generators the cache holds now.
int32_t GetTextMeshGeneratorCount();
