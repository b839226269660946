// The 2D components' harness: builds the composite-collider fixture scenes
// through the components (game objects, a Rigidbody2D with a
// CompositeCollider2D, merged box and polygon colliders on children) and
// prints the composite's merged paths, one line a path:
//   <scene> path <x0> <y0> <x1> <y1> ...
// composite_outline_check.py compares their area with the union of the same
// inputs computed by shapely.
//
// Scenes (body at the origin, unrotated):
//   boxes: unit boxes at (0, 0) and (0.5, 0.5), and a 1 x 0.5 box at (1.5, 0)
//          turned 30 degrees;
//   ring:  a polygon of a 4 x 4 square at (3, 3) around a 2 x 2 hole, and a
//          unit box at (3, 5) over the ring's top edge.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryTransform());
}

template<class T>
T& Get(GameObject& gameObject)
{
    return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

GameObject& Make(const char* name, const char* component, Transform* parent, const Vector3f& position)
{
    const char* names[] = {"Transform", component, nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), names);
    if (parent != nullptr)
        TransformOf(*gameObject).SetParent(parent);
    TransformOf(*gameObject).SetPosition(position);
    return *gameObject;
}

GameObject& MakeBody()
{
    const char* names[] = {"Transform", "Rigidbody2D", "CompositeCollider2D", nullptr};
    GameObject* body = CreateGameObject(CoreString("Body"), names);
    Get<Rigidbody2D>(*body).SetBodyType(RigidbodyType2D::Static);
    return *body;
}

void MergedBox(GameObject& body, const Vector3f& position, const Vector2f& size, float degrees)
{
    GameObject& box = Make("Box", "BoxCollider2D", &TransformOf(body), position);
    const float half = degrees * 0.017453292f * 0.5f;
    TransformOf(box).SetRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    Get<BoxCollider2D>(box).SetSize(size);
    Get<BoxCollider2D>(box).SetUsedByComposite(true);
}

void Print(const char* scene, GameObject& body)
{
    for (const Polygon2D::TPath& path : Get<CompositeCollider2D>(body).GetCompositePaths().GetPaths())
    {
        std::printf("%s path", scene);
        for (const Vector2f& p : path)
            std::printf(" %.9g %.9g", p.x, p.y);
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--composite") != 0)
    {
        std::fprintf(stderr, "usage: physics2d-harness --composite\n");
        return 2;
    }
    InitializeCore();
    InitializeObjectModel();
    CreatePhysics2DManager();
    Object* time = Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerInContext(kTimeManagerSlot, time);
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kPhysics2DSettingsSlot, settings);
    settings->Reset();
    settings->AwakeAfterLoad(0);

    GameObject& boxes = MakeBody();
    MergedBox(boxes, Vector3f(0, 0, 0), Vector2f(1, 1), 0.0f);
    MergedBox(boxes, Vector3f(0.5f, 0.5f, 0), Vector2f(1, 1), 0.0f);
    MergedBox(boxes, Vector3f(1.5f, 0, 0), Vector2f(1, 0.5f), 30.0f);
    Print("boxes", boxes);

    GameObject& ring = MakeBody();
    GameObject& polygon = Make("Ring", "PolygonCollider2D", &TransformOf(ring), Vector3f(3, 3, 0));
    const Vector2f outer[] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const Vector2f hole[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    PolygonCollider2D& collider = Get<PolygonCollider2D>(polygon);
    collider.SetPathCount(2);
    collider.SetPath(0, outer, 4);
    collider.SetPath(1, hole, 4);
    collider.SetUsedByComposite(true);
    MergedBox(ring, Vector3f(3, 5, 0), Vector2f(1, 1), 0.0f);
    Print("ring", ring);
    return 0;
}
