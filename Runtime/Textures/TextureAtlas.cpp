/*
 * Packs rectangles with a binary tree that splits free space, and builds texture atlases from the
 * resulting places. PackRectangles opens another tree whenever a size fits in none of the earlier
 * ones, while BuildTextureAtlas keeps to one tree and enlarges the atlas, then shrinks the
 * entries, until all fit. Pixels are copied only after packing succeeds, and the copy reads its
 * positions from the tree's nodes, so the tree must stay alive until then. PackTextures is the
 * outer call: it drops nulls and duplicates, builds the atlas, hands out the rectangles and, on
 * request, finishes the texture.
 */
#include "Runtime/Textures/TextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

// --- The packing tree ---------------------------------------------------------------

AtlasPackerNode::AtlasPackerNode(float inX, float inY, float inWidth, float inHeight, uint8_t inEdges)
    : x(inX), y(inY), width(inWidth), height(inHeight), edges(inEdges)
{
}

// A node owns its children, so deleting the root frees the whole tree and invalidates each node
// pointer that Insert has returned.
AtlasPackerNode::~AtlasPackerNode()
{
    delete children[0];
    delete children[1];
}

namespace
{
float AlignedSplit(float at, bool alignTo4)
{
    if (!alignTo4)
        return at;
    // Drops the fraction, then rounds up to a multiple of 4: 13 becomes 16 and 16 stays 16. Whole
    // inputs are expected, since 16.5 would also give 16 and cut the rectangle short.
    const int32_t whole = int32_t(at);
    return float((whole + 3) & ~3);
}
} // namespace

// Walks down to a free leaf, then either takes it whole or splits it and goes on in the first
// child. The returned node's x and y are the place of the rectangle; null means that it doesn't
// fit. `w` and `h` are references because scaling writes the reduced size back to the caller.
AtlasPackerNode* AtlasPackerNode::Insert(float& w, float& h, float paddingX, float paddingY, bool alignTo4,
                                         bool allowScaling)
{
    // Children are created in pairs, so testing the first is enough. An inner node holds no
    // rectangle itself and only passes the request on.
    if (children[0] != nullptr)
    {
        if (AtlasPackerNode* placed = children[0]->Insert(w, h, paddingX, paddingY, alignTo4, allowScaling))
            return placed;
        return children[1]->Insert(w, h, paddingX, paddingY, alignTo4, allowScaling);
    }
    if (used)
        return nullptr;
    // Shrinks only along an axis where the leaf spans the whole atlas, since no wider place exists
    // in it. The smaller factor applies to both sides and keeps the proportions: 200x100 in a
    // fresh 100x100 atlas gets factors 0.5 and 1 and becomes 100x50.
    if (allowScaling)
    {
        const float sx = (edges & kLeft) != 0 && (edges & kRight) != 0 && w > width ? width / w : 1.0f;
        const float sy = (edges & kBottom) != 0 && (edges & kTop) != 0 && h > height ? height / h : 1.0f;
        const float scale = std::min(sx, sy);
        w *= scale;
        h *= scale;
    }
    // The padding separates neighbours, so a leaf at the right edge may give it up. With a leaf of
    // 64, a width of 62 and a padding of 4, 62 exceeds 60.5: an inner leaf refuses, while an edge
    // leaf goes on with a padding of 2.
    if (w > width - paddingX + 0.5f)
    {
        if ((edges & kRight) == 0 || w > width)
            return nullptr;
        paddingX = width - w;
    }
    // The same rule for the top edge.
    if (h > height - paddingY + 0.5f)
    {
        if ((edges & kTop) == 0 || h > height)
            return nullptr;
        paddingY = height - h;
    }
    const float dw = width - w;
    const float dh = height - h;
    // Takes the leaf whole when what is left over is at most twice the padding on both axes. The
    // tiny minimum absorbs float rounding when the padding is 0. With block alignment, less than 4
    // left on both axes can't hold another block either.
    if ((dw <= std::max(2.0f * paddingX, 0.00001f) && dh <= std::max(2.0f * paddingY, 0.00001f)) ||
        (alignTo4 && dw < 4.0f && dh < 4.0f))
    {
        used = true;
        return this;
    }
    // Cuts across the axis with more left over, which keeps the remaining piece large. Placing
    // 16x32 without padding in a 64x64 leaf leaves 48 and 32, so it cuts at x = 16; the 16x64
    // child is then cut at y = 32, and its first half fits exactly. Each child loses the edge flag
    // on the side of the cut, as it now has a neighbour there.
    if (dw > dh)
    {
        const float split = AlignedSplit(w + paddingX, alignTo4);
        children[0] = new AtlasPackerNode(x, y, split, height, edges & (kLeft | kBottom | kTop));
        children[1] =
            new AtlasPackerNode(x + split, y, (x + width) - (x + split), height, edges & (kRight | kBottom | kTop));
    }
    else
    {
        const float split = AlignedSplit(h + paddingY, alignTo4);
        children[0] = new AtlasPackerNode(x, y, width, split, edges & (kLeft | kRight | kBottom));
        children[1] =
            new AtlasPackerNode(x, y + split, width, (y + height) - (y + split), edges & (kLeft | kRight | kTop));
    }
    return children[0]->Insert(w, h, paddingX, paddingY, alignTo4, allowScaling);
}

// --- Rectangles ------------------------------------------------------------------------

bool PackRectangles(Vector2f* sizes, size_t count, int32_t atlasWidth, int32_t atlasHeight, float padding,
                    std::vector<Vector2f>& positions, std::vector<int32_t>& atlasIndices, int32_t& atlasCount,
                    bool allowScaling, const std::atomic<bool>* cancel)
{
    // Set to the real count only at the end, so a failed or cancelled call reports 0 atlases even
    // if some positions are already filled in.
    atlasCount = 0;
    // Written as a negated comparison so that a NaN padding is refused too.
    if (!(padding >= 0.0f) || atlasWidth < 0 || atlasHeight < 0)
        return false;
    // Succeeds without touching `positions` or `atlasIndices`, which keep what they held.
    if (count == 0)
        return true;
    // Sizes come from scripts: a size the tree cannot order (not finite or
    // negative) would split nodes without end.
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(sizes[i].x) || !std::isfinite(sizes[i].y) || sizes[i].x < 0.0f || sizes[i].y < 0.0f)
            return false;
    positions.assign(count, Vector2f());
    atlasIndices.assign(count, 0);
    std::vector<std::unique_ptr<AtlasPackerNode>> atlases;
    for (size_t i = 0; i < count; ++i)
    {
        // Each size starts again at the first atlas, so a small rectangle can still fill a gap
        // left by larger ones.
        for (size_t index = 0;; ++index)
        {
            // Checked before each attempt, so that a long run stops soon. Relaxed order is enough
            // because the flag guards no other data.
            if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
                return false;
            if (!allowScaling && (sizes[i].x > float(atlasWidth) || sizes[i].y > float(atlasHeight)))
                return false;
            const bool fresh = index == atlases.size();
            if (fresh)
                atlases.push_back(
                    std::make_unique<AtlasPackerNode>(0.0f, 0.0f, float(atlasWidth), float(atlasHeight), uint8_t(15)));
            // Insert works directly on the caller's array, so with scaling on, `sizes` holds the
            // reduced sizes afterwards.
            if (AtlasPackerNode* node =
                    atlases[index]->Insert(sizes[i].x, sizes[i].y, padding, padding, false, allowScaling))
            {
                positions[i] = Vector2f(node->x, node->y);
                atlasIndices[i] = int32_t(index);
                break;
            }
            // An empty atlas that refuses the size refuses it for good.
            if (fresh)
                return false;
        }
    }
    atlasCount = int32_t(atlases.size());
    return true;
}

bool PackRectanglesScaled(Vector2f* sizes, size_t count, int32_t atlasWidth, int32_t atlasHeight, float padding,
                          std::vector<Vector2f>& positions, std::vector<int32_t>& atlasIndices, int32_t& atlasCount,
                          const std::atomic<bool>* cancel)
{
    return PackRectangles(sizes, count, atlasWidth, atlasHeight, padding, positions, atlasIndices, atlasCount, true,
                          cancel);
}

bool GenerateAtlas(Vector2f* sizes, size_t count, int32_t padding, int32_t atlasSize,
                   std::vector<TextureAtlasRect>& out)
{
    std::vector<Vector2f> positions;
    std::vector<int32_t> indices;
    int32_t atlases = 0;
    // Needing a second atlas counts as failure. `out` is then untouched, but `sizes` may already
    // have been scaled down.
    if (!PackRectanglesScaled(sizes, count, atlasSize, atlasSize, float(padding), positions, indices, atlases) ||
        atlases != 1)
        return false;
    // The sizes are read after packing, so the rectangles carry the scaled extents.
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = TextureAtlasRect{positions[i].x, positions[i].y, sizes[i].x, sizes[i].y};
    return true;
}

// Puts the larger entry first, by area, width or height. Equal entries compare false both ways, as
// std::stable_sort requires. Of 64x16 and 32x40, modes 0 and 2 put the second first (1280 against
// 1024, 40 against 16), and mode 1 the first.
bool CompareAtlasEntries(int32_t mode, int32_t widthA, int32_t heightA, int32_t widthB, int32_t heightB)
{
    switch (mode)
    {
    case 0:
        return int64_t(widthA) * heightA > int64_t(widthB) * heightB;
    case 1:
        return widthA != widthB ? widthA > widthB : heightA > heightB;
    case 2:
        return heightA != heightB ? heightA > heightB : widthA > widthB;
    default:
        return false;
    }
}

// --- Texture atlases ------------------------------------------------------------------

namespace
{
// One distinct texture while it is being packed. The size is the one it gets in the atlas, which
// may be smaller than its data; the node belongs to the packing tree and is valid only as long as
// that tree.
struct AtlasEntry
{
    Texture2D* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    AtlasPackerNode* node = nullptr;
};

bool IsDXT1Or5(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT5;
}

// The format of the pixels actually held takes precedence, as that is what gets copied; the
// texture's own format serves when it holds no data.
TextureFormat DataFormat(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    return data != nullptr ? data->format : texture.GetTextureFormat();
}

// Block rows of one level of `entry` into the atlas level at (x, y) (both
// multiples of 4), converting DXT1 blocks when the atlas is DXT5.
void CopyBlocksAt(const uint8_t* source, size_t sourceSize, TextureFormat sourceFormat, int32_t sourceWidth,
                  int32_t sourceHeight, uint8_t* atlas, size_t atlasSize, TextureFormat atlasFormat, int32_t atlasWidth,
                  int32_t x, int32_t y)
{
    // DXT1 stores a 4x4 block in 8 bytes and DXT5 in 16. In a DXT1 atlas 64 wide, a row of blocks
    // is 128 bytes, so (16, 8) lies at 2 * 128 + 4 * 8 = 288.
    const int32_t atlasBlock = atlasFormat == kTexFormatDXT5 ? 16 : 8;
    const size_t atlasPitch = size_t((atlasWidth + 3) / 4) * size_t(atlasBlock);
    const size_t offset = size_t(y / 4) * atlasPitch + size_t(x / 4) * size_t(atlasBlock);
    const int32_t rows = (sourceHeight + 3) / 4;
    const int32_t columns = (sourceWidth + 3) / 4;
    const int32_t sourceBlock = sourceFormat == kTexFormatDXT5 ? 16 : 8;
    // Checks source and destination before any byte is written; a level that doesn't fit is
    // skipped without a log entry. The last row counts only its own columns, because a full pitch
    // would refuse images that end at the bottom of the atlas.
    if (uint64_t(CalculateImageSize(sourceWidth, sourceHeight, sourceFormat)) > sourceSize ||
        x / 4 + columns > (atlasWidth + 3) / 4 ||
        offset + size_t(rows - 1) * atlasPitch + size_t(columns) * size_t(atlasBlock) > atlasSize)
        return;
    if (sourceFormat == atlasFormat)
    {
        // Source rows follow each other directly, while atlas rows are a full atlas pitch apart.
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(atlas + offset + size_t(row) * atlasPitch, source + size_t(row) * size_t(columns * sourceBlock),
                        size_t(columns * sourceBlock));
        return;
    }
    // Only DXT1 into DXT5 gets here, as the atlas is DXT1 only when no entry is DXT5.
    ConvertDXT1BlocksToDXT5(source, sourceWidth, sourceHeight, atlas + offset, atlasWidth);
}

// Works in phases: measure the entries, pack them, choose a format, create the atlas, copy the
// pixels. `rects` follows the order of `textures`, whatever order the packing used. Null pointers
// must be removed beforehand, since each texture is read without a test.
bool BuildTextureAtlas(Texture2D& atlas, int32_t maximumSize, const std::vector<Texture2D*>& textures,
                       std::vector<TextureAtlasRect>& rects, int32_t padding, bool mipRequest)
{
    maximumSize = NextPowerOfTwo(std::max(maximumSize, 8));
    std::vector<AtlasEntry> entries(textures.size());
    bool blockCopy = true, anyDXT5 = false, all4444 = true, anyMips = false;
    int64_t area = 0;
    int32_t widest = 0, tallest = 0;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        AtlasEntry& entry = entries[i];
        entry.texture = textures[i];
        entry.width = entry.texture->GetDataWidth();
        entry.height = entry.texture->GetDataHeight();
        bool halved = false;
        // Each side is halved on its own, so proportions may change: with a maximum of 1024,
        // 4096x512 becomes 1024x512. A halved entry has to be resampled, which rules out copying
        // its blocks as they are.
        while (entry.width > maximumSize && entry.width > 4)
            entry.width /= 2, halved = true;
        while (entry.height > maximumSize && entry.height > 4)
            entry.height /= 2, halved = true;
        const TextureFormat format = DataFormat(*entry.texture);
        // One texture that isn't DXT1 or DXT5, was halved, or differs from the first in having
        // mips turns block copying off for the whole atlas.
        blockCopy =
            blockCopy && IsDXT1Or5(format) && !halved && entry.texture->HasMipMap() == entries[0].texture->HasMipMap();
        anyDXT5 = anyDXT5 || format == kTexFormatDXT5;
        all4444 = all4444 && (format == kTexFormatARGB4444 || format == kTexFormatRGBA4444);
        anyMips = anyMips || entry.texture->HasMipMap();
        area += int64_t(entry.width) * entry.height;
        widest = std::max(widest, entry.width);
        tallest = std::max(tallest, entry.height);
    }
    // Starts from a nearly square guess. Four 100x100 entries have an area of 40000 and a side of
    // 200, which gives a width of 256; 40000 / 256 = 156 then gives a height of 256. Padding isn't
    // counted, so the loop below may still have to grow it.
    const int32_t side = int32_t(std::sqrt(double(area)));
    int32_t width = std::min(NextPowerOfTwo(std::max(side, widest)), maximumSize);
    int32_t height = std::min(NextPowerOfTwo(int32_t(std::max<int64_t>(area / width, tallest))), maximumSize);

    std::vector<size_t> order(entries.size());
    std::unique_ptr<AtlasPackerNode> root;
    int32_t shrinks = 0;
    // Tries three sort orders at each size before changing anything. Growth doubles the smaller
    // side, or the height when both are equal: 256x256, 256x512, 512x512.
    for (;;)
    {
        bool packed = false;
        for (int32_t mode = 0; mode < 3 && !packed; ++mode)
        {
            std::iota(order.begin(), order.end(), size_t(0));
            // The order is reset and sorted stably, so equal entries keep their input order and
            // the same input gives the same layout.
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) {
                                 return CompareAtlasEntries(mode, entries[a].width, entries[a].height, entries[b].width,
                                                            entries[b].height);
                             });
            // Each attempt needs an empty tree. Replacing the root frees the nodes of the failed
            // attempt, and the pointers left in the entries are valid again only once all have
            // been inserted.
            root = std::make_unique<AtlasPackerNode>(0.0f, 0.0f, float(width), float(height), uint8_t(15));
            packed = true;
            for (size_t index : order)
            {
                // Copies, because Insert takes references. Scaling is off here, and block copying
                // asks for splits at multiples of 4.
                float w = float(entries[index].width), h = float(entries[index].height);
                entries[index].node = root->Insert(w, h, float(padding), float(padding), blockCopy, false);
                if (entries[index].node == nullptr)
                {
                    packed = false;
                    break;
                }
            }
        }
        if (packed)
            break;
        // At full size only the entries can give way: 100x40 becomes 75x30, while one with a side
        // of 4 or less stays as it is. Their sizes no longer match their data, so block copying
        // ends here.
        if (width >= maximumSize && height >= maximumSize)
        {
            for (AtlasEntry& entry : entries)
                if (entry.width > 4 && entry.height > 4)
                    entry.width = entry.width * 3 / 4, entry.height = entry.height * 3 / 4;
            blockCopy = false;
            // Bounds the loop when shrinking doesn't help, for instance with very many tiny
            // entries. The atlas hasn't been touched yet.
            if (++shrinks > 99)
                return false;
        }
        else if (width >= maximumSize)
            height *= 2;
        else if (height >= maximumSize || width < height)
            width *= 2;
        else
            height *= 2;
    }

    rects.resize(entries.size());
    const float W = float(width), H = float(height);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const float x = entries[i].node->x, y = entries[i].node->y;
        // Fractions of the atlas without the padding: an entry 32 wide at x = 64 in an atlas 256
        // wide gets x 0.25 and width 0.125.
        rects[i] = TextureAtlasRect{x / W, y / H, (float(entries[i].width) + x) / W - x / W,
                                    (float(entries[i].height) + y) / H - y / H};
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Block copying keeps a DXT format, with DXT5 as soon as one entry needs it. Inputs that are
    // all 4444 stay at 16 bits if the device supports either layout; everything else becomes
    // ARGB32.
    TextureFormat format = kTexFormatARGB32;
    if (blockCopy)
        format = anyDXT5 ? kTexFormatDXT5 : kTexFormatDXT1;
    else if (all4444)
        format = caps.supportsTextureFormat[kTexFormatARGB4444]   ? kTexFormatARGB4444
                 : caps.supportsTextureFormat[kTexFormatRGBA4444] ? kTexFormatRGBA4444
                                                                  : kTexFormatARGB32;
    const uint32_t flags = anyMips || mipRequest ? uint32_t(kTextureCreateMipMap) : 0u;
    if (!atlas.InitTexture(width, height, format, flags, 1))
    {
        ORVEX_REPORT_TEXT(kLogModeError, atlas.GetInstanceID(), "Unable to init atlas texture");
        return false;
    }
    SharedTextureData* atlasData = atlas.GetUniqueTextureData();
    if (atlasData == nullptr)
        return false;
    // Padding, gaps and levels that the copy leaves out stay zero instead of holding leftover
    // bytes.
    std::memset(atlasData->data.data(), 0, atlasData->data.size());

    for (size_t index : order)
    {
        const AtlasEntry& entry = entries[index];
        Texture2D& texture = *entry.texture;
        const int32_t levels = std::min(atlas.CountMipmaps(), texture.CountMipmaps());
        if (blockCopy)
        {
            const SharedTextureData* data = texture.GetTextureData();
            // Only this texture is skipped: its area stays zero, and the atlas is still built.
            if (data == nullptr)
            {
                ORVEX_REPORT(kLogModeError, texture.GetInstanceID(),
                             "Could not read texture data for texture '%s'. Make sure that Read/Write access is "
                             "enabled in the texture importer advanced settings\n",
                             texture.GetName());
                continue;
            }
            int32_t x = int32_t(entry.node->x), y = int32_t(entry.node->y);
            int32_t nodeWidth = int32_t(entry.node->width), nodeHeight = int32_t(entry.node->height);
            int32_t atlasWidth = width, atlasHeight = height;
            int32_t sourceWidth = data->width, sourceHeight = data->height;
            uint64_t sourceOffset = 0, atlasOffset = 0;
            for (int32_t level = 0; level < levels; ++level)
            {
                // Blocks can't be placed off the 4-pixel grid. An entry at x = 8 moves to 4 and
                // then 2, so at most two of its levels are copied.
                if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 4 || nodeHeight < 4 ||
                    sourceOffset >= data->GetDataSize() || atlasOffset >= atlasData->GetDataSize())
                    break;
                CopyBlocksAt(data->data.data() + sourceOffset, size_t(data->GetDataSize() - sourceOffset), data->format,
                             sourceWidth, sourceHeight, atlasData->data.data() + atlasOffset,
                             size_t(atlasData->GetDataSize() - atlasOffset), format, atlasWidth, x, y);
                // The two chains advance separately, since sizes and formats may differ.
                sourceOffset += uint64_t(CalculateImageSize(sourceWidth, sourceHeight, data->format));
                atlasOffset += uint64_t(CalculateImageSize(atlasWidth, atlasHeight, format));
                x /= 2, y /= 2, nodeWidth /= 2, nodeHeight /= 2;
                // Sides stop at 4 because a smaller level still takes up a whole block.
                atlasWidth = std::max(atlasWidth / 2, 4), atlasHeight = std::max(atlasHeight / 2, 4);
                sourceWidth = std::max(sourceWidth / 2, 4), sourceHeight = std::max(sourceHeight / 2, 4);
            }
            continue;
        }
        int32_t x = int32_t(entry.node->x), y = int32_t(entry.node->y);
        int32_t copyWidth = std::min(entry.width, std::max(int32_t(entry.node->width) - padding, 1));
        int32_t copyHeight = std::min(entry.height, std::max(int32_t(entry.node->height) - padding, 1));
        int32_t entryWidth = entry.width, entryHeight = entry.height;
        for (int32_t level = 0; level < levels; ++level)
        {
            ImageReference destination;
            if (!atlas.GetWriteImageReference(destination, 0, level))
                break;
            // A view into the atlas level, so the blit below writes straight into the atlas.
            ImageReference clipped = destination.ClipImage(x, y, copyWidth, copyHeight);
            ImageReference source;
            Image extracted;
            SharedTextureData* data = texture.GetTextureData();
            // Without directly usable pixels the texture is drawn into a temporary image of the
            // entry's size. That image is declared outside this branch because `source` refers to
            // it until the blit is done.
            if (data == nullptr || !data->GetImageReference(source, 0, level))
            {
                extracted.ReformatImage(entryWidth, entryHeight, kTexFormatRGBA32);
                texture.ExtractImage(extracted, kImageBlitBilinear, true, 0);
                source = extracted;
            }
            // Shrunk entries still have full-size source pixels, which the bilinear blit scales to
            // the reserved area.
            const bool sameSize = source.GetWidth() == clipped.GetWidth() && source.GetHeight() == clipped.GetHeight();
            clipped.BlitImage(source, sameSize ? kImageBlitCopy : kImageBlitBilinear);
            x /= 2, y /= 2;
            copyWidth = std::max(copyWidth / 2, 1), copyHeight = std::max(copyHeight / 2, 1);
            entryWidth = std::max(entryWidth / 2, 1), entryHeight = std::max(entryHeight / 2, 1);
        }
    }
    return true;
}
} // namespace

// Mips are rebuilt before the texture is marked unreadable, as that needs the pixels, and
// AwakeAfterLoad comes last to see the final state. A compressed atlas skips the rebuild; its
// levels come from the block copy.
void FinishAtlasTexture(Texture2D& atlas, bool makeNoLongerReadable)
{
    TextureFormat format = DataFormat(atlas);
    if (format == kTexFormatNotSet)
        format = kTexFormatARGB32;
    if (!IsAnyCompressedTextureFormat(format))
        atlas.RebuildMipMap();
    if (makeNoLongerReadable)
        atlas.MarkNoLongerReadable();
    atlas.AwakeAfterLoad(0);
}

// Fills rects[i] for each textures[i], so both need `count` elements. If building fails, only the
// rectangles of null textures have been written.
bool PackTextures(Texture2D& atlas, int32_t maximumSize, Texture2D* const* textures, int32_t count,
                  TextureAtlasRect* rects, int32_t padding, bool apply, bool makeNoLongerReadable)
{
    // A device limit of 0 or less is ignored, so it can't force the atlas down to nothing.
    const int32_t deviceMaximum = GetGraphicsCaps().maxTextureSize;
    if (deviceMaximum > 0)
        maximumSize = std::min(maximumSize, deviceMaximum);
    padding = std::max(padding, 0);
    std::vector<Texture2D*> distinct;
    // Maps each input to its place among the distinct textures, with -1 for null. Inputs A, null,
    // A, B give distinct A, B and slots 0, -1, 0, 1, so both uses of A share one area. A negative
    // count is taken as 0, as it would otherwise become a huge size.
    std::vector<int32_t> slot(size_t(std::max(count, 0)), -1);
    for (int32_t i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            rects[i] = TextureAtlasRect();
            continue;
        }
        const auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        slot[size_t(i)] = int32_t(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    // With no usable texture the atlas isn't rebuilt, but the call still finishes it if asked and
    // succeeds.
    if (!distinct.empty())
    {
        std::vector<TextureAtlasRect> packed;
        if (!BuildTextureAtlas(atlas, maximumSize, distinct, packed, padding, false))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (slot[size_t(i)] >= 0)
                rects[i] = packed[size_t(slot[size_t(i)])];
    }
    if (apply)
        FinishAtlasTexture(atlas, makeNoLongerReadable);
    return true;
}
