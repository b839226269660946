#pragma once

// The sub-emitters module: the list of other particle systems this system's
// particles set off at birth, on collision or at death, each with the bits
// of what a spawned particle inherits (1 colour, 2 size, 4 rotation). Entries
// hold their system by instance identifier and resolve it at each use, so a
// destroyed or wrong-class target is skipped. CollectSubEmitters turns the
// list into the live set the frame update and the spawning use: birth, then
// collision, then death systems, each group in ascending instance-identifier
// order without duplicates.
//
// Stored as "SubModule" (version 2): "enabled" (aligned), "subEmitters" (a
// vector of "SubEmitterData": "emitter" ("PPtr<ParticleSystem>"), "type",
// "properties"). Version 1 stored six single references "subEmitterBirth",
// "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1",
// "subEmitterDeath", "subEmitterDeath1"; with none set the list gets one
// placeholder entry without a system, which the live count leaves out.
//
// Threading: main thread only; script writers wait for the system's job.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;

enum ParticleSystemSubEmitterType : int32_t
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
    kParticleSubEmitterTypeCount = 3,
};

enum : uint32_t
{
    kParticleSubEmitterInheritColor = 1u << 0,
    kParticleSubEmitterInheritSize = 1u << 1,
    kParticleSubEmitterInheritRotation = 1u << 2,
};

// What the script calls report when they refuse.
extern const char kSubEmitterIsNullMessage[];
// With the index and the live count - 1.
extern const char kSubEmitterIndexOutOfBoundsFormat[];

struct SubEmitterData
{
    // Instance identifier of the emitting system; 0 is none.
    int32_t emitter = 0;
    int32_t type = kParticleSubEmitterBirth;
    uint32_t properties = 0;

    // The system, or null where the reference does not resolve to one.
    ParticleSystem* GetEmitter() const;

    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("SubModule")

    dynamic_array<SubEmitterData> subEmitters{kMemParticles};

    SubModule() { Reset(); }
    void Reset() { subEmitters.clear(); }

    // The entries, except that a single entry without a system counts 0.
    int32_t GetSubEmittersCount() const;
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetSubEmittersCount(); }

    // False for a null system (kSubEmitterIsNullMessage); a lone placeholder
    // entry is replaced.
    bool AddSubEmitter(ParticleSystem* system, int32_t type, uint32_t properties);
    // False for an index outside the live count (nothing changes).
    bool RemoveSubEmitter(int32_t index);
    bool SetSubEmitterSystem(int32_t index, ParticleSystem* system);
    bool SetSubEmitterType(int32_t index, int32_t type);
    bool SetSubEmitterProperties(int32_t index, uint32_t properties);

    // The index-th entry of the type with a system, in list order; null
    // when there are not that many.
    ParticleSystem* GetByType(int32_t type, int32_t index) const;
    // Replaces that entry's system, or appends {system, type, 0}.
    void SetByType(int32_t type, int32_t index, ParticleSystem* system);

    // The live set into `systems` (and `properties` when given), both sized
    // by GetSubEmittersCount: entries whose system resolves and is active in
    // the hierarchy, sorted by type and instance identifier, repeats of one
    // system and type collapsed. Returns the number written; a disabled
    // module writes nothing.
    int32_t CollectSubEmitters(ParticleSystem** systems, uint32_t* properties, int32_t& birthCount,
                               int32_t& collisionCount, int32_t& deathCount) const;
};
