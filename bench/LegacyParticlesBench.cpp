// One frame of 16,250 legacy particles through the animator and the
// renderer's quads beside a plain loop over the same particles ("items" are
// particles, so the rate printed is particles per second):
// - Frame: the emitter's update of a group that does not emit (its class
//   lookups of the animator, the collider and the renderer each frame), the
//   animator's step (energy, the packed two-lane colour blend over the five
//   keys, damping, force, the random force's three generator steps, the
//   velocity's turn, motion, growth, the box) and the billboards of a perspective
//   camera with the size limit written into a buffer of four vertices a
//   particle;
// - Floor: energy, damping, force, motion and growth, then camera-facing
//   quads of the same size limit (the camera's axes and depth row read
//   from its matrix) and the particle's colour, in one plain loop.
// Target: the frame within 1.5x of the floor. What the frame adds is the
// colour blend (a division and two lanes a step, per particle), the three
// generator steps the random force takes even when it is zero (one serial
// chain over all particles), the bounding box, the general camera depth and
// the tile lookup; the class lookups are three a frame, not per particle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleGeometry.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
constexpr int32_t kParticles = kMaxLegacyParticles;
constexpr float kStep = 0.02f;

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

ParticleRecord Particle(int32_t i)
{
    ParticleRecord p;
    p.position = Vector3f(float(i % 128) * 0.05f - 3.2f, float(i / 128 % 128) * 0.05f - 3.2f, float(i % 7));
    p.velocity = Vector3f(0.1f, 0.2f, -0.05f);
    p.size = 0.1f + 0.001f * float(i % 50);
    // Long-lived: nobody dies during the run.
    p.energy = p.startEnergy = 1e9f;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}

// A group of a non-emitting emitter, an animator and a renderer on one
// active game object, made once.
struct LegacyWorld
{
    LegacyWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        TimeManager* time = Make<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, time);
        time->SetDeltaTime(kStep, kStep);
        gameObject = Make<GameObject>();
        emitter = Make<EllipsoidParticleEmitter>();
        animator = Make<ParticleAnimator>();
        renderer = Make<ParticleRenderer>();
        gameObject->AddComponentInternal(Make<Transform>());
        gameObject->AddComponentInternal(emitter);
        gameObject->AddComponentInternal(animator);
        gameObject->AddComponentInternal(renderer);
        gameObject->Activate();
        emitter->SetEmit(false);
        animator->damping = 0.9f;
        animator->force = Vector3f(0.0f, -1.0f, 0.0f);
        for (int32_t i = 0; i < kParticles; ++i)
            emitter->GetParticleArray().push_back(Particle(i));
        node.worldToCamera.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
        node.sizeDepthFactor = -(20.0f * 0.25f) / 100.0f;
        node.lengthScale = 2.0f;
        node.useWorldSpace = true;
    }
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
    LegacyParticleRenderNodeData node;
};

LegacyWorld& World()
{
    static LegacyWorld world;
    return world;
}

void BM_Frame(benchmark::State& state)
{
    LegacyWorld& world = World();
    std::vector<LegacyParticleVertex> quads(size_t(4 * kParticles));
    for (auto _ : state)
    {
        world.emitter->UpdateParticleSystem(kStep);
        world.node.particleCount = world.emitter->GetParticleCount();
        world.node.particles = world.emitter->GetParticleArray().data();
        WriteLegacyParticleQuads(world.node, quads.data(), false);
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_Floor(benchmark::State& state)
{
    std::vector<ParticleRecord> particles;
    for (int32_t i = 0; i < kParticles; ++i)
        particles.push_back(Particle(i));
    std::vector<LegacyParticleVertex> quads(size_t(4 * kParticles));
    const float damp = std::pow(0.9f, kStep), grow = 1.0f;
    const Vector3f force(0.0f, -kStep, 0.0f);
    const float limitFactor = -(20.0f * 0.25f) / 100.0f;
    // The camera's axes and depth row as the frame reads them (not constants
    // the compiler could fold away).
    const Matrix4x4f view = World().node.worldToCamera;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(view, cameraToWorld);
    const Vector3f right = cameraToWorld.GetAxisX(), up = cameraToWorld.GetAxisY(), back = cameraToWorld.GetAxisZ();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kParticles; ++i)
        {
            ParticleRecord& p = particles[size_t(i)];
            p.energy -= kStep;
            p.velocity = p.velocity * damp + force;
            p.position += p.velocity * kStep;
            p.size *= grow;
            const float depth = view[2] * p.position.x + view[6] * p.position.y + view[10] * p.position.z + view[14];
            const float half = std::min(p.size, limitFactor * depth) * 0.5f;
            const Vector3f R = right * half, U = up * half;
            const uint32_t color = p.color.GetPacked();
            LegacyParticleVertex* q = &quads[size_t(4 * i)];
            q[0] = LegacyParticleVertex{p.position - R + U, back, color, 0.0f, 1.0f};
            q[1] = LegacyParticleVertex{p.position + R + U, back, color, 1.0f, 1.0f};
            q[2] = LegacyParticleVertex{p.position + R - U, back, color, 1.0f, 0.0f};
            q[3] = LegacyParticleVertex{p.position - R - U, back, color, 0.0f, 0.0f};
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(BM_Frame);
BENCHMARK(BM_Floor);
