// The sub-emitter list (SubModule.h): its stored form with the conversion of
// the six single references, the script operations on the list and the live
// set of the frame update. Main thread only.

#include "Runtime/Particles/Modules/SubModule.h"

#include <algorithm>

#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

const char kSubEmitterIsNullMessage[] = "subEmitter is null";
const char kSubEmitterIndexOutOfBoundsFormat[] = "index (%d) is out of bounds (0-%d)";

namespace
{
constexpr char kSystemReferenceTypeName[] = "PPtr<ParticleSystem>";
using SystemReference = ClassNamedPPtr<kSystemReferenceTypeName>;
} // namespace

// Identifier 0 skips the lookup. The result is not cached, so two calls can differ if the system
// is destroyed between them.
ParticleSystem* SubEmitterData::GetEmitter() const
{
    return emitter != 0 ? PPtr<ParticleSystem>::FromInstanceID(emitter).Resolve() : nullptr;
}

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    // The identifier passes through a temporary reference: a writer stores the value set here,
    // while a reader or remapper changes it and the new value is copied back.
    SystemReference reference;
    reference.SetInstanceID(emitter);
    transfer.Transfer(reference, "emitter");
    emitter = reference.GetInstanceID();
    // Remapping concerns references only, so the plain numbers are left out of it.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferEnabled(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (!transfer.IsOldVersion(1))
            return;
        // Two names per type, in type order, so that i / 2 below gives the type:
        // "subEmitterCollision1" is i = 3 and becomes type 1, collision.
        static const char* const kNames[6] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                              "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
        subEmitters.clear();
        for (int i = 0; i < 6; ++i)
        {
            SystemReference reference;
            transfer.Transfer(reference, kNames[i]);
            // Unset references are dropped, so the converted list can be shorter than six.
            // Converted entries inherit nothing, as their properties are 0.
            if (reference.GetInstanceID() != 0)
                subEmitters.push_back({reference.GetInstanceID(), int32_t(i / 2), 0u});
        }
        if (subEmitters.empty())
            subEmitters.push_back(SubEmitterData());
    }
}

int32_t SubModule::GetSubEmittersCount() const
{
    // The test is whether the system resolves, so a lone entry whose system was destroyed also
    // counts 0. Two entries without systems still count 2.
    if (subEmitters.size() == 1 && subEmitters[0].GetEmitter() == nullptr)
        return 0;
    return int32_t(subEmitters.size());
}

bool SubModule::AddSubEmitter(ParticleSystem* system, int32_t type, uint32_t properties)
{
    if (system == nullptr)
        return false;
    // Uses the same condition as GetSubEmittersCount, so the new entry takes index 0 when the
    // count was 0. The placeholder's type and properties go with it.
    if (subEmitters.size() == 1 && subEmitters[0].GetEmitter() == nullptr)
        subEmitters.clear();
    subEmitters.push_back({system->GetInstanceID(), type, properties});
    return true;
}

bool SubModule::RemoveSubEmitter(int32_t index)
{
    if (!IsValidIndex(index))
        return false;
    // Later entries move down by one, so indices a caller holds past this one no longer match.
    subEmitters.erase(subEmitters.begin() + index);
    return true;
}

bool SubModule::SetSubEmitterSystem(int32_t index, ParticleSystem* system)
{
    if (!IsValidIndex(index))
        return false;
    // Null clears the reference but keeps the entry with its type and properties. If it is the
    // only entry, the count then drops to 0 and index 0 stops being valid.
    subEmitters[index].emitter = system != nullptr ? system->GetInstanceID() : 0;
    return true;
}

bool SubModule::SetSubEmitterType(int32_t index, int32_t type)
{
    if (!IsValidIndex(index))
        return false;
    subEmitters[index].type = type;
    return true;
}

bool SubModule::SetSubEmitterProperties(int32_t index, uint32_t properties)
{
    if (!IsValidIndex(index))
        return false;
    subEmitters[index].properties = properties;
    return true;
}

ParticleSystem* SubModule::GetByType(int32_t type, int32_t index) const
{
    int32_t seen = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        if (entry.type != type)
            continue;
        ParticleSystem* system = entry.GetEmitter();
        // The counter advances only for entries that resolve, because the null test comes first.
        // With birth entries A, none, B, index 1 gives B. A negative index never matches and gives
        // null.
        if (system != nullptr && seen++ == index)
            return system;
    }
    return nullptr;
}

void SubModule::SetByType(int32_t type, int32_t index, ParticleSystem* system)
{
    const int32_t id = system != nullptr ? system->GetInstanceID() : 0;
    int32_t seen = 0;
    // Counts entries the same way as GetByType, so the index addresses the entry that method
    // returns.
    for (SubEmitterData& entry : subEmitters)
        if (entry.type == type && entry.GetEmitter() != nullptr && seen++ == index)
        {
            entry.emitter = id;
            return;
        }
    // The new entry goes to the end whatever index was asked for: index 5 with one match still
    // appends a single entry.
    subEmitters.push_back({id, type, 0u});
}

int32_t SubModule::CollectSubEmitters(ParticleSystem** systems, uint32_t* properties, int32_t& birthCount,
                                      int32_t& collisionCount, int32_t& deathCount) const
{
    // Cleared before the enabled test, so a disabled module reports zero counts too.
    birthCount = collisionCount = deathCount = 0;
    if (!enabled)
        return 0;
    // Holds pointers into subEmitters, so the list must not change until this method returns.
    dynamic_array<const SubEmitterData*> candidates(kMemTempAlloc);
    for (const SubEmitterData& entry : subEmitters)
    {
        // Types outside birth, collision and death spawn nothing.
        if (entry.type < 0 || entry.type >= kParticleSubEmitterTypeCount)
            continue;
        const ParticleSystem* system = entry.GetEmitter();
        if (system != nullptr && system->IsActiveInHierarchy())
            candidates.push_back(&entry);
    }
    // Sorting by type and then identifier puts repeats next to each other, which lets the loop
    // below drop them by comparing with the previous entry alone.
    std::sort(candidates.begin(), candidates.end(),
              [](const SubEmitterData* a, const SubEmitterData* b)
              { return a->type != b->type ? a->type < b->type : a->emitter < b->emitter; });
    int32_t counts[kParticleSubEmitterTypeCount] = {};
    int32_t written = 0;
    const SubEmitterData* previous = nullptr;
    for (const SubEmitterData* entry : candidates)
    {
        if (previous != nullptr && previous->type == entry->type && previous->emitter == entry->emitter)
            continue;
        previous = entry;
        if (properties != nullptr)
            properties[written] = entry->properties;
        systems[written++] = entry->GetEmitter();
        // The index is in range because types outside 0 to 2 were filtered out above.
        ++counts[entry->type];
    }
    // The counts divide `systems` into consecutive groups. Entries (death, 7), (birth, 9), (birth,
    // 4), (birth, 9) are written as 4, 9, 7, with counts 2, 0 and 1 and a result of 3.
    birthCount = counts[kParticleSubEmitterBirth];
    collisionCount = counts[kParticleSubEmitterCollision];
    deathCount = counts[kParticleSubEmitterDeath];
    return written;
}

INSTANTIATE_TEMPLATE_TRANSFER(SubEmitterData)
INSTANTIATE_TEMPLATE_TRANSFER(SubModule)
