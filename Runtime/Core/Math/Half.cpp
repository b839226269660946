/*
 * Converts between float and half bit patterns, either by computation or through tables. A static
 * initializer fills the half-to-float and exponent tables; those of FloatToHalfFast are filled by
 * a callback handed to StaticRegistration, so that function must not be called until
 * BuildFloatToHalfFastTables has run. FloatToHalf signals overflow, and FloatToHalfRoundingFast
 * does so by falling back to it.
 */
#include "Runtime/Core/Math/Half.h"

#include <cstring>

#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
uint32_t g_HalfToFloat[65536];
uint16_t g_ExponentTable[512];
uint16_t g_FastBase[256];
uint8_t g_FastShift[256];

void RaiseOverflow()
{
    volatile float f = 1e10f;
    for (int i = 0; i < 10; ++i)
        f = f * f;
}

FloatOverflowSignal g_OverflowSignal = RaiseOverflow;

void BuildHalfExponentTable()
{
    for (int i = 0; i < 512; ++i)
    {
        int e = i & 0xFF;
        uint16_t sign = (i & 0x100) ? 0x8000 : 0;
        // Float exponents 113 to 141 map to half exponents 1 to 29. 142 stays 0, meaning fall
        // back, because rounding up there can reach infinity and needs FloatToHalf's signal.
        g_ExponentTable[i] = (e >= 113 && e <= 141) ? uint16_t(((e - 112) << 10) | sign) : 0;
    }
}

struct HalfTableInitializer
{
    HalfTableInitializer() { InitializeHalfTables(); }
} g_HalfTableInitializer;

void BuildFastTablesCallback(void*)
{
    BuildFloatToHalfFastTables();
}
StaticRegistration g_FastTableRegistration("HalfTables", BuildFastTablesCallback, nullptr, 0);
} // namespace

void SignalFloatOverflow()
{
    g_OverflowSignal();
}

FloatOverflowSignal SetFloatOverflowSignal(FloatOverflowSignal signal)
{
    FloatOverflowSignal previous = g_OverflowSignal;
    g_OverflowSignal = signal ? signal : RaiseOverflow;
    return previous;
}

uint32_t HalfToFloat(Half h)
{
    uint32_t s = uint32_t(h & 0x8000) << 16;
    uint32_t e = (h >> 10) & 0x1F;
    uint32_t m = h & 0x3FF;
    if (e == 0)
    {
        if (m == 0)
            return s;
        // A subnormal has no implicit leading bit, so shift until one appears and lower the
        // exponent by one per shift: h = 1 takes 10 shifts and gets exponent 103, which is 2^-24.
        int k = 0;
        while ((m & 0x400) == 0)
        {
            m <<= 1;
            ++k;
        }
        m &= 0x3FF;
        return s | (uint32_t(113 - k) << 23) | (m << 13);
    }
    if (e == 31)
        return s | 0x7F800000u | (m << 13);
    return s | ((e + 112) << 23) | (m << 13);
}

uint32_t HalfToFloatTable(Half h)
{
    return g_HalfToFloat[h];
}

Half FloatToHalf(uint32_t i)
{
    uint32_t s = (i >> 16) & 0x8000;
    int e = int((i >> 23) & 0xFF) - 112;
    uint32_t m = i & 0x7FFFFF;
    if (e <= 0)
    {
        if (e < -10)
            return Half(s); // keep the sign of a zero, as every other path does
        // At e = -10 the value 2^-25 becomes 0x1000 here, rounds up and yields the smallest half,
        // 1.
        m = (m | 0x800000) >> (1 - e);
        if (m & 0x1000)
            m += 0x2000;
        return Half(s | (m >> 13));
    }
    if (e == 143)
    {
        if (m == 0)
            return Half(s | 0x7C00);
        m >>= 13;
        return Half(s | 0x7C00 | m | (m == 0 ? 1 : 0));
    }
    if (m & 0x1000)
    {
        // Rounding can carry out of the mantissa: 65520 (e = 30, m = 0x7FF000) moves to e = 31 and
        // becomes infinity.
        m += 0x2000;
        if (m & 0x800000)
        {
            m = 0;
            e += 1;
        }
    }
    if (e > 30)
    {
        SignalFloatOverflow();
        return Half(s | 0x7C00);
    }
    return Half(s | (uint32_t(e) << 10) | (m >> 13));
}

Half FloatToHalfRoundingFast(uint32_t bits)
{
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    uint16_t base = g_ExponentTable[bits >> 23];
    // Adding, not or-ing, lets a mantissa that rounds up carry into the exponent.
    if (base != 0)
        return Half(base + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return FloatToHalf(bits);
}

Half FloatToHalfFast(uint32_t f)
{
    uint32_t e = (f >> 23) & 0xFF;
    uint32_t h = ((f >> 16) & 0x8000) | g_FastBase[e] | ((f & 0x7FFFFF) >> g_FastShift[e]);
    if (e == 0xFF && (f & 0x7FFFFF) != 0 && (h & 0x3FF) == 0)
        h |= 0x200; // keep a NaN a NaN
    return Half(h);
}

float HalfToFloatValue(Half h)
{
    uint32_t bits = HalfToFloatTable(h);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

Half FloatValueToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return FloatToHalf(bits);
}

Half FloatToHalfTruncating(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return FloatToHalfFast(bits);
}

void InitializeHalfTables()
{
    for (uint32_t h = 0; h < 65536; ++h)
        g_HalfToFloat[h] = HalfToFloat(Half(h));
    BuildHalfExponentTable();
}

void BuildFloatToHalfFastTables()
{
    for (int e = 0; e < 256; ++e)
    {
        int i = e - 127;
        if (i < -24)
        {
            g_FastBase[e] = 0;
            g_FastShift[e] = 24;
        }
        else if (i < -14)
        {
            // The base holds the implicit leading bit already shifted: for i = -15 it is 0x200,
            // and the mantissa moves by 14.
            g_FastBase[e] = uint16_t(0x400 >> (-i - 14));
            g_FastShift[e] = uint8_t(-i - 1);
        }
        else if (i < 16)
        {
            g_FastBase[e] = uint16_t((i + 15) << 10);
            g_FastShift[e] = 13;
        }
        else if (i < 128)
        {
            g_FastBase[e] = 0x7C00;
            // A shift of 24 clears the whole 23-bit mantissa, leaving plain infinity.
            g_FastShift[e] = 24;
        }
        else
        {
            g_FastBase[e] = 0x7C00;
            g_FastShift[e] = 13;
        }
    }
}
