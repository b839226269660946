#pragma once

// The packing state of a dynamic font's atlas: the texture is cut into
// square cells filled row by row (the page is the cell being filled), and
// glyph rectangles are packed into the current cell at candidate corner
// points, tried in order of x + y, then x. Cells and the texture only grow;
// a reset empties the packing (Font::ResetAtlasTexture).
//
// Threading: main thread.

#include <cstdint>
#include <set>

#include "Runtime/Core/Utilities/DynamicArray.h"

struct AtlasRect
{
    int32_t x, y, width, height;
};

struct AtlasPoint
{
    int32_t x, y;
};

struct AtlasPointLess
{
    bool operator()(const AtlasPoint& a, const AtlasPoint& b) const
    {
        const int64_t sa = int64_t(a.x) + a.y, sb = int64_t(b.x) + b.y;
        return sa != sb ? sa < sb : a.x < b.x;
    }
};

class DynamicFontAtlas
{
public:
    DynamicFontAtlas();

    // Inside the cell and clear of every placed rectangle.
    bool RectFits(const AtlasRect& rect) const;
    // No rectangles; one candidate (0, 0), current.
    void ResetPacking();

    dynamic_array<AtlasRect> placed;
    std::set<AtlasPoint, AtlasPointLess> candidates;
    std::set<AtlasPoint, AtlasPointLess>::iterator current;
    uint32_t textureWidth = 256;
    uint32_t textureHeight = 256;
    uint32_t cellSize = 1;
    uint32_t page = 0;
    // The smallest cell the next reset gives: a slot larger than the cell
    // (a font whose own size is 0 or tiny asks for glyphs larger than its
    // cell) could never be placed otherwise.
    uint32_t neededCellSize = 1;
};
