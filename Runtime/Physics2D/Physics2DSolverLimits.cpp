/*
 * Holds one process-wide set of solver limits, filled from the compile-time constants. Readers get
 * a const reference to that one object, so a later setter call shows through a reference they
 * already hold.
 */
#include "Runtime/Physics2D/Physics2DSolverLimits.h"

namespace
{
Physics2DSolverLimits s_Limits = {
    kPhysics2DInitialMaxTranslation, kPhysics2DInitialMaxTranslation* kPhysics2DInitialMaxTranslation,
    kPhysics2DInitialMaxRotation, kPhysics2DInitialMaxRotation* kPhysics2DInitialMaxRotation};
} // namespace

const Physics2DSolverLimits& GetPhysics2DSolverLimits()
{
    return s_Limits;
}

void SetPhysics2DMaxTranslation(float limit)
{
    // The limit is stored as given, with no range check; 100 gives a square of 10000.
    s_Limits.maxTranslation = limit;
    s_Limits.maxTranslationSquared = limit * limit;
}

void SetPhysics2DMaxRotation(float limit)
{
    s_Limits.maxRotation = limit;
    s_Limits.maxRotationSquared = limit * limit;
}
