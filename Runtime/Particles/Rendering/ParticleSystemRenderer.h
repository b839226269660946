#pragma once

// ParticleSystemRenderer: the renderer (persistent id 199, renderer type 7)
// that draws its game object's ParticleSystem. It holds the presentation
// settings (ParticleRendererData: render mode, sorting, size limits,
// stretching, normals, alignment, pivot, the vertex stream list), the four
// mesh references with the cache of usable meshes, the layout built from the
// streams (ParticleVertexLayout.h), the render data of the last preparation
// (ParticleRenderData.h) and the world bounds the system gives it after
// every update.
//
// Stored after the Renderer fields, version 3: "m_RenderMode",
// "m_SortMode" (UInt16), the seven floats "m_MinParticleSize",
// "m_MaxParticleSize", "m_CameraVelocityScale", "m_VelocityScale",
// "m_LengthScale", "m_SortingFudge", "m_NormalDirection",
// "m_RenderAlignment", "m_Pivot", "m_UseCustomVertexStreams" (aligned),
// "m_VertexStreams" (byte vector, aligned), "m_Mesh" .. "m_Mesh3". Files of
// version 2 and older keep a stream mask ("m_VertexStreamMask", 27 when
// absent) that becomes the list; version 1 with another mask than 27 turns
// custom streams on. A stored list longer than 39 ids keeps 39 (one warning
// naming the renderer and its file). A read that changes the render mode
// makes the next preparation rebuild the layout.
//
// Meshes: RefreshMeshCache (awake, the script setter) packs the references
// that resolve to meshes of exactly one valid triangle list or strip submesh
// into the usable entries, each joining its mesh's users; a strip submesh is
// kept converted into a triangle list per entry. A deleted mesh's entries
// clear until the next refresh.
//
// Per frame: the preparation of renderer type 7 (ParticleRenderPreparation.h)
// writes the geometry, the node adders and draws (ParticleRenderNodes.h)
// draw it, and the transform callback of type 7 (ParticleRendererTransforms.h)
// sets the scene record's bounds and matrices.
//
// Threading: main thread; geometry jobs read only their own snapshot of the
// settings.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/Rendering/ParticleRenderData.h"
#include "Runtime/Renderers/Renderer.h"

class ParticleSystem;
struct ParticleGeometryJobData;
struct ParticleRenderValues;
struct ParticleStreamLayout;

class ParticleSystemRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    ORVEX_DECLARE_CLASS(ParticleSystemRenderer, Renderer)

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // The base's first; at least two material slots (particles, trails),
    // the mesh cache, then the game object's system reads these settings.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;
    void ResetFromContext() override;
    void CleanupBeforeDestroy() override;
    // The system of the game object stops reading these settings before the
    // renderer leaves it.
    void PrepareForGameObjectDestruction() override;
    // Minimum size not below 0, maximum not below the minimum, normal
    // direction within [0, 1].
    void CheckConsistency() override;

    virtual float GetSortingFudge() const { return m_Data.m_SortingFudge; }

    const ParticleRendererData& GetData() const { return m_Data; }
    ParticleRendererData& GetData() { return m_Data; }
    ParticleRenderData& GetRenderData() { return m_RenderData; }
    const ParticleRenderData& GetRenderData() const { return m_RenderData; }

    PPtr<Mesh> GetMeshReference(int32_t slot) const { return m_Mesh[slot]; }
    // The reference only; RefreshMeshCache makes it usable.
    void SetMeshReference(int32_t slot, PPtr<Mesh> mesh) { m_Mesh[slot] = mesh; }
    // The references that resolve to an object.
    int32_t CountSetMeshes() const;
    void RefreshMeshCache();
    // The usable entry's triangle list when its submesh is a strip (else
    // empty).
    const dynamic_array<uint16_t>& GetStripTriangles(int32_t entry) const { return m_StripTriangles[entry]; }
    // The leading run of usable meshes.
    int32_t GetUsableMeshCount() const;
    // A mesh goes away: its entries clear and leave its users.
    void OnMeshDeleted(const Mesh* mesh);

    // The first min(n, 39) ids (their low bytes), or the single id 0 for
    // none; custom streams on.
    void SetActiveVertexStreams(const int32_t* ids, int32_t n);
    // Copies at most `capacity` ids; the count copied. Without id 0 among the
    // stored ids one entry of id 0 follows them.
    int32_t GetActiveVertexStreams(int32_t* out, int32_t capacity) const;
    // The ids before the end marker, plus one when id 0 is not among them.
    int32_t GetActiveVertexStreamsCount() const;

    // The particles' box in world space; the renderer scene reads it at the
    // next transform update.
    void SetWorldBounds(const AABB& bounds);
    const AABB& GetParticleBounds() const { return m_WorldBounds; }
    AABB GetWorldAABB() const override { return m_WorldBounds; }
    AABB GetLocalAABB() const override;
    // The scene record from the transform and the particle bounds
    // (ParticleRendererTransforms.h).
    void UpdateTransformInfo(int32_t frame) override;

    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // The stream writer's set-up for a geometry job: the per-particle values
    // of the custom streams in `streams` (ids 8-38 the kernels do not write)
    // into `scratch` (customBytes per particle, for the particle count
    // rounded up to 4), and the layout the kernels write with. An id of 39
    // or more is logged and skipped.
    static ParticleStreamLayout WriteVertexStreams(const uint8_t* streams, uint8_t* scratch, bool rotation3D,
                                                   const ParticleGeometryJobData& data,
                                                   const ParticleRenderValues& values);

private:
    void ClearMeshEntry(int32_t entry);
    // The ParticleSystem of the game object; null without one.
    ParticleSystem* GetSystem() const;
    // The system stops reading these settings when it reads them.
    void UnlinkFromSystem();

    ParticleRendererData m_Data;
    PPtr<Mesh> m_Mesh[kMaxParticleMeshes];
    MeshUserNode* m_MeshNodes[kMaxParticleMeshes] = {};
    dynamic_array<uint16_t> m_StripTriangles[kMaxParticleMeshes] = {
        dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray),
        dynamic_array<uint16_t>(kMemDynamicArray), dynamic_array<uint16_t>(kMemDynamicArray)};
    ParticleRenderData m_RenderData;
    AABB m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
};

// The mesh's one submesh when it can be drawn as particles: a 16-bit
// triangle list or strip inside the index data whose indices stay below the
// vertex count; null otherwise.
const SubMesh* GetParticleMeshSubMesh(const Mesh& mesh);
