#pragma once

// Objects that come to life together (a file pass, a scene, an activated
// hierarchy) have their AwakeAfterLoad calls run in a fixed order of object
// kinds: managers, game objects, transforms, textures, shaders, materials,
// terrain data, other assets, canvases, rigid bodies, composite colliders,
// other 2D colliders, other components, animators, sorting groups, script
// behaviours. The queue sorts objects into those 16 activation classes and
// runs the calls class by class.
//
// Threading: one thread at a time; RegisterAll takes the object lock; the
// awake passes run on the main thread.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
struct RuntimeTypeRecord;

struct ActivationQueueEntry
{
    Object* object;
    // 0 when the object pointer is null.
    int32_t instanceID;
    // The pointer is the live, registered object of its id (queued by AddLive
    // or registered by RegisterAll): while no object has left the id map
    // since, it is used without looking the id up.
    bool trusted;
    const RuntimeTypeRecord* type;
};

constexpr int kActivationClassCount = 16;
// The number of rules that map classes to activation classes.
constexpr int kActivationRuleCount = 16;

// The activation class (0..15) of a class: the scripting runtime's override
// for this exact class when it has one, else the first matching rule.
int32_t GetActivationClass(const RuntimeTypeRecord& type);

bool CompareByInstanceID(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs);
// Smaller execution order first; equal orders: larger instance id first.
bool CompareByExecutionOrder(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs);

class ActivationQueue
{
public:
    explicit ActivationQueue(MemoryLabel label);

    void Add(Object* object);
    // As Add, for an object the caller knows to be the live, registered
    // object of its id (just made, or just found by its id).
    void AddLive(Object* object);
    // Classes 1 to 15 get at least `count` capacity; class 0 is left alone.
    void ReserveAll(uint32_t count);
    // Registers every queued object's id in the id map, under the object lock.
    void RegisterAll();
    // The integration of loaded objects: each class sorted by instance id and
    // awoken with mode 3; game objects with immediate destruction forbidden.
    void AwakeAll();
    // The activation pass of a hierarchy: with `checkConsistency` classes 1
    // and 2 are repaired first and every other class just before its awake;
    // script behaviours sorted by execution order; insertion order elsewhere.
    void AwakeAllForActivation(int32_t awakeMode, bool checkConsistency);
    void Clear();

    const dynamic_array<ActivationQueueEntry>& GetClass(int32_t activationClass) const
    {
        return m_Classes[activationClass];
    }

private:
    void Push(Object* object, bool trusted);
    // The object of an entry: its pointer while it is trusted and nothing has
    // left the id map since the trust was given; else its id looked up again
    // (a live object, else what the store loads; null for one destroyed).
    Object* LookUp(const ActivationQueueEntry& entry) const;
    void AwakeEntries(const dynamic_array<ActivationQueueEntry>& entries, int32_t awakeMode) const;
    void CheckConsistencyOfEntries(const dynamic_array<ActivationQueueEntry>& entries) const;
    // Entries are trusted from here on: the erase count is taken when the
    // first trust is given, so a later one is checked against the earlier
    // count (an erase in between only sends look-ups back to the id).
    void BeginTrust();

    dynamic_array<ActivationQueueEntry> m_Classes[kActivationClassCount];
    // The records of the classes the rules name (null when not registered),
    // looked up by name on the first Add rather than for every object.
    const RuntimeTypeRecord* m_RuleTypes[kActivationRuleCount] = {};
    bool m_RuleTypesResolved = false;
    // The id map's erase count when the first entry was trusted.
    uint64_t m_TrustedEraseCount = 0;
    bool m_HasTrusted = false;
};
