/*
 * Measures how much of a renderer's bounds a probe box covers, ranks the probes found, and splits
 * the weight between the best two. The overlap volume from ComputeProbeOverlapWeight becomes a
 * candidate's weight, which decides the order among equally important probes and then feeds
 * ComputeProbeBlendWeight. No state is kept between calls.
 */
#include "Runtime/Lighting/ReflectionProbeWeights.h"

#include <algorithm>

#include "Runtime/Meshes/Intersection.h"

namespace
{
constexpr float kMinimumVolume = 1e-5f;
// Compared with a squared difference, so weights less than about 0.0032 apart count as equal.
constexpr float kWeightTolerance = 1e-5f;

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

bool CompareProbeCandidates(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b,
                            const Vector3f& reference)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    if (difference * difference > kWeightTolerance)
        return a.weight > b.weight;
    return SquaredDistance(a.boxCenter, reference) < SquaredDistance(b.boxCenter, reference);
}

void SortProbeCandidates(ReflectionProbeCandidate* candidates, int32_t count, const Vector3f& reference)
{
    for (int32_t i = 1; i < count; ++i)
    {
        const ReflectionProbeCandidate moving = candidates[i];
        int32_t j = i;
        // Only a strict win moves a candidate forward, so ties keep their input order.
        while (j > 0 && CompareProbeCandidates(moving, candidates[j - 1], reference))
        {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
}

float ComputeProbeOverlapWeight(const AABB& probeBox, const AABB& bounds)
{
    const Vector3f lowA = probeBox.GetMin(), highA = probeBox.GetMax();
    const Vector3f lowB = bounds.GetMin(), highB = bounds.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float edge = std::min(highA[axis], highB[axis]) - std::max(lowA[axis], lowB[axis]);
        // Written as a negation so that a NaN edge is rejected too.
        if (!(edge >= 0.0f))
            return -1.0f;
        volume *= edge;
    }
    return std::max(volume, kMinimumVolume);
}

float ComputeProbeBlendWeight(const AABB& bounds, int32_t importance1, const AABB& box1, const AABB& box0,
                              float weight0, int32_t importance0, float weight1, int32_t usage)
{
    const Vector3f& e = bounds.m_Extent;
    // m_Extent is half the size: extents of 1, 1, 1 give a volume of 8.
    const float volume = std::max((2.0f * e.x) * (2.0f * e.y) * (2.0f * e.z), kMinimumVolume);
    if (weight1 > 0.0f)
    {
        if (importance1 < importance0)
            return weight0 / volume;
        if (importance1 > importance0)
            return 1.0f - weight1 / volume;
        if (IsContainedInAABB(box0, box1))
            return weight0 / volume;
        if (IsContainedInAABB(box1, box0))
            return 1.0f - weight1 / volume;
        // Partly overlapping boxes of equal importance share by overlap: weights 3 and 1 give
        // 0.75.
        return weight0 / (weight0 + weight1);
    }
    if (usage == 2)
        return std::clamp(weight0 / volume, 0.0f, 1.0f);
    return 1.0f;
}
