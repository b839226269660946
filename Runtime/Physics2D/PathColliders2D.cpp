/*
 * Turns stored 2D paths into solver shapes: an open point list becomes one chain, and a polygon is
 * decomposed into several shapes or handed over as integer paths for a composite. Edits change the
 * stored points and then call RecreateShapes, while GenerateShapes does the conversion into body
 * space. A collider without enough points records kCollider2DNoShapes, whereas an inactive object
 * just yields nothing. Loading ends in CheckConsistency, which removes non-finite coordinates
 * before any shape is built from them.
 */
#include "Runtime/Physics2D/PathColliders2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

using namespace orvex;

namespace
{
// A squared distance: its root is about 0.00709. Points 0.005 apart give 0.000025 and are welded;
// points 0.01 apart give 0.0001 and both stay.
constexpr float kEdgeWeld = 0.000050249997f;
constexpr float kPolygonVertexDistance = 0.0025f;
constexpr float kMaxRadius = 1000000.0f;

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

// Replaces the whole point if either coordinate is bad, so (NaN, 3) becomes (0, 0). The point is
// kept rather than removed, so counts and indices do not shift.
Vector2f FiniteOrZero(const Vector2f& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) ? point : Vector2f(0.0f, 0.0f);
}

// Lets data saved under the name m_Poly load into the field that Transfer calls m_Points.
void InitializePolygonCollider2DClass()
{
    RegisterSerializedFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
    InitializePolygonCollider2DTiling();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(EdgeCollider2D, 68)
IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
ORVEX_IMPLEMENT_CLASS(PolygonCollider2D, 60, .initCallback = InitializePolygonCollider2DClass)
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

// --- Edge ---

EdgeCollider2D::EdgeCollider2D(MemoryLabel label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemPhysics2D)
{
}

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    m_EdgeRadius = 0.0f;
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // The finite test comes first so that an infinite radius becomes 0 instead of being clamped to
    // kMaxRadius.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? ClampPhysics2DValue(m_EdgeRadius, 0.0f, kMaxRadius, 0.0f) : 0.0f;
    for (Vector2f& point : m_Points)
        point = FiniteOrZero(point);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    // Checked before the clear, so a rejected call leaves the old points and shapes in place. The
    // input must not be this collider's own m_Points storage, which is emptied before the copy.
    if (count < 2)
        return false;
    m_Points.clear();
    for (size_t i = 0; i < count; ++i)
        m_Points.push_back(FiniteOrZero(points[i]));
    RecreateShapes(nullptr);
    return true;
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    // Ignores NaN and changes too small to matter, sparing a rebuild: going from 0.5 to 0.5000005
    // does nothing.
    if (std::isnan(radius) || std::fabs(radius - m_EdgeRadius) <= 1e-6f)
        return;
    m_EdgeRadius = ClampPhysics2DValue(radius, 0.0f, kMaxRadius, m_EdgeRadius);
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

bool EdgeCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    dynamic_array<Vector2f> kept(kMemTempAlloc);
    // Counts the points left after transforming and welding, so a path with enough stored points
    // can still fail: with an identity transform, (0, 0) and (0.005, 0) merge into one point. The
    // size test runs first and skips the transform for short paths.
    if (m_Points.size() < 2 || TransformPathPoints(m_Points, colliderToBody, m_Offset, kEdgeWeld, kept) < 2)
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    dynamic_array<b2Vec2> vertices(kMemTempAlloc);
    for (const Vector2f& p : kept)
        vertices.push_back(b2Vec2(p.x, p.y));
    // The chain is handed to the caller through the shapes array and outlives this call, hence the
    // physics label instead of the temporary one. CreateChain copies the vertices, so the
    // temporary array may go away.
    b2ChainShape* chain = ORVEX_NEW(b2ChainShape, kMemPhysics2D);
    chain->CreateChain(vertices.data(), int32_t(vertices.size()));
    // The solver skin is added to the user's radius, so an edge radius of 0 still leaves the chain
    // with polygonRadius.
    chain->m_radius = m_EdgeRadius + b2GetSolverSettings().polygonRadius;
    shapes.push_back(chain);
    return true;
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
    transfer.Transfer(m_Points, "m_Points");
    // The qualified name bypasses virtual dispatch, so this runs exactly this class's checks and
    // those of its base.
    if constexpr (TransferFunction::IsReading())
        EdgeCollider2D::CheckConsistency();
}

// --- Polygon ---

PolygonCollider2D::PolygonCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

// Leaves no path at all, so until points are supplied GenerateShapes reports kCollider2DNoShapes
// on an active object.
void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    ResetAutoTiling();
    m_Points.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.ClearNonFinitePoints();
}

void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.SetPoints(points, count);
    Refresh();
}

void PolygonCollider2D::SetPath(int32_t index, const Vector2f* points, size_t count)
{
    m_Points.SetPath(index, points, count);
    Refresh();
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    m_Points.SetPathCount(count);
    Refresh();
}

// With refresh false only the stored path changes; the existing shapes stay as they were until
// Refresh or another rebuild runs.
void PolygonCollider2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool refresh)
{
    m_Points.GenerateRegularPolygon(sides, scale, offset);
    if (refresh)
        Refresh();
}

void PolygonCollider2D::Refresh()
{
    // Must precede the rebuild, because the path setters pass their input on unchecked.
    m_Points.ClearNonFinitePoints();
    RecreateShapes(nullptr);
}

bool PolygonCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    // Only path 0 is tested, since it has to be a real outline of at least 3 points; later paths
    // are left to the decomposition. The test applies to the stored polygon even when tiling will
    // replace the outline.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    Polygon2D::TPaths tiled;
    if (UsesTiling() && !GenerateTiledOutline(m_Points, tiled))
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    // Refers to the local tiled result or to the stored paths, so tiled has to stay alive until
    // the decomposition is done.
    const Polygon2D::TPaths& source = UsesTiling() ? tiled : m_Points.GetPaths();
    // Passed in with the current state and written back afterwards, so the decomposition can
    // change it whether or not it makes shapes.
    int32_t errorState = GetErrorState();
    const bool made =
        DecomposePolygonToShapes(shapes, source, colliderToBody, m_Offset, kPolygonVertexDistance, errorState);
    SetErrorState(errorState);
    return made;
}

bool PolygonCollider2D::GenerateCompositePaths(orvex::IntPolygons& paths, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    if (UsesTiling())
        return GenerateTiledUnion(m_Points, colliderToBody, m_Offset, paths);
    ConvertPolygonToIntPaths(m_Points.GetPaths(), paths, colliderToBody, m_Offset);
    // Conversion can leave empty paths, so success means at least one path has points. The empty
    // ones remain in the output, and callers must cope with them.
    for (const orvex::IntPolygon& path : paths)
    {
        if (!path.empty())
            return true;
    }
    return false;
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(1);
    // Tiling data comes before the points in the stream, and this order is part of the serialized
    // layout.
    TransferAutoTiling(transfer);
    transfer.Transfer(m_Points, "m_Points");
    if constexpr (TransferFunction::IsReading())
        PolygonCollider2D::CheckConsistency();
}
