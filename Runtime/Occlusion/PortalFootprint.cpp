#include "Runtime/Occlusion/PortalFootprint.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Occlusion/CoverageMask.h"
#include "Runtime/Occlusion/OcclusionViewState.h"

namespace
{
constexpr float kPixelCentre = -31.5f;
constexpr float kEdgeScale = 1.0f / 32.0f;
constexpr float kMinimumEdge = 1.1920929e-7f;
constexpr float kUpperOffset = 32.999996f;

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Column i of the world-to-clip matrix (rows 0..3).
void Column(const OcclusionViewState& view, int32_t i, float out[4])
{
    for (int32_t r = 0; r < 4; ++r)
        out[r] = view.worldToClip[r * 4 + i];
}

// About 12 bits; a w of exactly 0 counts as 1.

struct Edge
{
    float a, b, c, bias;
    // 1 / a, for the guess of where a pixel row crosses the edge.
    float inverseA;
    float At(int32_t i, int32_t j) const
    {
        return ((a * (float(i) + kPixelCentre) + b * (float(j) + kPixelCentre)) + c) - bias;
    }
};

// How one edge meets the pixels [i0, i1] x [j0, j1]: -1 outside at every
// one, 1 inside at every one, 0 across them. The edge's value rises or falls
// with i and j alone, rounding included, so the four corners hold its
// extremes; a NaN among them leaves the pixels to be tested one by one.
int32_t EdgeOver(const Edge& edge, int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
    const float v[4] = {edge.At(i0, j0), edge.At(i1, j0), edge.At(i0, j1), edge.At(i1, j1)};
    if (std::isnan(v[0] + v[1] + v[2] + v[3]))
        return 0;
    const float lowest = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
    const float highest = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
    return lowest > 0.0f ? -1 : highest < 0.0f ? 1 : 0;
}

// EdgeOver for an edge finite over the pixels: its lowest and highest
// values lie at the corners that the signs of a and b pick.
int32_t FiniteEdgeOver(const Edge& edge, int32_t i0, int32_t j0, int32_t i1, int32_t j1)
{
    const bool rightLow = edge.a < 0.0f, bottomLow = edge.b < 0.0f;
    if (edge.At(rightLow ? i1 : i0, bottomLow ? j1 : j0) > 0.0f)
        return -1;
    return edge.At(rightLow ? i0 : i1, bottomLow ? j0 : j1) < 0.0f ? 1 : 0;
}

// The 16 inside bits (bit 4 yl + xl) of the 4 x 4 block of pixels at (x, y):
// a pixel is inside when every edge's value there is negative. Only the
// edges that cross the block are tested at its pixels.
uint32_t BlockInside(const Edge edges[4], int32_t x, int32_t y)
{
    uint32_t bits = 0xFFFFu;
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t over = EdgeOver(edges[k], x, y, x + 3, y + 3);
        if (over < 0)
            return 0;
        if (over > 0)
            continue;
        uint32_t inside = 0;
        for (int32_t yl = 0; yl < 4; ++yl)
            for (int32_t xl = 0; xl < 4; ++xl)
                inside |= std::signbit(edges[k].At(x + xl, y + yl)) ? 1u << (4 * yl + xl) : 0u;
        bits &= inside;
        if (bits == 0)
            return 0;
    }
    return bits;
}

// Edges whose values stay finite over the 64 x 64 pixels, no product or sum
// overflowing. Along a row each such edge's value then rises or falls,
// rounding included, and never reads -0 (its bias is positive), so the
// pixels inside it form one run at one end of the row; down a column
// likewise.
bool FiniteOverThePixels(const Edge edges[4])
{
    for (int32_t k = 0; k < 4; ++k)
    {
        const Edge& e = edges[k];
        const double reach = (std::fabs(double(e.a)) + std::fabs(double(e.b))) * 32.0 + std::fabs(double(e.c)) +
                             std::fabs(double(e.bias));
        if (!(reach < 1e37))
            return false;
    }
    return true;
}

// The first place in [lo, hi) where `passed` turns true (hi when it never
// does); `passed` is false and then true along [lo, hi). The guess, taken
// from the edge's line, is tested with the place before it, which settles
// it when it is right (nearly always: it is off only where the line's
// rounding is large beside a, for a nearly horizontal edge); otherwise the
// side it points to is halved.
template<class Passed>
int32_t FirstPassed(int32_t lo, int32_t hi, float guess, Passed&& passed)
{
    int32_t place;
    if (!(guess > float(lo)))
        place = lo;
    else if (!(guess < float(hi)))
        place = hi;
    else
        place = int32_t(std::ceil(guess));
    const bool before = place > lo && passed(place - 1);
    if (!before && (place == hi || passed(place)))
        return place;
    if (before)
        hi = place - 1;
    else
        lo = place + 1;
    while (lo < hi)
    {
        const int32_t middle = lo + (hi - lo) / 2;
        if (passed(middle))
            hi = middle;
        else
            lo = middle + 1;
    }
    return lo;
}

// How far (in pixels) the guess of where a pixel row crosses a slanted edge
// may lie from where the edge's computed value changes sign. With u the
// unit roundoff 2^-24 and S the largest sum of the magnitudes of the
// value's terms over the pixels (|a x| + |b y| + |c| + bias, |x| and |y| at
// most 33.5 from the centre), the value is off by at most 4u S (a product
// and three sums), the guess's numerator by 2u S, its reciprocal and
// product by a relative 2u and its last sum by u (|guess| + 31.5): at most
// 10u S / |a| + 32u pixels in all, taken here four times over. A nearly
// horizontal edge's slack reaches half a pixel: its places are then always
// tested.
float GuessSlack(const Edge& e)
{
    constexpr double kUnit = 1.0 / 16777216.0;
    const double sum =
        (std::fabs(double(e.a)) + std::fabs(double(e.b))) * 33.5 + std::fabs(double(e.c)) + double(e.bias);
    const double slack = (40.0 * kUnit * sum + 1e-30) / std::fabs(double(e.a)) + 128.0 * kUnit;
    return slack < 0.5 ? float(slack) : 0.5f;
}

// The first column of [lo, hi) of row y past the edge's leading part (hi
// when the part takes them all): the pixels inside the edge when
// `leadingInside`, outside it otherwise. A guess farther than the slack
// from a column's place gives the place at once (the sign the edge's value
// takes there is then the line's); otherwise the guessed place and the one
// before it are tested, and only a guess they prove wrong goes on to
// FirstPassed.
int32_t PlaceOf(const Edge& e, float slack, int32_t y, int32_t lo, int32_t hi, float guess, bool leadingInside)
{
    // Outside the columns the guess only decides which end, and half a
    // pixel within them says the same; truncation and a step up make the
    // ceiling (kept is above -1). A slack of half a pixel never settles a
    // place (nor need its guess be finite).
    if (slack < 0.5f)
    {
        const float kept = std::min(std::max(guess, float(lo) - 0.5f), float(hi) - 0.5f);
        const int32_t truncated = int32_t(kept);
        const int32_t ceiling = float(truncated) < kept ? truncated + 1 : truncated;
        const float above = float(ceiling);
        if (above - kept > slack && kept - (above - 1.0f) > slack)
            return ceiling;
    }
    const int32_t place = std::isnan(guess) ? lo : int32_t(std::ceil(std::min(std::max(guess, float(lo)), float(hi))));
    const bool passedBefore = std::signbit(e.At(place - 1, y)) != leadingInside;
    const bool passedAt = std::signbit(e.At(place, y)) != leadingInside;
    if ((place == lo || !passedBefore) && (place == hi || passedAt))
        return place;
    return FirstPassed(lo, hi, guess, [&](int32_t i) { return std::signbit(e.At(i, y)) != leadingInside; });
}

// The run [begin[y], end[y]) of the pixels of each row y of [y0, y1) inside
// every edge, within the columns [x0, x1) (empty when begin >= end), for
// edges finite over the pixels. An edge's value rises along a row when
// a > 0 (its inside pixels lead the row) and falls when a < 0 (they end
// it), and down a column likewise by b. With b = 0 the value is the same
// down each column, and with a = 0 along each row (a zero product leaves
// the sum as it was, and a sum of zeros is then decided by the bias alone),
// so such an edge cuts the columns, or the rows, of the whole span once;
// only the others are followed row by row.
void SpanRuns(const Edge edges[4], int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t begin[64], int32_t end[64])
{
    int32_t columnBegin = x0, columnEnd = x1, rowBegin = y0, rowEnd = y1;
    const Edge* slanted[4];
    float slack[4];
    int32_t count = 0;
    for (int32_t k = 0; k < 4 && columnBegin < columnEnd && rowBegin < rowEnd; ++k)
    {
        const Edge& e = edges[k];
        if (e.a == 0.0f && e.b == 0.0f)
        {
            if (!std::signbit(e.At(x0, y0)))
                rowEnd = rowBegin;
        }
        else if (e.b == 0.0f)
        {
            const float guess = (e.bias - e.c) * e.inverseA - kPixelCentre;
            if (e.a > 0.0f)
                columnEnd =
                    FirstPassed(columnBegin, columnEnd, guess, [&](int32_t i) { return !std::signbit(e.At(i, y0)); });
            else
                columnBegin =
                    FirstPassed(columnBegin, columnEnd, guess, [&](int32_t i) { return std::signbit(e.At(i, y0)); });
        }
        else if (e.a == 0.0f)
        {
            const float guess = (e.bias - e.c) / e.b - kPixelCentre;
            if (e.b > 0.0f)
                rowEnd = FirstPassed(rowBegin, rowEnd, guess, [&](int32_t j) { return !std::signbit(e.At(x0, j)); });
            else
                rowBegin = FirstPassed(rowBegin, rowEnd, guess, [&](int32_t j) { return std::signbit(e.At(x0, j)); });
        }
        else
        {
            slack[count] = GuessSlack(e);
            slanted[count++] = &e;
        }
    }
    std::fill(begin + y0, begin + y1, 0);
    std::fill(end + y0, end + y1, 0);
    if (columnBegin >= columnEnd)
        return;
    // Each slanted edge's places are found over all the columns, apart from
    // the other edges' (the same runs once they are intersected), for all
    // the rows in one plain pass of guesses, then tested one by one only
    // where a guess lies within its slack of a column's place.
    const int32_t r0 = std::max(y0, rowBegin), r1 = std::min(y1, rowEnd);
    for (int32_t y = r0; y < r1; ++y)
        begin[y] = columnBegin, end[y] = columnEnd;
    const float low = float(columnBegin) - 0.5f, high = float(columnEnd) - 0.5f;
    for (int32_t k = 0; k < count; ++k)
    {
        const Edge& e = *slanted[k];
        const bool leadingInside = e.a > 0.0f;
        int32_t place[64];
        bool doubtful = !(slack[k] < 0.5f);
        if (!doubtful)
        {
            // The slack bounds the guess here, so it is finite.
            const float numerator = e.bias - e.c, b = e.b, inverseA = e.inverseA, margin = slack[k];
            int32_t near = 0;
            for (int32_t y = r0; y < r1; ++y)
            {
                const float guess = (numerator - b * (float(y) + kPixelCentre)) * inverseA - kPixelCentre;
                const float kept = std::min(std::max(guess, low), high);
                const int32_t truncated = int32_t(kept);
                const int32_t ceiling = truncated + (float(truncated) < kept ? 1 : 0);
                const float above = float(ceiling);
                near |= int32_t(!(above - kept > margin)) | int32_t(!(kept - (above - 1.0f) > margin));
                place[y] = ceiling;
            }
            doubtful = near != 0;
        }
        if (doubtful)
            for (int32_t y = r0; y < r1; ++y)
            {
                const float guess = ((e.bias - e.c) - e.b * (float(y) + kPixelCentre)) * e.inverseA - kPixelCentre;
                place[y] = PlaceOf(e, slack[k], y, columnBegin, columnEnd, guess, leadingInside);
            }
        if (leadingInside)
            for (int32_t y = r0; y < r1; ++y)
                end[y] = std::min(end[y], place[y]);
        else
            for (int32_t y = r0; y < r1; ++y)
                begin[y] = std::max(begin[y], place[y]);
    }
}

// The pixels [begin, end) of a row as 64 bits.
uint64_t RunBits(int32_t begin, int32_t end)
{
    if (begin >= end)
        return 0;
    const uint64_t below = end >= 64 ? ~uint64_t(0) : (uint64_t(1) << end) - 1;
    return below & (~uint64_t(0) << begin);
}

// ORs the runs of the rows of block rows [ty0, ty1) into the target's words,
// each word's bits ANDed with the source's; true when a target bit changed.
// A block row's four rows of 64 bits interleave into the words' layout: the
// low nibbles of each byte (the left 4 x 4 block) of rows 0-1 and 2-3 make
// the word's low bytes, the high nibbles its high bytes.
bool MergeRuns(CoverageMask& target, const CoverageMask& source, const int32_t begin[64], const int32_t end[64],
               int32_t ty0, int32_t ty1)
{
    constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0Full;
    bool changed = false;
    for (int32_t ty = std::max(ty0, int32_t(target.by0)); ty < std::min(ty1, int32_t(target.by1)); ++ty)
    {
        uint64_t rows[4];
        for (int32_t yl = 0; yl < 4; ++yl)
            rows[yl] = RunBits(begin[4 * ty + yl], end[4 * ty + yl]);
        const uint64_t any = rows[0] | rows[1] | rows[2] | rows[3];
        if (any == 0)
            continue;
        const uint64_t planes[4] = {
            (rows[0] & kLow) | ((rows[1] & kLow) << 4),
            (rows[2] & kLow) | ((rows[3] & kLow) << 4),
            ((rows[0] >> 4) & kLow) | (((rows[1] >> 4) & kLow) << 4),
            ((rows[2] >> 4) & kLow) | (((rows[3] >> 4) & kLow) << 4),
        };
        const int32_t first = std::max(std::countr_zero(any) / 8, int32_t(target.bx0));
        const int32_t last = std::min((63 - std::countl_zero(any)) / 8 + 1, int32_t(target.bx1));
        const bool sourceRow = source.words != nullptr && ty >= source.by0 && ty < source.by1;
        for (int32_t bx = first; bx < last; ++bx)
        {
            const int32_t shift = 8 * bx;
            const uint32_t bits = uint32_t((planes[0] >> shift) & 0xFF) | (uint32_t((planes[1] >> shift) & 0xFF) << 8) |
                                  (uint32_t((planes[2] >> shift) & 0xFF) << 16) |
                                  (uint32_t((planes[3] >> shift) & 0xFF) << 24);
            const uint32_t allowed = sourceRow && bx >= source.bx0 && bx < source.bx1 ? source.Word(bx, ty) : 0u;
            uint32_t& word = target.Word(bx, ty);
            const uint32_t merged = word | (bits & allowed);
            changed |= merged != word;
            word = merged;
        }
    }
    return changed;
}

// The same bits, every pixel tested against every edge.
uint32_t BlockInsideEveryPixel(const Edge edges[4], int32_t x, int32_t y)
{
    uint32_t bits = 0;
    for (int32_t yl = 0; yl < 4; ++yl)
        for (int32_t xl = 0; xl < 4; ++xl)
        {
            bool inside = true;
            for (int32_t k = 0; k < 4; ++k)
                inside = inside && std::signbit(edges[k].At(x + xl, y + yl));
            bits |= inside ? 1u << (4 * yl + xl) : 0u;
        }
    return bits;
}

uint32_t HalfWord(const CoverageMask& mask, int32_t tx, int32_t ty)
{
    const int32_t bx = tx / 2;
    if (mask.words == nullptr || bx < mask.bx0 || bx >= mask.bx1 || ty < mask.by0 || ty >= mask.by1)
        return 0;
    return (mask.Word(bx, ty) >> (16 * (tx & 1))) & 0xFFFF;
}

// ORs a block's bits in; true when one was added.
bool MergeBlock(CoverageMask& target, int32_t tx, int32_t ty, uint32_t bits)
{
    const int32_t bx = tx / 2;
    if (bits == 0 || bx < target.bx0 || bx >= target.bx1 || ty < target.by0 || ty >= target.by1)
        return false;
    uint32_t& word = target.Word(bx, ty);
    const uint32_t merged = word | (bits << (16 * (tx & 1)));
    const bool changed = merged != word;
    word = merged;
    return changed;
}

// A 16 x 16 tile of pixels at (x, y), edges finite over the pixels: -1
// outside an edge everywhere, 1 inside every edge everywhere, 0 mixed.
int32_t ClassifyTile(const Edge edges[4], int32_t x, int32_t y)
{
    bool inside = true;
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t over = FiniteEdgeOver(edges[k], x, y, x + 15, y + 15);
        if (over < 0)
            return -1;
        inside = inside && over > 0;
    }
    return inside ? 1 : 0;
}
} // namespace

void BuildFaceSilhouetteTable(const OcclusionViewState& view, FaceSilhouetteTable& table)
{
    float columns[3][3];
    for (int32_t i = 0; i < 3; ++i)
    {
        float c[4];
        Column(view, i, c);
        columns[i][0] = c[0], columns[i][1] = c[1], columns[i][2] = c[3];
    }
    const int32_t h = view.mirrored ? 1 : 0;
    for (int32_t a = 0; a < 3; ++a)
    {
        float A[3], B[3];
        Cross(columns[(a + 2) % 3], columns[a], A);
        Cross(columns[a], columns[(a + 1) % 3], B);
        float(*own)[3] = table.records[2 * a + h];
        float(*other)[3] = table.records[2 * a + 1 - h];
        for (int32_t k = 0; k < 3; ++k)
        {
            own[0][k] = -B[k], own[1][k] = A[k], own[2][k] = B[k], own[3][k] = -A[k];
            other[0][k] = A[k], other[1][k] = -B[k], other[2][k] = -A[k], other[3][k] = B[k];
        }
    }
}

int32_t ChooseUngatedPortalFace(uint32_t axis, const float rectMin[3], const float rectMax[3], const float camera[3],
                                const float margin[3])
{
    int32_t face = -1;
    float best = 0.0f;
    for (uint32_t step = 1; step <= 2; ++step)
    {
        const uint32_t u = (axis + step) % 3;
        float d = (rectMin[u] - camera[u]) - margin[u];
        if (d > best)
            face = int32_t(2 * u + 1), best = d;
        d = (camera[u] - rectMax[u]) - margin[u];
        if (d > best)
            face = int32_t(2 * u), best = d;
    }
    return face;
}

int32_t ChooseGatedPortalFace(const float boxMin[3], const float boxMax[3], const float camera[3])
{
    int32_t face = -1;
    float best = 0.0f;
    for (int32_t a = 0; a < 3; ++a)
    {
        if (boxMin[a] - camera[a] > best)
            face = 2 * a + 1, best = boxMin[a] - camera[a];
        else if (camera[a] - boxMax[a] > best)
            face = 2 * a, best = camera[a] - boxMax[a];
    }
    return face;
}

int32_t ChooseOrthographicPortalFace(bool gated, uint32_t portalWord0, int32_t dominantAxisCode)
{
    return gated ? dominantAxisCode : int32_t(portalWord0 >> 29);
}

bool ProjectPortalBox(const OcclusionViewState& view, const float boxMin[3], const float boxMax[3], int32_t face,
                      bool nearCrossing, const int32_t sourcePixels[4], int32_t rect[4], PortalQuad& quad)
{
    const int32_t a = face >> 1, s = face & 1, h = view.mirrored ? 1 : 0;
    float columns[4][4], p[4], e[3][4];
    for (int32_t i = 0; i < 4; ++i)
        Column(view, i, columns[i]);
    for (int32_t r = 0; r < 4; ++r)
    {
        p[r] = columns[0][r] * boxMin[0] + columns[1][r] * boxMin[1] + columns[2][r] * boxMin[2] + columns[3][r];
        for (int32_t i = 0; i < 3; ++i)
            e[i][r] = columns[i][r] * (boxMax[i] - boxMin[i]);
    }
    const float* e1 = e[s == h ? (a + 1) % 3 : (a + 2) % 3];
    const float* e2 = e[s == h ? (a + 2) % 3 : (a + 1) % 3];
    float corners[8][4];
    for (int32_t r = 0; r < 4; ++r)
    {
        corners[0][r] = p[r];
        corners[1][r] = p[r] + e1[r];
        corners[2][r] = p[r] + e1[r] + e2[r];
        corners[3][r] = p[r] + e2[r];
        for (int32_t k = 0; k < 4; ++k)
            corners[4 + k][r] = corners[k][r] + e[a][r];
    }
    for (int32_t k = 0; k < 4; ++k)
    {
        quad.x[k] = corners[k][0];
        quad.y[k] = corners[k][1];
        quad.w[k] = corners[k][3];
        quad.edge[k] = e[a][k];
    }
    // Invisible: no corner pair before the far plane and the eye.
    bool visible = false;
    bool behind = false;
    for (int32_t k = 0; k < 4; ++k)
    {
        const float* nearCorner = corners[k];
        const float* farCorner = corners[4 + k];
        visible |= (nearCorner[2] <= nearCorner[3] || farCorner[2] <= farCorner[3]) &&
                   std::max(nearCorner[3], farCorner[3]) >= 0.0f;
        behind |= nearCorner[3] < 0.0f || farCorner[3] < 0.0f;
    }
    if (!visible)
    {
        rect[0] = rect[1] = rect[2] = rect[3] = 0;
        return true;
    }
    float low[2] = {3.4028235e38f, 3.4028235e38f}, high[2] = {-3.4028235e38f, -3.4028235e38f};
    for (const float* c : corners)
    {
        const float w = c[3];
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float v = c[axis];
            float lo, hi;
            if (nearCrossing && behind)
            {
                lo = -w < v ? (v < w ? v * FastReciprocal(w) : 1.0f) : -1.0f;
                hi = v < w ? (-w < v ? v * FastReciprocal(w) : -1.0f) : 1.0f;
            }
            else
                lo = hi = v * FastReciprocal(w);
            low[axis] = std::min(low[axis], lo);
            high[axis] = std::max(high[axis], hi);
        }
    }
    if (!std::isfinite(low[0]) || !std::isfinite(low[1]) || !std::isfinite(high[0]) || !std::isfinite(high[1]))
    {
        std::copy(sourcePixels, sourcePixels + 4, rect);
        return false;
    }
    rect[0] = std::max(TruncateToInt(low[0] * 32.0f + 32.0f), sourcePixels[0]);
    rect[1] = std::max(TruncateToInt(low[1] * 32.0f + 32.0f), sourcePixels[1]);
    rect[2] = std::min(TruncateToInt(high[0] * 32.0f + kUpperOffset), sourcePixels[2]);
    rect[3] = std::min(TruncateToInt(high[1] * 32.0f + kUpperOffset), sourcePixels[3]);
    return true;
}

bool RasterizePortal(CoverageMask& target, const int32_t rect[4], const PortalQuad& quad, const float faceRecord[4][3],
                     const CoverageMask& source, RasterPath path)
{
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return false;
    Edge edges[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t next = (k + 1) % 4;
        const float* t = faceRecord[k];
        const bool farFace = t[0] * quad.x[k] + t[1] * quad.y[k] + t[2] * quad.w[k] > 0.0f;
        const float move[3] = {farFace ? quad.edge[0] : 0.0f, farFace ? quad.edge[1] : 0.0f,
                               farFace ? quad.edge[3] : 0.0f};
        const float xP = quad.x[k] + move[0], yP = quad.y[k] + move[1], wP = quad.w[k] + move[2];
        const float xN = quad.x[next] + move[0], yN = quad.y[next] + move[1], wN = quad.w[next] + move[2];
        Edge& edge = edges[k];
        edge.a = (yP * wN - wP * yN) * kEdgeScale;
        edge.b = (wP * xN - xP * wN) * kEdgeScale;
        edge.c = xP * yN - yP * xN;
        edge.bias = 0.5f * std::max(std::fabs(edge.a) + std::fabs(edge.b), kMinimumEdge);
        edge.inverseA = 1.0f / edge.a;
    }
    const int32_t tx0 = std::max(rect[0], 0) / 4, ty0 = std::max(rect[1], 0) / 4;
    const int32_t tx1 = (std::min(rect[2], 64) + 3) / 4, ty1 = (std::min(rect[3], 64) + 3) / 4;
    const int32_t blocks = (tx1 - tx0) * (ty1 - ty0);
    if (path == RasterPath::kAutomatic)
        path = blocks <= 10 || tx1 - tx0 == 1 || ty1 - ty0 == 1 ? RasterPath::kFewBlocks
               : blocks <= 40                                   ? RasterPath::kBlockRows
                                                                : RasterPath::kTiles;
    bool changed = false;
    auto block = [&](int32_t tx, int32_t ty, uint32_t inside)
    { changed |= MergeBlock(target, tx, ty, inside & HalfWord(source, tx, ty)); };
    if (path == RasterPath::kEveryPixel)
    {
        for (int32_t ty = ty0; ty < ty1; ++ty)
            for (int32_t tx = tx0; tx < tx1; ++tx)
                block(tx, ty, BlockInsideEveryPixel(edges, tx * 4, ty * 4));
        return changed;
    }
    // Edges that may overflow over the pixels are settled block by block.
    if (path == RasterPath::kFewBlocks || !FiniteOverThePixels(edges))
    {
        for (int32_t ty = ty0; ty < ty1; ++ty)
            for (int32_t tx = tx0; tx < tx1; ++tx)
                block(tx, ty, BlockInside(edges, tx * 4, ty * 4));
        return changed;
    }
    int32_t begin[64], end[64];
    if (path == RasterPath::kBlockRows)
    {
        SpanRuns(edges, tx0 * 4, tx1 * 4, ty0 * 4, ty1 * 4, begin, end);
        return MergeRuns(target, source, begin, end, ty0, ty1);
    }
    // 16 x 16 tiles first, wholly outside or inside from their corners: a
    // band of 16 rows keeps the columns of its first to its last tile not
    // outside, filled whole when all of those are inside, its rows' runs
    // found otherwise.
    for (int32_t tileY = ty0 / 4; tileY * 4 < ty1; ++tileY)
    {
        const int32_t y0 = std::max(ty0 * 4, tileY * 16), y1 = std::min(ty1 * 4, tileY * 16 + 16);
        int32_t first = -1, last = -1;
        bool inside = true;
        for (int32_t tileX = tx0 / 4; tileX * 4 < tx1; ++tileX)
        {
            const int32_t kind = ClassifyTile(edges, tileX * 16, tileY * 16);
            if (kind >= 0)
            {
                inside = inside && (first < 0 || last == tileX - 1) && kind > 0;
                first = first < 0 ? tileX : first;
                last = tileX;
            }
        }
        const int32_t x0 = std::max(tx0 * 4, first * 16), x1 = std::min(tx1 * 4, last * 16 + 16);
        if (first < 0)
            std::fill(begin + y0, begin + y1, 0), std::fill(end + y0, end + y1, 0);
        else if (inside)
            std::fill(begin + y0, begin + y1, x0), std::fill(end + y0, end + y1, x1);
        else
            SpanRuns(edges, x0, x1, y0, y1, begin, end);
    }
    return MergeRuns(target, source, begin, end, ty0, ty1);
}
