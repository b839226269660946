#pragma once

// Blend shapes applied to vertices: the weights of all channels turned into
// weighted frame deltas added to a copy of the base vertices, the same for a
// few vertices sampled in groups of four, and the animation binding through
// which curves named "blendShape.<channel>" drive a skinned renderer's
// weights.
//
// Frame choice for a channel weight w (frames k with ascending full weights
// f[k]): below f[0] or with one frame, frame 0 at w / f[0]; else the frames k,
// k + 1 around w, at 1 - h and h with h = (w - f[k]) / (f[k+1] - f[k]); past
// the last full weight the last frame at 1. Weights at or below 0.0001 do
// nothing; frame weights are clamped to 1.
//
// The skinned renderer lives above the mesh layer: it hands in its mesh and
// weights through SkinnedMeshWeightAccess (installed by its class
// initialisation) and registers the weight binding for its class.
//
// Threading: the deformation is pure (any thread, caller's buffers); the
// binding runs on the main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/HookMembers.h"
#include "Runtime/Meshes/BlendShapeData.h"

class Mesh;
class Object;
struct RuntimeTypeRecord;

struct BlendShapeDeformation
{
    const uint8_t* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t normalOffset = 0;
    uint32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    const float* weights = nullptr;
    uint32_t weightCount = 0;
    const BlendShapeData* shapes = nullptr;
};

// Copies the base vertices into `destination` (vertexCount x stride bytes)
// and adds the weighted deltas. Records naming a vertex past the count are
// skipped.
void ApplyBlendShapes(const BlendShapeDeformation& input, uint8_t* destination);

// Adds the weighted deltas of the vertices `indices[0..3]` to four positions
// (and normals when given) stored component-wise: x[4], y[4], z[4].
void SampleBlendShapes(const BlendShapeData& shapes, const float* weights, uint32_t weightCount,
                       const uint32_t indices[4], float positions[3][4], float (*normals)[4]);

// What the weight binding needs of a skinned renderer.
struct SkinnedMeshWeightAccess
{
    Mesh* (*getMesh)(Object& renderer);
    float (*getWeight)(Object& renderer, uint32_t channel);
    void (*setWeight)(Object& renderer, uint32_t channel, float weight);
};
// Null restores the default (no mesh, weight 0, writes ignored).
void SetSkinnedMeshWeightAccess(const SkinnedMeshWeightAccess* access);
const SkinnedMeshWeightAccess& GetSkinnedMeshWeightAccess();
ORVEX_HOOK_PROVIDERS(SkinnedMeshWeightAccess, "the skinned mesh renderer (orvex_rendering)")
ORVEX_HOOK_MEMBERS(SkinnedMeshWeightAccess, getMesh, getWeight, setWeight)

enum : int32_t
{
    kBlendShapeWeightBindingKind = 20,
};

// Registers the weight binding for the renderer class with the animation
// module when one is installed (once), and releases it.
void RegisterBlendShapeWeightBinding(const RuntimeTypeRecord& rendererType);
void UnregisterBlendShapeWeightBinding();
class AnimationBinding;
AnimationBinding* GetBlendShapeWeightBinding();

// "blendShape." + the channel's name for "m_BlendShapeWeights.Array.data[i]"
// of a mesh with that channel; empty otherwise.
CoreString BlendShapeAttributeFromPropertyPath(const Mesh* mesh, const char* propertyPath);
// "m_BlendShapeWeights.Array.data[" + index + "]".
CoreString BlendShapeWeightPropertyPath(uint32_t channel);
