#pragma once

// The per-frame rules of the terrain tree renderer: the distances that
// split trees into near, cross-fading and billboarded ones, each near
// tree's fade and squash, and the legacy bend of a mesh tree in the wind.
//
// Threading: main thread (the bend reads the active wind zones).

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

struct AABB;

struct TreeRenderDistances
{
    // The billboard distance (at most the tree distance), the cross-fade
    // length (0 .. tree distance - billboard), their sum and the squares.
    float billboard = 0.0f;
    float crossFade = 0.0f;
    float fadeEnd = 0.0f;
    float fadeEndSquared = 0.0f;
    float treeDistanceSquared = 0.0f;
};

TreeRenderDistances ComputeTreeRenderDistances(float treeDistance, float billboardDistance, float crossFadeLength);

// A near tree at horizontal distance `distance`: fade c (1 without a
// cross-fade band, else the smoothstep of (S - d) / F) and squash
// (1 - c) x 0.04 + c. True when the tree is fully shown (c >= 1).
bool ComputeTreeFade(const TreeRenderDistances& distances, float distance, float& outFade, float& outSquash);

// The bend matrix of a tree in `box` for `bend` (bend factor x fade) at
// `time` (since the level was loaded), and the wind there ("_Wind").
void ComputeTreeBend(const AABB& box, float bend, float time, Matrix4x4f& outMatrix, Vector4f& outWind);
