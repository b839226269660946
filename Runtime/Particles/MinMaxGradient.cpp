/*
 * Turns a particle colour setting into four colours at once, either as packed bytes or as floats,
 * and moves the setting to and from stored data. The byte path works in 8-bit steps throughout:
 * randoms become fractions of 255 and pass through one integer lerp, while the float path keeps
 * full precision. Flattened gradients have their own evaluators, which walk the keys once for the
 * whole group of four and share the same integer lerp.
 */
#include "Runtime/Particles/MinMaxGradient.h"

#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Equal channels come back unchanged, since their difference is 0 at each fraction. `t8` is
// expected in 0..255.
uint32_t LerpColor32(uint32_t a, uint32_t b, uint32_t t8)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // In 16-bit lanes with an arithmetic shift; the wrap of the product
        // leaves the masked byte alone.
        const int16_t ca = int16_t((a >> shift) & 0xFF);
        const int16_t cb = int16_t((b >> shift) & 0xFF);
        // From 0 to 255 at t8 = 255 the product is 65025 + 128 = 65153, which wraps to -383.
        // Shifted by 8 that is -2, and its low byte is 254. The full fraction can therefore land
        // one step short of `b`.
        const int16_t product = int16_t(int16_t(cb - ca) * int16_t(t8) + 0x80);
        const int16_t value = int16_t(ca + (product >> 8));
        out |= (uint32_t(uint16_t(value)) & 0xFF) << shift;
    }
    return out;
}

void LerpColor32x4(const uint32_t a[4], const uint32_t b[4], const uint32_t t8[4], uint32_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = LerpColor32(a[k], b[k], t8[k]);
}

uint32_t PackColor32(const ColorRGBAf& color)
{
    auto byte = [](float value)
    {
        // The order of the comparisons sends NaN to 0 before the conversion to an integer, which
        // needs a value in range. A channel of 0.5 becomes 127.5 + 0.5, so 128.
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        return uint32_t(clamped * 255.0f + 0.5f);
    };
    return byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16) | (byte(color.a) << 24);
}

namespace
{
// A gradient at four times, blended or stepped by its own mode.
void GradientColors(const Gradient& gradient, const Lanes4& t, uint32_t out[4])
{
    ColorRGBA32 colors[4];
    if (gradient.m_Mode == 0)
        gradient.EvaluateBlend(t.v, colors);
    else
        gradient.EvaluateFixed(t.v, colors);
    for (int k = 0; k < 4; ++k)
        out[k] = colors[k].GetPacked();
}

void GradientColors(const Gradient& gradient, const Lanes4& t, ColorRGBAf out[4])
{
    if (gradient.m_Mode == 0)
        gradient.EvaluateBlend(t.v, out);
    else
        gradient.EvaluateFixed(t.v, out);
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

void Fractions(const Lanes4& r, uint32_t t8[4])
{
    for (int k = 0; k < 4; ++k)
        t8[k] = uint32_t(r[k] * 255.0f);
}

// A version-1 colour: packed bytes, white when the stored data lacks it.
template<class TransferFunction>
void TransferPackedColor(TransferFunction& transfer, ColorRGBAf& color, const char* name)
{
    GradientByteKey bytes;
    // Set before the transfer, so a field that the data lacks leaves the bytes at white.
    bytes.rgba = 0xFFFFFFFFu;
    transfer.Transfer(bytes, name);
    color = ColorRGBAf(float(bytes.Byte(0) / 255.0), float(bytes.Byte(1) / 255.0), float(bytes.Byte(2) / 255.0),
                       float(bytes.Byte(3) / 255.0));
}
} // namespace

namespace
{
// From `i` on, the first key whose time is not below all four times.
int FirstKeyNotBelowAll(const OptimizedGradient& gradient, int i, const Lanes4& t)
{
    // A key is passed over only if it lies strictly below all four times, so one early lane holds
    // the whole group back. With keys 0, 0.5, 1 and times 0.6 to 0.9, a search from 1 returns 2.
    // The result is `count` when no key qualifies.
    while (i < gradient.count && gradient.times[i] < t[0] && gradient.times[i] < t[1] && gradient.times[i] < t[2] &&
           gradient.times[i] < t[3])
        ++i;
    return i;
}
} // namespace

void EvaluateBlend4(const OptimizedGradient& gradient, const Lanes4& t, uint32_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = 0xFFFFFFFFu;
    const int count = gradient.count;
    if (count < 2)
        return;
    // Starts at 1 because each step blends key i - 1 with key i.
    int i = FirstKeyNotBelowAll(gradient, 1, t);
    if (i >= count)
        return;
    bool finished[4] = {false, false, false, false};
    // Each unfinished lane is overwritten segment by segment until a key lies above its time. A
    // lane past the last key while others are not keeps the last segment's blend.
    for (; i < count; ++i)
    {
        const float start = gradient.times[i - 1];
        const float reciprocal = gradient.inverseSteps[i - 1];
        for (int k = 0; k < 4; ++k)
        {
            if (finished[k])
                continue;
            const float span = t[k] - start;
            const float into = span > 0.0f ? (span < 1.0f ? span : 1.0f) : 0.0f;
            const float fraction = into * reciprocal * 255.0f;
            // With keys 0, 0.5, 1 and t = 0.75, the first segment gives 0.75 x 2 x 255 = 382.5,
            // capped to 255, and the lane stays open. The second gives 0.25 x 2 x 255 = 127.5, so
            // 127, and finishes it. The test also turns a NaN fraction into 255 before the
            // conversion.
            const uint32_t t8 = fraction < 255.0f ? uint32_t(fraction) : 255u;
            out[k] = LerpColor32(gradient.colors[i - 1].GetPacked(), gradient.colors[i].GetPacked(), t8);
            finished[k] = t[k] < gradient.times[i];
        }
    }
}

void EvaluateFixed4(const OptimizedGradient& gradient, const Lanes4& t, uint32_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = 0xFFFFFFFFu;
    const int count = gradient.count;
    int i = FirstKeyNotBelowAll(gradient, 0, t);
    if (i >= count)
        return;
    bool finished[4] = {false, false, false, false};
    for (; i < count; ++i)
        for (int k = 0; k < 4; ++k)
        {
            if (finished[k])
                continue;
            out[k] = gradient.colors[i].GetPacked();
            // The comparison is strict, so a time equal to a key's moves on to the next key. With
            // keys 0.5 and 1, t = 0.5 takes the second colour.
            finished[k] = t[k] < gradient.times[i];
        }
}

void LerpOptimizedGradients4Color32(const OptimizedGradient& minGradient, bool minFixed,
                                    const OptimizedGradient& maxGradient, bool maxFixed, const Lanes4& t,
                                    const Lanes4& r, uint32_t out[4])
{
    uint32_t low[4];
    uint32_t high[4];
    (minFixed ? EvaluateFixed4 : EvaluateBlend4)(minGradient, t, low);
    (maxFixed ? EvaluateFixed4 : EvaluateBlend4)(maxGradient, t, high);
    // The randoms only weigh the two results against each other; both gradients are read at the
    // same `t`.
    uint32_t t8[4];
    Fractions(r, t8);
    LerpColor32x4(low, high, t8, out);
}

void MinMaxGradient::Evaluate4Color32(const Lanes4& t, const Lanes4& r, uint32_t out[4]) const
{
    // Worked out ahead of the switch for the two lerping modes; the others leave it unused.
    uint32_t t8[4];
    Fractions(r, t8);
    switch (minMaxState)
    {
    case 0:
    {
        const uint32_t color = PackColor32(maxColor);
        for (int k = 0; k < 4; ++k)
            out[k] = color;
        return;
    }
    case 1:
        GradientColors(maxGradient, t, out);
        return;
    case 2:
    {
        // The end colours are the same in each lane, so only the random tells the four particles
        // apart.
        const uint32_t low[4] = {PackColor32(minColor), PackColor32(minColor), PackColor32(minColor),
                                 PackColor32(minColor)};
        const uint32_t high[4] = {PackColor32(maxColor), PackColor32(maxColor), PackColor32(maxColor),
                                  PackColor32(maxColor)};
        LerpColor32x4(low, high, t8, out);
        return;
    }
    case 3:
    {
        uint32_t low[4];
        uint32_t high[4];
        GradientColors(minGradient, t, low);
        GradientColors(maxGradient, t, high);
        LerpColor32x4(low, high, t8, out);
        return;
    }
    // Takes every mode outside 0..3, as Transfer stores the mode without checking it. The random
    // stands in for the time, and `t` has no effect.
    default:
        GradientColors(maxGradient, r, out);
        return;
    }
}

uint32_t MinMaxGradient::EvaluateColor32(float t, float r) const
{
    uint32_t out[4];
    Evaluate4Color32(Lanes4(t), Lanes4(r), out);
    return out[0];
}

void MinMaxGradient::Evaluate4Float(const Lanes4& t, const Lanes4& r, ColorRGBAf out[4]) const
{
    switch (minMaxState)
    {
    case 0:
        // Channels outside 0..1 pass through here, whereas the packed form clamps them.
        for (int k = 0; k < 4; ++k)
            out[k] = maxColor;
        return;
    case 1:
        GradientColors(maxGradient, t, out);
        return;
    case 2:
        for (int k = 0; k < 4; ++k)
            out[k] = Lerp(minColor, maxColor, r[k]);
        return;
    case 3:
    {
        ColorRGBAf low[4];
        GradientColors(minGradient, t, low);
        // `out` holds the maximum colours first and is then blended in place, so each lane must be
        // read before it is written, as the loop does.
        GradientColors(maxGradient, t, out);
        for (int k = 0; k < 4; ++k)
            out[k] = Lerp(low[k], out[k], r[k]);
        return;
    }
    default:
        GradientColors(maxGradient, r, out);
        return;
    }
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
        {
            TransferPackedColor(transfer, minColor, "minColor");
            TransferPackedColor(transfer, maxColor, "maxColor");
            return;
        }
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxGradient)
// The modules' JSON transfers call these from other files; an optimised build
// inlines the copies those files would otherwise leave behind.
template void MinMaxGradient::Transfer<JSONWrite>(JSONWrite&);
template void MinMaxGradient::Transfer<JSONRead>(JSONRead&);
