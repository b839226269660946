// The primitive colliders fitted to their game object's renderer when they
// are added: the renderer's local box gives the box's size and centre, the
// sphere's radius, the capsule's radius and height; without a renderer (or
// with an empty box) the setters take the defaults.
//
// Threading: main thread.

#include <algorithm>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// The renderer's local box of the collider's game object.
bool RendererBox(const Component& collider, AABB& box)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return gameObject != nullptr && CalculateRendererLocalBounds(*gameObject, box);
}
} // namespace

void BoxCollider::ResetFromContext()
{
    AABB box;
    if (!RendererBox(*this, box))
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    SetSize(box.m_Extent * 2.0f);
    SetCenter(box.m_Center);
}

void SphereCollider::ResetFromContext()
{
    AABB box;
    if (!RendererBox(*this, box))
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const Vector3f& extent = box.m_Extent;
    SetRadius(std::max({extent.x, extent.y, extent.z}));
    SetCenter(box.m_Center);
}

void CapsuleCollider::ResetFromContext()
{
    AABB box;
    SetDirection(1);
    if (!RendererBox(*this, box))
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const Vector3f& extent = box.m_Extent;
    SetRadius(std::max(extent.x, extent.z));
    SetHeight(extent.y * 2.0f);
    SetCenter(box.m_Center);
}
