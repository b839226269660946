#pragma once

// The lights module: real-time lights that follow particles. A template
// Light (the "light" reference) gives every setting; at emission the module
// marks which new particles carry a light (a ratio, drawn at random or every
// 1/ratio-th particle), after every step it places one light instance at each
// marked particle (the template's record copied, range, intensity and colour
// scaled from the particle and two curves over its age), and during camera
// culling it hands the instances of a visible system to the light culling, at
// most maxLights per pass.
//
// Stored as "LightsModule" (no version): "enabled" (aligned), "ratio"
// (float), "light" ("PPtr<Light>"), "randomDistribution", "color", "range",
// "intensity" (bools, no alignment between them or before the curves),
// "rangeCurve", "intensityCurve" ("MinMaxCurve"), "maxLights" (int). After
// every read the system calls CheckConsistency (ratio in [0, 1], curve
// scalars and maxLights at least 0).
//
// Instances: light render records (LightRenderData) made by the module under
// label Particles, each with its own instance identifier. The module holds
// one reference on each; culling takes one more per visible-light entry and
// releases it with its results, so an instance whose count is above 1 is
// still drawn somewhere and never reused. The in-use list keeps the
// instances in placement (particle index) order; the pool keeps the rest.
// The template's record is held with one reference from one frame
// preparation to the next.
//
// Threading: PrepareFrame, the script accessors and the destruction run on
// the main thread while no update job of the system runs; MarkNewParticles
// and Update run in the system's update job; AddVisibleLights runs during
// culling after the particle jobs finished. Reference counts are atomic.

#include <cstdint>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystem;
struct LightCullingHeader;
struct LightRenderData;
struct ParticleSystemMainSettings;
struct ParticleSystemState;
struct ExtraVisibleLights;

// What a culling pass gives the module: the camera's culling header (planes
// and mask), the light type being gathered (spot or point), the list the
// visible instances go to (its spot or point list) and the pass's counter.
struct ParticleLightCullingPass
{
    const LightCullingHeader* header = nullptr;
    int32_t lightType = 0;
    ExtraVisibleLights* extra = nullptr;
    int32_t* counter = nullptr;
};

struct LightsModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("LightsModule")

    float ratio = 0.0f;
    bool randomDistribution = true;
    // Instance identifier of the template Light; 0 is none.
    int32_t light = 0;
    bool useParticleColor = true;
    bool sizeAffectsRange = true;
    bool alphaAffectsIntensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;

    LightsModule() { Reset(); }
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    // The defaults; the held template is released, the remembered light
    // forgotten and the in-use instances returned to the pool.
    void Reset();
    void CheckConsistency();
    // Reseeds the distribution's generator from the seed; the deterministic
    // count starts again.
    void ResetRandom(uint32_t randomSeed);

    // Main thread, before the update job: takes the template's record (the
    // previous one released); a different template returns every in-use
    // instance to the pool.
    void PrepareFrame();
    // The part of PrepareFrame after the reference is resolved: holds `data`
    // (one more reference; null holds none) as the template of the light
    // with this instance identifier.
    void HoldTemplate(LightRenderData* data, int32_t lightInstanceID);
    // The light marks of particles first .. first + count - 1 (`requested`,
    // the particles asked for, bounds the deterministic walk).
    void MarkNewParticles(ParticleArrays& particles, uint32_t first, uint32_t count, uint32_t requested);
    // After a step: one instance per marked particle.
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                const ParticleSystem& system);
    // The visible instances of this pass, in placement order, at most
    // maxLights; each entry takes one reference.
    void AddVisibleLights(const ParticleLightCullingPass& pass) const;
    // Every in-use instance back to the pool.
    void ReleaseLights();

    // The held template record, or null.
    const LightRenderData* GetTemplate() const { return m_Template; }
    // The placed instances, in placement order.
    const dynamic_array<LightRenderData*>& GetInstances() const { return m_InUse; }
    uint32_t GetPooledCount() const { return m_Pool.size(); }

    // The distribution's generator and the deterministic count.
    Random random;
    float accumulator = 0.0f;

private:
    // Where one update's pass over the pool stands: the next instance to
    // look at, and how many held ones stay at the front.
    struct PoolScan
    {
        uint32_t next = 0;
        uint32_t kept = 0;
    };
    LightRenderData* TakeInstance(PoolScan& scan);

    LightRenderData* m_Template = nullptr;
    int32_t m_TemplateInstanceID = 0;
    dynamic_array<LightRenderData*> m_InUse{kMemParticles};
    dynamic_array<LightRenderData*> m_Pool{kMemParticles};
};
