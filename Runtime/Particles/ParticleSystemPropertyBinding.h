#pragma once

// The animation binding of ParticleSystem: module settings animated by
// property path, such as "ShapeModule.radius.value". Each module slot names
// its properties in index order with their value kind and reads and writes
// them by index; a path binds through the CRC-32 of its exact bytes, found
// by binary search over the records sorted by hash (as signed 32-bit
// values). Registered under binding kind 27 when the class is initialised
// while the animation module is present. The slots are the animatable
// modules that are built (the shape module so far); the other modules add
// theirs as their settings are.
//
// Reading gives floats as they are, an integer as float and a bool as 0 or
// 1; writing first completes the system's pending update job.
//
// Threading: built at class initialisation; read and written on the main
// thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"

class ParticleSystem;

constexpr int32_t kParticleSystemBindingKind = 27;

// One animatable module: its key, its properties' names after the key (and
// whether each is bool-kind), and its get and set routines by index.
struct ParticleSystemPropertySlot
{
    const char* moduleKey;
    const char* const* names;
    const bool* isBool;
    uint32_t count;
    float (*get)(const ParticleSystem& system, uint32_t index);
    void (*set)(ParticleSystem& system, uint32_t index, float value);
};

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
