#pragma once

// The composite 2D collider (class id 66): merges the box and polygon
// colliders marked as used by it that attach to the same Rigidbody2D. Each
// sub-collider hands over its geometry as integer paths in body space (units
// of 0.0000001); the composite keeps them per sub-collider, unites them with
// the integer clipper (non-zero rule) when something changed, and builds its
// fixtures from the union as closed chain outlines or convex polygons. Both
// the per-sub-collider paths and the merged paths are stored, so a loaded
// scene needs no clipping. In manual generation nothing regenerates until
// GenerateGeometry. Stored integer points beyond 0x3FFFFFFFFFFFFFFF drop
// their path on load, so the clipper's differences never overflow.
//
// Threading: main thread. Ownership: the composite owns the paths; the
// sub-colliders are named by instance identifier.

#include <cstdint>

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

// An integer path point as stored ("IntPoint": "X", "Y").
struct StoredIntPoint2D
{
    int64_t X = 0;
    int64_t Y = 0;
    static const char* GetTypeString() { return "IntPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(X, "X");
        transfer.Transfer(Y, "Y");
    }
};

// One sub-collider's contribution.
struct SubCollider2D
{
    int32_t colliderID = 0;
    orvex::IntPolygons paths;
};

class Transform;

class CompositeCollider2D : public Collider2D
{
    DECLARE_OBJECT_SERIALIZE()

public:
    enum GeometryType : int32_t
    {
        kOutlines = 0,
        kPolygons = 1,
    };
    enum GenerationType : int32_t
    {
        kSynchronous = 0,
        kManual = 1,
    };

    CompositeCollider2D(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(CompositeCollider2D, Collider2D)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivationMode) override;
    int32_t GetCompositeCapable() const override { return 0; }
    bool GenerateShapes(dynamic_array<orvex::b2Shape*>& shapes, const Matrix4x4f& colliderToBody) override;
    // Nothing in manual generation.
    void RecreateShapes(Rigidbody2D* excludedBody = nullptr) override;
    void SetOffset(const Vector2f& offset) override;

    int32_t GetGeometryType() const { return m_GeometryType; }
    void SetGeometryType(int32_t type);
    int32_t GetGenerationType() const { return m_GenerationType; }
    void SetGenerationType(int32_t type) { m_GenerationType = type == kManual ? kManual : kSynchronous; }
    float GetVertexDistance() const { return m_VertexDistance; }
    void SetVertexDistance(float distance);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    void GenerateGeometry();
    const Polygon2D& GetCompositePaths() const { return m_CompositePaths; }

    // The intakes of the sub-colliders.
    void AddSubColliderShapes(const Collider2D* collider, const dynamic_array<orvex::b2Shape*>& shapes);
    void AddSubColliderPaths(const Collider2D* collider, const orvex::IntPolygons& paths);
    void RemoveSubCollider(const Collider2D* collider);
    bool ContainsSubCollider(const Collider2D* collider) const;
    void SetSuppressRegeneration(bool suppress) { m_SuppressRegeneration = suppress; }
    bool GetSuppressRegeneration() const { return m_SuppressRegeneration; }

private:
    SubCollider2D& FindOrAddSubCollider(const Collider2D* collider);
    void Changed();
    bool GenerateOutlines(dynamic_array<orvex::b2Shape*>& shapes) const;
    void CollectSubColliders(Transform& transform);
    void RehandSubColliders();
    // A copy: the walks over it may change the list.
    std::vector<int32_t> SubColliderIDs() const;

    int32_t m_GeometryType = kOutlines;
    int32_t m_GenerationType = kSynchronous;
    float m_EdgeRadius = 0.0f;
    std::vector<SubCollider2D> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    float m_VertexDistance = 0.0005f;
    bool m_Regenerate = false;
    bool m_SuppressRegeneration = false;
};
