#pragma once

// The animation binding of ParticleSystem: module settings animated by
// property path, such as "ShapeModule.radius.value". Each module slot names
// its properties in index order with their value kind and reads and writes
// them by index; a path binds through the CRC-32 of its exact bytes, found
// by binary search over the records sorted by hash (as signed 32-bit
// values). Registered under binding kind 27 when the class is initialised
// while the animation module is present. 21 slots name 208 properties; the
// initial module's slot holds three main settings without a module key.
//
// Reading gives floats as they are, an integer as float and a bool as 0 or
// 1, without waiting for the update job; writing first completes it and
// stores the value unchanged (no load-time limits): a curve's scalar
// through its setter, a bool as value != 0, a burst count truncated to 64
// bits with the low 32 kept, a signed count truncated to 32 bits (the
// minimum outside the range). The simulation bounds every such value where
// it reads it.
//
// Threading: built at class initialisation; read and written on the main
// thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"

class ParticleSystem;

constexpr int32_t kParticleSystemBindingKind = 27;

constexpr int kParticleSystemPropertySlotCount = 21;

// A slot's property paths in index order, each with whether it has the
// bool kind.
struct ParticlePropertyNames
{
    struct Entry
    {
        std::string path;
        bool isBool = false;
    };
    std::vector<Entry> entries;

    // `key` "." `name`, or `name` alone for a null key.
    void Add(const char* key, const char* name, bool isBool);
};

// One animatable module: its key, the routine that names its properties,
// and its get and set routines by index (an index past the list reads 0 and
// writes nothing).
struct ParticleSystemPropertySlot
{
    const char* moduleKey;
    void (*registerNames)(const char* key, ParticlePropertyNames& names);
    float (*get)(const ParticleSystem& system, uint32_t index);
    void (*set)(ParticleSystem& system, uint32_t index, float value);
};

// The slot table, kParticleSystemPropertySlotCount entries.
const ParticleSystemPropertySlot* GetParticleSystemPropertySlots();


struct ParticleSystemPropertyRecord
{
    uint32_t hash = 0;
    const ParticleSystemPropertySlot* slot = nullptr;
    const RuntimeTypeRecord* kind = nullptr;
    uint32_t index = 0;
};

class ParticleSystemPropertyBinding : public AnimationBinding
{
public:
    // One record per property of every slot, sorted.
    ParticleSystemPropertyBinding();

    uint32_t GetRecordCount() const { return m_Records.size(); }
    const ParticleSystemPropertyRecord& GetRecord(uint32_t i) const { return m_Records[i]; }

    // AnimationBinding: object-reference curves never bind.
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override;
    const RuntimeTypeRecord* GetValueType(uint32_t attribute) const override;
    // 0 for an unknown attribute or a target that is no particle system.
    float GetFloatValue(Object* target, uint32_t attribute) const override;
    void SetFloatValue(Object* target, uint32_t attribute, float value) const override;

private:
    const ParticleSystemPropertyRecord* Find(uint32_t hash) const;

    dynamic_array<ParticleSystemPropertyRecord> m_Records{kMemParticles};
};

// The class's binding: made and registered when the animation module is
// present, released at the class's clean-up.
void RegisterParticleSystemPropertyBinding();
void ReleaseParticleSystemPropertyBinding();
