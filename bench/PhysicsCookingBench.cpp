// Collision-mesh cooking and character moves in the physics kit, each beside
// the rigid-body library doing the same work directly (the peers):
// - a 65,535-vertex triangle grid cooked into the kit's form and read back
//   into a mesh, against the library's bounding-volume tree built over the
//   same triangles (the kit's share: the cooked form and the face remap);
// - a 5,000-point sphere cooked into a hull of at most 256 vertices, against
//   the library's hull computer on the same points (the kit's share: the
//   vertex limit and the cooked form);
// - 1,000 controllers on a mesh floor making one move each (moves per
//   second, with the sweeps a move makes counted), against one capsule
//   sweep per controller through the library's world (the floor: one sweep's
//   cost). A move is up to ten sweeps by the collide-and-slide rules
//   (recovery, up, side, down); its figure to reach is those sweeps times
//   the floor's cost per sweep plus 20 %.

#include <benchmark/benchmark.h>

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Kits/PhysX/include/PxCharacter.h"
#include "Kits/PhysX/include/PxCooking.h"

using namespace orvexpx;

namespace
{
struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* p) override { std::free(p); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode::Enum, const char*, const char*, int) override {}
};

using Bytes = PxMemoryStream;

struct NullShader
{
    static PxFilterFlags Shader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                                PxPairFlags& flags, const void*, PxU32)
    {
        flags = PxPairFlag::eCONTACT_DEFAULT;
        return PxFilterFlags(0);
    }
};

struct InlineDispatcher : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

// The kit, once for the whole run.
struct Kit
{
    Kit()
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = &NullShader::Shader;
        scene = physics->createScene(desc);
        material = physics->createMaterial(0.5f, 0.5f, 0);
    }
    Allocator allocator;
    Errors errors;
    InlineDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
    PxMaterial* material = nullptr;
};

Kit& TheKit()
{
    static Kit kit;
    return kit;
}

// A grid of `columns` x `rows` vertices in the y = 0 plane, 1 m apart.
struct Grid
{
    Grid(int columns, int rows)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                points.push_back(PxVec3(float(c) - columns * 0.5f, 0.0f, float(r) - rows * 0.5f));
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c)
            {
                const int a = r * columns + c;
                for (int i : {a, a + columns, a + 1, a + 1, a + columns, a + columns + 1})
                    indices.push_back(PxU32(i));
            }
    }
    std::vector<PxVec3> points;
    std::vector<PxU32> indices;
};

// The grid's triangles as the library's indexed mesh (pointing into it).
btIndexedMesh IndexedMeshOf(const Grid& grid)
{
    btIndexedMesh part;
    part.m_numTriangles = int(grid.indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(grid.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(PxU32);
    part.m_numVertices = int(grid.points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(grid.points.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    return part;
}

const Grid& BigGrid()
{
    static Grid grid(255, 257); // 65,535 vertices
    return grid;
}

PxTriangleMesh* CookGrid(const Grid& grid)
{
    PxTriangleMeshDesc desc;
    desc.points = {PxU32(grid.points.size()), sizeof(PxVec3), grid.points.data()};
    desc.triangles = {PxU32(grid.indices.size() / 3), 3 * sizeof(PxU32), grid.indices.data()};
    Bytes bytes;
    if (!TheKit().cooking->cookTriangleMesh(desc, bytes))
        return nullptr;
    return PxCreateTriangleMesh(*TheKit().physics, bytes);
}

std::vector<PxVec3> SpherePoints(int count)
{
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    std::vector<PxVec3> points;
    for (int i = 0; i < count; ++i)
    {
        PxVec3 p(normal(random), normal(random), normal(random));
        points.push_back(p * (1.0f / p.magnitude()));
    }
    return points;
}

void BM_KitCookTriangleMesh(benchmark::State& state)
{
    const Grid& grid = BigGrid();
    for (auto _ : state)
    {
        PxTriangleMesh* mesh = CookGrid(grid);
        benchmark::DoNotOptimize(mesh);
        mesh->release();
    }
    state.counters["vertices"] = double(grid.points.size());
}
BENCHMARK(BM_KitCookTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_LibraryBuildTriangleTree(benchmark::State& state)
{
    const Grid& grid = BigGrid();
    for (auto _ : state)
    {
        const btIndexedMesh part = IndexedMeshOf(grid);
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_INTEGER);
        btBvhTriangleMeshShape shape(&array, true, true);
        benchmark::DoNotOptimize(&shape);
    }
}
BENCHMARK(BM_LibraryBuildTriangleTree)->Unit(benchmark::kMillisecond);

void BM_KitCookConvexHull(benchmark::State& state)
{
    const std::vector<PxVec3> points = SpherePoints(5000);
    for (auto _ : state)
    {
        PxConvexMeshDesc desc;
        desc.points = {PxU32(points.size()), sizeof(PxVec3), points.data()};
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        Bytes bytes;
        TheKit().cooking->cookConvexMesh(desc, bytes);
        PxConvexMesh* hull = PxCreateConvexMesh(*TheKit().physics, bytes);
        benchmark::DoNotOptimize(hull);
        hull->release();
    }
}
BENCHMARK(BM_KitCookConvexHull)->Unit(benchmark::kMillisecond);

void BM_LibraryConvexHull(benchmark::State& state)
{
    const std::vector<PxVec3> points = SpherePoints(5000);
    for (auto _ : state)
    {
        btConvexHullComputer computer;
        computer.compute(&points[0].x, sizeof(PxVec3), int(points.size()), 0, 0);
        benchmark::DoNotOptimize(computer.vertices.size());
    }
}
BENCHMARK(BM_LibraryConvexHull)->Unit(benchmark::kMillisecond);

constexpr int kControllers = 1000;

// 1,000 controllers on a 64 x 64 mesh floor, 1.5 m apart.
void BM_KitControllerMoves(benchmark::State& state)
{
    Kit& kit = TheKit();
    static Grid floorGrid(64, 64);
    PxTriangleMesh* mesh = CookGrid(floorGrid);
    PxRigidStatic* floor = kit.physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    floor->createShape(PxTriangleMeshGeometry(mesh), *kit.material);
    mesh->release();
    kit.scene->addActor(*floor);
    PxControllerManager* manager = PxCreateControllerManager(*kit.scene);
    std::vector<PxController*> controllers;
    for (int i = 0; i < kControllers; ++i)
    {
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3((i % 40) * 1.5 - 30, 1.08, (i / 40) * 1.5 - 20);
        desc.radius = 0.3f;
        desc.height = 1.4f;
        desc.stepOffset = 0.3f;
        desc.contactOffset = 0.08f;
        desc.material = kit.material;
        controllers.push_back(manager->createController(desc));
    }
    PxControllerFilters filters;
    double sweeps = 0;
    int64_t moves = 0;
    float sign = 1;
    for (auto _ : state)
    {
        for (PxController* c : controllers)
        {
            c->move(PxVec3(0.02f * sign, -0.004f, 0), 0.001f, 0.02f, filters);
            sweeps += c->getLastSweepCount();
        }
        moves += kControllers;
        sign = -sign;
    }
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
    state.counters["sweeps/move"] = moves > 0 ? sweeps / double(moves) : 0;
    manager->release();
    floor->release();
}
BENCHMARK(BM_KitControllerMoves)->Unit(benchmark::kMillisecond);

void BM_LibraryCapsuleSweeps(benchmark::State& state)
{
    static Grid floorGrid(64, 64);
    const btIndexedMesh part = IndexedMeshOf(floorGrid);
    btTriangleIndexVertexArray array;
    array.addIndexedMesh(part, PHY_INTEGER);
    btBvhTriangleMeshShape floorShape(&array, true, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    world.addCollisionObject(&floor);
    world.updateAabbs();
    btCapsuleShape capsule(0.38f, 1.4f);
    int64_t sweeps = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kControllers; ++i)
        {
            const btVector3 at(btScalar((i % 40) * 1.5 - 30), 1.081f, btScalar((i / 40) * 1.5 - 20));
            btCollisionWorld::ClosestConvexResultCallback result(at, at - btVector3(0, 0.304f, 0));
            world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), at),
                                  btTransform(btQuaternion::getIdentity(), at - btVector3(0, 0.304f, 0)), result);
            benchmark::DoNotOptimize(result.m_closestHitFraction);
        }
        sweeps += kControllers;
    }
    state.counters["sweeps/s"] = benchmark::Counter(double(sweeps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryCapsuleSweeps)->Unit(benchmark::kMillisecond);
} // namespace
