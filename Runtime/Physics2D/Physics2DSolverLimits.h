#pragma once

// The 2D physics solver's per-step limits as the solver reads them: each
// limit with its square. The squares start as those of the settings' initial
// limits (translation 100, rotation 50 pi) and every setter writes a limit
// together with its square.
//
// Threading: main thread (settings changes happen between simulation steps).

struct Physics2DSolverLimits
{
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
};

// The settings' initial limits.
constexpr float kPhysics2DInitialMaxTranslation = 100.0f;
constexpr float kPhysics2DInitialMaxRotation = 157.079633f;

const Physics2DSolverLimits& GetPhysics2DSolverLimits();
void SetPhysics2DMaxTranslation(float limit);
void SetPhysics2DMaxRotation(float limit);
