#pragma once

// The proxy volume grid fill in its plain form, for the fill test and the
// fill benchmark's peer: every point in turn on the calling thread, each run
// of 64 points starting its mesh walks from the hint and every point from
// the cell the one before ended in, written as the coefficient texture lays
// its texels out.

#include <cstring>

#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"

namespace proxyvolumetest
{
// `pixels` holds 4 x rx x ry x rz texels of four floats.
inline void FillPointByPoint(const LightProbeSampler& sampler, const ProxyVolumeGrid& grid, int32_t hint, float* pixels,
                             bool xyzwOrder)
{
    const uint32_t rx = grid.resolution[0], ry = grid.resolution[1], rz = grid.resolution[2];
    const Vector3f min = grid.box.GetMin();
    const Vector3f size = grid.box.m_Extent * 2.0f;
    const Vector3f step(1.0f / float(rx), 1.0f / float(ry), 1.0f / float(rz));
    const auto store = [&](size_t texel, const float(&v)[4])
    {
        const float ordered[4] = {xyzwOrder ? v[0] : v[3], xyzwOrder ? v[1] : v[0], xyzwOrder ? v[2] : v[1],
                                  xyzwOrder ? v[3] : v[2]};
        std::memcpy(pixels + texel * 4, ordered, sizeof(ordered));
    };
    uint32_t point = 0;
    int32_t cell = hint;
    for (uint32_t iz = 0; iz < rz; ++iz)
        for (uint32_t iy = 0; iy < ry; ++iy)
            for (uint32_t ix = 0; ix < rx; ++ix, ++point)
            {
                if (point % kProxyVolumePointsPerJob == 0)
                    cell = hint;
                Vector3f position(min.x + (size.x * (float(ix) + 0.5f)) * step.x,
                                  min.y + (size.y * (float(iy) + 0.5f)) * step.y,
                                  min.z + (size.z * (float(iz) + 0.5f)) * step.z);
                if (grid.transformPoints)
                    position = grid.volumeToWorld.MultiplyPoint3(position);
                LightProbeInterpolation interpolation;
                InterpolateLightProbe(sampler, position, cell, interpolation);
                cell = interpolation.tetrahedronIndex;
                SphericalHarmonicsL2 sh;
                sampler.BlendProbeSH(interpolation, sh);
                float occlusion[4] = {1, 1, 1, 1};
                sampler.GetInterpolatedOcclusionMask(interpolation, occlusion);
                const size_t red = size_t(4) * rx * (iz * ry + iy) + ix;
                for (uint32_t c = 0; c < 3; ++c)
                {
                    const float* s = sh.sh + 9 * c;
                    store(red + c * rx, {s[3], s[1], s[2], s[0] - s[6]});
                }
                store(red + 3 * rx, {occlusion[0], occlusion[1], occlusion[2], occlusion[3]});
            }
}
} // namespace proxyvolumetest
