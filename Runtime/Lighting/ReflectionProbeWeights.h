#pragma once

// The three pure rules of reflection probe selection, shared by the per-node
// probe choice of the render loops (RenderNodeLighting.h) and the probe
// manager's script query: how two candidate probes are ordered, how much of a
// renderer's box a probe's box covers, and how the first of two probes is
// weighted against the second (or against the default reflection).
//
// Threading: pure functions.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"

// One probe a renderer's bounds overlap: its index (into the caller's
// probe list), the overlap weight, its importance and its box centre (the
// probe position plus its box offset).
struct ReflectionProbeCandidate
{
    int32_t index = -1;
    float weight = 0.0f;
    int32_t importance = 0;
    Vector3f boxCenter{0.0f, 0.0f, 0.0f};
};

// True when `a` comes before `b`: the higher importance first; then, when
// the weights differ by more than a small tolerance (squared difference above
// 1e-5), the higher weight; then the box centre nearer to `reference`.
bool CompareProbeCandidates(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b,
                            const Vector3f& reference);
// Orders candidates by CompareProbeCandidates. An insertion sort: the
// comparison's weight tolerance is not transitive, which a library sort may
// not be given; the lists are a handful of probes.
void SortProbeCandidates(ReflectionProbeCandidate* candidates, int32_t count, const Vector3f& reference);

// The volume of the intersection of the two boxes (at least 1e-5; touching
// boxes overlap), or -1 when they do not meet.
float ComputeProbeOverlapWeight(const AABB& probeBox, const AABB& bounds);

// The weight of the first probe. `weight1` > 0: two probes overlap the
// bounds and the more important one (or, at equal importance, the inner
// one, else the larger overlap share) takes its share of the bounds' volume;
// otherwise one probe: usage 2 blends it with the default reflection by its
// share of the volume, every other usage gives 1.
float ComputeProbeBlendWeight(const AABB& bounds, int32_t importance1, const AABB& box1, const AABB& box0,
                              float weight0, int32_t importance0, float weight1, int32_t usage);
