#include "Runtime/ObjectModel/ActivationQueue.h"

#include <algorithm>

#include "Runtime/Core/Utilities/RadixSort.h"

#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
// How many entries ahead the passes over a queue fetch memory.
constexpr uint32_t kPrefetchDistance = 8;

enum ActivationClass : int32_t
{
    kActivateManagers = 0,
    kActivateGameObjects = 1,
    kActivateTransforms = 2,
    kActivateTextures = 3,
    kActivateShaders = 4,
    kActivateMaterials = 5,
    kActivateTerrainData = 6,
    kActivateOther = 7,
    kActivateCanvases = 8,
    kActivateRigidbodies = 9,
    kActivateCompositeColliders = 10,
    kActivateColliders2D = 11,
    kActivateComponents = 12,
    kActivateAnimators = 13,
    kActivateSortingGroups = 14,
    kActivateScripts = 15,
};

// How a rule compares a class with the named one.
enum RuleMatch
{
    kExactClass,
    kDerivedClass,
};

struct ActivationRule
{
    const char* className;
    RuleMatch match;
    int32_t activationClass;
};

// In the order the rules are tried; the first match decides.
const ActivationRule kRules[] = {
    {"Transform", kDerivedClass, kActivateTransforms},
    {"MonoBehaviour", kExactClass, kActivateScripts},
    {"GameObject", kExactClass, kActivateGameObjects},
    {"TerrainData", kExactClass, kActivateTerrainData},
    {"Animator", kExactClass, kActivateAnimators},
    {"Rigidbody", kExactClass, kActivateRigidbodies},
    {"Rigidbody2D", kExactClass, kActivateRigidbodies},
    {"CompositeCollider2D", kExactClass, kActivateCompositeColliders},
    {"Collider2D", kDerivedClass, kActivateColliders2D},
    {"Canvas", kExactClass, kActivateCanvases},
    {"SortingGroup", kExactClass, kActivateSortingGroups},
    {"Component", kDerivedClass, kActivateComponents},
    {"GameManager", kDerivedClass, kActivateManagers},
    {"Material", kExactClass, kActivateMaterials},
    {"Shader", kExactClass, kActivateShaders},
    {"Texture", kDerivedClass, kActivateTextures},
};
static_assert(sizeof(kRules) / sizeof(kRules[0]) == kActivationRuleCount, "one record slot per rule");

// Looks up the record of every rule's class; null where none is registered.
void ResolveRuleTypes(const RuntimeTypeRecord* (&ruleTypes)[kActivationRuleCount])
{
    const bool hasRegistry = HasTypeRegistry();
    for (int i = 0; i < kActivationRuleCount; ++i)
        ruleTypes[i] = hasRegistry ? FindTypeByName(kRules[i].className) : nullptr;
}

// `ruleTypes` holds what ResolveRuleTypes found, one record per rule.
int32_t ClassifyWithRuleTypes(const RuntimeTypeRecord& type, const RuntimeTypeRecord* const* ruleTypes)
{
    int32_t override = GetClassOrderTable().GetGroup(type);
    if (override != kNoActivationClassOverride)
        return override;
    for (int i = 0; i < kActivationRuleCount; ++i)
    {
        const RuntimeTypeRecord* ruleType = ruleTypes[i];
        if (ruleType == nullptr)
            continue;
        const ActivationRule& rule = kRules[i];
        bool matches = rule.match == kExactClass ? ruleType == &type : type.IsDerivedFrom(*ruleType);
        if (matches)
            return rule.activationClass;
    }
    return kActivateOther;
}

// Smaller execution order first; equal orders: larger instance id first.
bool IsEarlierInExecutionOrder(int32_t leftOrder, int32_t leftID, int32_t rightOrder, int32_t rightID)
{
    if (leftOrder != rightOrder)
        return leftOrder < rightOrder;
    return leftID > rightID;
}

// Sorts as CompareByExecutionOrder does (stable), asking each entry's
// execution order once instead of twice per comparison.
void SortByExecutionOrder(dynamic_array<ActivationQueueEntry>& entries)
{
    struct OrderedEntry
    {
        int32_t order;
        ActivationQueueEntry entry;
    };
    const ClassOrderTable& table = GetClassOrderTable();
    dynamic_array<OrderedEntry> ordered(kMemTempAlloc);
    ordered.reserve(entries.size());
    for (const ActivationQueueEntry& entry : entries)
        ordered.push_back({table.GetOrderOfTyped(entry.instanceID, *entry.type), entry});
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const OrderedEntry& lhs, const OrderedEntry& rhs)
        { return IsEarlierInExecutionOrder(lhs.order, lhs.entry.instanceID, rhs.order, rhs.entry.instanceID); });
    for (uint32_t i = 0; i < ordered.size(); ++i)
        entries[i] = ordered[i].entry;
}

// The queued objects and their map buckets lie all over memory: a pass
// fetches those of the entry a few places ahead while it works on one. With
// `trustedEraseCount` (a look-up pass) the bucket is fetched only for an
// entry that will be looked up: one not trusted, or trusted no longer.
void PrefetchAhead(const dynamic_array<ActivationQueueEntry>& entries, uint32_t index,
                   const uint64_t* trustedEraseCount)
{
    if (index + kPrefetchDistance >= entries.size())
        return;
    const ActivationQueueEntry& ahead = entries[index + kPrefetchDistance];
    __builtin_prefetch(ahead.object);
    if (trustedEraseCount == nullptr || !ahead.trusted || GetInstanceIDMapEraseCount() != *trustedEraseCount)
        PrefetchInstanceIDMapEntry(ahead.instanceID);
}

Object* LookUpQueued(const ActivationQueueEntry& entry)
{
    if (entry.instanceID == 0)
        return nullptr;
    // A live object; else what the store can still provide (a destroyed file
    // object is recorded as destroyed and is not loaded again).
    return InstanceIDToObject(entry.instanceID);
}

} // namespace

int32_t GetActivationClass(const RuntimeTypeRecord& type)
{
    const RuntimeTypeRecord* ruleTypes[kActivationRuleCount];
    ResolveRuleTypes(ruleTypes);
    return ClassifyWithRuleTypes(type, ruleTypes);
}

bool CompareByInstanceID(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs)
{
    return lhs.instanceID < rhs.instanceID;
}

bool CompareByExecutionOrder(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs)
{
    const ClassOrderTable& table = GetClassOrderTable();
    return IsEarlierInExecutionOrder(table.GetOrderOfTyped(lhs.instanceID, *lhs.type), lhs.instanceID,
                                     table.GetOrderOfTyped(rhs.instanceID, *rhs.type), rhs.instanceID);
}

ActivationQueue::ActivationQueue(MemoryLabel label)
{
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        entries.set_label(label);
}

void ActivationQueue::Add(Object* object)
{
    Push(object, false);
}

void ActivationQueue::AddLive(Object* object)
{
    if (object == nullptr)
        return;
    BeginTrust();
    Push(object, true);
}

void ActivationQueue::BeginTrust()
{
    if (m_HasTrusted)
        return;
    m_TrustedEraseCount = GetInstanceIDMapEraseCount();
    m_HasTrusted = true;
}

Object* ActivationQueue::LookUp(const ActivationQueueEntry& entry) const
{
    if (entry.trusted && GetInstanceIDMapEraseCount() == m_TrustedEraseCount)
        return entry.object;
    return LookUpQueued(entry);
}

void ActivationQueue::AwakeEntries(const dynamic_array<ActivationQueueEntry>& entries, int32_t awakeMode) const
{
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        PrefetchAhead(entries, i, &m_TrustedEraseCount);
        if (Object* object = LookUp(entries[i]))
        {
            ScopedThreadLocalSlotCleared slot;
            object->AwakeAfterLoad(awakeMode);
        }
    }
}

void ActivationQueue::CheckConsistencyOfEntries(const dynamic_array<ActivationQueueEntry>& entries) const
{
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        PrefetchAhead(entries, i, &m_TrustedEraseCount);
        if (Object* object = LookUp(entries[i]))
            object->CheckConsistency();
    }
}

void ActivationQueue::Push(Object* object, bool trusted)
{
    if (object == nullptr)
        return;
    if (!m_RuleTypesResolved)
    {
        ResolveRuleTypes(m_RuleTypes);
        m_RuleTypesResolved = true;
    }
    const RuntimeTypeRecord* type = object->GetType();
    m_Classes[ClassifyWithRuleTypes(*type, m_RuleTypes)].push_back({object, object->GetInstanceID(), trusted, type});
}

void ActivationQueue::ReserveAll(uint32_t count)
{
    for (int32_t i = 1; i < kActivationClassCount; ++i)
        m_Classes[i].reserve(count);
}

void ActivationQueue::RegisterAll()
{
    LockObjectCreation();
    // Erasures happen under the same lock: none while the objects register.
    BeginTrust();
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        for (uint32_t i = 0; i < entries.size(); ++i)
        {
            PrefetchAhead(entries, i, nullptr);
            ActivationQueueEntry& entry = entries[i];
            if (entry.object != nullptr)
                entry.trusted = Object::RegisterInstanceIDNoLock(entry.object) && entry.instanceID != 0;
        }
    UnlockObjectCreation();
}

void ActivationQueue::AwakeAll()
{
    // Loaded data may be damaged (references that resolve to nothing, links
    // that contradict each other): every object is repaired before any awake
    // relies on it, the way an activation with its consistency flag does.
    // The Transforms' links come first: a check that gives a component back
    // to its game object awakes it, and a Transform's awake builds the
    // storage of its whole tree from them.
    // An id names objects of one class only, so the queued type tells which
    // entries can be Transforms without looking the others up.
    const RuntimeTypeRecord& transformType = Transform::GetTypeStatic();
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
    {
        RadixSortBySignedKey(entries.data(), entries.size(),
                             [](const ActivationQueueEntry& entry) { return entry.instanceID; });
        for (uint32_t i = 0; i < entries.size(); ++i)
        {
            const ActivationQueueEntry& entry = entries[i];
            if (entry.type != nullptr && !entry.type->IsDerivedFrom(transformType))
                continue;
            PrefetchAhead(entries, i, &m_TrustedEraseCount);
            if (Object* object = LookUp(entry))
                if (object->IsDerivedFrom(transformType))
                    static_cast<Transform*>(object)->RepairLinks();
        }
    }
    for (const dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        CheckConsistencyOfEntries(entries);
    for (int32_t i = 0; i < kActivationClassCount; ++i)
    {
        dynamic_array<ActivationQueueEntry>& entries = m_Classes[i];
        bool previous = false;
        if (i == kActivateGameObjects)
            previous = SetDestroyImmediateForbidden(true);
        AwakeEntries(entries, 3);
        if (i == kActivateGameObjects)
            SetDestroyImmediateForbidden(previous);
    }
}

void ActivationQueue::AwakeAllForActivation(int32_t awakeMode, bool checkConsistency)
{
    if (checkConsistency)
    {
        CheckConsistencyOfEntries(m_Classes[kActivateGameObjects]);
        CheckConsistencyOfEntries(m_Classes[kActivateTransforms]);
    }
    for (int32_t i = 0; i < kActivationClassCount; ++i)
    {
        dynamic_array<ActivationQueueEntry>& entries = m_Classes[i];
        if (i == kActivateScripts)
            SortByExecutionOrder(entries);
        if (checkConsistency && i != kActivateGameObjects && i != kActivateTransforms)
            CheckConsistencyOfEntries(entries);
        AwakeEntries(entries, awakeMode);
    }
}

void ActivationQueue::Clear()
{
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        entries.clear_dealloc();
    m_HasTrusted = false;
}
