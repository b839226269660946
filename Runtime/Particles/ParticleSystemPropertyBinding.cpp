// The particle system's animation binding: the module slots, the sorted
// records and the lookups (ParticleSystemPropertyBinding.h).

#include "Runtime/Particles/ParticleSystemPropertyBinding.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
float GetShape(const ParticleSystem& system, uint32_t index)
{
    return system.GetModules().shape.GetAnimatedProperty(index);
}
void SetShape(ParticleSystem& system, uint32_t index, float value)
{
    system.GetModules().shape.SetAnimatedProperty(index, value);
}

const ParticleSystemPropertySlot kSlots[] = {
    {"ShapeModule", ShapeModule::kAnimatedPropertyNames, ShapeModule::kAnimatedPropertyIsBool,
     ShapeModule::kAnimatedPropertyCount, &GetShape, &SetShape},
};

ParticleSystemPropertyBinding* s_Binding = nullptr;

bool HashLess(const ParticleSystemPropertyRecord& a, uint32_t hash)
{
    return int32_t(a.hash) < int32_t(hash);
}
} // namespace

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    for (const ParticleSystemPropertySlot& slot : kSlots)
        for (uint32_t i = 0; i < slot.count; ++i)
        {
            const std::string path = std::string(slot.moduleKey) + "." + slot.names[i];
            ParticleSystemPropertyRecord record;
            record.hash = ComputeCRC32OfString(path.c_str());
            record.slot = &slot;
            record.kind = slot.isBool[i] ? &MessageParameterTypes::Bool : &MessageParameterTypes::Float;
            record.index = i;
            m_Records.push_back(record);
        }
    std::sort(m_Records.begin(), m_Records.end(),
              [](const ParticleSystemPropertyRecord& a, const ParticleSystemPropertyRecord& b)
              { return int32_t(a.hash) < int32_t(b.hash); });
}

const ParticleSystemPropertyRecord* ParticleSystemPropertyBinding::Find(uint32_t hash) const
{
    const ParticleSystemPropertyRecord* found = std::lower_bound(m_Records.begin(), m_Records.end(), hash, HashLess);
    return found != m_Records.end() && found->hash == hash ? found : nullptr;
}

bool ParticleSystemPropertyBinding::GenerateBinding(const char* attributeName, bool pptrCurve,
                                                    uint32_t& attribute) const
{
    if (pptrCurve || attributeName == nullptr)
        return false;
    const uint32_t hash = ComputeCRC32OfString(attributeName);
    if (Find(hash) == nullptr)
        return false;
    attribute = hash;
    return true;
}

const RuntimeTypeRecord* ParticleSystemPropertyBinding::GetValueType(uint32_t attribute) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    return record != nullptr ? record->kind : nullptr;
}

float ParticleSystemPropertyBinding::GetFloatValue(Object* target, uint32_t attribute) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    if (record == nullptr || target == nullptr || !target->IsDerivedFrom(ParticleSystem::GetTypeStatic()))
        return 0.0f;
    return record->slot->get(*static_cast<ParticleSystem*>(target), record->index);
}

void ParticleSystemPropertyBinding::SetFloatValue(Object* target, uint32_t attribute, float value) const
{
    const ParticleSystemPropertyRecord* record = Find(attribute);
    if (record == nullptr || target == nullptr || !target->IsDerivedFrom(ParticleSystem::GetTypeStatic()))
        return;
    ParticleSystem& system = *static_cast<ParticleSystem*>(target);
    system.SyncJobs(false);
    record->slot->set(system, record->index, value);
}

void RegisterParticleSystemPropertyBinding()
{
    RegisterClassAnimationBinding(s_Binding, ParticleSystem::GetTypeStatic(), kParticleSystemBindingKind);
}

void ReleaseParticleSystemPropertyBinding()
{
    ReleaseClassAnimationBinding(s_Binding);
}
