#include "Runtime/ObjectModel/ActivationQueue.h"

#include <algorithm>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ScriptingTypeOrderTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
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
    int32_t override = GetScriptingTypeOrderTable().GetActivationClassOverride(type);
    if (override != kNoActivationClassOverride)
        return override;
    if (!HasTypeRegistry())
        return kActivateOther;
    for (const ActivationRule& rule : kRules)
    {
        const RuntimeTypeRecord* ruleType = FindTypeByName(rule.className);
        if (ruleType == nullptr)
            continue;
        bool matches = rule.match == kExactClass ? ruleType == &type : type.IsDerivedFrom(*ruleType);
        if (matches)
            return rule.activationClass;
    }
    return kActivateOther;
}

bool CompareByInstanceID(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs)
{
    return lhs.instanceID < rhs.instanceID;
}

bool CompareByExecutionOrder(const ActivationQueueEntry& lhs, const ActivationQueueEntry& rhs)
{
    const ScriptingTypeOrderTable& table = GetScriptingTypeOrderTable();
    int32_t left = table.GetExecutionOrder(lhs.instanceID, *lhs.type);
    int32_t right = table.GetExecutionOrder(rhs.instanceID, *rhs.type);
    if (left != right)
        return left < right;
    return lhs.instanceID > rhs.instanceID;
}

void AwakeQueuedObjects(const ActivationQueueEntry* entries, uint32_t count, int32_t awakeMode)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (Object* object = LookUpQueued(entries[i]))
            object->AwakeAfterLoad(awakeMode);
    }
}

void CheckConsistencyQueuedObjects(const ActivationQueueEntry* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (Object* object = LookUpQueued(entries[i]))
            object->CheckConsistency();
    }
}

ActivationQueue::ActivationQueue(MemoryLabel label)
{
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        entries.set_label(label);
}

void ActivationQueue::Add(Object* object)
{
    if (object == nullptr)
        return;
    const RuntimeTypeRecord* type = object->GetType();
    m_Classes[GetActivationClass(*type)].push_back({object, object->GetInstanceID(), type});
}

void ActivationQueue::ReserveAll(uint32_t count)
{
    for (int32_t i = 1; i < kActivationClassCount; ++i)
        m_Classes[i].reserve(count);
}

void ActivationQueue::RegisterAll()
{
    LockObjectCreation();
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        for (ActivationQueueEntry& entry : entries)
            if (entry.object != nullptr)
                Object::RegisterInstanceIDNoLock(entry.object);
    UnlockObjectCreation();
}

void ActivationQueue::AwakeAll()
{
    for (int32_t i = 0; i < kActivationClassCount; ++i)
    {
        dynamic_array<ActivationQueueEntry>& entries = m_Classes[i];
        std::sort(entries.begin(), entries.end(), CompareByInstanceID);
        bool previous = false;
        if (i == kActivateGameObjects)
            previous = SetDestroyImmediateForbidden(true);
        AwakeQueuedObjects(entries.data(), entries.size(), 3);
        if (i == kActivateGameObjects)
            SetDestroyImmediateForbidden(previous);
    }
}

void ActivationQueue::AwakeAllForActivation(int32_t awakeMode, bool checkConsistency)
{
    if (checkConsistency)
    {
        CheckConsistencyQueuedObjects(m_Classes[kActivateGameObjects].data(), m_Classes[kActivateGameObjects].size());
        CheckConsistencyQueuedObjects(m_Classes[kActivateTransforms].data(), m_Classes[kActivateTransforms].size());
    }
    for (int32_t i = 0; i < kActivationClassCount; ++i)
    {
        dynamic_array<ActivationQueueEntry>& entries = m_Classes[i];
        if (i == kActivateScripts)
            std::stable_sort(entries.begin(), entries.end(), CompareByExecutionOrder);
        if (checkConsistency && i != kActivateGameObjects && i != kActivateTransforms)
            CheckConsistencyQueuedObjects(entries.data(), entries.size());
        AwakeQueuedObjects(entries.data(), entries.size(), awakeMode);
    }
}

void ActivationQueue::Clear()
{
    for (dynamic_array<ActivationQueueEntry>& entries : m_Classes)
        entries.clear_dealloc();
}
