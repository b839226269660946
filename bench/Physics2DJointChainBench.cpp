// The 2D joints' fixed step: a chain of 100 links (Rigidbody2D with a box
// collider each, links 1 apart) hanging from the ground by HingeJoint2D
// components with finite break torques, so every joint is in the breakable
// list the step walks, stepped through Physics2DManager::FixedUpdate; beside
// the same chain made of solver bodies and revolute joints alone and stepped
// on the solver world (the floor). Microseconds per step; "overhead" is the
// component step over the solver step: the write-back of 100 transforms and
// the break pass (one reaction force and one reaction torque a joint). The
// break pass is also timed alone over the chain's 100 joints. Release build.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr int kLinks = 100;
constexpr float kStep = 0.02f;
constexpr int kSettle = 50;

struct ComponentChain
{
    ComponentChain()
    {
        InitializeCore();
        InitializeObjectModel();
        CreatePhysics2DManager();
        TimeManager* time = static_cast<TimeManager*>(
            Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kTimeManagerSlot, time);
        time->SetFixedDeltaTime(kStep);
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysics2DSettingsSlot, settings);
        settings->Reset();
        settings->AwakeAfterLoad(0);

        const char* names[] = {"Transform", "Rigidbody2D", "BoxCollider2D", "HingeJoint2D", nullptr};
        Rigidbody2D* previous = nullptr;
        for (int i = 0; i < kLinks; ++i)
        {
            GameObject* link = CreateGameObject(CoreString("Link"), names);
            static_cast<Transform*>(link->QueryTransform())->SetPosition(Vector3f(float(i) + 0.5f, 0, 0));
            static_cast<BoxCollider2D*>(link->QueryComponentByType(BoxCollider2D::GetTypeStatic()))
                ->SetSize(Vector2f(0.9f, 0.2f));
            HingeJoint2D* hinge = static_cast<HingeJoint2D*>(link->QueryComponentByType(HingeJoint2D::GetTypeStatic()));
            hinge->SetAnchor(Vector2f(-0.5f, 0));
            if (previous != nullptr)
                hinge->SetConnectedBody(previous->GetInstanceID());
            hinge->SetBreakTorque(1e9f);
            joints.push_back(hinge);
            previous = static_cast<Rigidbody2D*>(link->QueryComponentByType(Rigidbody2D::GetTypeStatic()));
        }
        for (int i = 0; i < kSettle; ++i)
            GetPhysics2DManagerPtr()->FixedUpdate();
    }
    std::vector<HingeJoint2D*> joints;
};

ComponentChain& Components()
{
    static ComponentChain* s_Chain = new ComponentChain();
    return *s_Chain;
}

struct SolverChain
{
    SolverChain() : world(orvex::b2Vec2(0.0f, -9.81f))
    {
        orvex::b2BodyDef groundDef;
        orvex::b2Body* previous = world.CreateBody(&groundDef);
        orvex::b2PolygonShape box;
        box.SetAsBox(0.45f, 0.1f);
        for (int i = 0; i < kLinks; ++i)
        {
            orvex::b2BodyDef def;
            def.type = orvex::b2_dynamicBody;
            def.angularDamping = 0.05f;
            def.position = orvex::b2Vec2(float(i) + 0.5f, 0);
            orvex::b2Body* link = world.CreateBody(&def);
            orvex::b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            link->CreateFixture(&fixture);
            orvex::b2RevoluteJointDef joint;
            joint.bodyA = link;
            joint.bodyB = previous;
            joint.localAnchorA = orvex::b2Vec2(-0.5f, 0);
            joint.localAnchorB = i == 0 ? orvex::b2Vec2(0, 0) : orvex::b2Vec2(0.5f, 0);
            world.CreateJoint(&joint);
            previous = link;
        }
        for (int i = 0; i < kSettle; ++i)
            world.Step(kStep, 8, 3);
    }
    orvex::b2World world;
};

void BM_HingeChainComponentStep(benchmark::State& state)
{
    Components();
    for (auto _ : state)
        GetPhysics2DManagerPtr()->FixedUpdate();
}
BENCHMARK(BM_HingeChainComponentStep)->Unit(benchmark::kMicrosecond);

void BM_HingeChainSolverStepAlone(benchmark::State& state)
{
    InitializeCore();
    static SolverChain* s_Chain = new SolverChain();
    for (auto _ : state)
        s_Chain->world.Step(kStep, 8, 3);
}
BENCHMARK(BM_HingeChainSolverStepAlone)->Unit(benchmark::kMicrosecond);

void BM_HingeChainBreakPassAlone(benchmark::State& state)
{
    Components();
    for (auto _ : state)
        BreakJoints2D(kStep);
    state.counters["joints"] = double(CountBreakableJoints2D());
}
BENCHMARK(BM_HingeChainBreakPassAlone)->Unit(benchmark::kMicrosecond);
} // namespace
