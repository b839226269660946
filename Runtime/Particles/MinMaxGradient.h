#pragma once

// MinMaxGradient: a particle colour given as a colour, a gradient, two
// gradients or two colours (`minMaxState` 0..3, as MinMaxCurve; 4 a random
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

struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBAf minColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int16_t minMaxState = 0;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
