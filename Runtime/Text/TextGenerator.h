#pragma once

// The text generator of scripts and the UI: a text laid out (TextLayout.h)
// in a rectangle of given extents with an anchor and a pivot, optionally at
// the largest size in a range that fits (best fit), into UIVertex quads (y
// up), one UICharInfo per character and one UILineInfo per line. Each
// Populate replaces the previous results; the vertex array keeps its storage
// across calls. A Populate without a font answers error bit 4 and leaves the
// record unpopulated, so its counts read as 0.
//
// Sizes and the best-fit range are scaled by the scale factor and cut to
// whole pixels through the saturating conversions, capped at 500.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Text/TextLayout.h"

class Font;

// Error bit of a Populate without a font.
inline constexpr uint32_t kTextGeneratorNoFont = 4;

struct PopulateSettings
{
    CoreString text;
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // 0: the font's own size (dynamic fonts).
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = true;
    bool resizeTextForBestFit = false;
    int32_t resizeTextMinSize = 10;
    int32_t resizeTextMaxSize = 40;
    // 1 lets the text run below the extents (vertical) or unwrapped
    // (horizontal); any other value keeps it inside.
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    // An overflowing axis reports the largest float as its extent.
    bool generateOutOfBounds = false;
    // 0..8: upper left, upper centre, ..., lower right.
    int32_t anchor = 0;
    Vector2f extents = Vector2f(0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    bool colorSwap = false;
    bool keepOutOfBounds = false;
    bool alignByGeometry = false;
    uint32_t* errors = nullptr;
};

// The offset that places a laid-out text's rectangle in the extents for the
// anchor and pivot (whole pixels when `round`).
Vector3f GetAnchorOffset(Vector2f extents, const Rectf& rect, int32_t anchor, Vector2f pivot, bool round);

struct TextGenerator
{
    TextGenerator();

    void Populate(const PopulateSettings& settings);
    void ResizeOutputs(size_t lineCount, size_t characterCount);

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool populated = false;
    Vector2f rectExtents = Vector2f(0.0f, 0.0f);
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};
