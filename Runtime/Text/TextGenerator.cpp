/*
 * Turns a text and its settings into placed quads, cursors and lines by running one TextLayout per
 * trial size. Populate scales the sizes, sets the wrap limits and repeats the layout until the
 * best-fit search settles. It then moves the last layout's results by GetAnchorOffset and flips
 * them from y-down to y-up. The trials share the vertex array and overwrite each other, so the
 * last one must be at the chosen size.
 */
#include "Runtime/Text/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Text/Font.h"

namespace
{
// value x scale, rounded down to whole pixels (saturated), at most 500.
int32_t ScaledSize(int32_t value, float scale)
{
    return std::min(FloorToInt(float(value) * scale), kMaxFontSize);
}
} // namespace

// The layout aligns lines about x = 0, so x needs only the width of the extents, while y brings
// the rectangle's top, middle or bottom to that of the extents. Both are then made relative to the
// pivot, still y-down. Extents 100 x 40, a rectangle with y 2 and height 20, anchor 4 and pivot
// 0.5, 0.5 give x = 50 - 50 = 0 and y = 10 - 2 - 20 = -12, so the text spans -10 to 10 around the
// pivot.
Vector3f GetAnchorOffset(Vector2f extents, const Rectf& rect, int32_t anchor, Vector2f pivot, bool round)
{
    const float W = extents.x, H = extents.y;
    float x = 0.0f, y = 0.0f;
    switch (anchor)
    {
    case 1:
    case 4:
    case 7:
        x = W * 0.5f;
        break;
    case 2:
    case 5:
    case 8:
        x = W;
        break;
    default:
        break;
    }
    x -= W * pivot.x;
    if (anchor >= 0 && anchor <= 2)
        y = -rect.y;
    else if (anchor >= 3 && anchor <= 5)
        y = (H - rect.height) * 0.5f - rect.y;
    else if (anchor >= 6 && anchor <= 8)
        y = H - (rect.height + rect.y);
    y -= (1.0f - pivot.y) * H;
    if (round)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}

TextGenerator::TextGenerator()
    : vertices(kMemDynamicArray), characters(kMemDynamicArray), lines(kMemDynamicArray)
{
}

void TextGenerator::ResizeOutputs(size_t lineCount, size_t characterCount)
{
    lines.resize_uninitialized(lineCount);
    characters.resize_uninitialized(characterCount);
}

void TextGenerator::Populate(const PopulateSettings& s)
{
    uint32_t localErrors = 0;
    uint32_t& errors = s.errors != nullptr ? *s.errors : localErrors;
    errors = 0;
    populated = false;
    if (s.font == nullptr)
    {
        errors = kTextGeneratorNoFont;
        return;
    }
    Font& font = *s.font;
    bool bestFit = s.resizeTextForBestFit;
    const int32_t horizontal = s.anchor == 1 || s.anchor == 4 || s.anchor == 7   ? 1
                               : s.anchor == 2 || s.anchor == 5 || s.anchor == 8 ? 2
                                                                                 : 0;
    // The margin keeps float error from wrapping or dropping a text that fits exactly. It also
    // makes a zero width positive, and TextLayout wraps only at widths above 0.
    const Vector2f bounded(float(s.extents.x * s.scaleFactor) + 0.0001f, float(s.extents.y * s.scaleFactor) + 0.0001f);
    Vector2f wrap = bounded;
    if (s.horizontalOverflow == 1)
        wrap.x = FLT_MAX;
    if (s.verticalOverflow == 1)
        wrap.y = FLT_MAX;
    // With neither limit no trial could fail, and the search would climb to the maximum.
    if (s.horizontalOverflow == 1 && s.verticalOverflow == 1)
        bestFit = false;

    int32_t size = s.fontSize == 0 && font.IsDynamic() ? font.GetFontSize() : s.fontSize;
    size = ScaledSize(size, s.scaleFactor);
    int32_t minimum = ScaledSize(s.resizeTextMinSize, s.scaleFactor);
    // A maximum below the minimum is raised to it: 10 and 8 give 10..10, which ends the search
    // after one layout.
    int32_t maximum = ScaledSize(std::max(s.resizeTextMaxSize, s.resizeTextMinSize), s.scaleFactor);
    if (bestFit)
    {
        if (size < minimum)
            size = minimum;
        else if (size > maximum)
            size = maximum;
    }
    const int32_t initial = size;
    int32_t trial = size;

    dynamic_array<UTF16> text(kMemUTF16String);
    UTF8ToUTF16String(s.text.c_str(), uint32_t(s.text.size()), text);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.data());

    std::optional<TextLayout> layout;
    for (;;)
    {
        // UTF-8 needs at least as many bytes as UTF-16 needs units, so the byte count is room
        // enough. The layout leaves normals, tangents and the other uvs alone, hence the
        // initialised growth.
        const size_t wanted = 4 * (s.text.size() + 1);
        if (vertices.size() < wanted)
            vertices.resize_initialized(wanted);
        else
            vertices.resize_uninitialized(wanted);
        // Passing the trial as a ratio of the initial size lets size tags in the markup follow the
        // trial.
        const float ratio = initial != 0 ? float(trial) / float(initial) : 1.0f;
        layout.reset();
        layout.emplace(units, uint32_t(text.size()), font, s.color, initial, s.scaleFactor, wrap, s.richText,
                       s.fontStyle, s.lineSpacing, horizontal, 4, true, 1.0f, ratio, s.colorSwap, s.keepOutOfBounds,
                       s.alignByGeometry, vertices);
        layout->Prepare();
        const bool fits = layout->Run(&errors);
        // From 10..40, a fitting 14 gives the trial (14 + 40 + 1) / 2 = 27; if that fails, the
        // maximum becomes 26. The middle is rounded up so that 20..21 tries 21, as a fitting 20
        // would not narrow the range. The range is tested after a layout, so the results belong to
        // the final trial.
        if (!bestFit || minimum >= maximum)
            break;
        if (fits)
            minimum = trial;
        else
            maximum = trial - 1;
        trial = (minimum + maximum + 1) / 2;
    }
    fontSizeUsedForBestFit = trial;

    Vector2f extents = bounded;
    if (s.generateOutOfBounds)
    {
        if (s.horizontalOverflow == 1)
            extents.x = FLT_MAX;
        if (s.verticalOverflow == 1)
            extents.y = FLT_MAX;
    }
    rectExtents = extents;
    const Vector3f offset = GetAnchorOffset(extents, layout->GetTextRect(), s.anchor, s.pivot, true);

    const int32_t written = std::min<int32_t>(layout->GetVertexCount(), int32_t(vertices.size()));
    for (int32_t v = 0; v < written; ++v)
    {
        Vector3f& p = vertices[size_t(v)].position;
        p.x += offset.x;
        p.y = -(p.y + offset.y);
    }
    const dynamic_array<Vector2f>& cursors = layout->GetCursorPositions();
    const dynamic_array<float>& advances = layout->GetAdvances();
    const dynamic_array<UILineInfo>& laidLines = layout->GetLines();
    // A dropped line shortens the layout's arrays, so the counts come from them and not from the
    // text.
    ResizeOutputs(laidLines.size(), cursors.size());
    for (size_t c = 0; c < cursors.size(); ++c)
    {
        characters[c].cursorPos = Vector2f(cursors[c].x + offset.x, -(cursors[c].y + offset.y));
        characters[c].charWidth = c < advances.size() ? advances[c] : 0.0f;
    }
    for (size_t l = 0; l < laidLines.size(); ++l)
    {
        lines[l] = laidLines[l];
        lines[l].topY = -(laidLines[l].topY + offset.y);
    }
    vertexCount = written;
    vertices.resize_uninitialized(size_t(written));
    populated = true;
}
