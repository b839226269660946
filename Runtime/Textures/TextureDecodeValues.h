#pragma once

// The decode constants shaders multiply encoded texture samples with (a
// texture's name_HDR vector), by the texture's usage mode: 1 and 7 double
// the sample, 2 and 5 decode a range-5 encoding, 4 decodes a normal map's
// swizzle; other modes decode nothing. In linear colour space the constants
// are the gamma ones converted (5 raised to 2.2 and the exponent 2.2 itself,
// computed in single precision).
//
// Threading: any thread.

#include "Runtime/Core/Math/Vector4.h"

Vector4f GetTextureDecodeValues(int usageMode, bool linear);
// The same with an intensity i (reflection probes): i is converted to linear
// first when `intensityInGamma` is 1; mode 0 answers (i, 1, 0, 0), modes 1
// and 7 double it (converted in linear space), modes 2 and 5 scale the range
// 5 by it.
Vector4f GetTextureHDRDecodeValues(int usageMode, bool linear, int intensityInGamma, float intensity);
