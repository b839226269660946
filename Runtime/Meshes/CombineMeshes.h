#pragma once

// Merging meshes into one: in one call (CombineMeshes, for scripts) or in
// the two steps of static batching (the vertices of every instance into a
// new mesh, then one submesh of indices per instance). Each source is a
// CombineInstance: a mesh, one of its submeshes, a transform and the
// lightmap scale-offsets applied to texture coordinate sets 1 and 2.
//
// The output takes every channel any instance has (missing normals read
// (0, 1, 0), tangents (1, 0, 0, 1), colours opaque white, a missing texture
// coordinate set the highest lower set the source has); positions move
// under the transform, normals and tangents under its rotation part (not
// renormalised for a uniform scale, renormalised through the inverse
// transpose for a non-uniform one); a mirroring transform reverses the
// index order so triangles keep their winding. Skin records shift their
// bone indices by the bind poses of the instances before them.
//
// Indices are 16-bit: a combination of more than 65535 vertices is refused
// with an error and leaves the target unchanged. Index lists are gathered in
// growing arrays, so no instance can overrun them, and every combined index
// is checked against the combined vertex count.
//
// Threading: main thread (meshes are changed and users told).
//
// Where the pieces live (mesh content for scripts and other subsystems):
// MeshContentOperations.cpp of Mesh.h; combining and the static-batching
// steps: Runtime/Meshes/CombineMeshes.h; the MeshFilter and mesh instancing:
// MeshFilter.h, which reaches the MeshRenderer above it through MeshHooks.h
// (filled by `InstallRenderingWiring`). The MeshRenderer
// (Runtime/Renderers/MeshRenderer.h) sets up its render nodes itself:
// RenderNode.h stays in Runtime/Cameras, in the same library, so no move was
// needed. Script calls: Bindings/MeshBindings.cpp,
// MeshFilterRendererBindings.cpp and ShaderArrayBindings.cpp (the material and
// global property arrays, under the graphics group's MaterialPropertyBlock
// entry); managed arrays and lists of values (and the list helpers
// ExtractArrayFromList and ResizeList that several classes register):
// Bindings/ManagedValueLists.h. Managed records that name a mesh
// (CombineInstance, the static-batching records) carry its instance id, read
// from the native object by an internal helper of Managed/Mesh.cs, and the
// native side resolves it (loading when needed). Checked from outside by the
// game-script checks of tests/Bindings (MeshCheck, MeshFilterCheck,
// CombineCheck with a python3 recomputation, ShaderArrayCheck).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // A second mesh supplying extra channels for the same vertices.
    Mesh* additionalStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform;
    // x, y scale and z, w offset; (1, 1, 0, 0) is none.
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    // The base vertex of the instance in the combined mesh (static batching).
    int32_t vertexOffset = 0;
};

// Whether the instance's vertices can be combined: a mesh with vertex
// bytes, a valid submesh, and additional streams of the same vertex count.
bool IsCombinable(const CombineInstance& instance);

// The one-call combine: checks every instance (warnings skip it; the target
// among the inputs or a target that is not readable is an error and changes
// nothing), then vertices, indices and bounds. False when nothing changed.
bool CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices);

// The vertex step: the target is cleared, named and filled with the
// combinable instances' vertices (and skin). False, with an error and the
// target unchanged, beyond 65535 vertices.
bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target,
                         bool useMatrices);
// The index step: one submesh (merged) or one per instance.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                        bool useVertexOffsets);

namespace StaticBatching
{
// A new mesh (awake) with the instances' vertices under their transforms;
// null when refused.
Mesh* CombineVertices(const CombineInstance* instances, size_t count, const char* meshName);
// One submesh per instance at its vertex offset; the mesh then keeps its
// indices, stops being readable and is uploaded.
void CombineIndices(const CombineInstance* instances, size_t count, Mesh& mesh);
} // namespace StaticBatching
