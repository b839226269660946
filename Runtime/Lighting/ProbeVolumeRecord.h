#pragma once

// What drawing needs of one light probe proxy volume: its 3D SH texture,
// the texel width, the sampling box, the world-to-volume matrix and whether
// the box is in the volume's local space. The default record (no volume)
// names built-in texture 3. Records are compared bytewise by whoever keeps
// them, so a producer zero-fills one before filling it (ClearProbeVolumeRecord).
//
// Threading: plain data, read by the render jobs.

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ProbeVolumeRecord
{
    TextureID texture;
    float texelWidth;
    Vector3f boxCenter;
    Vector3f boxExtent;
    Matrix4x4f worldToVolume;
    int32_t localSpace;
};

inline void ClearProbeVolumeRecord(ProbeVolumeRecord& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
}
