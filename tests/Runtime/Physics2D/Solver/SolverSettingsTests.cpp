/*
 * Checks the solver's tunable limits: the setters must keep the stored squares in step with the
 * values, and the initial values must match a fixed table. Both tests look at the same global
 * settings object, so the one that changes it has to put the initial values back.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
TEST(Physics2DSolverLimitsTest, LimitsAreWrittenWithTheirSquares)
{
    // A reference, so the setter calls below show through it without another fetch.
    const b2SolverSettings& limits = b2GetSolverSettings();
    EXPECT_EQ(limits.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(limits.maxRotationSquared, 24674.0117f);
    EXPECT_FLOAT_EQ(limits.maxRotation, 50.0f * 3.14159265f);

    b2SetMaxTranslation(3.0f);
    b2SetMaxRotation(0.5f);
    EXPECT_EQ(limits.maxTranslation, 3.0f);
    EXPECT_EQ(limits.maxTranslationSquared, 9.0f);
    EXPECT_EQ(limits.maxRotationSquared, 0.25f);
    // Without this the table test would read 3 and 0.5 when run later in the same process.
    b2SetMaxTranslation(kPhysics2DInitialMaxTranslation);
    b2SetMaxRotation(kPhysics2DInitialMaxRotation);
}

TEST(Physics2DSolverSettingsTest, InitialValuesAreTheTunablesTable)
{
    const b2SolverSettings& s = b2GetSolverSettings();
    // Angles are computed in double and narrowed once; 8 degrees is about 0.1396 radians.
    constexpr double degree = 3.14159265358979323846 / 180.0;
    EXPECT_FLOAT_EQ(s.polygonRadius, 0.01f);
    EXPECT_FLOAT_EQ(s.velocityThreshold, 1.0f);
    EXPECT_FLOAT_EQ(s.maxLinearCorrection, 0.2f);
    EXPECT_FLOAT_EQ(s.maxAngularCorrection, static_cast<float>(8.0 * degree));
    EXPECT_FLOAT_EQ(s.maxTranslation, 100.0f);
    EXPECT_FLOAT_EQ(s.maxRotation, static_cast<float>(50.0 * 3.14159265358979323846));
    EXPECT_FLOAT_EQ(s.baumgarte, 0.2f);
    EXPECT_FLOAT_EQ(s.toiBaumgarte, 0.75f);
    EXPECT_FLOAT_EQ(s.timeToSleep, 0.5f);
    EXPECT_FLOAT_EQ(s.linearSleepTolerance, 0.01f);
    EXPECT_FLOAT_EQ(s.angularSleepTolerance, static_cast<float>(2.0 * degree));
    EXPECT_EQ(s.maxRotationSquared, s.maxRotation * s.maxRotation);
}
} // namespace
} // namespace orvex
