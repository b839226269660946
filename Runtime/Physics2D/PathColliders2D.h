#pragma once

// The 2D colliders made of paths: EdgeCollider2D (class id 68, an open
// polyline that becomes one solver chain with an edge radius over the
// polygon skin; points within 0.00709 of the last kept one are welded) and
// PolygonCollider2D (60, a Polygon2D of closed paths decomposed into convex
// solver polygons of at most 8 vertices under the odd winding rule; a
// polygon that follows a sliced or tiled sprite uses its tiled outline). Stored
// points with a non-finite coordinate become (0, 0) on load; a path that
// transforms beyond 1e6 is left out without a message.
//
// Threading: main thread. Ownership: as Collider2D.

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"

class EdgeCollider2D : public Collider2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(EdgeCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapable() const override { return 0; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    // A horizontal line across the renderer bounds at their centre.
    void ResetFromContext() override;
    // The first path's points.
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // False (nothing changed) with fewer than 2 points.
    bool SetPoints(const Vector2f* points, size_t count);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

private:
    float m_EdgeRadius = 0.0f;
    dynamic_array<Vector2f> m_Points;
};

class PolygonCollider2D : public Collider2D, public ColliderAutoTiling
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PolygonCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapable() const override { return 2; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    bool GenerateCompositePaths(orvex::IntPolygons& paths, const Matrix4x4f& colliderToBody) override;
    // The sprite's outline, else a pentagon over the renderer bounds.
    void ResetFromContext() override;
    // Path 0 becomes the polygon's first path.
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    const Polygon2D& GetPolygon() const { return m_Points; }
    // One path of these points, then Refresh.
    void SetPoints(const Vector2f* points, size_t count);
    void SetPath(int32_t index, const Vector2f* points, size_t count);
    void SetPathCount(size_t count);
    // One regular polygon path; with `refresh`, Refresh.
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool refresh);
    // Non-finite points become (0, 0), then the shapes are rebuilt.
    void Refresh();

protected:
    void OnTilingChanged() override { RecreateShapesWhenAdded(); }

private:
    // Copies the sprite renderer's tiling description when it differs.
    void RefreshTilingFromRenderer();

    Polygon2D m_Points;
};
