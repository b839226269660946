// The engine's fixed step, ms per step: the 1,240-box pyramid of the kit's
// step benchmark (15 x 15 at the base) as game objects with box colliders
// and rigid bodies on a static box ground, through PhysicsManager::Simulate
// (write-back parents first, report processing and messages included),
// beside the kit's own simulate and fetch of the same scene. The difference
// is the engine's share; the rule that every awake body's pose is written
// back to its Transform each step fixes most of it. Each run starts from
// the pyramid at rest in its build pose (200 steps).

#include <benchmark/benchmark.h>

#include <vector>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

using namespace orvexpx;

namespace
{
constexpr int kLayers = 15;
constexpr int kSteps = 200;
constexpr float kDt = 0.02f;

struct StepWorld
{
    StepWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        manager = static_cast<PhysicsManager*>(
            Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysicsManagerSlot, manager);
        manager->AwakeAfterLoad(0);
        const char* ground[] = {"BoxCollider", nullptr};
        GameObject* floor = CreateGameObject(CoreString("Ground"), ground);
        static_cast<Transform*>(floor->QueryTransform())->SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(floor->QueryComponentByType(BoxCollider::GetTypeStatic()))
            ->SetSize(Vector3f(100, 1, 100));
    }

    void BuildPyramid()
    {
        const char* components[] = {"BoxCollider", "Rigidbody", nullptr};
        for (int layer = 0; layer < kLayers; ++layer)
        {
            const int side = kLayers - layer;
            const float start = -0.5f * float(side - 1) * 1.01f;
            for (int i = 0; i < side; ++i)
                for (int k = 0; k < side; ++k)
                {
                    GameObject* box = CreateGameObject(CoreString("Box"), components);
                    static_cast<Transform*>(box->QueryTransform())
                        ->SetPosition(
                            Vector3f(start + 1.01f * float(i), 0.5f + float(layer), start + 1.01f * float(k)));
                    boxes.push_back(box);
                }
        }
    }

    void ClearPyramid()
    {
        for (GameObject* box : boxes)
            DestroyObjectHighLevel(box, true);
        boxes.clear();
    }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> boxes;
};

StepWorld& World()
{
    static StepWorld* world = new StepWorld();
    return *world;
}

void BM_EngineFixedStep(benchmark::State& state)
{
    StepWorld& world = World();
    for (auto _ : state)
    {
        state.PauseTiming();
        world.BuildPyramid();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            world.manager->Simulate(kDt);
        state.PauseTiming();
        world.ClearPyramid();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}

void BM_KitStepOfTheSameScene(benchmark::State& state)
{
    StepWorld& world = World();
    PxScene& scene = *GetPhysicsScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        world.BuildPyramid();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
        {
            scene.simulate(kDt);
            scene.fetchResults(true);
        }
        state.PauseTiming();
        world.ClearPyramid();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
} // namespace

BENCHMARK(BM_EngineFixedStep)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KitStepOfTheSameScene)->Unit(benchmark::kMillisecond)->Iterations(2);
