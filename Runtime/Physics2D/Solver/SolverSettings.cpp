#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
constinit b2SolverSettings s_Settings = kSolverSettingsInitial;
} // namespace

b2SolverSettings& b2GetSolverSettings()
{
    return s_Settings;
}

void b2SetMaxTranslation(float limit)
{
    s_Settings.maxTranslation = limit;
    s_Settings.maxTranslationSquared = limit * limit;
}

void b2SetMaxRotation(float limit)
{
    s_Settings.maxRotation = limit;
    s_Settings.maxRotationSquared = limit * limit;
}
} // namespace orvex
