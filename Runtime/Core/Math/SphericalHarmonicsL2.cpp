/*
 * Keeps incoming light as nine coefficients per colour channel, red first, then green and blue,
 * and turns them back into colours for given directions. Lights are summed into sh with the basis
 * constants already multiplied in, so GetShaderConstants can pack the coefficients as a plain
 * polynomial in x, y and z, which EvaluateDirections then evaluates. Directions are expected at
 * unit length.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include <cmath>

namespace
{
// Directional-light weights per basis function, built before main.
float g_DirectionalWeights[SphericalHarmonicsL2::kBasisCount];

struct DirectionalWeightsInitializer
{
    // Each weight is the constant of its basis function times the cosine-lobe factor of its band:
    // 1, 2/3 or 1/4. c1 is 0.4886 * 2/3 = 0.3257. The minus signs cancel those in EvaluateBasis.
    DirectionalWeightsInitializer()
    {
        const double s = std::sqrt(3.14159265358979323846);
        const float c0 = float(1.0 / (2.0 * s));
        const float c1 = float(std::sqrt(3.0) / (3.0 * s));
        const float c2 = float(std::sqrt(15.0) / (8.0 * s));
        const float c3 = float(std::sqrt(5.0) / (16.0 * s));
        const float w[SphericalHarmonicsL2::kBasisCount] = {c0, -c1, c1, -c1, c2, -c2, c3, -c2, c2 / 2.0f};
        for (int i = 0; i < SphericalHarmonicsL2::kBasisCount; ++i)
            g_DirectionalWeights[i] = w[i];
    }
} g_DirectionalWeightsInitializer;

// Entry i names sh[i]; the space in the single-digit names is part of the name.
const char* const kFieldNames[SphericalHarmonicsL2::kCoeffCount] = {
    "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
    "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
    "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
} // namespace

const float* SphericalHarmonicsL2::GetDirectionalLightWeights()
{
    return g_DirectionalWeights;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kCoeffCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kCoeffCount; ++i)
        sh[i] += other.sh[i] * weight;
}

// The constant term reaches EvaluateDirections with factor 1, so the colour comes back unscaled in
// every direction.
void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

void SphericalHarmonicsL2::EvaluateBasis(const Vector3f& d, float out[kBasisCount])
{
    out[0] = 0.2820948f;
    out[1] = -0.48860252f * d.y;
    out[2] = 0.48860252f * d.z;
    out[3] = -0.48860252f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z - 1.0f / 3.0f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kBasisCount];
    EvaluateBasis(direction, basis);
    float weights[kBasisCount];
    for (int i = 0; i < kBasisCount; ++i)
        weights[i] = basis[i] * g_DirectionalWeights[i];
    // Makes a surface facing the light return the light's colour: there the three bands sum to (1
    // + 2 + 5/4) / (4 pi) = 17 / (16 pi), which this scale inverts.
    const float kScale = 2.956793f; // 16 pi / 17
    AddWeightedBasis(weights, ColorRGBAf(color.r * kScale, color.g * kScale, color.b * kScale, color.a));
}

void SphericalHarmonicsL2::AddWeightedBasis(const float weights[kBasisCount], const ColorRGBAf& color)
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kBasisCount; ++i)
            sh[c * 9 + i] += weights[i] * color[c];
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[7]) const
{
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh + c * 9;
        // k[6] multiplies 3zz - 1: its -1 joins the constant term here, and the 3 goes with zz in
        // the next vector.
        out[c] = Vector4f(k[3], k[1], k[2], k[0] - k[6]);
        out[3 + c] = Vector4f(k[4], k[5], 3.0f * k[6], k[7]);
    }
    // The xx - yy coefficients of the three channels share the last vector, which
    // EvaluateDirections indexes by channel.
    out[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
}

void SphericalHarmonicsL2::EvaluateDirections(const Vector3f* directions, ColorRGBAf* out, int count) const
{
    if (count < 1)
        return;
    Vector4f v[7];
    GetShaderConstants(v);
    for (int n = 0; n < count; ++n)
    {
        const Vector3f& d = directions[n];
        Vector4f linear(d.x, d.y, d.z, 1.0f);
        Vector4f quadratic(d.x * d.y, d.y * d.z, d.z * d.z, d.z * d.x);
        float channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = Dot(v[c], linear) + Dot(v[3 + c], quadratic) + (d.x * d.x - d.y * d.y) * v[6][c];
        out[n] = ColorRGBAf(channel[0], channel[1], channel[2], 1.0f);
    }
}

const char* SphericalHarmonicsL2::GetFieldName(int index)
{
    return (index >= 0 && index < kCoeffCount) ? kFieldNames[index] : nullptr;
}
