/*
 * Pins constants and startup state: the signs for each Euler order, the directional light weights,
 * the 2D physics limits and the empty manager table. Literal values are compared exactly, derived
 * ones mostly with a tolerance. The physics test changes state shared by the whole process and
 * puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Services/Physics2D/Physics2DSolverLimits.h"
#include "Runtime/ObjectModel/StartupValues.h"

namespace
{
TEST(StartupValuesTest, EulerOrderSignRows)
{
    const float expected[6][8] = {{1, 1, 1, 1, -1, 1, -1, 1}, {1, 1, 1, 1, 1, 1, -1, -1}, {1, -1, 1, 1, -1, 1, 1, 1},
                                  {1, 1, 1, 1, -1, 1, 1, -1}, {1, -1, 1, 1, 1, 1, -1, 1}, {1, -1, 1, 1, 1, 1, 1, -1}};
    // The expected rows are flat, while the table splits each into two groups of four: i = 5 reads
    // [1][1].
    for (int order = 0; order < 6; ++order)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(kEulerOrderSignTable[order][i / 4][i % 4], expected[order][i]) << order << " " << i;
}

TEST(StartupValuesTest, DirectionalLightWeightsArePinnedAndUsedByTheHarmonics)
{
    const float expected[9] = {0.282094777f,  -0.325735003f, 0.325735003f,  -0.325735003f, 0.273137093f,
                               -0.273137093f, 0.0788478926f, -0.273137093f, 0.136568546f};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(kSHDirectionalLightWeights[i], expected[i]) << i;

    // A white light in a direction where no basis function is zero: each
    // coefficient is basis * weight * the same scale.
    Vector3f direction(0.48f, 0.6f, 0.64f);
    float basis[SphericalHarmonicsL2::kBasisCount];
    SphericalHarmonicsL2::EvaluateBasis(direction, basis);
    SphericalHarmonicsL2 sh;
    // Cleared first so that the coefficients hold this one light alone.
    for (float& value : sh.sh)
        value = 0.0f;
    sh.AddDirectionalLight(direction, ColorRGBAf(1, 1, 1, 1));
    // The common scale is taken from coefficient 0 and must then fit the other eight.
    float scale = sh.sh[0] / (basis[0] * kSHDirectionalLightWeights[0]);
    for (int i = 1; i < 9; ++i)
        EXPECT_NEAR(sh.sh[i], basis[i] * kSHDirectionalLightWeights[i] * scale, 1e-5f) << i;
}

TEST(StartupValuesTest, Physics2DLimitsAreWrittenWithTheirSquares)
{
    const Physics2DSolverLimits& limits = GetPhysics2DSolverLimits();
    EXPECT_EQ(limits.maxTranslationSquared, 10000.0f);
    // 50 * pi is about 157.0796, and its square about 24674.01.
    EXPECT_FLOAT_EQ(limits.maxRotationSquared, 24674.0117f);
    EXPECT_FLOAT_EQ(limits.maxRotation, 50.0f * 3.14159265f);

    // limits is a reference, so it shows what the setters store without being fetched again. The
    // squares 9 and 0.25 are exact in a float, which allows EXPECT_EQ.
    SetPhysics2DMaxTranslation(3.0f);
    SetPhysics2DMaxRotation(0.5f);
    EXPECT_EQ(limits.maxTranslation, 3.0f);
    EXPECT_EQ(limits.maxTranslationSquared, 9.0f);
    EXPECT_EQ(limits.maxRotationSquared, 0.25f);
    // Restored for the tests that run later in the same process.
    SetPhysics2DMaxTranslation(kPhysics2DInitialMaxTranslation);
    SetPhysics2DMaxRotation(kPhysics2DInitialMaxRotation);
}

TEST(StartupValuesTest, ManagerTableStartsEmpty)
{
    // No fixture has filled it in this process yet when the test runs alone;
    // the table's storage is zero-filled before main either way.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(GetManagerTable().managers[slot], nullptr) << slot;
}
} // namespace
