/*
 * Draws evenly spread points on and in the unit sphere, and holds the process-wide generator.
 */
#include "Runtime/Core/Math/Random.h"

#include <cmath>
#include <ctime>

namespace
{
Random g_ScriptingRandom(uint32_t(std::time(nullptr)));
}

Random& GetScriptingRandom()
{
    return g_ScriptingRandom;
}

Vector3f Random::GetOnUnitSphere()
{
    const float kTwoPi = 6.2831855f;
    const float z = 1.0f - 2.0f * GetFloat();
    const float angle = kTwoPi * (1.0f - GetFloat());
    const float radius = std::sqrt(1.0f - z * z);
    return Vector3f(std::cos(angle) * radius, std::sin(angle) * radius, z);
}

Vector3f Random::GetInsideUnitSphere()
{
    const Vector3f onSphere = GetOnUnitSphere();
    // Volume grows with the cube of the radius, so a draw of 0.125 has to give radius 0.5.
    return onSphere * std::pow(GetFloat(), 0.3333333432674408f);
}
