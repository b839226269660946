#pragma once

// Small numeric rules the legacy particle components share: the life-time
// clamp, the saturating truncation of counts computed in floats (NaN and
// values below 1 give 0, values past the 32-bit range give its largest
// value), so that no data value reaches an undefined conversion, and the
// range check of stored floats at read.
//
// Threading: pure functions.

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/ParticleReadChecks.h"

// [0, 1e20]; NaN gives 0.
inline float ClampLegacyEnergy(float energy)
{
    if (!(energy > 0.0f))
        return 0.0f;
    return energy < 1e20f ? energy : 1e20f;
}

inline int32_t TruncateLegacyCount(float value)
{
    if (!(value >= 1.0f))
        return 0;
    if (value >= 2147483520.0f)
        return 2147483647;
    return int32_t(value);
}

// The check of stored values at read: a float outside its range (NaN
// included) takes its default; Report names the file and the object once
// when any did. The ranges keep ten frames of motion finite.
class LegacyStoredValues
{
public:
    static constexpr float kLimit = 1e6f;
    static constexpr float kCountLimit = 1e20f;

    void Check(float& value, float fallback, float low = -kLimit, float high = kLimit)
    {
        if (!(value >= low && value <= high))
        {
            value = fallback;
            m_Bad = true;
        }
    }
    template<class Vector>
    void CheckVector(Vector& value, float limit = kLimit)
    {
        for (float* c : {&value.x, &value.y, &value.z})
            Check(*c, 0.0f, -limit, limit);
    }
    template<class TransferFunction>
    void Report(TransferFunction& transfer, const char* className, const char* objectName) const;

private:
    bool m_Bad = false;
};

template<class TransferFunction>
void LegacyStoredValues::Report(TransferFunction& transfer, const char* className, const char* objectName) const
{
    if (m_Bad)
        ORVEX_WARNING("%s: %s \"%s\" stores values out of range (or not numbers); they take their defaults",
                      ParticleReadSource(transfer), className, objectName);
}
