// The 2D solver's joints in a world step, ms per step: a chain of 100
// boxes hanging at rest from revolute joints (its end's centre starts at
// -99.5), 50 cars (a box on two motor-driven wheel joints) on a ground of
// boxes, and 100 sliders with limits and motors, each stepped 600 times at
// 1/60 s with 8 velocity and 3 position iterations. Beside the times, as a
// check of plausibility: the chain end's height after the run, the cars'
// mean speed (the wheels' rim speed is 4) and the sliders' mean translation
// (their upper limit is 2). A last pair measures what a world pays that
// keeps gears from outliving their joints: creating and destroying 1,000
// revolute joints on one hub body (each destruction searches the hub's
// joint list for gears) beside distance joints (no search).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace orvex;

namespace
{
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;

b2Body* AddBody(b2World* world, b2BodyType type, b2Vec2 position)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    return world->CreateBody(&def);
}

void AddShape(b2Body* body, const b2Shape& shape, float density = 1.0f)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.friction = 0.6f;
    body->CreateFixture(&def);
}

// Steps the world kSteps times; the mean ms per step.
double RunSteps(b2World* world)
{
    auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < kSteps; ++step)
        world->Step(kStep, 8, 3);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kSteps;
}

void BM_HangingChain(benchmark::State& state)
{
    InitializeCore();
    double ms = 0.0;
    float endHeight = 0.0f;
    for (auto _ : state)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* previous = AddBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        b2PolygonShape link;
        link.SetAsBox(0.125f, 0.5f);
        b2RevoluteJointDef def;
        def.localAnchorA.Set(0.0f, 0.0f);
        def.localAnchorB.Set(0.0f, 0.5f);
        for (int i = 0; i < 100; ++i)
        {
            b2Body* body = AddBody(&world, b2_dynamicBody, b2Vec2(0.0f, -0.5f - float(i)));
            AddShape(body, link, 20.0f);
            def.bodyA = previous;
            def.bodyB = body;
            world.CreateJoint(&def);
            def.localAnchorA.Set(0.0f, -0.5f);
            previous = body;
        }
        ms += RunSteps(&world);
        endHeight = previous->GetPosition().y;
    }
    state.counters["ms_per_step"] = ms / double(state.iterations());
    state.counters["chain_end_height"] = endHeight;
}
BENCHMARK(BM_HangingChain)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CarsOnWheels(benchmark::State& state)
{
    InitializeCore();
    double ms = 0.0;
    float meanSpeed = 0.0f;
    for (auto _ : state)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        for (int i = 0; i < 200; ++i)
        {
            b2PolygonShape tile;
            tile.SetAsBox(1.0f, 0.5f, b2Vec2(-20.0f + 2.0f * float(i), -0.5f), 0.0f);
            AddShape(ground, tile);
        }
        b2PolygonShape chassisShape;
        chassisShape.SetAsBox(1.0f, 0.25f);
        b2CircleShape tyre;
        tyre.m_radius = 0.4f;
        std::vector<b2Body*> chassis;
        for (int car = 0; car < 50; ++car)
        {
            float x = 4.0f * float(car);
            b2Body* body = AddBody(&world, b2_dynamicBody, b2Vec2(x, 1.0f));
            AddShape(body, chassisShape);
            chassis.push_back(body);
            for (float side : {-0.7f, 0.7f})
            {
                b2Body* wheel = AddBody(&world, b2_dynamicBody, b2Vec2(x + side, 0.4f));
                AddShape(wheel, tyre);
                b2WheelJointDef def;
                def.Initialize(body, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
                def.frequencyHz = 4.0f;
                def.dampingRatio = 0.7f;
                def.enableMotor = true;
                def.motorSpeed = -10.0f;
                def.maxMotorTorque = 20.0f;
                world.CreateJoint(&def);
            }
        }
        ms += RunSteps(&world);
        float sum = 0.0f;
        for (const b2Body* body : chassis)
            sum += body->linearVelocity.x;
        meanSpeed = sum / float(chassis.size());
    }
    state.counters["ms_per_step"] = ms / double(state.iterations());
    state.counters["cars_mean_speed"] = meanSpeed;
}
BENCHMARK(BM_CarsOnWheels)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Sliders(benchmark::State& state)
{
    InitializeCore();
    double ms = 0.0;
    float meanTranslation = 0.0f;
    for (auto _ : state)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        b2PolygonShape block;
        block.SetAsBox(0.4f, 0.4f);
        std::vector<b2PrismaticJoint*> sliders;
        for (int i = 0; i < 100; ++i)
        {
            b2Vec2 at(0.0f, 2.0f * float(i));
            b2Body* body = AddBody(&world, b2_dynamicBody, at);
            AddShape(body, block);
            b2PrismaticJointDef def;
            def.bodyA = ground;
            def.bodyB = body;
            def.localAnchorA = at;
            def.localAxisA.Set(1.0f, 0.0f);
            def.enableLimit = true;
            def.lowerTranslation = -2.0f;
            def.upperTranslation = 2.0f;
            def.enableMotor = true;
            def.motorSpeed = 1.0f + 0.01f * float(i);
            def.maxMotorForce = 50.0f;
            sliders.push_back(static_cast<b2PrismaticJoint*>(world.CreateJoint(&def)));
        }
        ms += RunSteps(&world);
        float sum = 0.0f;
        for (const b2PrismaticJoint* slider : sliders)
            sum += slider->GetJointTranslation();
        meanTranslation = sum / float(sliders.size());
    }
    state.counters["ms_per_step"] = ms / double(state.iterations());
    state.counters["sliders_mean_translation"] = meanTranslation;
}
BENCHMARK(BM_Sliders)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000 joints between a hub and its own body each, created and destroyed;
// the hub's joint list is what a revolute joint's destruction searches.
template<typename Def>
void CreateAndDestroy(benchmark::State& state)
{
    InitializeCore();
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* hub = AddBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 1000; ++i)
        bodies.push_back(AddBody(&world, b2_dynamicBody, b2Vec2(float(i), 1.0f)));
    std::vector<b2Joint*> joints;
    for (auto _ : state)
    {
        for (b2Body* body : bodies)
        {
            Def def;
            def.bodyA = body;
            def.bodyB = hub;
            joints.push_back(world.CreateJoint(&def));
        }
        for (b2Joint* joint : joints)
            world.DestroyJoint(joint);
        joints.clear();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_CreateAndDestroyRevolute(benchmark::State& state)
{
    CreateAndDestroy<b2RevoluteJointDef>(state);
}
BENCHMARK(BM_CreateAndDestroyRevolute)->Unit(benchmark::kMicrosecond);

void BM_CreateAndDestroyDistance(benchmark::State& state)
{
    CreateAndDestroy<b2DistanceJointDef>(state);
}
BENCHMARK(BM_CreateAndDestroyDistance)->Unit(benchmark::kMicrosecond);
} // namespace
