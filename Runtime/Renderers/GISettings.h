#pragma once

// The lighting settings record of the lightmap settings ("m_GISettings"):
// bounce and output scales, albedo boost, the temporal coherence threshold,
// the environment lighting mode and whether baked and realtime lightmaps are
// enabled. The current record is that of the lightmap settings in manager
// slot 27, or the reset one without them.
//
// Stored form ("GISettings", version 2): the four floats, the mode, the two
// bools, aligned to 4. The writer stores mode 1 as 0 when baked lightmaps
// are off; a version 1 record's "m_DynamicEnv" (true when absent) gives
// mode 0, false mode 1.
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

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        uint32_t mode = m_EnvironmentLightingMode;
        if constexpr (TransferFunction::IsWriting())
            if (mode == 1 && !m_EnableBakedLightmaps)
                mode = 0;
        transfer.Transfer(mode, "m_EnvironmentLightingMode");
        if constexpr (TransferFunction::IsReading())
            m_EnvironmentLightingMode = mode;
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        if (transfer.IsOldVersion(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
        transfer.Align();
    }
    // Realtime lightmaps on, and the environment lit in realtime (mode 0)
    // or no baked lightmaps.
    bool UsesRealtimeEnvironment() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }
};

const GISettings& GetDynamicGISettings();
