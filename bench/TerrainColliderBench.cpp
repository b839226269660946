// The terrain collider's queries and edits, each beside a peer:
// - 100,000 downward rays against a 513 x 513 terrain collider through
//   `PhysicsQuery` (the engine's Physics.Raycast path: filter, kit scene
//   query, hit conversion), against the rigid-body library the kit stands
//   on alone: a plain btHeightfieldTerrainShape over the same heights in a
//   btCollisionWorld, rayTest per ray (target: within 1.3x); the two sides
//   take the rays in alternating timed batches (see PairedRaycasts);
// - SetHeights of a 33 x 33 block (the heightmap's samples, the kit's
//   modifySamples and the actor's filter reset, with the patch tables of the
//   block recomputed), against writing the same samples into the kit's
//   height copy directly (modifySamples alone: the floor; target within 2x
//   once the patch-table share, measured alone, is taken out).

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Kits/PhysX/include/PxHeightField.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainWiring.h"
#include "bench/ThreadTime.h"

using namespace orvexpx;

namespace
{
constexpr int32_t kSide = 513;
constexpr float kSize = 1024.0f, kHeight = 100.0f;
constexpr int kRays = 100000;
constexpr int32_t kBlock = 33;

float Normalised(int32_t x, int32_t z)
{
    return 0.5f + 0.25f * std::sin(0.05f * float(x)) * std::cos(0.07f * float(z));
}

struct TerrainWorld
{
    TerrainWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        InstallPhysicsWiring();
        InstallTerrainWiring();
        InstallTerrainPhysicsWiring();
        PhysicsManager* manager = static_cast<PhysicsManager*>(
            Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysicsManagerSlot, manager);
        manager->AwakeAfterLoad(0);

        data = TerrainData::CreateFromScript();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(kSide);
        heightmap.SetSize(Vector3f(kSize, kHeight, kSize));
        std::vector<float> heights(size_t(kSide) * kSide);
        for (int32_t z = 0; z < kSide; ++z)
            for (int32_t x = 0; x < kSide; ++x)
                heights[size_t(z) * kSide + size_t(x)] = Normalised(x, z);
        heightmap.SetHeights(0, 0, kSide, kSide, heights.data(), false);
        const char* components[] = {"Transform", "TerrainCollider", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Terrain"), components);
        collider = static_cast<TerrainCollider*>(gameObject->QueryComponentByType(TerrainCollider::GetTypeStatic()));
        collider->SetTerrainData(PPtr<TerrainData>(data));

        // The peer: the library's own terrain shape over the same samples
        // (floats, row-major along x as the library reads them).
        const dynamic_array<int16_t>& samples = heightmap.GetSamples();
        peerHeights.resize(samples.size());
        for (int32_t x = 0; x < kSide; ++x)
            for (int32_t z = 0; z < kSide; ++z)
                peerHeights[size_t(z) * kSide + size_t(x)] =
                    float(samples[uint32_t(x * kSide + z)]) * (kHeight / 32766.0f);
        peerShape = new btHeightfieldTerrainShape(kSide, kSide, peerHeights.data(), 0.0f, kHeight, 1, false);
        const float cell = kSize / float(kSide - 1);
        peerShape->setLocalScaling(btVector3(cell, 1.0f, cell));
        peerObject.setCollisionShape(peerShape);
        // The library centres its shape on its bounds.
        peerObject.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(kSize * 0.5f, kHeight * 0.5f, kSize * 0.5f)));
        world.addCollisionObject(&peerObject);
        world.updateAabbs();

        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(1.0f, kSize - 1.0f);
        for (int r = 0; r < kRays; ++r)
            rays.push_back(Vector3f(across(random), kHeight + 20.0f, across(random)));
        block.resize(size_t(kBlock) * kBlock);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.3f + 0.001f * float(i % 97);
    }

    TerrainData* data = nullptr;
    TerrainCollider* collider = nullptr;
    std::vector<float> peerHeights;
    btHeightfieldTerrainShape* peerShape = nullptr;
    btCollisionObject peerObject;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<Vector3f> rays;
    std::vector<float> block;
};

TerrainWorld& World()
{
    static TerrainWorld* world = new TerrainWorld();
    return *world;
}

// Rays [first, first + count) through the engine's query; the hits.
int ColliderRays(TerrainWorld& world, int first, int count)
{
    PhysicsQuery& query = GetPhysicsQuery();
    int hits = 0;
    for (int r = first; r < first + count; ++r)
    {
        RaycastHit hit;
        hits += query.Raycast(world.rays[size_t(r)], Vector3f(0, -1, 0), 500.0f, &hit, 0xFFFFFFFFu, 0);
    }
    return hits;
}

// The same rays through the library's own world.
int PeerRays(TerrainWorld& world, int first, int count)
{
    int hits = 0;
    for (int r = first; r < first + count; ++r)
    {
        const Vector3f& origin = world.rays[size_t(r)];
        const btVector3 from(origin.x, origin.y, origin.z), to(origin.x, origin.y - 500.0f, origin.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        world.world.rayTest(from, to, callback);
        hits += callback.hasHit();
    }
    return hits;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Both sides take the rays in batches of 10,000, side by side: each batch
// through one side and then the other, the side that goes first turned
// round every batch, so that what else the machine runs meanwhile (both
// sides spend most of their time loading the samples of random cells, so
// the shared caches' other users decide their times) falls on both alike
// within a few milliseconds. Batches are timed by the thread's processor
// time, so the scheduler's turns for other programs on the shared cores are
// left out. A pass of each side first, untimed, warms the caches; then 15
// timed passes of all the rays. Each benchmark reports the
// median of its own side's pass times as its time, and both the median of
// the 150 batches' ratios (collider / library) as "ratio_to_peer", the
// figure least moved by the load.
constexpr int kPasses = 15, kBatch = 10000;

void PairedRaycasts(benchmark::State& state, bool collider)
{
    TerrainWorld& world = World();
    bool allHit = ColliderRays(world, 0, kRays) == kRays && PeerRays(world, 0, kRays) == kRays;
    std::vector<double> own, ratios;
    for (auto _ : state)
    {
        for (int pass = 0; pass < kPasses; ++pass)
        {
            double passSeconds = 0.0;
            for (int first = 0; first < kRays; first += kBatch)
            {
                double seconds[2];
                for (int step = 0; step < 2; ++step)
                {
                    const bool colliderStep = (step == 0) == ((pass + first / kBatch) % 2 == 0);
                    const double start = ThreadSeconds();
                    const int hits = colliderStep ? ColliderRays(world, first, kBatch) : PeerRays(world, first, kBatch);
                    seconds[colliderStep ? 0 : 1] = ThreadSeconds() - start;
                    allHit = allHit && hits == kBatch;
                }
                passSeconds += seconds[collider ? 0 : 1];
                ratios.push_back(seconds[0] / seconds[1]);
            }
            own.push_back(passSeconds);
        }
        state.SetIterationTime(Median(own));
    }
    if (!allHit)
        state.SkipWithError("a ray missed the terrain");
    state.counters["ratio_to_peer"] = Median(ratios);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_Raycasts_TerrainCollider(benchmark::State& state)
{
    PairedRaycasts(state, true);
}

void BM_Raycasts_BulletHeightfield(benchmark::State& state)
{
    PairedRaycasts(state, false);
}

void BM_SetHeights33_Terrain(benchmark::State& state)
{
    TerrainWorld& world = World();
    Heightmap& heightmap = world.data->GetHeightmap();
    for (auto _ : state)
        heightmap.SetHeights(100, 200, kBlock, kBlock, world.block.data(), false);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PatchTableShareOf33(benchmark::State& state)
{
    TerrainWorld& world = World();
    Heightmap& heightmap = world.data->GetHeightmap();
    for (auto _ : state)
        heightmap.UpdatePatchesInRegion(100, 200, kBlock, kBlock, false);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SetHeights33_KitModifyFloor(benchmark::State& state)
{
    TerrainWorld& world = World();
    PxHeightFieldGeometry geometry;
    world.collider->GetShape()->getHeightFieldGeometry(geometry);
    std::vector<PxHeightFieldSample> samples(size_t(kBlock) * kBlock);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i].height = PxI16(world.block[i] * 32766.0f);
        samples[i].materialIndex0 = 0x80;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = kBlock;
    desc.nbColumns = kBlock;
    desc.samples = {PxU32(samples.size()), sizeof(PxHeightFieldSample), samples.data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(geometry.heightField->modifySamples(200, 100, desc));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

// One iteration of 15 timed passes a side (1.5 million rays each), its time
// the median pass: the count is fixed, so a short run measures as much as a
// long one.
BENCHMARK(BM_Raycasts_TerrainCollider)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raycasts_BulletHeightfield)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetHeights33_Terrain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchTableShareOf33)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetHeights33_KitModifyFloor)->Unit(benchmark::kMicrosecond);
