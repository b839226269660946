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
// the shapes. Following a tiled sprite's outline comes with the tiling
// outline service's hook-up. Added to a game object (ResetFromContext), each
// collider fits itself to the game object's sprite or renderer bounds.
//
// Threading: main thread. Ownership: as Collider2D.

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/SpriteTiling.h"
#include "Runtime/Physics2D/Collider2D.h"

// A sprite renderer's tiling description as the box collider stores it.
struct ColliderTilingRecord2D
{
    Vector4f border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f pivot{0.0f, 0.0f};
    Vector2f oldSize{0.0f, 0.0f};
    Vector2f newSize{0.0f, 0.0f};
    float adaptiveTilingThreshold = 0.0f;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;

    static ColliderTilingRecord2D FromProperty(const SpriteTilingProperty& property);
    // Field by field; the threshold may differ by 0.000001, a NaN never equals.
    bool SameAs(const ColliderTilingRecord2D& other) const;
    // Stores `property` (null clears only drawMode) unless it is the same as
    // the stored one; true when the record changed or `property` is null.
    bool Store(const SpriteTilingProperty* property);

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border");
        transfer.Transfer(pivot, "pivot");
        transfer.Transfer(oldSize, "oldSize");
        transfer.Transfer(newSize, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

class BoxCollider2D : public Collider2D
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
    // A changed tiling description (null clears drawMode) rebuilds the shapes.
    void SetSpriteTilingProperty(const SpriteTilingProperty* property);
    const ColliderTilingRecord2D& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }

    const Vector2f& GetSize() const { return m_Size; }
    // Each component at least 0.0001.
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    bool GetAutoTiling() const { return m_AutoTiling; }
    // A changed flag rebuilds the shapes.
    void SetAutoTiling(bool autoTiling);

private:
    ColliderTilingRecord2D m_SpriteTilingProperty;
    bool m_AutoTiling = false;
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
