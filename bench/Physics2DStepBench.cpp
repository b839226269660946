// The 2D solver's world step, ms per step: pyramids of 20 rows (210 boxes)
// and 100 rows (5,050 boxes) on a static ground stepped 500 times at 1/60 s
// with 8 velocity and 3 position iterations, and 100 bullets fired at a thin
// wall. Beside the times, as a check of plausibility: the top box's resting
// height, the touching-contact count, the mean over the settled last 100
// steps, and the stack allocator's heap spills per step (the island and
// contact-constraint arrays of a large island outgrow its fixed record).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "tests/Runtime/Physics2D/Solver/PyramidScene.h"

using namespace orvex;

namespace
{
constexpr int kSteps = 500;
constexpr int kTail = 100;

// The counters after the run: times and spills per step over every
// iteration, the last world's top height and touching contacts.
void Report(benchmark::State& state, double totalMs, double tailMs, int64_t spills, float top, int touching)
{
    double steps = double(kSteps) * double(state.iterations());
    state.counters["ms_per_step"] = totalMs / steps;
    state.counters["ms_per_step_settled"] = tailMs / (double(kTail) * double(state.iterations()));
    state.counters["top_height"] = top;
    state.counters["touching"] = touching;
    state.counters["heap_spills_per_step"] = double(spills) / steps;
}

// kSteps steps, adding their time and that of the last kTail to the sums.
void RunSteps(b2World* world, double* totalMs, double* tailMs)
{
    for (int step = 0; step < kSteps; ++step)
    {
        auto start = std::chrono::steady_clock::now();
        world->Step(pyramid::kStep, pyramid::kVelocityIterations, pyramid::kPositionIterations);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        *totalMs += ms;
        if (step >= kSteps - kTail)
            *tailMs += ms;
    }
}

void BM_Pyramid(benchmark::State& state)
{
    InitializeCore();
    const int rows = static_cast<int>(state.range(0));
    double totalMs = 0.0, tailMs = 0.0;
    int64_t spills = 0;
    float top = 0.0f;
    int touching = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        b2World world(b2Vec2(0.0f, -10.0f));
        pyramid::Build(&world, rows);
        state.ResumeTiming();
        RunSteps(&world, &totalMs, &tailMs);
        state.PauseTiming();
        spills += world.stackAllocator.GetHeapSpillCount();
        top = pyramid::TopHeight(world);
        touching = pyramid::TouchingCount(world);
        state.ResumeTiming();
    }
    Report(state, totalMs, tailMs, spills, top, touching);
}
BENCHMARK(BM_Pyramid)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BulletsAtAWall(benchmark::State& state)
{
    InitializeCore();
    double totalMs = 0.0, tailMs = 0.0;
    int64_t spills = 0;
    float top = 0.0f;
    int touching = 0;
    int stopped = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef wallDef;
        b2Body* wall = world.CreateBody(&wallDef);
        b2PolygonShape wallBox;
        wallBox.SetAsBox(0.05f, 60.0f);
        b2FixtureDef wallFixture;
        wallFixture.shape = &wallBox;
        wall->CreateFixture(&wallFixture);
        b2CircleShape pellet;
        pellet.m_radius = 0.1f;
        b2FixtureDef pelletFixture;
        pelletFixture.shape = &pellet;
        pelletFixture.density = 1.0f;
        std::vector<b2Body*> bullets;
        for (int i = 0; i < 100; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.bullet = true;
            def.position = b2Vec2(-20.0f, -50.0f + float(i));
            def.linearVelocity = b2Vec2(400.0f, 0.0f);
            bullets.push_back(world.CreateBody(&def));
            bullets.back()->CreateFixture(&pelletFixture);
        }
        state.ResumeTiming();
        RunSteps(&world, &totalMs, &tailMs);
        state.PauseTiming();
        stopped = 0;
        for (const b2Body* b : bullets)
            stopped += b->GetPosition().x < 0.0f;
        spills += world.stackAllocator.GetHeapSpillCount();
        top = pyramid::TopHeight(world);
        touching = pyramid::TouchingCount(world);
        state.ResumeTiming();
    }
    Report(state, totalMs, tailMs, spills, top, touching);
    state.counters["bullets_stopped"] = stopped;
}
BENCHMARK(BM_BulletsAtAWall)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
