#pragma once

// The colliders with analytic kit geometry: BoxCollider (class id 65),
// SphereCollider (135) and CapsuleCollider (136). Each builds its geometry
// from its size fields, its centre and the Transform's lossy scale (with the
// clamps that keep degenerate sizes from the kit), keeps it up to date when
// a field or the scale changes, and places the shape at its centre (the
// capsule also turns the kit's X-axis capsule onto its direction).
//
// Threading: main thread, outside the scene's step.

#include <cstdint>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"

// The geometry rules, over a lossy scale.
orvexpx::PxVec3 BoxHalfExtents(const Vector3f& size, const Vector3f& scale, bool& negative);
float SphereWorldRadius(float radius, const Vector3f& scale);
// Radius and half height of the kit capsule.
orvexpx::PxCapsuleGeometry CapsuleGeometry(float radius, float height, int32_t direction, const Vector3f& scale);
Quaternionf CapsuleAxisRotation(int32_t direction);

// What the three share (the centre, the pose and the transform reactions);
// not a class of the registry: the three derive from Collider there.
class PrimitiveCollider : public Collider
{
public:
    PrimitiveCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    void Create(Rigidbody* ignore) override;
    Matrix4x4f GetGlobalPoseMatrix() const override;
    void TransformChanged(int32_t changeMask) override;
    void UpdateStaticActorPose() override;

protected:
    virtual orvexpx::PxGeometryHolder BuildGeometry() = 0;
    virtual Quaternionf AxisRotation() const { return Quaternionf::Identity(); }
    Vector3f LossyScale() const;
    // The shape's geometry rebuilt for the current fields and scale.
    void RefreshGeometry();
    // Stores a changed size value; with a shape, the geometry and the body's
    // mass follow.
    template<class T>
    void SetSizeField(T& field, const T& value)
    {
        if (value == field)
            return;
        field = value;
        if (GetShape() == nullptr)
            return;
        RefreshGeometry();
        UpdateRigidbodyMass();
    }

    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};

class BoxCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    BoxCollider(MemoryLabel label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}

    ORVEX_DECLARE_CLASS(BoxCollider, Collider)

    void Reset() override;
    // Fits the collider to the game object's renderer's local box (the
    // defaults without one).
    void ResetFromContext() override;
    void CheckConsistency() override;
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    void ScaleChanged() override { RefreshGeometry(); }
    void Cleanup() override;

protected:
    orvexpx::PxGeometryHolder BuildGeometry() override;

private:
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
};

class SphereCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    SphereCollider(MemoryLabel label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}

    ORVEX_DECLARE_CLASS(SphereCollider, Collider)

    void Reset() override;
    // Fits the collider to the game object's renderer's local box (the
    // defaults without one).
    void ResetFromContext() override;
    void CheckConsistency() override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    void ScaleChanged() override { RefreshGeometry(); }
    AABB GetBounds() const override;

protected:
    orvexpx::PxGeometryHolder BuildGeometry() override;

private:
    float m_Radius = 0.5f;
};

class CapsuleCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_SERIALIZE()

public:
    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode) : PrimitiveCollider(label, mode) {}

    ORVEX_DECLARE_CLASS(CapsuleCollider, Collider)

    void Reset() override;
    // Fits the collider to the game object's renderer's local box (the
    // defaults without one).
    void ResetFromContext() override;
    void CheckConsistency() override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);
    void ScaleChanged() override { RefreshGeometry(); }

protected:
    orvexpx::PxGeometryHolder BuildGeometry() override;
    Quaternionf AxisRotation() const override { return CapsuleAxisRotation(m_Direction); }

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
};
