#pragma once

// The lighting settings record of the lightmap settings ("m_GISettings"):
// bounce and output scales, albedo boost, the temporal coherence threshold,
// the environment lighting mode and whether baked and realtime lightmaps are
// enabled. Until the lightmap settings exist the current record is the
// reset one.
//
// Threading: main thread.

#include <cstdint>

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset() { *this = GISettings(); }
    // Realtime lightmaps on, and the environment lit in realtime (mode 0)
    // or no baked lightmaps.
    bool UsesRealtimeEnvironment() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }
};

const GISettings& GetDynamicGISettings();
