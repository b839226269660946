/*
 * Stores colour keys and alpha keys as two independent ramps that share one array, samples them
 * blended or stepped, and flattens them into a PackedGradient. The setters turn times into 16-bit
 * words, sort them and widen a single key to two; evaluation relies on that ascending order.
 * Gradient's evaluators end in EvaluatePart, run once for r, g and b and once for alpha.
 * BuildPacked samples the same evaluators at the merged key times, after which
 * EvaluatePackedGradient needs only the packed struct.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Core/Math/FloatMinMax.h"

uint16_t NormalizedToWord(float f)
{
    // NaN is 0: only a number in [0, 1] may be converted.
    if (!(f > 0.0f))
        return 0;
    f = std::fmin(f, 1.0f);
    // 0.5 gives 32767.5 + 0.5 = 32768; 1 gives 65535.5, which truncates to 65535 and still fits
    // the word.
    return uint16_t(f * 65535.0f + 0.5f);
}

Gradient::Gradient() : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(kGradientModeBlend)
{
    for (int i = 0; i < kGradientMaxKeys; ++i)
    {
        // The two live keys are opaque white at both ends, so a new gradient is white throughout.
        m_Keys[i] = i < 2 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 0);
        m_ColorTimes[i] = m_AlphaTimes[i] = i == 1 ? 65535 : 0;
    }
}

namespace
{
// Stable exchange sort: a key smaller than its predecessor swaps back one
// step at a time; equal times keep their order. swapKeys moves the payload.
template<class Swap>
void ExchangeSort(uint16_t* times, int count, Swap swapKeys)
{
    int i = 1;
    while (i < count)
    {
        if (times[i] < times[i - 1])
        {
            std::swap(times[i], times[i - 1]);
            swapKeys(i, i - 1);
            // Step back to test the moved key against its new predecessor; at i = 1 there is none,
            // and the next pass finds the pair ordered and advances.
            if (i > 1)
                --i;
        }
        else
        {
            ++i;
        }
    }
}

ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    auto b = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(b(c.r), b(c.g), b(c.b), b(c.a));
}
} // namespace

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    count = std::clamp(count, 0, int(kGradientMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        // Only r, g and b are written: the alpha in this slot belongs to the alpha key of the same
        // index, which has its own time. The sort below leaves it in place for the same reason.
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = NormalizedToWord(keys[i].time);
    }
    m_NumColorKeys = uint8_t(count);
    ExchangeSort(m_ColorTimes, count,
                 [this](int a, int b)
                 {
                     for (int c = 0; c < 3; ++c)
                         std::swap(m_Keys[a][c], m_Keys[b][c]);
                 });
    // A count of 0 writes no key, so the ramp becomes constant in whatever colour slot 0 held
    // before.
    SetConstantColor();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    count = std::clamp(count, 0, int(kGradientMaxKeys));
    for (int i = 0; i < count; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = NormalizedToWord(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(count);
    ExchangeSort(m_AlphaTimes, count, [this](int a, int b) { std::swap(m_Keys[a].a, m_Keys[b].a); });
    SetConstantAlpha();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::SetConstantColor()
{
    // One key is widened to two equal ones across the whole range, because EvaluatePart answers
    // plain 1 for fewer than two. A single red key at 0.3 becomes red at 0 and at 65535.
    if (m_NumColorKeys > 1)
        return;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_NumColorKeys = 2;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::SetConstantAlpha()
{
    if (m_NumAlphaKeys > 1)
        return;
    m_Keys[1].a = m_Keys[0].a;
    m_NumAlphaKeys = 2;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

namespace
{
// One part (colour channels [first, last) or alpha) of one evaluation.
void EvaluatePart(const ColorRGBAf* keys, const uint16_t* times, int count, int first, int last, bool fixed, float t,
                  ColorRGBAf& out)
{
    for (int c = first; c < last; ++c)
        out[c] = 1.0f;
    if (count <= 1)
        return;
    // Outside the keys the end values hold: with keys at 0.25 and 0.75, t = 0.1 evaluates as 0.25.
    // The clamp itself needs ascending times.
    float u = std::clamp(65535.0f * t, float(times[0]), float(times[count - 1]));
    if (fixed)
    {
        // Picks the first key at or after u, so a key's value covers the stretch that ends at its
        // time: with keys at 0 and 1, t = 0.5 already gives the second.
        int i = 0;
        while (i < count - 1 && float(times[i]) < u)
            ++i;
        for (int c = first; c < last; ++c)
            out[c] = keys[i][c];
        return;
    }
    int i = 1;
    while (i < count - 1 && float(times[i]) < u)
        ++i;
    // The lower bound on the divisor keeps two first keys at the same time from giving 0/0; u then
    // equals that time and f is 0.
    float f = MinNumber((u - float(times[i - 1])) / MaxNumber(float(times[i]) - float(times[i - 1]), 0.00001f), 1.0f);
    for (int c = first; c < last; ++c)
        out[c] = keys[i - 1][c] + (keys[i][c] - keys[i - 1][c]) * f;
}
} // namespace

void Gradient::EvaluateBlend(const float times[4], ColorRGBAf out[4]) const
{
    for (int k = 0; k < 4; ++k)
    {
        EvaluatePart(m_Keys, m_ColorTimes, m_NumColorKeys, 0, 3, false, times[k], out[k]);
        EvaluatePart(m_Keys, m_AlphaTimes, m_NumAlphaKeys, 3, 4, false, times[k], out[k]);
    }
}

void Gradient::EvaluateFixed(const float times[4], ColorRGBAf out[4]) const
{
    for (int k = 0; k < 4; ++k)
    {
        EvaluatePart(m_Keys, m_ColorTimes, m_NumColorKeys, 0, 3, true, times[k], out[k]);
        EvaluatePart(m_Keys, m_AlphaTimes, m_NumAlphaKeys, 3, 4, true, times[k], out[k]);
    }
}

void Gradient::EvaluateBlend(const float times[4], ColorRGBA32 out[4]) const
{
    ColorRGBAf f[4];
    EvaluateBlend(times, f);
    for (int k = 0; k < 4; ++k)
        out[k] = ToBytes(f[k]);
}

void Gradient::EvaluateFixed(const float times[4], ColorRGBA32 out[4]) const
{
    ColorRGBAf f[4];
    EvaluateFixed(times, f);
    for (int k = 0; k < 4; ++k)
        out[k] = ToBytes(f[k]);
}

ColorRGBAf Gradient::Evaluate(float t) const
{
    float times[4] = {t, t, t, t};
    ColorRGBAf out[4];
    if (m_Mode == kGradientModeBlend)
        EvaluateBlend(times, out);
    else
        EvaluateFixed(times, out);
    return out[0];
}

ColorRGBA32 Gradient::EvaluateBlendColor32(float t) const
{
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    EvaluateBlend(times, out);
    return out[0];
}

ColorRGBA32 Gradient::EvaluateFixedColor32(float t) const
{
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    EvaluateFixed(times, out);
    return out[0];
}

void Gradient::BuildPacked(PackedGradient& out) const
{
    float times[kPackedGradientMaxTimes];
    int count = 0;
    for (int i = 0; i < m_NumColorKeys && count < kPackedGradientMaxTimes; ++i)
        times[count++] = float(m_ColorTimes[i]) / 65535.0f;
    for (int i = 0; i < m_NumAlphaKeys && count < kPackedGradientMaxTimes; ++i)
        times[count++] = float(m_AlphaTimes[i]) / 65535.0f;

    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            // Exact comparison works because equal words divide to equal floats. The last time
            // fills the hole, and j stays put so that it is tested too; this disturbs the order,
            // which the sort below restores.
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }
    if (m_Mode == kGradientModeFixed)
        for (int i = 0; i < count; ++i)
            times[i] -= 1.0f / 65535.0f;

    // Same stable exchange sort as the key setters, on floats.
    for (int i = 1; i < count;)
    {
        if (times[i] < times[i - 1])
        {
            std::swap(times[i], times[i - 1]);
            if (i > 1)
                --i;
        }
        else
        {
            ++i;
        }
    }

    if (count < kPackedGradientMaxTimes)
        times[count++] = 1.0f;
    else
        times[kPackedGradientMaxTimes - 1] = 1.0f;

    for (int i = 0; i < kPackedGradientMaxTimes; ++i)
        out.times[i] = i < count ? times[i] : 1.0f;
    out.spare = 0.0f;
    // The evaluators take four times per call, so the count is rounded up: 5 becomes 8. Slots past
    // count already hold time 1.0. As count is at least 1 here, padded - 1 is a valid index below.
    int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; i += 4)
    {
        if (m_Mode == kGradientModeFixed)
            EvaluateFixed(out.times + i, out.colors + i);
        else
            EvaluateBlend(out.times + i, out.colors + i);
    }
    for (int i = padded; i < kPackedGradientMaxTimes; ++i)
        out.colors[i] = out.colors[padded - 1];
    out.count = count;
    for (int i = 0; i < kPackedGradientMaxTimes - 1; ++i)
    {
        // Two equal times (a last key at 1.0 next to the appended 1.0) would
        // give 1/0: store 0 so that a step of length 0 contributes nothing
        // and never multiplies 0 by infinity.
        float step = i + 1 < count ? out.times[i + 1] - out.times[i] : 0.0f;
        out.inverseSteps[i] = step > 0.0f ? 1.0f / step : 0.0f;
    }
}

ColorRGBAf EvaluatePackedGradient(const PackedGradient& packed, float t)
{
    auto toFloat = [](const ColorRGBA32& c)
    { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); };
    t = std::clamp(t, 0.0f, 1.0f);
    if (packed.count <= 1 || t <= packed.times[0])
        return toFloat(packed.colors[0]);
    // Finds the segment that ends at the first stored time not below t. For times 0, 0.5 and 1, t
    // = 0.75 stops at i = 2 and f = 0.25 * 2 = 0.5.
    int i = 1;
    while (i < packed.count - 1 && packed.times[i] < t)
        ++i;
    float f = std::clamp((t - packed.times[i - 1]) * packed.inverseSteps[i - 1], 0.0f, 1.0f);
    ColorRGBAf a = toFloat(packed.colors[i - 1]);
    ColorRGBAf b = toFloat(packed.colors[i]);
    return ColorRGBAf(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
}
