#pragma once

// The base of every engine class. An Object carries its instance id (negative
// even ids for objects made at run time, positive ids for objects the
// persistent object store backs, 0 for none), a packed word with the memory
// label it was allocated under, its hide flags, the persistent bit and the
// cached runtime type index of its class, the head of its event-listener list
// and the handle of its managed wrapper.
//
// Live objects are registered in the process-wide instance-id map, guarded by
// the object-creation lock. Objects are made through their class factory
// (Object::Produce), found by id (InstanceIDToObject) or by class
// (Object::FindObjectsOfType), and destroyed one at a time (DestroyAndFreeObject
// and its variants) or in batches (BatchDelete.h).
//
// Threading: ids may be allocated on any thread. Registration, lookup and
// enumeration take the object-creation lock, so the loading thread may insert
// while the main thread looks up. Event lists and managed wrappers are changed
// on the main thread only.
//
// The instance-id map is a sparsehash map inside Object.cpp (131072 buckets);
// the lock covers every access, lookups included. Running out of negative
// runtime ids ends the process instead of wrapping into file-backed ids. An id
// already in the map keeps its first object (the second registration logs an
// error), and destroying an object erases only its own entry, so a duplicate
// cannot unregister the first holder. Ids 0, -1 and -2 (the map's empty and
// deleted keys) are never inserted.
//
// An event pass takes down the listener nodes before it calls any of them, so
// a callback may unlink any node without the pass losing its reference on it.
//
// Tests number their own classes in a registry of their own
// (tests/Runtime/ObjectModel/ObjectTestClasses.h), create the map per test and
// start from -12 with ResetInstanceIDCounter.

#include <cstdint>

#include "Runtime/ObjectModel/ClassDeclaration.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

struct EventListenerNode;

// A listener of an object's events: (user data, object, event kind).
typedef void (*ObjectEventCallback)(void* userData, Object* object, int32_t eventKind);

enum : int32_t
{
    // Sent by the object model while an object is destroyed, before its id
    // leaves the map.
    kObjectEventWillDestroy = 2,
};

enum : uint32_t
{
    kObjectHideFlagsMask = 0x7f,
    // Hidden, never saved, kept by the unused-asset collection: the flags of
    // the engine's own helper objects.
    kHideAndDontSave = 61,
    // The same, and refused by the destroy calls (CheckDestroyAllowed).
    kHideAndDontSaveOrDestroy = 125,
    kObjectNoRuntimeTypeIndex = 0x7ff,
};

class Object
{
public:
    // The label is kept in the object and used to free it. Constructors never
    // register the object.
    Object(MemoryLabel label, ObjectCreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Runs during destruction after the id has left the map.
    virtual void CleanupBeforeDestroy() {}
    // After the object was loaded or created, before first use.
    virtual void AwakeAfterLoad(int32_t awakeMode) { (void)awakeMode; }
    virtual void AwakeAfterLoadOnLoadingThread() {}
    // Repairs references after loading.
    virtual void CheckConsistency() {}
    // Sets the serialized fields to their defaults.
    virtual void Reset() {}
    virtual void ResetFromContext() {}
    // The class's record. Every class overrides it (ORVEX_DECLARE_CLASS).
    virtual const RuntimeTypeRecord* GetType() const;
    virtual const char* GetName() const;
    virtual void SetName(const char* name) { (void)name; }
    virtual bool ClassTraitQuery() const { return false; }
    // Stores the low seven bits of `flags`.
    virtual void SetHideFlags(uint32_t flags);
    // Extra bytes the object owns.
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    virtual bool HasInstanceSpecificLayout() const { return false; }

    // The class's transfer routine as each stream kind runs it: the root
    // field "Base" typed with the class name around the class's Transfer.
    // Classes override all six with DECLARE_OBJECT_SERIALIZE and
    // IMPLEMENT_OBJECT_SERIALIZE (ObjectTransfer.h).
    virtual void TransferMatchingRead(TypeTreeMatchingReader& transfer);
    virtual void TransferReadSwapped(BinaryStreamReaderSwapped& transfer);
    virtual void TransferTypeTree(TypeTreeBuilder& transfer);
    virtual void TransferRemapPPtrs(ObjectReferenceRemapper& transfer);
    virtual void TransferRead(BinaryStreamReader& transfer);
    virtual void TransferWrite(BinaryStreamWriter& transfer);
    // Object itself has no serialized fields.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    static const RuntimeTypeRecord& GetTypeStatic();

    int32_t GetInstanceID() const { return m_InstanceID; }
    // The byte offset of the instance id in every object (scripts read it
    // directly).
    static uint32_t GetInstanceIDOffset();
    // For the persistent object store and registration paths.
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Bits & kLabelMask); }
    uint32_t GetHideFlags() const { return (m_Bits >> kHideFlagsShift) & kObjectHideFlagsMask; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent)
    {
        m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~kPersistentBit);
    }
    // The temporary mark (bit 0x8000, inside the hide-flag bits) of objects
    // kept across a single scene load; set and cleared by that load only.
    bool IsMarkedKept() const { return (m_Bits & kKeptMarkBit) != 0; }
    void SetMarkedKept(bool kept) { m_Bits = kept ? (m_Bits | kKeptMarkBit) : (m_Bits & ~kKeptMarkBit); }
    // kObjectNoRuntimeTypeIndex until CacheRuntimeTypeIndex ran.
    uint32_t GetRuntimeTypeIndex() const { return m_Bits >> kTypeIndexShift; }
    // True when the object's class is `type` or derives from it.
    bool IsDerivedFrom(const RuntimeTypeRecord& type) const
    {
        return type.ContainsRuntimeTypeIndex(GetRuntimeTypeIndex());
    }
    // The name of the class's record.
    const char* GetClassName() const;

    // Instance ids and registration.
    static int32_t AllocateInstanceID();
    static Object* AssignNewInstanceID(Object* object);
    static Object* AssignNewInstanceIDNoLock(Object* object);
    static void RegisterInstanceID(Object* object);
    // True when the id map holds the object afterwards (false when its id is
    // taken by another object or cannot be registered).
    static bool RegisterInstanceIDNoLock(Object* object);
    static void CacheRuntimeTypeIndex(Object* object);
    // Null for a null record, an abstract class or a failed factory.
    static Object* Produce(const RuntimeTypeRecord* type, int32_t instanceID, MemoryLabel label,
                           ObjectCreationMode mode);
    // The destruction prologue: listeners (kind 2), out of the map,
    // CleanupBeforeDestroy, id 0, wrapper unbound.
    static void UnregisterInstanceID(Object* object);

    // Appends every live object of the class or a derived class; with
    // `sorted` in ascending instance id, else in map order. Array needs
    // push_back.
    template<class Array>
    static void FindObjectsOfType(const RuntimeTypeRecord& type, Array& out, bool sorted = false);
    template<class Array>
    static void FindAllObjectsWithInstanceIDs(const RuntimeTypeRecord& type, Array& out, bool sorted = false);
    // The walk behind both: calls `visit` once per matching object (any of the
    // `typeCount` classes), under the object-creation lock.
    static void VisitObjectsOfTypes(const RuntimeTypeRecord* const* types, uint32_t typeCount, bool sorted,
                                    void (*visit)(Object* object, void* userData), void* userData);

    // Event listeners; the last added is called first.
    void AddEvent(ObjectEventCallback callback, void* userData);
    // Removes the first node with the pair, if any.
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    static void InvokeEvent(Object* object, int32_t eventKind);

    // With an object: takes a strong handle on it. With null: unbinds the
    // wrapper (clears its native pointer) and releases the handle.
    void SetCachedScriptingObject(ScriptingObjectPtr managedObject);
    const ManagedObjectHandle& GetManagedHandle() const { return m_ManagedHandle; }

    // Puts the runtime id counter back to `value` (the next id is value - 2).
    // For tests of id allocation; never while objects are being made.
    static void ResetInstanceIDCounter(int32_t value = kInstanceIDCounterStart);
    static constexpr int32_t kInstanceIDCounterStart = -10;

private:
    static constexpr uint32_t kLabelMask = 0x7ff;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kKeptMarkBit = 0x8000;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;

    void ReleaseEventList();

    int32_t m_InstanceID;
    uint32_t m_Bits;
    EventListenerNode* m_EventList;
    ManagedObjectHandle m_ManagedHandle;
};

// The object-creation lock.
void LockObjectCreation();
void UnlockObjectCreation();

// The instance-id map: created by the object start-up step (tests create it
// themselves). Objects still live when it is destroyed are not destroyed.
void CreateInstanceIDMap();
void DestroyInstanceIDMap();
bool HasInstanceIDMap();
// True while the map exists, holds no object and has its initial buckets.
bool IsInstanceIDMapFresh();
// Number of live entries.
uint32_t GetLiveObjectCount();
uint32_t GetInstanceIDMapBucketCount();
// Counts the entries ever taken out of the map (and the map's destruction).
// While it is unchanged, every object found through the map earlier is still
// the live object of its id, so a caller holding such pointers can skip the
// look-up.
uint64_t GetInstanceIDMapEraseCount();

// The live object of the id; else, for a positive id, what the persistent
// object store loads; null for 0 and for a negative id that is not live.
Object* InstanceIDToObject(int32_t instanceID);
// The live object of the id in the instance-id map only; never loads.
Object* FindObjectInInstanceIDMap(int32_t instanceID);
// Null for 0 and negative ids; else the store's load, without the map.
Object* LoadObjectByInstanceID(int32_t instanceID);
// With `onLoadingThread` false as InstanceIDToObject; with true the live
// object or one the store read on the loading thread and has not integrated yet; never loads.
Object* InstanceIDToObjectThreadSafe(int32_t instanceID, bool onLoadingThread);
// Sets to 0 every entry whose id is live.
void ClearLiveInstanceIDs(int32_t* instanceIDs, uint32_t count);
// A hint for passes over many ids: starts fetching the map bucket where a
// look-up of `instanceID` begins, so the look-up a few steps later finds it
// cached. Changes nothing; any id is accepted.
void PrefetchInstanceIDMapEntry(int32_t instanceID);

// Destruction. All accept null.
// Prologue, destructor, free; no lock, no store.
void DestroyObjectWithoutCleanup(Object* object);
// Prologue, destructor and free under the object-creation lock.
void DestroyObjectLocked(Object* object);
// The ordinary delete: a persistent object's id is forgotten by the store
// first, then as DestroyObjectLocked.
void DestroyAndFreeObject(Object* object);
// The store forgets the id, then a live object of the id is destroyed.
void UnloadObjectByInstanceID(int32_t instanceID);
// Destructor and free only (never-registered objects, and objects whose
// prologue already ran).
void DeleteObjectWithLabel(Object* object);

// False, with an error naming the object, when the object's hide flags carry
// 64 (not allowed to be destroyed now); true for null and everything else.
bool CheckDestroyAllowed(Object* object);

// Returns the previous value.
bool SetDestroyImmediateForbidden(bool forbidden);
bool IsDestroyImmediateForbidden();
bool IsPlayModeActive();

template<class Array>
void Object::FindObjectsOfType(const RuntimeTypeRecord& type, Array& out, bool sorted)
{
    const RuntimeTypeRecord* types[1] = {&type};
    VisitObjectsOfTypes(
        types, 1, sorted, [](Object* object, void* user) { static_cast<Array*>(user)->push_back(object); }, &out);
}

// Every live object of the class or a derived class that belongs to no
// asset file (not persistent), in map order. Used to shift the lightmap
// indices of every renderer of the scenes.
template<class Array>
void FindSceneObjectsOfType(const RuntimeTypeRecord& type, Array& out)
{
    const RuntimeTypeRecord* types[1] = {&type};
    auto visit = [](Object* object, void* user)
    {
        if (!object->IsPersistent())
            static_cast<Array*>(user)->push_back(object);
    };
    Object::VisitObjectsOfTypes(types, 1, false, visit, &out);
}

template<class Array>
void Object::FindAllObjectsWithInstanceIDs(const RuntimeTypeRecord& type, Array& out, bool sorted)
{
    const RuntimeTypeRecord* types[1] = {&type};
    VisitObjectsOfTypes(
        types, 1, sorted,
        [](Object* object, void* user) { static_cast<Array*>(user)->push_back(object->GetInstanceID()); }, &out);
}

// The instance id of every live object of any of the classes, each once.
template<class Array>
void FindObjectsWithInstanceIDsOfTypes(Array& out, const RuntimeTypeRecord* const* types, uint32_t typeCount)
{
    Object::VisitObjectsOfTypes(
        types, typeCount, false,
        [](Object* object, void* user) { static_cast<Array*>(user)->push_back(object->GetInstanceID()); }, &out);
}

// In the class body of a serialized class: its transfer routine and the six
// stream-kind entries that run it.
#define DECLARE_OBJECT_SERIALIZE()                                                                                     \
public:                                                                                                                \
    template<class TransferFunction>                                                                                   \
    void Transfer(TransferFunction& transfer);                                                                         \
    void TransferMatchingRead(TypeTreeMatchingReader& transfer) override;                                              \
    void TransferReadSwapped(BinaryStreamReaderSwapped& transfer) override;                                            \
    void TransferTypeTree(TypeTreeBuilder& transfer) override;                                                         \
    void TransferRemapPPtrs(ObjectReferenceRemapper& transfer) override;                                               \
    void TransferRead(BinaryStreamReader& transfer) override;                                                          \
    void TransferWrite(BinaryStreamWriter& transfer) override;
