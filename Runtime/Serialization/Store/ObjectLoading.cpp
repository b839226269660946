// Object loading of the player's store: producing file objects, reading them
// into the activation map and integrating them on the main thread. The
// states, locks and their order are told in PlayerPersistentObjectStore.h.

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/Internal/ActivationMap.h"
#include "Runtime/Serialization/Store/Loading/ObjectIntegrationQueue.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"

namespace
{
const int32_t kAwakeFromLoad = 3;
// How many objects ahead a file pass and an integration fetch memory.
const uint32_t kLoadPrefetchDistance = 4;

// 0, -1 and -2 (the map's own keys) name no entry.
bool IsEntryKey(int32_t instanceID)
{
    return instanceID != 0 && instanceID != -1 && instanceID != -2;
}

// Takes the store lock, which must never be taken for the first time while
// the activation lock is held (the order between threads is store lock, then
// activation lock).
class StoreLockInOrder
{
public:
    // Taking the store lock again on a thread that already holds it is allowed even under the
    // activation lock, since it cannot block then. Only a first take in that order could deadlock
    // with a thread that holds the store lock and wants the activation lock.
    StoreLockInOrder(OwnedMutex& store, const OwnedMutex& activation) : m_Store(store)
    {
        ORVEX_ASSERT(store.IsHeldByCurrentThread() || !activation.IsHeldByCurrentThread(),
                     "the store lock is taken before the activation lock");
        m_Store.Lock();
    }
    ~StoreLockInOrder() { m_Store.Unlock(); }
    StoreLockInOrder(const StoreLockInOrder&) = delete;
    StoreLockInOrder& operator=(const StoreLockInOrder&) = delete;

private:
    OwnedMutex& m_Store;
};

// Sets the active loading stream for one read or one pass and clears it.
class ActiveLoadingStream
{
public:
    // While a stream is active, LoadObjectByInstanceID refuses to load from file. The end of the
    // scope writes -1 rather than the earlier value, so scopes follow one another: the passes
    // below close theirs before they read the remaining objects.
    ActiveLoadingStream(PlayerPersistentObjectStore& store, int32_t stream) : m_Store(store)
    {
        m_Store.SetActiveLoadingStream(stream);
    }
    ~ActiveLoadingStream() { m_Store.SetActiveLoadingStream(-1); }
    ActiveLoadingStream(const ActiveLoadingStream&) = delete;
    ActiveLoadingStream& operator=(const ActiveLoadingStream&) = delete;

private:
    PlayerPersistentObjectStore& m_Store;
};
} // namespace

// Turns a script reference stored in a file into an instance id, or 0 when there is none or its
// file is unknown. Index 0 means the file itself: stream 5 with index 0 and path id 12 gives {5,
// 12}. Other indices go through that stream's own table of referenced files.
int32_t PlayerPersistentObjectStore::ScriptReferenceToInstanceID(int32_t stream, const ScriptTypeReference& script)
{
    if (script.pathID == 0 || script.localFileIndex < 0)
        return 0;
    int32_t scriptStream = stream;
    if (script.localFileIndex != 0 &&
        !LookUpFileID(m_LocalToGlobal[size_t(stream)], script.localFileIndex, scriptStream))
        return 0;
    return m_Remapper.GetOrCreateInstanceID({scriptStream, script.pathID});
}

// Makes the empty object and, for a script behaviour, binds its script; no data is read here. Null
// means the file has no type record for the path id or the class could not be produced.
Object* PlayerPersistentObjectStore::ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                   int32_t instanceID, ObjectCreationMode mode)
{
    const SerializedTypeRecord* record = file.GetTypeRecordOfObject(identifier.pathID);
    if (record == nullptr)
        return nullptr;
    // A negative class id is not looked up and leaves the type null.
    const RuntimeTypeRecord* type = record->classID >= 0 ? FindTypeByPersistentTypeID(record->classID) : nullptr;
    Object* object = Object::Produce(type, instanceID, file.GetObjectLabel(), mode);
    if (object == nullptr)
    {
        ORVEX_ERROR("Could not produce class with ID %d.", record->classID);
        return nullptr;
    }

    // A script behaviour gets its script reference and managed instance
    // before any of its data is read.
    const ScriptTypeReference script = file.GetScriptTypeOfRecord(*record);
    const RuntimeTypeRecord* behaviourType = FindTypeByPersistentTypeID(kMonoBehaviourPersistentTypeID);
    if (script.pathID != 0 && behaviourType != nullptr && object->IsDerivedFrom(*behaviourType))
    {
        const int32_t scriptID = ScriptReferenceToInstanceID(identifier.serializedFileIndex, script);
        // The script may itself be waiting in the activation map, not yet registered, so that map
        // is asked before the live objects.
        Object* scriptObject = FindProducedObject(scriptID);
        if (scriptObject == nullptr)
            scriptObject = FindObjectInInstanceIDMap(scriptID);
        const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
        // Without a hook that confirms it is a script, the object is not passed on. The behaviour
        // hook still gets the script's id, so it can tell a missing script from none.
        if (scriptObject != nullptr && (hooks.isScriptObject == nullptr || !hooks.isScriptObject(*scriptObject)))
            scriptObject = nullptr;
        if (hooks.createBehaviourInstance != nullptr)
            hooks.createBehaviourInstance(*object, scriptID, scriptObject);
    }
    return object;
}

// Finds or creates the map entry for an id, so each id has one object however many references lead
// to it. The result points into the map and holds only while the activation lock is held and
// nothing is inserted; ProduceAndQueueObject copies the object pointer out for that reason.
ThreadedObjectEntry* PlayerPersistentObjectStore::ProduceAndQueue(SerializedFile& file,
                                                                  const SerializedObjectIdentifier& identifier,
                                                                  int32_t instanceID, bool loadStarted)
{
    ORVEX_ASSERT(m_StoreLock.IsHeldByCurrentThread(), "objects are produced under the store lock");
    if (!IsEntryKey(instanceID))
        return nullptr;
    OwnedMutex::AutoLock activation(m_ActivationLock);
    auto found = m_ActivationMap->find(instanceID);
    if (found != m_ActivationMap->end())
    {
        // The flag is only ever raised here: a later mere reference must not mark an object as
        // unread again.
        if (loadStarted)
            found->second.loadStarted = 1;
        return &found->second;
    }
    // The object is not registered under its id yet; that happens at integration, so until then it
    // is found through the activation map only.
    Object* object = ProduceObject(file, identifier, instanceID, kObjectCreateCallerRegisters);
    if (object == nullptr)
        return nullptr;
    ThreadedObjectEntry entry;
    entry.instanceID = instanceID;
    entry.object = object;
    entry.loadStarted = loadStarted ? 1 : 0;
    // Grows first when one more entry would pass half the buckets.
    return &m_ActivationMap->insert({instanceID, entry}).first->second;
}

Object* PlayerPersistentObjectStore::ProduceAndQueueObject(SerializedFile& file,
                                                           const SerializedObjectIdentifier& identifier,
                                                           int32_t instanceID, bool loadStarted, int32_t aheadID)
{
    // Held over the call so that the entry stays put until its object pointer has been copied.
    OwnedMutex::AutoLock activation(m_ActivationLock);
    if (aheadID != 0)
        PrefetchBucketOf(*m_ActivationMap, aheadID);
    ThreadedObjectEntry* entry = ProduceAndQueue(file, identifier, instanceID, loadStarted);
    return entry != nullptr ? entry->object : nullptr;
}

// Ends the read of one object: runs its loading-thread awake, then marks the entry as ready to be
// taken. An id no longer in the map is ignored.
void PlayerPersistentObjectStore::MarkObjectRead(int32_t instanceID, const TypeTree* typeTree, bool converted)
{
    if (!IsEntryKey(instanceID))
        return;
    OwnedMutex::AutoLock activation(m_ActivationLock);
    auto found = m_ActivationMap->find(instanceID);
    if (found == m_ActivationMap->end())
        return;
    // Runs while readComplete is still 0, so even code on this thread cannot have
    // TakeAndAwakeThreadedObject hand out the object before this awake has ended.
    found->second.object->AwakeAfterLoadOnLoadingThread();
    // The awake may have added entries: look the entry up again.
    found = m_ActivationMap->find(instanceID);
    if (found == m_ActivationMap->end())
        return;
    found->second.typeTree = typeTree;
    found->second.converted = converted ? 1 : 0;
    found->second.readComplete = 1;
}

void PlayerPersistentObjectStore::ReadObjectOfActiveStream(SerializedFile& file, int64_t pathID, bool isPersistent,
                                                           const TypeTree** storedTree, bool* convertedRead,
                                                           Object& object)
{
    // A read can start inside another one, so the outer object and path id are kept here and put
    // back afterwards.
    const Object* outer = m_ReadingObject;
    const int64_t outerPathID = m_ReadingPathID;
    m_ReadingObject = &object;
    m_ReadingPathID = pathID;
    ReadSerializedObject(file, pathID, true, isPersistent, storedTree, convertedRead, object);
    m_ReadingObject = outer;
    m_ReadingPathID = outerPathID;
}

// Reads one object now, together with its loading-thread awake, and leaves it in the activation
// map for integration. Objects it refers to may be produced without data; the caller has
// LoadRemainingProducedObjects fill them.
Object* PlayerPersistentObjectStore::LoadFromFile(int32_t instanceID)
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    if (!IsEntryKey(instanceID))
        return nullptr;
    {
        OwnedMutex::AutoLock activation(m_ActivationLock);
        auto found = m_ActivationMap->find(instanceID);
        // Started is enough, finished is not required: when two objects refer to each other, the
        // inner request gets the object still being read instead of reading it again.
        if (found != m_ActivationMap->end() && found->second.loadStarted)
            return found->second.object;
    }
    SerializedObjectIdentifier identifier;
    SerializedFile* file = FileHoldingInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    // An object produced earlier by a reference is reused here, so pointers already given out stay
    // valid and the data goes into that same object.
    Object* object = ProduceAndQueueObject(*file, identifier, instanceID, true);
    if (object == nullptr)
        return nullptr;
    const TypeTree* tree = nullptr;
    bool converted = false;
    {
        ActiveLoadingStream active(*this, identifier.serializedFileIndex);
        ReadObjectOfActiveStream(*file, identifier.pathID, true, &tree, &converted, *object);
    }
    MarkObjectRead(instanceID, tree, converted);
    return object;
}

// Reads every object that so far was only produced by a reference. Each round can produce more: if
// A was read and refers to B, and B to C, round one reads B, round two reads C, and round three
// finds nothing and returns.
void PlayerPersistentObjectStore::LoadRemainingProducedObjects()
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    dynamic_array<int32_t> unread(kMemTempAlloc);
    unread.reserve(100);
    for (;;)
    {
        unread.clear();
        {
            // The ids are copied out first because reading adds entries to the map, which must not
            // happen during a walk over it.
            OwnedMutex::AutoLock activation(m_ActivationLock);
            for (const auto& entry : *m_ActivationMap)
                if (!entry.second.loadStarted)
                    unread.push_back(entry.first);
        }
        if (unread.empty())
            return;
        for (int32_t instanceID : unread)
        {
            if (LoadFromFile(instanceID) != nullptr)
                continue;
            // Its file no longer provides it (unloaded, forgotten or
            // destroyed since it was produced): it stays an empty object
            // rather than being asked for again forever.
            OwnedMutex::AutoLock activation(m_ActivationLock);
            auto found = m_ActivationMap->find(instanceID);
            if (found != m_ActivationMap->end())
                found->second.loadStarted = 1;
        }
    }
}

// Gives only objects whose read has ended. FindProducedObject differs in that it also gives
// objects that are still empty or being read.
Object* PlayerPersistentObjectStore::FindThreadedObject(int32_t instanceID)
{
    if (!IsEntryKey(instanceID))
        return nullptr;
    OwnedMutex::AutoLock activation(m_ActivationLock);
    auto found = m_ActivationMap->find(instanceID);
    return found != m_ActivationMap->end() && found->second.readComplete ? found->second.object : nullptr;
}

Object* PlayerPersistentObjectStore::FindProducedObject(int32_t instanceID)
{
    if (!IsEntryKey(instanceID))
        return nullptr;
    OwnedMutex::AutoLock activation(m_ActivationLock);
    auto found = m_ActivationMap->find(instanceID);
    return found != m_ActivationMap->end() ? found->second.object : nullptr;
}

// Resolves a reference met during loading without reading the target: a live object first, then a
// queued one, else a new empty object. Reading it later keeps long chains of references from
// nesting one read inside another.
Object* PlayerPersistentObjectStore::FindOrProduceObjectThreaded(int32_t instanceID)
{
    if (!IsEntryKey(instanceID))
        return nullptr;
    // Re-entered on the reading thread; taken first so that no thread ever
    // waits for the store lock while it holds the activation lock.
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    // Held over both look-ups and the insertion. TakeAndAwakeThreadedObject moves an object from
    // the map to the live objects under this lock, so the object cannot slip between the two
    // searches and be produced twice.
    OwnedMutex::AutoLock activation(m_ActivationLock);
    // Both look-ups are likely misses in large maps: start the second's
    // fetch so the two overlap.
    PrefetchBucketOf(*m_ActivationMap, instanceID);
    if (Object* live = FindObjectInInstanceIDMap(instanceID))
        return live;
    if (Object* produced = FindProducedObject(instanceID))
        return produced;
    SerializedObjectIdentifier identifier;
    SerializedFile* file = FileHoldingInstanceID(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    // Passed as not started, which is what makes LoadRemainingProducedObjects pick it up.
    return ProduceAndQueueObject(*file, identifier, instanceID, false);
}

// Replaces ids that are queued or live by 0 and keeps the positions, so the array still lines up
// with a parallel array of path ids. With 7 and 20 queued, {20, 5, 7} becomes {0, 5, 0}.
void PlayerPersistentObjectStore::FilterAlreadyLoaded(int32_t* instanceIDs, uint32_t count)
{
    dynamic_array<int32_t> queued(kMemTempAlloc);
    {
        OwnedMutex::AutoLock activation(m_ActivationLock);
        queued.reserve(uint32_t(m_ActivationMap->size()));
        for (const auto& entry : *m_ActivationMap)
            queued.push_back(entry.first);
    }
    // Sorting a copy needs the activation lock only once, not for each id tested.
    std::sort(queued.begin(), queued.end());
    for (uint32_t i = 0; i < count; ++i)
        if (std::binary_search(queued.begin(), queued.end(), instanceIDs[i]))
            instanceIDs[i] = 0;
    ClearLiveInstanceIDs(instanceIDs, count);
}

// Loads the listed objects and everything they lead to, but leaves them in the activation map;
// integrating them is the caller's step. Ids already loaded, unknown or impossible to produce are
// skipped without an error result.
void PlayerPersistentObjectStore::LoadObjects(const int32_t* instanceIDs, uint32_t count, LoadProgress& progress)
{
    if (count == 0)
        return;
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    // A copy, because the filter writes zeros into the array and the caller's ids are const.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_uninitialized(count);
    std::memcpy(ids.data(), instanceIDs, count * sizeof(int32_t));
    FilterAlreadyLoaded(ids.data(), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Counts skipped ids as well, so progress still reaches the full count.
        progress.Step();
        const int32_t instanceID = ids[i];
        SerializedObjectIdentifier identifier;
        SerializedFile* file = instanceID != 0 ? FileHoldingInstanceID(instanceID, identifier) : nullptr;
        if (file == nullptr)
            continue;
        Object* object = ProduceAndQueueObject(*file, identifier, instanceID, true);
        if (object == nullptr)
            continue;
        {
            // AwakeAfterLoadOnLoadingThread runs while the stream is active.
            ActiveLoadingStream active(*this, identifier.serializedFileIndex);
            const TypeTree* tree = nullptr;
            bool converted = false;
            ReadObjectOfActiveStream(*file, identifier.pathID, true, &tree, &converted, *object);
            MarkObjectRead(instanceID, tree, converted);
        }
        progress.Call(object);
    }
    LoadRemainingProducedObjects();
}

void PlayerPersistentObjectStore::LoadObjects(const int32_t* instanceIDs, uint32_t count)
{
    LoadProgress progress;
    LoadObjects(instanceIDs, count, progress);
}

int32_t PlayerPersistentObjectStore::LoadFileObjects(const char* path)
{
    return LoadFileCompletely(path);
}

// Reads the given objects of one file, or all of them when count is negative, and returns 1 when
// the file can't be had, else 0. The objects stay in the activation map. The caller's instanceIDs
// array is filled along the way; outside a fresh range, objects that were already loaded come back
// as 0.
int32_t PlayerPersistentObjectStore::LoadFileCompletelyThreaded(const char* path, const int64_t* pathIDs,
                                                                int32_t* instanceIDs, int32_t count, bool preallocate,
                                                                LoadProgress& progress)
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    const int32_t stream = InsertPathName(path, true);
    SerializedFile* file = GetSerializedFile(stream).file;
    if (file == nullptr)
        return 1;

    dynamic_array<int64_t> wholeFile(kMemTempAlloc);
    dynamic_array<int32_t> ownIDs(kMemTempAlloc);
    if (count < 0)
    {
        GetPathIDsInFile(path, wholeFile);
        pathIDs = wholeFile.data();
        count = int32_t(wholeFile.size());
        // The caller could not know the number of objects, so the total grows here, before the
        // first step is counted.
        progress.total += float(count);
        instanceIDs = nullptr;
    }
    else if (pathIDs == nullptr)
        count = 0;
    if (instanceIDs == nullptr)
    {
        ownIDs.resize_initialized(uint32_t(count));
        instanceIDs = ownIDs.data();
    }

    // A scene's objects take a fresh contiguous range; when its arithmetic
    // does not fit in int32 they take mapped ids that the pass removes again
    // at its end. Both read non-persistent objects.
    bool ranged = false;
    if (preallocate)
    {
        int64_t largest = 0;
        bool fits = true;
        for (int32_t i = 0; i < count; ++i)
        {
            largest = std::max(largest, pathIDs[i]);
            // A negative path id can't be placed in a range counted up from its start, so a single
            // one sends the whole pass to mapped ids.
            fits = fits && pathIDs[i] >= 0;
        }
        ranged = fits && m_Remapper.ReserveRange(stream, largest);
    }
    if (!ranged)
        m_Remapper.Reserve(stream, pathIDs, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        instanceIDs[i] = m_Remapper.GetOrCreateInstanceID({stream, pathIDs[i]});
    // A fresh range holds nothing loaded yet.
    if (!ranged)
        FilterAlreadyLoaded(instanceIDs, uint32_t(count));

    // One growth of the activation map for the whole pass instead of a
    // doubling every time it passes half full.
    {
        OwnedMutex::AutoLock activation(m_ActivationLock);
        m_ActivationMap->resize(m_ActivationMap->size() + size_t(count));
    }
    {
        ActiveLoadingStream active(*this, stream);
        for (int32_t i = 0; i < count; ++i)
        {
            progress.Step();
            // The hash scatters the pass's ids over both maps: fetch the
            // buckets of an object a few places ahead while this one is read
            // (its own look-ups, and those of references to its neighbours).
            const int32_t aheadID =
                i + int32_t(kLoadPrefetchDistance) < count ? instanceIDs[i + kLoadPrefetchDistance] : 0;
            PrefetchInstanceIDMapEntry(aheadID);
            const int32_t instanceID = instanceIDs[i];
            if (instanceID == 0)
                continue;
            Object* object = ProduceAndQueueObject(*file, {stream, pathIDs[i]}, instanceID, true, aheadID);
            if (object == nullptr)
                continue;
            const TypeTree* tree = nullptr;
            bool converted = false;
            // Preallocated ids belong to a scene, so its objects are read as not persistent; those
            // of any other pass are persistent.
            ReadObjectOfActiveStream(*file, pathIDs[i], !preallocate, &tree, &converted, *object);
            MarkObjectRead(instanceID, tree, converted);
            progress.Call(object);
        }
    }
    // Must come before the ids are given up below: the remaining reads start from an instance id
    // and need it to lead back to the file.
    LoadRemainingProducedObjects();
    if (ranged)
        m_Remapper.EndRange();
    else if (preallocate)
    {
        for (int32_t i = 0; i < count; ++i)
            if (instanceIDs[i] != 0)
                m_Remapper.RemoveInstanceID(instanceIDs[i]);
    }
    return 0;
}

int32_t PlayerPersistentObjectStore::LoadFileCompletely(const char* path)
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    LoadProgress progress;
    const int32_t result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    // Empties the whole activation map, including objects queued by earlier loads, and runs even
    // when the file was not found.
    IntegrateThreadedObjects();
    return result;
}

// Returns a ready object, taking it from the activation map if it was already read, else reading
// it from its file and integrating all that this brought in. Null when no file holds the id or
// when the call comes from inside a read.
Object* PlayerPersistentObjectStore::LoadObjectByInstanceID(int32_t instanceID)
{
    // Released by TakeAndAwakeThreadedObject on both of its paths, so the store lock below is not
    // first taken under this one.
    LockActivation();
    if (Object* read = TakeAndAwakeThreadedObject(instanceID))
        return read;
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    if (m_ActiveLoadingStream != -1)
    {
        ORVEX_ERROR("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadFromFile(instanceID);
    if (object == nullptr)
        return nullptr;
    // Also registers and awakes the object about to be returned, along with the objects it refers
    // to.
    IntegrateAllThreadedObjects();
    return object;
}

// Entered with the activation lock held and left with it released, whether or not it finds a
// finished object. Entries still being read stay in the map and give null.
Object* PlayerPersistentObjectStore::TakeAndAwakeThreadedObject(int32_t instanceID)
{
    ORVEX_ASSERT(m_ActivationLock.IsHeldByCurrentThread(), "entered with the activation lock held");
    auto found = IsEntryKey(instanceID) ? m_ActivationMap->find(instanceID) : m_ActivationMap->end();
    if (found == m_ActivationMap->end() || !found->second.readComplete)
    {
        UnlockActivation();
        return nullptr;
    }
    Object* object = found->second.object;
    m_ActivationMap->erase(found);
    // Erased and registered under one hold of the lock, so another thread that takes it finds the
    // object in one place or the other.
    Object::RegisterInstanceID(object);
    // Released before the awake, which runs the object's own code: that code may load more and
    // take the store lock, which has to come first.
    UnlockActivation();
    // Repaired before its awake, as in the integration of the whole queue.
    object->CheckConsistency();
    {
        ScopedThreadLocalSlotCleared slot;
        object->AwakeAfterLoad(kAwakeFromLoad);
    }
    return object;
}

// Integrates all that is in the activation map without asking whether it was read, so callers
// first run LoadRemainingProducedObjects. Objects queued by the awakes land in the fresh map and
// wait for another call.
void PlayerPersistentObjectStore::IntegrateThreadedObjects()
{
    ActivationQueue queue(kMemSerialization);
    {
        OwnedMutex::AutoLock activation(m_ActivationLock);
        queue.ReserveAll(uint32_t(m_ActivationMap->size()));
        // The map's order scatters the objects over memory: fetch the object
        // a few entries ahead while this one is classified.
        ActivationMap::const_iterator ahead = m_ActivationMap->begin();
        for (uint32_t skipped = 0; skipped < kLoadPrefetchDistance && ahead != m_ActivationMap->end(); ++skipped)
            ++ahead;
        for (const auto& entry : *m_ActivationMap)
        {
            if (ahead != m_ActivationMap->end())
            {
                __builtin_prefetch(ahead->second.object);
                ++ahead;
            }
            queue.Add(entry.second.object);
        }
        // A fresh map: clearing would leave fewer than the 32 buckets a map
        // starts with.
        ActivationMap empty;
        m_ActivationMap->swap(empty);
    }
    // All objects are registered before the first one awakes, so an awake can find the others of
    // its batch by id.
    queue.RegisterAll();
    queue.AwakeAll();
}

// Repeats until the map stays empty, since an awake may load or refer to further objects. In each
// round the reads come first, so no object is awakened without its data.
void PlayerPersistentObjectStore::IntegrateAllThreadedObjects()
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    OwnedMutex::AutoLock activation(m_ActivationLock);
    while (!m_ActivationMap->empty())
    {
        LoadRemainingProducedObjects();
        IntegrateThreadedObjects();
    }
}

// Takes the listed objects out of the activation map into the caller's queue. From then on the map
// no longer finds them, so the caller has to register and awake them through that queue. Ids
// without an entry are passed over.
void PlayerPersistentObjectStore::QueueForActivation(const int32_t* instanceIDs, uint32_t count, ActivationQueue& queue)
{
    OwnedMutex::AutoLock activation(m_ActivationLock);
    queue.ReserveAll(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsEntryKey(instanceIDs[i]))
            continue;
        auto found = m_ActivationMap->find(instanceIDs[i]);
        if (found == m_ActivationMap->end())
            continue;
        queue.Add(found->second.object);
        m_ActivationMap->erase(found);
    }
}

// Sends only ids, ordered by activation class from 0 upwards; the objects stay in the activation
// map until the main thread takes them. It pushes, so it belongs on the producer's side of the
// queue.
void PlayerPersistentObjectStore::PostThreadedObjectsToOperation(ObjectIntegrationQueue& queue)
{
    ActivationQueue ordered(kMemTempAlloc);
    {
        OwnedMutex::AutoLock activation(m_ActivationLock);
        for (const auto& entry : *m_ActivationMap)
            ordered.Add(entry.second.object);
    }
    for (int32_t activationClass = 0; activationClass < kActivationClassCount; ++activationClass)
        for (const ActivationQueueEntry& entry : ordered.GetClass(activationClass))
            queue.PushInstanceID(entry.instanceID);
}

// Reads stored data over an existing, registered object, so pointers to it stay valid. It skips
// the activation map for this object and runs both awakes itself. False, with a reported error,
// when the object has no place in a file or that file can't supply it.
bool PlayerPersistentObjectStore::ReloadFromDisk(Object& object)
{
    StoreLockInOrder lock(m_StoreLock, m_ActivationLock);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), identifier))
    {
        ORVEX_REPORT(kLogModeError, object.GetInstanceID(),
                     "Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = FileHolding(identifier);
    if (file == nullptr)
    {
        ORVEX_REPORT(kLogModeError, object.GetInstanceID(), "Trying to reload asset but can't find object on disk");
        return false;
    }
    {
        ActiveLoadingStream active(*this, identifier.serializedFileIndex);
        ReadObjectOfActiveStream(*file, identifier.pathID, true, nullptr, nullptr, object);
        // Run while the stream is still active, as in the other passes; the main-thread awake
        // follows once it is cleared, so that one may load objects.
        object.AwakeAfterLoadOnLoadingThread();
    }
    {
        ScopedThreadLocalSlotCleared slot;
        object.AwakeAfterLoad(kAwakeFromLoad);
    }
    // The read may have produced objects that the new data refers to; these are read and awakened
    // here, after the reloaded object's own awake.
    IntegrateAllThreadedObjects();
    return true;
}

uint32_t PlayerPersistentObjectStore::GetActivationMapBucketCount()
{
    OwnedMutex::AutoLock activation(m_ActivationLock);
    return uint32_t(m_ActivationMap->bucket_count());
}

uint32_t PlayerPersistentObjectStore::GetActivationMapSize()
{
    OwnedMutex::AutoLock activation(m_ActivationLock);
    return uint32_t(m_ActivationMap->size());
}
