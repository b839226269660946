/*
 * Works out where trees change from mesh to billboard, how far a near tree has faded and how the
 * wind bends it. The distances are computed first and passed to the fade of each near tree, and
 * nothing is kept between calls.
 */
#include "Runtime/Terrain/Trees/TreeRenderRules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr float kRadiansPerDegree = 0.017453292f;
}

TreeRenderDistances ComputeTreeRenderDistances(float treeDistance, float billboardDistance, float crossFadeLength)
{
    TreeRenderDistances d;
    d.billboard = std::min(billboardDistance, treeDistance);
    // Tree distance 100, billboard distance 90 and length 20 give a band of only 10, so the fade
    // ends at 100.
    d.crossFade = std::clamp(crossFadeLength, 0.0f, std::max(treeDistance - d.billboard, 0.0f));
    d.fadeEnd = d.billboard + d.crossFade;
    d.fadeEndSquared = d.fadeEnd * d.fadeEnd;
    d.treeDistanceSquared = treeDistance * treeDistance;
    return d;
}

bool ComputeTreeFade(const TreeRenderDistances& distances, float distance, float& outFade, float& outSquash)
{
    float c = 1.0f;
    if (std::fabs(distances.crossFade) > 1e-6f)
    {
        // In a band of 10 ending at 100, a tree at 95 has t 0.5, fade 0.5 and squash 0.52.
        const float t = std::clamp((distances.fadeEnd - distance) / distances.crossFade, 0.0f, 1.0f);
        c = 3.0f * t * t - 2.0f * t * t * t;
    }
    outFade = c;
    outSquash = (1.0f - c) * 0.04f + c;
    return c >= 1.0f;
}

void ComputeTreeBend(const AABB& box, float bend, float time, Matrix4x4f& outMatrix, Vector4f& outWind)
{
    const Vector4f wind = WindZoneList::ComputeTotalWind(box);
    outWind = wind;
    float h = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    Vector3f axis;
    if (h > 1e-5f)
        axis = Vector3f(wind.z, 0.0f, -wind.x) / h;
    else
    {
        axis = Vector3f(wind.z, 0.0f, 1.0f);
        // A zero strength makes the lean angle 0, so the unnormalised axis has no effect; the
        // wobble still follows wind.w.
        h = 0.0f;
    }
    const float x = box.m_Center.x;
    const float z = box.m_Center.z;
    const float n1 = PerlinNoiseNormalized(z * 0.22f - time * 4.3f, z * 9.005f);
    const float n2 = PerlinNoiseNormalized(x * 0.22f - time * 4.7f, x * 9.005f);
    const float l = bend * kRadiansPerDegree * wind.w;
    const Quaternionf wobble = EulerToQuaternion(Vector3f(l * 0.7f * n2, 0.0f, l * 0.5f * n1), kOrderZXY);
    const float angle = bend * 7.0f * kRadiansPerDegree * h;
    const float s = std::sin(angle * 0.5f);
    const Quaternionf lean(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    QuaternionToMatrix4x4(lean * wobble, outMatrix);
}
