// The joints' step, ms per step over 300 steps: a chain of 100 spheres
// (radius 0.25, 0.6 m apart, the first one kinematic) linked by 99 hinge
// joints, and the same chain on configurable joints locked to one turning
// axis, through PhysicsManager::Simulate (the engine's components on the
// kit) beside the same chains of btHingeConstraint and
// btGeneric6DofSpring2Constraint stepped on Bullet's dynamics world directly
// (the peer), and the kit's chain alone (kit actors and revolute joints, no
// engine components). The difference is the joints' overhead per step: the kit's
// check of each joint's actors and frames before the step (its constraint is
// rebuilt only after a change) and the break test on each joint's force
// after it, besides the kit's own step overhead (bench_physx_kit_step).

#include <benchmark/benchmark.h>

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include "Kits/PhysX/include/PxJoint.h"
#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Kits/PhysX/include/PxScene.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"

namespace
{
// Builds a 100-sphere chain hanging from a fixed first link and times 300 steps of it at three
// levels: engine components, kit actors and plain Bullet. Each iteration builds its chain with the
// clock stopped, runs the steps, then stops the clock again to tear the chain down. The engine and
// kit runs share the one scene that World() brings up, so a chain left behind would be simulated
// along with the next. The Bullet runs make a world of their own each iteration. All of them
// report the same ms_per_step counter.
constexpr int kBodies = 100;
constexpr int kSteps = 300;
// 300 steps of 0.02 s simulate 6 seconds of the chain swinging down from a straight horizontal
// line.
constexpr float kDt = 0.02f;
constexpr float kSpacing = 0.6f;
constexpr float kRadius = 0.25f;

PhysicsManager& World()
{
    // The startup runs once, on the first call; later calls return the same manager. A failed
    // object model ends the process with code 2, since no engine or kit run could follow.
    static PhysicsManager* manager = []
    {
        InitializeCore();
        InstallPlayerWiringEntry("playerloop");
        if (!InitializeObjectModel())
        {
            std::fprintf(stderr, "the object model did not start\n");
            std::exit(2);
        }
        auto* made = static_cast<PhysicsManager*>(
            Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The manager takes its slot before it wakes, so a lookup through the slot during
        // AwakeAfterLoad already finds it.
        SetManagerInContext(kPhysicsManagerSlot, made);
        made->AwakeAfterLoad(0);
        return made;
    }();
    return *manager;
}

// The chain's game objects, each joint linking a sphere to the one before.
std::vector<GameObject*> BuildChain(bool configurable)
{
    std::vector<GameObject*> chain;
    const char* const components[] = {"Transform", "SphereCollider", "Rigidbody",
                                      configurable ? "ConfigurableJoint" : "HingeJoint", nullptr};
    // The first link has no predecessor to connect to, so it gets no joint: 100 bodies make 99
    // joints.
    const char* const first[] = {"Transform", "SphereCollider", "Rigidbody", nullptr};
    for (int i = 0; i < kBodies; ++i)
    {
        GameObject* link = CreateGameObject(CoreString("Link"), i == 0 ? first : components);
        static_cast<Transform*>(link->QueryTransform())->SetPosition(Vector3f(float(i) * kSpacing, 10.0f, 0.0f));
        auto* body = static_cast<Rigidbody*>(link->QueryComponentByType(Rigidbody::GetTypeStatic()));
        if (i == 0)
            body->SetIsKinematic(true);
        else
        {
            auto* joint = static_cast<Joint*>(link->QueryComponentByType(Joint::GetTypeStatic()));
            joint->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            // The anchor is in the link's own space, halfway back to its neighbour: link 1 at x =
            // 0.6 gets its joint at 0.6 - 0.3 = 0.3.
            joint->SetAnchor(Vector3f(-0.5f * kSpacing, 0.0f, 0.0f));
            // The link is appended only at the end of the loop body, so chain.back() is still the
            // previous sphere here.
            joint->SetConnectedBody(
                static_cast<Rigidbody*>(chain.back()->QueryComponentByType(Rigidbody::GetTypeStatic())));
            if (configurable)
            {
                // The cast holds only because the same flag chose "ConfigurableJoint" in the
                // component list above; the two must change together.
                auto* d6 = static_cast<ConfigurableJoint*>(joint);
                // Locks the three translations and two of the turns. The turn about the axis set
                // above is left out, which makes the joint act as a hinge.
                for (ConfigurableJoint::MotionAxis axis :
                     {ConfigurableJoint::kX, ConfigurableJoint::kY, ConfigurableJoint::kZ, ConfigurableJoint::kAngularY,
                      ConfigurableJoint::kAngularZ})
                    d6->SetMotion(axis, kJointMotionLocked);
            }
        }
        chain.push_back(link);
    }
    return chain;
}

void EngineChain(benchmark::State& state, bool configurable)
{
    // Fetched before the loop so that the engine's startup isn't timed.
    PhysicsManager& manager = World();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> chain = BuildChain(configurable);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            manager.Simulate(kDt);
        state.PauseTiming();
        // Clears the shared scene with the clock stopped; the next chain is built at the same
        // positions.
        for (GameObject* link : chain)
            DestroyObjectHighLevel(link, true);
        state.ResumeTiming();
    }
    // The rate divides by the timed seconds and kInvert turns it over, which gives milliseconds
    // per step. With 3 iterations in 1.8 s: 3 * 300 / 1000 = 0.9, 0.9 / 1.8 = 0.5, inverted 2 ms.
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineHingeChain(benchmark::State& state)
{
    EngineChain(state, false);
}
void BM_EngineConfigurableChain(benchmark::State& state)
{
    EngineChain(state, true);
}

// The kit alone (no engine components): the same chain of kit actors and
// revolute joints in the engine's kit scene, stepped through the kit.
void BM_KitHingeChain(benchmark::State& state)
{
    // Called for its effect alone: the SDK and scene pointers are dereferenced right below, so the
    // physics manager has to be up first.
    World();
    orvexpx::PxPhysics& physics = *GetPhysicsSDK();
    orvexpx::PxScene& scene = *GetPhysicsScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<orvexpx::PxRigidDynamic*> bodies;
        std::vector<orvexpx::PxJoint*> links;
        for (int i = 0; i < kBodies; ++i)
        {
            orvexpx::PxRigidDynamic* body =
                physics.createRigidDynamic(orvexpx::PxTransform(orvexpx::PxVec3(float(i) * kSpacing, 10, 0)));
            body->createShape(orvexpx::PxSphereGeometry(kRadius), *GetDefaultPhysicsMaterial());
            // Has to follow createShape, because the inertia is worked out from the body's shapes.
            orvexpx::PxRigidBodyExt::setMassAndUpdateInertia(*body, 1);
            if (i == 0)
                body->setRigidBodyFlag(orvexpx::PxRigidBodyFlag::eKINEMATIC, true);
            scene.addActor(*body);
            // The two local frames meet halfway between the spheres: for the first joint 0 + 0.3
            // and 0.6 - 0.3 are both x = 0.3, so the chain starts with no joint error to correct.
            if (i > 0)
                links.push_back(orvexpx::PxRevoluteJointCreate(
                    physics, bodies.back(), orvexpx::PxTransform(orvexpx::PxVec3(0.5f * kSpacing, 0, 0)), body,
                    orvexpx::PxTransform(orvexpx::PxVec3(-0.5f * kSpacing, 0, 0))));
            bodies.push_back(body);
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
        {
            scene.simulate(kDt);
            // Waits for the step to finish. Each simulate needs its fetchResults before the next
            // simulate may start, and the wait puts the whole step inside the measured time.
            scene.fetchResults(true);
        }
        state.PauseTiming();
        // Joints go before the bodies they refer to.
        for (orvexpx::PxJoint* link : links)
            link->release();
        for (orvexpx::PxRigidDynamic* body : bodies)
            body->release();
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer: the same spheres and links straight on Bullet.
void BulletChain(benchmark::State& state, bool sixDegrees)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Solver work grows with this count, so changing it shifts the baseline that the other
        // chains are compared with.
        world.getSolverInfo().m_numIterations = 10;
        btSphereShape sphere(kRadius);
        btVector3 inertia;
        // For a solid sphere this is 0.4 * m * r * r, here 0.4 * 1 * 0.0625 = 0.025 about each
        // axis.
        sphere.calculateLocalInertia(1, inertia);
        std::vector<btRigidBody*> bodies;
        std::vector<btTypedConstraint*> links;
        for (int i = 0; i < kBodies; ++i)
        {
            // Bullet treats mass 0 as a static body, which holds the chain as the kinematic first
            // link does in the other runs; its inertia is zero to match.
            const float mass = i == 0 ? 0.0f : 1.0f;
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &sphere,
                                                          i == 0 ? btVector3(0, 0, 0) : inertia);
            info.m_startWorldTransform =
                btTransform(btQuaternion::getIdentity(), btVector3(float(i) * kSpacing, 10, 0));
            auto* body = new btRigidBody(info);
            // Keeps the bodies from falling asleep; a sleeping chain would skip the solver and
            // make the later steps look cheap.
            body->setActivationState(DISABLE_DEACTIVATION);
            // Clears Bullet's default flag for gyroscopic forces, so the step doesn't compute that
            // term.
            body->setFlags(0);
            world.addRigidBody(body);
            if (i > 0)
            {
                const btTransform inA(btQuaternion::getIdentity(), btVector3(0.5f * kSpacing, 0, 0));
                const btTransform inB(btQuaternion::getIdentity(), btVector3(-0.5f * kSpacing, 0, 0));
                btTypedConstraint* link;
                if (sixDegrees)
                {
                    auto* d6 = new btGeneric6DofSpring2Constraint(*bodies.back(), *body, inA, inB, RO_XYZ);
                    // Axes 0 to 2 are the translations and 3 to 5 the turns. Equal limits of 0
                    // lock an axis, while a lower limit above the upper one, as with 1 and -1 on
                    // axis 5, leaves it free: only the turn about z remains.
                    for (int axis = 0; axis < 5; ++axis)
                        d6->setLimit(axis, 0, 0);
                    d6->setLimit(5, 1, -1);
                    link = d6;
                }
                else
                    link = new btHingeConstraint(*bodies.back(), *body, inA, inB, true);
                // The second argument turns off collisions between the two linked bodies.
                world.addConstraint(link, true);
                links.push_back(link);
            }
            bodies.push_back(body);
        }
        state.ResumeTiming();
        // With 0 substeps Bullet advances by exactly kDt per call. Its usual accumulator could,
        // through rounding, run no step or two in one call.
        for (int i = 0; i < kSteps; ++i)
            world.stepSimulation(kDt, 0, kDt);
        state.PauseTiming();
        // Removing a constraint also updates the two bodies it links, so the constraints go while
        // the bodies still exist. Bodies leave the world before they are deleted, because the
        // world doesn't own them and its destructor still visits those it holds.
        for (btTypedConstraint* link : links)
        {
            world.removeConstraint(link);
            delete link;
        }
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = benchmark::Counter(double(state.iterations()) * kSteps / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BulletHingeChain(benchmark::State& state)
{
    BulletChain(state, false);
}
void BM_BulletSixDegreeChain(benchmark::State& state)
{
    BulletChain(state, true);
}
} // namespace

// The fixed count of 3 gives 900 timed steps per chain and skips the library's search for an
// iteration count. Registration order is run order, which puts each Bullet peer ahead of the
// chains compared with it.
BENCHMARK(BM_BulletHingeChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KitHingeChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineHingeChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulletSixDegreeChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineConfigurableChain)->Unit(benchmark::kMillisecond)->Iterations(3);
