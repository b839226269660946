#include "Runtime/ObjectModel/Object.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

// Lives in the object's list while its reference count is at least 1; an
// event pass holds one more reference on every node it will visit.
struct EventListenerNode
{
    void* userData;
    EventListenerNode* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
};

namespace
{
constexpr int32_t kInstanceIDMapEmptyKey = -1;
constexpr int32_t kInstanceIDMapDeletedKey = -2;
constexpr size_t kInstanceIDMapInitialBuckets = 131072;
// The map's constructor takes the number of entries it must hold without
// growing, at most half its buckets (strictly less).
constexpr size_t kInstanceIDMapInitialEntries = kInstanceIDMapInitialBuckets / 2 - 1;
// How many ids ahead the creation of new ids fetches their map buckets.
constexpr uint32_t kInstanceIDPrefetchDistance = 4;

typedef std::pair<const int32_t, Object*> InstanceIDEntry;
typedef google::dense_hash_map<int32_t, Object*, JenkinsIntegerHash, std::equal_to<int32_t>,
                               LabelledAllocator<InstanceIDEntry, kMemSTL>>
    InstanceIDMap;

InstanceIDMap* s_InstanceIDMap = nullptr;
// Written under the object-creation lock; read without it.
std::atomic<uint64_t> s_InstanceIDMapEraseCount{0};
std::atomic<int32_t> s_InstanceIDCounter{Object::kInstanceIDCounterStart};
std::atomic<bool> s_DestroyImmediateForbidden{false};
const bool s_PlayModeActive = true;

Mutex& ObjectCreationLock()
{
    static Mutex lock;
    return lock;
}

// Event nodes come from the "EventManager" pool, made by its start-up slot or
// by the first node, whichever comes first, and destroyed at shut-down after
// every object. Objects may be destroyed on the deletion thread, so the pool
// is used under its own lock.
struct EventListenerPool
{
    EventListenerPool() : pool(kMemPoolAlloc, false, "EventManager", kNodeBlockSize, 4096, 16) {}
    static constexpr size_t kNodeBlockSize = (sizeof(EventListenerNode) + 15) & ~size_t(15);
    Mutex lock;
    PoolAllocator pool;
};
StaticObjectSlotOf<EventListenerPool> s_EventListenerPoolSlot("BaseObject", "EventListenerPool", kMemManager, 16);

EventListenerPool& GetEventListenerPool()
{
    return *s_EventListenerPoolSlot.GetOrCreate();
}

EventListenerNode* NewEventListenerNode(ObjectEventCallback callback, void* userData)
{
    EventListenerPool& pool = GetEventListenerPool();
    void* memory;
    {
        Mutex::AutoLock guard(pool.lock);
        memory = pool.pool.AllocateBlock();
    }
    EventListenerNode* node = new (memory) EventListenerNode;
    node->userData = userData;
    node->next = nullptr;
    node->callback = callback;
    node->referenceCount.store(1, std::memory_order_relaxed);
    return node;
}

void ReleaseEventListenerNode(EventListenerNode* node)
{
    if (node->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    EventListenerPool& pool = GetEventListenerPool();
    node->~EventListenerNode();
    Mutex::AutoLock guard(pool.lock);
    pool.pool.Deallocate(node);
}

// -1 and -2 are the map's own keys and 0 means "no object": none of them can
// name a registered object.
bool IsRegistrableInstanceID(int32_t instanceID)
{
    return instanceID != 0 && instanceID != kInstanceIDMapEmptyKey && instanceID != kInstanceIDMapDeletedKey;
}

// Caller holds the lock (or is the only user). An id that is already in the
// map keeps its first object. True when the map holds the object afterwards.
bool InsertIntoInstanceIDMap(Object* object)
{
    int32_t instanceID = object->GetInstanceID();
    ORVEX_ERROR_RETURN(s_InstanceIDMap != nullptr, false,
                       "Object with instance id %d cannot be registered: the instance id map does not exist.",
                       instanceID);
    ORVEX_ERROR_RETURN(IsRegistrableInstanceID(instanceID), false,
                       "Object cannot be registered under the reserved instance id %d.", instanceID);
    s_InstanceIDMap->resize(s_InstanceIDMap->size() + 1);
    std::pair<InstanceIDMap::iterator, bool> inserted = s_InstanceIDMap->insert(InstanceIDEntry(instanceID, object));
    if (!inserted.second && inserted.first->second != object)
    {
        ORVEX_ERROR("Instance id %d is already registered to another object; the new object is not registered.",
                    instanceID);
        return false;
    }
    return true;
}

// Caller holds the lock. Only the object's own entry is erased, so a second
// object that carries a duplicate id cannot unregister the first.
void EraseFromInstanceIDMap(Object* object)
{
    if (s_InstanceIDMap == nullptr || !IsRegistrableInstanceID(object->GetInstanceID()))
        return;
    InstanceIDMap::iterator it = s_InstanceIDMap->find(object->GetInstanceID());
    if (it != s_InstanceIDMap->end() && it->second == object)
    {
        s_InstanceIDMap->erase(it);
        s_InstanceIDMapEraseCount.fetch_add(1, std::memory_order_release);
    }
}

Object* FindInMap(int32_t instanceID)
{
    if (!IsRegistrableInstanceID(instanceID))
        return nullptr;
    Mutex::AutoLock lock(ObjectCreationLock());
    if (s_InstanceIDMap == nullptr)
        return nullptr;
    InstanceIDMap::const_iterator it = s_InstanceIDMap->find(instanceID);
    return it != s_InstanceIDMap->end() ? it->second : nullptr;
}

void DestroyAndFree(Object* object)
{
    Object::UnregisterInstanceID(object);
    DeleteObjectWithLabel(object);
}

void StaticInitializeBaseObject(void*)
{
    CreateTypeRegistry();
    CreateInstanceIDMap();
}

void StaticDestroyBaseObject(void*)
{
    DestroyInstanceIDMap();
    DestroyTypeRegistry();
}

StaticRegistration s_BaseObjectRegistration("BaseObject", StaticInitializeBaseObject, StaticDestroyBaseObject);
} // namespace

Object::Object(MemoryLabel label, ObjectCreationMode)
    : m_InstanceID(0),
      m_Bits((static_cast<uint32_t>(label) & kLabelMask) | (kObjectNoRuntimeTypeIndex << kTypeIndexShift)),
      m_EventList(nullptr)
{
}

// An object deleted without its destruction path (never registered, or made
// and given up) still gives its managed handle back.
Object::~Object()
{
    m_ManagedHandle.Release();
}

const RuntimeTypeRecord* Object::GetType() const
{
    return GetObjectTypeRecord();
}

const RuntimeTypeRecord& Object::GetTypeStatic()
{
    return *GetObjectTypeRecord();
}

const char* Object::GetName() const
{
    return "";
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Bits =
        (m_Bits & ~(kObjectHideFlagsMask << kHideFlagsShift)) | ((flags & kObjectHideFlagsMask) << kHideFlagsShift);
}

const char* Object::GetClassName() const
{
    return GetType()->className;
}

int32_t Object::AllocateInstanceID()
{
    // Ids must stay negative and even; wrapping would hand out file-backed
    // ids, so running out ends the process.
    int32_t current = s_InstanceIDCounter.load(std::memory_order_relaxed);
    for (;;)
    {
        if (current < INT32_MIN + 2)
        {
            ORVEX_REPORT(kLogModeError | kLogModeFatal, 0,
                         "Out of runtime instance ids: every negative instance id has been handed out.");
            std::abort();
        }
        if (s_InstanceIDCounter.compare_exchange_weak(current, current - 2, std::memory_order_relaxed))
            return current - 2;
    }
}

void Object::ResetInstanceIDCounter(int32_t value)
{
    s_InstanceIDCounter.store(value, std::memory_order_relaxed);
}

void Object::CacheRuntimeTypeIndex(Object* object)
{
    uint32_t index = object->GetType()->runtimeTypeIndex;
    if (index >= kObjectNoRuntimeTypeIndex)
        index = kObjectNoRuntimeTypeIndex;
    object->m_Bits = (object->m_Bits & ((1u << kTypeIndexShift) - 1)) | (index << kTypeIndexShift);
}

Object* Object::AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectCreationLock());
    return AssignNewInstanceIDNoLock(object);
}

Object* Object::AssignNewInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = AllocateInstanceID();
    CacheRuntimeTypeIndex(object);
    InsertIntoInstanceIDMap(object);
    // Ids are handed out in sequence and the hash scatters them over the
    // whole table: fetch the bucket of the id a few creations ahead, so the
    // insert of a large hierarchy's objects does not wait for memory each time.
    if (s_InstanceIDMap != nullptr)
        PrefetchBucketOf(*s_InstanceIDMap, static_cast<int32_t>(static_cast<uint32_t>(object->m_InstanceID) -
                                                                2u * kInstanceIDPrefetchDistance));
    return object;
}

void Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectCreationLock());
    InsertIntoInstanceIDMap(object);
}

bool Object::RegisterInstanceIDNoLock(Object* object)
{
    CacheRuntimeTypeIndex(object);
    return InsertIntoInstanceIDMap(object);
}

Object* Object::Produce(const RuntimeTypeRecord* type, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        CacheRuntimeTypeIndex(object);
        if (mode == kObjectCreateRegisterLocked)
            RegisterInstanceID(object);
        else if (mode == kObjectCreateRegisterNoLock)
            RegisterInstanceIDNoLock(object);
        return object;
    }
    if (mode == kObjectCreateRegisterNoLock)
        AssignNewInstanceIDNoLock(object);
    else
        AssignNewInstanceID(object);
    return object;
}

void Object::UnregisterInstanceID(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        InvokeEvent(object, kObjectEventWillDestroy);
        object->ReleaseEventList();
    }
    EraseFromInstanceIDMap(object);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_ManagedHandle.HasHandle())
        object->SetCachedScriptingObject(nullptr);
}

void Object::VisitObjectsOfTypes(const RuntimeTypeRecord* const* types, uint32_t typeCount, bool sorted,
                                 void (*visit)(Object* object, void* userData), void* userData)
{
    std::vector<Object*, LabelledAllocator<Object*, kMemTempAlloc>> found;
    {
        Mutex::AutoLock lock(ObjectCreationLock());
        if (s_InstanceIDMap == nullptr)
            return;
        for (InstanceIDMap::const_iterator it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
        {
            uint32_t index = it->second->GetRuntimeTypeIndex();
            for (uint32_t i = 0; i < typeCount; ++i)
            {
                if (types[i] != nullptr && types[i]->ContainsRuntimeTypeIndex(index))
                {
                    found.push_back(it->second);
                    break;
                }
            }
        }
    }
    if (sorted)
        std::sort(found.begin(), found.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    for (Object* object : found)
        visit(object, userData);
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventListenerNode* node = NewEventListenerNode(callback, userData);
    node->next = m_EventList;
    m_EventList = node;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    for (EventListenerNode** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventListenerNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            ReleaseEventListenerNode(node);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventListenerNode* node = m_EventList; node != nullptr; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(Object* object, int32_t eventKind)
{
    // The nodes to visit are taken down first: a callback may unlink any
    // node, and following the next pointers afterwards would miss a node
    // still holding this pass's reference.
    std::vector<EventListenerNode*, LabelledAllocator<EventListenerNode*, kMemTempAlloc>> nodes;
    for (EventListenerNode* node = object->m_EventList; node != nullptr; node = node->next)
    {
        node->referenceCount.fetch_add(1, std::memory_order_relaxed);
        nodes.push_back(node);
    }
    for (EventListenerNode* node : nodes)
    {
        if (node->referenceCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, object, eventKind);
        ReleaseEventListenerNode(node);
    }
}

void Object::ReleaseEventList()
{
    EventListenerNode* node = m_EventList;
    m_EventList = nullptr;
    while (node != nullptr)
    {
        EventListenerNode* next = node->next;
        ReleaseEventListenerNode(node);
        node = next;
    }
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr managedObject)
{
    if (managedObject != nullptr)
    {
        m_ManagedHandle.AcquireStrong(managedObject);
        return;
    }
    if (!m_ManagedHandle.HasHandle())
        return;
    Scripting::SetWrapperNativePointer(m_ManagedHandle.Resolve(), nullptr);
    m_ManagedHandle.Release();
}

void LockObjectCreation()
{
    ObjectCreationLock().Lock();
}

void UnlockObjectCreation()
{
    ObjectCreationLock().Unlock();
}

void CreateInstanceIDMap()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    if (s_InstanceIDMap != nullptr)
        return;
    s_InstanceIDMap = ORVEX_NEW(InstanceIDMap, kMemBaseObject, kInstanceIDMapInitialEntries);
    s_InstanceIDMap->set_empty_key(kInstanceIDMapEmptyKey);
    s_InstanceIDMap->set_deleted_key(kInstanceIDMapDeletedKey);
}

void DestroyInstanceIDMap()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    ORVEX_DELETE(s_InstanceIDMap, kMemBaseObject);
    s_InstanceIDMap = nullptr;
    s_InstanceIDMapEraseCount.fetch_add(1, std::memory_order_release);
}

bool HasInstanceIDMap()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    return s_InstanceIDMap != nullptr;
}

bool IsInstanceIDMapFresh()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    return s_InstanceIDMap != nullptr && s_InstanceIDMap->empty() &&
           s_InstanceIDMap->bucket_count() == kInstanceIDMapInitialBuckets;
}

uint32_t GetLiveObjectCount()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    return s_InstanceIDMap != nullptr ? static_cast<uint32_t>(s_InstanceIDMap->size()) : 0;
}

uint32_t GetInstanceIDMapBucketCount()
{
    Mutex::AutoLock lock(ObjectCreationLock());
    return s_InstanceIDMap != nullptr ? static_cast<uint32_t>(s_InstanceIDMap->bucket_count()) : 0;
}

uint64_t GetInstanceIDMapEraseCount()
{
    return s_InstanceIDMapEraseCount.load(std::memory_order_acquire);
}

Object* InstanceIDToObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInMap(instanceID);
    if (object != nullptr)
        return object;
    return instanceID > 0 ? LoadObjectByInstanceID(instanceID) : nullptr;
}

Object* FindObjectInInstanceIDMap(int32_t instanceID)
{
    return FindInMap(instanceID);
}

void PrefetchInstanceIDMapEntry(int32_t instanceID)
{
    if (s_InstanceIDMap != nullptr)
        PrefetchBucketOf(*s_InstanceIDMap, instanceID);
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentObjectStore().LoadObjectByInstanceID(instanceID);
}

Object* InstanceIDToObjectThreadSafe(int32_t instanceID, bool onLoadingThread)
{
    if (!onLoadingThread)
        return InstanceIDToObject(instanceID);
    if (instanceID == 0)
        return nullptr;
    Object* object = FindInMap(instanceID);
    return object != nullptr ? object : GetPersistentObjectStore().FindThreadedObject(instanceID);
}

void ClearLiveInstanceIDs(int32_t* instanceIDs, uint32_t count)
{
    Mutex::AutoLock lock(ObjectCreationLock());
    if (s_InstanceIDMap == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (IsRegistrableInstanceID(instanceIDs[i]) && s_InstanceIDMap->find(instanceIDs[i]) != s_InstanceIDMap->end())
            instanceIDs[i] = 0;
    }
}

void DestroyObjectWithoutCleanup(Object* object)
{
    if (object != nullptr)
        DestroyAndFree(object);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(ObjectCreationLock());
    DestroyAndFree(object);
}

void DestroyAndFreeObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        GetPersistentObjectStore().ForgetObject(object->GetInstanceID(), 1);
    DestroyObjectLocked(object);
}

void UnloadObjectByInstanceID(int32_t instanceID)
{
    GetPersistentObjectStore().ForgetObject(instanceID, 0);
    if (!IsRegistrableInstanceID(instanceID))
        return;
    Mutex::AutoLock lock(ObjectCreationLock());
    if (s_InstanceIDMap == nullptr)
        return;
    InstanceIDMap::iterator it = s_InstanceIDMap->find(instanceID);
    if (it != s_InstanceIDMap->end())
        DestroyAndFree(it->second);
}

void DeleteObjectWithLabel(Object* object)
{
    if (object == nullptr)
        return;
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

bool CheckDestroyAllowed(Object* object)
{
    constexpr uint32_t kHideFlagDontAllowDestruction = 64;
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontAllowDestruction) == 0)
        return true;
    ORVEX_REPORT(kLogModeError, object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.",
                 object->GetName());
    return false;
}

bool SetDestroyImmediateForbidden(bool forbidden)
{
    return s_DestroyImmediateForbidden.exchange(forbidden, std::memory_order_relaxed);
}

bool IsDestroyImmediateForbidden()
{
    return s_DestroyImmediateForbidden.load(std::memory_order_relaxed);
}

bool IsPlayModeActive()
{
    return s_PlayModeActive;
}

IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferMatchingRead, TypeTreeMatchingReader)
IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferReadSwapped, BinaryStreamReaderSwapped)
IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferTypeTree, TypeTreeBuilder)
IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferRemapPPtrs, ObjectReferenceRemapper)
IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferRead, BinaryStreamReader)
IMPLEMENT_OBJECT_SERIALIZE_ENTRY(Object, TransferWrite, BinaryStreamWriter)

uint32_t Object::GetInstanceIDOffset()
{
    // The class is not standard-layout (it has a vtable); its members are
    // still laid out once, with no virtual bases, so offsetof is exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return static_cast<uint32_t>(offsetof(Object, m_InstanceID));
#pragma GCC diagnostic pop
}
