#pragma once

// What drawing needs of one light probe proxy volume: its 3D SH texture,
// the texel width, the sampling box, the world-to-volume matrix and whether
// the box is in the volume's local space. One per registered volume per
// update (LightProbeProxyVolume.h), copied by the render-scene data and read
// by the render jobs' proxy-volume tracker. Compared bytewise by whoever
// keeps them: MakeDefault and the volume's own record start zero-filled.
//
// Threading: plain data, read by the render jobs.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ProbeVolumeRecord
{
    TextureID texture;
    float texelWidth;
    AABB samplingBox;
    Matrix4x4f worldToVolume;
    bool localSpace;

    // The built-in 3D default texture, texel width 1, an infinite box
    // around the origin, identity, local space: used when a volume has no
    // texture and by nodes with no volume.
    static ProbeVolumeRecord MakeDefault();
};
