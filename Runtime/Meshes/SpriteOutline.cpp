#include "Runtime/Meshes/SpriteOutline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <tuple>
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

Vector2f Position(const OutlinePoint& point)
{
    return Vector2f(point.x, point.y);
}

Vector2f NormalOf(const OutlinePoint& point)
{
    return Vector2f(point.normalX, point.normalY);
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

// The direction code of an edge, plus one, by 3·sx + sy + 4, sx and sy
// being the signs (−1, 0 or 1) of −dx and −dy of its offset: the codes 2, 1
// and 0 for sx = −1 and sy = −1, 0 and 1, then 3, none (0 here) and 7 for
// sx = 0, and 4, 5 and 6 for sx = 1.
constexpr uint8_t kDirectionCodesPlusOne[9] = {3, 2, 1, 4, 0, 8, 5, 6, 7};
// floor(v + 0.5) of every lane, without branches. Below 2²³ the truncated
// sum, less one where it came out above the sum, is the floor (the sum of a
// float and 0.5 is never −0); from there on, and for infinities and
// not-numbers, the sum is its own floor.
inline __m128 RoundHalfUp4(__m128 v)
{
    const __m128 sum = _mm_add_ps(v, _mm_set1_ps(0.5f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(sum));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, sum), _mm_set1_ps(1.0f)));
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sum), _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, sum));
}

// RoundHalfUp4 of both coordinates of a point at `xy`.
inline void RoundHalfUp(float* xy)
{
    const __m128 rounded =
        RoundHalfUp4(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(xy))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(xy), _mm_castps_si128(rounded));
}

// RoundHalfUp of two points at once, their positions at a and b.
inline void RoundHalfUpTwo(float* a, float* b)
{
    const __m128 both = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                     reinterpret_cast<const __m64*>(b));
    const __m128 rounded = RoundHalfUp4(both);
    _mm_storel_pi(reinterpret_cast<__m64*>(a), rounded);
    _mm_storeh_pi(reinterpret_cast<__m64*>(b), rounded);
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
    m_Bits.resize_initialized(WordCount(m_Width, m_Height));
}

uint32_t OutlineGrid::WordCount(int32_t width, int32_t height)
{
    return uint32_t(size_t(std::max(width, 0) / 64 + 1) * (size_t(std::max(height, 0)) + 2) + 2);
}

void OutlineGrid::Set(int32_t x, int32_t y, bool value)
{
    uint64_t& word = Row(y)[uint32_t(x) >> 6];
    const uint64_t bit = uint64_t(1) << (x & 63);
    word = value ? word | bit : word & ~bit;
}

namespace
{
// Each bit becomes the parity of the bits at and below it.
inline uint64_t PrefixParity(uint64_t p)
{
    p ^= p << 1;
    p ^= p << 2;
    p ^= p << 4;
    p ^= p << 8;
    p ^= p << 16;
    p ^= p << 32;
    return p;
}

// One word of OutlineGrid::ToggleAndClear from its edges' prefix parity;
// `carry` holds the parity of the row so far as all bits.
inline void ToggleAndClearWord(uint64_t& word, uint64_t cleared, uint64_t parity, uint64_t& carry)
{
    const uint64_t p = parity ^ carry;
    carry = uint64_t(int64_t(p) >> 63);
    word = (word ^ p) & ~cleared;
}

// The bit OutlineGrid::ToggleAndClear adds at its closing column to the
// edges of the words fromWord to toWord of a row: closeBit when they hold
// an odd number of set bits, else none.
inline uint64_t ClosingEdge(const uint64_t* edgeRow, uint32_t fromWord, uint32_t toWord, uint64_t closeBit)
{
    uint64_t all = 0;
    for (uint32_t w = fromWord; w <= toWord; ++w)
        all ^= edgeRow[w];
    return (std::popcount(all) & 1) != 0 ? closeBit : 0;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool CpuHasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul");
    return has;
}

// The rows of OutlineGrid::ToggleAndClear with the prefix parity as a
// carry-less product by all ones, clearing the edge and cell words as it
// reads them.
__attribute__((target("pclmul"))) void ToggleAndClearCarryless(uint64_t* row, uint64_t* edgeRow, uint64_t* cellRow,
                                                               size_t rowWords, int32_t rows, uint32_t fromWord,
                                                               uint32_t toWord, uint32_t closeWord, uint64_t closeBit)
{
    const __m128i ones = _mm_set1_epi64x(-1);
    for (int32_t y = 0; y < rows; ++y, row += rowWords, edgeRow += rowWords, cellRow += rowWords)
    {
        edgeRow[closeWord] ^= ClosingEdge(edgeRow, fromWord, toWord, closeBit);
        uint64_t carry = 0;
        for (uint32_t w = fromWord; w <= toWord; ++w)
        {
            const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(int64_t(edgeRow[w])), ones, 0);
            ToggleAndClearWord(row[w], cellRow[w], uint64_t(_mm_cvtsi128_si64(product)), carry);
            edgeRow[w] = 0;
            cellRow[w] = 0;
        }
    }
}

// For the four words of a 256-bit toggle, by the parities of the words'
// edges (bit k for word k): each word's carry from the words below it, and
// the parity of all four, as all bits of each word.
struct ToggleLaneCarries
{
    alignas(32) uint64_t below[16][4];
    alignas(32) uint64_t all[16][4];

    constexpr ToggleLaneCarries() : below(), all()
    {
        for (uint32_t parities = 0; parities < 16; ++parities)
            for (uint32_t k = 0; k < 4; ++k)
            {
                below[parities][k] = (std::popcount(parities & ((1u << k) - 1)) & 1) != 0 ? ~uint64_t(0) : 0;
                all[parities][k] = (std::popcount(parities) & 1) != 0 ? ~uint64_t(0) : 0;
            }
    }
};
constexpr ToggleLaneCarries kToggleLaneCarries;

bool CpuHasWideCarrylessMultiply()
{
    static const bool has = CpuHasWideVectors() && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

// The rows of OutlineGrid::ToggleAndClear, each as the four words from
// fromWord, clearing the edge and cell words as it reads them; `closing`
// holds, for those words, the bits at and right of the closing column.
// Every row's edges and cells lie in fromWord to fromWord + 3, so the
// parity carried into a row is none, and the words past them hold no edges
// or cells (rowWords >= 4: they are the row's own, or the next row's words
// left of fromWord): with the closing edge the row's edges have an even
// parity, which leaves those words as they were. Rows are four or more
// words apart, so no row is read after a store that only partly covers it.
// The last row's four words may pass its last word by up to three, which
// stay inside the grid (the clear row after it). The words' prefix parity
// comes from carry-less products by all ones where the processor has the
// 256-bit ones (`carryless`), else from six shifts.
__attribute__((target("avx2,vpclmulqdq"))) void ToggleAndClearRowsWide(uint64_t* row, uint64_t* edgeRow,
                                                                       uint64_t* cellRow, size_t rowWords,
                                                                       int32_t rows, const uint64_t* closing,
                                                                       bool carryless)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi64x(-1);
    // By the words' parities: each word's carry from the words below it,
    // and for an odd row, which closes at the closing column, every bit from
    // there on flipped.
    const __m256i closingBits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(closing));
    alignas(32) uint64_t carries[16][4];
    for (uint32_t parities = 0; parities < 16; ++parities)
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(carries[parities]),
            _mm256_xor_si256(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kToggleLaneCarries.below[parities])),
                _mm256_and_si256(closingBits, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                  kToggleLaneCarries.all[parities])))));
    for (int32_t y = 0; y < rows; ++y, row += rowWords, edgeRow += rowWords, cellRow += rowWords)
    {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(edgeRow));
        const __m256i cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellRow));
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(edgeRow), zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellRow), zero);
        if (carryless)
            p = _mm256_unpacklo_epi64(_mm256_clmulepi64_epi128(p, ones, 0x00), _mm256_clmulepi64_epi128(p, ones, 0x01));
        else
        {
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 1));
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 2));
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 4));
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 8));
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 16));
            p = _mm256_xor_si256(p, _mm256_slli_epi64(p, 32));
        }
        // Each word's parity is its top bit.
        const uint32_t parities = uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(p)));
        p = _mm256_xor_si256(p, _mm256_load_si256(reinterpret_cast<const __m256i*>(carries[parities])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_andnot_si256(cells, _mm256_xor_si256(bits, p)));
    }
}
#endif
} // namespace

void OutlineGrid::ToggleAndClear(OutlineGrid& edges, OutlineGrid& cleared, int32_t fromY, int32_t toY, int32_t fromX,
                                 int32_t toX, int32_t closeX)
{
    if (fromY > toY || fromX > toX)
        return;
    const uint32_t fromWord = uint32_t(fromX) >> 6, toWord = uint32_t(toX) >> 6;
    const uint32_t closeWord = uint32_t(closeX) >> 6;
    const uint64_t closeBit = uint64_t(1) << (closeX & 63);
    const int32_t rows = toY - fromY + 1;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (m_Stride >= 4 && toWord - fromWord < 4 && CpuHasWideVectors())
    {
        uint64_t closing[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t w = fromWord + k;
            closing[k] = w < closeWord ? 0 : w == closeWord ? ~(closeBit - 1) : ~uint64_t(0);
        }
        ToggleAndClearRowsWide(Row(fromY) + fromWord, edges.Row(fromY) + fromWord, cleared.Row(fromY) + fromWord,
                               m_Stride, rows, closing, CpuHasWideCarrylessMultiply());
        return;
    }
    if (CpuHasCarrylessMultiply())
    {
        ToggleAndClearCarryless(Row(fromY), edges.Row(fromY), cleared.Row(fromY), m_Stride, rows, fromWord, toWord,
                                closeWord, closeBit);
        return;
    }
#endif
    for (int32_t y = fromY; y <= toY; ++y)
    {
        uint64_t* row = Row(y);
        uint64_t* edgeRow = edges.Row(y);
        uint64_t* cellRow = cleared.Row(y);
        edgeRow[closeWord] ^= ClosingEdge(edgeRow, fromWord, toWord, closeBit);
        uint64_t carry = 0;
        for (uint32_t w = fromWord; w <= toWord; ++w)
        {
            ToggleAndClearWord(row[w], cellRow[w], PrefixParity(edgeRow[w]), carry);
            edgeRow[w] = 0;
            cellRow[w] = 0;
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace
{
// The first of the words from `word` to `end` in a run of sixteen not all
// clear, or where fewer than sixteen are left.
__attribute__((target("avx2"))) const uint64_t* SkipClearWordsWide(const uint64_t* word, const uint64_t* end)
{
    for (; end - word >= 16; word += 16)
    {
        const __m256i* v = reinterpret_cast<const __m256i*>(word);
        const __m256i bits = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                                             _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3)));
        if (!_mm256_testz_si256(bits, bits))
            break;
    }
    return word;
}
} // namespace
#endif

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
    if (y >= m_Height)
        return false;
    // The rows lie one after another and their padding bits are clear: one
    // run of words from (x, y) to the end of the last row, sixteen at a time
    // (with 256-bit vectors), then four at a time.
    const uint64_t* const first = Row(0);
    const uint64_t* word = Row(y) + (uint32_t(x) >> 6);
    const uint64_t* const end = Row(m_Height);
    uint64_t bits = *word & (~uint64_t(0) << (x & 63));
    while (bits == 0)
    {
        ++word;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (CpuHasWideVectors())
            word = SkipClearWordsWide(word, end);
#endif
        while (end - word >= 4 && (word[0] | word[1] | word[2] | word[3]) == 0)
            word += 4;
        if (word == end)
            return false;
        bits = *word;
    }
    const size_t index = size_t(word - first);
    y = int32_t(index / m_Stride);
    x = int32_t((index % m_Stride) * 64 + uint32_t(__builtin_ctzll(bits)));
    return true;
}

bool OutlineGrid::RowIsClear(int32_t y) const
{
    const uint64_t* row = Row(y);
    uint64_t bits = 0;
    for (uint32_t w = 0; w < m_Stride; ++w)
        bits |= row[w];
    return bits == 0;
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
    m_Bits.resize_uninitialized(WordCount(m_Width, m_Height));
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
// The corner sweep of BuildCornersFromAlpha: the cell rows are scanned into a
// ring of kCornerRing scratch rows, kScanAhead rows ahead of the corner row
// that first reads them (words read from a row just written would wait for
// its stores to land), and every corner row is made from the four cell rows
// around it, its words going straight into both grids.
constexpr uint32_t kCornerRing = 8;
constexpr int32_t kScanAhead = 3;

struct CornerSweep
{
    const uint8_t* pixels;
    int32_t width, height;
    uint8_t alphaTolerance;
    uint32_t stride;
    uint64_t cornerMask;
    // The ring's rows and a clear row, `span` words apart, each after a
    // clear word (the one before it) and clear past its cells.
    uint64_t* ring;
    const uint64_t* clear;
    uint32_t span;
    uint64_t* out;
    uint64_t* outTwin;
    // Two more grids of the same size to clear row by row alongside, or null.
    uint64_t* cleared;
    uint64_t* clearedTwin;
};

// The cell rows y − 2 to y + 1 around corner row y (the clear row outside
// the cells), and its words in both grids.
struct CornerRow
{
    const uint64_t* below2;
    const uint64_t* below;
    const uint64_t* here;
    const uint64_t* above;
    uint64_t* row;
    uint64_t* rowTwin;
};

// Corner x of row y is set where one of the cells x − 1 and x of rows y − 1
// and y is set, in the cells grown by one step when kGrow. With a the union
// of cell rows y − 1 and y and d that of rows y − 2 to y + 1, whole rows as
// numbers (bit x cell x), that is a | a << 1 without growth; grown, a cell of
// row y − 1 or y reaches the corners x − 1 to x + 2 (one step sideways, then
// one of the two corners of its grown neighbour) and one of rows y − 2 or
// y + 1 the corners x and x + 1 (one step up or down), so the row is
// a >> 1 | a << 2 | d | d << 1. A word's shifted-in bits come from the words
// before and after it, read from memory (the word before a row's first is
// clear, and its top two bits are padding; what the word after its last
// brings in lands on padding, cleared with the last word's mask).
//
// When the width is a multiple of 64 the last corner word holds only the
// corner past the last cell, bit 0, from the top bits of the words before:
// a's bit 62 and d's bit 63 (a's bit 63 without growth); the rows then make
// the words before it and take that one from them.
//
// Words w and w + 1, with their a and d (a alone without growth) for that
// last word.
template<bool kGrow>
__attribute__((always_inline)) inline __m128i CornerPairWords(const CornerRow& r, uint32_t w, __m128i& last)
{
    auto load = [](const uint64_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); };
    const __m128i a = _mm_or_si128(load(r.below + w), load(r.here + w));
    const __m128i aBefore = _mm_or_si128(load(r.below + w - 1), load(r.here + w - 1));
    if (!kGrow)
    {
        last = _mm_srli_epi64(a, 63);
        return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi64(a, 1)), _mm_srli_epi64(aBefore, 63));
    }
    const __m128i aAfter = _mm_or_si128(load(r.below + w + 1), load(r.here + w + 1));
    const __m128i d = _mm_or_si128(a, _mm_or_si128(load(r.below2 + w), load(r.above + w)));
    const __m128i dBefore = _mm_or_si128(aBefore, _mm_or_si128(load(r.below2 + w - 1), load(r.above + w - 1)));
    last = _mm_and_si128(_mm_or_si128(_mm_srli_epi64(a, 62), _mm_srli_epi64(d, 63)), _mm_set1_epi64x(1));
    const __m128i aRight = _mm_or_si128(_mm_srli_epi64(a, 1), _mm_slli_epi64(aAfter, 63));
    const __m128i aLeft = _mm_or_si128(_mm_slli_epi64(a, 2), _mm_srli_epi64(aBefore, 62));
    const __m128i dLeft = _mm_or_si128(_mm_slli_epi64(d, 1), _mm_srli_epi64(dBefore, 63));
    return _mm_or_si128(_mm_or_si128(aRight, aLeft), _mm_or_si128(d, dLeft));
}

// How a corner row's words are made: `full` of them from the rows (the
// stride, or one fewer when the last is taken from the words before), and
// the mask of the last made word.
struct CornerWords
{
    uint32_t stride;
    uint32_t full;
    uint64_t lastMask;

    CornerWords(uint32_t rowStride, uint64_t cornerMask, bool lastFromBefore)
        : stride(rowStride), full(lastFromBefore ? rowStride - 1 : rowStride),
          lastMask(lastFromBefore ? ~uint64_t(0) : cornerMask)
    {
    }
};

// A corner row two words at a time, the last pair at the last two made
// words (again over the word before when there is an odd number) with the
// padding cleared; a row of one word writes a clear word past it (the next
// row's first, written again after, or the first of the clear row after the
// last).
template<bool kGrow>
struct CornerPairs
{
    CornerWords words;
    __m128i lastMask;

    CornerPairs(uint32_t stride, uint64_t cornerMask, bool evenWidth)
        : words(stride, cornerMask, evenWidth && stride >= 3),
          lastMask(words.full == 1 ? _mm_set_epi64x(0, int64_t(words.lastMask))
                                   : _mm_set_epi64x(int64_t(words.lastMask), -1))
    {
    }

    __attribute__((always_inline)) inline void operator()(const CornerRow& r) const
    {
        auto store = [&](uint32_t w, __m128i value)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r.row + w), value);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r.rowTwin + w), value);
        };
        const uint32_t full = words.full;
        __m128i last;
        uint32_t w = 0;
        for (; w + 2 < full; w += 2)
            store(w, CornerPairWords<kGrow>(r, w, last));
        w = full >= 2 ? full - 2 : 0;
        store(w, _mm_and_si128(CornerPairWords<kGrow>(r, w, last), lastMask));
        if (full != words.stride)
        {
            last = _mm_unpackhi_epi64(last, last);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r.row + full), last);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r.rowTwin + full), last);
        }
    }
};

// The sweep with a row scan taking a row's pixels and the words to write.
template<class Scan, class Corners>
__attribute__((always_inline)) inline void SweepCorners(const CornerSweep& sweep, Scan scan, Corners corners)
{
    const int32_t height = sweep.height;
    const uint32_t stride = sweep.stride;
    const uint64_t* const clear = sweep.clear;
    uint64_t* ring[kCornerRing];
    for (uint32_t k = 0; k < kCornerRing; ++k)
        ring[k] = sweep.ring + size_t(k) * sweep.span;
    auto ringRow = [&](int32_t y) { return ring[uint32_t(y) % kCornerRing]; };
    const size_t rowBytes = size_t(sweep.width) * 4;
    auto scanRow = [&](int32_t y) { scan(sweep.pixels + size_t(y) * rowBytes, ringRow(y)); };
    // The clear word and the clear row before the first.
    for (uint32_t w = 0; w <= stride; ++w)
        sweep.out[w] = sweep.outTwin[w] = 0;
    for (int32_t y = 0; y < height && y < kScanAhead; ++y)
        scanRow(y);
    CornerRow r;
    r.below2 = clear;
    r.below = clear;
    r.here = ringRow(0);
    r.above = height > 1 ? ringRow(1) : clear;
    r.row = sweep.out + 1 + stride;
    r.rowTwin = sweep.outTwin + 1 + stride;
    for (int32_t y = 0; y <= height; ++y)
    {
        if (y + kScanAhead < height)
            scanRow(y + kScanAhead);
        // The corner row between cell rows y − 1 and y.
        corners(r);
        if (sweep.cleared != nullptr)
        {
            // Pairs of clear words over the row, the last one past it on an
            // odd stride (onto the next row, or the clear row after the last).
            const size_t at = size_t(r.row - sweep.out);
            for (uint32_t w = 0; w < stride; w += 2)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sweep.cleared + at + w), _mm_setzero_si128());
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sweep.clearedTwin + at + w), _mm_setzero_si128());
            }
        }
        r.below2 = r.below;
        r.below = r.here;
        r.here = r.above;
        r.above = y + 2 < height ? ringRow(y + 2) : clear;
        r.row += stride;
        r.rowTwin += stride;
    }
}

template<bool kGrow>
void SweepCornersNarrow(const CornerSweep& sweep)
{
    const int32_t width = sweep.width;
    const uint8_t alphaTolerance = sweep.alphaTolerance;
    SweepCorners(
        sweep, [&](const uint8_t* rowPixels, uint64_t* row) { AlphaRowEnd(rowPixels, width, alphaTolerance, 0, 0, row); },
        CornerPairs<kGrow>(sweep.stride, sweep.cornerMask, width % 64 == 0));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// A corner row four words at a time on processors with wide registers, the
// last four at the last four made words (again over words before unless
// there is a multiple of four); rows of fewer words go by pairs. Each word is
// the same function of the rows as in the pairs.
template<bool kGrow>
struct CornerQuads
{
    // The mask of the last four words, and the pairs for short rows.
    uint64_t lastMask[4];
    CornerWords words;
    CornerPairs<kGrow> pairs;

    CornerQuads(uint32_t stride, uint64_t cornerMask, bool evenWidth)
        : words(stride, cornerMask, evenWidth && stride >= 5), pairs(stride, cornerMask, evenWidth)
    {
        lastMask[0] = lastMask[1] = lastMask[2] = ~uint64_t(0);
        lastMask[3] = words.lastMask;
    }

    __attribute__((target("avx2"))) void operator()(const CornerRow& r) const
    {
        const uint32_t full = words.full;
        if (full < 4)
        {
            pairs(r);
            return;
        }
        __m256i last;
        uint32_t w = 0;
        for (; w + 4 < full; w += 4)
            Store(r, w, Words(r, w, last));
        w = full - 4;
        Store(r, w, _mm256_and_si256(Words(r, w, last), Load(lastMask)));
        if (full != words.stride)
        {
            const __m128i top = _mm256_extracti128_si256(last, 1);
            const __m128i word = _mm_unpackhi_epi64(top, top);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r.row + full), word);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(r.rowTwin + full), word);
        }
    }

    // Words w to w + 3, as CornerPairWords.
    __attribute__((target("avx2"), always_inline)) static inline __m256i Words(const CornerRow& r, uint32_t w,
                                                                               __m256i& last)
    {
        const __m256i a = _mm256_or_si256(Load(r.below + w), Load(r.here + w));
        const __m256i aBefore = _mm256_or_si256(Load(r.below + w - 1), Load(r.here + w - 1));
        if (!kGrow)
        {
            last = _mm256_srli_epi64(a, 63);
            return _mm256_or_si256(_mm256_or_si256(a, _mm256_slli_epi64(a, 1)), _mm256_srli_epi64(aBefore, 63));
        }
        const __m256i aAfter = _mm256_or_si256(Load(r.below + w + 1), Load(r.here + w + 1));
        const __m256i d = _mm256_or_si256(a, _mm256_or_si256(Load(r.below2 + w), Load(r.above + w)));
        const __m256i dBefore =
            _mm256_or_si256(aBefore, _mm256_or_si256(Load(r.below2 + w - 1), Load(r.above + w - 1)));
        last = _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(a, 62), _mm256_srli_epi64(d, 63)),
                                _mm256_set1_epi64x(1));
        const __m256i aRight = _mm256_or_si256(_mm256_srli_epi64(a, 1), _mm256_slli_epi64(aAfter, 63));
        const __m256i aLeft = _mm256_or_si256(_mm256_slli_epi64(a, 2), _mm256_srli_epi64(aBefore, 62));
        const __m256i dLeft = _mm256_or_si256(_mm256_slli_epi64(d, 1), _mm256_srli_epi64(dBefore, 63));
        return _mm256_or_si256(_mm256_or_si256(aRight, aLeft), _mm256_or_si256(d, dLeft));
    }

    __attribute__((target("avx2"), always_inline)) static inline __m256i Load(const uint64_t* words)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    }
    __attribute__((target("avx2"), always_inline)) static inline void Store(const CornerRow& r, uint32_t w,
                                                                             __m256i value)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.row + w), value);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.rowTwin + w), value);
    }
};

// The row scan of the wide sweep: WideAlphaScan with its bias made once.
template<bool kSubtract>
struct WideSweepScan
{
    int32_t width;
    uint8_t alphaTolerance;
    __m256i bias;

    __attribute__((target("avx2"))) void operator()(const uint8_t* rowPixels, uint64_t* row) const
    {
        const uint8_t* pixels = rowPixels;
        uint64_t* word = row;
        int32_t n = width >> 6;
        for (; n >= 2; n -= 2, pixels += 512, word += 2)
        {
            word[0] = uint64_t(AlphaMask32<kSubtract>(pixels, bias)) |
                      uint64_t(AlphaMask32<kSubtract>(pixels + 128, bias)) << 32;
            word[1] = uint64_t(AlphaMask32<kSubtract>(pixels + 256, bias)) |
                      uint64_t(AlphaMask32<kSubtract>(pixels + 384, bias)) << 32;
        }
        if (n != 0)
        {
            *word++ = uint64_t(AlphaMask32<kSubtract>(pixels, bias)) |
                      uint64_t(AlphaMask32<kSubtract>(pixels + 128, bias)) << 32;
            pixels += 256;
        }
        int32_t x = width & ~63;
        if (x == width)
        {
            *word = 0;
            return;
        }
        uint64_t last = 0;
        if (x + 32 <= width)
        {
            last = AlphaMask32<kSubtract>(pixels, bias);
            x += 32;
        }
        AlphaRowEnd(rowPixels, width, alphaTolerance, x, last, row);
    }
};

// The same with the wide scan and corner rows, compiled for the wide
// registers with every call inline, the scan's included.
template<bool kGrow>
__attribute__((target("avx2"), flatten)) void SweepCornersWide(const CornerSweep& sweep)
{
    const uint8_t tolerance = sweep.alphaTolerance;
    const CornerQuads<kGrow> quads(sweep.stride, sweep.cornerMask, sweep.width % 64 == 0);
    if (tolerance > 127)
        SweepCorners(sweep, WideSweepScan<true>{sweep.width, tolerance, _mm256_set1_epi8(char(tolerance - 127))},
                     quads);
    else
        SweepCorners(sweep, WideSweepScan<false>{sweep.width, tolerance, _mm256_set1_epi8(char(127 - tolerance))},
                     quads);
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
                                        int32_t extrude, OutlineGrid& twin, OutlineGrid* cleared, OutlineGrid* clearedTwin)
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
        if (cleared != nullptr)
        {
            cleared->Resize(m_Width, m_Height);
            clearedTwin->Resize(m_Width, m_Height);
        }
        return;
    }
    // No growth or one step of it: a single sweep over the pixel rows. Each
    // cell row is scanned once into a ring of rows, and each corner row made
    // from the cell rows around it (see CornerPairWords) goes straight into
    // both grids. One step of Dilate is exactly the growth with the padding
    // cleared (a grid of at least one cell is never filled whole by an
    // extrude of 1); the sweep never grows a cell into the padding: a cell
    // past the last only ever reaches corners its neighbour inside already
    // sets, and the corners past the last are cleared.
    Reshape(width + 1, height + 1);
    twin.Reshape(width + 1, height + 1);
    if (cleared != nullptr)
    {
        cleared->Reshape(width + 1, height + 1);
        clearedTwin->Reshape(width + 1, height + 1);
    }
    const uint32_t stride = m_Stride;
    // Scratch rows of stride + 4 words after a clear word, clear past their
    // cells (the cell rows have stride or stride − 1 words; the words are
    // read from the one before each row's first to the one after its last):
    // the ring, then the clear row.
    const uint32_t span = stride + 4;
    const uint32_t scratchWords = 1 + (kCornerRing + 1) * span;
    uint64_t local[1 + (kCornerRing + 1) * 20];
    dynamic_array<uint64_t> heap;
    uint64_t* scratch = local;
    if (scratchWords > sizeof(local) / sizeof(local[0]))
    {
        heap.resize_uninitialized(scratchWords);
        scratch = heap.data();
    }
    std::memset(scratch, 0, sizeof(uint64_t) * scratchWords);
    const CornerSweep sweep = {pixels,
                               width,
                               height,
                               alphaTolerance,
                               stride,
                               m_Width % 64 == 0 ? 0 : BitRange(0, m_Width % 64),
                               scratch + 1,
                               scratch + 1 + kCornerRing * span,
                               span,
                               m_Bits.data(),
                               twin.m_Bits.data(),
                               cleared != nullptr ? cleared->m_Bits.data() : nullptr,
                               cleared != nullptr ? clearedTwin->m_Bits.data() : nullptr};
    const bool grow = extrude == 1;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (AlphaScanIsWide())
        grow ? SweepCornersWide<true>(sweep) : SweepCornersWide<false>(sweep);
    else
#endif
        grow ? SweepCornersNarrow<true>(sweep) : SweepCornersNarrow<false>(sweep);
    uint64_t* out = m_Bits.data();
    uint64_t* outTwin = twin.m_Bits.data();
    // The clear row after the last and the clear word.
    uint64_t* tail = out + 1 + size_t(height + 2) * stride;
    uint64_t* tailTwin = outTwin + 1 + size_t(height + 2) * stride;
    for (uint32_t w = 0; w <= stride; ++w)
        tail[w] = tailTwin[w] = 0;
    if (cleared != nullptr)
    {
        // Their clear word and clear row before the first and the clear row
        // after the last and the clear word (the sweep clears the rows).
        uint64_t* const grids[2] = {cleared->m_Bits.data(), clearedTwin->m_Bits.data()};
        for (uint64_t* grid : grids)
        {
            std::memset(grid, 0, sizeof(uint64_t) * (stride + 1));
            std::memset(grid + (tail - out), 0, sizeof(uint64_t) * (stride + 1));
        }
    }
}

// --- one outline ------------------------------------------------------------

void SpriteOutline::SetBlockSize(int32_t blockWidth, int32_t blockHeight)
{
    width = blockWidth;
    height = blockHeight;
    UpdateBounds();
}

namespace
{
// Grows the box (min x, min y, max x, max y) to hold a point, as the
// bounds take the points in order.
inline void TakeIntoBounds(float* box, float x, float y)
{
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
}

// The outline's bounds from the box of its points, clamped to its block.
void SetClampedBounds(SpriteOutline& outline, const float* box)
{
    outline.minX = std::clamp(box[0], 0.0f, float(outline.width));
    outline.maxX = std::clamp(box[2], 0.0f, float(outline.width));
    outline.minY = std::clamp(box[1], 0.0f, float(outline.height));
    outline.maxY = std::clamp(box[3], 0.0f, float(outline.height));
}
} // namespace

void SpriteOutline::UpdateBounds()
{
    if (points.size() == 0)
    {
        minX = minY = maxX = maxY = 0.0f;
        return;
    }
    float box[4] = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (const OutlinePoint& p : points)
        TakeIntoBounds(box, p.x, p.y);
    SetClampedBounds(*this, box);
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

namespace
{
// Clears entries n + 1 to room − 1 of ex and ey, rows of NormalRows: room
// is (n + 1) rounded up to four, plus 8, so these are 8 to 11 entries, the
// last four starting at or before n + 8, and three stores of four cover them.
inline void ClearEdgeNormalPadding(uint32_t n, uint32_t room, float* ex, float* ey)
{
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(ex + n + 1, zero);
    _mm_storeu_ps(ex + n + 5, zero);
    _mm_storeu_ps(ex + room - 4, zero);
    _mm_storeu_ps(ey + n + 1, zero);
    _mm_storeu_ps(ey + n + 5, zero);
    _mm_storeu_ps(ey + room - 4, zero);
}

// The normals of the n + 1 edges of n >= 1 points, four at a time, from the
// rows px and py of their positions (point k − 1 at k, from the last at 0 to
// the first again at n + 1, clear up to `room`): into ex and ey (room
// entries), entry j holding the normal of the edge ending at point j (the
// last edge's at 0 and n), none past n, so point i lies between entries i
// and i + 1.
void EdgeNormalRows(const float* px, const float* py, uint32_t n, uint32_t room, float* ex, float* ey)
{
    const uint32_t entries = (n + 1 + 3) & ~3u;
    for (uint32_t j = 0; j < entries; j += 4)
    {
        __m128 x = _mm_sub_ps(_mm_loadu_ps(py + j + 1), _mm_loadu_ps(py + j));
        __m128 y = _mm_sub_ps(_mm_loadu_ps(px + j), _mm_loadu_ps(px + j + 1));
        NormalizeOrZero4(x, y);
        _mm_storeu_ps(ex + j, x);
        _mm_storeu_ps(ey + j, y);
    }
    ClearEdgeNormalPadding(n, room, ex, ey);
}

// The vertex normals of points i to i + 3 from the edge normals' rows, as
// ComputeVertexNormal.
inline void VertexNormals4(const float* ex, const float* ey, uint32_t i, __m128& x, __m128& y)
{
    x = _mm_add_ps(_mm_loadu_ps(ex + i), _mm_loadu_ps(ex + i + 1));
    y = _mm_add_ps(_mm_loadu_ps(ey + i), _mm_loadu_ps(ey + i + 1));
    NormalizeOrZero4(x, y);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// NormalizeOrZero4 of eight vectors.
__attribute__((target("avx2"))) inline void NormalizeOrZero8(__m256& x, __m256& y)
{
    const __m256 length = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)));
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), length);
    const __m256 keep = _mm256_cmp_ps(length, _mm256_set1_ps(0.00001f), _CMP_GT_OQ);
    x = _mm256_and_ps(_mm256_mul_ps(x, inverse), keep);
    y = _mm256_and_ps(_mm256_mul_ps(y, inverse), keep);
}

// EdgeNormalRows eight at a time (the rows of NormalRows have room for it).
__attribute__((target("avx2"))) inline void EdgeNormalRows8(const float* px, const float* py, uint32_t n,
                                                            uint32_t room, float* ex, float* ey)
{
    const uint32_t entries = (n + 1 + 7) & ~7u;
    for (uint32_t j = 0; j < entries; j += 8)
    {
        __m256 x = _mm256_sub_ps(_mm256_loadu_ps(py + j + 1), _mm256_loadu_ps(py + j));
        __m256 y = _mm256_sub_ps(_mm256_loadu_ps(px + j), _mm256_loadu_ps(px + j + 1));
        NormalizeOrZero8(x, y);
        _mm256_storeu_ps(ex + j, x);
        _mm256_storeu_ps(ey + j, y);
    }
    ClearEdgeNormalPadding(n, room, ex, ey);
}

// VertexNormals4 of points i to i + 7: those of points i to i + 3 into x
// and y, of the next four into nextX and nextY.
__attribute__((target("avx2"))) inline void VertexNormals8(const float* ex, const float* ey, uint32_t i, __m128& x,
                                                           __m128& y, __m128& nextX, __m128& nextY)
{
    __m256 x8 = _mm256_add_ps(_mm256_loadu_ps(ex + i), _mm256_loadu_ps(ex + i + 1));
    __m256 y8 = _mm256_add_ps(_mm256_loadu_ps(ey + i), _mm256_loadu_ps(ey + i + 1));
    NormalizeOrZero8(x8, y8);
    x = _mm256_castps256_ps128(x8);
    y = _mm256_castps256_ps128(y8);
    nextX = _mm256_extractf128_ps(x8, 1);
    nextY = _mm256_extractf128_ps(y8, 1);
}
#endif

// The four rows of EdgeNormalRows for n points (the edge normals' x and y,
// then the positions' x and y), each of `room` floats, with room for the
// eight-wide reads of EdgeNormalRows8 and VertexNormals8; most outlines fit
// on the stack.
struct NormalRows
{
    static constexpr uint32_t kStackEntries = 512;
    float onStack[4 * (kStackEntries + 8)];
    dynamic_array<float> onHeap;
    uint32_t room;
    float *ex, *ey, *px, *py;

    NormalRows(const NormalRows&) = delete;
    explicit NormalRows(uint32_t n)
    {
        const uint32_t entries = (n + 1 + 3) & ~3u;
        room = entries + 8;
        ex = onStack;
        if (entries > kStackEntries)
        {
            onHeap.resize_uninitialized(4 * size_t(room));
            ex = onHeap.data();
        }
        ey = ex + room;
        px = ex + 2 * room;
        py = ex + 3 * room;
    }
    std::tuple<uint32_t, float*, float*, float*, float*> Parts() { return {room, ex, ey, px, py}; }
};
} // namespace

void SpriteOutline::ComputeAllVertexNormals()
{
    // As ComputeVertexNormal at every point, each edge's normal found once,
    // four at a time (see EdgeNormalRows).
    const uint32_t n = points.size();
    if (n == 0)
        return;
    // The entries' rows, then the positions' (point k − 1 at k, from the
    // last at 0 to the first again at n + 1, the rest clear).
    NormalRows rows(n);
    const auto [room, xs, ys, px, py] = rows.Parts();
    // Four points' positions at a time from their (x, y) pairs.
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 low = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&points[i].x))),
                                        reinterpret_cast<const __m64*>(&points[i + 1].x));
        const __m128 high = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&points[i + 2].x))),
                                         reinterpret_cast<const __m64*>(&points[i + 3].x));
        _mm_storeu_ps(px + i + 1, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(py + i + 1, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        px[i + 1] = points[i].x;
        py[i + 1] = points[i].y;
    }
    px[0] = points[n - 1].x;
    py[0] = points[n - 1].y;
    px[n + 1] = points[0].x;
    py[n + 1] = points[0].y;
    std::fill(px + n + 2, px + room, 0.0f);
    std::fill(py + n + 2, py + room, 0.0f);
    EdgeNormalRows(px, py, n, room, xs, ys);
    for (i = 0; i < n; i += 4)
    {
        __m128 x, y;
        VertexNormals4(xs, ys, i, x, y);
        // As (normalX, normalY) pairs of the four points.
        const __m128 low = _mm_unpacklo_ps(x, y), high = _mm_unpackhi_ps(x, y);
        const uint32_t count = std::min(n - i, 4u);
        _mm_storel_pi(reinterpret_cast<__m64*>(&points[i].normalX), low);
        if (count > 1)
            _mm_storeh_pi(reinterpret_cast<__m64*>(&points[i + 1].normalX), low);
        if (count > 2)
            _mm_storel_pi(reinterpret_cast<__m64*>(&points[i + 2].normalX), high);
        if (count > 3)
            _mm_storeh_pi(reinterpret_cast<__m64*>(&points[i + 3].normalX), high);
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

// The first of the at least four positions [from, to] farthest off the line
// (largest LineValue4) with its value in `best`, if that value exceeds `best`
// (no value does when they are not numbers); else `from`, `best` unchanged.
// The positions are read in blocks of four, the last one ending at `to` (so
// overlapping the one before when their count is not a multiple of four:
// a position read twice changes neither the largest value nor the first
// holding it, as the blocks are searched in order).
__attribute__((always_inline)) inline uint32_t FarthestFromLine(const float* xs, const float* ys, uint32_t from,
                                                                uint32_t to, float a, float b, float c, float& best)
{
    const __m128 a4 = _mm_set1_ps(a), b4 = _mm_set1_ps(b), c4 = _mm_set1_ps(c);
    const uint32_t last = to - 3;
    // maxps keeps its second operand when the first is not larger.
    __m128 best4 = _mm_set1_ps(best);
    for (uint32_t i = from; i < last; i += 4)
        best4 = _mm_max_ps(LineValue4(xs, ys, i, a4, b4, c4), best4);
    best4 = _mm_max_ps(LineValue4(xs, ys, last, a4, b4, c4), best4);
    best4 = _mm_max_ps(_mm_shuffle_ps(best4, best4, _MM_SHUFFLE(1, 0, 3, 2)), best4);
    best4 = _mm_max_ps(_mm_shuffle_ps(best4, best4, _MM_SHUFFLE(2, 3, 0, 1)), best4);
    const float largest = _mm_cvtss_f32(best4);
    if (!(largest > best))
        return from;
    best = largest;
    const __m128 wanted = _mm_set1_ps(largest);
    for (uint32_t i = from; i < last; i += 4)
        if (const int mask = _mm_movemask_ps(_mm_cmpeq_ps(LineValue4(xs, ys, i, a4, b4, c4), wanted)); mask != 0)
            return i + uint32_t(__builtin_ctz(uint32_t(mask)));
    const int mask = _mm_movemask_ps(_mm_cmpeq_ps(LineValue4(xs, ys, last, a4, b4, c4), wanted));
    return last + uint32_t(__builtin_ctz(uint32_t(mask)));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// LineValue4 of eight positions.
__attribute__((target("avx2"))) inline __m256 LineValue8(const float* xs, const float* ys, uint32_t i,
                                                         const __m256& a, const __m256& b, const __m256& c)
{
    const __m256 value = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(xs + i)), _mm256_mul_ps(b, _mm256_loadu_ps(ys + i))), c);
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), value);
}

// FarthestFromLine of at least eight positions, in blocks of eight (the
// same values, compared in the same order of blocks, so the same result).
__attribute__((target("avx2"))) inline uint32_t FarthestFromLine8(const float* xs, const float* ys, uint32_t from,
                                                                  uint32_t to, float a, float b, float c,
                                                                  float& best)
{
    const __m256 a8 = _mm256_set1_ps(a), b8 = _mm256_set1_ps(b), c8 = _mm256_set1_ps(c);
    const uint32_t last = to - 7;
    __m256 best8 = _mm256_set1_ps(best);
    for (uint32_t i = from; i < last; i += 8)
        best8 = _mm256_max_ps(LineValue8(xs, ys, i, a8, b8, c8), best8);
    best8 = _mm256_max_ps(LineValue8(xs, ys, last, a8, b8, c8), best8);
    __m128 best4 = _mm_max_ps(_mm256_extractf128_ps(best8, 1), _mm256_castps256_ps128(best8));
    best4 = _mm_max_ps(_mm_shuffle_ps(best4, best4, _MM_SHUFFLE(1, 0, 3, 2)), best4);
    best4 = _mm_max_ps(_mm_shuffle_ps(best4, best4, _MM_SHUFFLE(2, 3, 0, 1)), best4);
    const float largest = _mm_cvtss_f32(best4);
    if (!(largest > best))
        return from;
    best = largest;
    const __m256 wanted = _mm256_set1_ps(largest);
    for (uint32_t i = from; i < last; i += 8)
        if (const int mask = _mm256_movemask_ps(_mm256_cmp_ps(LineValue8(xs, ys, i, a8, b8, c8), wanted, _CMP_EQ_OQ));
            mask != 0)
            return i + uint32_t(__builtin_ctz(uint32_t(mask)));
    const int mask = _mm256_movemask_ps(_mm256_cmp_ps(LineValue8(xs, ys, last, a8, b8, c8), wanted, _CMP_EQ_OQ));
    return last + uint32_t(__builtin_ctz(uint32_t(mask)));
}
#endif
} // namespace

namespace
{
// The runs of edge directions that ReduceToCorners breaks the outline into.
// A run collects the codes of its edges; an edge breaks it when its code is
// neither the run's first nor next to it (±1 modulo 8), or when the run
// would hold more than two codes, and the run restarts empty (the breaking
// edge starts nothing). So a run is empty, or holds its first code f alone,
// with f + 1, or with f − 1: state 0, or 1 + 3·f + 0, 1 or 2. The steps of
// state s lie at 9·s and on, by code + 1 (0: an edge without a direction,
// which changes nothing); each holds 9 times the next state in bits 1 and
// up (where the next state's steps lie, so that following a run adds and
// loads) and whether the edge breaks the run in bit 0.
struct CornerRuns
{
    uint16_t steps[25 * 9];

    constexpr CornerRuns() : steps()
    {
        auto at = [](uint32_t state) { return uint16_t(9 * state << 1); };
        for (uint32_t state = 0; state < 25; ++state)
        {
            uint16_t* row = steps + 9 * state;
            row[0] = at(state);
            for (uint32_t code = 0; code < 8; ++code)
            {
                if (state == 0)
                {
                    row[code + 1] = at(1 + 3 * code);
                    continue;
                }
                const uint32_t first = (state - 1) / 3, kind = (state - 1) % 3;
                const uint32_t codes = (1u << first) | (kind == 1 ? 1u << ((first + 1) & 7) : 0u) |
                                       (kind == 2 ? 1u << ((first + 7) & 7) : 0u) | (1u << code);
                const uint32_t turn = (code + 8 - first) & 7;
                const bool turned = turn != 0 && turn != 1 && turn != 7;
                const bool beyondTwo = std::popcount(codes) > 2;
                if (turned || beyondTwo)
                    row[code + 1] = 1;
                else
                {
                    const uint32_t next = codes == (1u << first) ? 0u : (codes & (1u << ((first + 1) & 7))) ? 1u : 2u;
                    row[code + 1] = at(1 + 3 * first + next);
                }
            }
        }
    }
};
constexpr CornerRuns kCornerRuns;

// Two edges of the runs at once, for a chain of loads half as long: the
// steps of state s lie at 81·s and on, by 9·(first code + 1) + second code +
// 1; each holds 81 times the state after both in bits 2 and up and whether
// the first and the second edge break the run in bits 0 and 1.
struct CornerRunPairs
{
    uint16_t steps[25 * 81];

    constexpr CornerRunPairs() : steps()
    {
        for (uint32_t state = 0; state < 25; ++state)
            for (uint32_t first = 0; first < 9; ++first)
                for (uint32_t second = 0; second < 9; ++second)
                {
                    const uint32_t one = kCornerRuns.steps[9 * state + first];
                    const uint32_t two = kCornerRuns.steps[(one >> 1) + second];
                    steps[81 * state + 9 * first + second] =
                        uint16_t((81 * ((two >> 1) / 9)) << 2 | (two & 1u) << 1 | (one & 1u));
                }
    }
};
constexpr CornerRunPairs kCornerRunPairs;
} // namespace

namespace
{
// One edge of the corner runs: `codePlusOne` is its direction code + 1 (0:
// no direction). Edge i breaking the run makes point i a break point (point
// 0 always is one). The runs start empty at edge 0, and an empty run breaks
// on no edge, so edge 0 never adds point 0 again. Returns 1 when the edge
// breaks the run, else 0: the caller writes i past its break points and
// counts it by that. `run` is where the run's steps lie in kCornerRuns (0
// for an empty run).
inline uint32_t FollowCornerRun(uint32_t& run, uint32_t codePlusOne)
{
    const uint16_t step = kCornerRuns.steps[run + codePlusOne];
    run = step >> 1;
    return step & 1u;
}

// The break points of the n edges from position i to i + 1 (xs and ys hold
// n + 1 positions and 3 readable values past them) into `breaks` (room for
// n + 1), their count returned. The edges' direction codes are found four
// at a time off the runs' chain of loads (sx = (dx < 0) − (dx > 0), sy
// alike), and the runs follow two edges a load.
uint32_t FindCornerRunBreaks(const float* xs, const float* ys, uint32_t n, uint32_t* breaks)
{
    uint32_t breakCount = 1;
    breaks[0] = 0;
    // Where the run's steps lie in kCornerRunPairs.
    uint32_t runPairs = 0;
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t i = 0; i < n; i += 4)
    {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i + 1), _mm_loadu_ps(xs + i));
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i + 1), _mm_loadu_ps(ys + i));
        const __m128i sx =
            _mm_sub_epi32(_mm_castps_si128(_mm_cmpgt_ps(dx, zero)), _mm_castps_si128(_mm_cmplt_ps(dx, zero)));
        const __m128i sy =
            _mm_sub_epi32(_mm_castps_si128(_mm_cmpgt_ps(dy, zero)), _mm_castps_si128(_mm_cmplt_ps(dy, zero)));
        const __m128i at =
            _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(sx, sx), _mm_add_epi32(sx, sy)), _mm_set1_epi32(4));
        alignas(16) int32_t codes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(codes), at);
        const uint32_t count = std::min(n - i, 4u);
        uint32_t k = 0;
        for (; k + 2 <= count; k += 2)
        {
            const uint32_t pair = 9u * kDirectionCodesPlusOne[codes[k]] + kDirectionCodesPlusOne[codes[k + 1]];
            const uint16_t step = kCornerRunPairs.steps[runPairs + pair];
            breaks[breakCount] = i + k;
            breakCount += step & 1u;
            breaks[breakCount] = i + k + 1;
            breakCount += (step >> 1) & 1u;
            runPairs = step >> 2;
        }
        if (k < count)
        {
            // The last edge alone.
            uint32_t run = runPairs / 9;
            breaks[breakCount] = i + k;
            breakCount += FollowCornerRun(run, kDirectionCodesPlusOne[codes[k]]);
        }
    }
    return breakCount;
}

// Between consecutive break points (the last one's stretch wraps to the
// first) keeps the points that stand more than half a pixel off the chord,
// recursively: their indices in order into `kept` (room for n + 1), their
// count returned. `xs` and `ys` hold the n positions and the first again at
// n (the last stretch ends there, the first starting at 0).
// How far the corner reduction's reads run past the positions (the break
// points' blocks of four).
constexpr uint32_t kCornerPadding = 4;

// The split of a stretch [from, to] (at least two apart): the first of the
// points farthest off the chord (largest |a·x + b·y + c|), and whether it
// stands farther than 0.5·max(|a|, |b|) (else the index is of no use).
// With kWide (only from functions built for the 256-bit instructions) the
// scans of at least eight positions read eight at a time.
template <bool kWide = false>
__attribute__((always_inline)) inline uint32_t SplitStretch(const float* xs, const float* ys, uint32_t from,
                                                            uint32_t to, bool& split)
{
    const Vector2f p1(xs[from], ys[from]);
    const Vector2f p2(xs[to], ys[to]);
    const float a = p1.y - p2.y;
    const float bb = p2.x - p1.x;
    const float c = -p1.x * a - bb * p1.y;
    const float threshold = 0.5f * std::max(std::fabs(a), std::fabs(bb));
    uint32_t bestIndex = from + 1;
    if (to - from == 2)
    {
        // One point between: the start lies on the line (its value is 0 or
        // not a number), so the middle is the farthest unless the end lies
        // farther.
        const float middle = std::fabs(a * xs[bestIndex] + bb * ys[bestIndex] + c);
        const float end = std::fabs(a * xs[to] + bb * ys[to] + c);
        split = middle > threshold && !(end > middle);
    }
    else
    {
        // Only a point farther than the threshold splits: the scan starts
        // from it, and so finds the farthest only when one is.
        float best = threshold;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (kWide && to - from >= 7)
            bestIndex = FarthestFromLine8(xs, ys, from, to, a, bb, c, best);
        else
#endif
            bestIndex = FarthestFromLine(xs, ys, from, to, a, bb, c, best);
        split = bestIndex != from && bestIndex != to;
    }
    return bestIndex;
}

// The set bits of the words of marks, in order, into kept; their count.
inline uint32_t ListMarks(const uint64_t* marks, uint32_t words, uint32_t* kept)
{
    uint32_t count = 0;
    for (uint32_t w = 0; w < words; ++w)
        for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            kept[count++] = w * 64 + uint32_t(std::countr_zero(bits));
    return count;
}

uint32_t MarkCorners(const float* xs, const float* ys, uint32_t n, const uint32_t* breaks, uint32_t breakCount,
                     uint32_t* kept, dynamic_array<uint64_t>& stack)
{
    if (breakCount == 0)
        return 0;
    // The kept points are the break points (point 0 among them, standing
    // for the last stretch's end at n) and the points splitting a stretch,
    // each below n: marked in a set of n bits and read out in order. So the
    // stretches may be split in any order: first to last, each split's
    // halves queued behind the rest, the splits of different stretches
    // (each a chain of dependent steps) overlap. Every stretch is queued
    // once, and a stretch of n points holds at most n − 1 splits: at most 2n
    // are queued, each as from | to << 32 (to may be n).
    // Bits 0 to n: a stretch's farthest point may be its end, n for the
    // last stretch, whose (zero) mark is still written.
    const uint32_t words = n / 64 + 1;
    stack.resize_uninitialized(size_t(2) * n + 1 + words);
    uint64_t* const queue = stack.data();
    uint64_t* const marks = queue + 2 * size_t(n) + 1;
    std::fill(marks, marks + words, uint64_t(0));
    uint32_t tail = 0;
    for (uint32_t b = 0; b < breakCount; ++b)
    {
        const uint32_t from = breaks[b];
        const uint32_t to = b + 1 < breakCount ? breaks[b + 1] : n;
        marks[from >> 6] |= uint64_t(1) << (from & 63);
        // Without a point between them the farthest is one of the ends.
        queue[tail] = from | uint64_t(to) << 32;
        tail += uint32_t(to - from > 1);
    }
    for (uint32_t head = 0; head < tail; ++head)
    {
        const uint32_t sFrom = uint32_t(queue[head]);
        const uint32_t sTo = uint32_t(queue[head] >> 32);
        bool split;
        const uint32_t bestIndex = SplitStretch(xs, ys, sFrom, sTo, split);
        // Without branches on the split, which the outline's shape decides.
        marks[bestIndex >> 6] |= uint64_t(split) << (bestIndex & 63);
        queue[tail] = sFrom | uint64_t(bestIndex) << 32;
        tail += uint32_t(split && bestIndex - sFrom > 1);
        queue[tail] = bestIndex | uint64_t(sTo) << 32;
        tail += uint32_t(split && sTo - bestIndex > 1);
    }
    return ListMarks(marks, words, kept);
}

// The longest stretch within one corner run whose splits come from a table.
constexpr uint32_t kTableRun = 12;

// The points the split keeps inside a stretch lying within one corner run,
// by its length L <= kTableRun and which of its L edges are diagonal (bit t
// for edge t): bit t for point t, at index 2^L + pattern − 1. The edges of
// one run take at most two directions, next to each other: one along an
// axis, one diagonal. The map taking (1, 0) and (1, 1) to them permutes and
// negates the coordinates, so it changes neither |a·x + b·y + c| of a point
// relative to a chord nor max(|a|, |b|): the split of the stretch and of
// each of its parts is the one of the stretch stepping by (1, 0) and (1, 1),
// worked out here in whole numbers (v exceeds M / 2 exactly when 2·v exceeds
// M). The float split finds the same when its values are exact (see
// AddCorners).
struct TableRunSplits
{
    uint16_t marks[(2u << kTableRun) - 1];

    TableRunSplits() : marks()
    {
        for (uint32_t length = 0; length <= kTableRun; ++length)
            for (uint32_t pattern = 0; pattern < (1u << length); ++pattern)
            {
                int32_t ys[kTableRun + 1] = {};
                for (uint32_t t = 0; t < length; ++t)
                    ys[t + 1] = ys[t] + int32_t((pattern >> t) & 1u);
                // x of point t is t. The stretches still to split.
                uint32_t froms[kTableRun] = {}, tos[kTableRun] = {};
                uint32_t open = 0;
                uint16_t kept = 0;
                if (length > 1)
                {
                    froms[0] = 0;
                    tos[0] = length;
                    open = 1;
                }
                while (open > 0)
                {
                    --open;
                    const uint32_t from = froms[open], to = tos[open];
                    const int32_t a = ys[from] - ys[to], b = int32_t(to - from);
                    const int32_t limit = std::max(a < 0 ? -a : a, b);
                    int32_t largest = -1;
                    uint32_t best = from;
                    for (uint32_t k = from; k <= to; ++k)
                    {
                        const int32_t v = a * int32_t(k - from) + b * (ys[k] - ys[from]);
                        if ((v < 0 ? -v : v) > largest)
                        {
                            largest = v < 0 ? -v : v;
                            best = k;
                        }
                    }
                    if (2 * largest <= limit)
                        continue;
                    kept = uint16_t(kept | 1u << best);
                    if (best - from > 1)
                    {
                        froms[open] = from;
                        tos[open++] = best;
                    }
                    if (to - best > 1)
                    {
                        froms[open] = best;
                        tos[open++] = to;
                    }
                }
                marks[(1u << length) + pattern - 1] = kept;
            }
    }
};
// Filled on first use: as a constant the table takes more evaluation steps
// than some compilers allow.
const TableRunSplits& GetTableRunSplits()
{
    static const TableRunSplits table;
    return table;
}

// MarkCorners of a closed walk, each edge a step to one of the eight
// neighbours (the last back to the start), and `diagonals` holding bit k
// (of byte k / 8) when edge k is diagonal, readable 4 bytes past the last
// edge's byte. A stretch from a break point holds the breaking edge and then
// the edges of one corner run (the first stretch, from point 0, only the
// run's); every part of a stretch but the first part of one from a break
// point lies within a run, and one of at most kTableRun edges takes its
// splits from the run table in place of being queued. The others split as
// in MarkCorners. kWide as in SplitStretch.
template <bool kWide>
__attribute__((always_inline)) inline uint32_t MarkCornersOfWalkLanes(const float* xs, const float* ys,
                                                                      const uint8_t* diagonals, uint32_t n,
                                                                      const uint32_t* breaks, uint32_t breakCount,
                                                                      uint32_t* kept, dynamic_array<uint64_t>& stack)
{
    if (breakCount == 0)
        return 0;
    // As in MarkCorners, the parts that take their splits from the table
    // listed apart (at most n, as their insides do not overlap) and marked
    // once the queue is done; the set has a word past the last, as the
    // table's marks of a part may reach into the next word. Bit 31 of a
    // queued or listed stretch's start tells that it lies within a run.
    const uint32_t words = n / 64 + 1;
    stack.resize_uninitialized(size_t(3) * n + 1 + words + 1);
    uint64_t* const queue = stack.data();
    uint64_t* const fromTable = queue + 2 * size_t(n) + 1;
    uint64_t* const marks = fromTable + n;
    std::fill(marks, marks + words + 1, uint64_t(0));
    constexpr uint64_t kWithinRun = uint64_t(1) << 31;
    uint32_t tail = 0;
    for (uint32_t b = 0; b < breakCount; ++b)
    {
        const uint32_t from = breaks[b];
        const uint32_t to = b + 1 < breakCount ? breaks[b + 1] : n;
        marks[from >> 6] |= uint64_t(1) << (from & 63);
        queue[tail] = from | uint64_t(from == 0) << 31 | uint64_t(to) << 32;
        tail += uint32_t(to - from > 1);
    }
    uint32_t listed = 0;
    for (uint32_t head = 0; head < tail; ++head)
    {
        const uint64_t entry = queue[head];
        const uint32_t sFrom = uint32_t(entry) & 0x7FFFFFFFu;
        const uint32_t sTo = uint32_t(entry >> 32);
        const uint64_t withinRun = entry & kWithinRun;
        bool split;
        const uint32_t bestIndex = SplitStretch<kWide>(xs, ys, sFrom, sTo, split);
        marks[bestIndex >> 6] |= uint64_t(split) << (bestIndex & 63);
        // Each part with a point inside is queued, or listed when it lies
        // within a run and is short.
        // (A part of 2 to kTableRun edges when first - 2 < kTableRun - 1.)
        const uint32_t first = bestIndex - sFrom, second = sTo - bestIndex;
        const uint32_t single = uint32_t(split);
        const uint32_t firstShort = uint32_t(first - 2 < kTableRun - 1);
        const uint32_t firstListed = single & uint32_t(withinRun >> 31) & firstShort;
        const uint32_t secondListed = single & uint32_t(second - 2 < kTableRun - 1);
        const uint64_t firstPart = sFrom | withinRun | uint64_t(bestIndex) << 32;
        const uint64_t secondPart = bestIndex | kWithinRun | uint64_t(sTo) << 32;
        queue[tail] = firstPart;
        fromTable[listed] = firstPart;
        tail += single & uint32_t(first > 1) & ~firstListed;
        listed += firstListed;
        queue[tail] = secondPart;
        fromTable[listed] = secondPart;
        tail += single & uint32_t(second > kTableRun);
        listed += secondListed;
    }
    const uint16_t* const tableMarks = listed > 0 ? GetTableRunSplits().marks : nullptr;
    for (uint32_t k = 0; k < listed; ++k)
    {
        const uint32_t from = uint32_t(fromTable[k]) & 0x7FFFFFFFu;
        const uint32_t length = uint32_t(fromTable[k] >> 32) - from;
        uint32_t edges;
        std::memcpy(&edges, diagonals + (from >> 3), sizeof(edges));
        edges = (edges >> (from & 7)) & ((1u << length) - 1);
        const uint64_t found = tableMarks[(1u << length) + edges - 1];
        const uint32_t word = from >> 6, bit = from & 63;
        marks[word] |= found << bit;
        marks[word + 1] |= (found >> 1) >> (63 - bit);
    }
    return ListMarks(marks, words, kept);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"), flatten)) uint32_t MarkCornersOfWalkWide(const float* xs, const float* ys,
                                                                        const uint8_t* diagonals, uint32_t n,
                                                                        const uint32_t* breaks, uint32_t breakCount,
                                                                        uint32_t* kept, dynamic_array<uint64_t>& stack)
{
    return MarkCornersOfWalkLanes<true>(xs, ys, diagonals, n, breaks, breakCount, kept, stack);
}
#endif

uint32_t MarkCornersOfWalk(const float* xs, const float* ys, const uint8_t* diagonals, uint32_t n,
                           const uint32_t* breaks, uint32_t breakCount, uint32_t* kept, dynamic_array<uint64_t>& stack)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
        return MarkCornersOfWalkWide(xs, ys, diagonals, n, breaks, breakCount, kept, stack);
#endif
    return MarkCornersOfWalkLanes<false>(xs, ys, diagonals, n, breaks, breakCount, kept, stack);
}

// The corners' vertex normals, the corners pushed out along them, the
// bounds, and the corners kept as the reference.
void PushOutCorners(SpriteOutline& outline, float outset)
{
    outline.ComputeAllVertexNormals();
    dynamic_array<OutlinePoint>& points = outline.points;
    if (points.size() == 0)
        outline.UpdateBounds();
    else
    {
        // The bounds as UpdateBounds finds them, on the way.
        const float firstX = points[0].x + points[0].normalX * outset;
        const float firstY = points[0].y + points[0].normalY * outset;
        float box[4] = {firstX, firstY, firstX, firstY};
        for (OutlinePoint& p : points)
        {
            p.x += p.normalX * outset;
            p.y += p.normalY * outset;
            TakeIntoBounds(box, p.x, p.y);
        }
        SetClampedBounds(outline, box);
    }
    outline.reference = points;
}

// PushOutCorners of the points at `kept` (n >= 1 indices into xs and ys),
// written straight into the outline's points and reference: the normals as
// ComputeAllVertexNormals finds them, the pushed positions and the bounds as
// PushOutCorners does, every other field zero.
// With kWide (only from a function built for the 256-bit instructions) the
// normals are found eight at a time, with the same operations.
template <bool kWide>
__attribute__((always_inline)) inline void PushOutKeptCornersLanes(SpriteOutline& outline, const float* xs,
                                                                   const float* ys, const uint32_t* kept, uint32_t n,
                                                                   float outset)
{
    // The rows as ComputeAllVertexNormals lays them out.
    NormalRows rows(n);
    const auto [room, ex, ey, px, py] = rows.Parts();
    for (uint32_t k = 0; k < n; ++k)
    {
        px[k + 1] = xs[kept[k]];
        py[k + 1] = ys[kept[k]];
    }
    // Entries n + 2 to room − 1 clear: room − 8 is (n + 1) rounded up to
    // four, at most n + 4, so four stores from n + 2 and eight from room − 8
    // cover them, the latter possibly over n + 1, written next.
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(px + n + 2, zero);
    _mm_storeu_ps(px + room - 8, zero);
    _mm_storeu_ps(px + room - 4, zero);
    _mm_storeu_ps(py + n + 2, zero);
    _mm_storeu_ps(py + room - 8, zero);
    _mm_storeu_ps(py + room - 4, zero);
    px[0] = px[n];
    py[0] = py[n];
    px[n + 1] = px[1];
    py[n + 1] = py[1];
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (kWide)
        EdgeNormalRows8(px, py, n, room, ex, ey);
    else
#endif
        EdgeNormalRows(px, py, n, room, ex, ey);
    outline.points.resize_uninitialized(n);
    outline.reference.resize_uninitialized(n);
    OutlinePoint* points = outline.points.data();
    OutlinePoint* reference = outline.reference.data();
    const __m128 outset4 = _mm_set1_ps(outset);
    // The bounds as UpdateBounds finds them, point by point in order: minps
    // and maxps keep their second operand unless the first is smaller or
    // larger, as std::min and std::max of the box and the point do.
    __m128 low = _mm_setzero_ps(), high = low;
    // Points i to i + 3 (those below n) from their normals.
    auto pushFour = [&](uint32_t i, __m128 nx, __m128 ny)
    {
        __m128 x = _mm_add_ps(_mm_loadu_ps(px + i + 1), _mm_mul_ps(nx, outset4));
        __m128 y = _mm_add_ps(_mm_loadu_ps(py + i + 1), _mm_mul_ps(ny, outset4));
        // Rows of (x, y, normalX, normalY), one a point.
        _MM_TRANSPOSE4_PS(x, y, nx, ny);
        const __m128 rows[4] = {x, y, nx, ny};
        if (i == 0)
            low = high = rows[0];
        const uint32_t count = std::min(n - i, 4u);
        for (uint32_t k = 0; k < count; ++k)
        {
            low = _mm_min_ps(rows[k], low);
            high = _mm_max_ps(rows[k], high);
            float* point = &points[i + k].x;
            float* copy = &reference[i + k].x;
            _mm_storeu_ps(point, rows[k]);
            _mm_storeu_ps(point + 4, _mm_setzero_ps());
            _mm_storeu_ps(copy, rows[k]);
            _mm_storeu_ps(copy + 4, _mm_setzero_ps());
        }
    };
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (kWide)
    {
        for (uint32_t i = 0; i < n; i += 8)
        {
            __m128 nx, ny, nextX, nextY;
            VertexNormals8(ex, ey, i, nx, ny, nextX, nextY);
            pushFour(i, nx, ny);
            if (i + 4 < n)
                pushFour(i + 4, nextX, nextY);
        }
    }
    else
#endif
    {
        for (uint32_t i = 0; i < n; i += 4)
        {
            __m128 nx, ny;
            VertexNormals4(ex, ey, i, nx, ny);
            pushFour(i, nx, ny);
        }
    }
    float box[4];
    _mm_storeu_ps(box, _mm_movelh_ps(low, high));
    SetClampedBounds(outline, box);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"), flatten)) void PushOutKeptCornersWide(SpriteOutline& outline, const float* xs,
                                                                     const float* ys, const uint32_t* kept,
                                                                     uint32_t n, float outset)
{
    PushOutKeptCornersLanes<true>(outline, xs, ys, kept, n, outset);
}
#endif

void PushOutKeptCorners(SpriteOutline& outline, const float* xs, const float* ys, const uint32_t* kept, uint32_t n,
                        float outset)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
    {
        PushOutKeptCornersWide(outline, xs, ys, kept, n, outset);
        return;
    }
#endif
    PushOutKeptCornersLanes<false>(outline, xs, ys, kept, n, outset);
}
} // namespace

void SpriteOutline::ReduceToCorners(float outset)
{
    const uint32_t n = points.size();
    if (n < 3)
        return;

    // With the first again at n, and room for the blocks of four read past
    // the end.
    dynamic_array<float> positions;
    positions.resize_initialized(2 * (n + 1 + kCornerPadding));
    float* xs = positions.data();
    float* ys = xs + n + 1 + kCornerPadding;
    for (uint32_t i = 0; i <= n; ++i)
    {
        xs[i] = points[i < n ? i : 0].x;
        ys[i] = points[i < n ? i : 0].y;
    }
    // Break points where the direction of travel turns.
    dynamic_array<uint32_t> breaks;
    breaks.resize_uninitialized(n + 1);
    const uint32_t breakCount = FindCornerRunBreaks(xs, ys, n, breaks.data());
    dynamic_array<uint32_t> kept;
    kept.resize_uninitialized(n + 1);
    dynamic_array<uint64_t> stack;
    const uint32_t keptCount = MarkCorners(xs, ys, n, breaks.data(), breakCount, kept.data(), stack);
    for (uint32_t k = 0; k < keptCount; ++k)
        points[k] = points[kept[k]];
    points.resize_uninitialized(keptCount);
    PushOutCorners(*this, outset);
}

// While simplifying, the points keep their slots: the ones taken out are
// unlinked (m_Prev and m_Next join the rest in order), so the slot order is
// the order of the outline and compacting at the end keeps it.

namespace
{
// Four floats or 32-bit integers to a register.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// The pricing works on four lanes (Float4) or, on the 256-bit path of the
// first pricing, eight: one body for both widths, F being the float lanes'
// type and M that of their masks. Vectors go in and out by reference: a
// 256-bit vector passed by value would change the calling convention
// between the paths.

// Whether v lies within 10 representable floats of 0, lane by lane (the
// floats ordered as integers, the negative ones by minus their magnitude
// bits, so both signs come down to those).
template<class F, class M>
__attribute__((always_inline)) inline void NearZeroUlps(const F& v, M& near)
{
    near = ((M)v & int32_t(0x7fffffff)) <= 10;
}

// Whether v lies within 10 representable floats of 1, lane by lane (a
// negative float orders below every positive one, and as an integer its
// bits are negative too).
template<class F, class M>
__attribute__((always_inline)) inline void NearOneUlps(const F& v, M& near)
{
    const int32_t one = 0x3f800000;
    near = ((M)v >= one - 10) & ((M)v <= one + 10);
}

// SolveQuadraticPolynomial's double-precision part for two lanes (a away
// from 0, factor its float 0.5 / a): the discriminant, and when it is not
// negative the two roots.
inline void QuadraticRoots2(__m128 a, __m128 b, __m128 c, __m128 factor, __m128d& hasRoots, __m128& root0,
                            __m128& root1)
{
    const __m128d da = _mm_cvtps_pd(a), db = _mm_cvtps_pd(b), dc = _mm_cvtps_pd(c);
    const __m128d discriminant = _mm_sub_pd(_mm_mul_pd(db, db), _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(4.0), da), dc));
    hasRoots = _mm_cmpnlt_pd(discriminant, _mm_setzero_pd());
    const __m128d root = _mm_sqrt_pd(discriminant);
    const __m128d f = _mm_cvtps_pd(factor);
    root0 = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(root, db), f));
    // Negated by its sign bit: 0 − x would turn −0 into +0.
    root1 = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(_mm_xor_pd(root, _mm_set1_pd(-0.0)), db), f));
}

// Points being priced, lane by lane: their positions, those of their
// neighbours and the next ones beyond, and the neighbours' normals; then
// what the pricing finds.
template<class F>
struct PriceLanesOf
{
    typedef decltype(F{} < F{}) M;
    F hx, hy;             // the point
    F bx, by, bnx, bny;   // the one before, and its normal
    F ax, ay, anx, any;   // the one after, and its normal
    F bbx, bby, aax, aay; // two before and two after
    M notch;              // the side: all bits set for +1
    F notchCost, cornerCost, t;
    // The corner's quadratic in t: its coefficients, 0.5 / a, the root of
    // the linear equation, the two roots, and which lanes have them.
    F qa, qb, qc, factor, single, root0, root1;
    M refused, twoRoots;
};

template<class L>
__attribute__((always_inline)) inline void SideLanes(L& lanes)
{
    typedef decltype(lanes.hx) F;
    const F dx = lanes.ax - lanes.bx, dy = lanes.ay - lanes.by;
    const F cross = dx * (lanes.hy - lanes.by) - dy * (lanes.hx - lanes.bx);
    // On the line through the neighbours: a notch when they run up, or
    // level to the left.
    lanes.notch = (cross > 0.0f) | ((cross == 0.0f) & ((dy > 0.0f) | ((lanes.ay == lanes.by) & (dx < 0.0f))));
}

template<class L>
__attribute__((always_inline)) inline void NotchCostLanes(L& lanes)
{
    typedef decltype(lanes.hx) F;
    const F cross = (lanes.ax - lanes.bx) * (lanes.hy - lanes.by) - (lanes.ay - lanes.by) * (lanes.hx - lanes.bx);
    const F kept = cross < 0.0f ? F{} : cross;
    typename L::M nearZero;
    NearZeroUlps(cross, nearZero);
    lanes.notchCost = ((cross > 0.0f) | nearZero) ? kept : F{} - 1.0f;
}

// The corner cost up to its quadratic in t, which makes p₋ + t·n₋, the
// point and p₊ + t·n₊ collinear; the lanes refused so far.
template<class L>
__attribute__((always_inline)) inline void CornerQuadratic(L& lanes)
{
    typedef decltype(lanes.hx) F;
    typedef typename L::M M;
    // u and v from the point to its neighbours. The coefficients first, b
    // the soonest: the roots wait on them, the refusal only at the end.
    const F ux = lanes.bx - lanes.hx, uy = lanes.by - lanes.hy, vx = lanes.ax - lanes.hx, vy = lanes.ay - lanes.hy;
    lanes.qb = (ux * lanes.any - uy * lanes.anx) + (lanes.bnx * vy - lanes.bny * vx);
    lanes.qa = lanes.bnx * lanes.any - lanes.bny * lanes.anx;
    lanes.qc = ux * vy - uy * vx;
    // The quotients a double division rounds to float come out the same
    // from a float division: 53 bits are more than twice 24 and two, so the
    // two roundings end where the one does (for the factor 0.5 / a, and the
    // linear root −c / b, the sign changed before dividing).
    lanes.factor = 0.5f / lanes.qa;
    lanes.single = (F)((M)lanes.qc ^ int32_t(0x80000000u)) / lanes.qb;

    const F dot = lanes.bnx * lanes.anx + lanes.bny * lanes.any;
    M nearZero, nearOne;
    NearZeroUlps(dot, nearZero);
    NearOneUlps(dot, nearOne);
    lanes.refused = (dot < 0.0f) | nearZero | nearOne;
}

// The two roots of four lanes' quadratic, two lanes to a register. When
// only the first two lanes are wanted, the last two get roots of zero.
template<uint32_t kWanted = 4>
__attribute__((always_inline)) inline void CornerRoots(PriceLanesOf<Float4>& lanes)
{
    __m128d hasLow, hasHigh;
    __m128 r0Low, r1Low, r0High, r1High;
    const __m128 qa = (__m128)lanes.qa, qb = (__m128)lanes.qb, qc = (__m128)lanes.qc, f = (__m128)lanes.factor;
    QuadraticRoots2(qa, qb, qc, f, hasLow, r0Low, r1Low);
    if (kWanted > 2)
    {
        QuadraticRoots2(_mm_movehl_ps(qa, qa), _mm_movehl_ps(qb, qb), _mm_movehl_ps(qc, qc), _mm_movehl_ps(f, f),
                        hasHigh, r0High, r1High);
        lanes.root0 = (Float4)_mm_movelh_ps(r0Low, r0High);
        lanes.root1 = (Float4)_mm_movelh_ps(r1Low, r1High);
    }
    else
    {
        // The narrowing leaves zeros in the high lanes.
        hasHigh = hasLow;
        lanes.root0 = (Float4)r0Low;
        lanes.root1 = (Float4)r1Low;
    }
    lanes.twoRoots = (Int4)_mm_shuffle_ps(_mm_castpd_ps(hasLow), _mm_castpd_ps(hasHigh), _MM_SHUFFLE(2, 0, 2, 0));
}

// The corner cost from the roots: the sum of the four triangles' doubled
// areas about the moved neighbours, or -1 where the point is refused.
template<class L>
__attribute__((always_inline)) inline void CornerCostFromRoots(L& lanes)
{
    typedef decltype(lanes.hx) F;
    typedef typename L::M M;
    const F hx = lanes.hx, hy = lanes.hy, bx = lanes.bx, by = lanes.by, bnx = lanes.bnx, bny = lanes.bny;
    const F ax = lanes.ax, ay = lanes.ay, anx = lanes.anx, any = lanes.any;
    const F bbx = lanes.bbx, bby = lanes.bby, aax = lanes.aax, aay = lanes.aay;
    const M magnitude = M{} + int32_t(0x7fffffff);
    const M linear = (F)((M)lanes.qa & magnitude) < 0.00001f;
    const M linearRoot = (F)((M)lanes.qb & magnitude) > 0.00001f;
    const F root0 = lanes.root0, root1 = lanes.root1;
    // Two roots: the smaller when both are positive, else the larger (as
    // std::min and std::max pick them).
    const F smaller = root1 < root0 ? root1 : root0, larger = root0 < root1 ? root1 : root0;
    const F chosen = ((root0 > 0.0f) & (root1 > 0.0f)) ? smaller : larger;
    const F t = linear ? lanes.single : chosen;
    M refused = lanes.refused;
    refused |= linear ? ~linearRoot : ~lanes.twoRoots;
    refused |= t < 0.0f;

    const F bmx = bx + bnx * t, bmy = by + bny * t, amx = ax + anx * t, amy = ay + any * t;
    const F cost =
        ((bmx - bbx) * (by - bby) - (bmy - bby) * (bx - bbx)) + ((hx - bmx) * (by - bmy) - (hy - bmy) * (bx - bmx)) +
        ((amx - hx) * (ay - hy) - (amy - hy) * (ax - hx)) + ((aax - amx) * (ay - amy) - (aay - amy) * (ax - amx));
    lanes.cornerCost = refused ? F{} - 1.0f : cost;
    lanes.t = refused ? F{} : t;
}

// The side, the cost the side picks and, for a corner, t of the lanes'
// first `count` points, lane k going to slot slotOf(k); a notch keeps its t.
template<class L, class SlotOf>
__attribute__((always_inline)) inline void StoreLanePrices(OutlinePoint* points, const L& lanes, SlotOf slotOf,
                                                           uint32_t count)
{
    typedef decltype(lanes.hx) F;
    constexpr uint32_t kWidth = sizeof(F) / sizeof(float);
    alignas(sizeof(F)) int32_t notch[kWidth];
    alignas(sizeof(F)) float cost[kWidth], t[kWidth];
    const F chosen = lanes.notch ? lanes.notchCost : lanes.cornerCost;
    std::memcpy(notch, &lanes.notch, sizeof(notch));
    std::memcpy(cost, &chosen, sizeof(cost));
    std::memcpy(t, &lanes.t, sizeof(t));
    for (uint32_t k = 0; k < count; ++k)
    {
        OutlinePoint& point = points[slotOf(k)];
        point.side = notch[k] != 0 ? 1 : -1;
        point.cost = cost[k];
        if (notch[k] == 0)
            point.t = t[k];
    }
}
} // namespace

struct SpriteOutline::PriceLanes : PriceLanesOf<Float4>
{
};

void SpriteOutline::ComputeSide(PriceLanes& lanes) const
{
    SideLanes(lanes);
}

void SpriteOutline::ComputeNotchCost(PriceLanes& lanes) const
{
    NotchCostLanes(lanes);
}

void SpriteOutline::ComputeCornerCost(PriceLanes& lanes) const
{
    CornerQuadratic(lanes);
    CornerRoots(lanes);
    CornerCostFromRoots(lanes);
}

namespace
{
// Whether segment a-b crosses the edge from q1 to q2: the parameters t along
// the segment and w along the edge, each a quotient by the two directions'
// cross product, both round into [0, 1]. Nearly parallel edges and those
// sharing an end with the segment do not cross.
__attribute__((always_inline)) inline bool SegmentCrossesEdge(float q1x, float q1y, float q2x, float q2y,
                                                              const Vector2f& a, const Vector2f& b)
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

// One bit per lane whose mask is set.
__attribute__((always_inline)) inline uint32_t LaneBits(const MaskLanes& mask)
{
    __m128 halves[2];
    std::memcpy(halves, &mask, sizeof(halves));
    return uint32_t(_mm_movemask_ps(halves[0])) | uint32_t(_mm_movemask_ps(halves[1])) << 4;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same from one 256-bit register (inlined where the caller flattens).
__attribute__((target("avx2"))) inline uint32_t WideLaneBits(const MaskLanes& mask)
{
    __m256 lanes;
    std::memcpy(&lanes, &mask, sizeof(lanes));
    return uint32_t(_mm256_movemask_ps(lanes));
}
#endif

// LaneBits in the build at hand: the wide one where the caller is built
// for 256-bit registers.
template<bool kWide>
__attribute__((always_inline)) inline uint32_t LaneBitsOf(const MaskLanes& mask)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (kWide)
        return WideLaneBits(mask);
#endif
    return LaneBits(mask);
}

// The helpers below take their vectors by reference: a 256-bit vector
// passed by value would change the calling convention between the paths.
__attribute__((always_inline)) inline void LoadLanes(FloatLanes& lanes, const float* from)
{
    std::memcpy(&lanes, from, sizeof(lanes));
}

// The rows of the block boxes: min x, min y, max x, max y, the centre, the
// half sizes and the margin of the box's reach.
enum BoxRow : uint32_t
{
    kBoxMinX,
    kBoxMinY,
    kBoxMaxX,
    kBoxMaxY,
    kBoxCenterX,
    kBoxCenterY,
    kBoxHalfX,
    kBoxHalfY,
    kBoxMargin,
    kBoxRows
};

// The margin past which a box stands clear of a line, for points whose
// coordinates are at most `reach` in magnitude (see CrossesInBlocks);
// infinite beyond 2⁶⁰, where the float products may overflow, or when the
// reach is not a number.
float ReachMargin(float reach)
{
    return reach < 0x1p60f ? reach * reach * 0x1p-13f + 0x1p-100f : std::numeric_limits<float>::infinity();
}

// Fills in the centre, half sizes and margin of the box in column `block` of
// rows `stride` apart from its min and max (a box of no point gets a centre
// that is not a number, which no segment passes).
void DescribeBox(float* boxes, uint32_t stride, uint32_t block)
{
    float* box = boxes + block;
    const float x0 = box[kBoxMinX * stride], y0 = box[kBoxMinY * stride];
    const float x1 = box[kBoxMaxX * stride], y1 = box[kBoxMaxY * stride];
    box[kBoxCenterX * stride] = (x0 + x1) * 0.5f;
    box[kBoxCenterY * stride] = (y0 + y1) * 0.5f;
    box[kBoxHalfX * stride] = (x1 - x0) * 0.5f;
    box[kBoxHalfY * stride] = (y1 - y0) * 0.5f;
    box[kBoxMargin * stride] =
        ReachMargin(std::max(std::max(std::fabs(x0), std::fabs(x1)), std::max(std::fabs(y0), std::fabs(y1))));
}

// A segment from a to b: its start, direction and the direction's
// magnitudes in every lane, and its ends' ReachMargin. `passed` holds a bit
// for each column from `firstPassed` on (64 of them) whose edge the segment
// is known not to cross (see CrossesInBlocks).
struct SegmentLanes
{
    FloatLanes ax, ay, rx, ry, spanX, spanY, margin;
    uint64_t passed;
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The value in every lane of one 256-bit register (inlined where the caller
// flattens).
__attribute__((target("avx2"))) inline void WideEveryLane(FloatLanes& lanes, float value)
{
    const __m256 every = _mm256_set1_ps(value);
    std::memcpy(&lanes, &every, sizeof(lanes));
}
#endif

// The value in every lane, in the build at hand.
template<bool kWide>
__attribute__((always_inline)) inline void EveryLane(FloatLanes& lanes, float value)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (kWide)
    {
        WideEveryLane(lanes, value);
        return;
    }
#endif
    lanes = FloatLanes{} + value;
}

// The kLanes edges from column `first`: their starts and directions.
struct BlockLanes
{
    uint32_t first;
    FloatLanes q1x, q1y, sx, sy;
};

__attribute__((always_inline)) inline void LoadBlock(BlockLanes& block, const float* edges, uint32_t stride,
                                                     uint32_t first)
{
    FloatLanes q2x, q2y;
    block.first = first;
    LoadLanes(block.q1x, edges + first);
    LoadLanes(block.q1y, edges + stride + first);
    LoadLanes(q2x, edges + 2 * stride + first);
    LoadLanes(q2y, edges + 3 * stride + first);
    block.sx = q2x - block.q1x;
    block.sy = q2y - block.q1y;
}

// The lanes of the block's edges that SegmentCrossesEdge may find crossing
// the segment; see CrossesInBlocks.
template<bool kWide>
__attribute__((always_inline)) inline uint32_t FlagLanes(const BlockLanes& block, const SegmentLanes& segment)
{
    const MaskLanes signBit = MaskLanes{} + int32_t(0x80000000u);
    const FloatLanes rx = segment.rx, ry = segment.ry;
    const FloatLanes sx = block.sx, sy = block.sy;
    const FloatLanes denominator = rx * sy - ry * sx;
    const FloatLanes dx = block.q1x - segment.ax, dy = block.q1y - segment.ay;
    // The vector casts reinterpret the bits.
    const MaskLanes denominatorBits = (MaskLanes)denominator;
    const MaskLanes sign = denominatorBits & signBit;
    const FloatLanes t = (FloatLanes)((MaskLanes)(dx * sy - dy * sx) ^ sign);
    const FloatLanes w = (FloatLanes)((MaskLanes)(dx * ry - dy * rx) ^ sign);
    const FloatLanes size = (FloatLanes)(denominatorBits & ~signBit);
    const FloatLanes low = size * -0x1p-21f;
    return LaneBitsOf<kWide>((size >= 0.00001f) & (t >= low) & (t <= size) & (w >= low) & (w <= size));
}

// Whether the segment crosses one of the edges in the flagged lanes of the
// block from column `first`, other than the skipped ones.
template<uint32_t kSkips>
__attribute__((noinline)) bool FlaggedCross(const float* edges, uint32_t stride, uint32_t first, uint32_t flagged,
                                            const Vector2f* segment, const uint32_t* skip)
{
    const Vector2f a = segment[0], b = segment[1];
    for (; flagged != 0; flagged &= flagged - 1)
    {
        const uint32_t c = first + uint32_t(__builtin_ctz(flagged));
        bool skipped = false;
        for (uint32_t k = 0; k < kSkips; ++k)
            skipped |= skip[k] == c;
        if (!skipped && SegmentCrossesEdge(edges[c], edges[stride + c], edges[2 * stride + c], edges[3 * stride + c],
                                           a, b))
            return true;
    }
    return false;
}

// Whether one of the segments path[k] to path[k + 1], k < kSegments <= 3,
// crosses one of the edges other than those in the kSegments + 1 skipped
// columns `skip`. The edges are kept in blocks of kLanes columns: edge c
// from (q1x[c], q1y[c]) to (q2x[c], q2y[c]), the four rows `stride` floats
// apart; columns holding no edge are not numbers. Each block has a box (its
// rows, BoxRow, `boxStride` floats apart) holding the ends of its edges that
// are numbers. ends[0] is the column of the edge that may end at path[0],
// ends[1] that of the edge that may start at path[kSegments].
//
// For each segment the blocks whose box is clear of its line are passed
// over first, eight at a time and up to 64 blocks before any edge is looked
// at: the box lies wholly on one side of the line, farther off it than the
// rounding of SegmentCrossesEdge can reach. For points within M of the
// origin that test's numerator and denominator of w are each within 32·M²·2⁻²⁴ of their exact values, and w rounds into
// [0, 1] only when the numerator is at most the denominator times 1 + 2⁻²⁴;
// so an edge whose ends both stand Δ > 72·M²·2⁻²⁴ off the line on one side
// (Δ being the exact cross product with b − a) always gets w < 0 or w > 1.
// Here M bounds the box and the segment's ends, and the test is found in
// float: the box's centre c and half sizes h (DescribeBox) hold it within
// 3·M·2⁻²⁴ of each side (moving Δ by at most 12·M²·2⁻²⁴), Δ(c) rounds
// within 33·M²·2⁻²⁴ and |r.x|·h.y + |r.y|·h.x (r = b − a, rounded) within
// 13·M²·2⁻²⁴, so when |Δ(c)| is found above that extent plus the margin
// M²·2⁻¹³ (ReachMargin), every point of the box stands more than M²·2⁻¹⁴
// off the line on the side of c, over fourteen times the reach. Beyond M = 2⁶⁰ the margin is infinite (nothing
// is passed over), and with an end that is not a number Δ(c) is not one
// either. A box clear of the segment's own extent is not passed over: for
// an edge nearly in line with the segment and beyond its end both rounded
// quotients may still land in [0, 1] (the segment from (63.1244545,
// 167.166885) to (51.5119019, 198.912766) and the edge from (48.667469,
// 206.688751) to (46.0236626, 213.916275), 8 apart, give t = 1 and
// w = −0), and such edges lie on the line, in the boxes it passes through.
//
// Then the edges of each remaining block are looked at together without
// divisions or branches, flagging those that SegmentCrossesEdge may find
// crossing (every one it does is flagged), and only the flagged ones are
// tested by it. With d the denominator, n a numerator and n' = n·sign(d),
// n / d rounds to at most 1 exactly when n' <= |d| (for a normal d no float
// lies in (|d|, |d|·(1 + 2⁻²⁴)], the quotients up to which round to 1), and
// to at least 0 (−0 included) exactly when n' >= −2⁻¹⁵⁰·|d|, which
// n' >= −2⁻²¹·|d| takes in; an infinite d passes both. Columns that are not
// numbers give a denominator that is not one, which no lane flags.
//
// Most flagged edges are the skipped ones and those sharing an end with the
// segment (t or w is then 0 or 1), which the test finds not crossing; they
// lie next to each other, around the skipped columns, and are taken out of
// the flags from a 64-bit set of columns starting one block before the
// first skipped column's, so that the flags are mostly all clear: the
// skipped columns in that range, and for the first segment the edge
// ends[0] when it ends at the segment's start, for the last the edge
// ends[1] when it starts at the segment's end (the test would return false
// on seeing the shared end). The edges left flagged are tested, the skipped
// ones outside the set passed over there.
template<uint32_t kSegments, bool kWide>
__attribute__((always_inline)) inline bool CrossesInBlocks(const float* edges, uint32_t stride, const float* boxes,
                                                           uint32_t boxStride, uint32_t blocks, const Vector2f* path,
                                                           const uint32_t* skip, const uint32_t* ends)
{
    constexpr uint32_t kSkips = kSegments + 1;
    const int64_t firstPassed = int64_t(skip[0] / kLanes * kLanes) - int64_t(kLanes);
    auto passedBit = [firstPassed](uint32_t column)
    {
        const uint64_t offset = uint64_t(int64_t(column) - firstPassed);
        return offset < 64 ? uint64_t(1) << offset : 0;
    };
    uint64_t skipped = 0;
    for (uint32_t k = 0; k < kSkips; ++k)
        skipped |= passedBit(skip[k]);
    // Whether the edge before ends at the path's start and the edge after
    // starts at its end, as SegmentCrossesEdge compares them.
    const uint32_t before = ends[0], after = ends[1];
    const __m128 endPoints = _mm_setr_ps(edges[2 * stride + before], edges[3 * stride + before], edges[after],
                                         edges[stride + after]);
    const __m128 pathEnds = _mm_setr_ps(path[0].x, path[0].y, path[kSegments].x, path[kSegments].y);
    const uint32_t shared = uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(endPoints, pathEnds)));
    const uint64_t beforePassed = (shared & 3) == 3 ? passedBit(before) : 0;
    const uint64_t afterPassed = (shared & 12) == 12 ? passedBit(after) : 0;
    SegmentLanes segments[kSegments];
    for (uint32_t k = 0; k < kSegments; ++k)
    {
        const Vector2f a = path[k], b = path[k + 1];
        EveryLane<kWide>(segments[k].ax, a.x);
        EveryLane<kWide>(segments[k].ay, a.y);
        EveryLane<kWide>(segments[k].rx, b.x - a.x);
        EveryLane<kWide>(segments[k].ry, b.y - a.y);
        EveryLane<kWide>(segments[k].spanX, std::fabs(b.x - a.x));
        EveryLane<kWide>(segments[k].spanY, std::fabs(b.y - a.y));
        EveryLane<kWide>(segments[k].margin, ReachMargin(std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x),
                                                                   std::fabs(b.y)})));
        segments[k].passed = skipped | (k == 0 ? beforePassed : 0) | (k + 1 == kSegments ? afterPassed : 0);
    }
    const MaskLanes magnitudeBits = MaskLanes{} + int32_t(0x7fffffff);
    for (uint32_t chunk = 0; chunk < blocks; chunk += 64)
    {
        const uint32_t chunkBlocks = std::min(blocks - chunk, 64u);
        uint64_t open[kSegments] = {};
        for (uint32_t group = 0; group < chunkBlocks; group += kLanes)
        {
            const float* box = boxes + chunk + group;
            FloatLanes cx, cy, hx, hy, blockMargin;
            LoadLanes(cx, box + kBoxCenterX * boxStride);
            LoadLanes(cy, box + kBoxCenterY * boxStride);
            LoadLanes(hx, box + kBoxHalfX * boxStride);
            LoadLanes(hy, box + kBoxHalfY * boxStride);
            LoadLanes(blockMargin, box + kBoxMargin * boxStride);
            for (uint32_t k = 0; k < kSegments; ++k)
            {
                const SegmentLanes& segment = segments[k];
                const FloatLanes side = segment.rx * (cy - segment.ay) - segment.ry * (cx - segment.ax);
                const FloatLanes extent = segment.spanX * hy + segment.spanY * hx;
                const FloatLanes margin = blockMargin > segment.margin ? blockMargin : segment.margin;
                const MaskLanes clear = (FloatLanes)((MaskLanes)side & magnitudeBits) > extent + margin;
                open[k] |= uint64_t(LaneBitsOf<kWide>(~clear)) << group;
            }
        }
        // The lanes past the last block are left out.
        const uint64_t inUse = chunkBlocks == 64 ? ~uint64_t(0) : (uint64_t(1) << chunkBlocks) - 1;
        uint64_t any = 0;
        for (uint32_t k = 0; k < kSegments; ++k)
        {
            open[k] &= inUse;
            any |= open[k];
        }
        // The segments of a corner mostly open the same blocks, whose edges
        // are loaded once and flagged for each segment that opens them (the
        // others are not: a block is open for about two of three). The
        // blocks left with flags are noted and their edges tested after the
        // loop, in the same order, so that the loop holds no call (and keeps
        // its lanes in registers); the flags are mostly all clear.
        struct Flagged
        {
            uint32_t first, flagged, segment;
        } noted[64 * kSegments];
        uint32_t notedCount = 0;
        for (; any != 0; any &= any - 1)
        {
            const uint32_t lane = uint32_t(__builtin_ctzll(any));
            BlockLanes block;
            LoadBlock(block, edges, stride, (chunk + lane) * kLanes);
            const uint64_t offset = uint64_t(int64_t(block.first) - firstPassed);
            for (uint32_t k = 0; k < kSegments; ++k)
            {
                if (kSegments > 1 && (open[k] >> lane & 1) == 0)
                    continue;
                const uint32_t passed = offset < 64 ? uint32_t(segments[k].passed >> offset) : 0;
                const uint32_t flagged = FlagLanes<kWide>(block, segments[k]) & ~passed;
                if (flagged != 0)
                    noted[notedCount++] = {block.first, flagged, k};
            }
        }
        for (uint32_t i = 0; i < notedCount; ++i)
            if (FlaggedCross<kSkips>(edges, stride, noted[i].first, noted[i].flagged, path + noted[i].segment, skip))
                return true;
    }
    return false;
}

template<uint32_t kSegments>
bool CrossesAnyEdgeBaseline(const float* edges, uint32_t stride, const float* boxes, uint32_t boxStride,
                            uint32_t blocks, const Vector2f* path, const uint32_t* skip, const uint32_t* ends)
{
    return CrossesInBlocks<kSegments, false>(edges, stride, boxes, boxStride, blocks, path, skip, ends);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same, eight lanes to a register where the processor has them.
template<uint32_t kSegments>
__attribute__((target("avx2"), flatten)) bool CrossesAnyEdgeWide(const float* edges, uint32_t stride,
                                                                 const float* boxes, uint32_t boxStride,
                                                                 uint32_t blocks, const Vector2f* path,
                                                                 const uint32_t* skip, const uint32_t* ends)
{
    return CrossesInBlocks<kSegments, true>(edges, stride, boxes, boxStride, blocks, path, skip, ends);
}
#endif

// See CrossesInBlocks.
template<uint32_t kSegments>
bool CrossesAnyEdge(const float* edges, uint32_t stride, const float* boxes, uint32_t boxStride, uint32_t blocks,
                    const Vector2f* path, const uint32_t* skip, const uint32_t* ends)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
        return CrossesAnyEdgeWide<kSegments>(edges, stride, boxes, boxStride, blocks, path, skip, ends);
#endif
    return CrossesAnyEdgeBaseline<kSegments>(edges, stride, boxes, boxStride, blocks, path, skip, ends);
}

// Removal keys are kept with the smallest of each block of this many.
constexpr uint32_t kKeyBlock = 32;

// The smallest of a block's keys, in every lane, as a tree of minima: the
// keys are numbers, and where two equal ones (zeros of both signs) meet,
// which one is kept does not matter, as they are only ever compared.
inline __m128 SmallestBlockKey(const float* keys)
{
    static_assert(kKeyBlock == 32, "a block of keys is eight fours");
    auto pair = [keys](uint32_t i) { return _mm_min_ps(_mm_loadu_ps(keys + i), _mm_loadu_ps(keys + i + 4)); };
    __m128 smallest = _mm_min_ps(_mm_min_ps(pair(0), pair(8)), _mm_min_ps(pair(16), pair(24)));
    smallest = _mm_min_ps(smallest, _mm_shuffle_ps(smallest, smallest, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(smallest, _mm_shuffle_ps(smallest, smallest, _MM_SHUFFLE(2, 3, 0, 1)));
}
// The first of four lanes set in a (non-zero) mask, found by branches
// rather than by counting bits: the processor predicts them, so the work on
// the slot found (its crossing test) may start before the keys it is found
// from are known, which wait on the repricing.
inline uint32_t FirstLane(int mask)
{
    if (mask & 1)
        return 0;
    if (mask & 2)
        return 1;
    if (mask & 4)
        return 2;
    return 3;
}

// Writes keys[index] as a store of the four keys from index & ~3 (the
// others as they were): the keys are read four at a time, and a load can
// take its value from an earlier store still in flight only when that
// store covers it.
inline void StoreKeyFour(float* keys, uint32_t index, float key)
{
    float* four = keys + (index & ~3u);
    const __m128 lane =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(int32_t(index & 3))));
    const __m128 old = _mm_loadu_ps(four);
    _mm_storeu_ps(four, _mm_or_ps(_mm_andnot_ps(lane, old), _mm_and_ps(lane, _mm_set1_ps(key))));
}

// Points' prices of removal, lane by lane: the cost and the error gathered
// so far, or infinity when the point cannot go (a price that is not a
// number never goes either). Without branches: the costs are often new.
inline Float4 RemovalKeys(const Float4& cost, const Float4& error)
{
    const Float4 sum = cost + error;
    return ((cost >= 0.0f) & (sum == sum)) ? sum : Float4{} + std::numeric_limits<float>::infinity();
}

// One point's price of removal (see RemovalKeys).
float RemovalKey(const OutlinePoint& point)
{
    return RemovalKeys(Float4{point.cost}, Float4{point.error})[0];
}
} // namespace

namespace
{
// The working block's layout for n points, in 4-byte units: the links, the
// columns and the dirty list's room, the removed flags, then (from 32 bytes
// on) the keys, the blocks' smallest keys and their first slots, the edges
// and the boxes.
struct ScratchLayout
{
    uint32_t edgeStride, boxStride, keyBlocks, removedUnits, keyBlockUnits, units;
};

ScratchLayout ScratchLayoutOf(uint32_t n)
{
    ScratchLayout layout;
    // Each row of edges fills whole blocks; the columns past the last edge
    // are not numbers.
    layout.edgeStride = (n + kLanes - 1) / kLanes * kLanes;
    layout.boxStride = (layout.edgeStride / kLanes + kLanes - 1) / kLanes * kLanes;
    layout.keyBlocks = (n + kKeyBlock - 1) / kKeyBlock;
    layout.removedUnits = (n + 3) / 4;
    // The floats start on 32 bytes, and the blocks' smallest keys, written
    // four at a time (see StoreKeyFour), fill whole eights: the keys and
    // edges are read four and eight at a time from there.
    layout.keyBlockUnits = (layout.keyBlocks + 7) & ~7u;
    layout.units = 3 * n + 4 + layout.removedUnits + 7 + layout.keyBlocks * kKeyBlock + 2 * layout.keyBlockUnits +
                   4 * layout.edgeStride + kBoxRows * layout.boxStride;
    return layout;
}
} // namespace

uint32_t SpriteOutline::ScratchUnits(uint32_t n)
{
    return ScratchLayoutOf(n).units;
}

void SpriteOutline::LinkAll(const float* rows, uint32_t rowStride)
{
    // Every working array is carved from one block.
    const uint32_t n = points.size();
    const ScratchLayout layout = ScratchLayoutOf(n);
    const uint32_t stride = layout.edgeStride, boxStride = layout.boxStride, keyBlocks = layout.keyBlocks;
    m_Scratch.resize_uninitialized(layout.units);
    uint32_t* scratch = m_Scratch.data();
    m_Prev = scratch;
    m_Next = m_Prev + n;
    m_Column = m_Next + n;
    // A removal marks at most four points dirty.
    uint32_t* dirtyRoom = m_Column + n;
    dirty.assign_external(dirtyRoom, dirtyRoom + 4);
    dirty.clear();
    m_Removed = reinterpret_cast<uint8_t*>(dirtyRoom + 4);
    float* floats = reinterpret_cast<float*>((uintptr_t(dirtyRoom + 4 + layout.removedUnits) + 31) & ~uintptr_t(31));
    m_Keys = floats;
    m_KeyBlockMin = m_Keys + keyBlocks * kKeyBlock;
    m_KeyBlocks = keyBlocks;
    m_KeyFirst = reinterpret_cast<uint32_t*>(m_KeyBlockMin + layout.keyBlockUnits);
    m_Edges = m_KeyBlockMin + 2 * layout.keyBlockUnits;
    m_EdgeStride = stride;
    m_Boxes = m_Edges + 4 * stride;
    m_BoxStride = boxStride;

    std::memset(m_Removed, 0, n);
    // The ends' links wrap round: written over after the loop, which then
    // runs without a test.
    for (uint32_t i = 0; i < n; ++i)
    {
        m_Prev[i] = i - 1;
        m_Next[i] = i + 1;
        m_Column[i] = i;
    }
    m_Prev[0] = n - 1;
    m_Next[n - 1] = 0;
    m_Remaining = n;
    m_ColumnCount = n;
    m_GoneColumns = 0;
    // The first pricing writes the keys up to n and the lanes past it.
    std::fill(m_Keys + n, m_Keys + keyBlocks * kKeyBlock + layout.keyBlockUnits,
              std::numeric_limits<float>::infinity());
    // Edge i runs from the row column i + 2 (slot i) to i + 3 (the next
    // slot, slot 0 after the last): whole rows copied, the columns past the
    // last edge then made not numbers.
    float* edges = m_Edges;
    const float* xs = rows + 2;
    const float* ys = rows + rowStride + 2;
    for (uint32_t i = 0; i < stride; i += 4)
    {
        _mm_storeu_ps(edges + i, _mm_loadu_ps(xs + i));
        _mm_storeu_ps(edges + stride + i, _mm_loadu_ps(ys + i));
        _mm_storeu_ps(edges + 2 * stride + i, _mm_loadu_ps(xs + i + 1));
        _mm_storeu_ps(edges + 3 * stride + i, _mm_loadu_ps(ys + i + 1));
    }
    for (uint32_t row = 0; row < 4; ++row)
        std::fill(edges + row * stride + n, edges + (row + 1) * stride, std::numeric_limits<float>::quiet_NaN());
    // The boxes past the last block are read with the blocks' eight at a
    // time, their lanes then left out: they hold nothing.
    const uint32_t blocks = stride / kLanes;
    for (uint32_t row = 0; row < kBoxRows; ++row)
        std::fill(m_Boxes + row * boxStride + blocks, m_Boxes + (row + 1) * boxStride, 0.0f);
    BoundBlocks();
}

void SpriteOutline::Unlink(uint32_t slot)
{
    const uint32_t prev = m_Prev[slot], next = m_Next[slot];
    m_Next[prev] = next;
    m_Prev[next] = prev;
    m_Removed[slot] = 1;
    --m_Remaining;
    // The slot was its block's first holding the smallest key (it was the
    // cheapest), so the block's cheapest is looked for again (SetKey to
    // infinity).
    StoreKeyFour(m_Keys, slot, std::numeric_limits<float>::infinity());
    FindBlockCheapest(slot / kKeyBlock);
    SetEdge(slot);
    SetEdge(prev);
    // Gone edges are left in their columns until they are half as many as
    // the rest: the blocks passed over cost nothing for them.
    if (++m_GoneColumns > 8 && m_GoneColumns * 2 > m_Remaining)
        CompactEdges();
}

void SpriteOutline::FindBlockCheapest(uint32_t block)
{
    // The first slot holding the smallest is found without branches (here,
    // unlike CheapestSlot, that measured faster than FirstLane's): the 32
    // compares make one mask. The smallest is one of the keys, so a bit is
    // set.
    const float* keys = m_Keys + block * kKeyBlock;
    const __m128 smallest = SmallestBlockKey(keys);
    StoreKeyFour(m_KeyBlockMin, block, _mm_cvtss_f32(smallest));
    auto equal = [&](uint32_t i) { return _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(keys + i), smallest)); };
    const __m128i low = _mm_packs_epi16(_mm_packs_epi32(equal(0), equal(4)), _mm_packs_epi32(equal(8), equal(12)));
    const __m128i high = _mm_packs_epi16(_mm_packs_epi32(equal(16), equal(20)), _mm_packs_epi32(equal(24), equal(28)));
    const uint32_t mask = uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
    m_KeyFirst[block] = block * kKeyBlock + uint32_t(__builtin_ctz(mask));
}

inline void SpriteOutline::NoteKey(uint32_t slot, float key)
{
    // The block's smallest key and its first slot change only when the key
    // goes below the smallest, equals it before the first slot, or was it
    // at the first slot and grows: only then is the block looked at again.
    const uint32_t block = slot / kKeyBlock;
    const float smallest = m_KeyBlockMin[block];
    const uint32_t first = m_KeyFirst[block];
    if (key < smallest)
    {
        StoreKeyFour(m_KeyBlockMin, block, key);
        m_KeyFirst[block] = slot;
    }
    else if (key == smallest)
        m_KeyFirst[block] = slot < first ? slot : first;
    else if (slot == first)
        FindBlockCheapest(block);
}

inline void SpriteOutline::SetKey(uint32_t slot, float key)
{
    StoreKeyFour(m_Keys, slot, key);
    NoteKey(slot, key);
}

int64_t SpriteOutline::CheapestSlot() const
{
    // The first block holding the smallest key holds its first slot, the
    // block's first holding its smallest. The blocks' smallest keys fill
    // whole eights, infinity past the last block, so they are read four at
    // a time without a tail (keys are numbers, and which of two equal ones
    // the minimum keeps does not matter: they are compared).
    const float* blockMin = m_KeyBlockMin;
    const uint32_t fours = (m_KeyBlocks + 3) / 4;
    __m128 smallest4 = _mm_loadu_ps(blockMin);
    for (uint32_t i = 1; i < fours; ++i)
        smallest4 = _mm_min_ps(_mm_loadu_ps(blockMin + 4 * i), smallest4);
    smallest4 = _mm_min_ps(smallest4, _mm_shuffle_ps(smallest4, smallest4, _MM_SHUFFLE(1, 0, 3, 2)));
    smallest4 = _mm_min_ps(smallest4, _mm_shuffle_ps(smallest4, smallest4, _MM_SHUFFLE(2, 3, 0, 1)));
    if (!(_mm_cvtss_f32(smallest4) < std::numeric_limits<float>::infinity()))
        return -1;
    for (uint32_t i = 0; i < 4 * fours; i += 4)
        if (const int mask = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(blockMin + i), smallest4)); mask != 0)
            return m_KeyFirst[i + FirstLane(mask)];
    return -1;
}

void SpriteOutline::BoundBlocks()
{
    // The boxes of the blocks in use (those past them are never looked at).
    // Four columns to a register. Coordinates that are not numbers stay out,
    // as in GrowBox (minps and maxps keep their second operand then); a
    // block of none gets min above max.
    const uint32_t stride = m_EdgeStride, boxStride = m_BoxStride;
    const float* edges = m_Edges;
    float* boxes = m_Boxes;
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 negativeInf = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    auto across = [](__m128 v, bool smallest)
    {
        const __m128 half = _mm_movehl_ps(v, v);
        v = smallest ? _mm_min_ps(v, half) : _mm_max_ps(v, half);
        const __m128 one = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        return _mm_cvtss_f32(smallest ? _mm_min_ps(v, one) : _mm_max_ps(v, one));
    };
    auto bound = [&](uint32_t block, __m128& x0, __m128& y0, __m128& x1, __m128& y1)
    {
        x0 = inf, y0 = inf, x1 = negativeInf, y1 = negativeInf;
        for (uint32_t c = block * kLanes; c < block * kLanes + kLanes; c += 4)
            for (uint32_t end = 0; end < 2; ++end)
            {
                const __m128 x = _mm_loadu_ps(edges + 2 * end * stride + c);
                const __m128 y = _mm_loadu_ps(edges + (2 * end + 1) * stride + c);
                x0 = _mm_min_ps(x, x0);
                y0 = _mm_min_ps(y, y0);
                x1 = _mm_max_ps(x, x1);
                y1 = _mm_max_ps(y, y1);
            }
    };
    // Four blocks at a time: their four-lane minima (maxima) are folded
    // across as `across` does, lane k with lane k + 2 and then lane 0 with
    // lane 1, the operands in the same order, and described together by the
    // same operations as DescribeBox.
    auto fold = [](const __m128* v, bool smallest)
    {
        auto pick = [smallest](__m128 a, __m128 b) { return smallest ? _mm_min_ps(a, b) : _mm_max_ps(a, b); };
        const __m128 ab = pick(_mm_unpacklo_ps(v[0], v[1]), _mm_unpackhi_ps(v[0], v[1]));
        const __m128 cd = pick(_mm_unpacklo_ps(v[2], v[3]), _mm_unpackhi_ps(v[2], v[3]));
        return pick(_mm_movelh_ps(ab, cd), _mm_movehl_ps(cd, ab));
    };
    const uint32_t blocks = (m_ColumnCount + kLanes - 1) / kLanes;
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    uint32_t block = 0;
    for (; block + 4 <= blocks; block += 4)
    {
        __m128 x0[4], y0[4], x1[4], y1[4];
        for (uint32_t k = 0; k < 4; ++k)
            bound(block + k, x0[k], y0[k], x1[k], y1[k]);
        const __m128 minX = fold(x0, true), minY = fold(y0, true);
        const __m128 maxX = fold(x1, false), maxY = fold(y1, false);
        float* box = boxes + block;
        _mm_storeu_ps(box + kBoxMinX * boxStride, minX);
        _mm_storeu_ps(box + kBoxMinY * boxStride, minY);
        _mm_storeu_ps(box + kBoxMaxX * boxStride, maxX);
        _mm_storeu_ps(box + kBoxMaxY * boxStride, maxY);
        _mm_storeu_ps(box + kBoxCenterX * boxStride, _mm_mul_ps(_mm_add_ps(minX, maxX), half));
        _mm_storeu_ps(box + kBoxCenterY * boxStride, _mm_mul_ps(_mm_add_ps(minY, maxY), half));
        _mm_storeu_ps(box + kBoxHalfX * boxStride, _mm_mul_ps(_mm_sub_ps(maxX, minX), half));
        _mm_storeu_ps(box + kBoxHalfY * boxStride, _mm_mul_ps(_mm_sub_ps(maxY, minY), half));
        // No bound is a number that is not one, so the order of the maxima
        // does not matter; ReachMargin lane by lane.
        const __m128 reach =
            _mm_max_ps(_mm_max_ps(_mm_and_ps(minX, magnitude), _mm_and_ps(maxX, magnitude)),
                       _mm_max_ps(_mm_and_ps(minY, magnitude), _mm_and_ps(maxY, magnitude)));
        const __m128 margin = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(reach, reach), _mm_set1_ps(0x1p-13f)),
                                         _mm_set1_ps(0x1p-100f));
        const __m128 near = _mm_cmplt_ps(reach, _mm_set1_ps(0x1p60f));
        _mm_storeu_ps(box + kBoxMargin * boxStride,
                      _mm_or_ps(_mm_and_ps(near, margin), _mm_andnot_ps(near, inf)));
    }
    for (; block < blocks; ++block)
    {
        __m128 x0, y0, x1, y1;
        bound(block, x0, y0, x1, y1);
        boxes[block] = across(x0, true);
        boxes[boxStride + block] = across(y0, true);
        boxes[2 * boxStride + block] = across(x1, false);
        boxes[3 * boxStride + block] = across(y1, false);
        DescribeBox(boxes, boxStride, block);
    }
}

inline void SpriteOutline::GrowBox(uint32_t column, float x0, float y0, float x1, float y1)
{
    // A coordinate that is not a number may keep the other end out too: no
    // edge with one crosses anything.
    float* box = m_Boxes + column / kLanes;
    const uint32_t stride = m_BoxStride;
    const float minX = x0 < x1 ? x0 : x1, minY = y0 < y1 ? y0 : y1;
    const float maxX = x0 > x1 ? x0 : x1, maxY = y0 > y1 ? y0 : y1;
    const float boxMinX = box[0], boxMinY = box[stride], boxMaxX = box[2 * stride], boxMaxY = box[3 * stride];
    const bool grows = minX < boxMinX || minY < boxMinY || maxX > boxMaxX || maxY > boxMaxY;
    if (!grows)
        return;
    box[0] = minX < boxMinX ? minX : boxMinX;
    box[stride] = minY < boxMinY ? minY : boxMinY;
    box[2 * stride] = maxX > boxMaxX ? maxX : boxMaxX;
    box[3 * stride] = maxY > boxMaxY ? maxY : boxMaxY;
    DescribeBox(m_Boxes, stride, column / kLanes);
}

// Inlined where the removals write their edges (most boxes do not grow).
inline void SpriteOutline::SetEdge(uint32_t slot)
{
    const uint32_t stride = m_EdgeStride;
    const uint32_t column = m_Column[slot];
    float* edge = m_Edges + column;
    if (m_Removed[slot])
    {
        const float none = std::numeric_limits<float>::quiet_NaN();
        edge[0] = edge[stride] = edge[2 * stride] = edge[3 * stride] = none;
    }
    else
    {
        // The block's box only grows: the ends of the edge written before
        // may stay in it until the columns are compacted. The ends are read
        // before the edge is written (the stores could alias them).
        const OutlinePoint& p = points[slot];
        const OutlinePoint& q = points[m_Next[slot]];
        const float x0 = p.x, y0 = p.y, x1 = q.x, y1 = q.y;
        edge[0] = x0;
        edge[stride] = y0;
        edge[2 * stride] = x1;
        edge[3 * stride] = y1;
        GrowBox(column, x0, y0, x1, y1);
    }
}

void SpriteOutline::CompactEdges()
{
    // The columns follow the slot order, so each edge moves to a column no
    // later than its own. Only the remaining slots are moved, found sixteen
    // at a time from their removal flags; gone slots keep their columns,
    // never looked at again (their edges were cleared when they went). The
    // columns left behind become not numbers, and the boxes are made anew
    // around the moved edges.
    const uint32_t n = points.size();
    const uint32_t stride = m_EdgeStride;
    float* edges = m_Edges;
    uint32_t column = 0;
    auto move = [&](uint32_t slot)
    {
        const uint32_t from = m_Column[slot];
        for (uint32_t row = 0; row < 4; ++row)
            edges[row * stride + column] = edges[row * stride + from];
        m_Column[slot] = column++;
    };
    uint32_t s = 0;
    for (; s + 16 <= n; s += 16)
    {
        const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_Removed + s));
        for (uint32_t kept = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128()))); kept != 0;
             kept &= kept - 1)
            move(s + uint32_t(__builtin_ctz(kept)));
    }
    for (; s < n; ++s)
        if (!m_Removed[s])
            move(s);
    for (uint32_t row = 0; row < 4; ++row)
        std::fill(edges + row * stride + column, edges + row * stride + m_ColumnCount,
                  std::numeric_limits<float>::quiet_NaN());
    m_ColumnCount = column;
    m_GoneColumns = 0;
    BoundBlocks();
}

bool SpriteOutline::IntersectsSegment(const Vector2f* path, uint32_t segmentCount, const uint32_t* skip)
{
    uint32_t skipColumns[4];
    for (uint32_t k = 0; k <= segmentCount; ++k)
        skipColumns[k] = m_Column[skip[k]];
    // The edges before the first skipped one and after the last.
    const uint32_t ends[] = {m_Column[m_Prev[skip[0]]], m_Column[m_Next[skip[segmentCount]]]};
    const uint32_t blocks = (m_ColumnCount + kLanes - 1) / kLanes;
    if (segmentCount == 1)
        return CrossesAnyEdge<1>(m_Edges, m_EdgeStride, m_Boxes, m_BoxStride, blocks, path, skipColumns, ends);
    if (segmentCount == 2)
        return CrossesAnyEdge<2>(m_Edges, m_EdgeStride, m_Boxes, m_BoxStride, blocks, path, skipColumns, ends);
    return CrossesAnyEdge<3>(m_Edges, m_EdgeStride, m_Boxes, m_BoxStride, blocks, path, skipColumns, ends);
}

namespace
{
// VertexNormal of four points from their edges in and out (right-hand
// normals, not yet unit), lane by lane; the normals come back in x and y.
inline void VertexNormals4(__m128 inX, __m128 inY, __m128 outX, __m128 outY, __m128& x, __m128& y)
{
    NormalizeOrZero4(inX, inY);
    NormalizeOrZero4(outX, outY);
    x = _mm_add_ps(inX, outX);
    y = _mm_add_ps(inY, outY);
    NormalizeOrZero4(x, y);
}

// The positions of PriceLanes from those of the eight window entries, x and
// y of entries 0 to 3 in the low registers and 4 to 7 in the high ones:
// entries k to k + 3 are shifted out of them (k = 1, 2, 3).
template<typename Lanes>
inline void PlaceWindow(Lanes& lanes, __m128 xLow, __m128 yLow, __m128 xHigh, __m128 yHigh)
{
    auto shifted = [](__m128 low, __m128 high, __m128& one, __m128& two, __m128& three)
    {
        two = _mm_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 3, 2));
        one = _mm_shuffle_ps(low, two, _MM_SHUFFLE(2, 1, 2, 1));
        three = _mm_shuffle_ps(two, high, _MM_SHUFFLE(2, 1, 2, 1));
    };
    __m128 x1, x2, x3, y1, y2, y3;
    shifted(xLow, xHigh, x1, x2, x3);
    shifted(yLow, yHigh, y1, y2, y3);
    lanes.hx = (Float4)x2;
    lanes.hy = (Float4)y2;
    lanes.bx = (Float4)x1;
    lanes.by = (Float4)y1;
    lanes.ax = (Float4)x3;
    lanes.ay = (Float4)y3;
    lanes.bbx = (Float4)xLow;
    lanes.bby = (Float4)yLow;
    lanes.aax = (Float4)xHigh;
    lanes.aay = (Float4)yHigh;
}

// The two floats at a and those at b (a point's position, normal, or cost
// and t), read as the pairs they are written as: a wider read across
// writes still in flight would wait for them.
inline __m128 TwoPairs(const float* a, const float* b)
{
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(b));
}

// The low pair of v to a, the high one to b.
inline void StorePairs(float* a, float* b, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(a), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(b), v);
}

// The keys of SetKey at kCount (two or four) distinct slots, slots[k]
// taking lane k of the keys, for slots that follow each other in the
// outline with at least kCount + 4 points left: the slots sharing a group
// of four keys then come one after another (two in one group apart from
// each other would leave at most two points beyond the window). The groups
// are all read before any is written and each is carried in a register
// from one slot to the next in it, written whole after every slot: the
// writes do not wait on each other as SetKey's would (see StoreKeyFour).
// The key blocks' smallest keys are the caller's (SpriteOutline::NoteKey).
template<uint32_t kCount>
__attribute__((always_inline)) inline void WriteKeys(float* keys, const uint32_t* slots, const Float4& key)
{
    __m128 group[kCount];
    for (uint32_t k = 0; k < kCount; ++k)
        group[k] = _mm_loadu_ps(keys + (slots[k] & ~3u));
    const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
    __m128 carried = group[0];
    for (uint32_t k = 0; k < kCount; ++k)
    {
        if (k > 0)
        {
            const __m128 same = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_set1_epi32(int32_t(slots[k] & ~3u)),
                                                                 _mm_set1_epi32(int32_t(slots[k - 1] & ~3u))));
            carried = _mm_or_ps(_mm_and_ps(same, carried), _mm_andnot_ps(same, group[k]));
        }
        const __m128 lane =
            _mm_castsi128_ps(_mm_cmpeq_epi32(laneIndex, _mm_set1_epi32(int32_t(slots[k] & 3u))));
        carried = _mm_or_ps(_mm_andnot_ps(lane, carried), _mm_and_ps(lane, _mm_set1_ps(key[k])));
        _mm_storeu_ps(keys + (slots[k] & ~3u), carried);
    }
}
} // namespace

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
        __m128 x, y;
        VertexNormals4(_mm_setr_ps(in0x, in1x, in2x, in3x), _mm_setr_ps(in0y, in1y, in2y, in3y),
                       _mm_setr_ps(out0x, out1x, out2x, out3x), _mm_setr_ps(out0y, out1y, out2y, out3y), x, y);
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

namespace
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"), always_inline)) inline void
QuadraticRoots4(__m128 a, __m128 b, __m128 c, __m128 factor, __m256d& hasRoots, __m128& root0, __m128& root1);

// VertexNormals4 with the edges in and out made unit in one 256-bit
// register (the same operations lane by lane): the square roots and
// divisions of the two do not wait on each other for the unit doing them.
__attribute__((target("avx2"))) inline void VertexNormals4Wide(__m128 inX, __m128 inY, __m128 outX, __m128 outY,
                                                               __m128& x, __m128& y)
{
    __m256 ex = _mm256_set_m128(outX, inX), ey = _mm256_set_m128(outY, inY);
    const __m256 length = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)));
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), length);
    const __m256 keep = _mm256_cmp_ps(length, _mm256_set1_ps(0.00001f), _CMP_GT_OQ);
    ex = _mm256_and_ps(_mm256_mul_ps(ex, inverse), keep);
    ey = _mm256_and_ps(_mm256_mul_ps(ey, inverse), keep);
    x = _mm_add_ps(_mm256_castps256_ps128(ex), _mm256_extractf128_ps(ex, 1));
    y = _mm_add_ps(_mm256_castps256_ps128(ey), _mm256_extractf128_ps(ey, 1));
    NormalizeOrZero4(x, y);
}

// CornerRoots of four lanes with the double-precision part in one 256-bit
// register.
__attribute__((target("avx2"))) inline void CornerRootsWide(PriceLanesOf<Float4>& lanes)
{
    __m256d hasRoots;
    __m128 root0, root1;
    QuadraticRoots4((__m128)lanes.qa, (__m128)lanes.qb, (__m128)lanes.qc, (__m128)lanes.factor, hasRoots, root0,
                    root1);
    lanes.root0 = (Float4)root0;
    lanes.root1 = (Float4)root1;
    const __m256 halves = _mm256_castpd_ps(hasRoots);
    lanes.twoRoots = (Int4)_mm_shuffle_ps(_mm256_castps256_ps128(halves), _mm256_extractf128_ps(halves, 1),
                                          _MM_SHUFFLE(2, 0, 2, 0));
}
#endif
} // namespace

template<uint32_t kCount, bool kWide>
void SpriteOutline::PriceDirtyLanes()
{
    // As PriceWindowLanes over the dirty points' window, the lanes' normals
    // computed as VertexNormal (the operations of ComputeDirtyNormals). With
    // two points the window's last entry stands for the two past it, and
    // lanes 2 and 3 are not stored.
    constexpr uint32_t kLast = kCount + 3;
    uint32_t window[kLast + 1];
    for (uint32_t k = 0; k < kCount; ++k)
        window[k + 2] = dirty[k];
    window[1] = m_Prev[window[2]];
    window[0] = m_Prev[window[1]];
    window[kCount + 2] = m_Next[window[kCount + 1]];
    window[kLast] = m_Next[window[kCount + 2]];
    // The points' addresses found one by one in general registers: put
    // together in vector registers, as the compiler would otherwise do, the
    // indices are written out and read back whole, which waits for the
    // writes to finish.
    OutlinePoint* p[kLast + 1];
    for (uint32_t k = 0; k <= kLast; ++k)
    {
        uint32_t slot = window[k];
        asm("" : "+r"(slot));
        p[k] = &points[slot];
    }
    // Entries k and k + 1 (the last standing for those past it), and from
    // them x and y of entries k to k + 3: each lane's coordinates are
    // gathered straight from the points, the normals' first (entries 1 to
    // kCount + 2) not waiting on entry 0.
    auto pair = [&](uint32_t k) { return TwoPairs(&p[std::min(k, kLast)]->x, &p[std::min(k + 1, kLast)]->x); };
    __m128 pairs[7];
    for (uint32_t k = 0; k < 7; ++k)
        pairs[k] = pair(k);
    auto entriesX = [&](uint32_t k) { return _mm_shuffle_ps(pairs[k], pairs[k + 2], _MM_SHUFFLE(2, 0, 2, 0)); };
    auto entriesY = [&](uint32_t k) { return _mm_shuffle_ps(pairs[k], pairs[k + 2], _MM_SHUFFLE(3, 1, 3, 1)); };
    PriceLanes lanes;
    lanes.bbx = (Float4)entriesX(0);
    lanes.bby = (Float4)entriesY(0);
    lanes.bx = (Float4)entriesX(1);
    lanes.by = (Float4)entriesY(1);
    lanes.hx = (Float4)entriesX(2);
    lanes.hy = (Float4)entriesY(2);
    lanes.ax = (Float4)entriesX(3);
    lanes.ay = (Float4)entriesY(3);
    lanes.aax = (Float4)entriesX(4);
    lanes.aay = (Float4)entriesY(4);

    const __m128 x1 = (__m128)lanes.bx, x2 = (__m128)lanes.hx, x3 = (__m128)lanes.ax;
    const __m128 y1 = (__m128)lanes.by, y2 = (__m128)lanes.hy, y3 = (__m128)lanes.ay;
    __m128 nx, ny;
    if (kCount == 2)
    {
        // Lane k's edge in runs from entry k + 1 to k + 2, its edge out is
        // lane k + 1's in: the three edges are made unit in one register.
        __m128 inX = _mm_sub_ps(y2, y1), inY = _mm_sub_ps(x1, x2);
        NormalizeOrZero4(inX, inY);
        nx = _mm_add_ps(inX, _mm_shuffle_ps(inX, inX, _MM_SHUFFLE(3, 3, 2, 1)));
        ny = _mm_add_ps(inY, _mm_shuffle_ps(inY, inY, _MM_SHUFFLE(3, 3, 2, 1)));
        NormalizeOrZero4(nx, ny);
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    else if constexpr (kWide)
        VertexNormals4Wide(_mm_sub_ps(y2, y1), _mm_sub_ps(x1, x2), _mm_sub_ps(y3, y2), _mm_sub_ps(x2, x3), nx, ny);
#endif
    else
        VertexNormals4(_mm_sub_ps(y2, y1), _mm_sub_ps(x1, x2), _mm_sub_ps(y3, y2), _mm_sub_ps(x2, x3), nx, ny);
    const __m128 normals01 = _mm_unpacklo_ps(nx, ny);
    StorePairs(&p[2]->normalX, &p[3]->normalX, normals01);
    if (kCount == 4)
        StorePairs(&p[4]->normalX, &p[5]->normalX, _mm_unpackhi_ps(nx, ny));
    // The neighbours' normals: the lanes' before and after them, and at the
    // ends those of window[1] and of the entry past the lanes.
    const __m128 ends = TwoPairs(&p[1]->normalX, &p[kCount + 2]->normalX);
    lanes.bnx = (Float4)__builtin_shufflevector(ends, nx, 0, 4, 5, 6);
    lanes.bny = (Float4)__builtin_shufflevector(ends, ny, 1, 4, 5, 6);
    if (kCount == 4)
    {
        lanes.anx = (Float4)__builtin_shufflevector(nx, ends, 1, 2, 3, 6);
        lanes.any = (Float4)__builtin_shufflevector(ny, ends, 1, 2, 3, 7);
    }
    else
    {
        lanes.anx = (Float4)__builtin_shufflevector(nx, ends, 1, 6, 6, 6);
        lanes.any = (Float4)__builtin_shufflevector(ny, ends, 1, 7, 7, 7);
    }
    ComputeSide(lanes);
    ComputeNotchCost(lanes);
    // As StorePrices: a notch keeps its t (read with the cost beside it).
    const __m128 prices01 = TwoPairs(&p[2]->cost, &p[3]->cost);
    const __m128 prices23 = kCount == 4 ? TwoPairs(&p[4]->cost, &p[5]->cost) : prices01;
    const Float4 oldT = (Float4)_mm_shuffle_ps(prices01, prices23, _MM_SHUFFLE(3, 1, 3, 1));
    Float4 cost = lanes.notchCost, t = oldT;
    // The side needs only the positions: when every point is a notch (one
    // removal in ten) no corner cost is found.
    constexpr int kStored = (1 << kCount) - 1;
    if ((_mm_movemask_ps((__m128)lanes.notch) & kStored) != kStored)
    {
        // As ComputeCornerCost, the roots found only for the lanes stored.
        CornerQuadratic(lanes);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if constexpr (kWide && kCount == 4)
            CornerRootsWide(lanes);
        else
#endif
            CornerRoots<kCount>(lanes);
        CornerCostFromRoots(lanes);
        cost = lanes.notch ? lanes.notchCost : lanes.cornerCost;
        t = lanes.notch ? oldT : lanes.t;
    }
    const Int4 side = (lanes.notch & 2) - 1;
    StorePairs(&p[2]->cost, &p[3]->cost, _mm_unpacklo_ps((__m128)cost, (__m128)t));
    p[2]->side = side[0];
    p[3]->side = side[1];
    if (kCount == 4)
    {
        StorePairs(&p[4]->cost, &p[5]->cost, _mm_unpackhi_ps((__m128)cost, (__m128)t));
        p[4]->side = side[2];
        p[5]->side = side[3];
    }
    // The removal keys (as RemovalKey), in window order.
    const Float4 error = (Float4)_mm_setr_ps(p[2]->error, p[3]->error, p[4]->error, p[5]->error);
    const Float4 key = RemovalKeys(cost, error);
    // The slots kept in registers (the keys' writes might otherwise be
    // taken to change them).
    uint32_t slots[kCount];
    for (uint32_t k = 0; k < kCount; ++k)
        slots[k] = dirty[k];
    WriteKeys<kCount>(m_Keys, slots, key);
    // Every key is written before any block is looked through again, so a
    // block looked through already holds the later slots' keys, and their
    // notes then change nothing.
    for (uint32_t k = 0; k < kCount; ++k)
        NoteKey(slots[k], key[k]);
}

void SpriteOutline::PriceWindowLanes(const uint32_t* window, uint32_t count)
{
    // Lane k is the point window[k + 2], between window[k + 1] and
    // window[k + 3]; lanes past the count repeat positions and are not
    // stored. Each coordinate of the eight window points is put together in
    // two registers, and the lanes' neighbours shifted out of them: loading
    // them from separate stores would stall. The normals are those the
    // points hold.
    const OutlinePoint* p[8];
    for (uint32_t k = 0; k < 8; ++k)
        p[k] = &points[window[std::min(k, count + 3)]];
    const __m128 xLow = _mm_setr_ps(p[0]->x, p[1]->x, p[2]->x, p[3]->x);
    const __m128 xHigh = _mm_setr_ps(p[4]->x, p[5]->x, p[6]->x, p[7]->x);
    const __m128 yLow = _mm_setr_ps(p[0]->y, p[1]->y, p[2]->y, p[3]->y);
    const __m128 yHigh = _mm_setr_ps(p[4]->y, p[5]->y, p[6]->y, p[7]->y);
    PriceLanes lanes;
    PlaceWindow(lanes, xLow, yLow, xHigh, yHigh);

    const uint32_t last = count - 1;
    const OutlinePoint& first = *p[1];
    const OutlinePoint& beyond = *p[count + 2];
    float normalX[4], normalY[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        normalX[k] = p[k + 2]->normalX;
        normalY[k] = p[k + 2]->normalY;
    }
    auto lane = [&](const float* normals, uint32_t k) { return normals[std::min(k, last)]; };
    lanes.bnx = (Float4)_mm_setr_ps(first.normalX, lane(normalX, 0), lane(normalX, 1), lane(normalX, 2));
    lanes.bny = (Float4)_mm_setr_ps(first.normalY, lane(normalY, 0), lane(normalY, 1), lane(normalY, 2));
    float afterX[4], afterY[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        afterX[k] = k < last ? normalX[k + 1] : beyond.normalX;
        afterY[k] = k < last ? normalY[k + 1] : beyond.normalY;
    }
    lanes.anx = (Float4)_mm_setr_ps(afterX[0], afterX[1], afterX[2], afterX[3]);
    lanes.any = (Float4)_mm_setr_ps(afterY[0], afterY[1], afterY[2], afterY[3]);
    StorePrices(lanes, window + 2, count);
    for (uint32_t k = 0; k < count; ++k)
        SetKey(window[k + 2], RemovalKey(points[window[k + 2]]));
}

void SpriteOutline::StorePrices(PriceLanes& lanes, const uint32_t* slots, uint32_t count)
{
    ComputeSide(lanes);
    ComputeNotchCost(lanes);
    ComputeCornerCost(lanes);
    StoreLanePrices(
        points.data(), lanes, [slots](uint32_t k) { return slots[k]; }, count);
}

// PriceWindowLanes with everything it calls compiled in, twice: once with
// the 256-bit instruction set's encoding (three operands, fewer register
// copies), once without; the operations are the same. PriceDirtyLanes too.
__attribute__((flatten)) void SpriteOutline::PriceWindowBaseline(const uint32_t* window, uint32_t count)
{
    PriceWindowLanes(window, count);
}

__attribute__((flatten)) void SpriteOutline::PriceDirtyBaseline(uint32_t count)
{
    if (count == 4)
        PriceDirtyLanes<4, false>();
    else
        PriceDirtyLanes<2, false>();
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"), flatten)) void SpriteOutline::PriceWindowWide(const uint32_t* window, uint32_t count)
{
    PriceWindowLanes(window, count);
}

__attribute__((target("avx2"), flatten)) void SpriteOutline::PriceDirtyWide(uint32_t count)
{
    if (count == 4)
        PriceDirtyLanes<4, true>();
    else
        PriceDirtyLanes<2, true>();
}
#endif

void SpriteOutline::PriceWindow(const uint32_t* window, uint32_t count)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
    {
        PriceWindowWide(window, count);
        return;
    }
#endif
    PriceWindowBaseline(window, count);
}

namespace
{
// The first pricing's results for the points first to first + count − 1
// (count at least 1), lane k being the point first + k: each point's last
// four floats (side, error, cost and t) read, transposed into lanes and
// written back whole with its side, the cost its side picks and, for a
// corner, t (a notch keeps its t); and their removal keys (RemovalKeys, from
// the error read) at keys + first, infinity in the lanes past the count.
__attribute__((always_inline)) inline void StoreFirstPrices(OutlinePoint* points, float* keys,
                                                            const PriceLanesOf<Float4>& lanes, uint32_t first,
                                                            uint32_t count)
{
    static_assert(offsetof(OutlinePoint, error) == offsetof(OutlinePoint, side) + 4 &&
                      offsetof(OutlinePoint, cost) == offsetof(OutlinePoint, side) + 8 &&
                      offsetof(OutlinePoint, t) == offsetof(OutlinePoint, side) + 12,
                  "a point's side, error, cost and t are read and written as four floats");
    float* back[4];
    for (uint32_t k = 0; k < 4; ++k)
        back[k] = reinterpret_cast<float*>(&points[first + std::min(k, count - 1)].side);
    __m128 side = _mm_loadu_ps(back[0]), error = _mm_loadu_ps(back[1]), cost = _mm_loadu_ps(back[2]),
           t = _mm_loadu_ps(back[3]);
    _MM_TRANSPOSE4_PS(side, error, cost, t);
    const Float4 chosen = lanes.notch ? lanes.notchCost : lanes.cornerCost;
    const Float4 key = RemovalKeys(chosen, (Float4)error);
    const Int4 stored = Int4{0, 1, 2, 3} < int32_t(count);
    _mm_storeu_ps(keys + first, (__m128)(stored ? key : Float4{} + std::numeric_limits<float>::infinity()));
    side = (__m128)((lanes.notch & 2) - 1);
    cost = (__m128)chosen;
    t = (__m128)(lanes.notch ? (Float4)t : lanes.t);
    _MM_TRANSPOSE4_PS(side, error, cost, t);
    _mm_storeu_ps(back[0], side);
    if (count > 1)
        _mm_storeu_ps(back[1], error);
    if (count > 2)
        _mm_storeu_ps(back[2], cost);
    if (count > 3)
        _mm_storeu_ps(back[3], t);
}
} // namespace

void SpriteOutline::PriceAllLanes(const float* rows, uint32_t stride)
{
    // As PriceWindowLanes over the windows of four points in slot order,
    // each coordinate of a window's entries and of the lanes' neighbours
    // loaded whole from its row: entry k of the window at `first` is column
    // first + k. The lanes past the last point hold the points after it and
    // are not stored.
    const uint32_t n = points.size();
    const float *xs = rows, *ys = rows + stride, *nxs = rows + 2 * stride, *nys = rows + 3 * stride;
    for (uint32_t first = 0; first < n; first += 4)
    {
        PriceLanes lanes;
        lanes.bbx = (Float4)_mm_loadu_ps(xs + first);
        lanes.bby = (Float4)_mm_loadu_ps(ys + first);
        lanes.bx = (Float4)_mm_loadu_ps(xs + first + 1);
        lanes.by = (Float4)_mm_loadu_ps(ys + first + 1);
        lanes.hx = (Float4)_mm_loadu_ps(xs + first + 2);
        lanes.hy = (Float4)_mm_loadu_ps(ys + first + 2);
        lanes.ax = (Float4)_mm_loadu_ps(xs + first + 3);
        lanes.ay = (Float4)_mm_loadu_ps(ys + first + 3);
        lanes.aax = (Float4)_mm_loadu_ps(xs + first + 4);
        lanes.aay = (Float4)_mm_loadu_ps(ys + first + 4);
        lanes.bnx = (Float4)_mm_loadu_ps(nxs + first + 1);
        lanes.bny = (Float4)_mm_loadu_ps(nys + first + 1);
        lanes.anx = (Float4)_mm_loadu_ps(nxs + first + 3);
        lanes.any = (Float4)_mm_loadu_ps(nys + first + 3);
        ComputeSide(lanes);
        ComputeNotchCost(lanes);
        ComputeCornerCost(lanes);
        StoreFirstPrices(points.data(), m_Keys, lanes, first, std::min<uint32_t>(n - first, 4));
    }
}

// PriceAllLanes with everything it calls compiled in, for processors
// without the 256-bit instructions (PriceAllWide prices eight points at a
// time with them).
__attribute__((flatten)) void SpriteOutline::PriceAllBaseline(const float* rows, uint32_t stride)
{
    PriceAllLanes(rows, stride);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace
{
// QuadraticRoots2 for four lanes.
__attribute__((target("avx2"), always_inline)) inline void
QuadraticRoots4(__m128 a, __m128 b, __m128 c, __m128 factor, __m256d& hasRoots, __m128& root0, __m128& root1)
{
    const __m256d da = _mm256_cvtps_pd(a), db = _mm256_cvtps_pd(b), dc = _mm256_cvtps_pd(c);
    const __m256d discriminant =
        _mm256_sub_pd(_mm256_mul_pd(db, db), _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), da), dc));
    hasRoots = _mm256_cmp_pd(discriminant, _mm256_setzero_pd(), _CMP_NLT_US);
    const __m256d root = _mm256_sqrt_pd(discriminant);
    const __m256d f = _mm256_cvtps_pd(factor);
    root0 = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(root, db), f));
    root1 = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_xor_pd(root, _mm256_set1_pd(-0.0)), db), f));
}

// The two roots of eight lanes' quadratic, four lanes to a register.
__attribute__((target("avx2"), always_inline)) inline void CornerRoots(PriceLanesOf<FloatLanes>& lanes)
{
    __m256d hasLow, hasHigh;
    __m128 r0Low, r1Low, r0High, r1High;
    const __m256 a = (__m256)lanes.qa, b = (__m256)lanes.qb, c = (__m256)lanes.qc, f = (__m256)lanes.factor;
    QuadraticRoots4(_mm256_castps256_ps128(a), _mm256_castps256_ps128(b), _mm256_castps256_ps128(c),
                    _mm256_castps256_ps128(f), hasLow, r0Low, r1Low);
    QuadraticRoots4(_mm256_extractf128_ps(a, 1), _mm256_extractf128_ps(b, 1), _mm256_extractf128_ps(c, 1),
                    _mm256_extractf128_ps(f, 1), hasHigh, r0High, r1High);
    lanes.root0 = (FloatLanes)_mm256_set_m128(r0High, r0Low);
    lanes.root1 = (FloatLanes)_mm256_set_m128(r1High, r1Low);
    // The double lanes' masks, two 32-bit halves each, narrowed to one.
    lanes.twoRoots = (MaskLanes)_mm256_castps_si256(_mm256_permutevar8x32_ps(
        _mm256_shuffle_ps(_mm256_castpd_ps(hasLow), _mm256_castpd_ps(hasHigh), _MM_SHUFFLE(2, 0, 2, 0)),
        _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)));
}

// _MM_TRANSPOSE4_PS in both halves.
__attribute__((target("avx2"), always_inline)) inline void Transpose4Halves(__m256& a, __m256& b, __m256& c,
                                                                             __m256& d)
{
    const __m256 ab0 = _mm256_unpacklo_ps(a, b), ab1 = _mm256_unpackhi_ps(a, b);
    const __m256 cd0 = _mm256_unpacklo_ps(c, d), cd1 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}

// StoreFirstPrices of eight lanes: points k and k + 4 share a register,
// one in each half; the keys four lanes at a time.
__attribute__((target("avx2"), always_inline)) inline void StoreFirstPrices(OutlinePoint* points, float* keys,
                                                                             const PriceLanesOf<FloatLanes>& lanes,
                                                                             uint32_t first, uint32_t count)
{
    float* back[8];
    for (uint32_t k = 0; k < 8; ++k)
        back[k] = reinterpret_cast<float*>(&points[first + std::min(k, count - 1)].side);
    __m256 side = _mm256_set_m128(_mm_loadu_ps(back[4]), _mm_loadu_ps(back[0]));
    __m256 error = _mm256_set_m128(_mm_loadu_ps(back[5]), _mm_loadu_ps(back[1]));
    __m256 cost = _mm256_set_m128(_mm_loadu_ps(back[6]), _mm_loadu_ps(back[2]));
    __m256 t = _mm256_set_m128(_mm_loadu_ps(back[7]), _mm_loadu_ps(back[3]));
    Transpose4Halves(side, error, cost, t);
    const FloatLanes chosen = lanes.notch ? lanes.notchCost : lanes.cornerCost;
    const __m256 chosenBits = (__m256)chosen;
    const Float4 keyLow = RemovalKeys((Float4)_mm256_castps256_ps128(chosenBits), (Float4)_mm256_castps256_ps128(error));
    const Float4 keyHigh =
        RemovalKeys((Float4)_mm256_extractf128_ps(chosenBits, 1), (Float4)_mm256_extractf128_ps(error, 1));
    const Float4 none = Float4{} + std::numeric_limits<float>::infinity();
    _mm_storeu_ps(keys + first, (__m128)(Int4{0, 1, 2, 3} < int32_t(count) ? keyLow : none));
    _mm_storeu_ps(keys + first + 4, (__m128)(Int4{4, 5, 6, 7} < int32_t(count) ? keyHigh : none));
    side = (__m256)((lanes.notch & 2) - 1);
    cost = chosenBits;
    t = (__m256)(lanes.notch ? (FloatLanes)t : lanes.t);
    Transpose4Halves(side, error, cost, t);
    const __m256 rows[4] = {side, error, cost, t};
    for (uint32_t k = 0; k < 4; ++k)
    {
        if (k < count)
            _mm_storeu_ps(back[k], _mm256_castps256_ps128(rows[k]));
        if (k + 4 < count)
            _mm_storeu_ps(back[k + 4], _mm256_extractf128_ps(rows[k], 1));
    }
}
} // namespace

__attribute__((target("avx2"))) void SpriteOutline::PriceAllWide(const float* rows, uint32_t stride)
{
    // PriceAllLanes eight points at a time.
    const uint32_t n = points.size();
    const float *xs = rows, *ys = rows + stride, *nxs = rows + 2 * stride, *nys = rows + 3 * stride;
    for (uint32_t first = 0; first < n; first += 8)
    {
        PriceLanesOf<FloatLanes> lanes;
        lanes.bbx = (FloatLanes)_mm256_loadu_ps(xs + first);
        lanes.bby = (FloatLanes)_mm256_loadu_ps(ys + first);
        lanes.bx = (FloatLanes)_mm256_loadu_ps(xs + first + 1);
        lanes.by = (FloatLanes)_mm256_loadu_ps(ys + first + 1);
        lanes.hx = (FloatLanes)_mm256_loadu_ps(xs + first + 2);
        lanes.hy = (FloatLanes)_mm256_loadu_ps(ys + first + 2);
        lanes.ax = (FloatLanes)_mm256_loadu_ps(xs + first + 3);
        lanes.ay = (FloatLanes)_mm256_loadu_ps(ys + first + 3);
        lanes.aax = (FloatLanes)_mm256_loadu_ps(xs + first + 4);
        lanes.aay = (FloatLanes)_mm256_loadu_ps(ys + first + 4);
        lanes.bnx = (FloatLanes)_mm256_loadu_ps(nxs + first + 1);
        lanes.bny = (FloatLanes)_mm256_loadu_ps(nys + first + 1);
        lanes.anx = (FloatLanes)_mm256_loadu_ps(nxs + first + 3);
        lanes.any = (FloatLanes)_mm256_loadu_ps(nys + first + 3);
        SideLanes(lanes);
        NotchCostLanes(lanes);
        CornerQuadratic(lanes);
        CornerRoots(lanes);
        CornerCostFromRoots(lanes);
        StoreFirstPrices(points.data(), m_Keys, lanes, first, std::min<uint32_t>(n - first, 8));
    }
}
#endif

void SpriteOutline::PriceAll(const float* rows, uint32_t stride)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (CpuHasWideVectors())
    {
        PriceAllWide(rows, stride);
        return;
    }
#endif
    PriceAllBaseline(rows, stride);
}

void SpriteOutline::FirstKeys()
{
    // The keys were written with the prices, and infinity past them.
    for (uint32_t block = 0; block < m_KeyBlocks; ++block)
        FindBlockCheapest(block);
}

void SpriteOutline::PriceDirty()
{
    // The dirty points follow each other in the outline; the window adds
    // the two on each side. A removal marks two or four points, the counts
    // the window's own normals are made for; with fewer points than the
    // window the ends hold dirty points, whose normals must be found before
    // any is read.
    const uint32_t count = dirty.size();
    if (m_Remaining >= count + 4 && (count == 2 || count == 4))
    {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (CpuHasWideVectors())
        {
            PriceDirtyWide(count);
            return;
        }
#endif
        PriceDirtyBaseline(count);
        return;
    }
    uint32_t window[8];
    window[1] = m_Prev[dirty[0]];
    window[0] = m_Prev[window[1]];
    for (uint32_t k = 0; k < count; ++k)
        window[k + 2] = dirty[k];
    window[count + 2] = m_Next[dirty[count - 1]];
    window[count + 3] = m_Next[window[count + 2]];
    ComputeDirtyNormals();
    PriceWindow(window, count);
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
            const Vector2f path[] = {Position(points[prev]), Position(points[next])};
            if (IntersectsSegment(path, 1, skip))
            {
                point.cost = -1.0f;
                SetKey(i, RemovalKey(point));
                continue;
            }
            points[prev].error += point.cost;
            points[next].error += point.cost;
            Unlink(i);
            // Distinct: at least four points are left.
            dirty.resize_uninitialized(2);
            dirty[0] = prev;
            dirty[1] = next;
            return true;
        }
        const uint32_t twoBefore = m_Prev[prev];
        const uint32_t twoAfter = m_Next[next];
        const Vector2f beforeMoved = Position(points[prev]) + NormalOf(points[prev]) * point.t;
        const Vector2f afterMoved = Position(points[next]) + NormalOf(points[next]) * point.t;
        const uint32_t skip[] = {twoBefore, prev, i, next};
        const Vector2f path[] = {Position(points[twoBefore]), beforeMoved, afterMoved, Position(points[twoAfter])};
        if (IntersectsSegment(path, 3, skip))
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
        // Unlinking writes the edge from prev; the two beside it moved too.
        Unlink(i);
        SetEdge(twoBefore);
        SetEdge(next);
        dirty.resize_uninitialized(4);
        dirty[0] = twoBefore;
        dirty[1] = prev;
        dirty[2] = next;
        dirty[3] = twoAfter;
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
    {
        // The rows of positions and normals, from two before slot 0 on and
        // wrapping as often as the last window of eight reaches (n >= 5).
        const uint32_t stride = ((n + 7) & ~7u) + 8;
        constexpr uint32_t kStackStride = 520;
        float onStack[4 * kStackStride];
        dynamic_array<float> onHeap;
        float* rows = onStack;
        if (stride > kStackStride)
        {
            onHeap.resize_uninitialized(4 * stride);
            rows = onHeap.data();
        }
        auto put = [&](uint32_t column, uint32_t slot)
        {
            const OutlinePoint& p = points[slot];
            rows[column] = p.x;
            rows[stride + column] = p.y;
            rows[2 * stride + column] = p.normalX;
            rows[3 * stride + column] = p.normalY;
        };
        // Columns 2 to n + 1 hold the slots in order: the first four floats
        // of four points transposed into the four rows at a time.
        put(0, n - 2);
        put(1, n - 1);
        uint32_t slot = 0;
        for (; slot + 4 <= n; slot += 4)
        {
            static_assert(offsetof(OutlinePoint, y) == 4 && offsetof(OutlinePoint, normalX) == 8 &&
                              offsetof(OutlinePoint, normalY) == 12,
                          "a point's position and normal are read as four floats");
            __m128 x = _mm_loadu_ps(&points[slot].x), y = _mm_loadu_ps(&points[slot + 1].x);
            __m128 nx = _mm_loadu_ps(&points[slot + 2].x), ny = _mm_loadu_ps(&points[slot + 3].x);
            _MM_TRANSPOSE4_PS(x, y, nx, ny);
            _mm_storeu_ps(rows + 2 + slot, x);
            _mm_storeu_ps(rows + stride + 2 + slot, y);
            _mm_storeu_ps(rows + 2 * stride + 2 + slot, nx);
            _mm_storeu_ps(rows + 3 * stride + 2 + slot, ny);
        }
        // The slots left, then from slot 0 again.
        for (uint32_t column = slot + 2; column < stride; ++column)
        {
            slot = slot < n ? slot : 0;
            put(column, slot++);
        }
        LinkAll(rows, stride);
        PriceAll(rows, stride);
    }
    FirstKeys();
    for (;;)
    {
        const uint32_t before = m_Remaining;
        if (!RemoveCheapestPoint() || before <= target)
            break;
        PriceDirty();
    }
    // Every point is copied, over itself or a gone one, and kept when it
    // remains: no branch on which points went.
    uint32_t kept = 0;
    OutlinePoint* remaining = points.data();
    for (uint32_t s = 0; s < n; ++s)
    {
        remaining[kept] = remaining[s];
        kept += 1u - m_Removed[s];
    }
    points.resize_uninitialized(kept);
    m_Scratch.clear();
    // The dirty list lets go of its room in the block.
    dirty.assign_external(nullptr, nullptr);
    m_Prev = m_Next = m_Column = nullptr;
    m_Removed = nullptr;
    m_Keys = m_KeyBlockMin = m_Edges = m_Boxes = nullptr;
    m_KeyFirst = nullptr;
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
    dynamic_array<OutlinePoint> spare;
    ClipToBounds(spare);
}

void SpriteOutline::ClipToBounds(dynamic_array<OutlinePoint>& spare)
{
    // One pass a side, from the points into the spare array, then swapped.
    // A pass finding every point inside would copy them as they are, so it
    // is skipped; the bounds come from the outline's reference points, and
    // its simplified points seldom stand out on more than a side or two. A
    // pass gives at most 4n/3 points (each point inside, and each change
    // between inside and outside, gives one), so the room it makes never
    // grows. Each point inside is kept, after the crossing into the inside
    // when the point before it is outside; each point outside after one
    // inside gives the crossing out: the points are taken in stretches on
    // one side, those inside copied whole.
    auto clip = [&](auto inside, auto intersect)
    {
        const uint32_t n = points.size();
        const OutlinePoint* in = points.data();
        uint32_t end = 0;
        while (end < n && inside(in[end]))
            ++end;
        if (end == n)
            return;
        // The room grows by half again when it must, for the passes after.
        const uint32_t room = n + n / 2 + 2;
        if (spare.capacity() < room)
            spare.reserve(room + room / 2);
        spare.resize_uninitialized(room);
        OutlinePoint* out = spare.data();
        uint32_t count = 0;
        bool previousIn = inside(in[n - 1]);
        // The points from `from` to end − 1 are inside, the one at end (if
        // any) outside.
        uint32_t from = 0;
        for (;;)
        {
            if (end > from)
            {
                if (!previousIn)
                    out[count++] = intersect(in[from == 0 ? n - 1 : from - 1], in[from]);
                std::memcpy(static_cast<void*>(out + count), in + from, sizeof(OutlinePoint) * (end - from));
                count += end - from;
                previousIn = true;
            }
            if (end == n)
                break;
            if (previousIn)
                out[count++] = intersect(in[end == 0 ? n - 1 : end - 1], in[end]);
            previousIn = false;
            from = end + 1;
            while (from < n && !inside(in[from]))
                ++from;
            end = from;
            while (end < n && inside(in[end]))
                ++end;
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
// of StepWindow (the cells around a vertex), at (previous << 9) | windows: the
// offset of the first set neighbour after the previous one in the cyclic
// order (−1, 0), (−1, −1), (0, −1), (1, −1), (1, 0), (1, 1), (0, 1),
// (−1, 1), the previous one itself last, as the shift that moves a wide
// window onto it (8·(y + 1) + x + 1, so x + 1 in bits 0-2 and y + 1 in bits
// 3-4; bit 5 clear, so that the step shifts the window as it is), the index
// of the vertex left (the new previous neighbour) in bits 9-11 and the
// step's direction code + 1 (that index + 5, modulo 8, + 1) in bits 12-15;
// kNone when no neighbour is set.
struct TraceSteps
{
    static constexpr uint16_t kNone = 0xFFFF;
    uint16_t steps[8 * 512];

    constexpr TraceSteps() : steps()
    {
        for (uint32_t windows = 0; windows < 512; ++windows)
        {
            const uint32_t above = windows & 7, middle = (windows >> 3) & 7, below = windows >> 6;
            // Bit k for the neighbour k of the order above.
            const uint32_t mask = (middle & 1u) | (below << 1) | ((middle & 4u) << 2) | ((above & 4u) << 3) |
                                  ((above & 2u) << 5) | ((above & 1u) << 7);
            for (uint32_t from = 0; from < 8; ++from)
            {
                steps[from << 9 | windows] = kNone;
                if (mask == 0)
                    continue;
                uint32_t k = (from + 1) & 7;
                while ((mask >> k & 1u) == 0)
                    k = (k + 1) & 7;
                // The offsets of the neighbours 0 to 7, two bits each
                // (offset + 1).
                const uint32_t dx = (0x1A90u >> (2 * k)) & 3, dy = (0xA901u >> (2 * k)) & 3;
                steps[from << 9 | windows] =
                    uint16_t((8 * dy + dx) | (((k + 4) & 7) << 9) | ((((k + 5) & 7) + 1) << 12));
            }
        }
    }
};
constexpr TraceSteps kTraceSteps;

// Of a wide window moved down by 8·(dy + 1) + dx + 1 bits: the cells x − 1,
// x, x + 1 of rows y + 1, y and y − 1 around the cell (dx, dy) from its
// centre as bits 0 to 2, 3 to 5 and 6 to 8, the step table's order. One
// multiplication gathers the three rows: each row's three products lie
// apart from every other (no carries), and only the wanted three land in
// bits 21 to 29, the others below or past bit 31.
inline uint32_t StepWindow(uint64_t moved)
{
    return (uint32_t(moved) & 0x070707u) * 0x08010020u >> 21;
}

// The leftmost and rightmost of n >= 1 traced columns (whole numbers, so
// the minimum and maximum are exact), four at a time.
void FindColumns(const float* xs, uint32_t n, int32_t& left, int32_t& right)
{
    __m128 low = _mm_set1_ps(xs[0]), high = low;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps(xs + i);
        low = _mm_min_ps(low, v);
        high = _mm_max_ps(high, v);
    }
    for (; i < n; ++i)
    {
        low = _mm_min_ss(low, _mm_set_ss(xs[i]));
        high = _mm_max_ss(high, _mm_set_ss(xs[i]));
    }
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_ps(low, _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_ps(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 3, 0, 1)));
    left = _mm_cvttss_si32(low);
    right = _mm_cvttss_si32(high);
}
} // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace
{
// SpriteOutlineGenerator::EraseContour's flips and area terms of the runs
// `from` to `to` − 1, eight at a time while eight are left (the rest are
// left to the caller; the index of the first is returned): runs of four
// int32 (first x, last x, row, next row), each one row from the run before
// (row from − 1 is the first's previous row) and one row from the next.
// Each run flips its end in `edges` (rows rowWords words apart) unless it
// turns, adds lastX · (next row − row) + firstX · (row − previous row) to
// twice the area and raises `top` to its row. The eight runs are taken as
// the four pairs in a 256-bit vector each, transposed to one vector per
// field: the lanes hold the runs 0, 2, 4, 6 and 1, 3, 5, 7 of the eight.
__attribute__((target("avx2"))) uint32_t FlipRunEndsWide(const int32_t* runs, uint32_t from, uint32_t to,
                                                         uint64_t* edges, uint32_t rowWords, int64_t& doubleArea,
                                                         int32_t& top)
{
    const __m256i rowStride = _mm256_set1_epi32(int32_t(rowWords));
    // Each lane's previous run: the lanes' own runs one before, lane 0 the
    // previous eight's last (lane 7), which this leaves in lane 0.
    const __m256i previousOrder = _mm256_setr_epi32(7, 4, 5, 6, 0, 1, 2, 3);
    const __m256i one = _mm256_set1_epi64x(1);
    __m256i previous = _mm256_set1_epi32(runs[4 * (from - 1) + 2]);
    __m256i area = _mm256_setzero_si256();
    __m256i highest = _mm256_set1_epi32(top);
    alignas(32) uint32_t words[8];
    alignas(32) uint64_t bits[8];
    uint32_t i = from;
    for (; i + 8 <= to; i += 8)
    {
        const __m256i* v = reinterpret_cast<const __m256i*>(runs + 4 * size_t(i));
        const __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
        const __m256i c = _mm256_loadu_si256(v + 2), d = _mm256_loadu_si256(v + 3);
        const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
        const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
        const __m256i firstX = _mm256_unpacklo_epi64(ab0, cd0), lastX = _mm256_unpackhi_epi64(ab0, cd0);
        const __m256i row = _mm256_unpacklo_epi64(ab1, cd1), nextRow = _mm256_unpackhi_epi64(ab1, cd1);
        const __m256i shifted = _mm256_permutevar8x32_epi32(row, previousOrder);
        const __m256i previousRow = _mm256_blend_epi32(shifted, previous, 1);
        previous = shifted;
        const __m256i rise = _mm256_sub_epi32(row, previousRow), fall = _mm256_sub_epi32(nextRow, row);
        // The last x where the run goes the way the contour rose; a turn
        // (leaving the other way) flips nothing: a shift of 64 or more
        // clears the bit.
        const __m256i x = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(lastX), _mm256_castsi256_ps(firstX),
                             _mm256_castsi256_ps(_mm256_xor_si256(_mm256_sub_epi32(lastX, firstX), rise))));
        const __m256i keep = _mm256_cmpeq_epi32(fall, rise);
        const __m256i shift = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi32(63)),
                                              _mm256_andnot_si256(keep, _mm256_set1_epi32(64)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(words),
                           _mm256_add_epi32(_mm256_mullo_epi32(row, rowStride), _mm256_srli_epi32(x, 6)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(bits),
                           _mm256_sllv_epi64(one, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(shift))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(bits + 4),
                           _mm256_sllv_epi64(one, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(shift, 1))));
        // Both steps are one row, so the products are signs.
        const __m256i terms = _mm256_add_epi32(_mm256_sign_epi32(lastX, fall), _mm256_sign_epi32(firstX, rise));
        area = _mm256_add_epi64(area, _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(terms)),
                                                       _mm256_cvtepi32_epi64(_mm256_extracti128_si256(terms, 1))));
        highest = _mm256_max_epi32(highest, row);
        for (uint32_t k = 0; k < 8; ++k)
            edges[words[k]] ^= bits[k];
    }
    alignas(32) int64_t areas[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(areas), area);
    doubleArea += areas[0] + areas[1] + areas[2] + areas[3];
    alignas(32) int32_t rows[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows), highest);
    for (const int32_t r : rows)
        top = std::max(top, r);
    return i;
}
} // namespace
#endif

template<bool kNearRim>
void SpriteOutlineGenerator::Walk(int32_t startX, int32_t startY)
{
    const int32_t w = m_WorkingGrid.GetWidth();
    const int32_t h = m_WorkingGrid.GetHeight();
    const OutlineGrid::WindowReader reader = m_WorkingGrid.GetWindowReader();
    const ptrdiff_t rowBytes = reader.rowBytes;
    // The position three ways: x and y as one word (x in the low half; the
    // walk stays on the grid, so neither half ever carries into the other),
    // for the runs and the closing test; as floats, for the positions; and
    // as the bit of the cell from the start of row 0 less 2, which addresses
    // the window and the contour cell.
    uint64_t xy = uint64_t(uint32_t(startX)) | uint64_t(uint32_t(startY)) << 32;
    const uint64_t startXY = xy;
    float fx = float(startX), fy = float(startY);
    ptrdiff_t before = ptrdiff_t(startY) * rowBytes * 8 + startX - 2;
    // By the step's offset (bits 0-4 of its entry, 8·(dy + 1) + dx + 1):
    // what it adds to each form of the position and to the open run, so
    // that each takes one addition from memory.
    struct Moves
    {
        int64_t xy[32];
        ptrdiff_t bit[32];
        ptrdiff_t run[32];
        float x[32], y[32];
    } moves;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
        {
            const uint32_t at = uint32_t(8 * (dy + 1) + dx + 1);
            moves.xy[at] = int64_t(dx) + int64_t(dy) * (int64_t(1) << 32);
            moves.bit[at] = ptrdiff_t(dy) * rowBytes * 8 + dx;
            moves.run[at] = dy != 0 ? ptrdiff_t(sizeof(TraceRun)) : 0;
            moves.x[at] = float(dx);
            moves.y[at] = float(dy);
        }
    // The walk waits on one table load a step: the cells around the next
    // vertex are narrowed from the wide window around this one (read while
    // the step before was looked up), and the step is looked up by them and
    // the neighbour index of the previous vertex (the walk enters the start
    // from its left).
    uint64_t wide = reader.template WideBefore<kNearRim>(before, startY, h);
    uint32_t lookup = StepWindow(wide >> 9);
    // A contour visits each vertex at most a few times; the bound only
    // guards against a walk that never closes.
    const size_t maxSteps = size_t(w) * size_t(h) * 4 + 8;
    uint32_t n = 0;
    uint32_t breakCount = 1;
    // Where the corner runs' steps lie in kCornerRunPairs.
    uint32_t runPairs = 0;
    uint32_t rowRuns = 0;
    uint64_t* const cells = m_ContourCells.GetRowWords(0);
    bool closed = false;
    // A lone vertex takes no step: its one point, contour cell and run.
    if (kTraceSteps.steps[lookup] == TraceSteps::kNone)
    {
        m_TraceXs[0] = fx;
        m_TraceYs[0] = fy;
        m_ContourCells.GetRowWords(startY)[startX >> 6] |= uint64_t(1) << (startX & 63);
        m_TraceBreaks[0] = 0;
        m_TraceRuns[0].firstX = startX;
        m_TraceRuns[0].lastX = startX;
        m_TraceRuns[0].row = startY;
        n = 1;
        closed = true;
    }
    // Beside the walk, off the chain of loads it waits on: the corner runs'
    // break points (for the contour as traced) and the runs of points on one
    // row the erasing toggles and clears. The columns the contour spans come
    // from its positions afterwards, which keeps the step's state in
    // registers.
    while (!closed && n < maxSteps)
    {
        if (n + 1 == m_TraceBreaks.size())
            GrowTrace(n * 2);
        const uint32_t end = uint32_t(std::min<size_t>(m_TraceBreaks.size() - 1, maxSteps));
        float* xs = m_TraceXs.data();
        float* ys = m_TraceYs.data();
        uint32_t* breaks = m_TraceBreaks.data();
        TraceRun* runs = m_TraceRuns.data();
        // The open run and the end of the break points, as pointers while
        // walking (one register each).
        uint32_t* breakEnd = breaks + breakCount;
        uint8_t* openRun = reinterpret_cast<uint8_t*>(runs + rowRuns);
        breaks[0] = 0;
        // A run's first point and row are written by the step entering it,
        // into the slot after the open run (taken when the step leaves the
        // row, written again by the next step otherwise).
        if (n == 0)
        {
            runs[0].firstX = startX;
            runs[0].row = startY;
        }
        // The point at the position: its floats, its contour cell (its bit
        // two past the window's first column, in its row's word) and the
        // open run's last x.
        auto visit = [&](uint32_t i)
        {
            xs[i] = fx;
            ys[i] = fy;
            const ptrdiff_t at = before + 2;
            cells[at >> 6] |= uint64_t(1) << (at & 63);
            const uint32_t x = uint32_t(xy);
            std::memcpy(openRun + offsetof(TraceRun, lastX), &x, sizeof(x));
        };
        // Takes a step: the next lookup from the window, the position, the
        // runs, and the window around the new position.
        auto move = [&](uint32_t step)
        {
            lookup = (step & 0xE00u) | StepWindow(wide >> (step & 63));
            const uint32_t at = step & 31;
            xy += uint64_t(moves.xy[at]);
            before += moves.bit[at];
            fx += moves.x[at];
            fy += moves.y[at];
            // The open run's next row and the next slot's first x, side by
            // side, then that slot's row.
            const uint64_t yx = (xy >> 32) | (xy << 32);
            std::memcpy(openRun + offsetof(TraceRun, nextRow), &yx, sizeof(yx));
            const uint32_t nextY = uint32_t(yx);
            std::memcpy(openRun + sizeof(TraceRun) + offsetof(TraceRun, row), &nextY, sizeof(nextY));
            openRun += moves.run[at];
            wide = reader.template WideBefore<kNearRim>(before, int32_t(xy >> 32), h);
        };
        // Two steps a round, their corner run edges followed by one load; an
        // edge left over (the walk ending, or no room for a second step) is
        // followed alone. A step always exists: every vertex after the start
        // has the one before it for a neighbour, and a start without any
        // (a lone vertex) was taken before the walk.
        uint32_t single = 0, singleAt = 0;
        while (n + 1 < end)
        {
            visit(n);
            const uint32_t first = kTraceSteps.steps[lookup];
            move(first);
            ++n;
            if (xy == startXY)
            {
                closed = true;
                single = first >> 12;
                singleAt = n - 1;
                break;
            }
            visit(n);
            const uint32_t second = kTraceSteps.steps[lookup];
            move(second);
            const uint16_t pair = kCornerRunPairs.steps[runPairs + 9 * (first >> 12) + (second >> 12)];
            breakEnd[0] = n - 1;
            breakEnd += pair & 1u;
            breakEnd[0] = n;
            breakEnd += (pair >> 1) & 1u;
            runPairs = pair >> 2;
            ++n;
            if (xy == startXY)
            {
                closed = true;
                break;
            }
        }
        // One step left before the trace's room ends.
        if (!closed && n < end)
        {
            visit(n);
            const uint32_t first = kTraceSteps.steps[lookup];
            move(first);
            ++n;
            closed = xy == startXY;
            single = first >> 12;
            singleAt = n - 1;
        }
        if (single != 0)
        {
            uint32_t run = runPairs / 9;
            *breakEnd = singleAt;
            breakEnd += FollowCornerRun(run, single);
            runPairs = run * 9;
        }
        breakCount = uint32_t(breakEnd - breaks);
        rowRuns = uint32_t(reinterpret_cast<TraceRun*>(openRun) - runs);
    }
    const int32_t x = int32_t(uint32_t(xy)), y = int32_t(xy >> 32);
    const int32_t lastY = int32_t(m_TraceYs[n - 1]);
    // The last point's run is still open unless the walk's last step left
    // its row (none is taken from a lone vertex).
    rowRuns += uint32_t(y == lastY);
    // The last run leads back to the start's row (a run left by no step
    // gets its next row here).
    m_TraceRuns[rowRuns - 1].nextRow = startY;
    m_TraceCount = n;
    m_TraceStartX = startX;
    m_TraceLastY = lastY;
    m_TraceRowRuns = rowRuns;
    m_TraceEndX = x;
    m_TraceEndY = y;
    FindColumns(m_TraceXs.data(), n, m_TraceLeft, m_TraceRight);
    // The breaks hold for the contour as traced, closed by its last step.
    m_TraceBreakCount = closed && n > 1 && x == startX && y == startY ? breakCount : 0;
}

bool SpriteOutlineGenerator::TraceNextContour()
{
    const int32_t w = m_WorkingGrid.GetWidth();
    const int32_t h = m_WorkingGrid.GetHeight();
    if (!m_WorkingGrid.FindNextSet(m_ScanX, m_ScanY))
        return false;
    const int32_t startX = m_ScanX, startY = m_ScanY;
    m_TraceOuter = m_ReferenceGrid.Get(startX, startY);

    // Room for a contour around the block's rim, so most traces never grow.
    if (m_TraceBreaks.size() == 0)
        GrowTrace(uint32_t(2 * (w + h) + 8));
    // Away from the grid's first and last row the wide windows need no
    // clamping: the walk starts on its lowest row, and visits no row
    // without a set cell.
    if (startY == 0 || !m_WorkingGrid.RowIsClear(h - 1))
        Walk<true>(startX, startY);
    else
        Walk<false>(startX, startY);
    EraseContour();
    return true;
}

void SpriteOutlineGenerator::GrowTrace(uint32_t room)
{
    // Room for the first position again and the corner split's reads past
    // the end.
    m_TraceXs.resize_uninitialized(room + 1 + kCornerPadding);
    m_TraceYs.resize_uninitialized(room + 1 + kCornerPadding);
    m_TraceBreaks.resize_uninitialized(room + 1);
    // The runs of room steps, and the slot after the last.
    m_TraceRuns.resize_uninitialized(room + 1);
}

void SpriteOutlineGenerator::EraseContour()
{
    const uint32_t n = m_TraceCount;
    if (n == 0)
        return;
    const TraceRun* const runs = m_TraceRuns.data();
    const uint32_t runCount = m_TraceRowRuns;
    // Every run of points on one row toggles the row from one of its ends
    // to the start's column; the run's end is flipped in the edge grid, and
    // the rows toggled from it all at once, each row with an odd number of
    // flipped ends closed at the start's column (as many ranges end there
    // as runs flip an end in the row), the contour's cells (set in the walk)
    // cleared in the same pass. Flips commute, so the ends need no ordering.
    // The walk only visits cells of the grid, so no end needs clamping.
    uint8_t* const edges = reinterpret_cast<uint8_t*>(m_ToggleEdges.GetRowWords(0));
    const ptrdiff_t rowBytes = m_ToggleEdges.GetWindowReader().rowBytes;
    int32_t top = m_TraceLastY;
    // Flips the end of a run the contour reached from previousRow, `rises`
    // whether that is another row: the run's last point when the run goes
    // the way the contour moved to reach its row (right going up, left going
    // down), its first otherwise; nothing at a turn (a row entered and left
    // from the same side is toggled twice, which leaves it as it was).
    // Without branches: both vary from run to run.
    auto flipEnd = [&](const TraceRun& run, int32_t previousRow, bool rises)
    {
        const int32_t row = run.row, firstX = run.firstX, lastX = run.lastX;
        top = std::max(top, row);
        const int32_t along = lastX - firstX, rise = row - previousRow;
        const int32_t x = ((along ^ rise) >= 0) & rises ? lastX : firstX;
        const uint64_t keep = uint64_t(rises & (previousRow == run.nextRow)) - 1;
        uint8_t* const word = edges + ptrdiff_t(row) * rowBytes + (x >> 6) * ptrdiff_t(sizeof(uint64_t));
        uint64_t bits;
        std::memcpy(&bits, word, sizeof(bits));
        bits ^= (uint64_t(1) << (x & 63)) & keep;
        std::memcpy(word, &bits, sizeof(bits));
    };
    // Twice the area, by trapezoids: (x + next x) · (next y − y) over the
    // steps leaving each run (to the next run's first point, or where the
    // walk ended), less what they add when the walk did not end at its
    // start, taken apart as each run's last x by the step leaving it and its
    // first x by the step reaching it: every run after the first is one row
    // from the run before, every run before the last one row from the next.
    // Each term is less than the block's width plus its height, so the sum
    // is exact in any order.
    const TraceRun& last = runs[runCount - 1];
    int64_t doubleArea = int64_t(m_TraceStartX) * runs[0].row - int64_t(m_TraceEndX) * last.row;
    // The first run may be reached from its own row (the walk's last point
    // on the start's row).
    flipEnd(runs[0], m_TraceLastY, runs[0].row != m_TraceLastY);
    doubleArea += int64_t(runs[0].lastX) * ((runCount > 1 ? runs[0].nextRow : m_TraceEndY) - runs[0].row);
    uint32_t i = 1;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static_assert(sizeof(TraceRun) == 4 * sizeof(int32_t) && offsetof(TraceRun, firstX) == 0 &&
                      offsetof(TraceRun, lastX) == 4 && offsetof(TraceRun, row) == 8 &&
                      offsetof(TraceRun, nextRow) == 12,
                  "the wide erase reads runs as four int32");
    if (runCount > 9 && CpuHasWideVectors())
        i = FlipRunEndsWide(reinterpret_cast<const int32_t*>(runs), 1, runCount - 1, m_ToggleEdges.GetRowWords(0),
                            uint32_t(rowBytes / ptrdiff_t(sizeof(uint64_t))), doubleArea, top);
#endif
    for (; i < runCount; ++i)
    {
        const TraceRun& run = runs[i];
        const int32_t previousRow = runs[i - 1].row;
        flipEnd(run, previousRow, true);
        const int32_t nextRow = i + 1 < runCount ? run.nextRow : m_TraceEndY;
        doubleArea += int64_t(run.lastX) * (nextRow - run.row) + int64_t(run.firstX) * (run.row - previousRow);
    }
    m_TraceArea = float(0.5 * double(doubleArea));
    // The walk starts on its lowest row and only visits cells of the grid;
    // every range lies between its leftmost and rightmost cell.
    m_WorkingGrid.ToggleAndClear(m_ToggleEdges, m_ContourCells, runs[0].row, top, m_TraceLeft, m_TraceRight,
                                 m_TraceStartX);
}

namespace
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The diagonal edges' bits of AddCorners, eight edges at a time while their
// ends lie among the n + 1 positions: the edges done returned (a multiple of
// eight), the rest left to the caller.
__attribute__((target("avx2"))) uint32_t DiagonalEdgesWide(const float* xs, const float* ys, uint32_t n,
                                                           uint64_t* diagonals)
{
    const __m256 zero = _mm256_setzero_ps();
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(xs + i + 1), _mm256_loadu_ps(xs + i));
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(ys + i + 1), _mm256_loadu_ps(ys + i));
        const uint32_t diagonal = uint32_t(_mm256_movemask_ps(
            _mm256_and_ps(_mm256_cmp_ps(dx, zero, _CMP_NEQ_UQ), _mm256_cmp_ps(dy, zero, _CMP_NEQ_UQ))));
        diagonals[i >> 6] |= uint64_t(diagonal) << (i & 63);
    }
    return i;
}
#endif
} // namespace

void SpriteOutlineGenerator::AddCorners(int32_t width, int32_t height, bool reversed, float outset)
{
    const uint32_t n = m_TraceCount;
    // The positions in the outline's order with the first again at n, and
    // its break points.
    float* xs = m_TraceXs.data();
    float* ys = m_TraceYs.data();
    if (reversed)
    {
        m_CornerPositions.resize_uninitialized(2 * (n + 1 + kCornerPadding));
        float* reversedXs = m_CornerPositions.data();
        float* reversedYs = reversedXs + n + 1 + kCornerPadding;
        // Four at a time from the end, the rest one by one.
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps(xs + n - 4 - i), y = _mm_loadu_ps(ys + n - 4 - i);
            _mm_storeu_ps(reversedXs + i, _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)));
            _mm_storeu_ps(reversedYs + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 1, 2, 3)));
        }
        for (; i < n; ++i)
        {
            reversedXs[i] = xs[n - 1 - i];
            reversedYs[i] = ys[n - 1 - i];
        }
        xs = reversedXs;
        ys = reversedYs;
    }
    xs[n] = xs[0];
    ys[n] = ys[0];
    std::fill(xs + n + 1, xs + n + 1 + kCornerPadding, 0.0f);
    std::fill(ys + n + 1, ys + n + 1 + kCornerPadding, 0.0f);
    uint32_t* breaks = m_TraceBreaks.data();
    uint32_t breakCount = m_TraceBreakCount;
    if (reversed || breakCount == 0)
        breakCount = FindCornerRunBreaks(xs, ys, n, breaks);
    m_CornerKept.resize_uninitialized(n + 1);
    const uint32_t* kept = m_CornerKept.data();
    uint32_t keptCount;
    // A closed walk steps to a neighbour each time, the last back to the
    // start, and its short stretches within a run take their splits from a
    // table. The float split finds them exactly: over a stretch of
    // L <= kTableRun steps |a| and |b| are at most L, and the positions whole
    // numbers in the grid, so each product, sum and c is a whole number below
    // L·(width + height) < 2²⁴, and so are the values.
    const int32_t gridWidth = m_WorkingGrid.GetWidth(), gridHeight = m_WorkingGrid.GetHeight();
    if (m_TraceBreakCount != 0 && int64_t(kTableRun) * (int64_t(gridWidth) + gridHeight) < (int64_t(1) << 24))
    {
        // Bit k for a diagonal edge k, four edges at a time (the last block
        // reading into the padding).
        const uint32_t words = (n + 63) / 64 + 1;
        m_CornerDiagonals.resize_uninitialized(words);
        uint64_t* diagonals = m_CornerDiagonals.data();
        std::fill(diagonals, diagonals + words, uint64_t(0));
        const __m128 zero = _mm_setzero_ps();
        uint32_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        if (CpuHasWideVectors())
            i = DiagonalEdgesWide(xs, ys, n, diagonals);
#endif
        for (; i < n; i += 4)
        {
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(xs + i + 1), _mm_loadu_ps(xs + i));
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(ys + i + 1), _mm_loadu_ps(ys + i));
            const uint32_t diagonal =
                uint32_t(_mm_movemask_ps(_mm_and_ps(_mm_cmpneq_ps(dx, zero), _mm_cmpneq_ps(dy, zero))));
            diagonals[i >> 6] |= uint64_t(diagonal) << (i & 63);
        }
        keptCount = MarkCornersOfWalk(xs, ys, reinterpret_cast<const uint8_t*>(diagonals), n, breaks, breakCount,
                                      m_CornerKept.data(), m_CornerStretches);
    }
    else
        keptCount = MarkCorners(xs, ys, n, breaks, breakCount, m_CornerKept.data(), m_CornerStretches);

    // Most blocks hold a few outlines: room for four at the first.
    if (m_Outlines.capacity() == 0)
        m_Outlines.reserve(4);
    SpriteOutline& outline = m_Outlines.emplace_back();
    outline.width = width;
    outline.height = height;
    outline.kind = m_TraceOuter ? SpriteOutline::kOuter : SpriteOutline::kHole;
    outline.area = std::fabs(m_TraceArea);
    if (keptCount != 0)
        PushOutKeptCorners(outline, xs, ys, kept, keptCount, outset);
    else
        PushOutCorners(outline, outset);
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
    // The four grids share one block (taken once per generator while the
    // blocks stay that size).
    const uint32_t gridWords = OutlineGrid::WordCount(width + 1, height + 1);
    if (m_GridWords.size() < 4 * gridWords)
        m_GridWords.resize_uninitialized(4 * gridWords);
    uint64_t* const words = m_GridWords.data();
    m_ReferenceGrid.UseWords(words, gridWords);
    m_WorkingGrid.UseWords(words + gridWords, gridWords);
    m_ToggleEdges.UseWords(words + 2 * size_t(gridWords), gridWords);
    m_ContourCells.UseWords(words + 3 * size_t(gridWords), gridWords);
    m_ReferenceGrid.BuildCornersFromAlpha(pixels, width, height, alphaTolerance, extrude, m_WorkingGrid,
                                          &m_ToggleEdges, &m_ContourCells);
    m_ScanX = 0;
    m_ScanY = 0;

    float totalArea = 0.0f;
    // Every trace clears at least its start vertex; the bound guards the loop
    // should the erasing ever set as many as it clears.
    const size_t maxContours = size_t(width + 1) * size_t(height + 1);
    for (size_t traced = 0; traced < maxContours; ++traced)
    {
        if (!TraceNextContour())
            break;
        const float area = m_TraceArea;
        if (std::fabs(area) < 4.0f)
            continue;
        const bool outer = m_TraceOuter;
        if (!outer && !holeDetection)
            continue;
        if (!outer && detail < 0.0f && std::fabs(area) < 0.25f * float(width) * float(height))
            continue;
        totalArea += outer ? std::fabs(area) : -std::fabs(area);
        // Outer outlines run counter-clockwise, holes clockwise.
        AddCorners(width, height, outer ? area < 0.0f : area > 0.0f, outset);
    }
    if (detail < 0.0f)
        detail = CalculateAutoDetail(totalArea);
    // The outlines' simplifications take turns with one working block,
    // made for the largest, and their clipping with one spare array.
    dynamic_array<uint32_t> scratch;
    dynamic_array<OutlinePoint> spare;
    if (simplify)
    {
        uint32_t largest = 0;
        for (const SpriteOutline& outline : m_Outlines)
            largest = std::max(largest, outline.reference.size());
        if (largest >= 5)
            scratch.reserve(SpriteOutline::ScratchUnits(largest));
    }
    for (SpriteOutline& outline : m_Outlines)
    {
        std::swap(outline.m_Scratch, scratch);
        outline.Simplify(detail, simplify);
        std::swap(outline.m_Scratch, scratch);
        if (simplify && outline.kind == SpriteOutline::kOuter)
            outline.ClipToBounds(spare);
    }
    for (SpriteOutline& outline : m_Outlines)
    {
        // Two points to a register.
        OutlinePoint* p = outline.points.data();
        const uint32_t n = outline.points.size();
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2)
            RoundHalfUpTwo(&p[i].x, &p[i + 1].x);
        if (i < n)
            RoundHalfUp(&p[i].x);
    }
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
uint32_t KeepCollinearFree(const OutlinePoint* source, uint32_t n, Vector2f* out);

// The outline's positions without its collinear points, into `out`: what
// RemoveCollinearPoints leaves of a copy of them, found straight from the
// outline's points, only the kept ones written.
void CollinearFreePositions(const SpriteOutline& outline, dynamic_array<Vector2f>& out)
{
    const uint32_t n = outline.points.size();
    out.resize_uninitialized(n);
    out.resize_uninitialized(KeepCollinearFree(outline.points.data(), n, out.data()));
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

// LocateCell for two positions at once (the x, y pairs at `xy`), lane by
// lane with the same operations, when all four coordinates are below 2¹⁶;
// false, with nothing written, when one is not.
inline bool LocateCellPair(const float* xy, int64_t* cx, int64_t* cy, uint32_t* sides)
{
    const __m128 p = _mm_loadu_ps(xy);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(65536.0f))) != 0xF)
        return false;
    const __m128 u = _mm_add_ps(_mm_mul_ps(p, _mm_set1_ps(float(kCellsPerUnit))), _mm_set1_ps(0.5f));
    const __m128i truncated = _mm_cvttps_epi32(u);
    const __m128i floored = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), u)));
    const __m128 f = _mm_sub_ps(u, _mm_cvtepi32_ps(floored));
    const uint32_t low = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(f, _mm_set1_ps(float(kCellBorder)))));
    const uint32_t high = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(f, _mm_set1_ps(float(1.0 - kCellBorder)))));
    alignas(16) int32_t cells[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cells), floored);
    cx[0] = cells[0];
    cy[0] = cells[1];
    cx[1] = cells[2];
    cy[1] = cells[3];
    sides[0] = (low & 1u) | ((high & 1u) << 1) | ((low & 2u) << 1) | ((high & 2u) << 2);
    sides[1] = (low >> 2 & 1u) | ((high >> 2 & 1u) << 1) | ((low >> 2 & 2u) << 1) | ((high >> 2 & 2u) << 2);
    return true;
}

// The tessellated vertices by grid cell: an open-addressed table of cells,
// each heading a list of the vertex indices in it, with room for the
// vertices it is made for (at most half its slots are used, so it never
// grows). The heads are apart from the cells' coordinates, which are read
// only where a head is set, so that clearing the table clears only the
// heads; all of it lives in one block of the caller's (Words long).
class CellTable
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    static uint32_t Capacity(uint32_t vertices)
    {
        uint32_t capacity = 16;
        while (capacity < vertices * 2)
            capacity *= 2;
        return capacity;
    }
    // The coordinates, then the heads and the lists, two to a word.
    static size_t Words(uint32_t vertices)
    {
        const size_t capacity = Capacity(vertices);
        return 2 * capacity + (capacity + vertices + 1) / 2;
    }

    CellTable(uint32_t vertices, uint64_t* block)
    {
        m_Capacity = Capacity(vertices);
        m_Cells = reinterpret_cast<Cell*>(block);
        m_Heads = reinterpret_cast<uint32_t*>(block + 2 * m_Capacity);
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
    // The cells of the tessellator vertices (see below), found apart from
    // the merging so that one vertex's finding need not wait on the one
    // before.
    struct Located
    {
        int64_t x, y;
        uint32_t sides;
    };
    static_assert(sizeof(Located) % sizeof(uint64_t) == 0 && alignof(Located) <= alignof(uint64_t),
                  "the located cells are laid out in words");
    // One block: first the positions handed over, then the cell table, the
    // merged index of each tessellated vertex and the met ones' order (two
    // to a word), and the located cells; made for as many tessellated
    // vertices as positions handed over (an outline crossing none other
    // gives no more), and grown if there are more.
    auto mergingWords = [](uint32_t sourceCount)
    {
        return CellTable::Words(sourceCount) + (2 * size_t(sourceCount) + 2) / 2 +
               size_t(sourceCount) * (sizeof(Located) / sizeof(uint64_t));
    };
    uint32_t largest = 0, total = 0;
    for (const SpriteOutline& outline : m_Outlines)
    {
        largest = std::max(largest, outline.points.size());
        total += outline.points.size();
    }
    dynamic_array<uint64_t> block;
    block.resize_uninitialized(uint32_t(std::max<size_t>(largest, mergingWords(total))));
    // One buffer of positions serves every outline; its x, y pairs are the
    // contour's floats.
    static_assert(sizeof(Vector2f) == sizeof(uint64_t) && alignof(Vector2f) <= alignof(uint64_t),
                  "positions are handed over as float pairs, one to a word of the block");
    dynamic_array<Vector2f> points;
    points.assign_external(reinterpret_cast<Vector2f*>(block.data()), reinterpret_cast<Vector2f*>(block.data()) + largest);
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
        const size_t tableWords = CellTable::Words(sourceCount);
        const size_t indexWords = (2 * size_t(sourceCount) + 2) / 2;
        block.resize_uninitialized(uint32_t(mergingWords(sourceCount)));
        CellTable cells(sourceCount, block.data());
        // First the tessellator vertices in the order they are first met,
        // each with its place in that order (its rank), and each element's
        // rank written as its index; then each vertex merged in that order:
        // no step waits on the one before. When no vertex merges with one
        // before it, a vertex's merged index is its rank, and the indices
        // written stand; otherwise they are written again from the merged
        // indices. A source is valid below the vertex count (a negative one
        // wraps past it). `order` has room for every element written at the
        // next place, which only a first meeting keeps: one past the
        // sources; the merging writes each vertex's merged index over its
        // own place in it.
        uint32_t* rank = reinterpret_cast<uint32_t*>(block.data() + tableWords);
        uint32_t* order = rank + sourceCount;
        std::memset(rank, 0xFF, sizeof(uint32_t) * sourceCount);
        outIndices.resize_uninitialized(elementCount);
        uint16_t* indexOut = outIndices.data();
        uint32_t indexTotal = 0;
        uint32_t metCount = 0;
        for (uint32_t e = 0; e < elementCount; ++e)
        {
            const uint32_t source = uint32_t(elements[e]);
            if (source >= sourceCount)
                continue;
            const uint32_t seen = rank[source];
            const bool first = seen == CellTable::kNone;
            const uint32_t place = first ? metCount : seen;
            rank[source] = place;
            order[metCount] = source;
            metCount += uint32_t(first);
            indexOut[indexTotal++] = uint16_t(place);
        }
        // The cells of all the tessellator vertices, in their own order, two
        // at a time.
        Located* located = reinterpret_cast<Located*>(block.data() + tableWords + indexWords);
        uint32_t v = 0;
        for (; v + 2 <= sourceCount; v += 2)
        {
            int64_t cx[2], cy[2];
            uint32_t sides[2];
            if (!LocateCellPair(vertices + v * 2, cx, cy, sides))
                for (uint32_t k = 0; k < 2; ++k)
                    LocateCell(Vector2f(vertices[(v + k) * 2], vertices[(v + k) * 2 + 1]), cx[k], cy[k], sides[k]);
            for (uint32_t k = 0; k < 2; ++k)
                located[v + k] = {cx[k], cy[k], sides[k]};
        }
        if (v < sourceCount)
            LocateCell(Vector2f(vertices[v * 2], vertices[v * 2 + 1]), located[v].x, located[v].y, located[v].sides);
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
            const int64_t cx = located[source].x, cy = located[source].y;
            const uint32_t sides = located[source].sides;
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
            order[i] = found;
        }
        if (full)
        {
            ORVEX_ERROR("Sprite outline tessellation needs more than %u vertices; the mesh is left empty.",
                        kMaxTessellatedVertices);
            vertexTotal = 0;
            indexTotal = 0;
        }
        else if (vertexTotal != metCount)
        {
            indexTotal = 0;
            for (uint32_t e = 0; e < elementCount; ++e)
            {
                const uint32_t source = uint32_t(elements[e]);
                if (source < sourceCount)
                    indexOut[indexTotal++] = uint16_t(order[rank[source]]);
            }
        }
        outVertices.resize_uninitialized(vertexTotal);
        outIndices.resize_uninitialized(indexTotal - indexTotal % 3);
    }
    hooks.destroy(tess);
    if (round)
    {
        // Two vertices to a register.
        Vector2f* v = outVertices.data();
        const uint32_t n = outVertices.size();
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2)
            _mm_storeu_ps(&v[i].x, RoundHalfUp4(_mm_loadu_ps(&v[i].x)));
        if (i < n)
            RoundHalfUp(&v[i].x);
    }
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
// joining the point before it and the point after it, given the x and y of
// the points 0 to 3 (p), −1 to 2 (a) and 1 to 4 (b), as bits 0 to 3:
// SquaredDistanceToSegment four at a time, lane by lane with the same
// operations.
uint32_t OffSegmentLanes(__m128 px, __m128 py, __m128 ax, __m128 ay, __m128 bx, __m128 by, float limit)
{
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

// OffSegmentLanes of the points p[0] to p[3] (p[−1] to p[4] are read).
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
    return OffSegmentLanes(px, py, ax, ay, bx, by, limit);
}

// The same of the positions of outline points: the six positions are read
// once, two to a register, and p's lanes are the middle ones of a's and b's.
uint32_t OffSegment4(const OutlinePoint* p, float limit)
{
    auto pair = [](const OutlinePoint& q, const OutlinePoint& r)
    {
        const __m128 low = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&q.x)));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&r.x));
    };
    const __m128 first = pair(p[-1], p[0]), middle = pair(p[1], p[2]), last = pair(p[3], p[4]);
    const __m128 ax = _mm_shuffle_ps(first, middle, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ay = _mm_shuffle_ps(first, middle, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 bx = _mm_shuffle_ps(middle, last, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 by = _mm_shuffle_ps(middle, last, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 px = _mm_shuffle_ps(ax, bx, _MM_SHUFFLE(2, 1, 2, 1));
    const __m128 py = _mm_shuffle_ps(ay, by, _MM_SHUFFLE(2, 1, 2, 1));
    return OffSegmentLanes(px, py, ax, ay, bx, by, limit);
}

inline Vector2f PositionOf(const Vector2f& point)
{
    return point;
}

inline Vector2f PositionOf(const OutlinePoint& point)
{
    return Position(point);
}

// The n (at least 3) positions of `source` without their collinear points,
// written to `out` (which may be `source` itself), their count returned.
template <class Point>
uint32_t KeepCollinearFreeOf(const Point* source, uint32_t n, Vector2f* out)
{
    static const float kLimit = CollinearSquareLimit();
    auto off = [](const Vector2f& p, const Vector2f& a, const Vector2f& b)
    { return SquaredDistanceToSegment(p, a, b) > kLimit; };
    // Each interior point is checked against the last one kept before it and
    // the next one, as erasing them one by one would: the kept points are
    // gathered at the front of `out` in one pass. Four points at a time are
    // checked against the points beside them; that answer holds for a point
    // when the one before it was kept (which, when `out` is `source`, leaves
    // it in place, or copied to the front, so the four read it as it was).
    out[0] = PositionOf(source[0]);
    uint32_t kept = 1;
    bool previousKept = true;
    uint32_t i = 1;
    auto keepUpTo = [&](uint32_t end, uint32_t bits, bool four)
    {
        for (uint32_t k = 0; i < end; ++i, ++k)
        {
            const Vector2f p = PositionOf(source[i]);
            const bool keep =
                four && previousKept ? (bits >> k & 1u) != 0 : off(p, out[kept - 1], PositionOf(source[i + 1]));
            if (keep)
                out[kept++] = p;
            previousKept = keep;
        }
    };
    while (i + 4 < n)
    {
        const uint32_t bits = OffSegment4(source + i, kLimit);
        if (previousKept && bits == 0xFu)
        {
            // The common case, all four kept: the answers hold one after the
            // other.
            for (uint32_t k = 0; k < 4; ++k)
                out[kept + k] = PositionOf(source[i + k]);
            kept += 4;
            i += 4;
            continue;
        }
        keepUpTo(i + 4, bits, true);
    }
    // The last one to three interior points, from the four that end before
    // the last point when there are six points or more.
    if (i + 1 < n)
    {
        const bool four = n >= 6;
        keepUpTo(n - 1, four ? OffSegment4(source + n - 5, kLimit) >> (i - (n - 5)) : 0, four);
    }
    out[kept++] = PositionOf(source[n - 1]);
    // Then the ends: the first point against the last and the second, while
    // three remain, then the last against the one before it and the first.
    uint32_t first = 0;
    while (kept - first >= 3 && !off(out[first], out[kept - 1], out[first + 1]))
        ++first;
    while (kept - first >= 3 && !off(out[kept - 1], out[kept - 2], out[first]))
        --kept;
    if (first > 0)
        std::memmove(out, out + first, sizeof(Vector2f) * (kept - first));
    return kept - first;
}

uint32_t KeepCollinearFree(const OutlinePoint* source, uint32_t n, Vector2f* out)
{
    if (n < 3)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = Position(source[i]);
        return n;
    }
    return KeepCollinearFreeOf(source, n, out);
}
} // namespace

void RemoveCollinearPoints(dynamic_array<Vector2f>& points)
{
    const uint32_t n = points.size();
    if (n < 3)
        return;
    points.resize_uninitialized(KeepCollinearFreeOf(points.data(), n, points.data()));
}
