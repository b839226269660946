#pragma once

// The trail module: for a share of the particles ("ratio", drawn once per
// particle from its seed) a history of positions that the renderer's trail
// job draws as a ribbon behind each particle. Every simulation step, after
// integration, Update drops the points that outlived their lifetime (a
// fraction of the particle's start lifetime, over its normalized age,
// scaled by its size with "sizeAffectsLifetime") and appends the particle's
// position once it moved more than "minVertexDistance" from the newest
// point, in world space with "worldSpace" while the system simulates
// locally. The histories are the storage's ParticleTrails; with
// "dieWithParticles" off the simulation keeps a dead particle until its
// history is empty.
//
// Stored as "TrailModule": "enabled" (aligned), "ratio", "lifetime"
// ("MinMaxCurve"), "minVertexDistance", "textureMode", five bools
// "worldSpace", "dieWithParticles", "sizeAffectsWidth",
// "sizeAffectsLifetime", "inheritParticleColor" (then aligned),
// "colorOverLifetime", "widthOverTrail", "colorOverTrail". Reads clamp the
// ratio and lifetime scalar to [0, 1], a negative distance or width scalar
// to 0; script writes are stored unchanged and Update clamps them at use. A
// change of "worldSpace" empties every history at the next update.
//
// Threading: Update and CountVertices run in the system's update job; the
// settings change only on the main thread while no job runs.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;

// The random fractions of a particle's trail choices.
float TrailLifetimeRandom(uint32_t seed);
float TrailRatioRandom(uint32_t seed);

class TrailModule : public ParticleSystemModule
{
public:
    float ratio = 1.0f;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored: every history is emptied at the next update; seconds of
    // simulation the updates have run (the points' time stamps); the
    // ribbons' vertex total of the last count.
    bool resetPending = false;
    float trailClock = 0.0f;
    uint32_t vertexTotal = 0;
    // One warning per system when a ring reaches the point cap (only the
    // system's own update job writes it).
    bool warnedCap = false;

    TrailModule() { Reset(); }
    void Reset();
    void CheckConsistency();

    static const char* GetTypeString() { return "TrailModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Stores the flag; a change empties every history at the next update.
    void SetWorldSpace(bool value);

    // One step for the particles from `first` on: `dt` is the step's time,
    // `simulationToWorld` carries points into world space when the system
    // simulates locally (`worldSimulation` false) and "worldSpace" is on.
    void Update(ParticleArrays& particles, uint32_t first, float dt, const Matrix4x4f& simulationToWorld,
                bool worldSimulation);
    // vertexTotal = the sum of 2 x count + 4 over particles with points.
    uint32_t CountVertices(const ParticleArrays& particles);
};
