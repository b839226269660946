// The 2D colliders fitted to their game object when they are added
// (ResetFromContext), the handlers of the tiling description the box and
// polygon colliders keep from their sprite renderer
// ("OnSpriteTilingPropertyChange"), and the colliders fitted to a polygon
// ("OnSetPolygon2D").
//
// Threading: main thread.

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"

namespace
{
constexpr float kMinRadius = 0.0001f;
constexpr float kMaxRadius = 1000000.0f;
// The sprite outline a polygon collider starts from.
constexpr float kOutlineDetail = 0.25f;
constexpr uint8_t kOutlineAlphaTolerance = 200;
constexpr int32_t kFallbackSides = 5;
// A narrower renderer leaves the edge its unit default.
constexpr float kNarrowestEdgeExtent = 0.000050249997f;

// The bounds of the collider's game object's renderer in the renderer
// transform's local space.
bool RendererBounds(const Component& collider, AABB& bounds)
{
    // False when there is no game object or no bounds can be calculated. Callers then leave
    // `bounds` unread, and apart from the polygon, which has a fallback, they keep their current
    // geometry.
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return gameObject != nullptr && CalculateRendererLocalBounds(*gameObject, bounds);
}

SpriteRenderer* SpriteRendererOf(const Component& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // The query is by the sprite renderer's own type, so the downcast holds, and a null result
    // passes through it as null.
    return static_cast<SpriteRenderer*>(gameObject->QueryComponentByType(SpriteRenderer::GetTypeStatic()));
}

Vector2f CentreOf(const AABB& bounds)
{
    return Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

const SpriteTilingProperty* TilingPropertyOf(const MessageData& data)
{
    // Valid for the tiling message alone, whose payload is this struct. A null payload stays null
    // and reaches the record's Store, which takes it as "no tiling".
    return reinterpret_cast<const SpriteTilingProperty*>(data.data);
}

void HandleBoxTilingChange(Object* receiver, int32_t, MessageData& data)
{
    // The cast names the concrete collider because the setter lives in a secondary base. It relies
    // on the callback being registered for this type.
    static_cast<BoxCollider2D*>(receiver)->SetSpriteTilingProperty(TilingPropertyOf(data));
}

void HandlePolygonTilingChange(Object* receiver, int32_t, MessageData& data)
{
    static_cast<PolygonCollider2D*>(receiver)->SetSpriteTilingProperty(TilingPropertyOf(data));
}

void RegisterTilingChange(const RuntimeTypeRecord& type, MessageCallback callback)
{
    // A negative index means the message has no slot to register under, so nothing is hooked up.
    if (kOnSpriteTilingPropertyChange.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(type, kOnSpriteTilingPropertyChange, callback,
                                                    kOnSpriteTilingPropertyChange.GetParameterType());
}
} // namespace

void InitializeBoxCollider2DTiling()
{
    RegisterTilingChange(BoxCollider2D::GetTypeStatic(), HandleBoxTilingChange);
}

void InitializePolygonCollider2DTiling()
{
    RegisterTilingChange(PolygonCollider2D::GetTypeStatic(), HandlePolygonTilingChange);
}

// --- Box ---

void BoxCollider2D::ResetFromContext()
{
    AABB bounds;
    SpriteRenderer* spriteRenderer = SpriteRendererOf(*this);
    if (spriteRenderer != nullptr)
    {
        const SpriteTilingProperty property = spriteRenderer->GetTilingProperty();
        SetSpriteTilingProperty(&property);
        // Bounds are asked for in the renderer's current draw mode, so the size agrees with the
        // tiling description just stored.
        bounds = spriteRenderer->GetSpriteBounds(spriteRenderer->GetDrawMode());
    }
    else if (!RendererBounds(*this, bounds))
        return;
    // Extents are half sizes: an extent of (1.5, 0.5) around (2, 1) gives size (3, 1) and offset
    // (2, 1). The fields are written directly so that one rebuild at the end covers both, and a
    // collider not yet awake builds nothing here.
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
    m_Offset = CentreOf(bounds);
    RecreateShapesWhenAdded();
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    bool any = false;
    Vector2f low(0.0f, 0.0f);
    Vector2f high(0.0f, 0.0f);
    for (size_t path = 0; path < polygon.GetPathCount(); ++path)
    {
        for (const Vector2f& point : polygon.GetPath(path))
        {
            // The first point seeds both corners. Starting from the zero vectors would stretch the
            // box to the origin for a polygon lying away from it.
            low = any ? Vector2f(std::min(low.x, point.x), std::min(low.y, point.y)) : point;
            high = any ? Vector2f(std::max(high.x, point.x), std::max(high.y, point.y)) : point;
            any = true;
        }
    }
    if (!any)
        return;
    // Points (1, 1), (3, 1) and (3, 5) give offset (2, 3) and size (2, 4). A polygon without
    // points has already returned, leaving the box as it was.
    SetOffset(Vector2f((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f));
    SetSize(Vector2f(high.x - low.x, high.y - low.y));
}

// --- Circle and capsule ---

void CircleCollider2D::ResetFromContext()
{
    AABB bounds;
    if (!RendererBounds(*this, bounds))
        return;
    // The larger half extent wins: a 4 by 1 renderer gives radius 2, which spans the long side and
    // overshoots the short one.
    const float radius = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
    // NaN is tested first because a clamp's comparisons would let it through. The lower bound
    // keeps a renderer of no size from giving a zero radius.
    m_Radius = std::isnan(radius) ? kMinRadius : std::clamp(radius, kMinRadius, kMaxRadius);
    m_Offset = CentreOf(bounds);
    RecreateShapesWhenAdded();
}

void CapsuleCollider2D::ResetFromContext()
{
    AABB bounds;
    if (!RendererBounds(*this, bounds))
        return;
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
    m_Offset = CentreOf(bounds);
    RecreateShapesWhenAdded();
}

// --- Edge and polygon ---

void EdgeCollider2D::ResetFromContext()
{
    AABB bounds;
    if (!RendererBounds(*this, bounds))
        return;
    // Cleared after the bounds are known, so a collider without a renderer keeps its points.
    m_Points.clear();
    if (bounds.m_Extent.x < kNarrowestEdgeExtent)
    {
        m_Points.push_back(Vector2f(-0.5f, 0.0f));
        m_Points.push_back(Vector2f(0.5f, 0.0f));
        return;
    }
    // A level line through the centre: centre (1, 2) with extent x 3 runs from (-2, 2) to (4, 2).
    // The centre is already in the points, so the offset is left alone.
    m_Points.push_back(Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y));
    m_Points.push_back(Vector2f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y));
    RecreateShapesWhenAdded();
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    // Path 0 alone is taken, and no closing side from its last point back to its first is added
    // here.
    const Polygon2D::TPath& path = polygon.GetPath(0);
    SetPoints(path.data(), path.size());
}

void PolygonCollider2D::RefreshTilingFromRenderer()
{
    if (SpriteRenderer* spriteRenderer = SpriteRendererOf(*this))
    {
        const SpriteTilingProperty property = spriteRenderer->GetTilingProperty();
        SetSpriteTilingProperty(&property);
    }
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    // SetPath needs an existing slot. Further paths the collider already has stay as they are;
    // path 0 is the one replaced.
    if (m_Points.GetPathCount() == 0)
        m_Points.SetPathCount(1);
    m_Points.SetPath(0, polygon.GetPath(0));
    Refresh();
}

void PolygonCollider2D::ResetFromContext()
{
    SpriteRenderer* spriteRenderer = SpriteRendererOf(*this);
    if (spriteRenderer != nullptr && spriteRenderer->GetCachedSprite() != nullptr)
    {
        m_Points.GenerateFromSprite(*spriteRenderer->GetCachedSprite(), kOutlineDetail, kOutlineAlphaTolerance, true,
                                    Vector2f(0.0f, 0.0f));
        // An outline without paths falls through to the primitive below, as does a missing sprite.
        if (m_Points.GetPathCount() > 0)
        {
            // The tiling description is brought up to date before the rebuild, because it decides
            // whether the outline gets tiled.
            RefreshTilingFromRenderer();
            RecreateShapesWhenAdded();
            return;
        }
    }
    AABB bounds;
    Vector2f centre(0.0f, 0.0f);
    float scale = 1.0f;
    if (RendererBounds(*this, bounds))
    {
        centre = CentreOf(bounds);
        const float extent = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        // Without a renderer the scale stays 1, and a zero or NaN extent also gives 1, since
        // neither is greater than zero. An extent of (0.5, 2) gives scale 2 on both axes.
        scale = extent > 0.0f ? extent : 1.0f;
    }
    CreatePrimitive(kFallbackSides, Vector2f(scale, scale), centre, false);
    RefreshTilingFromRenderer();
    RecreateShapesWhenAdded();
}
