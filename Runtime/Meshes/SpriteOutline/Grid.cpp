// The outline grids: the solid mask read from the alpha, its growth by the
// extrude a step to the four neighbours at a time, the grid of the cells'
// corners, and the word-at-a-time row search and toggle the tracing uses.

#include <algorithm>
#include <bit>

#include "Runtime/Meshes/SpriteOutline.h"

namespace
{
// The bits fromBit to toBit − 1 of a word (0 <= fromBit < toBit <= 64).
uint64_t BitRange(uint32_t fromBit, uint32_t toBit)
{
    const uint64_t below = toBit == 64 ? ~uint64_t(0) : (uint64_t(1) << toBit) - 1;
    return below & ~((uint64_t(1) << fromBit) - 1);
}
} // namespace

void OutlineGrid::Resize(int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Stride = uint32_t(m_Width + 63) / 64;
    m_Bits.clear();
    m_Bits.resize_initialized(uint32_t(size_t(m_Stride) * size_t(m_Height)));
}

void OutlineGrid::Set(int32_t x, int32_t y, bool value)
{
    uint64_t& word = Row(y)[uint32_t(x) >> 6];
    const uint64_t bit = uint64_t(1) << (x & 63);
    word = value ? word | bit : word & ~bit;
}

void OutlineGrid::ToggleRange(int32_t y, int32_t fromX, int32_t toX)
{
    if (fromX >= toX)
        return;
    uint64_t* row = Row(y);
    const uint32_t first = uint32_t(fromX) >> 6, last = uint32_t(toX - 1) >> 6;
    for (uint32_t k = first; k <= last; ++k)
    {
        const uint32_t fromBit = k == first ? uint32_t(fromX) & 63 : 0;
        const uint32_t toBit = k == last ? uint32_t(toX - 1) % 64 + 1 : 64;
        row[k] ^= BitRange(fromBit, toBit);
    }
}

bool OutlineGrid::FindNextSet(int32_t& x, int32_t& y) const
{
    for (int32_t row = y, from = x; row < m_Height; ++row, from = 0)
    {
        if (from >= m_Width)
            continue;
        const uint64_t* words = Row(row);
        for (uint32_t k = uint32_t(from) >> 6; k < m_Stride; ++k)
        {
            const uint64_t word = k == uint32_t(from) >> 6 ? words[k] & ~((uint64_t(1) << (from & 63)) - 1) : words[k];
            if (word != 0)
            {
                x = int32_t(k * 64 + uint32_t(std::countr_zero(word)));
                y = row;
                return true;
            }
        }
    }
    return false;
}

void OutlineGrid::BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance)
{
    Resize(width, height);
    for (int32_t y = 0; y < m_Height; ++y)
    {
        const uint8_t* alpha = pixels + size_t(y) * size_t(m_Width) * 4 + 3;
        uint64_t* row = Row(y);
        for (uint32_t k = 0; k < m_Stride; ++k)
        {
            const int32_t from = int32_t(k) * 64, to = std::min(from + 64, m_Width);
            uint64_t word = 0;
            for (int32_t x = from; x < to; ++x)
                word |= uint64_t(alpha[size_t(x) * 4] > alphaTolerance) << (x - from);
            row[k] = word;
        }
    }
}

bool OutlineGrid::IsClear() const
{
    return std::all_of(m_Bits.begin(), m_Bits.end(), [](uint64_t word) { return word == 0; });
}

void OutlineGrid::Dilate(int32_t extrude)
{
    if (extrude <= 0 || m_Stride == 0)
        return;
    // The bits of the last word of a row that lie in the grid.
    const uint64_t lastWord = m_Width % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (m_Width % 64)) - 1;
    if (IsClear())
    {
        // Without a set cell every cell counts width + height away.
        if (extrude >= m_Width + m_Height)
            for (int32_t y = 0; y < m_Height; ++y)
                for (uint32_t k = 0; k < m_Stride; ++k)
                    Row(y)[k] = k + 1 == m_Stride ? lastWord : ~uint64_t(0);
        return;
    }
    // Each step sets the cells beside a set one (left, right, below and
    // above), so after k steps every cell within k of one (city-block) is
    // set; a step that sets nothing new ends the growth.
    dynamic_array<uint64_t> before(kMemTempAlloc);
    for (int32_t step = 0; step < extrude; ++step)
    {
        before = m_Bits;
        auto word = [&](int32_t y, int64_t k)
        {
            return y >= 0 && y < m_Height && k >= 0 && k < int64_t(m_Stride) ? before[size_t(y) * m_Stride + size_t(k)]
                                                                             : uint64_t(0);
        };
        bool grew = false;
        for (int32_t y = 0; y < m_Height; ++y)
            for (uint32_t k = 0; k < m_Stride; ++k)
            {
                const uint64_t here = word(y, k);
                uint64_t grown = here | here << 1 | here >> 1 | word(y, int64_t(k) - 1) >> 63 |
                                 word(y, int64_t(k) + 1) << 63 | word(y - 1, k) | word(y + 1, k);
                if (k + 1 == m_Stride)
                    grown &= lastWord;
                grew |= grown != here;
                Row(y)[k] = grown;
            }
        if (!grew)
            break;
    }
}

void OutlineGrid::BuildCorners(const OutlineGrid& cells)
{
    Resize(cells.m_Width + 1, cells.m_Height + 1);
    // The word k of cell row y, clear outside the grid.
    auto cellWord = [&](int32_t y, uint32_t k)
    { return y >= 0 && y < cells.m_Height && k < cells.m_Stride ? cells.Row(y)[k] : uint64_t(0); };
    for (int32_t y = 0; y < m_Height; ++y)
    {
        // Corner (x, y) touches cells x − 1 and x of rows y − 1 and y.
        uint64_t carry = 0;
        for (uint32_t k = 0; k < m_Stride; ++k)
        {
            const uint64_t both = cellWord(y - 1, k) | cellWord(y, k);
            Row(y)[k] = both | both << 1 | carry;
            carry = both >> 63;
        }
    }
}
