#pragma once

// Rectangle packing into power-of-two atlases with one binary-tree packer,
// and the two services over it: PackTextures copies whole textures (pixels
// and mips, or DXT blocks) into one Texture2D and answers their rectangles
// in 0..1 texture space; PackRectangles places bare sizes into as many
// fixed-size atlases as needed, and GenerateAtlas accepts only one.
//
// Positions and sizes are pixels with the origin at the atlas's lower-left
// corner. Main thread for the texture services; the packers are pure.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"

class Texture2D;

// x, y, width, height as four floats (the script Rect layout).
struct TextureAtlasRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// One node of the packing tree: a leaf holds a rectangle or free space; a
// split node two children. Edge flags: 1 left, 2 right, 4 bottom, 8 top
// (touching the atlas's edges). The root covers the atlas with flags 15 and
// owns its children.
struct AtlasPackerNode
{
    enum EdgeFlags : uint8_t
    {
        kLeft = 1,
        kRight = 2,
        kBottom = 4,
        kTop = 8,
    };

    AtlasPackerNode(float x, float y, float width, float height, uint8_t edges);
    ~AtlasPackerNode();
    AtlasPackerNode(const AtlasPackerNode&) = delete;
    AtlasPackerNode& operator=(const AtlasPackerNode&) = delete;

    // The leaf now holding a width x height rectangle, or null. With
    // `allowScaling`, a rectangle wider or taller than a node spanning the
    // whole atlas is shrunk (keeping its aspect) and the new size written
    // back. Padding is dropped at the atlas's right and top edges.
    AtlasPackerNode* Insert(float& width, float& height, float paddingX, float paddingY, bool alignTo4,
                            bool allowScaling);

    AtlasPackerNode* children[2] = {nullptr, nullptr};
    float x, y, width, height;
    bool used = false;
    uint8_t edges;
};

// Places each size in the first atlas of width x height (made as needed)
// that takes it; `positions` and `atlasIndices` get one entry per size.
// False for a negative padding, width or height, for a size larger than an
// atlas when scaling is off, or when `cancel` becomes set. With scaling, a
// size that does not fit an empty atlas is shrunk into it and written back.
bool PackRectangles(Vector2f* sizes, size_t count, int32_t atlasWidth, int32_t atlasHeight, float padding,
                    std::vector<Vector2f>& positions, std::vector<int32_t>& atlasIndices, int32_t& atlasCount,
                    bool allowScaling, const std::atomic<bool>* cancel = nullptr);
bool PackRectanglesScaled(Vector2f* sizes, size_t count, int32_t atlasWidth, int32_t atlasHeight, float padding,
                          std::vector<Vector2f>& positions, std::vector<int32_t>& atlasIndices, int32_t& atlasCount,
                          const std::atomic<bool>* cancel = nullptr);

// The sizes laid out in one square atlas of `atlasSize` with `padding`
// pixels between them (scaled to fit, written back); `out` gets one
// rectangle per size in input order, untouched on failure. False for a
// negative padding or size, no sizes, or sizes that need a second atlas.
bool GenerateAtlas(Vector2f* sizes, size_t count, int32_t padding, int32_t atlasSize,
                   std::vector<TextureAtlasRect>& out);

// Orders entries for one packing pass: mode 0 larger area first, 1 larger
// width then height, 2 larger height then width; other modes keep the order.
bool CompareAtlasEntries(int32_t mode, int32_t widthA, int32_t heightA, int32_t widthB, int32_t heightB);

// Packs the textures (nulls give (0, 0, 0, 0), repeats the rectangle of their
// first occurrence) into `atlas`, at most `maximumSize` (and the device's
// largest size) on a side; with `apply`, the mips are rebuilt (uncompressed
// atlases) and the atlas uploaded, no longer readable when asked. False, with
// the atlas and `rects` untouched, when the textures do not fit.
bool PackTextures(Texture2D& atlas, int32_t maximumSize, Texture2D* const* textures, int32_t count,
                  TextureAtlasRect* rects, int32_t padding, bool apply, bool makeNoLongerReadable);
// The apply step of PackTextures on its own.
void FinishAtlasTexture(Texture2D& atlas, bool makeNoLongerReadable);
