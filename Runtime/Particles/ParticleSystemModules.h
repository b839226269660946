#pragma once

// ParticleSystemModules: the record of one particle system's 22 modules, in
// their stored order. Every module is a ParticleSystemModule (its "enabled"
// flag first); each constructor builds its members and then calls its
// Reset (SetDefaults for emission), which sets the module's defaults: the
// initial, shape and emission modules come enabled, every other one off. Modules
// not simulated yet are records of the settings the storage, bounds and
// rendering read; the simulation grows them in place. The emission, initial
// and velocity modules' work lives in Modules/, as do the motion modules
// (rotation, force, inherit and limit velocity, noise, external forces) and
// custom data, each with its own header there.
//
// Ownership: one record per system, created under label Particles and owned
// by the system's ParticleArrays, so it lives as long as the last geometry
// job that reads the particles (see ParticleArrays::Release). Members are
// destroyed in reverse order; every curve frees its keys once.
//
// Threading: changed only on the main thread while no particle job runs.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Rand4.h"

class ParticleArrays;
class ParticleSystem;
struct ManagedParticle;
struct ParticleSystemMainSettings;
struct ParticleSystemState;
class Matrix4x4f;

// One step's procedural emission record: the playback time at the step's
// end, the time since, the emission state's spread values of that step, the
// particles and how many of them are spread over the step.
struct EmissionBatch
{
    float emitTime = 0.0f;
    float elapsed = 0.0f;
    float offset = 0.0f;
    float spacing = 0.0f;
    uint32_t count = 0;
    uint32_t spreadCount = 0;
};

// The fields of a script's emission with explicit values: a template
// particle and, per field, whether the script set it.
enum ScriptEmitField
{
    kScriptEmitPosition = 0,
    kScriptEmitVelocity,
    kScriptEmitAxisOfRotation,
    kScriptEmitRotation,
    kScriptEmitAngularVelocity,
    kScriptEmitStartSize,
    kScriptEmitStartColor,
    kScriptEmitRandomSeed,
    kScriptEmitStartLifetime,
    kScriptEmitFieldCount,
};

struct ScriptEmitParameters
{
    bool set[kScriptEmitFieldCount] = {};
    // Asks for the shape module even with a position set.
    bool applyShape = false;
};

// A MinMaxCurve holding the constant `value`.
void SetConstantCurve(MinMaxCurve& curve, float value);

struct InitialModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("InitialModule")

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    // Read only from the oldest data, where it stood for inherit velocity.
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    Rand4 randomState;
    // What a sub-emitter birth passes on: colour multiplier, size scale,
    // added rotation and the axis (a near-zero axis stands for none).
    uint32_t inheritedColor = 0xFFFFFFFFu;
    Vector3f inheritedSizeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f inheritedRotation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f inheritedAxisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);

    // The default set-up; enabled, the random stream untouched.
    InitialModule()
    {
        const uint32_t zero[4] = {0, 0, 0, 0};
        randomState.Seed(zero);
        Reset();
    }
    void Reset();
    void Reseed(const ParticleSystemMainSettings& main);
    // The limits every read applies.
    void CheckConsistency();
    void SetInheritedValues(uint32_t color, const Vector3f& sizeScale, const Vector3f& rotation, const Vector3f& axis);

    // Start values of particles first .. count - 1 (count = the particle
    // count) at playback time `emissionTime`, from the emitter matrix's
    // translation and third column.
    void StartRange(const ParticleSystemMainSettings& main, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
                    uint32_t first, float emissionTime);

    // The particles of one procedural batch from index `count` on (the
    // storage has room for them), each aged by its share of the batch's
    // step plus the time since; groups of four all dead at birth are
    // skipped. `count` grows by the particles written.
    void StartBatch(const ParticleSystemMainSettings& main, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
                    const Vector3f& emitterVelocity, const EmissionBatch& batch, uint32_t& count);
    // The fields a script left unset in `n` particle records (the buffer
    // holds n rounded up to 4): the emitter's place and unnormalised
    // direction, and drawn rotation, size, colour, seed and lifetime at
    // time 0, without a rotation sign.
    void FillScriptParticles(const ParticleSystemMainSettings& main, const ParticleArrays& particles,
                             const Matrix4x4f& emitterMatrix, const ScriptEmitParameters& parameters,
                             ManagedParticle* records, uint32_t n);

    // Gravity before the modifier: zero for a zero modifier scalar, else the
    // physics module's, else (0, -9.81, 0) with a warning once per process.
    Vector3f GetGravity() const;
    // GetGravity times the modifier scalar, in simulation space.
    Vector3f GetScaledGravity(const ParticleSystemMainSettings& main, const ParticleSystemState& state) const;
    // One step for [first, end): gravity into velocity, animated velocity
    // cleared, angular velocity cleared when a rotation module writes it.
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                uint32_t first, uint32_t end, const Lanes4& dt, bool resetAngularVelocity) const;

private:
    // A group's size, rotation and colour draws (the group record of the
    // start routines), and its writing into the storage.
    void DrawStartGroup(const ParticleArrays& particles, const Lanes4& t, bool inherit, void* group);
    void WriteStartGroup(ParticleArrays& particles, uint32_t base, uint32_t lanes, const void* group,
                         const Matrix4x4f& emitterMatrix, bool inherit, const Vector3f& birthEmitterVelocity) const;
};

struct ParticleSystemEmissionBurst
{
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float time = 0.0f;
    uint32_t minCount = 30;
    uint32_t maxCount = 30;
    // 0 repeats for ever.
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;
};

// The running state of one emitter's counts: where new particles sit in
// the step (spacing, offset) and the fraction carried to the next call.
struct EmissionState
{
    float spacing = 1.0f;
    float offset = 0.0f;
    Random random;

    void Reset(uint32_t seed)
    {
        spacing = 0.0f;
        offset = 0.0f;
        random.SetSeed(seed);
    }
};

struct EmissionModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("EmissionModule")

    static constexpr int kMaxBursts = 8;

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];
    int32_t m_BurstCount = 0;

    EmissionModule() { SetDefaults(); }
    // Enabled, rate 10 over time, no distance rate, no bursts.
    void SetDefaults();
    void CheckConsistency(float duration);
    // The bursts in use, 0..8 whatever the stored count says.
    int32_t GetBurstCount() const;

    // Particles due in t0..t1 (t1 < t0: wrapped past the end of a looping
    // cycle) from the rate and the bursts; `rateCount` gets the rate's part.
    uint32_t ComputeTimeEmission(EmissionState& state, uint32_t& rateCount, float t0, float t1, float duration) const;
    // Particles due over a step of `dt` ending at t1 from the distance the
    // emitter moved.
    uint32_t ComputeDistanceEmission(EmissionState& state, const Vector3f& emitterVelocity, float t1, float dt,
                                     float duration) const;
    // Each burst in use fires at most once for from..to.
    uint32_t CountBursts(EmissionState& state, float from, float to, bool allowRepeats) const;
    static float EvaluateRate(const MinMaxCurve& rate, float random, float duration, float time, float length);
    // Adds `amount` to the carried fraction; its whole part plus `extra`.
    static uint32_t AccumulateEmission(EmissionState& state, uint32_t& whole, float amount, uint32_t extra);
};

// Velocity over lifetime: curves "x", "y", "z".
struct VelocityModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("VelocityModule")

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    VelocityModule() { Reset(); }
    void Reset();

    // Adds the velocity at each particle's age to its animated velocity.
    void Update(const ParticleSystemMainSettings& main, const ParticleSystemState& state, ParticleArrays& particles,
                uint32_t first, uint32_t last) const;
    // For particles regenerated in closed form: the velocity at each
    // particle's age into its animated velocity, and the displacement the
    // velocity gave it since birth into its position.
    void ApplyClosedForm(const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                         ParticleArrays& particles) const;
    // The box of the displacement the module can cause within `time`
    // seconds of life; transformed by `matrix` (without its translation)
    // for world-space values.
    MinMaxAABB GetDisplacementBounds(const Matrix4x4f& matrix, float time) const;
};

// The script accessors of the velocity module (its script class is
// "VelocityOverLifetimeModule"): each completes the system's pending job
// first; the setters store the value as given (a multiplier rebuilds the
// curve's fast form) and mark the system as written by a script. Axis 0 is
// x, 1 y, 2 z.
namespace VelocityOverLifetimeAccess
{
bool GetEnabled(ParticleSystem& system);
void SetEnabled(ParticleSystem& system, bool value);
MinMaxCurve GetCurve(ParticleSystem& system, int axis);
void SetCurve(ParticleSystem& system, int axis, const MinMaxCurve& curve);
float GetMultiplier(ParticleSystem& system, int axis);
void SetMultiplier(ParticleSystem& system, int axis, float value);
bool GetWorldSpace(ParticleSystem& system);
void SetWorldSpace(ParticleSystem& system, bool value);
} // namespace VelocityOverLifetimeAccess

class ParticleSystemModules
{
public:
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    TrailModule trail;
    CustomDataModule customData;

    static constexpr int kModuleCount = 22;

    // Under label Particles.
    static ParticleSystemModules* Create();
    static void Destroy(ParticleSystemModules* modules);

    // Every module to its defaults, in stored order.
    void ResetAll();

    // The modules in stored order, with their stored names.
    ParticleSystemModule* GetModule(int index);
    static const char* GetModuleName(int index);
};
