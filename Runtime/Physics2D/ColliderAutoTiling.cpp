/*
 * Keeps a collider's copy of its sprite's tiling description and turns the collider's plain
 * outline into the tiled one. A description or flag that differs from the stored one reaches the
 * owner through OnTilingChanged, so repeated equal messages cost no rebuild. When shapes are
 * built, the record goes back into the renderer's form for the outline job, whose pieces are
 * merged as integer paths and, where asked for, scaled back to floats.
 */
#include "Runtime/Physics2D/ColliderAutoTiling.h"

#include <cmath>

#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Physics2D/Physics2DGeometry.h"

namespace
{
// The outline service welds points this close and drops paths shorter than
// a triangle.
constexpr float kTilingMergeDistance = 0.0025f;
constexpr int32_t kTilingMinPointsPerPath = 3;
constexpr float kThresholdTolerance = 0.000001f;
} // namespace

ColliderTilingRecord2D ColliderTilingRecord2D::FromProperty(const SpriteTilingProperty& property)
{
    ColliderTilingRecord2D record;
    record.border = property.border;
    record.pivot = property.pivot;
    record.oldSize = property.spriteSize;
    record.newSize = property.targetSize;
    record.adaptiveTilingThreshold = property.adaptiveThreshold;
    record.drawMode = property.drawMode;
    record.adaptiveTiling = property.adaptive != 0;
    return record;
}

bool ColliderTilingRecord2D::SameAs(const ColliderTilingRecord2D& other) const
{
    const float mine[10] = {border.x, border.y,  border.z,  border.w,  pivot.x,
                            pivot.y,  oldSize.x, oldSize.y, newSize.x, newSize.y};
    const float theirs[10] = {other.border.x, other.border.y,  other.border.z,  other.border.w,  other.pivot.x,
                              other.pivot.y,  other.oldSize.x, other.oldSize.y, other.newSize.x, other.newSize.y};
    for (int i = 0; i < 10; ++i)
    {
        // Written as a negated equality so that NaN counts as a difference. A description holding
        // NaN is thus stored and reported as changed each time it arrives.
        if (!(mine[i] == theirs[i]))
            return false;
    }
    // The threshold is compared with the stored value, which stays put while descriptions count as
    // equal, so small drifts add up until they pass the tolerance. 0.5 against 0.5000005 is still
    // the same.
    return drawMode == other.drawMode && adaptiveTiling == other.adaptiveTiling &&
           std::fabs(adaptiveTilingThreshold - other.adaptiveTilingThreshold) <= kThresholdTolerance;
}

bool ColliderTilingRecord2D::Store(const SpriteTilingProperty* property)
{
    if (property == nullptr)
    {
        // Draw mode 0 is enough to make UsesTiling false. True is returned even if it was 0
        // already, so each null call notifies the owner.
        drawMode = 0;
        return true;
    }
    const ColliderTilingRecord2D incoming = FromProperty(*property);
    if (SameAs(incoming))
        return false;
    *this = incoming;
    return true;
}
SpriteTilingProperty ColliderTilingRecord2D::ToProperty() const
{
    SpriteTilingProperty property;
    property.border = border;
    property.pivot = pivot;
    property.spriteSize = oldSize;
    property.targetSize = newSize;
    property.drawMode = drawMode;
    // The flag is normalised on the round trip: an incoming 2 is stored as true and comes back as
    // 1.
    property.adaptive = adaptiveTiling ? 1 : 0;
    property.adaptiveThreshold = adaptiveTilingThreshold;
    return property;
}

void ColliderAutoTiling::SetAutoTiling(bool autoTiling)
{
    if (autoTiling == m_AutoTiling)
        return;
    m_AutoTiling = autoTiling;
    OnTilingChanged();
}

void ColliderAutoTiling::SetSpriteTilingProperty(const SpriteTilingProperty* property)
{
    // The owner is told even while auto tiling is off; whether the tiling matters is for its
    // rebuild to decide.
    if (m_SpriteTilingProperty.Store(property))
        OnTilingChanged();
}

bool ColliderAutoTiling::GenerateTiledUnion(const Polygon2D& source, const Matrix4x4f& matrix, const Vector2f& offset,
                                            orvex::IntPolygons& output) const
{
    output.clear();
    Polygon2D tiled;
    JobFence fence;
    GenerateSpriteTilingForCollider(fence, m_SpriteTilingProperty.ToProperty(), kTilingMergeDistance,
                                    kTilingMinPointsPerPath, source, tiled);
    // The job fills the local `tiled`, so it must be finished before the paths are read and before
    // this scope ends.
    SyncFence(fence);
    orvex::IntPolygons paths;
    ConvertPolygonToIntPaths(tiled.GetPaths(), paths, matrix, offset);
    // Tiles that touch or overlap become one outline, which removes the inner edges between them.
    UnionIntPaths(paths, output);
    return !output.empty();
}

bool ColliderAutoTiling::GenerateTiledOutline(const Polygon2D& source, Polygon2D::TPaths& output) const
{
    output.clear();
    orvex::IntPolygons united;
    // Identity and zero offset keep the outline in the collider's own space, with its offset left
    // out. On failure `output` is already empty.
    if (!GenerateTiledUnion(source, Matrix4x4f(), Vector2f(0.0f, 0.0f), united))
        return false;
    ConvertIntPathsToPolygon(united, kColliderFloatScale, output);
    return true;
}
