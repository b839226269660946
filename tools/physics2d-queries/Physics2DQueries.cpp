// A test tool: builds a fixed 2D scene and prints the answers of a fixed
// list of queries, one line each.
//
// Scene (all static, names as printed):
//   BoxA    unit box at (2, 0), z 0
//   BoxB    2 x 1 box at (5, 0.5), z 2
//   Circle  radius 0.75 at (0, 3), z -1
//   Edge    an edge chain (-3, -1) (-1, -1) (1, -2), z 0
//   Trigger a trigger box 2 x 2 at (-4, 3), z 0
//   Deep    unit box at (2, 0.25), z 5 (behind BoxA)
//   Ring    a composite outline of four boxes on a static body: the square
//           [6, 10] x [3, 7] around the hole [7, 9] x [4, 6], z 0
//
// Lines: "ray <tag> <name> <px> <py> <nx> <ny> <fraction> <distance>" per
// hit, "overlap <tag> <names...>", "cast <tag> <name> <cx> <cy> <px> <py>
// <nx> <ny> <fraction> <distance>", "particle <index> <x> <y> <nx> <ny>
// <collider name>"; numbers with 6 decimals.

#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Builds an object from a null-terminated component list. Transform is named alongside the
// requested component because the position is set through it straight away. The collider keeps its
// default shape until the caller sets a size, radius or points.
GameObject& Make(const char* name, const char* component, const Vector3f& position)
{
    const char* components[] = {"Transform", component, nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), components);
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
    return *gameObject;
}

// Finds the component by its registered type. The result is dereferenced unchecked, so T must be
// one of the components the object was created with.
template<class T>
T& Get(GameObject& gameObject)
{
    return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

const char* NameOf(const Collider2D* collider)
{
    return collider != nullptr ? collider->GetGameObjectPtr()->GetName() : "none";
}

// Prints the hits in the order the query left them, so a change of hit order changes the output.
// An empty list still gives a line, which keeps every ray visible in the output.
void PrintRays(const char* tag, const RaycastHits2D& hits)
{
    if (hits.empty())
        std::printf("ray %s none\n", tag);
    for (const RaycastHit2D& hit : hits)
        std::printf("ray %s %s %.6f %.6f %.6f %.6f %.6f %.6f\n", tag, NameOf(hit.collider), hit.point.x, hit.point.y,
                    hit.normal.x, hit.normal.y, hit.fraction, hit.distance);
}

// Unlike rays and casts, an empty result prints just the tag with no names after it.
void PrintOverlap(const char* tag, const Colliders2D& found)
{
    std::string line = std::string("overlap ") + tag;
    for (const Collider2D* collider : found)
        line += std::string(" ") + NameOf(collider);
    std::printf("%s\n", line.c_str());
}

void PrintCasts(const char* tag, const RaycastHits2D& hits)
{
    if (hits.empty())
        std::printf("cast %s none\n", tag);
    for (const RaycastHit2D& hit : hits)
        std::printf("cast %s %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", tag, NameOf(hit.collider), hit.centroid.x,
                    hit.centroid.y, hit.point.x, hit.point.y, hit.normal.x, hit.normal.y, hit.fraction, hit.distance);
}
} // namespace

// The order matters: core and object model first, then the managers and settings, then the scene,
// and the queries last. The result is only printed, not judged; the exit code is 0 whatever the
// queries answer.
int main()
{
    InitializeCore();
    InitializeObjectModel();
    CreatePhysics2DManager();
    TimeManager* time = static_cast<TimeManager*>(
        Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kTimeManagerSlot, time);
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kPhysics2DSettingsSlot, settings);
    // The settings object is produced directly rather than loaded, so its defaults and awake step
    // are run by hand. The two setters come afterwards so that Reset cannot overwrite them.
    settings->Reset();
    settings->AwakeAfterLoad(0);
    settings->SetQueriesStartInColliders(false);
    settings->SetQueriesHitTriggers(false);

    Get<BoxCollider2D>(Make("BoxA", "BoxCollider2D", Vector3f(2, 0, 0))).SetSize(Vector2f(1, 1));
    Get<BoxCollider2D>(Make("BoxB", "BoxCollider2D", Vector3f(5, 0.5f, 2))).SetSize(Vector2f(2, 1));
    Get<CircleCollider2D>(Make("Circle", "CircleCollider2D", Vector3f(0, 3, -1))).SetRadius(0.75f);
    // Edge points are relative to the object, which sits at the origin, so here they equal world
    // coordinates.
    const Vector2f chain[] = {{-3, -1}, {-1, -1}, {1, -2}};
    Get<EdgeCollider2D>(Make("Edge", "EdgeCollider2D", Vector3f(0, 0, 0))).SetPoints(chain, 3);
    BoxCollider2D& trigger = Get<BoxCollider2D>(Make("Trigger", "BoxCollider2D", Vector3f(-4, 3, 0)));
    trigger.SetSize(Vector2f(2, 2));
    trigger.SetIsTrigger(true);
    Get<BoxCollider2D>(Make("Deep", "BoxCollider2D", Vector3f(2, 0.25f, 5))).SetSize(Vector2f(1, 1));

    const char* ringParts[] = {"Transform", "Rigidbody2D", "CompositeCollider2D", nullptr};
    GameObject* ring = CreateGameObject(CoreString("Ring"), ringParts);
    Get<Rigidbody2D>(*ring).SetBodyType(RigidbodyType2D::Static);
    Transform* ringTransform = static_cast<Transform*>(ring->QueryTransform());
    // The parts touch without overlapping: the top and bottom bars span x 6 to 10 at y 6 to 7 and
    // y 3 to 4, and the side bars fill y 4 to 6 at x 6 to 7 and x 9 to 10. That leaves the 2 x 2
    // hole.
    const Vector3f partCentres[] = {{8, 6.5f, 0}, {8, 3.5f, 0}, {6.5f, 5, 0}, {9.5f, 5, 0}};
    const Vector2f partSizes[] = {{4, 1}, {4, 1}, {1, 2}, {1, 2}};
    for (int i = 0; i < 4; ++i)
    {
        GameObject& part = Make("RingPart", "BoxCollider2D", partCentres[i]);
        static_cast<Transform*>(part.QueryTransform())->SetParent(ringTransform);
        // Set again after parenting, so the final position is the listed centre whatever SetParent
        // did to it.
        static_cast<Transform*>(part.QueryTransform())->SetPosition(partCentres[i]);
        Get<BoxCollider2D>(part).SetSize(partSizes[i]);
        Get<BoxCollider2D>(part).SetUsedByComposite(true);
    }

    const QueryFilter2D all;
    QueryFilter2D front = all;
    front.filterByDepth = true;
    // No lower bound, so Circle at z -1 stays in. The upper bound of 1 drops BoxB at z 2 and Deep
    // at z 5.
    front.depthMin = -INFINITY;
    front.depthMax = 1.0f;
    RaycastHits2D hits(kMemTempAlloc);
    // Shares one hit list between calls and clears it first, so no hit from an earlier ray is
    // printed under a later tag.
    auto rays = [&](const char* tag, const Vector2f& origin, const Vector2f& direction, float distance,
                    const QueryFilter2D& filter)
    {
        hits.clear();
        Physics2D::RaycastAll(origin, direction, distance, filter, nullptr, false, hits);
        PrintRays(tag, hits);
    };
    // At y 0.1 the ray meets BoxA and Deep at the same x, 1.5, which is fraction 0.15 of 10, and
    // then BoxB at x 4, fraction 0.4. The next call repeats it with the depth filter, leaving
    // BoxA.
    rays("right", Vector2f(0, 0.1f), Vector2f(1, 0), 10.0f, all);
    rays("right-front", Vector2f(0, 0.1f), Vector2f(1, 0), 10.0f, front);
    // y 0.6 passes over BoxA, whose top is 0.5, but still crosses Deep (top 0.75) and BoxB (top
    // 1).
    rays("infinite", Vector2f(0, 0.6f), Vector2f(1, 0), INFINITY, all);
    // At x 0.2 the second edge segment lies at y -1.6, so Edge is met before Circle.
    rays("up", Vector2f(0.2f, -5), Vector2f(0, 1), 20.0f, all);
    rays("slant", Vector2f(-4, -3), Vector2f(1, 1.5f), 10.0f, all);
    // Crosses the trigger box first, which the settings above exclude, then Circle at x -0.75,
    // 5.25 from the origin.
    rays("trigger", Vector2f(-6, 3), Vector2f(1, 0), 10.0f, all);
    // Starts inside the hole, so the first wall on its way is the inner side at x 9, reached at y
    // 5.5.
    rays("ring", Vector2f(8, 5), Vector2f(1, 0.5f), 10.0f, all);
    rays("ring-outside", Vector2f(8, 1), Vector2f(0, 1), 10.0f, all);
    hits.clear();
    // Starts exactly on BoxB's right side and runs along the line of BoxA's top, y 0.5, so both
    // are boundary cases.
    Physics2D::LinecastAll(Vector2f(6, 0.5f), Vector2f(1, 0.5f), all, nullptr, false, hits);
    PrintRays("line", hits);

    Colliders2D found(kMemTempAlloc);
    // The query lambdas write into the shared list by reference; it is emptied before each one
    // runs.
    auto overlap = [&](const char* tag, auto query)
    {
        found.clear();
        query();
        PrintOverlap(tag, found);
    };
    overlap("point", [&] { Physics2D::OverlapPointAll(Vector2f(2.2f, 0.3f), all, nullptr, found); });
    // Near misses would show here: BoxA's closest corner is about 1.118 from the centre against a
    // radius of 1.2, and Circle is 1.803 away against a radius sum of 1.95.
    overlap("circle", [&] { Physics2D::OverlapCircleAll(Vector2f(1, 1.5f), 1.2f, all, nullptr, found); });
    overlap("circle-edge", [&] { Physics2D::OverlapCircleAll(Vector2f(-2, -0.5f), 0.6f, all, nullptr, found); });
    overlap("box",
            [&] { Physics2D::OverlapBoxAll(Vector2f(3.5f, 0.5f), Vector2f(1.2f, 0.5f), 0, all, nullptr, found); });
    // The area covers Trigger exactly and cuts into Circle, so it also shows whether triggers are
    // left out.
    overlap("area", [&] { Physics2D::OverlapAreaAll(Vector2f(-5, 2), Vector2f(0.5f, 4), all, nullptr, found); });
    // The hole reaches 1 from its centre to each side: radius 0.9 stays clear of the ring, while
    // 1.05 below reaches 0.05 into it.
    overlap("ring-hole", [&] { Physics2D::OverlapCircleAll(Vector2f(8, 5), 0.9f, all, nullptr, found); });
    overlap("ring-edge", [&] { Physics2D::OverlapCircleAll(Vector2f(8, 5), 1.05f, all, nullptr, found); });
    overlap("capsule",
            [&] { Physics2D::OverlapCapsuleAll(Vector2f(3.5f, 1.4f), Vector2f(4, 1), 1, 0, all, nullptr, found); });

    hits.clear();
    // The circle touches the sides at x 1.5 with its centre at about 1.25, a travel of 2.25 or
    // fraction 0.225. BoxB follows with the centre at about 3.75.
    Physics2D::CircleCastAll(Vector2f(-1, 0.25f), 0.25f, Vector2f(1, 0), 10.0f, all, nullptr, false, hits);
    PrintCasts("circle", hits);
    hits.clear();
    // Starts within Circle, the case that SetQueriesStartInColliders(false) governs. Turned by 45
    // degrees, the box leads with a corner about 0.354 below its centre, and Edge lies at y -1.5
    // under it.
    Physics2D::BoxCastAll(Vector2f(0, 3), Vector2f(0.5f, 0.5f), 45.0f, Vector2f(0, -1), 10.0f, all, nullptr, false,
                          hits);
    PrintCasts("box", hits);
    hits.clear();
    Physics2D::CapsuleCastAll(Vector2f(5, 4), Vector2f(3, 1), 1, 0, Vector2f(0, -1), 10.0f, all, nullptr, false, hits);
    PrintCasts("capsule", hits);

    // The last lane pads the block: its index is not below the count.
    ParticleBlock2D block = {{0, 1, 2, 3}, {2.0f, -2.0f, 5.0f, 5.0f}, {2.0f, 0.0f, 3.0f, 3.0f},
                             {0, 0, 0, 0}, {2.0f, -2.0f, 5.0f, 5.0f}, {-1.0f, -3.0f, 0.0f, 0.0f},
                             {0, 0, 0, 0}, {0.1f, 0.1f, 0.2f, 0.2f}};
    dynamic_array<ParticleCollision2D> records(kMemTempAlloc);
    Physics2D::CollideParticles(&block, 1, 3, records, -1, 16);
    for (const ParticleCollision2D& record : records)
    {
        // Records carry an instance ID rather than a pointer, so the collider is looked up before
        // its name can be printed; an ID that finds no object prints "none".
        const Object* collider = FindObjectInInstanceIDMap(record.colliderInstanceID);
        std::printf("particle %d %.6f %.6f %.6f %.6f %s\n", record.particleIndex, record.position[0],
                    record.position[1], record.normal[0], record.normal[1],
                    collider != nullptr ? static_cast<const Collider2D*>(collider)->GetGameObjectPtr()->GetName()
                                        : "none");
    }
    return 0;
}
