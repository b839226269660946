#pragma once

// The legacy emitter that places new particles on a mesh: on its vertices
// in order (`m_Systematic`), on random points of its triangles
// (`m_InterpolateTriangles`, triangle lists and strips of sub-mesh 0) or on
// random vertices, pushed along the world normal by a speed between
// `m_MinNormalVelocity` and `m_MaxNormalVelocity`. It draws from the seed-4
// legacy generator, which its class initialisation re-seeds at every scene
// load. The mesh streams are read in place; nothing of the mesh is copied.
//
// Bad meshes: without a usable mesh (none, no sub-mesh, no indices, no
// float positions) every particle is born at the mesh space's origin; a
// sub-mesh whose topology is neither list nor strip, that has fewer than 3
// indices, whose index range leaves the index data or whose indices reach
// past the vertices initialises nothing (its new particles keep the zeroed
// record and die at the next animator update); so does a vertex or a point
// of a triangle that is not a number or lies beyond ±1e6 (after the
// transform's scale), and a normal that is not a number pushes nothing. The search for a strip
// triangle that is not degenerate makes at most one pass over the strip.
//
// The class answers "OnMeshFilterChanged" by taking the game object's
// MeshFilter mesh.
//
// Stored after the ParticleEmitter fields: "m_InterpolateTriangles",
// "m_Systematic", an alignment, "m_MinNormalVelocity",
// "m_MaxNormalVelocity", "m_Mesh".
//
// Threading: main thread only.
//
// Persistent id 87.

#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

class Mesh;

class MeshParticleEmitter : public ParticleEmitter
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}

    ORVEX_DECLARE_CLASS(MeshParticleEmitter, ParticleEmitter)

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void Reset() override;
    void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& matrix,
                       uint32_t firstIndex) override;
    // The game object's MeshFilter mesh, when it differs.
    void OnMeshFilterChanged();

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    int32_t vertexCursor = 0;
    PPtr<Mesh> m_Mesh;
};
