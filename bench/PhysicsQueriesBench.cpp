// Scene queries per second against a field of 2,000 static unit boxes
// (50 x 40 on a 3 m grid, game objects with box colliders): 100,000
// raycasts and 10,000 sphere overlaps through `PhysicsQuery` (the query
// filter's pre- and post-filter call per candidate, conversion to
// `RaycastHit`), the same rays through the kit without a filter callback,
// and through Bullet's btCollisionWorld::rayTest on the same boxes (the
// peer). The difference between the first two is the engine's filtering and
// conversion share; the rule that every candidate passes the pre- and the
// post-filter fixes most of it.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "Kits/PhysX/include/PxQuery.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace orvexpx;

namespace
{
constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr float kSpacing = 3.0f;
constexpr int kRays = 100000;
constexpr int kOverlaps = 10000;

struct Ray
{
    Vector3f origin, direction;
};

// The boxes as engine colliders, the same boxes in a plain Bullet world, and
// the rays: from above the field downwards, slanted.
struct QueryWorld
{
    QueryWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        PhysicsManager* manager = static_cast<PhysicsManager*>(
            Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysicsManagerSlot, manager);
        manager->AwakeAfterLoad(0);
        const char* components[] = {"BoxCollider", nullptr};
        for (int i = 0; i < kColumns; ++i)
            for (int k = 0; k < kRows; ++k)
            {
                const Vector3f at(float(i) * kSpacing, 0.0f, float(k) * kSpacing);
                GameObject* box = CreateGameObject(CoreString("Box"), components);
                static_cast<Transform*>(box->QueryTransform())->SetPosition(at);
                objects.emplace_back(std::make_unique<btCollisionObject>());
                objects.back()->setCollisionShape(&shape);
                objects.back()->setWorldTransform(
                    btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
                world.addCollisionObject(objects.back().get());
            }
        world.updateAabbs();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(0.0f, kSpacing * kColumns), along(0.0f, kSpacing * kRows),
            slant(-0.3f, 0.3f);
        for (int r = 0; r < kRays; ++r)
            rays.push_back(
                {Vector3f(across(random), 20.0f, along(random)), Vector3f(slant(random), -1.0f, slant(random))});
    }

    btBoxShape shape{btVector3(0.5f, 0.5f, 0.5f)};
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<Ray> rays;
};

QueryWorld& World()
{
    static QueryWorld* world = new QueryWorld();
    return *world;
}

void BM_EngineRaycasts(benchmark::State& state)
{
    QueryWorld& world = World();
    PhysicsQuery& query = GetPhysicsQuery();
    int hits = 0;
    for (auto _ : state)
    {
        for (const Ray& ray : world.rays)
        {
            RaycastHit hit;
            hits += query.Raycast(ray.origin, ray.direction, 100.0f, &hit, 0xFFFFFFFFu, 0);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_KitRaycastsWithoutFilter(benchmark::State& state)
{
    QueryWorld& world = World();
    PxScene& scene = *GetPhysicsScene();
    int hits = 0;
    for (auto _ : state)
    {
        for (const Ray& ray : world.rays)
        {
            PxHitBuffer<PxRaycastHit> hit;
            const Vector3f unit = Normalize(ray.direction);
            hits += PxSceneQuery::raycast(scene, ToPxVec3(ray.origin), ToPxVec3(unit), 100.0f, hit);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_BulletRayTest(benchmark::State& state)
{
    QueryWorld& world = World();
    int hits = 0;
    for (auto _ : state)
    {
        for (const Ray& ray : world.rays)
        {
            const Vector3f unit = Normalize(ray.direction);
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(unit.x, unit.y, unit.z) * 100.0f;
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.world.rayTest(from, to, result);
            hits += result.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_EngineSphereOverlaps(benchmark::State& state)
{
    QueryWorld& world = World();
    PhysicsQuery& query = GetPhysicsQuery();
    size_t found = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kOverlaps; ++i)
        {
            const Vector3f at(world.rays[size_t(i)].origin.x, 0.0f, world.rays[size_t(i)].origin.z);
            found += query.Overlap(PxSphereGeometry(1.5f), PxTransform(ToPxVec3(at)), 0xFFFFFFFFu, 0).size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOverlaps);
}
} // namespace

BENCHMARK(BM_EngineRaycasts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitRaycastsWithoutFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSphereOverlaps)->Unit(benchmark::kMillisecond);
