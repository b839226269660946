#pragma once

// orvex_terrain_physics: the terrain's 3D physics. This header is the
// terrain collider's: TerrainCollider (persistent id 154, a Collider) puts
// one height-field shape on the physics height field of its TerrainData's
// heightmap and, with m_EnableTreeColliders, static shapes for the trees,
// built from the enabled box, capsule and sphere colliders of active game
// objects in each tree prototype's prefab.
//
// Trees are grouped into G x G cells of the terrain (G = ceil(sqrt(n / 64))
// for n trees), one static actor per cell that has a tree, all at the
// terrain's world position. A tree shape's geometry is its collider's under
// the extra scale (widthScale, heightScale, widthScale); it copies the
// terrain shape's flags, offsets, user data and filter data, with the
// collider's own layer in the lowest byte of word 0.
//
// Life: the shape, the heightmap link and the tree actors are made together
// (CreateShape, which is Create) and released together (Cleanup, also for
// "OnTerrainChanged" with exactly 256). The heightmap rebuilds the shape on
// size, resolution and thickness changes and after the asset's load; an
// in-place height edit only resets the actor's filtering. The pose is the
// terrain's world position with no rotation; the scale is not used.
//
// Stored form "TerrainCollider": the Collider's fields, alignment,
// "m_TerrainData", "m_EnableTreeColliders" (formerly
// "m_CreateTreeColliders").
//
// Threading: main thread, outside the scene's step.
// Ownership: the collider owns its shape, its static actor and the tree
// actors.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/Heightmap.h"

class TerrainData;

class TerrainCollider : public Collider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TerrainCollider(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(TerrainCollider, Collider)

    // The beginning of the trigger refusal's warning.
    static constexpr const char* kTriggerMessage =
        "TerrainColliders can no longer act as triggers since Orvex 5.";
    static constexpr const char* kTreeActorFailure =
        "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
    static constexpr const char* kTreeShapeFailure =
        "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";

    void SetTerrainData(PPtr<TerrainData> data);
    TerrainData* GetTerrainData() const;
    void SetEnableTreeColliders(bool enable);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    const dynamic_array<orvexpx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    bool IsLinkedToHeightmap() const { return m_HeightmapLink.IsLinkedToHeightmap(); }

    // CreateShape: the height-field shape and (in play mode) the tree
    // colliders, from scratch.
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void SetIsTrigger(bool trigger) override;
    Matrix4x4f GetGlobalPoseMatrix() const override;
    void TransformChanged(int32_t changeMask) override;
    void UpdateStaticActorPose() override;
    bool GetInverseTerrainSize(Vector3f& inverseSize) const override;

    // Called by the heightmap after its samples changed in place.
    void HeightsModified();

    void CleanupBeforeDestroy() override;

private:
    class HeightmapLink : public HeightmapColliderLink
    {
    public:
        explicit HeightmapLink(TerrainCollider& owner) : m_Owner(owner) {}
        void RebuildShape() override { m_Owner.Create(nullptr); }
        void HeightsModified() override { m_Owner.HeightsModified(); }

    private:
        TerrainCollider& m_Owner;
    };

    void CreateTreeColliders();
    void ReleaseTreeActors();
    // The tree actors at the terrain's pose, woken.
    void PlaceTreeActors();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    HeightmapLink m_HeightmapLink;
    dynamic_array<orvexpx::PxRigidStatic*> m_TreeActors;
    Vector3f m_InvSize{1.0f, 1.0f, 1.0f};
};
