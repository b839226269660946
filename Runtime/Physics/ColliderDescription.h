#pragma once

// What the physics module tells other subsystems and scripts about colliders
// without handing them kit objects: a primitive collider's kind, world pose
// and size (DescribeColliderPrimitive) and the colliders of a hierarchy
// (GatherColliders): the bodies behind the query interface's entries of the
// same names.
//
// Threading: main thread. Ownership: the descriptions point at the engine's
// objects, which stay the engine's.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Collider;
class Component;
class GameObject;
class Mesh;
class Object;

enum ColliderPrimitiveKind : int32_t
{
    kColliderPrimitiveMesh = 0,
    kColliderPrimitiveBox = 1,
    kColliderPrimitiveSphere = 2,
    kColliderPrimitiveCapsule = 3,
};

struct ColliderPrimitiveDesc
{
    Collider* collider = nullptr;
    int32_t kind = kColliderPrimitiveBox;
    Vector3f position;
    Quaternionf rotation = Quaternionf::Identity();
    // Full sizes in world units: the box's edges, the sphere's diameter on
    // every axis, the capsule's (diameter, total length, diameter) with its
    // length along the rotation's Y axis.
    Vector3f size;
    // The collision mesh of a mesh collider; null for the primitives.
    Mesh* mesh = nullptr;
};

// False for objects that are not box, sphere, capsule or mesh colliders, and
// for a mesh collider without a mesh (its size is the diagonal of the world
// scale matrix, its pose the Transform's).
bool DescribeColliderPrimitive(Object* object, ColliderPrimitiveDesc& out);
// The colliders of the game object and its descendants (inactive ones only
// with `includeInactive`); without `includeDisabled` each disabled one is
// replaced by the list's last, so the order of the rest changes.
void GatherColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                     dynamic_array<Component*>& out);
