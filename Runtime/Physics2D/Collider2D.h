#pragma once

// The base of the 2D colliders (class id 53, abstract): owns the solver
// fixtures that stand for the collider in the 2D world, finds the body they
// hang on (the game object's own Rigidbody2D, else the nearest one up the
// parents, else the world's static ground body), builds the collider-to-body
// matrix each subclass bakes into its temporary shapes, and rebuilds the
// fixtures when something that shapes them changes: awake, enabling, the
// shared setters, a parent change, and transform changes that really alter
// the matrix (1e-5 an element) or the body's scale (1e-10 squared). Density,
// friction, restitution and the filter change on live fixtures.
//
// The messages every collider handles: "OnTransformChanged",
// "OnLayersChanged", "OnDidAddComponent" and "OnDidRemoveComponent" (an
// effector added to or removed from the game object becomes or stops being
// the collider's effector) and "OnSetPolygon2D" (the subclasses fit
// themselves to the polygon).
//
// Threading: main thread, outside the world's step.
// Ownership: the collider owns its fixtures (freed through their body);
// temporary shapes from GenerateShapes are freed after the fixtures copied
// them.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Physics2D/Physics2DGeometry.h"

namespace orvex
{
class b2Body;
class b2Fixture;
class b2Shape;
} // namespace orvex

class Component;
class CompositeCollider2D;
class PhysicsMaterial2D;
class Polygon2D;
class Rigidbody2D;
struct QueryFilter2D;
struct RaycastHit2D;

// Friction and bounciness of a collider's fixtures.
struct PhysicsMaterialValues2D
{
    float friction;
    float bounciness;
};

enum Collider2DErrorState : int32_t
{
    kCollider2DNoError = 0,
    kCollider2DNoShapes = 1,
    kCollider2DRemovedShapes = 2,
};

// How DestroyShapes was reached.
enum Collider2DDestroyMode : int32_t
{
    kCollider2DRebuild = 0,
    kCollider2DDeactivate = 1,
    kCollider2DDisable = 2,
    kCollider2DRebuildWithoutBody = 3,
};

class Collider2D : public Behaviour
{
    DECLARE_OBJECT_SERIALIZE()

public:
    Collider2D(MemoryLabel label, ObjectCreationMode mode);
    ~Collider2D() override = default;

    ORVEX_DECLARE_CLASS(Collider2D, Behaviour)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;
    void SetEnabled(bool enabled) override;
    void RegisterActive() override {}
    void UnregisterActive() override {}

    // The subclasses' geometry.
    // 0 cannot be merged, 1 through its shapes, 2 through its paths.
    virtual int32_t GetCompositeCapable() const = 0;
    // Appends temporary solver shapes placed by `colliderToBody`; false when
    // nothing usable came out (errorState says why).
    virtual bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) = 0;
    // Integer body-space paths for a composite (capability 2 only).
    virtual bool GenerateCompositePaths(orvex::IntPolygons&, const Matrix4x4f&) { return false; }

    bool CreateShapes(Rigidbody2D* excludedBody = nullptr);
    void DestroyShapes(int32_t mode, bool sendMessages);
    virtual void RecreateShapes(Rigidbody2D* excludedBody = nullptr);
    // Merged into its composite: the composite lists it.
    bool IsComposited() const;
    // The composite on the game object of `body` (else of the attached body),
    // for a collider that can be merged.
    CompositeCollider2D* FindCompositeCollider(Rigidbody2D* body) const;
    CompositeCollider2D* GetComposite() const { return m_Composite; }
    // Called by the composite: own fixtures go, the composite is looked up
    // again and the geometry handed over anew.
    void RefreshComposite();
    // The world is going away: the fixtures are dropped without touching it.
    void ForgetShapes()
    {
        m_Shapes.clear_dealloc();
        m_BodyMatrix.SetIdentity();
    }
    // Called by a composite going away: own fixtures again.
    void ReleaseFromComposite();
    // The body the fixtures hang on and the collider-to-body matrix.
    orvex::b2Body* FindAttachedBody(Rigidbody2D* excludedBody, Matrix4x4f& colliderToBody) const;
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    PhysicsMaterialValues2D GetMaterialValues() const;
    void UpdateFixtureMaterials();
    void OnRigidbodyChanged(Rigidbody2D* rigidbody);
    void OnTransformChanged(int32_t mask);
    void OnLayersChanged();
    // Fits the collider to a polygon's points; nothing in the base.
    virtual void OnSetPolygon2D(const Polygon2D&) {}
    // An effector component joining or leaving the game object.
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);
    Component* GetEffector() const { return m_Effector; }
    // Wakes the bodies touching this collider's body.
    void WakeTouchingBodies();

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    void SetUsedByComposite(bool used);
    const Vector2f& GetOffset() const { return m_Offset; }
    virtual void SetOffset(const Vector2f& offset);
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);
    float GetFriction() const;
    float GetBounciness() const;
    bool OverlapPoint(const Vector2f& point) const;
    // The union of the fixtures' child boxes at their bodies' poses (centre
    // and extent, z the transform's, extent z 0); without fixtures a box of
    // no extent at the transform's position (Collider2DQueries.cpp).
    void GetBounds(Vector3f& center, Vector3f& extent) const;
    // The touching queries of this collider; the forms naming another
    // collider answer false for null or this collider.
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouching(const Collider2D* collider, const QueryFilter2D& filter) const;
    bool IsTouching(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(int32_t layerMask) const;
    // A ray from the offset point in world space, this collider ignored and
    // the start-in-colliders rule forced on; at most `capacity` hits.
    int32_t Raycast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* buffer,
                    int32_t capacity) const;
    // This collider's shapes swept along `direction` (with `ignoreSiblings`
    // its body's other colliders are skipped); at most `capacity` hits by
    // fraction.
    int32_t Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreSiblings,
                 RaycastHit2D* buffer, int32_t capacity) const;

    int32_t GetErrorState() const { return m_ErrorState; }
    const dynamic_array<orvex::b2Fixture*>& GetShapes() const { return m_Shapes; }
    const Matrix4x4f& GetBodyMatrix() const { return m_BodyMatrix; }

protected:
    void SetErrorState(int32_t state) { m_ErrorState = state; }
    // A fit of a collider not yet awake waits for its awake to build.
    void RecreateShapesWhenAdded()
    {
        if (IsAddedToManager())
            RecreateShapes(nullptr);
    }
    // Shared clamps of the subclasses' stored sizes.
    static Vector2f ClampSize(const Vector2f& size);

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset{0.0f, 0.0f};
    float m_Density = 1.0f;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;

private:
    void ResetColliderFields();

    bool IsCompositeCapableHere() const;

    CompositeCollider2D* m_Composite = nullptr;
    Component* m_Effector = nullptr;
    int32_t m_ErrorState = kCollider2DNoError;
    dynamic_array<orvex::b2Fixture*> m_Shapes;
    Matrix4x4f m_BodyMatrix;
    Vector3f m_BodyScale{0.0f, 0.0f, 0.0f};
};
