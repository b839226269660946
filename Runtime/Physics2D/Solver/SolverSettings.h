#pragma once

// The 2D solver's process-wide run-time tunables: one record, written by the
// 2D physics settings (which convert degrees to radians) and read by the
// solver where it needs each value. Every maximum is kept with its square;
// the square-keeping writers below are the only way to change a maximum.
//
// Threading: main thread (settings changes happen between simulation steps).

namespace orvex
{
struct b2SolverSettings
{
    float polygonRadius;
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
    float baumgarte;
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};

// The initial values, before any setting is applied.
constexpr float kPhysics2DInitialMaxTranslation = 100.0f;
constexpr float kPhysics2DInitialMaxRotation = 157.079633f; // 50 pi

constexpr b2SolverSettings kSolverSettingsInitial = {
    0.01f,
    1.0f,
    0.2f,
    0.13962635f, // 8 degrees
    kPhysics2DInitialMaxTranslation,
    kPhysics2DInitialMaxTranslation* kPhysics2DInitialMaxTranslation,
    kPhysics2DInitialMaxRotation,
    kPhysics2DInitialMaxRotation* kPhysics2DInitialMaxRotation,
    0.2f,
    0.75f,
    0.5f,
    0.01f,
    0.034906585f, // 2 degrees
};

// The record itself; plain fields are written directly, maxima only through
// the writers.
b2SolverSettings& b2GetSolverSettings();
void b2SetMaxTranslation(float limit);
void b2SetMaxRotation(float limit);
} // namespace orvex
