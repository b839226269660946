#pragma once

// MinMaxGradient: a particle colour given as a colour, a gradient, two
// colours or two gradients (`minMaxState` 0..3, as MinMaxCurve; 4 a random
// point of the max gradient). A new value holds two default gradients,
// white minimum and maximum colours and mode 0.
//
// Stored as "MinMaxGradient" (version 2): "minMaxState" (SInt16, then
// aligned to 4), "maxGradient", "minGradient", "minColor", "maxColor"; a
// read of version 1 takes the colours as packed bytes, white where absent.
//
// Threading: read by particle jobs; changed only on the main thread while no
// job reads it.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Particles/Lanes4.h"

// a + (((b - a) t8 + 0x80) >> 8) per 8-bit channel of packed RGBA colours
// (byte 0 red), four lanes at once and one.
uint32_t LerpColor32(uint32_t a, uint32_t b, uint32_t t8);
void LerpColor32x4(const uint32_t a[4], const uint32_t b[4], const uint32_t t8[4], uint32_t out[4]);
// A float colour as packed bytes: each channel clamped to [0, 1], times
// 255, plus 0.5, truncated.
uint32_t PackColor32(const ColorRGBAf& color);

// The flattened gradient the modules evaluate for four particles at once
// (the core's packed form: ascending merged key times ending at 1, their
// colours, the reciprocal spans), white where it cannot answer. Blend: per
// lane the lerp between the keys around t (the first key's colour at or
// before it); white with fewer than 2 keys or when all four times lie past
// the last key. Fixed: per lane the colour of the first key whose time is
// above t, else the last key's; white only when all four lie past the last.
using OptimizedGradient = PackedGradient;
void EvaluateBlend4(const OptimizedGradient& gradient, const Lanes4& t, uint32_t out[4]);
void EvaluateFixed4(const OptimizedGradient& gradient, const Lanes4& t, uint32_t out[4]);
// Both gradients at t (each blended or fixed as asked), lerped from min to
// max by truncate(r x 255).
void LerpOptimizedGradients4Color32(const OptimizedGradient& minGradient, bool minFixed,
                                    const OptimizedGradient& maxGradient, bool maxFixed, const Lanes4& t,
                                    const Lanes4& r, uint32_t out[4]);

struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBAf minColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int16_t minMaxState = 0;

    // Four colours at times `t` with per-particle randoms `r` in [0, 1], by
    // mode: 0 the max colour, 1 the max gradient at t, 2 the two colours
    // lerped by r, 3 the two gradients at t lerped by r, 4 the max gradient
    // at r. Each gradient is blended or stepped by its own mode; a lerp by r
    // takes the 8-bit fraction truncate(r x 255).
    void Evaluate4Color32(const Lanes4& t, const Lanes4& r, uint32_t out[4]) const;
    // One particle: t and r in every lane, lane 0.
    uint32_t EvaluateColor32(float t, float r) const;
    // The same modes as float colours.
    void Evaluate4Float(const Lanes4& t, const Lanes4& r, ColorRGBAf out[4]) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
