/*
 * Merges the geometry of several colliders into one set of solver shapes. Sub-colliders hand in
 * shapes or integer paths, which are kept per instance id; each change marks the cached union
 * stale and, unless suppressed or in manual mode, rebuilds at once. GenerateShapes unites the
 * entries into float paths in body space, caches them, and turns them into chain loops or
 * decomposed polygons. Awaking at run time refills the list from the hierarchy, and deactivation
 * hands the colliders their own fixtures back. Both walk a copy of the ids with regeneration
 * suppressed, because the colliders call back into this list.
 */
#include "Runtime/Physics2D/CompositeCollider2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/Clipper/PolygonClipper.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

using namespace orvex;

namespace
{
constexpr float kMaxValue = 1000000.0f;
// This is 2^62 - 1, so the difference of two coordinates at opposite ends is 2^63 - 2 and still
// fits a signed 64-bit integer.
constexpr int64_t kMaxStoredCoordinate = 0x3FFFFFFFFFFFFFFFll;

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

int64_t ToInt(float value)
{
    // Scaled in double to keep precision that a float product would lose, then cut toward zero:
    // 2.9 becomes 2 and -2.9 becomes -2. The scaled value has to fit 64 bits.
    return int64_t(double(value) * kColliderIntScale);
}

// The stored form of one sub-collider.
struct StoredSubCollider2D
{
    PPtr<Collider2D> m_Collider;
    dynamic_array<dynamic_array<StoredIntPoint2D>> m_ColliderPaths;
    static const char* GetTypeString() { return "SubCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Collider, "m_Collider");
        transfer.Transfer(m_ColliderPaths, "m_ColliderPaths");
    }
};
} // namespace

ORVEX_IMPLEMENT_CLASS(CompositeCollider2D, 66)
IMPLEMENT_OBJECT_SERIALIZE(CompositeCollider2D)

CompositeCollider2D::CompositeCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

void CompositeCollider2D::Reset()
{
    Collider2D::Reset();
    m_CompositePaths.Clear();
    m_VertexDistance = 0.0005f;
    m_GeometryType = kOutlines;
    m_GenerationType = kSynchronous;
    m_EdgeRadius = 0.0f;
}

void CompositeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // Loaded data can hold any number here. An unknown geometry type would match neither branch of
    // GenerateShapes and leave the composite without shapes.
    if (m_GeometryType != kOutlines && m_GeometryType != kPolygons)
        m_GeometryType = kOutlines;
    if (m_GenerationType != kSynchronous && m_GenerationType != kManual)
        m_GenerationType = kSynchronous;
    m_VertexDistance = ClampPhysics2DValue(m_VertexDistance, 0.0005f, kMaxValue, 0.0005f);
    // Infinity is caught before the clamp, so it ends as no radius rather than the largest one.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? ClampPhysics2DValue(m_EdgeRadius, 0.0f, kMaxValue, 0.0f) : 0.0f;
    m_CompositePaths.ClearNonFinitePoints();
}

// --- Setters ---

void CompositeCollider2D::SetGeometryType(int32_t type)
{
    if (type == m_GeometryType)
        return;
    m_GeometryType = type;
    m_Regenerate = true;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetVertexDistance(float distance)
{
    // NaN and changes within 0.000001 are ignored, which spares a rebuild.
    if (std::isnan(distance) || std::fabs(distance - m_VertexDistance) <= 1e-6f)
        return;
    m_VertexDistance = distance;
    // The union is not marked stale: the distance is applied when shapes are made from the cached
    // paths, not when the paths are united.
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    if (std::isnan(radius) || std::fabs(radius - m_EdgeRadius) <= 1e-6f)
        return;
    m_EdgeRadius = ClampPhysics2DValue(radius, 0.0f, kMaxValue, m_EdgeRadius);
    m_Regenerate = true;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x;
    const float dy = offset.y - m_Offset.y;
    // The limit is on the squared distance, so it means moves of up to 0.00001: a shift of
    // 0.000005 gives 2.5e-11 and is ignored.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || dx * dx + dy * dy <= 1e-10f)
        return;
    // The offset is baked into the cached paths, so they have to be built anew. In manual mode the
    // flag waits for GenerateGeometry.
    m_Regenerate = true;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::GenerateGeometry()
{
    // Manual mode unites the sub-colliders afresh on every call. In synchronous mode the flag is
    // left as it is, so an up-to-date union is reused.
    if (m_GenerationType == kManual)
        m_Regenerate = true;
    // The base version is named on purpose: this class's override returns at once in manual mode,
    // and nothing would be built.
    Collider2D::RecreateShapes(nullptr);
}

void CompositeCollider2D::RecreateShapes(Rigidbody2D* excludedBody)
{
    // In manual mode automatic rebuilds stop here. Intakes still update the entries and the stale
    // flag, and the fixtures stay as they are until GenerateGeometry.
    if (m_GenerationType == kManual)
        return;
    Collider2D::RecreateShapes(excludedBody);
}

// --- The intakes ---

SubCollider2D& CompositeCollider2D::FindOrAddSubCollider(const Collider2D* collider)
{
    // A null collider goes under id 0. The returned reference holds until the list next grows or
    // shrinks, so callers finish with it before calling Changed.
    const int32_t id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (SubCollider2D& entry : m_ColliderPaths)
    {
        if (entry.colliderID == id)
            return entry;
    }
    SubCollider2D& entry = m_ColliderPaths.emplace_back();
    entry.colliderID = id;
    return entry;
}

void CompositeCollider2D::Changed()
{
    m_Regenerate = true;
    // While suppressed the flag alone is set, so a batch of hand-overs does not cause a rebuild
    // for each collider.
    if (!m_SuppressRegeneration)
        RecreateShapes(nullptr);
}

void CompositeCollider2D::AddSubColliderShapes(const Collider2D* collider, const dynamic_array<b2Shape*>& shapes)
{
    SubCollider2D& entry = FindOrAddSubCollider(collider);
    // The hand-over replaces what the collider gave before. If no polygon shape follows, the entry
    // stays listed with no paths and ContainsSubCollider still answers true.
    entry.paths.clear();
    PolygonClipper clipper;
    IntPolygons input;
    for (const b2Shape* shape : shapes)
    {
        // Chains, edges and circles enclose no polygon the clipper could take, so they add
        // nothing.
        if (shape->GetType() != b2Shape::e_polygon)
            continue;
        const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(*shape);
        IntPolygon& path = input.emplace_back();
        for (int32_t i = 0; i < polygon.m_count; ++i)
            path.push_back(IntPoint{ToInt(polygon.m_vertices[i].x), ToInt(polygon.m_vertices[i].y)});
    }
    if (!input.empty())
    {
        clipper.AddPolygons(input, PolygonRole::Subject, true);
        // A collider's convex pieces overlap or share edges; the non-zero union joins them into
        // its outline.
        clipper.Execute(ClipOperation::Union, entry.paths, FillRule::NonZero, FillRule::NonZero);
    }
    Changed();
}

void CompositeCollider2D::AddSubColliderPaths(const Collider2D* collider, const IntPolygons& paths)
{
    SubCollider2D& entry = FindOrAddSubCollider(collider);
    entry.paths.clear();
    // Several paths are united by the even-odd rule, so a path inside another becomes a hole: a 4
    // by 4 square around a 2 by 2 one leaves a ring. Paths of fewer than 3 points enclose nothing
    // and are dropped.
    if (paths.size() >= 2)
    {
        IntPolygons input;
        for (const IntPolygon& path : paths)
        {
            if (path.size() >= 3)
                input.push_back(path);
        }
        PolygonClipper clipper;
        clipper.AddPolygons(input, PolygonRole::Subject, true);
        clipper.Execute(ClipOperation::Union, entry.paths, FillRule::EvenOdd, FillRule::EvenOdd);
    }
    else if (paths.size() == 1)
        entry.paths = paths;
    Changed();
}

void CompositeCollider2D::RemoveSubCollider(const Collider2D* collider)
{
    const int32_t id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (auto it = m_ColliderPaths.begin(); it != m_ColliderPaths.end(); ++it)
    {
        if (it->colliderID == id)
        {
            m_ColliderPaths.erase(it);
            Changed();
            // The loop must end here: the erase invalidated the iterator, and Changed may have run
            // a whole rebuild. An unknown collider falls out of the loop and triggers none.
            return;
        }
    }
}

bool CompositeCollider2D::ContainsSubCollider(const Collider2D* collider) const
{
    const int32_t id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (const SubCollider2D& entry : m_ColliderPaths)
    {
        if (entry.colliderID == id)
            return true;
    }
    return false;
}

// --- Shapes ---

bool CompositeCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    // Distances below 0.005 act as 0.005 when polygons are made.
    const float vertexDistance = std::fmax(m_VertexDistance, 0.005f);
    if (m_Regenerate)
    {
        m_CompositePaths.Clear();
        if (!m_ColliderPaths.empty())
        {
            PolygonClipper clipper;
            // Each entry was prepared on its own; this pass joins different colliders. With all of
            // them in the clip role and no subject, the union is simply that of the entries.
            for (const SubCollider2D& entry : m_ColliderPaths)
                clipper.AddPolygons(entry.paths, PolygonRole::Clip, true);
            IntPolygons united;
            clipper.Execute(ClipOperation::Union, united, FillRule::NonZero, FillRule::NonZero);
            // Cleared before the empty test, so an empty union is remembered too. Without any
            // entries the flag stays set, and the paths have just been emptied.
            m_Regenerate = false;
            if (united.empty())
                return false;
            // The stored paths are already in body space, so the composite's own offset alone goes
            // through the matrix: offset (2, 0) under a pure scale of 3 shifts every point by (6,
            // 0).
            const Vector3f o = colliderToBody.MultiplyPoint3(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
            m_CompositePaths.SetPathCount(united.size());
            for (size_t i = 0; i < united.size(); ++i)
            {
                dynamic_array<Vector2f> path(kMemTempAlloc);
                for (const IntPoint& p : united[i])
                    path.push_back(Vector2f(o.x + float(double(p.x) * double(kColliderFloatScale)),
                                            o.y + float(double(p.y) * double(kColliderFloatScale))));
                m_CompositePaths.SetPath(int32_t(i), path.data(), path.size());
            }
        }
    }
    if (m_GeometryType == kOutlines)
        return GenerateOutlines(shapes);
    if (m_GeometryType == kPolygons)
    {
        int32_t localError = 0;
        // Identity and zero offset, because the cached paths already contain the placement;
        // passing the matrix again would apply it twice.
        return DecomposePolygonToShapes(shapes, m_CompositePaths.GetPaths(), Matrix4x4f(), Vector2f(0.0f, 0.0f),
                                        vertexDistance, localError);
    }
    return false;
}

bool CompositeCollider2D::GenerateOutlines(dynamic_array<b2Shape*>& shapes) const
{
    // Squared, to be compared with squared distances. The floor is 0.005 squared: a vertex
    // distance of 0.0005 is raised to it, while 0.1 gives 0.01.
    const float tolerance = std::fmax(m_VertexDistance * m_VertexDistance, 0.000025f);
    const size_t before = shapes.size();
    for (const Polygon2D::TPath& path : m_CompositePaths.GetPaths())
    {
        if (path.size() <= 2)
            continue;
        dynamic_array<b2Vec2> kept(kMemTempAlloc);
        auto close = [tolerance](const b2Vec2& a, const Vector2f& b)
        {
            const float dx = a.x - b.x;
            const float dy = a.y - b.y;
            return dx * dx + dy * dy <= tolerance;
        };
        for (const Vector2f& p : path)
        {
            // Each point is measured from the last one kept, not from its predecessor, so a run of
            // tiny steps is thinned rather than lost. With x at 0, 0.004 and 0.008 and a distance
            // of 0.005, the middle point goes and the last stays.
            if (kept.empty() || !close(kept.back(), p))
                kept.push_back(b2Vec2(p.x, p.y));
        }
        // The loop joins its last point to its first, so a tail too near the start would leave a
        // side shorter than the tolerance.
        while (kept.size() > 2 && close(kept.back(), Vector2f(kept[0].x, kept[0].y)))
            kept.pop_back();
        // Thinning can leave too few points for a loop; such a path is skipped while the others go
        // on.
        if (kept.size() <= 2)
            continue;
        b2ChainShape* loop = ORVEX_NEW(b2ChainShape, kMemPhysics2D);
        loop->CreateLoop(kept.data(), int32_t(kept.size()));
        // Set after CreateLoop, with the solver's own polygon radius added to the edge radius, so
        // the thickness is not zero even at edge radius 0.
        loop->m_radius = m_EdgeRadius + b2GetSolverSettings().polygonRadius;
        shapes.push_back(loop);
    }
    // The array may arrive with shapes in it, so success means that this call added some.
    return shapes.size() > before;
}

// --- Life cycle ---

void CompositeCollider2D::CollectSubColliders(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    // An inactive object ends the walk for its whole subtree.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    const Component* other = gameObject->QueryComponentByType(CompositeCollider2D::GetTypeStatic());
    // An object carrying another composite is left out with everything below it.
    if (other != nullptr && other != this)
        return;
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Collider2D* collider = dynamic_cast<Collider2D*>(gameObject->GetComponentPtrAtIndex(i));
        // Composites are excluded, so this component does not list itself. The rest must be
        // enabled, capable of merging and flagged for it.
        if (collider == nullptr || collider->GetType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic()) ||
            !collider->GetEnabled() || collider->GetCompositeCapable() == 0 || !collider->GetUsedByComposite())
            continue;
        // The entry starts with an id and no paths; RehandSubColliders then has the collider
        // supply its geometry.
        m_ColliderPaths.emplace_back().colliderID = collider->GetInstanceID();
    }
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectSubColliders(*transform.GetChild(i));
}

std::vector<int32_t> CompositeCollider2D::SubColliderIDs() const
{
    std::vector<int32_t> identifiers;
    for (const SubCollider2D& entry : m_ColliderPaths)
        identifiers.push_back(entry.colliderID);
    return identifiers;
}

void CompositeCollider2D::RehandSubColliders()
{
    if (m_ColliderPaths.empty())
        return;
    m_SuppressRegeneration = true;
    // The ids are copied first because the colliders answer by adding or removing entries, which
    // would break a walk over the list itself.
    for (int32_t id : SubColliderIDs())
    {
        Collider2D* collider = dynamic_cast<Collider2D*>(InstanceIDToObject(id));
        // An id whose object is gone or is not a collider gives null and is passed over, as is a
        // collider not yet awake.
        if (collider != nullptr && collider->IsAddedToManager())
            collider->RefreshComposite();
    }
    m_SuppressRegeneration = false;
}

void CompositeCollider2D::AwakeAfterLoad(int32_t awakeMode)
{
    // A composite made at run time (0x4, or added to an active game object,
    // 0x8) collects its sub-colliders.
    if (IsGameObjectActive(*this) && (awakeMode & (0x4 | 0x8)))
    {
        m_ColliderPaths.clear();
        CollectSubColliders(*TransformOfComponent(*this));
        // Runs before the base awake below, so that the shapes built there already have the
        // sub-colliders' geometry.
        RehandSubColliders();
    }
    if (awakeMode == 0 || (awakeMode & 0x10) || (awakeMode & (0x4 | 0x8)))
        m_Regenerate = true;
    Collider2D::AwakeAfterLoad(awakeMode);
}

void CompositeCollider2D::Deactivate(int32_t deactivationMode)
{
    DestroyShapes(kCollider2DDeactivate, deactivationMode != 2);
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->ForgetIgnoredPairs(*this);
    Behaviour::Deactivate(deactivationMode);
    if (deactivationMode != 2)
    {
        // A released collider may take itself off the list, and without this each removal would
        // rebuild the fixtures just destroyed.
        m_SuppressRegeneration = true;
        for (int32_t id : SubColliderIDs())
        {
            Collider2D* collider = dynamic_cast<Collider2D*>(InstanceIDToObject(id));
            // Colliders that are gone, not awake or without a composite have nothing to be
            // released from.
            if (collider == nullptr || !collider->IsAddedToManager() || collider->GetComposite() == nullptr)
                continue;
            collider->ReleaseFromComposite();
        }
        m_SuppressRegeneration = false;
    }
    // Done in every mode and last, since the release above reads its ids from this list.
    m_ColliderPaths.clear();
}

template<class TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.Transfer(m_GeometryType, "m_GeometryType", TransferMetaFlags(0x800000));
    transfer.Transfer(m_GenerationType, "m_GenerationType", TransferMetaFlags(0x800000));
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius", TransferMetaFlags(0x800000));
    dynamic_array<StoredSubCollider2D> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        for (const SubCollider2D& entry : m_ColliderPaths)
        {
            StoredSubCollider2D& record = stored.emplace_back();
            // Instance ids are written as object references and turned back into ids on reading.
            record.m_Collider = PPtr<Collider2D>::FromInstanceID(entry.colliderID);
            for (const IntPolygon& path : entry.paths)
            {
                dynamic_array<StoredIntPoint2D>& points = record.m_ColliderPaths.emplace_back();
                for (const IntPoint& p : path)
                    points.push_back(StoredIntPoint2D{p.x, p.y});
            }
        }
    }
    // One call serves both directions: writing sends the records filled above, reading fills the
    // empty array. The transfers must keep this order for stream formats that rely on it.
    transfer.Transfer(stored, "m_ColliderPaths", TransferMetaFlags(0x800000));
    transfer.Transfer(m_CompositePaths, "m_CompositePaths", TransferMetaFlags(0x800000));
    transfer.Transfer(m_VertexDistance, "m_VertexDistance", TransferMetaFlags(0x800000));
    if constexpr (TransferFunction::IsReading())
    {
        // Reading replaces the list, so loading over a live object does not pile up old entries.
        m_ColliderPaths.clear();
        for (const StoredSubCollider2D& record : stored)
        {
            SubCollider2D& entry = m_ColliderPaths.emplace_back();
            entry.colliderID = record.m_Collider.GetInstanceID();
            for (const dynamic_array<StoredIntPoint2D>& points : record.m_ColliderPaths)
            {
                // Far points would overflow the clipper's differences.
                bool inRange = true;
                for (const StoredIntPoint2D& p : points)
                    inRange = inRange && p.X >= -kMaxStoredCoordinate && p.X <= kMaxStoredCoordinate &&
                              p.Y >= -kMaxStoredCoordinate && p.Y <= kMaxStoredCoordinate;
                // One far point drops its whole path, as leaving out just the point would change
                // the outline. The collider's other paths are kept.
                if (!inRange)
                    continue;
                IntPolygon& path = entry.paths.emplace_back();
                for (const StoredIntPoint2D& p : points)
                    path.push_back(IntPoint{p.X, p.Y});
            }
        }
        // Checked once all fields are in. The qualified name keeps a subclass's override from
        // running at this point.
        CompositeCollider2D::CheckConsistency();
    }
}
