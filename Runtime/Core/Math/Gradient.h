#pragma once

// Colour ramp of up to eight colour keys and eight alpha keys, evaluated
// blended or stepped, plus the flattened form the particle system evaluates.
// Serialized as "Gradient": "key0".."key7", "ctime0".."ctime7",
// "atime0".."atime7", "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys".
// Evaluation reads only the first m_NumColorKeys and m_NumAlphaKeys keys, so
// the counts must not exceed kGradientMaxKeys: the serialized read clamps
// them to 8 (Runtime/Serialization/Transfer/CurveSerializeTraits.h).

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

enum
{
    kGradientMaxKeys = 8,
    kPackedGradientMaxTimes = 16,
};

enum GradientMode
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1,
};

struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

struct PackedGradient
{
    ColorRGBA32 colors[kPackedGradientMaxTimes];
    float times[kPackedGradientMaxTimes];
    float spare;
    float inverseSteps[kPackedGradientMaxTimes - 1];
    int32_t count;
};

// Clamp to [0, 1] (NaN to 0), scale to 65535, round half up.
uint16_t NormalizedToWord(float f);

class Gradient
{
public:
    ColorRGBAf m_Keys[kGradientMaxKeys];
    uint16_t m_ColorTimes[kGradientMaxKeys];
    uint16_t m_AlphaTimes[kGradientMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;

    Gradient();

    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    void SetConstantColor();
    void SetConstantAlpha();

    void EvaluateBlend(const float times[4], ColorRGBAf out[4]) const;
    void EvaluateFixed(const float times[4], ColorRGBAf out[4]) const;
    void EvaluateBlend(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateFixed(const float times[4], ColorRGBA32 out[4]) const;
    // Blended in mode 0, stepped in any other mode.
    ColorRGBAf Evaluate(float t) const;
    // One time in all four lanes, lane 0 as bytes (each channel clamped to
    // [0, 1], times 255, plus 0.5, truncated).
    ColorRGBA32 EvaluateBlendColor32(float t) const;
    ColorRGBA32 EvaluateFixedColor32(float t) const;

    void BuildPacked(PackedGradient& out) const;
};

// Evaluates a packed gradient at t in [0, 1] (blending between the stored
// colours), as the particle system does.
ColorRGBAf EvaluatePackedGradient(const PackedGradient& packed, float t);
