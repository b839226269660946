#pragma once

// The 2D physics module's interface as the engine calls it: the scene ray
// cast that the cameras' mouse events use. The hit names the collider and
// the rigid body it is attached to (null for none).
//
// The slot (GetPhysics2DModuleInterface, ModuleSlots.h) stays empty while no
// 2D physics module is installed; every caller tests it and skips its work.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Component;

struct Physics2DRaycastHit
{
    Vector2f point{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    float distance = 0.0f;
    Component* collider = nullptr;
    Component* rigidbody = nullptr;
};

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;

    // Whether the ray from `origin` along the unit `direction` (z is
    // ignored by the plane's bodies) hits a collider on the layers of
    // `layerMask` within `maxDistance`; the nearest hit goes to `hit`.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                         Physics2DRaycastHit& hit) = 0;
};
