#include "Runtime/Meshes/SpriteOutline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <immintrin.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quadratic.h"
#include "Runtime/Meshes/TessellatorHooks.h"

namespace
{
// At most this many distinct vertices can be addressed by 16-bit indices.
constexpr uint32_t kMaxTessellatedVertices = 65536;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Whether the processor has the 256-bit integer and float instructions the
// wide paths use.
bool CpuHasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

Vector2f Position(const OutlinePoint& point)
{
    return Vector2f(point.x, point.y);
}

Vector2f NormalOf(const OutlinePoint& point)
{
    return Vector2f(point.normalX, point.normalY);
}

// Within `ulps` representable floats of each other (same sign, or both near 0).
bool NearlyEqualUlps(float a, float b, int32_t ulps)
{
    auto ordered = [](float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits < 0 ? int32_t(0x80000000u - uint32_t(bits)) : bits;
    };
    const int64_t difference = int64_t(ordered(a)) - int64_t(ordered(b));
    return difference <= ulps && difference >= -ulps;
}

Vector2f NormalizeOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v * (1.0f / length) : Vector2f(0.0f, 0.0f);
}

// The square of the distance from p to the segment a-b (the projection
// clamped to it).
float SquaredDistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSq = Dot(ab, ab);
    float t = lengthSq > 0.0f ? Dot(p - a, ab) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector2f offset = p - (a + ab * t);
    return Dot(offset, offset);
}

float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return std::sqrt(SquaredDistanceToSegment(p, a, b));
}

int32_t DirectionCode(const Vector2f& from, const Vector2f& to)
{
    // Without branches: along a traced staircase the signs change at nearly
    // every step.
    auto sign = [](float v) { return int32_t(v > 0.0f) - int32_t(v < 0.0f); };
    const int32_t sx = sign(-(to.x - from.x));
    const int32_t sy = sign(-(to.y - from.y));
    static const int32_t kCodes[3][3] = {
        // sy = -1, 0, 1 for sx = -1
        {2, 1, 0},
        // sx = 0
        {3, -1, 7},
        // sx = 1
        {4, 5, 6},
    };
    return kCodes[sx + 1][sy + 1];
}
// floor(v + 0.5) of both coordinates of a point at `xy`, without branches.
// Below 2²³ the truncated sum, less one where it came out above the sum, is
// the floor (the sum of a float and 0.5 is never −0); from there on, and
// for infinities and not-numbers, the sum is its own floor.
inline void RoundHalfUp(float* xy)
{
    const __m128 sum =
        _mm_add_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xy))), _mm_set1_ps(0.5f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(sum));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, sum), _mm_set1_ps(1.0f)));
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sum), _mm_set1_ps(8388608.0f));
    const __m128 rounded = _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, sum));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(xy), _mm_castps_si128(rounded));
}
} // namespace

// --- grid -------------------------------------------------------------------

namespace
{
// The mask of the bits [from, to) of a word, 0 <= from < to <= 64.
uint64_t BitRange(int32_t from, int32_t to)
{
    const uint64_t upTo = to >= 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
    return upTo & ~((uint64_t(1) << from) - 1);
}
} // namespace

void OutlineGrid::Resize(int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Stride = uint32_t(m_Width / 64 + 1);
    m_Bits.clear();
    m_Bits.resize_initialized(uint32_t(size_t(m_Stride) * (size_t(m_Height) + 2) + 2));
}

void OutlineGrid::Set(int32_t x, int32_t y, bool value)
{
    uint64_t& word = Row(y)[uint32_t(x) >> 6];
    const uint64_t bit = uint64_t(1) << (x & 63);
    word = value ? word | bit : word & ~bit;
}

void OutlineGrid::ToggleRange(int32_t y, int32_t fromX, int32_t toX)
{
    fromX = std::max(fromX, 0);
    toX = std::min(toX, m_Width);
    if (fromX >= toX)
        return;
    uint64_t* row = Row(y);
    const int32_t firstWord = fromX >> 6, lastWord = (toX - 1) >> 6;
    if (firstWord == lastWord)
    {
        row[firstWord] ^= BitRange(fromX & 63, toX - firstWord * 64);
        return;
    }
    row[firstWord] ^= BitRange(fromX & 63, 64);
    for (int32_t w = firstWord + 1; w < lastWord; ++w)
        row[w] = ~row[w];
    row[lastWord] ^= BitRange(0, toX - lastWord * 64);
}

bool OutlineGrid::FindNextSet(int32_t& x, int32_t& y) const
{
    if (y < 0)
    {
        x = 0;
        y = 0;
    }
    if (x < 0)
        x = 0;
    if (x >= m_Width)
    {
        x = 0;
        ++y;
    }
    for (; y < m_Height; ++y, x = 0)
    {
        const uint64_t* row = Row(y);
        for (uint32_t w = uint32_t(x) >> 6; w < m_Stride; ++w)
        {
            uint64_t word = row[w];
            if (w == uint32_t(x) >> 6)
                word &= ~uint64_t(0) << (x & 63);
            if (word != 0)
            {
                x = int32_t(w * 64 + uint32_t(__builtin_ctzll(word)));
                return true;
            }
        }
    }
    return false;
}

void OutlineGrid::ClearPadding()
{
    const uint64_t mask = m_Width % 64 == 0 ? 0 : BitRange(0, m_Width % 64);
    for (int32_t y = 0; y < m_Height; ++y)
        Row(y)[m_Stride - 1] &= mask;
}

void OutlineGrid::Reshape(int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Stride = uint32_t(m_Width / 64 + 1);
    m_Bits.resize_uninitialized(uint32_t(size_t(m_Stride) * (size_t(m_Height) + 2) + 2));
}

namespace
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight pixels with the top bit of each alpha byte set exactly where the
// alpha is above the tolerance: a saturating add of 127 − tolerance, or a
// saturating subtraction of tolerance − 127 for a tolerance above 127 (the
// other bytes do not matter). That bit is the sign of the pixel's lane.
template<bool kSubtract>
__attribute__((target("avx2"))) inline __m256i AlphaSigns(const __m256i* pixels, __m256i bias)
{
    const __m256i v = _mm256_loadu_si256(pixels);
    return kSubtract ? _mm256_subs_epu8(v, bias) : _mm256_adds_epu8(v, bias);
}

// The solid mask of 32 pixels on processors with wide registers: the signed
// packs keep the lanes' signs, working within their halves, which a
// permutation puts back in order.
template<bool kSubtract>
__attribute__((target("avx2"))) inline uint32_t AlphaMask32(const uint8_t* pixels, __m256i bias)
{
    const __m256i* block = reinterpret_cast<const __m256i*>(pixels);
    const __m256i low = _mm256_packs_epi32(AlphaSigns<kSubtract>(block, bias), AlphaSigns<kSubtract>(block + 1, bias));
    const __m256i high =
        _mm256_packs_epi32(AlphaSigns<kSubtract>(block + 2, bias), AlphaSigns<kSubtract>(block + 3, bias));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    return uint32_t(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high), order)));
}

template<bool kSubtract>
__attribute__((target("avx2"))) int32_t AlphaWordsWide(const uint8_t* rowPixels, int32_t width, __m256i bias,
                                                       uint64_t* row, uint64_t& last)
{
    int32_t x = 0;
    for (; x + 64 <= width; x += 64)
        row[x >> 6] = uint64_t(AlphaMask32<kSubtract>(rowPixels + size_t(x) * 4, bias)) |
                      uint64_t(AlphaMask32<kSubtract>(rowPixels + size_t(x) * 4 + 128, bias)) << 32;
    if (x + 32 <= width)
    {
        last = AlphaMask32<kSubtract>(rowPixels + size_t(x) * 4, bias);
        x += 32;
    }
    return x;
}

// The whole words of AlphaRow 32 pixels at a time where the processor has
// wide registers, and the first 32 pixels of the last word when it has
// that many (into `last`); returns how many pixels it did.
__attribute__((target("avx2"))) inline int32_t AlphaRowWide(const uint8_t* rowPixels, int32_t width,
                                                            uint8_t alphaTolerance, uint64_t* row, uint64_t& last)
{
    if (alphaTolerance > 127)
        return AlphaWordsWide<true>(rowPixels, width, _mm256_set1_epi8(char(alphaTolerance - 127)), row, last);
    return AlphaWordsWide<false>(rowPixels, width, _mm256_set1_epi8(char(127 - alphaTolerance)), row, last);
}
#endif

// The end of AlphaRow from pixel x on, `last` holding the bits of x's word
// so far: sixteen pixels at a time (their alpha bytes gathered into one
// register, compared unsigned by flipping the sign bits, and their mask
// taken), then one at a time.
__attribute__((always_inline)) inline void AlphaRowEnd(const uint8_t* rowPixels, int32_t width, uint8_t alphaTolerance,
                                                       int32_t x, uint64_t last, uint64_t* row)
{
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i tolerance = _mm_set1_epi8(char(alphaTolerance ^ 0x80));
    for (; x + 16 <= width; x += 16)
    {
        const __m128i* block = reinterpret_cast<const __m128i*>(rowPixels + size_t(x) * 4);
        const __m128i a0 = _mm_srli_epi32(_mm_loadu_si128(block + 0), 24);
        const __m128i a1 = _mm_srli_epi32(_mm_loadu_si128(block + 1), 24);
        const __m128i a2 = _mm_srli_epi32(_mm_loadu_si128(block + 2), 24);
        const __m128i a3 = _mm_srli_epi32(_mm_loadu_si128(block + 3), 24);
        const __m128i alphas = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
        const __m128i solid = _mm_cmpgt_epi8(_mm_xor_si128(alphas, flip), tolerance);
        const uint64_t bits = uint64_t(uint32_t(_mm_movemask_epi8(solid))) << (x & 63);
        // A word is done once its last 16 pixels are in.
        if ((x & 63) == 48)
        {
            row[x >> 6] = last | bits;
            last = 0;
        }
        else
            last |= bits;
    }
    for (; x < width; ++x)
        if (rowPixels[size_t(x) * 4 + 3] > alphaTolerance)
            last |= uint64_t(1) << (x & 63);
    row[width >> 6] = last;
}

// The row scans of AlphaRow without and with the 32-pixel path: each writes
// the row's words (the padding clear), a bit set where the fourth byte of
// its 4-byte pixel is above the tolerance.
struct NarrowAlphaScan
{
    void operator()(const uint8_t* rowPixels, int32_t width, uint8_t alphaTolerance, uint64_t* row) const
    {
        AlphaRowEnd(rowPixels, width, alphaTolerance, 0, 0, row);
    }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
struct WideAlphaScan
{
    __attribute__((target("avx2"))) void operator()(const uint8_t* rowPixels, int32_t width, uint8_t alphaTolerance,
                                                    uint64_t* row) const
    {
        uint64_t last = 0;
        const int32_t x = AlphaRowWide(rowPixels, width, alphaTolerance, row, last);
        AlphaRowEnd(rowPixels, width, alphaTolerance, x, last, row);
    }
};
#endif

// See the scans; `wide` takes the 32-pixel path.
void AlphaRow(const uint8_t* rowPixels, int32_t width, uint8_t alphaTolerance, bool wide, uint64_t* row)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (wide)
    {
        WideAlphaScan()(rowPixels, width, alphaTolerance, row);
        return;
    }
#else
    (void)wide;
#endif
    NarrowAlphaScan()(rowPixels, width, alphaTolerance, row);
}

bool AlphaScanIsWide()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return CpuHasWideVectors();
#else
    return false;
#endif
}

// One growth step of a row: every cell and its left and right neighbours
// in `here`, and the cells of `below` and `above`. Each row is read from
// the word before its first to the word after its last (clear words, or
// padding), so the bit brought in from past the last cell lands on padding.
inline uint64_t GrowWord(const uint64_t* below, const uint64_t* here, const uint64_t* above, uint32_t w)
{
    return here[w] | (here[w] << 1) | (here[w] >> 1) | (here[int32_t(w) - 1] >> 63) | (here[w + 1] << 63) | below[w] |
           above[w];
}

// The corners of a row of cells: corner x is set where cell x − 1 or cell x
// is; `before` is the word before (its top bit is cell −1's, or padding).
inline uint64_t CornerWord(uint64_t cells, uint64_t before)
{
    return cells | (cells << 1) | (before >> 63);
}
// The corner sweep of BuildCornersFromAlpha over the rows, with their
// words (`out` and `outTwin` from the clear word on) and scratch rows.
struct CornerSweep
{
    const uint8_t* pixels;
    int32_t width, height;
    uint8_t alphaTolerance;
    bool grow;
    uint32_t stride;
    uint64_t cornerMask;
    uint64_t* ring[4];
    const uint64_t* clear;
    uint64_t* grownBelow;
    uint64_t* out;
    uint64_t* outTwin;
};

template<class Scan>
__attribute__((always_inline)) inline void SweepCorners(const CornerSweep& sweep, Scan scan)
{
    const int32_t width = sweep.width, height = sweep.height;
    const uint32_t stride = sweep.stride;
    uint64_t* const* ring = sweep.ring;
    const uint64_t* clear = sweep.clear;
    uint64_t* grownBelow = sweep.grownBelow;
    uint64_t* out = sweep.out;
    uint64_t* outTwin = sweep.outTwin;
    const bool grow = sweep.grow;
    // The last pair of words clears the bits past the corners' last: its
    // second word when the row has an even count, else its first.
    const __m128i lastMask =
        stride % 2 == 0 ? _mm_set_epi64x(int64_t(sweep.cornerMask), -1) : _mm_set_epi64x(-1, int64_t(sweep.cornerMask));
    // The clear word and the clear row before the first.
    for (uint32_t w = 0; w <= stride; ++w)
        out[w] = outTwin[w] = 0;
    auto scanRow = [&](int32_t y)
    { scan(sweep.pixels + size_t(y) * size_t(width) * 4, width, sweep.alphaTolerance, ring[y & 3]); };
    scanRow(0);
    if (height > 1)
        scanRow(1);
    auto load = [](const uint64_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); };
    auto store = [](uint64_t* words, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(words), value); };
    for (int32_t y = 0; y <= height; ++y)
    {
        if (y + 2 < height)
            scanRow(y + 2);
        const uint64_t* below = y > 0 ? ring[(y - 1) & 3] : clear;
        const uint64_t* here = y < height ? ring[y & 3] : clear;
        const uint64_t* above = y + 1 < height ? ring[(y + 1) & 3] : clear;
        uint64_t* row = out + 1 + size_t(y + 1) * stride;
        uint64_t* rowTwin = outTwin + 1 + size_t(y + 1) * stride;
        // The corner row between cell rows y − 1 and y (GrowWord and
        // CornerWord, two words at a time).
        __m128i before = _mm_setzero_si128();
        for (uint32_t w = 0; w < stride; w += 2)
        {
            __m128i cells = load(here + w);
            if (grow)
                cells = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(cells, _mm_slli_epi64(cells, 1)),
                                 _mm_or_si128(_mm_srli_epi64(cells, 1), _mm_srli_epi64(load(here + w - 1), 63))),
                    _mm_or_si128(_mm_slli_epi64(load(here + w + 1), 63),
                                 _mm_or_si128(load(below + w), load(above + w))));
            const __m128i merged = _mm_or_si128(cells, load(grownBelow + w));
            store(grownBelow + w, cells);
            // The merged word before each: the last of the pair before, and
            // the first of this pair.
            const __m128i previous =
                _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(before), _mm_castsi128_pd(merged), 1));
            __m128i word = _mm_or_si128(_mm_or_si128(merged, _mm_slli_epi64(merged, 1)), _mm_srli_epi64(previous, 63));
            if (w + 2 >= stride)
                word = _mm_and_si128(word, lastMask);
            store(row + w, word);
            store(rowTwin + w, word);
            before = merged;
        }
    }
}

void SweepCornersNarrow(const CornerSweep& sweep)
{
    SweepCorners(sweep, NarrowAlphaScan());
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with the wide scan, compiled for the wide registers with every
// call inline, the scan's included.
__attribute__((target("avx2"), flatten)) void SweepCornersWide(const CornerSweep& sweep)
{
    SweepCorners(sweep, WideAlphaScan());
}
#endif
} // namespace

void OutlineGrid::BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance)
{
    Resize(width, height);
    const bool wide = AlphaScanIsWide();
    for (int32_t y = 0; y < m_Height; ++y)
        AlphaRow(pixels + size_t(y) * size_t(m_Width) * 4, m_Width, alphaTolerance, wide, Row(y));
}

void OutlineGrid::Dilate(int32_t extrude)
{
    if (extrude <= 0 || m_Width == 0 || m_Height == 0)
        return;
    bool any = false;
    for (uint64_t word : m_Bits)
        any |= word != 0;
    if (!any)
    {
        if (int64_t(extrude) >= int64_t(m_Width) + m_Height)
        {
            std::fill(Row(0), Row(m_Height), ~uint64_t(0));
            ClearPadding();
        }
        return;
    }
    // Growing every set cell by its four neighbours `extrude` times reaches
    // exactly the cells within that city-block distance; no distance in the
    // grid exceeds width + height.
    const int32_t steps = int32_t(std::min<int64_t>(extrude, int64_t(m_Width) + m_Height));
    dynamic_array<uint64_t> previous;
    for (int32_t step = 0; step < steps; ++step)
    {
        previous = m_Bits;
        // The clear rows stand in below the first row and above the last;
        // the word before a row's first ends in a clear bit (a padding bit
        // or the clear word), and what the word after it brings in lands on
        // padding, cleared below.
        for (int32_t y = 0; y < m_Height; ++y)
        {
            const uint64_t* here = previous.data() + (Row(y) - m_Bits.data());
            uint64_t* out = Row(y);
            for (uint32_t w = 0; w < m_Stride; ++w)
                out[w] = GrowWord(here - m_Stride, here, here + m_Stride, w);
        }
        ClearPadding();
        if (step + 1 == steps)
            break;
        bool grew = false;
        for (uint32_t i = 0; i < m_Bits.size() && !grew; ++i)
            grew = m_Bits[i] != previous[i];
        if (!grew)
            break;
    }
}

void OutlineGrid::BuildCorners(const OutlineGrid& cells)
{
    Resize(cells.m_Width + 1, cells.m_Height + 1);
    if (cells.m_Width == 0 || cells.m_Height == 0)
        return;
    // Corner row y lies between cell rows y − 1 and y (the clear rows past
    // the ends). The cell rows have as many words as the corner rows, or
    // one fewer when the corners' last bit starts a word, which then takes
    // only the top bit of the cells' last (padding, clear).
    for (int32_t y = 0; y < m_Height; ++y)
    {
        const uint64_t* upper = cells.Row(y < cells.m_Height ? y : -1);
        const uint64_t* lower = cells.Row(y - 1);
        uint64_t* out = Row(y);
        uint64_t before = 0;
        for (uint32_t w = 0; w < m_Stride; ++w)
        {
            const uint64_t merged = w < cells.m_Stride ? upper[w] | lower[w] : 0;
            out[w] = CornerWord(merged, before);
            before = merged;
        }
    }
}

void OutlineGrid::BuildCornersFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
                                        int32_t extrude, OutlineGrid& twin)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (extrude > 1 || width == 0 || height == 0)
    {
        OutlineGrid solid;
        solid.BuildFromAlpha(pixels, width, height, alphaTolerance);
        if (extrude != 0)
            solid.Dilate(extrude);
        BuildCorners(solid);
        twin = *this;
        return;
    }
    // No growth or one step of it: a single sweep over the pixel rows. Each
    // cell row is scanned once into a ring of rows (the growth reads the
    // rows below and above), grown, merged with the grown row below and
    // widened to its corners, which go straight into both grids. One step
    // of Dilate is exactly the growth with the padding cleared (a grid of
    // at least one cell is never filled whole by an extrude of 1); here the
    // padding is left: the only padding cell a row can grow into is the one
    // just past its last, and only from that last cell, so its corners are
    // set anyway, and the one past the corners' last is cleared instead.
    Reshape(width + 1, height + 1);
    twin.Reshape(width + 1, height + 1);
    const uint32_t stride = m_Stride;
    // The rows go two words at a time (a word past the last is written too:
    // the next row's first, written again after, or the first of the clear
    // row after the last, cleared last). Scratch rows of stride + 3 words
    // (the cell rows have stride or stride − 1 words), clear past their
    // cells and with a clear word before: the ring of four scanned cell
    // rows, a clear row, and the grown row below. A row is scanned two rows
    // ahead of the one it is read for: the pairs of words read from a row
    // just written would wait for its stores to land.
    const uint32_t span = stride + 3;
    uint64_t local[6 * 19];
    dynamic_array<uint64_t> heap;
    uint64_t* scratch = local;
    if (6 * span > sizeof(local) / sizeof(local[0]))
    {
        heap.resize_uninitialized(6 * span);
        scratch = heap.data();
    }
    std::memset(scratch, 0, sizeof(uint64_t) * 6 * span);
    CornerSweep sweep = {pixels,
                         width,
                         height,
                         alphaTolerance,
                         extrude == 1,
                         m_Stride,
                         m_Width % 64 == 0 ? 0 : BitRange(0, m_Width % 64),
                         {scratch + 1, scratch + span + 1, scratch + 2 * span + 1, scratch + 3 * span + 1},
                         scratch + 4 * span + 1,
                         scratch + 5 * span + 1,
                         m_Bits.data(),
                         twin.m_Bits.data()};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (AlphaScanIsWide())
        SweepCornersWide(sweep);
    else
#endif
        SweepCornersNarrow(sweep);
    uint64_t* out = m_Bits.data();
    uint64_t* outTwin = twin.m_Bits.data();
    // The clear row after the last and the clear word.
    uint64_t* tail = out + 1 + size_t(height + 2) * stride;
    uint64_t* tailTwin = outTwin + 1 + size_t(height + 2) * stride;
    for (uint32_t w = 0; w <= stride; ++w)
        tail[w] = tailTwin[w] = 0;
}

// --- one outline ------------------------------------------------------------

void SpriteOutline::SetBlockSize(int32_t blockWidth, int32_t blockHeight)
{
    width = blockWidth;
    height = blockHeight;
    UpdateBounds();
}

void SpriteOutline::UpdateBounds()
{
    if (points.size() == 0)
    {
        minX = minY = maxX = maxY = 0.0f;
        return;
    }
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (const OutlinePoint& p : points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    minX = std::clamp(minX, 0.0f, float(width));
    maxX = std::clamp(maxX, 0.0f, float(width));
    minY = std::clamp(minY, 0.0f, float(height));
    maxY = std::clamp(maxY, 0.0f, float(height));
}

namespace
{
// The unit normal of the edge from `from` to `to` (its right side, outward
// for a counter-clockwise outer outline), or zero for a very short edge.
Vector2f EdgeNormal(const Vector2f& from, const Vector2f& to)
{
    return NormalizeOrZero(Vector2f(to.y - from.y, from.x - to.x));
}

// The normal at `here` between its neighbours: the mean of its two edges'.
Vector2f VertexNormal(const Vector2f& prev, const Vector2f& here, const Vector2f& next)
{
    return NormalizeOrZero(EdgeNormal(prev, here) + EdgeNormal(here, next));
}
} // namespace

void SpriteOutline::ComputeVertexNormal(uint32_t index)
{
    const uint32_t n = points.size();
    const Vector2f normal = VertexNormal(Position(points[index > 0 ? index - 1 : n - 1]), Position(points[index]),
                                         Position(points[index + 1 < n ? index + 1 : 0]));
    points[index].normalX = normal.x;
    points[index].normalY = normal.y;
}

namespace
{
// NormalizeOrZero of four vectors, lane by lane with the same operations.
inline void NormalizeOrZero4(__m128& x, __m128& y)
{
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const __m128 keep = _mm_cmpgt_ps(length, _mm_set1_ps(0.00001f));
    x = _mm_and_ps(_mm_mul_ps(x, inverse), keep);
    y = _mm_and_ps(_mm_mul_ps(y, inverse), keep);
}
} // namespace

void SpriteOutline::ComputeAllVertexNormals()
{
    // As ComputeVertexNormal at every point, each edge's normal found once,
    // four at a time: entry j holds the normal of the edge ending at point
    // j (the last edge's at 0 and n), so point i lies between entries i and
    // i + 1.
    const uint32_t n = points.size();
    if (n == 0)
        return;
    const uint32_t entries = (n + 1 + 3) & ~3u;
    dynamic_array<float> edges;
    edges.resize_initialized(2 * entries + 4);
    float* xs = edges.data();
    float* ys = xs + entries;
    for (uint32_t j = 0; j <= n; ++j)
    {
        const OutlinePoint& from = points[j > 0 ? j - 1 : n - 1];
        const OutlinePoint& to = points[j < n ? j : 0];
        xs[j] = to.y - from.y;
        ys[j] = from.x - to.x;
    }
    for (uint32_t j = 0; j < entries; j += 4)
    {
        __m128 x = _mm_loadu_ps(xs + j), y = _mm_loadu_ps(ys + j);
        NormalizeOrZero4(x, y);
        _mm_storeu_ps(xs + j, x);
        _mm_storeu_ps(ys + j, y);
    }
    for (uint32_t i = 0; i < n; i += 4)
    {
        __m128 x = _mm_add_ps(_mm_loadu_ps(xs + i), _mm_loadu_ps(xs + i + 1));
        __m128 y = _mm_add_ps(_mm_loadu_ps(ys + i), _mm_loadu_ps(ys + i + 1));
        NormalizeOrZero4(x, y);
        float normalX[4], normalY[4];
        _mm_storeu_ps(normalX, x);
        _mm_storeu_ps(normalY, y);
        for (uint32_t k = 0; k < 4 && i + k < n; ++k)
        {
            points[i + k].normalX = normalX[k];
            points[i + k].normalY = normalY[k];
        }
    }
}

namespace
{
// |a·x + b·y + c| of a position: how far off the line a·x + b·y + c = 0 it
// lies, scaled by the length of (a, b).
inline __m128 LineValue4(const float* xs, const float* ys, uint32_t i, const __m128& a, const __m128& b,
                         const __m128& c)
{
    const __m128 value =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_loadu_ps(xs + i)), _mm_mul_ps(b, _mm_loadu_ps(ys + i))), c);
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), value);
}

// The first of the positions [from, to] farthest off the line (largest
// LineValue4) with its value in `best`, if that value exceeds `best` (no
// value does when they are not numbers); else `from`, `best` unchanged.
uint32_t FarthestFromLine(const float* xs, const float* ys, uint32_t from, uint32_t to, float a, float b, float c,
                          float& best)
{
    auto value = [&](uint32_t i) { return std::fabs(a * xs[i] + b * ys[i] + c); };
    if (to - from < 16)
    {
        // Short stretches in one pass: the first value above all before it.
        uint32_t found = from;
        for (uint32_t i = from; i <= to; ++i)
            if (const float v = value(i); v > best)
            {
                best = v;
                found = i;
            }
        return found;
    }
    const __m128 a4 = _mm_set1_ps(a), b4 = _mm_set1_ps(b), c4 = _mm_set1_ps(c);
    // maxps keeps its second operand when the first is not larger.
    __m128 best4 = _mm_set1_ps(best);
    uint32_t i = from;
    for (; i + 4 <= to + 1; i += 4)
        best4 = _mm_max_ps(LineValue4(xs, ys, i, a4, b4, c4), best4);
    float lanes[4];
    _mm_storeu_ps(lanes, best4);
    float largest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i <= to; ++i)
        largest = value(i) > largest ? value(i) : largest;
    if (!(largest > best))
        return from;
    best = largest;
    const __m128 wanted = _mm_set1_ps(largest);
    for (i = from; i + 4 <= to + 1; i += 4)
        if (const int mask = _mm_movemask_ps(_mm_cmpeq_ps(LineValue4(xs, ys, i, a4, b4, c4), wanted)); mask != 0)
            return i + uint32_t(__builtin_ctz(uint32_t(mask)));
    for (; i <= to; ++i)
        if (value(i) == largest)
            return i;
    return from;
}
} // namespace

namespace
{
// The runs of edge directions that ReduceToCorners breaks the outline into.
// A run collects the codes of its edges; an edge breaks it when its code is
// neither the run's first nor next to it (±1 modulo 8), or when the run
// would hold more than two codes, and the run restarts empty (the breaking
// edge starts nothing). So a run is empty, or holds its first code f alone,
// with f + 1, or with f − 1: state 0, or 1 + 3·f + 0, 1 or 2. For every
// state and code + 1 (0: an edge without a direction, which changes
// nothing) the step holds the next state in bits 1 and up and whether the
// edge breaks the run in bit 0.
struct CornerRuns
{
    uint8_t steps[25][9];

    constexpr CornerRuns() : steps()
    {
        for (uint32_t state = 0; state < 25; ++state)
        {
            steps[state][0] = uint8_t(state << 1);
            for (uint32_t code = 0; code < 8; ++code)
            {
                if (state == 0)
                {
                    steps[state][code + 1] = uint8_t((1 + 3 * code) << 1);
                    continue;
                }
                const uint32_t first = (state - 1) / 3, kind = (state - 1) % 3;
                const uint32_t codes = (1u << first) | (kind == 1 ? 1u << ((first + 1) & 7) : 0u) |
                                       (kind == 2 ? 1u << ((first + 7) & 7) : 0u) | (1u << code);
                const uint32_t turn = (code + 8 - first) & 7;
                const bool turned = turn != 0 && turn != 1 && turn != 7;
                const bool beyondTwo = std::popcount(codes) > 2;
                if (turned || beyondTwo)
                    steps[state][code + 1] = 1;
                else
                {
                    const uint32_t next = codes == (1u << first) ? 0u : (codes & (1u << ((first + 1) & 7))) ? 1u : 2u;
                    steps[state][code + 1] = uint8_t((1 + 3 * first + next) << 1);
                }
            }
        }
    }
};
constexpr CornerRuns kCornerRuns;
} // namespace

void SpriteOutline::ReduceToCorners(float outset)
{
    const uint32_t n = points.size();
    if (n < 3)
        return;

    // Break points where the direction of travel turns: the run's state
    // follows the edges' codes through kCornerRuns, one load a step.
    dynamic_array<uint32_t> breaks;
    breaks.resize_uninitialized(n + 1);
    breaks[0] = 0;
    uint32_t breakCount = 1;
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t code = DirectionCode(Position(points[i]), Position(points[i + 1 < n ? i + 1 : 0]));
        const uint8_t step = kCornerRuns.steps[run][code + 1];
        breaks[breakCount] = i;
        breakCount += (step & 1u) & uint32_t(i != 0);
        run = step >> 1;
    }
    breaks.resize_uninitialized(breakCount);

    // Between consecutive break points keep the points that stand more than
    // half a pixel off the chord, recursively.
    dynamic_array<uint8_t> keep;
    keep.resize_initialized(n);
    struct Stretch
    {
        uint32_t from, to; // to may exceed n: indices wrap
    };
    dynamic_array<Stretch> stack;
    // The positions twice over, so that a stretch reads them without wrapping.
    dynamic_array<float> xs, ys;
    xs.resize_uninitialized(2 * n);
    ys.resize_uninitialized(2 * n);
    for (uint32_t i = 0; i < n; ++i)
    {
        xs[i] = xs[i + n] = points[i].x;
        ys[i] = ys[i + n] = points[i].y;
    }
    for (uint32_t b = 0; b < breaks.size(); ++b)
    {
        const uint32_t from = breaks[b];
        uint32_t to = b + 1 < breaks.size() ? breaks[b + 1] : breaks[0] + n;
        stack.clear();
        stack.push_back({from, to});
        while (stack.size() > 0)
        {
            const Stretch s = stack[stack.size() - 1];
            stack.pop_back();
            const Vector2f p1(xs[s.from], ys[s.from]);
            const Vector2f p2(xs[s.to], ys[s.to]);
            const float a = p1.y - p2.y;
            const float bb = p2.x - p1.x;
            const float c = -p1.x * a - bb * p1.y;
            float best = -1.0f;
            const uint32_t bestIndex = FarthestFromLine(xs.data(), ys.data(), s.from, s.to, a, bb, c, best);
            if (best > 0.5f * std::max(std::fabs(a), std::fabs(bb)) && bestIndex != s.from && bestIndex != s.to)
            {
                // The first half first: pushed last.
                stack.push_back({bestIndex, s.to});
                stack.push_back({s.from, bestIndex});
            }
            else
                keep[s.to < n ? s.to : s.to - n] = 1;
        }
    }
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (keep[i])
            points[keptCount++] = points[i];
    points.resize_uninitialized(keptCount);

    ComputeAllVertexNormals();
    for (OutlinePoint& p : points)
    {
        p.x += p.normalX * outset;
        p.y += p.normalY * outset;
    }
    UpdateBounds();
    reference = points;
}

// While simplifying, the points keep their slots: the ones taken out are
// unlinked (m_Prev and m_Next join the rest in order), so the slot order is
// the order of the outline and compacting at the end keeps it.

void SpriteOutline::ComputeSide(uint32_t slot)
{
    const Vector2f prev = Position(points[m_Prev[slot]]);
    const Vector2f here = Position(points[slot]);
    const Vector2f next = Position(points[m_Next[slot]]);
    const float cross = (next.x - prev.x) * (here.y - prev.y) - (next.y - prev.y) * (here.x - prev.x);
    bool notch = cross > 0.0f;
    if (cross == 0.0f)
        notch = next.y - prev.y > 0.0f || (next.y == prev.y && next.x - prev.x < 0.0f);
    points[slot].side = notch ? 1 : -1;
}

void SpriteOutline::ComputeNotchCost(uint32_t slot)
{
    const Vector2f prev = Position(points[m_Prev[slot]]);
    const Vector2f here = Position(points[slot]);
    const Vector2f next = Position(points[m_Next[slot]]);
    const float cross = (next.x - prev.x) * (here.y - prev.y) - (next.y - prev.y) * (here.x - prev.x);
    points[slot].cost = cross > 0.0f || NearlyEqualUlps(cross, 0.0f, 10) ? std::max(cross, 0.0f) : -1.0f;
}

void SpriteOutline::ComputeCornerCost(uint32_t slot)
{
    OutlinePoint& point = points[slot];
    point.cost = -1.0f;
    point.t = 0.0f;
    const OutlinePoint& before = points[m_Prev[slot]];
    const OutlinePoint& after = points[m_Next[slot]];
    const Vector2f normalBefore = NormalOf(before);
    const Vector2f normalAfter = NormalOf(after);
    const float dot = Dot(normalBefore, normalAfter);
    if (dot < 0.0f || NearlyEqualUlps(dot, 0.0f, 10) || NearlyEqualUlps(dot, 1.0f, 10))
        return;

    // p₋ + t·n₋, the point and p₊ + t·n₊ collinear: a quadratic in t.
    const Vector2f here = Position(point);
    const Vector2f u = Position(before) - here;
    const Vector2f v = Position(after) - here;
    float roots[2] = {0.0f, 0.0f};
    const int count =
        SolveQuadraticPolynomial(Cross(normalBefore, normalAfter), Cross(u, normalAfter) + Cross(normalBefore, v),
                                 Cross(u, v), roots[0], roots[1]);
    float t;
    if (count == 2)
        t = roots[0] > 0.0f && roots[1] > 0.0f ? std::min(roots[0], roots[1]) : std::max(roots[0], roots[1]);
    else if (count == 1)
        t = roots[0];
    else
        return;
    if (t < 0.0f)
        return;

    const Vector2f beforeMoved = Position(before) + normalBefore * t;
    const Vector2f afterMoved = Position(after) + normalAfter * t;
    const Vector2f twoBefore = Position(points[m_Prev[m_Prev[slot]]]);
    const Vector2f twoAfter = Position(points[m_Next[m_Next[slot]]]);
    auto doubled = [](const Vector2f& a, const Vector2f& b, const Vector2f& c) { return Cross(b - a, c - a); };
    point.t = t;
    point.cost = doubled(twoBefore, beforeMoved, Position(before)) + doubled(beforeMoved, here, Position(before)) +
                 doubled(here, afterMoved, Position(after)) + doubled(afterMoved, twoAfter, Position(after));
}

namespace
{
// Whether segment a-b crosses the edge from q1 to q2: the parameters t along
// the segment and w along the edge, each a quotient by the two directions'
// cross product, both round into [0, 1]. Nearly parallel edges and those
// sharing an end with the segment do not cross.
bool SegmentCrossesEdge(float q1x, float q1y, float q2x, float q2y, const Vector2f& a, const Vector2f& b)
{
    if ((q1x == a.x && q1y == a.y) || (q1x == b.x && q1y == b.y) || (q2x == a.x && q2y == a.y) ||
        (q2x == b.x && q2y == b.y))
        return false;
    const float rx = b.x - a.x, ry = b.y - a.y;
    const float sx = q2x - q1x, sy = q2y - q1y;
    const float denominator = rx * sy - ry * sx;
    if (std::fabs(denominator) < 0.00001f)
        return false;
    const float dx = q1x - a.x, dy = q1y - a.y;
    const float t = (dx * sy - dy * sx) / denominator;
    const float w = (dx * ry - dy * rx) / denominator;
    return t >= 0.0f && t <= 1.0f && w >= 0.0f && w <= 1.0f;
}

// Eight floats or 32-bit masks to a register (two where the processor has
// only 128-bit ones).
typedef float FloatLanes __attribute__((vector_size(32)));
typedef int32_t MaskLanes __attribute__((vector_size(32)));
constexpr uint32_t kLanes = 8;
// The edges in blocks of this many; a block is finished before the answer is
// looked at.
constexpr uint32_t kCrossingBlock = 4 * kLanes;

// Whether segment a-b crosses one of the edges [from, to), edge i from
// (q1xs[i], q1ys[i]) to (q2xs[i], q2ys[i]); every array is readable for
// kCrossingBlock − 1 floats past `to`. The edges are looked at eight at a time
// without divisions or branches, flagging those that SegmentCrossesEdge may
// find crossing (every one it does is flagged), and only the flagged ones
// are tested by it. With d the denominator, n a numerator and n' = n·sign(d),
// n / d rounds to at most 1 exactly when n' <= |d| (for a normal d no float
// lies in (|d|, |d|·(1 + 2⁻²⁴)], the quotients up to which round to 1), and
// to at least 0 (−0 included) exactly when n' >= −2⁻¹⁵⁰·|d|, which
// n' >= −2⁻²¹·|d| takes in; an infinite d passes both.
__attribute__((always_inline)) inline bool CrossesInBlocks(const float* q1xs, const float* q1ys, const float* q2xs,
                                                           const float* q2ys, uint32_t from, uint32_t to,
                                                           const Vector2f& a, const Vector2f& b)
{
    const FloatLanes ax = FloatLanes{} + a.x, ay = FloatLanes{} + a.y;
    const FloatLanes rx = FloatLanes{} + (b.x - a.x), ry = FloatLanes{} + (b.y - a.y);
    const MaskLanes signBit = MaskLanes{} + int32_t(0x80000000u);
    const MaskLanes laneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
    const MaskLanes end = MaskLanes{} + int32_t(to);
    int32_t flags[kCrossingBlock];
    for (uint32_t first = from; first < to; first += kCrossingBlock)
    {
        MaskLanes any = {};
        for (uint32_t v = 0; v < kCrossingBlock; v += kLanes)
        {
            const uint32_t i = first + v;
            FloatLanes q1x, q1y, q2x, q2y;
            std::memcpy(&q1x, q1xs + i, sizeof(q1x));
            std::memcpy(&q1y, q1ys + i, sizeof(q1y));
            std::memcpy(&q2x, q2xs + i, sizeof(q2x));
            std::memcpy(&q2y, q2ys + i, sizeof(q2y));
            const FloatLanes sx = q2x - q1x, sy = q2y - q1y;
            const FloatLanes denominator = rx * sy - ry * sx;
            const FloatLanes dx = q1x - ax, dy = q1y - ay;
            // The vector casts reinterpret the bits.
            const MaskLanes denominatorBits = (MaskLanes)denominator;
            const MaskLanes sign = denominatorBits & signBit;
            const FloatLanes t = (FloatLanes)((MaskLanes)(dx * sy - dy * sx) ^ sign);
            const FloatLanes w = (FloatLanes)((MaskLanes)(dx * ry - dy * rx) ^ sign);
            const FloatLanes size = (FloatLanes)(denominatorBits & ~signBit);
            const FloatLanes low = size * -0x1p-21f;
            const MaskLanes candidate = (size >= 0.00001f) & (t >= low) & (t <= size) & (w >= low) & (w <= size) &
                                        ((laneIndex + int32_t(i)) < end);
            std::memcpy(flags + v, &candidate, sizeof(candidate));
            any |= candidate;
        }
        uint64_t words[kLanes / 2];
        std::memcpy(words, &any, sizeof(words));
        if ((words[0] | words[1] | words[2] | words[3]) == 0)
            continue;
        for (uint32_t k = 0; k < kCrossingBlock; ++k)
            if (flags[k] != 0 &&
                SegmentCrossesEdge(q1xs[first + k], q1ys[first + k], q2xs[first + k], q2ys[first + k], a, b))
                return true;
    }
    return false;
}

bool SegmentCrossesEdgesBaseline(const float* q1xs, const float* q1ys, const float* q2xs, const float* q2ys,
                                 uint32_t from, uint32_t to, const Vector2f& a, const Vector2f& b)
{
    return CrossesInBlocks(q1xs, q1ys, q2xs, q2ys, from, to, a, b);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same, eight edges to a register where the processor has them.
__attribute__((target("avx2"))) bool SegmentCrossesEdgesWide(const float* q1xs, const float* q1ys, const float* q2xs,
                                                             const float* q2ys, uint32_t from, uint32_t to,
                                                             const Vector2f& a, const Vector2f& b)
{
    return CrossesInBlocks(q1xs, q1ys, q2xs, q2ys, from, to, a, b);
}

#endif

// Whether segment a-b crosses one of the edges [from, to), edge i from
// (q1xs[i], q1ys[i]) to (q2xs[i], q2ys[i]); see SegmentCrossesEdge.
bool SegmentCrossesEdges(const float* q1xs, const float* q1ys, const float* q2xs, const float* q2ys, uint32_t from,
                         uint32_t to, const Vector2f& a, const Vector2f& b)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
        return SegmentCrossesEdgesWide(q1xs, q1ys, q2xs, q2ys, from, to, a, b);
#endif
    return SegmentCrossesEdgesBaseline(q1xs, q1ys, q2xs, q2ys, from, to, a, b);
}

// Whether no edge with both ends in the box [x0, x1] × [y0, y1] can be found
// crossing segment a-b by SegmentCrossesEdges: the box lies wholly on one
// side of the line through a and b, farther off it than the rounding of that
// test can reach. For points within M of the origin the test's numerator and
// denominator of w are each within 32·M²·2⁻²⁴ of their exact values (the
// float differences and products), and w rounds into [0, 1] only when the
// numerator is at most the denominator times 1 + 2⁻²⁴; so an edge whose ends
// both stand Δ > 72·M²·2⁻²⁴ off the line on one side (Δ being the cross
// product with b − a) always gets w < 0 or w > 1. The margin below is over
// fourteen times that. Beyond 2⁶⁰ the float products may overflow, so
// nothing is excluded there.
bool BoxClearOfLine(float x0, float y0, float x1, float y1, const Vector2f& a, const Vector2f& b)
{
    const double m =
        std::max({std::fabs(double(x0)), std::fabs(double(x1)), std::fabs(double(y0)), std::fabs(double(y1)),
                  std::fabs(double(a.x)), std::fabs(double(a.y)), std::fabs(double(b.x)), std::fabs(double(b.y))});
    if (!(m < 1.15e18))
        return false;
    const double margin = m * m * (1.0 / 16384.0) + 1e-30;
    const double rx = double(b.x) - double(a.x), ry = double(b.y) - double(a.y);
    auto side = [&](float x, float y) { return rx * (double(y) - double(a.y)) - ry * (double(x) - double(a.x)); };
    const double s00 = side(x0, y0), s10 = side(x1, y0), s01 = side(x0, y1), s11 = side(x1, y1);
    return (s00 > margin && s10 > margin && s01 > margin && s11 > margin) ||
           (s00 < -margin && s10 < -margin && s01 < -margin && s11 < -margin);
}

constexpr uint32_t kEdgeBlock = 16;
// Removal keys are kept with the smallest of each block of this many.
constexpr uint32_t kKeyBlock = 32;

// The smallest of the keys, infinity for none. Four at a time: minps keeps
// its second operand when the first is not smaller.
float SmallestKey(const float* keys, uint32_t n)
{
    __m128 smallest4 = _mm_set1_ps(std::numeric_limits<float>::infinity());
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        smallest4 = _mm_min_ps(_mm_loadu_ps(keys + i), smallest4);
    float lanes[4];
    _mm_storeu_ps(lanes, smallest4);
    float smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
    for (; i < n; ++i)
        smallest = keys[i] < smallest ? keys[i] : smallest;
    return smallest;
}

// The first index holding the smallest key below infinity, or -1.
int64_t FirstCheapest(const float* keys, uint32_t n)
{
    const float smallest = SmallestKey(keys, n);
    if (!(smallest < std::numeric_limits<float>::infinity()))
        return -1;
    const __m128 wanted = _mm_set1_ps(smallest);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (const int mask = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(keys + i), wanted)); mask != 0)
            return i + uint32_t(__builtin_ctz(uint32_t(mask)));
    for (; i < n; ++i)
        if (keys[i] == smallest)
            return i;
    return -1;
}
// Up to this many slots the crossing test reads every edge.
constexpr uint32_t kDirectEdges = 512;

// A point's price of removal: its cost and the error gathered so far, or
// infinity when it cannot go (a price that is not a number never goes
// either).
float RemovalKey(const OutlinePoint& point)
{
    const float key = point.cost >= 0.0f ? point.cost + point.error : std::numeric_limits<float>::infinity();
    return key == key ? key : std::numeric_limits<float>::infinity();
}
} // namespace

void SpriteOutline::LinkAll()
{
    const uint32_t n = points.size();
    m_Prev.resize_uninitialized(n);
    m_Next.resize_uninitialized(n);
    m_Removed.clear();
    m_Removed.resize_initialized(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        m_Prev[i] = i > 0 ? i - 1 : n - 1;
        m_Next[i] = i + 1 < n ? i + 1 : 0;
    }
    m_Remaining = n;
    // Room for the crossing test to read a block's worth past the last
    // column.
    m_Edges.resize_uninitialized(4 * n + kCrossingBlock);
    std::fill(m_Edges.end() - kCrossingBlock, m_Edges.end(), std::numeric_limits<float>::quiet_NaN());
    m_Column.resize_uninitialized(n);
    for (uint32_t i = 0; i < n; ++i)
        m_Column[i] = i;
    m_ColumnCount = n;
    m_GoneColumns = 0;
    const uint32_t blocks = (n + kEdgeBlock - 1) / kEdgeBlock;
    m_BlockBounds.resize_uninitialized(blocks * 4);
    m_BlockStale.resize_uninitialized(blocks);
    std::fill(m_BlockStale.begin(), m_BlockStale.end(), uint8_t(1));
    const uint32_t keyBlocks = (n + kKeyBlock - 1) / kKeyBlock;
    m_Keys.resize_uninitialized(keyBlocks * kKeyBlock);
    std::fill(m_Keys.begin(), m_Keys.end(), std::numeric_limits<float>::infinity());
    m_KeyBlockMin.resize_uninitialized(keyBlocks);
    for (uint32_t i = 0; i < n; ++i)
        SetEdge(i);
}

void SpriteOutline::Unlink(uint32_t slot)
{
    const uint32_t prev = m_Prev[slot], next = m_Next[slot];
    m_Next[prev] = next;
    m_Prev[next] = prev;
    m_Removed[slot] = 1;
    --m_Remaining;
    SetKey(slot, std::numeric_limits<float>::infinity());
    SetEdge(slot);
    SetEdge(prev);
    // Gone edges are left in their columns until they are an eighth of the
    // rest.
    if (++m_GoneColumns > 8 && m_GoneColumns * 8 > m_Remaining)
        CompactEdges();
}

void SpriteOutline::SetKey(uint32_t slot, float key)
{
    // The block's smallest key is looked for again only when the key that
    // was it grows.
    const float old = m_Keys[slot];
    m_Keys[slot] = key;
    float& smallest = m_KeyBlockMin[slot / kKeyBlock];
    if (key < smallest)
        smallest = key;
    else if (old == smallest && key != old)
        smallest = SmallestKey(m_Keys.data() + slot / kKeyBlock * kKeyBlock, kKeyBlock);
}

int64_t SpriteOutline::CheapestSlot() const
{
    // The first block holding the smallest key holds its first slot.
    const int64_t block = FirstCheapest(m_KeyBlockMin.data(), m_KeyBlockMin.size());
    if (block < 0)
        return -1;
    return block * kKeyBlock + FirstCheapest(m_Keys.data() + block * kKeyBlock, kKeyBlock);
}

void SpriteOutline::SetEdge(uint32_t slot)
{
    const uint32_t stride = points.size();
    const uint32_t column = m_Column[slot];
    float* edges = m_Edges.data();
    if (m_Removed[slot])
    {
        const float none = std::numeric_limits<float>::quiet_NaN();
        edges[column] = edges[stride + column] = edges[2 * stride + column] = edges[3 * stride + column] = none;
    }
    else
    {
        const OutlinePoint& p = points[slot];
        const OutlinePoint& q = points[m_Next[slot]];
        edges[column] = p.x;
        edges[stride + column] = p.y;
        edges[2 * stride + column] = q.x;
        edges[3 * stride + column] = q.y;
    }
    m_BlockStale[column / kEdgeBlock] = 1;
}

void SpriteOutline::PointMoved(uint32_t slot)
{
    SetEdge(slot);
    SetEdge(m_Prev[slot]);
}

void SpriteOutline::CompactEdges()
{
    // The columns follow the slot order, so each edge moves to a column no
    // later than its own; a gone slot's edge is written where the next
    // remaining one goes.
    const uint32_t stride = points.size();
    float* edges = m_Edges.data();
    uint32_t column = 0;
    for (uint32_t s = 0; s < stride; ++s)
    {
        const uint32_t from = m_Column[s];
        for (uint32_t row = 0; row < 4; ++row)
            edges[row * stride + column] = edges[row * stride + from];
        m_Column[s] = column;
        column += m_Removed[s] ? 0u : 1u;
    }
    m_ColumnCount = column;
    m_GoneColumns = 0;
    std::fill(m_BlockStale.begin(), m_BlockStale.begin() + (column + kEdgeBlock - 1) / kEdgeBlock, uint8_t(1));
}

bool SpriteOutline::IntersectsSegment(const Vector2f& a, const Vector2f& b, const uint32_t* skip, uint32_t skipCount)
{
    const uint32_t stride = points.size();
    const uint32_t columns = m_ColumnCount;
    float* edges = m_Edges.data();
    const float* q1x = edges;
    const float* q1y = edges + stride;
    const float* q2x = edges + 2 * stride;
    const float* q2y = edges + 3 * stride;
    // Short outlines test every edge; longer ones first pass over the blocks
    // whose box is clear of the segment's line.
    m_OpenBlocks.clear();
    if (columns > kDirectEdges)
    {
        const uint32_t blocks = (columns + kEdgeBlock - 1) / kEdgeBlock;
        for (uint32_t block = 0; block < blocks; ++block)
        {
            const uint32_t first = block * kEdgeBlock, end = std::min(first + kEdgeBlock, columns);
            float* bounds = m_BlockBounds.data() + block * 4;
            if (m_BlockStale[block])
            {
                // Gone edges are not numbers and count for nothing; a block
                // of none has min > max.
                float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
                for (uint32_t c = first; c < end; ++c)
                {
                    x0 = q1x[c] < x0 ? q1x[c] : x0;
                    x0 = q2x[c] < x0 ? q2x[c] : x0;
                    y0 = q1y[c] < y0 ? q1y[c] : y0;
                    y0 = q2y[c] < y0 ? q2y[c] : y0;
                    x1 = q1x[c] > x1 ? q1x[c] : x1;
                    x1 = q2x[c] > x1 ? q2x[c] : x1;
                    y1 = q1y[c] > y1 ? q1y[c] : y1;
                    y1 = q2y[c] > y1 ? q2y[c] : y1;
                }
                bounds[0] = x0;
                bounds[1] = y0;
                bounds[2] = x1;
                bounds[3] = y1;
                m_BlockStale[block] = 0;
            }
            if (!(bounds[0] > bounds[2]) && !BoxClearOfLine(bounds[0], bounds[1], bounds[2], bounds[3], a, b))
                m_OpenBlocks.push_back(block);
        }
        if (m_OpenBlocks.size() == 0)
            return false;
    }
    // The skipped edges are made not numbers while testing, which no test
    // finds crossing.
    float saved[4];
    for (uint32_t k = 0; k < skipCount; ++k)
    {
        saved[k] = edges[m_Column[skip[k]]];
        edges[m_Column[skip[k]]] = std::numeric_limits<float>::quiet_NaN();
    }
    bool crossed = false;
    if (columns <= kDirectEdges)
        crossed = SegmentCrossesEdges(q1x, q1y, q2x, q2y, 0, columns, a, b);
    else
        for (uint32_t k = 0; k < m_OpenBlocks.size() && !crossed; ++k)
        {
            const uint32_t first = m_OpenBlocks[k] * kEdgeBlock;
            crossed = SegmentCrossesEdges(q1x, q1y, q2x, q2y, first, std::min(first + kEdgeBlock, columns), a, b);
        }
    for (uint32_t k = skipCount; k-- > 0;)
        edges[m_Column[skip[k]]] = saved[k];
    return crossed;
}

void SpriteOutline::MarkDirty(uint32_t slot)
{
    for (uint32_t d : dirty)
        if (d == slot)
            return;
    dirty.push_back(slot);
}

void SpriteOutline::ComputeDirtyNormals()
{
    // As VertexNormal at each dirty point, four points to a register with
    // the same operations lane by lane: the square roots and divisions of
    // the points overlap instead of waiting on each other.
    for (uint32_t first = 0; first < dirty.size(); first += 4)
    {
        // Past the last dirty point its lanes repeat the last one. The
        // lanes are put together in registers: loading them from four
        // separate stores would stall.
        const uint32_t count = std::min<uint32_t>(dirty.size() - first, 4);
        uint32_t slots[4];
        for (uint32_t k = 0; k < 4; ++k)
            slots[k] = dirty[first + std::min(k, count - 1)];
        auto lane = [&](uint32_t k, float& inX, float& inY, float& outX, float& outY)
        {
            const OutlinePoint& prev = points[m_Prev[slots[k]]];
            const OutlinePoint& here = points[slots[k]];
            const OutlinePoint& next = points[m_Next[slots[k]]];
            inX = here.y - prev.y;
            inY = prev.x - here.x;
            outX = next.y - here.y;
            outY = here.x - next.x;
        };
        float in0x, in0y, out0x, out0y, in1x, in1y, out1x, out1y;
        float in2x, in2y, out2x, out2y, in3x, in3y, out3x, out3y;
        lane(0, in0x, in0y, out0x, out0y);
        lane(1, in1x, in1y, out1x, out1y);
        lane(2, in2x, in2y, out2x, out2y);
        lane(3, in3x, in3y, out3x, out3y);
        __m128 ix = _mm_setr_ps(in0x, in1x, in2x, in3x), iy = _mm_setr_ps(in0y, in1y, in2y, in3y);
        __m128 ox = _mm_setr_ps(out0x, out1x, out2x, out3x), oy = _mm_setr_ps(out0y, out1y, out2y, out3y);
        NormalizeOrZero4(ix, iy);
        NormalizeOrZero4(ox, oy);
        __m128 x = _mm_add_ps(ix, ox), y = _mm_add_ps(iy, oy);
        NormalizeOrZero4(x, y);
        alignas(16) float normalX[4], normalY[4];
        _mm_store_ps(normalX, x);
        _mm_store_ps(normalY, y);
        for (uint32_t k = 0; k < count; ++k)
        {
            points[slots[k]].normalX = normalX[k];
            points[slots[k]].normalY = normalY[k];
        }
    }
}

void SpriteOutline::ComputeCost(uint32_t slot)
{
    if (points[slot].side > 0)
        ComputeNotchCost(slot);
    else
        ComputeCornerCost(slot);
}

bool SpriteOutline::RemoveCheapestPoint()
{
    if (m_Remaining < 5)
        return false;
    for (;;)
    {
        const int64_t best = CheapestSlot();
        if (best < 0)
            return false;
        const uint32_t i = uint32_t(best);
        const uint32_t prev = m_Prev[i];
        const uint32_t next = m_Next[i];
        OutlinePoint& point = points[i];
        if (point.side > 0)
        {
            const uint32_t skip[] = {prev, i};
            if (IntersectsSegment(Position(points[prev]), Position(points[next]), skip, 2))
            {
                point.cost = -1.0f;
                SetKey(i, RemovalKey(point));
                continue;
            }
            points[prev].error += point.cost;
            points[next].error += point.cost;
            Unlink(i);
            dirty.clear();
            MarkDirty(prev);
            MarkDirty(next);
            return true;
        }
        const uint32_t twoBefore = m_Prev[prev];
        const uint32_t twoAfter = m_Next[next];
        const Vector2f beforeMoved = Position(points[prev]) + NormalOf(points[prev]) * point.t;
        const Vector2f afterMoved = Position(points[next]) + NormalOf(points[next]) * point.t;
        const uint32_t skip[] = {twoBefore, prev, i, next};
        if (IntersectsSegment(Position(points[twoBefore]), beforeMoved, skip, 4) ||
            IntersectsSegment(beforeMoved, afterMoved, skip, 4) ||
            IntersectsSegment(afterMoved, Position(points[twoAfter]), skip, 4))
        {
            point.cost = -1.0f;
            SetKey(i, RemovalKey(point));
            continue;
        }
        points[prev].x = beforeMoved.x;
        points[prev].y = beforeMoved.y;
        points[next].x = afterMoved.x;
        points[next].y = afterMoved.y;
        points[prev].error += point.cost;
        points[next].error += point.cost;
        Unlink(i);
        PointMoved(prev);
        PointMoved(next);
        dirty.clear();
        for (uint32_t slot : {twoBefore, prev, next, twoAfter})
            MarkDirty(slot);
        return true;
    }
}

void SpriteOutline::Simplify(float detail, bool simplifyFlag)
{
    if (!simplifyFlag)
    {
        SimplifyKeepingFarthest(detail);
        return;
    }
    points = reference;
    const uint32_t n = points.size();
    const float d = std::clamp(detail, 0.0f, 1.0f);
    const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - d) * float(n)), 5);
    if (n < 5)
        return;
    // Every point is priced once; after that only the points a removal
    // touched (the dirty ones) are.
    ComputeAllVertexNormals();
    LinkAll();
    for (uint32_t i = 0; i < n; ++i)
        ComputeSide(i);
    for (uint32_t i = 0; i < n; ++i)
    {
        ComputeCost(i);
        m_Keys[i] = RemovalKey(points[i]);
    }
    for (uint32_t block = 0; block < m_KeyBlockMin.size(); ++block)
        m_KeyBlockMin[block] = SmallestKey(m_Keys.data() + block * kKeyBlock, kKeyBlock);
    dirty.clear();
    for (;;)
    {
        const uint32_t before = m_Remaining;
        if (!RemoveCheapestPoint() || before <= target)
            break;
        ComputeDirtyNormals();
        for (uint32_t slot : dirty)
            ComputeSide(slot);
        for (uint32_t slot : dirty)
        {
            ComputeCost(slot);
            SetKey(slot, RemovalKey(points[slot]));
        }
        dirty.clear();
    }
    dirty.clear();
    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; ++s)
        if (!m_Removed[s])
            points[kept++] = points[s];
    points.resize_uninitialized(kept);
    m_Prev.clear();
    m_Next.clear();
    m_Removed.clear();
    m_Keys.clear();
    m_KeyBlockMin.clear();
    m_Edges.clear();
    m_Column.clear();
    m_BlockBounds.clear();
    m_BlockStale.clear();
    m_OpenBlocks.clear();
}

void SpriteOutline::SimplifyKeepingFarthest(float detail)
{
    // Keeps the two points farthest apart, then splits the longest chains at
    // their points farthest off the chord.
    const uint32_t n = reference.size();
    if (n < 5)
        return;
    const float d = std::clamp(detail, 0.0f, 1.0f);
    const uint32_t target = std::max<uint32_t>(uint32_t((1.0f - d) * float(n)), 4);
    auto farthestFrom = [&](uint32_t from)
    {
        uint32_t best = 0;
        float bestDistance = -1.0f;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float distance = Magnitude(Position(reference[i]) - Position(reference[from]));
            if (distance >= bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    const uint32_t first = farthestFrom(0);
    const uint32_t second = farthestFrom(first);
    dynamic_array<uint8_t> kept;
    kept.resize_initialized(n);
    kept[first] = 1;
    kept[second] = 1;
    uint32_t keptCount = first == second ? 1 : 2;
    struct Proposal
    {
        uint32_t point, length, from, to;
    };
    dynamic_array<Proposal> queue;
    auto propose = [&](uint32_t from, uint32_t to)
    {
        const uint32_t length = (to + n - from) % n;
        if (length < 2)
            return;
        const Vector2f a = Position(reference[from]);
        const Vector2f b = Position(reference[to]);
        uint32_t best = (from + 1) % n;
        float bestDistance = -1.0f;
        for (uint32_t k = 1; k < length; ++k)
        {
            const uint32_t i = (from + k) % n;
            const float distance = DistanceToSegment(Position(reference[i]), a, b);
            if (distance >= bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        queue.push_back({best, length, from, to});
    };
    if (first != second)
    {
        propose(first, second);
        propose(second, first);
    }
    while (keptCount < target && queue.size() > 0)
    {
        uint32_t longest = 0;
        for (uint32_t q = 1; q < queue.size(); ++q)
            if (queue[q].length > queue[longest].length)
                longest = q;
        const Proposal p = queue[longest];
        queue.erase(queue.begin() + longest);
        if (!kept[p.point])
        {
            kept[p.point] = 1;
            ++keptCount;
        }
        propose(p.from, p.point);
        propose(p.point, p.to);
    }
    points.clear();
    for (uint32_t i = 0; i < n; ++i)
        if (kept[i])
            points.push_back(reference[i]);
}

void SpriteOutline::ClipToBounds()
{
    // One pass a side, from the points into the spare buffer and back. A
    // pass finding every point inside would copy them as they are, so it is
    // skipped; the bounds come from the outline's reference points, and its
    // simplified points seldom stand out on more than a side or two. A pass
    // gives at most 4n/3 points (each point inside, and each change between
    // inside and outside, gives one), so the room it makes never grows.
    dynamic_array<OutlinePoint> spare;
    auto clip = [&](auto inside, auto intersect)
    {
        const uint32_t n = points.size();
        uint32_t firstOutside = 0;
        while (firstOutside < n && inside(points[firstOutside]))
            ++firstOutside;
        if (firstOutside == n)
            return;
        spare.resize_uninitialized(n + n / 2 + 2);
        OutlinePoint* out = spare.data();
        uint32_t count = 0;
        const OutlinePoint* previous = &points[n - 1];
        bool previousIn = inside(*previous);
        for (uint32_t i = 0; i < n; ++i)
        {
            const OutlinePoint& current = points[i];
            const bool currentIn = inside(current);
            if (currentIn != previousIn)
                out[count++] = intersect(*previous, current);
            out[count] = current;
            count += uint32_t(currentIn);
            previous = &current;
            previousIn = currentIn;
        }
        spare.resize_uninitialized(count);
        std::swap(points, spare);
    };
    auto atX = [](const OutlinePoint& a, const OutlinePoint& b, float x)
    {
        OutlinePoint p = a;
        const float t = (x - a.x) / (b.x - a.x);
        p.x = x;
        p.y = a.y + (b.y - a.y) * t;
        return p;
    };
    auto atY = [](const OutlinePoint& a, const OutlinePoint& b, float y)
    {
        OutlinePoint p = a;
        const float t = (y - a.y) / (b.y - a.y);
        p.y = y;
        p.x = a.x + (b.x - a.x) * t;
        return p;
    };
    const float x0 = minX, x1 = maxX, y0 = minY, y1 = maxY;
    clip([&](const OutlinePoint& p) { return p.x >= x0; },
         [&](const OutlinePoint& a, const OutlinePoint& b) { return atX(a, b, x0); });
    clip([&](const OutlinePoint& p) { return p.x <= x1; },
         [&](const OutlinePoint& a, const OutlinePoint& b) { return atX(a, b, x1); });
    clip([&](const OutlinePoint& p) { return p.y >= y0; },
         [&](const OutlinePoint& a, const OutlinePoint& b) { return atY(a, b, y0); });
    clip([&](const OutlinePoint& p) { return p.y <= y1; },
         [&](const OutlinePoint& a, const OutlinePoint& b) { return atY(a, b, y1); });
}

// --- generator --------------------------------------------------------------

namespace
{
// The tracing step for every previous neighbour (0 to 7) and every 9 bits
// of OutlineGrid::GetNeighbourWindows: the offset of the first set
// neighbour after the previous one in the cyclic order (−1, 0), (−1, −1),
// (0, −1), (1, −1), (1, 0), (1, 1), (0, 1), (−1, 1), the previous one
// itself last, as x + 1 in bits 0-1, y + 1 in bits 2-3 and the index of
// the vertex left (the new previous neighbour) in bits 4-6; kNone when no
// neighbour is set.
struct TraceSteps
{
    static constexpr uint8_t kNone = 0xFF;
    uint8_t steps[8][512];

    constexpr TraceSteps() : steps()
    {
        for (uint32_t windows = 0; windows < 512; ++windows)
        {
            const uint32_t below = windows & 7, middle = (windows >> 3) & 7, above = windows >> 6;
            // Bit k for the neighbour k of the order above.
            const uint32_t mask = (middle & 1u) | (below << 1) | ((middle & 4u) << 2) | ((above & 4u) << 3) |
                                  ((above & 2u) << 5) | ((above & 1u) << 7);
            for (uint32_t from = 0; from < 8; ++from)
            {
                steps[from][windows] = kNone;
                if (mask == 0)
                    continue;
                uint32_t k = (from + 1) & 7;
                while ((mask >> k & 1u) == 0)
                    k = (k + 1) & 7;
                // The offsets of the neighbours 0 to 7, two bits each
                // (offset + 1).
                const uint32_t dx = (0x1A90u >> (2 * k)) & 3, dy = (0xA901u >> (2 * k)) & 3;
                steps[from][windows] = uint8_t(dx | (dy << 2) | (((k + 4) & 7) << 4));
            }
        }
    }
};
constexpr TraceSteps kTraceSteps;
} // namespace

bool SpriteOutlineGenerator::TraceNextContour(SpriteOutline& outline)
{
    const int32_t w = m_WorkingGrid.GetWidth();
    const int32_t h = m_WorkingGrid.GetHeight();
    if (!m_WorkingGrid.FindNextSet(m_ScanX, m_ScanY))
        return false;
    const int32_t startX = m_ScanX, startY = m_ScanY;

    outline.points.clear();
    // Room for a contour around the block's rim, so most traces never grow.
    outline.points.reserve(uint32_t(2 * (w + h) + 8));
    outline.kind = m_ReferenceGrid.Get(startX, startY) ? SpriteOutline::kOuter : SpriteOutline::kHole;
    int32_t x = startX, y = startY;
    // The neighbour index of the previous vertex: the walk enters the start
    // from its left.
    uint32_t from = 0;
    double area = 0.0;
    // A contour visits each vertex at most a few times; the bound only
    // guards against a walk that never closes.
    const size_t maxSteps = size_t(w) * size_t(h) * 4 + 8;
    size_t steps = 0;
    bool closed = false;
    // The walk runs over the room the points have, growing it in between.
    while (!closed && steps < maxSteps)
    {
        const uint32_t done = outline.points.size();
        if (done == outline.points.capacity())
            outline.points.reserve(done * 2);
        const uint32_t room = uint32_t(std::min<size_t>(outline.points.capacity() - done, maxSteps - steps));
        outline.points.resize_uninitialized(done + room);
        OutlinePoint* out = outline.points.data() + done;
        uint32_t written = 0;
        while (written < room)
        {
            OutlinePoint& p = out[written++];
            p = OutlinePoint();
            p.x = float(x);
            p.y = float(y);
            // The step to the first set neighbour turning on from the
            // previous vertex, looked up by that vertex and the cells
            // around (one load in place of the arithmetic each step waits
            // on).
            const uint8_t step = kTraceSteps.steps[from][m_WorkingGrid.GetNeighbourWindows(x, y)];
            if (step == TraceSteps::kNone)
            {
                closed = true;
                break;
            }
            const int32_t nextX = x + int32_t(step & 3) - 1;
            const int32_t nextY = y + int32_t((step >> 2) & 3) - 1;
            area += 0.5 * (double(x) * nextY - double(nextX) * y);
            from = step >> 4;
            x = nextX;
            y = nextY;
            if (x == startX && y == startY)
            {
                closed = true;
                break;
            }
        }
        steps += written;
        outline.points.resize_uninitialized(done + written);
    }
    EraseContour(outline.points);
    outline.area = float(area);
    return true;
}

void SpriteOutlineGenerator::EraseContour(const dynamic_array<OutlinePoint>& contour)
{
    const uint32_t n = contour.size();
    if (n == 0)
        return;
    m_ContourCells.resize_uninitialized(3 * n);
    int32_t* xs = m_ContourCells.data();
    int32_t* ys = xs + n;
    uint32_t* runEnds = reinterpret_cast<uint32_t*>(ys + n);
    for (uint32_t i = 0; i < n; ++i)
    {
        xs[i] = int32_t(contour[i].x);
        ys[i] = int32_t(contour[i].y);
    }
    // The last point of every run of points on one row, gathered without
    // branches: where the runs end is past prediction.
    uint32_t runCount = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        runEnds[runCount] = i;
        runCount += uint32_t(i + 1 == n || ys[i + 1] != ys[i]);
    }
    const int32_t x0 = xs[0];
    const int32_t height = m_WorkingGrid.GetHeight();
    int32_t previousRow = ys[n - 1];
    uint32_t i = 0;
    for (uint32_t r = 0; r < runCount; ++r)
    {
        const int32_t row = ys[i];
        const uint32_t last = runEnds[r];
        const int32_t firstX = xs[i];
        const int32_t lastX = xs[last];
        const int32_t nextRow = last + 1 < n ? ys[last + 1] : ys[0];
        const bool useLast = (lastX > firstX && row > previousRow) || (lastX < firstX && row < previousRow);
        const int32_t x = useLast ? lastX : firstX;
        // A row the contour touches at a turn (entered and left from the same
        // side) is toggled twice, which leaves it as it was.
        const bool twice = previousRow != row && previousRow == nextRow;
        if (!twice && row >= 0 && row < height)
            m_WorkingGrid.ToggleRange(row, std::min(x, x0), std::max(x, x0));
        previousRow = row;
        i = last + 1;
    }
    for (uint32_t k = 0; k < n; ++k)
        if (m_WorkingGrid.Contains(xs[k], ys[k]))
            m_WorkingGrid.Set(xs[k], ys[k], false);
}

float SpriteOutlineGenerator::CalculateAutoDetail(float totalArea) const
{
    float s = 0.0f;
    for (const SpriteOutline& outline : m_Outlines)
        s += outline.kind == SpriteOutline::kHole ? 2.0f : float(outline.points.size()) - 2.0f;
    if (s <= 0.0f)
        return 1.0f;
    return std::clamp(1.0f - (totalArea * 1000.0f / 2457600.0f) / s, 0.0f, 1.0f);
}

void SpriteOutlineGenerator::GenerateSpriteOutline(const uint8_t* pixels, int32_t width, int32_t height, float detail,
                                                   uint8_t alphaTolerance, bool holeDetection, int32_t extrude,
                                                   float outset, bool simplify)
{
    m_Outlines.clear();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    m_ReferenceGrid.BuildCornersFromAlpha(pixels, width, height, alphaTolerance, extrude, m_WorkingGrid);
    m_ScanX = 0;
    m_ScanY = 0;

    float totalArea = 0.0f;
    // Every trace clears at least its start vertex; the bound guards the loop
    // should the erasing ever set as many as it clears.
    const size_t maxContours = size_t(width + 1) * size_t(height + 1);
    // One outline traces every contour (its points keep their room); the
    // kept ones are reduced to their corners and copied out.
    SpriteOutline outline;
    for (size_t traced = 0; traced < maxContours; ++traced)
    {
        if (!TraceNextContour(outline))
            break;
        if (std::fabs(outline.area) < 4.0f)
            continue;
        const bool outer = outline.kind == SpriteOutline::kOuter;
        if ((outer && outline.area < 0.0f) || (!outer && outline.area > 0.0f))
            std::reverse(outline.points.begin(), outline.points.end());
        outline.area = std::fabs(outline.area);
        if (!outer && !holeDetection)
            continue;
        if (!outer && detail < 0.0f && outline.area < 0.25f * float(width) * float(height))
            continue;
        totalArea += outer ? outline.area : -outline.area;
        outline.width = width;
        outline.height = height;
        // Reduced here, before it is copied out: the corners are a fraction
        // of the traced points, and reducing reads nothing but the outline.
        outline.ReduceToCorners(outset);
        m_Outlines.push_back(outline);
    }

    if (detail < 0.0f)
        detail = CalculateAutoDetail(totalArea);
    for (SpriteOutline& outline : m_Outlines)
    {
        outline.Simplify(detail, simplify);
        if (simplify && outline.kind == SpriteOutline::kOuter)
            outline.ClipToBounds();
    }
    for (SpriteOutline& outline : m_Outlines)
        for (OutlinePoint& p : outline.points)
            RoundHalfUp(&p.x);
}

bool SpriteOutlineGenerator::GetBounds(Rectf& out) const
{
    if (m_Outlines.size() == 0)
        return false;
    float minX = m_Outlines[0].minX, minY = m_Outlines[0].minY, maxX = m_Outlines[0].maxX, maxY = m_Outlines[0].maxY;
    for (const SpriteOutline& outline : m_Outlines)
    {
        minX = std::min(minX, outline.minX);
        minY = std::min(minY, outline.minY);
        maxX = std::max(maxX, outline.maxX);
        maxY = std::max(maxY, outline.maxY);
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

namespace
{
// The outline's positions without its collinear points, into `out`.
void CollinearFreePositions(const SpriteOutline& outline, dynamic_array<Vector2f>& out)
{
    const uint32_t n = outline.points.size();
    out.resize_uninitialized(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = Position(outline.points[i]);
    RemoveCollinearPoints(out);
}
} // namespace

dynamic_array<Vector2f> SpriteOutlineGenerator::GetOutlinePoints(uint32_t index) const
{
    dynamic_array<Vector2f> out;
    if (index < m_Outlines.size())
        CollinearFreePositions(m_Outlines[index], out);
    return out;
}

namespace
{
// int64_t(std::floor(value)), without a call in the common range.
int64_t FloorToInt64(double value)
{
    if (!(std::fabs(value) < 0x1p62))
        return int64_t(std::floor(value));
    const int64_t truncated = int64_t(value);
    return truncated - int64_t(value < double(truncated));
}

// The tessellated vertices' grid: cells 1/64 wide, centred on the whole and
// the sixty-fourth coordinates. Close vertices lie in one cell or, when one
// of them is within kCellBorder of a cell's border, in neighbouring ones.
constexpr double kCellsPerUnit = 64.0;
constexpr double kCellBorder = 1.0 / 256.0;

// The cell of a position (x · 64 + 0.5 and y · 64 + 0.5 floored) and the
// sides of it the position lies within kCellBorder of: bit 0 the low x
// side, 1 the high x side, 2 the low y side, 3 the high y side (none for a
// coordinate that is not a number).
inline void LocateCell(const Vector2f& p, int64_t& cx, int64_t& cy, uint32_t& sides)
{
    if (std::fabs(p.x) < 65536.0f && std::fabs(p.y) < 65536.0f)
    {
        // Below 2¹⁶ the scaled coordinate, its offset and floor are exact
        // in float, so both coordinates go at once.
        const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(p.x, p.y, 0.0f, 0.0f), _mm_set1_ps(float(kCellsPerUnit))),
                                    _mm_set1_ps(0.5f));
        const __m128i truncated = _mm_cvttps_epi32(u);
        const __m128i floored = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), u)));
        const __m128 f = _mm_sub_ps(u, _mm_cvtepi32_ps(floored));
        const uint32_t low = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(f, _mm_set1_ps(float(kCellBorder)))));
        const uint32_t high = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(f, _mm_set1_ps(float(1.0 - kCellBorder)))));
        cx = _mm_cvtsi128_si32(floored);
        cy = _mm_cvtsi128_si32(_mm_shuffle_epi32(floored, 1));
        sides = (low & 1u) | ((high & 1u) << 1) | ((low & 2u) << 1) | ((high & 2u) << 2);
        return;
    }
    // The scaled coordinate and its offset are exact in double precision,
    // or off by less than 2⁻¹³ of a cell where the float is finer than that;
    // beyond 2³⁴, where the floats are 2¹¹ apart, only an equal coordinate
    // is close, and it falls in the same cell.
    const double ux = double(p.x) * kCellsPerUnit + 0.5, uy = double(p.y) * kCellsPerUnit + 0.5;
    cx = FloorToInt64(ux);
    cy = FloorToInt64(uy);
    const double fx = ux - double(cx), fy = uy - double(cy);
    sides = uint32_t(fx < kCellBorder) | uint32_t(fx > 1.0 - kCellBorder) << 1 | uint32_t(fy < kCellBorder) << 2 |
            uint32_t(fy > 1.0 - kCellBorder) << 3;
}

// The tessellated vertices by grid cell: an open-addressed table of cells,
// each heading a list of the vertex indices in it, with room for the
// vertices it is made for (at most half its slots are used, so it never
// grows). The heads are apart from the cells' coordinates, which are read
// only where a head is set, so that clearing the table clears only the
// heads; all of it lives in one block.
class CellTable
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit CellTable(uint32_t vertices)
    {
        m_Capacity = 16;
        while (m_Capacity < vertices * 2)
            m_Capacity *= 2;
        // The coordinates, then the heads and the lists, two to a word.
        m_Block.resize_uninitialized(2 * m_Capacity + (m_Capacity + vertices + 1) / 2);
        m_Cells = reinterpret_cast<Cell*>(m_Block.data());
        m_Heads = reinterpret_cast<uint32_t*>(m_Block.data() + 2 * m_Capacity);
        m_Next = m_Heads + m_Capacity;
        std::memset(m_Heads, 0xFF, sizeof(uint32_t) * m_Capacity);
    }
    // The slot of the cell, or the empty slot where it would go (valid until
    // the next Add).
    uint32_t Find(int64_t cx, int64_t cy) const
    {
        const uint32_t mask = m_Capacity - 1;
        uint64_t hash = uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy) * 0xC2B2AE3D27D4EB4Full;
        hash ^= hash >> 29;
        for (uint32_t slot = uint32_t(hash) & mask;; slot = (slot + 1) & mask)
            if (m_Heads[slot] == kNone || (m_Cells[slot].x == cx && m_Cells[slot].y == cy))
                return slot;
    }
    uint32_t Head(uint32_t slot) const { return m_Heads[slot]; }
    uint32_t First(int64_t cx, int64_t cy) const { return m_Heads[Find(cx, cy)]; }
    uint32_t Next(uint32_t vertex) const { return m_Next[vertex]; }
    // Adds vertex `vertex`, which is the number of vertices added so far
    // (fewer than the table is made for), to the cell Find gave `slot` for.
    void Add(int64_t cx, int64_t cy, uint32_t slot, uint32_t vertex)
    {
        if (m_Heads[slot] == kNone)
            m_Cells[slot] = {cx, cy};
        m_Next[vertex] = m_Heads[slot];
        m_Heads[slot] = vertex;
    }

private:
    struct Cell
    {
        int64_t x, y;
    };

    dynamic_array<uint64_t> m_Block;
    uint32_t m_Capacity = 0;
    Cell* m_Cells = nullptr;
    uint32_t* m_Heads = nullptr;
    uint32_t* m_Next = nullptr;
};
} // namespace

void SpriteOutlineGenerator::TessellateSpriteOutline(dynamic_array<Vector2f>& outVertices,
                                                     dynamic_array<uint16_t>& outIndices, bool round) const
{
    outVertices.clear();
    outIndices.clear();
    if (m_Outlines.size() == 0)
        return;
    const TessellatorHooks& hooks = GetTessellatorHooks();
    void* tess = hooks.create();
    if (tess == nullptr)
        return;
    // One buffer of positions serves every outline; its x, y pairs are the
    // contour's floats.
    static_assert(sizeof(Vector2f) == 2 * sizeof(float), "positions are handed over as float pairs");
    dynamic_array<Vector2f> points;
    for (const SpriteOutline& outline : m_Outlines)
    {
        CollinearFreePositions(outline, points);
        if (points.size() == 0)
            continue;
        hooks.addContour(tess, &points.data()->x, int32_t(points.size()));
    }
    if (hooks.tessellate(tess))
    {
        int32_t vertexCount = 0, triangleCount = 0;
        const float* vertices = hooks.vertices(tess, vertexCount);
        const int32_t* elements = hooks.elements(tess, triangleCount);
        // Vertices within 0.00001 of each other in x and y are one; the
        // lowest index among the candidates is the first. The candidates
        // come from the cells of LocateCell: two vertices that close (less
        // than 0.00002, 0.00128 of a cell, apart) lie in one cell, or in
        // neighbouring cells when one of them is within kCellBorder of the
        // border between them, so only the neighbours on such a side are
        // looked in as well.
        // A tessellator vertex met again maps to the vertex it did the first
        // time: the vertices added since have higher indices.
        const uint32_t sourceCount = uint32_t(std::max(vertexCount, 0));
        const uint32_t elementCount = uint32_t(std::max(triangleCount, 0)) * 3;
        CellTable cells(sourceCount);
        // First the tessellator vertices in the order they are first met
        // (found from the element where each is first: the elements walked
        // backwards leave it), then each of them merged in that order, then
        // the indices: no step waits on the one before. A source is valid
        // below the vertex count (a negative one wraps past it).
        // `order` has room for every element written at the next place,
        // which only a first meeting keeps: one past the sources.
        dynamic_array<uint32_t> scratch;
        scratch.resize_uninitialized(2 * sourceCount + 1);
        uint32_t* merged = scratch.data();
        uint32_t* order = merged + sourceCount;
        for (uint32_t e = elementCount; e-- > 0;)
        {
            const uint32_t source = uint32_t(elements[e]);
            if (source < sourceCount)
                merged[source] = e;
        }
        uint32_t metCount = 0;
        for (uint32_t e = 0; e < elementCount; ++e)
        {
            const uint32_t source = uint32_t(elements[e]);
            if (source >= sourceCount)
                continue;
            order[metCount] = source;
            metCount += uint32_t(merged[source] == e);
        }
        // The cells of the met vertices, found apart from the merging so
        // that one vertex's finding need not wait on the one before.
        struct Located
        {
            int64_t x, y;
            uint32_t sides;
        };
        dynamic_array<Located> located;
        located.resize_uninitialized(metCount);
        for (uint32_t i = 0; i < metCount; ++i)
        {
            const uint32_t source = order[i];
            LocateCell(Vector2f(vertices[source * 2], vertices[source * 2 + 1]), located[i].x, located[i].y,
                       located[i].sides);
        }
        // Written through plain pointers, sized to the most they can take
        // and cut to what they got.
        outVertices.resize_uninitialized(std::min(sourceCount, kMaxTessellatedVertices));
        Vector2f* vertexOut = outVertices.data();
        uint32_t vertexTotal = 0;
        bool full = false;
        for (uint32_t i = 0; i < metCount; ++i)
        {
            const uint32_t source = order[i];
            const Vector2f p(vertices[source * 2], vertices[source * 2 + 1]);
            const int64_t cx = located[i].x, cy = located[i].y;
            const uint32_t sides = located[i].sides;
            uint32_t found = vertexTotal;
            auto lookIn = [&](uint32_t k)
            {
                for (; k != CellTable::kNone; k = cells.Next(k))
                {
                    const Vector2f& v = vertexOut[k];
                    if (k < found && std::fabs(v.x - p.x) <= 0.00001f && std::fabs(v.y - p.y) <= 0.00001f)
                        found = k;
                }
            };
            const uint32_t slot = cells.Find(cx, cy);
            lookIn(cells.Head(slot));
            // The neighbouring columns and rows to look in besides the
            // cell's own.
            if (sides != 0)
            {
                const int64_t x0 = sides & 1u ? -1 : 0, x1 = sides & 2u ? 1 : 0;
                const int64_t y0 = sides & 4u ? -1 : 0, y1 = sides & 8u ? 1 : 0;
                for (int64_t dy = y0; dy <= y1; ++dy)
                    for (int64_t dx = x0; dx <= x1; ++dx)
                        if (dx != 0 || dy != 0)
                            lookIn(cells.First(cx + dx, cy + dy));
            }
            if (found == vertexTotal)
            {
                if (found == kMaxTessellatedVertices)
                {
                    full = true;
                    break;
                }
                cells.Add(cx, cy, slot, found);
                vertexOut[vertexTotal++] = p;
            }
            merged[source] = found;
        }
        outIndices.resize_uninitialized(elementCount);
        uint16_t* indexOut = outIndices.data();
        uint32_t indexTotal = 0;
        if (full)
        {
            ORVEX_ERROR("Sprite outline tessellation needs more than %u vertices; the mesh is left empty.",
                        kMaxTessellatedVertices);
            vertexTotal = 0;
        }
        else
            for (uint32_t e = 0; e < elementCount; ++e)
            {
                const uint32_t source = uint32_t(elements[e]);
                if (source < sourceCount)
                    indexOut[indexTotal++] = uint16_t(merged[source]);
            }
        outVertices.resize_uninitialized(vertexTotal);
        outIndices.resize_uninitialized(indexTotal - indexTotal % 3);
    }
    hooks.destroy(tess);
    if (round)
        for (Vector2f& v : outVertices)
            RoundHalfUp(&v.x);
}

namespace
{
// The largest square whose (correctly rounded, so never decreasing) square
// root is at most 0.0001: a distance is above 0.0001 exactly when its
// square is above this.
float CollinearSquareLimit()
{
    constexpr float kTolerance = 0.0001f;
    float limit = kTolerance * kTolerance;
    while (std::sqrt(limit) > kTolerance)
        limit = std::nextafter(limit, 0.0f);
    while (std::sqrt(std::nextafter(limit, 1.0f)) <= kTolerance)
        limit = std::nextafter(limit, 1.0f);
    return limit;
}

// Whether each of the points 0 to 3 stands more than 0.0001 off the segment
// joining the point before it and the point after it (p[−1] to p[4] are
// read), as bits 0 to 3: SquaredDistanceToSegment four at a time, lane by
// lane with the same operations.
uint32_t OffSegment4(const Vector2f* p, float limit)
{
    auto load = [](const Vector2f* q, __m128& x, __m128& y)
    {
        const __m128 low = _mm_loadu_ps(&q[0].x), high = _mm_loadu_ps(&q[2].x);
        x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    };
    __m128 px, py, ax, ay, bx, by;
    load(p, px, py);
    load(p - 1, ax, ay);
    load(p + 1, bx, by);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 abx = _mm_sub_ps(bx, ax), aby = _mm_sub_ps(by, ay);
    const __m128 lengthSq = _mm_add_ps(_mm_mul_ps(abx, abx), _mm_mul_ps(aby, aby));
    const __m128 dot = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, ax), abx), _mm_mul_ps(_mm_sub_ps(py, ay), aby));
    __m128 t = _mm_and_ps(_mm_div_ps(dot, lengthSq), _mm_cmpgt_ps(lengthSq, zero));
    t = _mm_andnot_ps(_mm_cmplt_ps(t, zero), t);
    const __m128 above = _mm_cmplt_ps(one, t);
    t = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, t));
    const __m128 ox = _mm_sub_ps(px, _mm_add_ps(ax, _mm_mul_ps(abx, t)));
    const __m128 oy = _mm_sub_ps(py, _mm_add_ps(ay, _mm_mul_ps(aby, t)));
    const __m128 square = _mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy));
    return uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(square, _mm_set1_ps(limit))));
}
} // namespace

void RemoveCollinearPoints(dynamic_array<Vector2f>& points)
{
    static const float kLimit = CollinearSquareLimit();
    auto off = [](const Vector2f& p, const Vector2f& a, const Vector2f& b)
    { return SquaredDistanceToSegment(p, a, b) > kLimit; };
    // Each interior point is checked against the last one kept before it and
    // the next one, as erasing them one by one would: the kept points are
    // gathered at the front in one pass. Four points at a time are checked
    // against the points beside them; that answer holds for a point when the
    // one before it was kept (which leaves it in place, or copied to the
    // front, so the four read it as it was).
    const uint32_t n = points.size();
    if (n < 3)
        return;
    Vector2f* p = points.data();
    uint32_t kept = 1;
    bool previousKept = true;
    for (uint32_t i = 1; i + 1 < n;)
    {
        const bool four = i + 4 < n;
        const uint32_t bits = four ? OffSegment4(p + i, kLimit) : 0;
        const uint32_t end = four ? i + 4 : i + 1;
        for (uint32_t k = 0; i < end; ++i, ++k)
        {
            const bool keep = four && previousKept ? (bits >> k & 1u) != 0 : off(p[i], p[kept - 1], p[i + 1]);
            if (keep)
                p[kept++] = p[i];
            previousKept = keep;
        }
    }
    p[kept++] = p[n - 1];
    // Then the ends: the first point against the last and the second, while
    // three remain, then the last against the one before it and the first.
    uint32_t first = 0;
    while (kept - first >= 3 && !off(p[first], p[kept - 1], p[first + 1]))
        ++first;
    while (kept - first >= 3 && !off(p[kept - 1], p[kept - 2], p[first]))
        --kept;
    if (first > 0)
        std::memmove(p, p + first, sizeof(Vector2f) * (kept - first));
    points.resize_uninitialized(kept - first);
}
