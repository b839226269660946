/*
 * Answers contact, overlap and cast questions for a body by asking each attached collider in turn
 * and combining the answers. The yes-or-no queries share one helper that stops at the first
 * collider that passes. The two casts share another that pools every collider's hits and hands
 * back the nearest. They differ only in the filter: one builds it per collider from the project
 * settings, the other uses the caller's. Nothing is cached, so the attached colliders are gathered
 * afresh on each call.
 */
#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Whether `test` holds for some collider attached to `body`.
template<class Test>
bool AnyAttached(const Rigidbody2D& body, Test test)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    body.GetAttachedColliders(colliders);
    // A body with no attached colliders gives false, since any_of over an empty range is false.
    return std::any_of(colliders.begin(), colliders.end(), test);
}

// `filterFor(collider)` gives each attached collider's filter.
template<class FilterFor>
int32_t CastAttached(const Rigidbody2D& body, const Vector2f& direction, float distance, FilterFor filterFor,
                     RaycastHit2D* buffer, int32_t capacity)
{
    // Checked before any collider is gathered, so a call without room for hits costs no casts.
    if (buffer == nullptr || capacity <= 0)
        return 0;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    body.GetAttachedColliders(colliders);
    RaycastHits2D hits(kMemTempAlloc);
    // The filter is asked for once per collider because the colliders of one body may sit on
    // different layers.
    for (Collider2D* collider : colliders)
        Physics2D::CastCollider(*collider, direction, distance, filterFor(*collider), true, hits);
    // Sorting comes before the cut to capacity, so a short buffer gets the nearest hits: fractions
    // 0.7, 0.2, 0.5 with capacity 2 return 0.2 and 0.5. Equal fractions keep the order in which
    // they were cast.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    const int32_t count = std::min<int32_t>(capacity, int32_t(hits.size()));
    std::copy(hits.begin(), hits.begin() + count, buffer);
    return count;
}
} // namespace

bool Rigidbody2D::IsTouching(const Collider2D* collider) const
{
    return collider != nullptr &&
           AnyAttached(*this, [collider](const Collider2D* own) { return Physics2D::IsTouching(own, collider); });
}

bool Rigidbody2D::IsTouching(const Collider2D* collider, const QueryFilter2D& filter) const
{
    return collider != nullptr && AnyAttached(*this, [collider, &filter](const Collider2D* own)
                                              { return Physics2D::IsTouching(own, collider, filter); });
}

bool Rigidbody2D::IsTouching(const QueryFilter2D& filter) const
{
    return AnyAttached(*this, [&filter](const Collider2D* own) { return Physics2D::IsTouching(own, filter); });
}

bool Rigidbody2D::IsTouchingLayers(int32_t layerMask) const
{
    return AnyAttached(*this,
                       [layerMask](const Collider2D* own) { return Physics2D::IsTouchingLayers(own, layerMask); });
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    return AnyAttached(*this, [&point](const Collider2D* own) { return own->OverlapPoint(point); });
}

int32_t Rigidbody2D::OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        Physics2D::OverlapCollider(*collider, const_cast<Rigidbody2D*>(this), filter, results);
    // The count is the final size of the list, not a tally of what this call appended.
    return int32_t(results.size());
}

int32_t Rigidbody2D::Cast(const Vector2f& direction, float distance, RaycastHit2D* buffer, int32_t capacity) const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return CastAttached(
        *this, direction, distance,
        [settings](const Collider2D& collider)
        {
            QueryFilter2D filter;
            // Without settings, triggers are not accepted and the layer mask below becomes -1,
            // which has every bit set.
            filter.acceptTriggers = settings != nullptr && settings->GetQueriesHitTriggers();
            filter.filterByLayer = true;
            const GameObject* gameObject = collider.GetGameObjectPtr();
            // A collider without a game object is treated as being on layer 0.
            const int32_t layer = gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
            filter.layerMask = settings != nullptr ? int32_t(settings->GetLayerCollisionMask(layer)) : -1;
            // Infinite bounds leave depth and normal angle unrestricted.
            filter.depthMin = filter.normalAngleMin = -INFINITY;
            filter.depthMax = filter.normalAngleMax = INFINITY;
            return filter;
        },
        buffer, capacity);
}

int32_t Rigidbody2D::Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, RaycastHit2D* buffer,
                          int32_t capacity) const
{
    return CastAttached(
        *this, direction, distance, [&filter](const Collider2D&) { return filter; }, buffer, capacity);
}
