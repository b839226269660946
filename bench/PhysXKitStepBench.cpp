// The physics kit's step, ms per step over 300 steps: a square pyramid of
// 1,240 unit boxes (15 x 15 at the base) on a static ground, through the kit
// (engine-like filter shader asking for contact reports with points on every
// pair, inline dispatcher) beside the same scene built and stepped on
// btDiscreteDynamicsWorld directly (the peer: no filter callback, no report
// diffing, no follower objects). The difference is the kit's overhead per
// step; a variant without report flags shows what the report diffing costs.
//
// The pile: 1,000 unit boxes (20 x 10 columns of 5, a hair apart, so the
// whole pile is one island) on a static plane, settled for 8 s before the
// measured steps, through the kit beside the same bodies on Bullet with its
// own deactivation. At rest the kit should cost little more than Bullet's
// sleeping islands; awake (sleeping off on both sides) it is the kit's
// overhead on a steady pile. The counter "awake" is the bodies awake after
// the measured steps.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Kits/PhysX/include/PxDefaultCallbacks.h"
#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Kits/PhysX/include/PxScene.h"

using namespace orvexpx;

namespace
{
// Positions come from two generators, ForEachBox and ForEachPileBox, and each hands the same boxes
// to a kit builder and to a Bullet builder, so a change there moves both sides alike. The pyramid
// cases build a new scene in every iteration with the clock paused; the pile cases build and
// settle one scene before the loop and go on stepping it. On the kit side the bits packed into a
// shape's filter data reach Shader, which turns them into pair flags, and CountingEvents sums what
// the callbacks deliver. Both sides report ms_per_step, the figure to compare, since an iteration
// holds 300 steps for the pyramid and 100 for the pile.
constexpr int kLayers = 15;
constexpr int kSteps = 300;
constexpr float kDt = 0.02f;

// Calls f with the centre of each pyramid box, layer by layer from the ground up. The layers have
// 15 x 15, 14 x 14, down to 1 box, and the squares from 1 to 15 add up to 1,240.
template<class F>
void ForEachBox(F&& f)
{
    for (int layer = 0; layer < kLayers; ++layer)
    {
        int side = kLayers - layer;
        // Centres the layer on the origin with a gap of 0.01 between neighbours. Layer 0 starts at
        // -0.5 * 14 * 1.01 = -7.07 and layer 1 at -6.565, half a pitch further in, so each upper
        // box rests over the meeting point of four lower ones.
        float start = -0.5f * float(side - 1) * 1.01f;
        for (int i = 0; i < side; ++i)
            for (int k = 0; k < side; ++k)
                f(start + 1.01f * float(i), 0.5f + float(layer) * 1.0f, start + 1.01f * float(k));
    }
}

class CountingEvents : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
    {
        // Sums the contact points of the reported pairs, not the pairs themselves.
        for (PxU32 i = 0; i < count; ++i)
            points += pairs[i].contactCount;
    }
    // Trigger pairs go into the same total, one each. No scene here marks a shape as a trigger.
    void onTrigger(PxTriggerPair*, PxU32 count) override { points += count; }
    long points = 0;
};

// As the engine's: report bits from word 0, solve and detect added.
PxFilterFlags Shader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                     PxPairFlags& pairFlags, const void*, PxU32)
{
    // Either shape's bits are enough, because the two words are combined with OR. The low 8 bits
    // of word0 are dropped, so callers must shift their report bits left by 8: 0x21c is stored as
    // 0x21c00 and comes back as 0x21c.
    pairFlags = PxPairFlags((d0.word0 >> 8) | (d1.word0 >> 8));
    // An ordinary pair with report bits 0x21c ends as 0x61d, and one without report bits as 0x401.
    // A pair with a trigger gets 0x414 instead, which leaves the lowest bit out.
    pairFlags |= ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) ? 0x414 : 0x401;
    return PxFilterFlag::eDEFAULT;
}

// Times the pyramid through the kit; reportBits are the pair flags each shape asks for, 0 for
// none. Foundation, physics and material are made once and shared by all iterations, while the
// scene and its actors are new each time, so every measured run starts from the same untouched
// pyramid.
void KitStep(benchmark::State& state, PxU32 reportBits)
{
    // The allocator, error callback, dispatcher and events are handed over by reference or
    // pointer, so they are declared first and outlive the foundation, physics and scenes that are
    // released below.
    PxDefaultAllocator allocator;
    PxCountingErrorCallback errors;
    PxInlineCpuDispatcher dispatcher;
    CountingEvents events;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = Shader;
        desc.simulationEventCallback = &events;
        PxScene* scene = physics->createScene(desc);
        std::vector<PxRigidActor*> actors;
        // The ground's half height of 0.5 around y = -0.5 puts its top at y = 0, where the lowest
        // boxes, centred at 0.5, just touch it.
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        ground->createShape(PxBoxGeometry(50, 0.5f, 50), *material)
            ->setSimulationFilterData(PxFilterData(reportBits << 8, 0, 1, 0));
        scene->addActor(*ground);
        actors.push_back(ground);
        ForEachBox(
            [&](float x, float y, float z)
            {
                PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(PxVec3(x, y, z)));
                box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)
                    ->setSimulationFilterData(PxFilterData(reportBits << 8, 0, 2, 0));
                PxRigidBodyExt::setMassAndUpdateInertia(*box, 1);
                box->setSolverIterationCounts(6, 1);
                scene->addActor(*box);
                actors.push_back(box);
            });
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
        {
            scene->simulate(kDt);
            // Waits for the step to finish, so the next simulate never starts on a scene that is
            // still stepping.
            scene->fetchResults(true);
        }
        state.PauseTiming();
        // The actors are released before their scene, with the clock paused. They come from
        // physics and not from the scene, so each one has to be released here.
        for (PxRigidActor* a : actors)
            a->release();
        scene->release();
        state.ResumeTiming();
    }
    // The rate divides by the measured seconds and the inversion turns it into ms per step. Two
    // iterations taking 3 s give 600 / 1000 / 3 = 0.2, inverted 5 ms.
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // events outlives the single scenes and is not reset, so this is the total over all iterations
    // and grows with their number.
    state.counters["reported_points"] = double(events.points);
    material->release();
    physics->release();
    foundation->release();
}

void BM_KitStepWithReports(benchmark::State& state)
{
    KitStep(state, 0x21c);
}
void BM_KitStepNoReports(benchmark::State& state)
{
    KitStep(state, 0);
}

// The peer: the same bodies and solver settings straight on Bullet.
void BM_BulletStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // The world keeps pointers to these four objects. Declared before it, they are destroyed
        // after it.
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Bullet then refreshes the bounds of active bodies only, not of every object in each
        // step.
        world.setForceUpdateAllAabbs(false);
        world.getSolverInfo().m_numIterations = 10;
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        btCollisionObject ground;
        ground.setCollisionShape(&groundShape);
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground.setFriction(0.6f);
        world.addCollisionObject(&ground);
        btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        std::vector<btRigidBody*> bodies;
        ForEachBox(
            [&](float x, float y, float z)
            {
                // Without a motion state the body takes its start pose from m_startWorldTransform,
                // and no transforms are written back after a step.
                btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
                info.m_friction = 0.6f;
                info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(x, y, z));
                auto* body = new btRigidBody(info);
                // Keeps every body simulated through all 300 steps, even once the pyramid has come
                // to rest.
                body->setActivationState(DISABLE_DEACTIVATION);
                // Clears the flags the constructor sets by default, which in Bullet turn on
                // gyroscopic forces.
                body->setFlags(0);
                world.addRigidBody(body);
                bodies.push_back(body);
            });
        state.ResumeTiming();
        // With 0 as the maximum of substeps Bullet takes exactly one step of the given time,
        // without accumulating or interpolating.
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kDt, 0, kDt);
        state.PauseTiming();
        for (btRigidBody* body : bodies)
        {
            // The world holds plain pointers to the bodies, so each is taken out before it is
            // deleted.
            world.removeRigidBody(body);
            delete body;
        }
        // The ground is declared after the world and so destroyed before it; left in, the world's
        // destructor would reach a dead object.
        world.removeCollisionObject(&ground);
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int kPileLayers = 5;
constexpr int kPileSide = 20; // and half as deep
constexpr int kSettleSteps = 400;
constexpr int kPileSteps = 100;

// Calls f with the 20 * 10 * 5 = 1,000 box centres of the pile. x runs from -10.1 to 9.09 and z
// from -5.05 to 4.04, and the layers stand exactly on top of each other.
template<class F>
void ForEachPileBox(F&& f)
{
    for (int layer = 0; layer < kPileLayers; ++layer)
        for (int i = 0; i < kPileSide; ++i)
            for (int k = 0; k < kPileSide / 2; ++k)
                f(1.01f * float(i - kPileSide / 2), 0.5f + float(layer), 1.01f * float(k - kPileSide / 4));
}

void PileCounters(benchmark::State& state, int awake)
{
    // Counts only the steps inside the timed loop; the 400 settling steps must stay out of both
    // the time and this number.
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kPileSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["awake"] = double(awake);
}

// Times the settled pile through the kit, with no report bits and no event callback.
void KitPile(benchmark::State& state, bool sleeping)
{
    PxDefaultAllocator allocator;
    PxCountingErrorCallback errors;
    PxInlineCpuDispatcher dispatcher;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0);
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = Shader;
    PxScene* scene = physics->createScene(desc);
    std::vector<PxRigidActor*> actors;
    std::vector<PxRigidDynamic*> boxes;
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    ground->createShape(PxBoxGeometry(50, 0.5f, 50), *material)->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
    scene->addActor(*ground);
    actors.push_back(ground);
    ForEachPileBox(
        [&](float x, float y, float z)
        {
            PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(PxVec3(x, y, z)));
            box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)
                ->setSimulationFilterData(PxFilterData(0, 0, 2, 0));
            PxRigidBodyExt::setMassAndUpdateInertia(*box, 1);
            box->setSolverIterationCounts(6, 1);
            // A body falls asleep when its energy drops below the threshold, which cannot happen
            // at 0.
            if (!sleeping)
                box->setSleepThreshold(0);
            scene->addActor(*box);
            actors.push_back(box);
            boxes.push_back(box);
        });
    auto step = [&]
    {
        scene->simulate(kDt);
        scene->fetchResults(true);
    };
    for (int i = 0; i < kSettleSteps; ++i)
        step();
    // The iterations continue the same scene. With 3 iterations the counters below are read after
    // 400 + 300 steps, 14 s of simulated time.
    for (auto _ : state)
        for (int i = 0; i < kPileSteps; ++i)
            step();
    int awake = 0;
    float fastest = 0;
    // Reads the boxes before they are released below. For scale, one step of free fall adds 9.81 *
    // 0.02 = 0.196 to a speed.
    for (PxRigidDynamic* box : boxes)
    {
        awake += box->isSleeping() ? 0 : 1;
        fastest = std::max(fastest, box->getLinearVelocity().magnitude());
    }
    PileCounters(state, awake);
    // A pile that stands: no box moves faster than a fraction of a step's fall.
    state.counters["max_speed"] = fastest;
    for (PxRigidActor* a : actors)
        a->release();
    scene->release();
    material->release();
    physics->release();
    foundation->release();
}

// The pile directly on Bullet, with the same settling, steps and counters as KitPile.
void BulletPile(benchmark::State& state, bool sleeping)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);
    world.getSolverInfo().m_numIterations = 10;
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(0.6f);
    world.addCollisionObject(&ground);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    ForEachPileBox(
        [&](float x, float y, float z)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_friction = 0.6f;
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(x, y, z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            if (!sleeping)
                bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            bodies.back()->setFlags(0);
            world.addRigidBody(bodies.back().get());
        });
    for (int i = 0; i < kSettleSteps; ++i)
        world.stepSimulation(kDt, 0, kDt);
    for (auto _ : state)
        for (int i = 0; i < kPileSteps; ++i)
            world.stepSimulation(kDt, 0, kDt);
    int awake = 0;
    // isActive is false only for bodies asleep or taken out of simulation; one that merely wants
    // to sleep still counts as awake.
    for (auto& body : bodies)
        awake += body->isActive() ? 1 : 0;
    PileCounters(state, awake);
    // The bodies are destroyed before the world because they are declared after it, so they have
    // to leave it first.
    for (auto& body : bodies)
        world.removeRigidBody(body.get());
    world.removeCollisionObject(&ground);
}

void BM_PileAtRest_Kit(benchmark::State& state)
{
    KitPile(state, true);
}
void BM_PileAtRest_Bullet(benchmark::State& state)
{
    BulletPile(state, true);
}
void BM_PileAwake_Kit(benchmark::State& state)
{
    KitPile(state, false);
}
void BM_PileAwake_Bullet(benchmark::State& state)
{
    BulletPile(state, false);
}

} // namespace

// Fixed iteration counts keep the library from calling a function repeatedly to find one, which
// would settle the pile anew each time.
BENCHMARK(BM_PileAtRest_Bullet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileAtRest_Kit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileAwake_Bullet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileAwake_Kit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulletStep)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KitStepNoReports)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KitStepWithReports)->Unit(benchmark::kMillisecond)->Iterations(2);
