#pragma once

// Second-order spherical-harmonics lighting: nine coefficients per colour
// channel, channel-major (index = channel * 9 + basis). Serialized as
// "SphericalHarmonicsL2" with the fields "sh[ 0]" ... "sh[26]".

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class SphericalHarmonicsL2
{
public:
    enum
    {
        kCoeffCount = 27,
        kBasisCount = 9,
    };
    float sh[kCoeffCount];

    SphericalHarmonicsL2() { SetZero(); }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbientLight(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void AddWeightedBasis(const float weights[kBasisCount], const ColorRGBAf& color);
    void GetShaderConstants(Vector4f out[7]) const;
    void EvaluateDirections(const Vector3f* directions, ColorRGBAf* out, int count) const;

    static void EvaluateBasis(const Vector3f& direction, float out[kBasisCount]);
    static const char* GetFieldName(int index);
    // The weight of each basis function with which a directional light is
    // added, in basis order (kBasisCount values).
    static const float* GetDirectionalLightWeights();
};
