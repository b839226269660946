#pragma once

// The primitive 2D colliders: BoxCollider2D (class id 61, a polygon of four
// corners with an edge radius over the polygon skin; the one primitive a
// composite can merge), CircleCollider2D (58, its radius scaled by the
// larger absolute world scale so it stays a circle) and CapsuleCollider2D
// (70, vertical or horizontal). Each clamps its sizes and turns them, placed
// by the collider-to-body matrix, into one temporary solver shape.
//
// The box and polygon colliders keep the last tiling description their
// sprite renderer sent ("OnSpriteTilingPropertyChange"); a new one rebuilds
// the shapes, and a box that follows a sliced or tiled sprite becomes the
// convex pieces of its tiled outline (ColliderAutoTiling). Added to a game object (ResetFromContext), each
// collider fits itself to the game object's sprite or renderer bounds.
//
// Threading: main thread. Ownership: as Collider2D.

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ColliderAutoTiling.h"

class BoxCollider2D : public Collider2D, public ColliderAutoTiling
{
    DECLARE_OBJECT_SERIALIZE()

public:
    BoxCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(BoxCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapable() const override { return 1; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    // The sprite renderer's drawn sprite bounds (else the renderer bounds):
    // size twice the extent, unclamped; offset the centre.
    void ResetFromContext() override;
    // The points' bounding rectangle: its centre the offset, its size the size.
    void OnSetPolygon2D(const Polygon2D& polygon) override;
    // One counter-clockwise path of the four corners from the lower left
    // (the source of the tiled outline).
    void GetOutline(Polygon2D& outline) const;

    const Vector2f& GetSize() const { return m_Size; }
    // Each component at least 0.0001.
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

protected:
    void OnTilingChanged() override { RecreateShapesWhenAdded(); }

private:
    // The convex pieces of the tiled outline, each with `radius`.
    bool GenerateTiledShapes(dynamic_array<orvex::b2Shape*>& shapes, const Polygon2D& outline,
                             const Matrix4x4f& colliderToBody, float radius);

    Vector2f m_Size{1.0f, 1.0f};
    float m_EdgeRadius = 0.0f;
};

class CircleCollider2D : public Collider2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    CircleCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CircleCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapable() const override { return 0; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    // Radius the larger renderer extent (clamped), offset its centre.
    void ResetFromContext() override;

    float GetRadius() const { return m_Radius; }
    // [0.0001, 1000000]; rebuilds only a collider that has fixtures.
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};

class CapsuleCollider2D : public Collider2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    CapsuleCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CapsuleCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapable() const override { return 0; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    // Size twice the renderer extent, offset its centre; the direction stays.
    void ResetFromContext() override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    // 0 vertical (along the size's y), 1 horizontal.
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size{0.5f, 1.0f};
    int32_t m_Direction = 0;
};

// Class initialisation of the box and polygon colliders: their handlers of
// "OnSpriteTilingPropertyChange".
void InitializeBoxCollider2DTiling();
void InitializePolygonCollider2DTiling();
