#pragma once

// The legacy particle emitter: the base of the two emitter kinds
// (EllipsoidParticleEmitter, MeshParticleEmitter) that own a game object's
// legacy particles. The emitter's update drives the whole group of one game
// object once a frame: its own timed emission, then the ParticleAnimator
// (ageing, motion, removal), the WorldParticleCollider and the
// ParticleRenderer's bounds refresh. The components find each other through
// the game object at every update and keep no pointers to each other.
//
// Particles are plain records in one array per emitter (at most 16250);
// dead ones are removed by moving the last record into their slot. Angles
// are stored in radians and shown to scripts in degrees, colours stored as
// bytes and shown as floats (the script-facing `LegacyScriptParticle`).
//
// The four legacy generators (Rand, the core's xorshift generator) are
// process-wide: seed 5 for the emission rate, 3 for the ellipsoid emitter, 4
// for the mesh emitter and 2 for the animator's random force. Each class's
// initialisation registers the re-seeding of its own generator in the
// scene-load random reset list, its clean-up removes it.
//
// The active emitter list holds the emitters whose game objects are active,
// in the order they joined; `UpdateLegacyParticleEmitters` (player-loop slot
// 80 and the level-load clean-up list) walks a snapshot of the members'
// instance ids and resolves each again, so a handler that destroys or
// deactivates an emitter during the walk is safe.
//
// Stored after the Component fields (version 2; version 1 stored the
// emitter velocity scale 40 times larger): "m_Enabled", "m_Emit", an
// alignment, the sizes, energies and emission rates, the velocities,
// "emitterVelocityScale", "tangentVelocity", the angular velocities,
// "rndRotation", "Simulate in Worldspace?" and "m_OneShot". Every class of
// the group checks its stored floats at read (LegacyStoredValues): a value
// that is not a number or lies outside its range (sizes, velocities and
// scales within ±1e6, energies and rates within ±1e20, negative sizes,
// shell fractions outside 0..1) takes its default, and one warning names
// the file and the object.
//
// Threading: main thread only.
//
// Where the pieces live (legacy particles): the emitter kinds
// EllipsoidParticleEmitter.h and MeshParticleEmitter.h, the animator
// ParticleAnimator.h, the renderer and its geometry ParticleRenderer.h and
// LegacyParticleGeometry.h, the collider WorldParticleCollider.h; the script
// calls Bindings/LegacyParticleBindings.cpp (the module's registration).
//
// Persistent id 88, abstract.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/List.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class LegacyStoredValues;

// The legacy particles' generator is the core's generator.
typedef Random Rand;

enum LegacyParticleGenerator : int32_t
{
    kLegacyRandEmission = 0,  // seed 5
    kLegacyRandEllipsoid = 1, // seed 3
    kLegacyRandMesh = 2,      // seed 4
    kLegacyRandAnimator = 3,  // seed 2
    kLegacyRandCount = 4,
};

Rand& GetLegacyParticleRand(LegacyParticleGenerator which);
uint32_t GetLegacyParticleRandSeed(LegacyParticleGenerator which);
// The re-seeding of one generator (the classes' random-reset entries).
void ResetLegacyParticleRand(LegacyParticleGenerator which);

constexpr int32_t kMaxLegacyParticles = 16250;

struct ParticleRecord
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    float size = 0.0f;
    float rotation = 0.0f;
    float angularVelocity = 0.0f;
    float energy = 0.0f;
    float startEnergy = 0.0f;
    ColorRGBA32 color;
};

typedef dynamic_array<ParticleRecord> ParticleArray;

// The script-facing particle: 15 four-byte fields, degrees and float colours.
struct LegacyScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};
static_assert(sizeof(LegacyScriptParticle) == 60, "the script's Particle value is 60 bytes");

struct ParticleEmitterInfo
{
    MinMaxAABB aabb;
    float maxParticleSize = 0.0f;
    float maxParticleSizeGrown = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hasEmitted = false;
    bool isEmitting = false;
};

// Degrees to radians and back, bit for bit as the stored data expect.
inline float LegacyDegreesToRadians(float degrees)
{
    return degrees * (2.0f * 3.1415927f / 360.0f);
}
inline float LegacyRadiansToDegrees(float radians)
{
    return radians * (0.5f / 3.1415927f * 360.0f);
}
// Clamped to [0, 1], times 255, plus 0.5, truncated; NaN gives 0.
uint8_t LegacyFloatToByte(float value);
ColorRGBA32 LegacyColorToBytes(const ColorRGBAf& color);
ColorRGBAf LegacyColorToFloats(ColorRGBA32 color);

class ParticleEmitter : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    ORVEX_DECLARE_CLASS(ParticleEmitter, Component)

    static void InitializeClass();
    static void CleanupClass();

    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    void Deactivate(int32_t deactivationMode) override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Reset() override;

    // One frame of the group: emission, animator, collider, renderer bounds.
    void UpdateParticleSystem(float deltaTime);
    // Adds `count` particles (at most up to 16250); count 0 does nothing.
    void Emit(uint32_t count, float inverseDeltaTime);
    // The scripts' burst: the emitter positions reset first, no share of
    // the emitter's motion; a count of 0 or less does nothing.
    void EmitFromScript(int32_t count);
    // One particle with these values (degrees); ignored at the limit.
    void EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
                 float rotationDegrees, float angularVelocityDegrees);
    void ClearParticles();
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    // False (and the error "Reading out of bounds particles") when the range
    // leaves the particles.
    bool GetParticles(LegacyScriptParticle* destination, int32_t first, int32_t count) const;
    void SetParticles(const LegacyScriptParticle* source, int32_t count);
    void ResetEmitterPositions();
    void CalculateEmitVelocity(Vector3f& velocity, Matrix3x3f& matrix, float inverseDeltaTime);

    // Fills the particles from `firstIndex` to the end of the array.
    virtual void InitParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& matrix,
                               uint32_t firstIndex) = 0;

    ParticleArray& GetParticleArray() { return m_Particles; }
    const ParticleArray& GetParticleArray() const { return m_Particles; }
    int32_t GetParticleCount() const { return int32_t(m_Particles.size()); }
    ParticleEmitterInfo& GetInfo() { return m_Info; }
    const ParticleEmitterInfo& GetInfo() const { return m_Info; }
    bool IsInActiveList() const { return m_ActiveNode.IsInList(); }

    // Settings (scripts store them directly; the bindings clamp what they
    // must).
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    float minEmission = 50.0f, maxEmission = 50.0f;
    float emitterVelocityScale = 0.05f;
    Vector3f worldVelocity{0.0f, 0.0f, 0.0f};
    Vector3f localVelocity{0.0f, 0.0f, 0.0f};
    Vector3f tangentVelocity{0.0f, 0.0f, 0.0f};
    Vector3f rndVelocity{0.0f, 0.0f, 0.0f};
    bool useWorldSpace = true;
    bool rndRotation = false;
    float rndAngularVelocity = 0.0f;
    float angularVelocity = 0.0f;
    bool m_OneShot = false;

    Vector3f emitterPosition{0.0f, 0.0f, 0.0f};
    Vector3f previousEmitterPosition{0.0f, 0.0f, 0.0f};
    float emissionAccumulator = 0.0f;

protected:
    // The range check of the base's stored floats after a read (each kind
    // checks its own fields after reading them).
    void CheckStoredValues(LegacyStoredValues& values);
    // The common start values of one new particle: life, the spread of
    // its start position and the rest after the shape (both kinds).
    void InitLife(ParticleRecord& particle, float dt, Rand& rand) const;
    void InitPosition(ParticleRecord& particle, const Vector3f& velocity, float dt, Rand& rand) const;
    void InitMotion(ParticleRecord& particle, const Matrix3x3f& matrix, Rand& rand) const;
    void InitSize(ParticleRecord& particle, Rand& rand) const;

private:
    void TimedEmit(float deltaTime);
    // Membership follows the game object's active state.
    void UpdateActiveListMembership();

    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_FirstEmission = true;
    ParticleArray m_Particles;
    ParticleEmitterInfo m_Info;
    ListNode<ParticleEmitter> m_ActiveNode;
};

// The active emitters in the order they joined.
List<ParticleEmitter>& GetActiveLegacyEmitters();
// Every active emitter one step with the time manager's delta time, when
// play mode is active and the delta time is at least 0.0001 s.
void UpdateLegacyParticleEmitters();
