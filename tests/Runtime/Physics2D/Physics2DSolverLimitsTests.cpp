/*
 * Checks that the setters of the shared solver limits update a value together with its stored
 * square, seen through a reference fetched once before the changes.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Physics2DSolverLimits.h"

namespace
{
TEST(Physics2DSolverLimitsTest, LimitsAreWrittenWithTheirSquares)
{
    const Physics2DSolverLimits& limits = GetPhysics2DSolverLimits();
    EXPECT_EQ(limits.maxTranslationSquared, 10000.0f);
    EXPECT_FLOAT_EQ(limits.maxRotationSquared, 24674.0117f);
    EXPECT_FLOAT_EQ(limits.maxRotation, 50.0f * 3.14159265f);

    SetPhysics2DMaxTranslation(3.0f);
    SetPhysics2DMaxRotation(0.5f);
    EXPECT_EQ(limits.maxTranslation, 3.0f);
    EXPECT_EQ(limits.maxTranslationSquared, 9.0f);
    EXPECT_EQ(limits.maxRotationSquared, 0.25f);
    // The limits outlive the test, so the starting values are put back.
    SetPhysics2DMaxTranslation(kPhysics2DInitialMaxTranslation);
    SetPhysics2DMaxRotation(kPhysics2DInitialMaxRotation);
}
} // namespace
