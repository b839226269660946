#pragma once

// The legacy particle animator: ages the particles of the emitter on its
// game object, removes the dead ones, blends their colour through five keys
// over their life (packed 32-bit colours, two byte lanes per step), applies
// damping, a constant and a random force (the seed-2 legacy generator, which
// its class initialisation re-seeds at every scene load), turns velocities
// about an axis, grows sizes, moves and turns the particles and rebuilds the
// emitter's bounding box. With autodestruct armed it destroys its game
// object once the particles are gone.
//
// Colour keys: t = 4 × energy / start energy, clamped to [0, 3.99999] (a NaN
// t reads 0), k its whole part; key 4 − k blends towards key 3 − k.
//
// Stored after the Component fields: "Does Animate Color?", an alignment,
// "colorAnimation[0]" .. "colorAnimation[4]", the rotation axes,
// "sizeGrow", "rndForce", "force", "damping" (clamped to [0, 1] by every
// transfer pass), "stopSimulation" and "autodestruct".
//
// Threading: main thread only (inside the emitter's update).
//
// Persistent id 12.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

// The byte blend of two packed colours by f in 0..255, two lanes at a time.
uint32_t BlendLegacyParticleColor(uint32_t a, uint32_t b, uint32_t f);
// The colour of a particle with these energies over the five keys.
uint32_t AnimateLegacyParticleColor(const uint32_t keys[5], float energy, float startEnergy);

class ParticleAnimator : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(ParticleAnimator, Component)

    static void InitializeClass();
    static void CleanupClass();

    void Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    bool ShouldAutodestruct(const ParticleEmitterInfo& info) const;

    bool GetAutodestruct() const { return autodestructState != 0; }
    void SetAutodestruct(bool value) { autodestructState = value ? 1 : 0; }

    Vector3f worldRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f localRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f rndForce{0.0f, 0.0f, 0.0f};
    Vector3f force{0.0f, 0.0f, 0.0f};
    float damping = 1.0f;
    float sizeGrow = 0.0f;
    ColorRGBA32 colorAnimation[5];
    int32_t autodestructState = 0;
    bool doesAnimateColor = true;
    bool stopSimulation = false;

private:
    void Animate(ParticleArray& particles, ParticleEmitterInfo& info, float dt);
};
