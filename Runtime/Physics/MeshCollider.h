#pragma once

// The mesh collider (class id 64): a collider whose geometry is a Mesh, as
// a concave triangle mesh or (m_Convex) its convex hull. Under a scale that
// needs no baking and without inflation it shares the Mesh's own kit mesh,
// scaled through the geometry; otherwise it cooks one of its own with the
// Transform's world scale baked into the vertices (the Mesh must then be
// readable). Concave colliders refuse to be triggers and to sit on a
// non-kinematic body: the refusal is queued on the physics manager and
// logged once by the next step, and the collider retries on transform
// changes, setter calls, "ForceRecreateCollider" and the body's kinematic
// change. It hears "OnDidModifyMesh" (the next build cooks again) and
// "OnDidModifyMeshDelete" (the shape goes) from its Mesh.
//
// Threading: main thread, outside the scene's step.
// Ownership: the collider owns its shape and a kit mesh it cooked; a shared
// kit mesh is the Mesh's.

#include <cstdint>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"

// The skin width's range: [1e-20, the float one step below the largest].
float ClampMeshSkinWidth(float skinWidth);
// Whether the world scale matrix must be baked into cooked vertices: a
// non-uniform scale with a negative diagonal entry or an off-diagonal entry
// above 0.01 in magnitude.
bool MeshScaleNeedsBaking(uint32_t transformType, const Matrix3x3f& worldScale);

class MeshCollider : public Collider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    MeshCollider(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(MeshCollider, Collider)

    static constexpr const char* kNonKinematicMessage =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Orvex 5.\nIf you want to use "
        "a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
    static constexpr const char* kTriggerMessage =
        "Non-convex MeshCollider cannot be used as a trigger in Orvex 5.\nIf you want to use this mesh as a trigger "
        "you have to make the MeshCollider convex.";

    void SetSharedMesh(Mesh* mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetInflateMesh(bool inflate);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetSkinWidth(float skinWidth);
    float GetSkinWidth() const { return m_SkinWidth; }
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    bool IsMeshModified() const { return m_MeshModified; }
    void MarkMeshModified() { m_MeshModified = true; }
    // The refusal now queued (one of the two texts), or null.
    const char* GetRefusal() const { return m_Refusal; }
    ListNode<MeshCollider>& GetRigidbodyNode() { return m_RigidbodyNode; }

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int32_t changeMask) override;
    void SetIsTrigger(bool trigger) override;

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;

private:
    // The kit mesh for the current mesh, scale and settings (KitMeshHandle
    // form) and the geometry's scale; null when none can be had.
    void* AcquireKitMesh(Vector3f& geometryScale);
    void CreateShapeWithMesh(void* kitMesh, Rigidbody* ignore, const Vector3f& geometryScale);
    void Refuse(const char* text);
    void ForgetRefusal();
    bool CanRecreate() const;
    void RecreateWhenActive();

    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    PPtr<Mesh> m_Mesh;
    int32_t m_BuiltMesh = 0;
    MeshUserNode m_MeshUser;
    ListNode<MeshCollider> m_RigidbodyNode;
    const char* m_Refusal = nullptr;
    bool m_MeshModified = true;
    bool m_InflateMesh = false;
    bool m_BuiltInflate = false;
    float m_SkinWidth = 0.01f;
    float m_BuiltSkinWidth = 0.0f;
};
