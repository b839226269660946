#pragma once

// How the trees of one prototype are drawn: built from the prototype's
// prefab by BuildTreePrototypeRenderData.
//
// Kind 1 (a mesh tree: a MeshFilter and a MeshRenderer on the prefab root)
// keeps the mesh and, per material of the renderer, four parallel arrays:
// 0.5 / "_Cutoff" (1 without it), a copy of the material, its "_Color"
// (white without it) and the imposter material (a copy on the shader's
// "BillboardShader" dependency, null when the shader has none). The
// billboard height, top, width and aspect come from the mesh bounds before
// the prefab scale. Kind 2 (a LOD tree: a LODGroup on the prefab root)
// keeps the group and the billboard renderer of its last level. Kind 0
// draws nothing.
//
// The record owns its material copies and imposter materials:
// DestroyTreePrototypeRenderData frees them. Copying a record copies the
// references only.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class BillboardRenderer;
class LODGroup;
class Material;
class Mesh;
struct TreePrototype;

enum TreePrototypeKind : int32_t
{
    kTreePrototypeUnusable = 0,
    kTreePrototypeMesh = 1,
    kTreePrototypeLOD = 2,
};

struct TreePrototypeRenderRecord
{
    int32_t prefab = 0;
    int32_t kind = kTreePrototypeUnusable;
    PPtr<LODGroup> lodGroup;
    PPtr<BillboardRenderer> billboardRenderer;
    PPtr<Mesh> mesh;
    // Scaled by the prefab scale.
    Vector3f boundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f boundsExtent{0.0f, 0.0f, 0.0f};
    Vector3f prefabScale{1.0f, 1.0f, 1.0f};
    dynamic_array<float> halfOverCutoff;
    // By identifier: a material freed elsewhere (the shutdown sweep) is
    // never freed twice.
    dynamic_array<PPtr<Material>> materials;
    dynamic_array<ColorRGBAf> colors;
    dynamic_array<PPtr<Material>> imposterMaterials;
    float billboardHeight = 1.0f;
    float billboardTop = 1.0f;
    float billboardWidth = 1.0f;
    float billboardAspect = 1.0f;
    float bendFactor = 0.0f;
};

// Fills `record` from the prototype's prefab; `unscaled` (the database's
// upgrade flag) keeps the prefab scale (1, 1, 1). A prefab that cannot be
// drawn leaves kind 0 with one warning naming it. False on failure.
bool BuildTreePrototypeRenderData(TreePrototypeRenderRecord& record, const TreePrototype& prototype, bool unscaled);

// Frees the record's material copies and imposter materials.
void DestroyTreePrototypeRenderData(TreePrototypeRenderRecord& record);
