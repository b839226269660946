// One vehicles update for 100 four-wheel cars (box chassis, wheel colliders
// as children) standing on one ground box: the batched suspension rays with
// the pre-filter per candidate, the tire model in 5 sub-steps (the rule
// below 5 m/s) and the wheels' spin, in ms per `UpdateVehicles`. The floor
// is a plain loop of the same 400 rays through Bullet's
// btCollisionWorld::rayTest on the same boxes; a third case counts the
// rays alone through the kit's batch with and without the engine's
// pre-filter (the share that rule fixes), and the update with one sub-step shows the
// sub-step rule's cost as its difference to the first. The settled cars are
// woken for the update (parked, they fall asleep); a case of the same cars
// asleep shows what a parked car costs: its rays.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Kits/PhysX/include/PxVehicle.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace orvexpx;

namespace
{
constexpr int kCars = 100;
constexpr int kWheels = 4;
constexpr float kSpacing = 6.0f;

struct CarWorld
{
    CarWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        InstallVehiclesModule();
        PhysicsManager* manager = static_cast<PhysicsManager*>(
            Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysicsManagerSlot, manager);
        manager->AwakeAfterLoad(0);
        const char* groundParts[] = {"BoxCollider", nullptr};
        GameObject* ground = CreateGameObject(CoreString("Ground"), groundParts);
        static_cast<Transform*>(ground->QueryTransform())->SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(ground->QueryComponentByType(BoxCollider::GetTypeStatic()))
            ->SetSize(Vector3f(400.0f, 1.0f, 400.0f));
        groundObject.setCollisionShape(&groundShape);
        groundObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world.addCollisionObject(&groundObject);

        const char* carParts[] = {"Rigidbody", "BoxCollider", nullptr};
        const char* wheelParts[] = {"Transform", nullptr};
        for (int c = 0; c < kCars; ++c)
        {
            const Vector3f at(float(c % 10) * kSpacing - 30.0f, 0.85f, float(c / 10) * kSpacing - 30.0f);
            GameObject* car = CreateGameObject(CoreString("Car"), carParts);
            Transform* carTransform = static_cast<Transform*>(car->QueryTransform());
            carTransform->SetPosition(at);
            static_cast<Rigidbody*>(car->QueryComponentByType(Rigidbody::GetTypeStatic()))->SetMass(1000.0f);
            static_cast<BoxCollider*>(car->QueryComponentByType(BoxCollider::GetTypeStatic()))
                ->SetSize(Vector3f(2.0f, 0.5f, 4.0f));
            auto& chassis = chassisObjects.emplace_back(std::make_unique<btCollisionObject>());
            chassis->setCollisionShape(&chassisShape);
            chassis->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
            world.addCollisionObject(chassis.get());
            for (int w = 0; w < kWheels; ++w)
            {
                const Vector3f local(w % 2 == 0 ? -0.9f : 0.9f, -0.3f, w < 2 ? 1.5f : -1.5f);
                GameObject* wheel = CreateGameObject(CoreString("Wheel"), wheelParts);
                Transform* wheelTransform = static_cast<Transform*>(wheel->QueryTransform());
                wheelTransform->SetParent(carTransform);
                wheelTransform->SetLocalPosition(local);
                AddComponentByType(*wheel, WheelCollider::GetTypeStatic(), nullptr, nullptr);
                // The same suspension line as the kit's: from the centre at
                // full compression, travel plus radius long.
                rays.push_back({btVector3(at.x + local.x, at.y + local.y, at.z + local.z),
                                btVector3(at.x + local.x, at.y + local.y - 0.8f, at.z + local.z)});
            }
        }
        world.updateAabbs();
        // Let the cars settle so the update runs on grounded wheels. Parked
        // cars fall asleep and their update is skipped: they are woken, and
        // the update alone never puts them back to sleep.
        for (int i = 0; i < 50; ++i)
            manager->Simulate(0.02f);
        SetAsleep(false);
    }

    void SetAsleep(bool asleep)
    {
        VehiclesModule& module = GetVehiclesModule();
        for (size_t i = 0; i < module.GetVehicleCount(); ++i)
        {
            PxRigidDynamic* actor = module.GetVehicleAt(i)->getRigidDynamicActor();
            if (asleep)
                actor->putToSleep();
            else
                actor->wakeUp();
        }
    }

    void SetSubSteps(PxU32 below)
    {
        VehiclesModule& module = GetVehiclesModule();
        for (size_t i = 0; i < module.GetVehicleCount(); ++i)
            module.GetVehicleAt(i)->mWheelsSimData.setSubStepCount(5.0f, below, 1);
    }

    struct Segment
    {
        btVector3 from, to;
    };
    btBoxShape groundShape{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape chassisShape{btVector3(1.0f, 0.25f, 2.0f)};
    btCollisionObject groundObject;
    std::vector<std::unique_ptr<btCollisionObject>> chassisObjects;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<Segment> rays;
};

CarWorld& World()
{
    static CarWorld* world = new CarWorld();
    return *world;
}

// The argument is the sub-step count below the speed threshold (5 is the
// rule's; 1 shows what the rule costs).
void BM_UpdateVehicles(benchmark::State& state)
{
    CarWorld& world = World();
    world.SetSubSteps(PxU32(state.range(0)));
    VehiclesModule& module = GetVehiclesModule();
    for (auto _ : state)
        module.UpdateVehicles(0.02f);
    world.SetSubSteps(5);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}

// The same cars parked and asleep: their rays still run, their tire model
// does not.
void BM_UpdateParkedVehicles(benchmark::State& state)
{
    CarWorld& world = World();
    world.SetAsleep(true);
    VehiclesModule& module = GetVehiclesModule();
    for (auto _ : state)
        module.UpdateVehicles(0.02f);
    world.SetAsleep(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}

// The argument says whether the engine's pre-filter runs per candidate (1)
// or every candidate blocks (0): the difference is that rule's cost.
void BM_SuspensionRaysThroughTheBatch(benchmark::State& state)
{
    World();
    VehiclesModule& module = GetVehiclesModule();
    std::vector<PxVehicleNoDrive*> vehicles;
    for (size_t i = 0; i < module.GetVehicleCount(); ++i)
        vehicles.push_back(module.GetVehicleAt(i));
    PxRaycastQueryResult results[kCars * kWheels];
    PxBatchQueryDesc desc;
    desc.maxRaycastsPerExecute = kCars * kWheels;
    desc.raycastResultBuffer = results;
    desc.preFilterShader = state.range(0) != 0 ? &SuspensionRaycastPreFilter : nullptr;
    PxBatchQuery* batch = PxCreateBatchQuery(*GetPhysicsScene(), desc);
    for (auto _ : state)
        PxVehicleSuspensionRaycasts(batch, PxU32(vehicles.size()), vehicles.data(), kCars * kWheels, results);
    batch->release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}

void BM_BulletRayTestFloor(benchmark::State& state)
{
    CarWorld& world = World();
    int hits = 0;
    for (auto _ : state)
    {
        for (const CarWorld::Segment& ray : world.rays)
        {
            btCollisionWorld::ClosestRayResultCallback result(ray.from, ray.to);
            world.world.rayTest(ray.from, ray.to, result);
            hits += result.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}
} // namespace

BENCHMARK(BM_UpdateVehicles)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateParkedVehicles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuspensionRaysThroughTheBatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulletRayTestFloor)->Unit(benchmark::kMillisecond);
