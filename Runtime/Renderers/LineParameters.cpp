/*
 * Fills, copies, shares and loads the record that gives a line or trail its width, colour,
 * rounding, alignment and texture mode. Holders keep a counted pointer: MakeUnique swaps in a
 * private copy before a write when the record is shared, and Release frees it with the last
 * holder. The start and end properties are views of the curve and gradient keys, so their setters
 * edit keys instead of separate fields. Transfer reads the current fields first and then, for
 * version 1 data, converts the old widths and colours into keys.
 */
#include "Runtime/Renderers/LineParameters.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

LineParameters::LineParameters(MemoryLabel label) : m_Label(label)
{
    Reset();
}

// m_RefCount is not in the list, so a copy starts at its default of 1 and belongs to the caller
// alone, however many holders the source has.
LineParameters::LineParameters(const LineParameters& other)
    : widthMultiplier(other.widthMultiplier), widthCurve(other.widthCurve), colorGradient(other.colorGradient),
      numCornerVertices(other.numCornerVertices), numCapVertices(other.numCapVertices), alignment(other.alignment),
      textureMode(other.textureMode), m_Label(other.m_Label)
{
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.m_Curve.clear();
    widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    widthCurve.m_PreInfinity = kWrapClamp;
    widthCurve.m_PostInfinity = kWrapClamp;
    widthCurve.InvalidateCache();
    colorGradient = Gradient();
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetKeys(colors, 2, alphas, 2);
    colorGradient.m_Mode = kGradientModeBlend;
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentView;
    textureMode = kLineTextureStretch;
}

void LineParameters::CheckConsistency()
{
    widthMultiplier = std::max(widthMultiplier, 0.0f);
    numCornerVertices = std::clamp(numCornerVertices, 0, kLineMaxRoundVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kLineMaxRoundVertices);
}

LineParameters* LineParameters::MakeUnique(LineParameters*& handle)
{
    if (handle->GetRefCount() == 1)
        return handle;
    // The copy is made before Release, because once this holder's reference is gone another thread
    // may free the old record.
    LineParameters* copy = ORVEX_NEW(LineParameters, handle->m_Label, *handle);
    Release(handle);
    handle = copy;
    return copy;
}

void LineParameters::Release(LineParameters* record)
{
    if (record == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' accesses finish before the delete.
    if (record->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label lives inside the record, so it is copied out before the record is destroyed.
        const MemoryLabel label = record->m_Label;
        ORVEX_DELETE(record, label);
    }
}

// --- Derived properties ---------------------------------------------------------

// A curve without keys reads 0 and takes a key at time 0 (start) or 1 (end).
float LineParameters::GetStartWidth() const
{
    return widthCurve.GetKeyCount() > 0 ? widthCurve.GetKey(0).value * widthMultiplier : 0.0f;
}

void LineParameters::SetStartWidth(float width)
{
    // Keys hold widths divided by the multiplier: with a multiplier of 2, a start width of 1 is
    // stored as 0.5 and GetStartWidth returns 0.5 * 2 = 1.
    const float value = width / widthMultiplier;
    if (widthCurve.GetKeyCount() == 0)
        widthCurve.AddKey(Keyframe(0.0f, value, 0.0f, 0.0f));
    else
        widthCurve.GetKey(0).value = value;
    widthCurve.InvalidateCache();
}

float LineParameters::GetEndWidth() const
{
    const int count = widthCurve.GetKeyCount();
    return count > 0 ? widthCurve.GetKey(count - 1).value * widthMultiplier : 0.0f;
}

void LineParameters::SetEndWidth(float width)
{
    const float value = width / widthMultiplier;
    const int count = widthCurve.GetKeyCount();
    // A lone key is also the start key, so an end key is added beside it rather than overwriting
    // the start width.
    if (count > 1)
        widthCurve.GetKey(count - 1).value = value;
    else
        widthCurve.AddKey(Keyframe(1.0f, value, 0.0f, 0.0f));
    widthCurve.InvalidateCache();
}

namespace
{
uint8_t ToByte(float channel)
{
    // The cast truncates, so adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    // The clamp comes first because converting a float outside the range of uint8_t is undefined.
    return uint8_t(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float FromByte(uint8_t byte)
{
    return float(byte) / 255.0f;
}

ColorRGBAf FromBytes(const ColorRGBA32& c)
{
    return ColorRGBAf(FromByte(c.r), FromByte(c.g), FromByte(c.b), FromByte(c.a));
}

// Rounds each channel to a value a byte can hold, so a start colour reads back exactly as it was
// stored: 0.5 becomes 128 / 255, about 0.502.
ColorRGBAf Quantised(const ColorRGBAf& c)
{
    return ColorRGBAf(FromByte(ToByte(c.r)), FromByte(ToByte(c.g)), FromByte(ToByte(c.b)), FromByte(ToByte(c.a)));
}
} // namespace

ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t)
{
    return gradient.m_Mode != kGradientModeBlend ? gradient.EvaluateFixedColor32(t)
                                                 : gradient.EvaluateBlendColor32(t);
}

ColorRGBAf LineParameters::GetStartColor() const
{
    const ColorRGBAf& key = colorGradient.m_Keys[0];
    return Quantised(key);
}

void LineParameters::SetStartColor(const ColorRGBAf& color)
{
    colorGradient.m_Keys[0] = Quantised(color);
}

ColorRGBAf LineParameters::GetEndColor() const
{
    return FromBytes(EvaluateGradientColor32(colorGradient, 1.0f));
}

void LineParameters::SetEndColor(const ColorRGBAf& color)
{
    Gradient& g = colorGradient;
    if (g.m_NumColorKeys < 2)
    {
        g.m_NumColorKeys = 2;
        g.m_ColorTimes[1] = 65535;
    }
    if (g.m_NumAlphaKeys < 2)
    {
        g.m_NumAlphaKeys = 2;
        g.m_AlphaTimes[1] = 65535;
    }
    const ColorRGBAf q = Quantised(color);
    // Colour and alpha keys share the m_Keys slots but have separate counts, so their last keys
    // can sit in different slots. With 3 colour keys and 2 alpha keys, rgb goes to slot 2 and
    // alpha to slot 1. The min keeps the index within kGradientMaxKeys.
    ColorRGBAf& lastColor = g.m_Keys[std::min<int>(g.m_NumColorKeys, kGradientMaxKeys) - 1];
    lastColor.r = q.r;
    lastColor.g = q.g;
    lastColor.b = q.b;
    g.m_Keys[std::min<int>(g.m_NumAlphaKeys, kGradientMaxKeys) - 1].a = q.a;
}

void LineParameters::SetWidthsFromOldLayout(float startWidth, float endWidth)
{
    const float larger = endWidth > startWidth ? endWidth : startWidth;
    // Widths 2 and 4 give a multiplier of 4 and keys 0.5 and 1; widths 0.2 and 0.1 keep the
    // multiplier at 1 and become the keys themselves.
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve.m_Curve.clear();
    widthCurve.AddKey(Keyframe(0.0f, float(double(startWidth) / widthMultiplier), 0.0f, 0.0f));
    widthCurve.AddKey(Keyframe(1.0f, float(double(endWidth) / widthMultiplier), 0.0f, 0.0f));
    widthCurve.InvalidateCache();
}

// --- Stored form ----------------------------------------------------------------

namespace
{
// The old layout's packed colour ("ColorRGBA" with one "rgba", r in the low
// byte).
struct StoredLineColor
{
    uint32_t rgba = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
    // Channel 0 is the low byte and 3 the high one: 0xFF0000FF gives 1 for channels 0 and 3 and 0
    // for the two between.
    double Channel(int c) const { return double(uint8_t(rgba >> (8 * c))) / 255.0; }
};
} // namespace

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (!transfer.IsOldVersion(1))
            return;
        // Whatever the old data lacks takes the current layout's defaults:
        // width 1, white, opaque.
        float startWidth = 1.0f, endWidth = 1.0f;
        transfer.Transfer(startWidth, "startWidth");
        // DidReadLastField speaks only of the transfer just before it, so it is asked after each
        // field. One width found is enough to convert: a lone startWidth of 0.5 gives keys 0.5 and
        // 1.
        bool hasWidth = transfer.DidReadLastField();
        transfer.Transfer(endWidth, "endWidth");
        hasWidth = transfer.DidReadLastField() || hasWidth;
        StoredLineColor startColor, endColor;
        transfer.Transfer(startColor, "m_StartColor");
        bool hasColor = transfer.DidReadLastField();
        transfer.Transfer(endColor, "m_EndColor");
        hasColor = transfer.DidReadLastField() || hasColor;
        if (hasWidth)
            SetWidthsFromOldLayout(startWidth, endWidth);
        if (hasColor)
        {
            const GradientColorKey colors[2] = {
                {ColorRGBAf(float(startColor.Channel(0)), float(startColor.Channel(1)), float(startColor.Channel(2)),
                            1.0f),
                 0.0f},
                {ColorRGBAf(float(endColor.Channel(0)), float(endColor.Channel(1)), float(endColor.Channel(2)), 1.0f),
                 1.0f}};
            const GradientAlphaKey alphas[2] = {{float(startColor.Channel(3)), 0.0f},
                                                {float(endColor.Channel(3)), 1.0f}};
            colorGradient.SetColorKeys(colors, 2);
            colorGradient.SetAlphaKeys(alphas, 2);
        }
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(LineParameters)
