/*
 * Pins the nine directional light weights, then checks that adding a light really uses them. The
 * light's coefficients are divided by basis and weight to find one common scale, so the test does
 * not depend on how brightness is normalised.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"

namespace
{
TEST(SphericalHarmonicsTest, DirectionalLightWeightsArePinnedAndUsedByTheHarmonics)
{
    const float expected[9] = {0.282094777f,  -0.325735003f, 0.325735003f,  -0.325735003f, 0.273137093f,
                               -0.273137093f, 0.0788478926f, -0.273137093f, 0.136568546f};
    const float* weights = SphericalHarmonicsL2::GetDirectionalLightWeights();
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(weights[i], expected[i]) << i;

    // A white light in a direction where no basis function is zero: each
    // coefficient is basis * weight * the same scale.
    Vector3f direction(0.48f, 0.6f, 0.64f);
    float basis[SphericalHarmonicsL2::kBasisCount];
    SphericalHarmonicsL2::EvaluateBasis(direction, basis);
    SphericalHarmonicsL2 sh;
    // Adding a light accumulates into the coefficients, so they have to start at zero.
    for (float& value : sh.sh)
        value = 0.0f;
    sh.AddDirectionalLight(direction, ColorRGBAf(1, 1, 1, 1));
    // Coefficient 0 supplies the scale, and the other eight must agree with it.
    float scale = sh.sh[0] / (basis[0] * weights[0]);
    for (int i = 1; i < 9; ++i)
        EXPECT_NEAR(sh.sh[i], basis[i] * weights[i] * scale, 1e-5f) << i;
}
} // namespace
