#pragma once

// The text rendering module as the immediate-mode GUI sees it: text
// generators (a laid-out text of one font, size, style, colour and wrap
// width, cached by the module), the cursor and character queries over a
// generator, the count of characters that fit a width, the draw of a
// generator's mesh with the current material pass, and the three facts of a
// font that the GUI reads (line spacing, size, texture). Fonts are engine
// objects the module knows; the GUI passes them through. The module installs
// it in its slot (ModuleSlots.h); while the slot is empty the GUI draws no
// text and measures every text as empty.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class Object;
class Texture;

// What the GUI reads of a generator.
struct TextGeneratorInfo
{
    float width = 0.0f;
    float height = 0.0f;
    // 0..8 as the GUI styles' alignments.
    int32_t alignment = 0;
    bool pixelSnap = true;
};

// A text generator request, in the module's argument order.
struct TextGeneratorRequest
{
    const char16_t* text = nullptr;
    uint32_t length = 0;
    Object* font = nullptr;
    int32_t alignment = 0;
    int32_t wrapMode = 3;
    float wrapWidth = 0.0f;
    float tabSize = 16.0f;
    float lineSpacing = 1.0f;
    bool richText = true;
    int32_t pixelCorrect = 1;
    uint8_t color[4] = {255, 255, 255, 255};
    float pixelScale = 1.0f;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
};

// The module's operations in slot order: 0 the generator lookup
// (GetTextMeshGenerator, whose request record is TextGeneratorRequest), 1 and
// 2 the cursor queries, 3 the cache clearing, 4 the count of characters that
// fit a width; then the draw and the three font reads the GUI calls.
class TextRenderingModuleInterface
{
public:
    virtual ~TextRenderingModuleInterface() {}
    // A cached generator (owned by the module, valid until the next request
    // of the frame) or null.
    virtual void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo& info) = 0;
    virtual Vector2f GetCursorPosition(void* generator, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCursorIndex(void* generator, const Rectf& rect, const Vector2f& position) = 0;
    // Destroys every cached generator.
    virtual void ClearTextMeshGeneratorCache() = 0;
    // How many characters from the first fit `width` at the size and style;
    // -1 when one of them has no glyph.
    virtual int32_t CountCharactersFittingWidth(Object* font, const char16_t* text, uint32_t length, float width,
                                                int32_t fontSize, int32_t fontStyle) = 0;
    // Draws the generator's mesh with the material pass already set.
    virtual void DrawGenerator(void* generator) = 0;
    virtual float GetFontLineSpacing(Object* font) = 0;
    virtual int32_t GetFontSize(Object* font) = 0;
    virtual Texture* GetFontTexture(Object* font) = 0;
};
