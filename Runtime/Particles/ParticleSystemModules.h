#pragma once

// ParticleSystemModules: the record of one particle system's 22 modules, in
// their stored order. Every module is a ParticleSystemModule (its "enabled"
// flag first, false after construction); each constructor builds its
// members and then calls its Reset, which sets the module's defaults (the
// flag stays off). Modules owned by the simulation are records of the
// settings the storage, bounds and rendering read; the simulation grows
// them in place.
//
// Ownership: one record per system, created under label Particles and owned
// by the system's ParticleArrays, so it lives as long as the last geometry
// job that reads the particles (see ParticleArrays::Release). Members are
// destroyed in reverse order; every curve frees its keys once.
//
// Threading: changed only on the main thread while no particle job runs.

#include <cstdint>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Rand4.h"

class ParticleSystem;

// A MinMaxCurve holding the constant `value`.
void SetConstantCurve(MinMaxCurve& curve, float value);

struct InitialModule : ParticleSystemModule
{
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
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    Rand4 randomState;

    InitialModule() { Reset(); }
    void Reset();
};

struct ShapeModule : ParticleSystemModule
{
    bool alignToDirection = false;

    ShapeModule() { Reset(); }
    void Reset() { alignToDirection = false; }
};

struct ParticleBurst
{
    float time = 0.0f;
    uint32_t minCount = 30;
    uint32_t maxCount = 30;
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
};

struct EmissionModule : ParticleSystemModule
{
    static constexpr int kMaxBursts = 8;

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleBurst m_Bursts[kMaxBursts];
    int32_t m_BurstCount = 0;

    EmissionModule() { Reset(); }
    void Reset();
};

// The three-curve modules: one curve per axis; without `separateAxes` the
// first curve serves every axis.
struct SizeModule : ParticleSystemModule
{
    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;

    SizeModule() { Reset(); }
    void Reset();
};

struct RotationModule : ParticleSystemModule
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;

    RotationModule() { Reset(); }
    void Reset();
};

struct ColorModule : ParticleSystemModule
{
    MinMaxGradient gradient;

    ColorModule() { Reset(); }
    void Reset() { gradient = MinMaxGradient(); }
};

struct UVModule : ParticleSystemModule
{
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;

    UVModule() { Reset(); }
    void Reset();
};

// Velocity and force: curves "x", "y", "z".
struct VelocityModule : ParticleSystemModule
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    VelocityModule() { Reset(); }
    void Reset();
};

struct InheritVelocityModule : ParticleSystemModule
{
    int32_t m_Mode = 0;
    MinMaxCurve m_Curve;

    InheritVelocityModule() { Reset(); }
    void Reset();
};

struct ForceModule : ParticleSystemModule
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    ForceModule() { Reset(); }
    void Reset();
};

struct ExternalForcesModule : ParticleSystemModule
{
    float multiplier = 1.0f;

    ExternalForcesModule() { Reset(); }
    void Reset() { multiplier = 1.0f; }
};

struct ClampVelocityModule : ParticleSystemModule
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;

    ClampVelocityModule() { Reset(); }
    void Reset();
};

struct NoiseModule : ParticleSystemModule
{
    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;

    NoiseModule() { Reset(); }
    void Reset();
};

struct RotationBySpeedModule : ParticleSystemModule
{
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    Vector2f range = Vector2f(0.0f, 1.0f);
    bool separateAxes = false;

    RotationBySpeedModule() { Reset(); }
    void Reset();
};

struct ColorBySpeedModule : ParticleSystemModule
{
    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0f, 1.0f);

    ColorBySpeedModule() { Reset(); }
    void Reset();
};

struct CollisionModule : ParticleSystemModule
{
    static constexpr int kMaxPlanes = 6;

    int32_t type = 0;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    // Instance identifiers of the plane transforms; 0 is empty.
    int32_t m_Planes[kMaxPlanes] = {};
    Rand4 randomState;

    CollisionModule() { Reset(); }
    void Reset();
};

struct TrailModule : ParticleSystemModule
{
    MinMaxCurve lifetime;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool inheritParticleColor = true;

    TrailModule() { Reset(); }
    void Reset();
};

struct TriggerModule : ParticleSystemModule
{
    TriggerModule() { Reset(); }
    void Reset() {}
};

struct SubEmitterData
{
    // The emitting system; null where the reference does not resolve.
    ParticleSystem* emitter = nullptr;
    int32_t type = 0;
    uint32_t properties = 0;
};

struct SubModule : ParticleSystemModule
{
    dynamic_array<SubEmitterData> subEmitters{kMemParticles};

    SubModule() { Reset(); }
    void Reset() { subEmitters.clear(); }
};

// What the bounds read of the lights module's light.
struct ParticleLightInfo
{
    int32_t type = 2;
    float range = 10.0f;
    // Of area lights (type 3): the extent that stands for the range.
    float areaExtent = 0.0f;
};

struct LightsModule : ParticleSystemModule
{
    // Null without a light.
    const ParticleLightInfo* light = nullptr;
    MinMaxCurve intensityCurve;
    MinMaxCurve rangeCurve;
    float rangeMultiplier = 1.0f;
    Random random;

    LightsModule() { Reset(); }
    void Reset();
};

struct CustomDataModule : ParticleSystemModule
{
    static constexpr int kStreams = 2;

    int32_t mode[kStreams] = {0, 0};
    int32_t vectorComponentCount[kStreams] = {4, 4};
    MinMaxCurve vector[kStreams][4];
    MinMaxGradient color[kStreams];

    CustomDataModule() { Reset(); }
    void Reset();
};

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
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;

    static constexpr int kModuleCount = 22;

    // Under label Particles.
    static ParticleSystemModules* Create();
    static void Destroy(ParticleSystemModules* modules);

    // The modules in stored order, with their stored names.
    ParticleSystemModule* GetModule(int index);
    static const char* GetModuleName(int index);
};
