#pragma once

// The player's persistent object store: the one owner of every serialized
// file the process opened, of the path table naming them, and of the mapping
// between their objects and instance ids (Remapper.h).
//
// A stream is one entry of the path table: a path registered once (matched
// without regard to ASCII case, spelled as at its first registration) with a
// stream index 0, 1, 2, ... that stays valid for the process lifetime. A
// stream may have an open SerializedFile or not; registering a path (an
// external reference, an instance id asked for by path) never opens it, the
// first object request does, and UnloadUnusedSerializedFiles closes it again
// without losing any instance id.
//
// Per stream two sorted (file id, stream) maps translate the file ids inside
// that stream's file (0 itself, n its n-th external reference) to stream
// indices and back.
//
// Streams registered by a file that came through LoadFileFromStream (a
// downloaded bundle) open on demand only when their path is an "archive:/"
// path, a built-in resource name, or a relative name without ".." (looked up
// inside the data folder); a downloaded file cannot make the player open an
// arbitrary local file.
//
// Object loading (ObjectLoading.cpp) turns file objects into live objects:
// it produces an empty object of the record's class with the instance id the
// Remapper gave it (not registered), reads it with ReadSerializedObject and
// keeps it in the activation map (instance id -> ThreadedObjectEntry) until
// the main thread integrates it: registration in the id map, then
// AwakeAfterLoad (mode 3) in the ActivationQueue's class order. An object
// read and not integrated is invisible to the id map; FindProducedObject and
// FindThreadedObject reach it. An object passes produced (entry, load not
// started) -> read (load started, read complete, AwakeAfterLoadOnLoadingThread
// done) -> integrated (entry removed). The active loading stream is -1 except
// around one object's read or one file pass; a dereference that needs a read
// while it is set is the recursion error.
//
// Scene files read with preallocation get the contiguous Remapper range
// start + 2 x path id and are read as non-persistent objects; when the range
// would not fit in int32 (a path id past 31 bits, or start + 2 x largest
// path id past INT32_MAX) the pass takes mapped ids instead, still reads
// non-persistent objects and removes the mappings of what it read when it
// ends, so the ids behave as range ids do afterwards.
//
// Locks, between threads always in this order: the store lock (recursive;
// every operation that touches streams, paths or ids takes it, and every
// read holds it), the activation lock (recursive; the activation map only),
// the memory-stream lock (the set of paths loaded from memory), the object
// lock of the id map innermost. The store lock is never taken for the first
// time while the activation lock is held (asserted): FindOrProduceObjectThreaded
// and IntegrateAllThreadedObjects take the store lock (re-entered on the
// reading thread) before the activation lock.
//
// AwakeAfterLoad runs on the main thread: under the store and activation
// locks from IntegrateAllThreadedObjects (LoadObjectByInstanceID,
// ReloadFromDisk), under the store lock from LoadFileCompletely, and under
// neither from TakeAndAwakeThreadedObject. An awake that waits for the
// loading thread while it holds the store lock deadlocks, since every read
// pass of the loading thread needs it: whoever waits for the loading thread
// asserts IsLoadingLockHeldByCurrentThread() is false first.
//
// The asset-bundle manager's ReadWriteLock comes before all four: it is never
// taken while the store lock is held.
//
// Where the pieces live (object loading):
// Runtime/Serialization/Store/PlayerPersistentObjectStore.h; preload queue:
// Store/Loading/PreloadManager.h; load operations:
// Store/Loading/LoadOperations.h; async operations:
// Runtime/ObjectModel/AsyncOperation.h; scenes:
// Runtime/ObjectModel/Transform/Scene.h.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Internal/OwnedMutex.h"
#include "Runtime/Serialization/Store/LoadProgress.h"
#include "Runtime/Serialization/Store/Remapper.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

struct RuntimeTypeRecord;
class ActivationQueue;
class ObjectIntegrationQueue;
class TypeTree;
struct ActivationMap;

// One object of the activation map.
struct ThreadedObjectEntry
{
    int32_t instanceID = 0;
    // The stored tree the object was read with (ReadSerializedObject's output).
    const TypeTree* typeTree = nullptr;
    // Belongs to the engine from production on; destroyed only through the
    // object model.
    Object* object = nullptr;
    // 1 when the read went through the converting reader.
    uint8_t converted = 0;
    // 1 after the data was read and AwakeAfterLoadOnLoadingThread ran.
    uint8_t readComplete = 0;
    // 1 once a load started reading it (0 for targets of references only).
    uint8_t loadStarted = 0;
};

struct StreamEntry
{
    SerializedFile* file = nullptr;
    // Path ids whose objects were destroyed: never produced from this file
    // again. Null until the first.
    dynamic_array<int64_t>* destroyedPathIDs = nullptr;
    // Of the last open attempt: kSerializedFileOpened (also when no file
    // exists), kSerializedFileTooNew, kSerializedFileInvalid or
    // kSerializedFileNotSerialized or kSerializedFileTruncated.
    int32_t openError = kSerializedFileOpened;
    // Of a truncated file: where reading failed (the file's end) and the
    // bytes its header needs.
    uint64_t openFailedAt = 0;
    uint64_t openNeeded = 0;
    // Of a file the reader found invalid: what was wrong and where
    // (SerializedFile::GetOpenFailure), when it said.
    CoreString openFailure;
    // Registered by a downloaded file: opened only under the download rule.
    bool fromDownloadedReference = false;
};

class PlayerPersistentObjectStore : public PersistentObjectStore
{
public:
    // Files open with blocks of 7168 bytes; `cacheBlockCount` is passed on.
    explicit PlayerPersistentObjectStore(int32_t cacheBlockCount = 2);
    ~PlayerPersistentObjectStore() override;

    // --- the path table ---
    // The stream of the path; -1 when unregistered and `create` is false.
    int32_t InsertPathName(const char* path, bool create);
    int32_t InsertFileIdentifier(const ExternalFileReference& reference, bool create);
    CoreString PathIDToPathName(int32_t stream);
    ExternalFileReference PathIDToFileIdentifier(int32_t stream);
    uint32_t GetStreamCount();

    void Lock() { m_StoreLock.Lock(); }
    void Unlock() { m_StoreLock.Unlock(); }
    // True when the calling thread holds the store or the activation lock: it
    // must not wait for the loading thread then.
    bool IsLoadingLockHeldByCurrentThread() const
    {
        return m_StoreLock.IsHeldByCurrentThread() || m_ActivationLock.IsHeldByCurrentThread();
    }

    // The caller holds the store lock. Opens the stream's file on first use.
    StreamEntry& GetSerializedFile(int32_t stream);
    // The caller holds the store lock. Registers the path.
    SerializedFile* GetSerializedFileByPath(const char* path);

    bool LoadFileFromStream(const char* name, const char* actualPath, uint32_t options, uint32_t start = 0,
                            int64_t size = -1);
    bool IsStreamLoaded(const char* path);
    bool IsStreamFromMemory(const char* path);
    void UnloadStream(const char* path, bool dropDestroyed);
    void UnloadUnusedSerializedFiles();

    int32_t GetInstanceIDFromPathAndPathID(const char* path, int64_t pathID);
    bool ForgetFileInstanceIDs(const char* path);
    void GetLoadedInstanceIDsAtPath(const char* path, std::set<int32_t>& out);

    const RuntimeTypeRecord* GetTypeFromPathAndPathID(const char* path, int64_t pathID);
    const RuntimeTypeRecord* GetTypeFromInstanceID(int32_t instanceID);
    void GetTypesFromInstanceIDs(const dynamic_array<int32_t>& ids, dynamic_array<const RuntimeTypeRecord*>& types);
    void GetTypesAndIdentifiersFromInstanceIDs(const dynamic_array<int32_t>& ids,
                                               dynamic_array<const RuntimeTypeRecord*>& types,
                                               dynamic_array<SerializedObjectIdentifier>& identifiers);
    void GetPathIDsInFile(const char* path, dynamic_array<int64_t>& pathIDs);
    void GetPathIDsAndTypesInFile(const char* path, dynamic_array<int64_t>& pathIDs,
                                  dynamic_array<const RuntimeTypeRecord*>& types);

    // The script class name of a script object's type record, through the
    // scripting hooks (ScriptLayoutHooks.h); false without a script or hook.
    bool GetScriptClassNameOfObject(const char* path, int64_t pathID, CoreString& name);

    // Empty when the file opened or does not exist.
    CoreString GetSerializedFileErrorMessage(const char* path);
    // Logs, once per path for the store's life, the error message of a file
    // that did not open, and with `missingToo` that it is missing (for a file
    // the data cannot do without, such as a scene's shared assets or a
    // built-in resource file). True when such a message applies.
    bool ReportUnopenedFile(const char* path, bool missingToo);
    // The first mapping of a path stays; an empty target removes it.
    void SetPathRemap(const char* from, const char* to);
    CoreString RemapPath(const char* path);
    // Whether data may name `path` as a file to open: an "archive:/" path, a
    // built-in resource name, or a relative name without ".." (inside the
    // data folder). Also the rule of streamed pixel paths.
    bool MayOpenDownloadedReference(const CoreString& path) const;

    void SetActiveLoadingStream(int32_t stream) { m_ActiveLoadingStream = stream; }
    int32_t GetActiveLoadingStream() const { return m_ActiveLoadingStream; }
    // With none set, InstanceIDToFileAndPathID answers (0, 0).
    void SetActiveWritingStream(int32_t stream) { m_ActiveWritingStream = stream; }
    Remapper& GetRemapper() { return m_Remapper; }

    // --- the interface's file-side members ---
    void ForgetObject(int32_t instanceID, int32_t mode) override;
    bool IsObjectAvailable(int32_t instanceID) override;
    int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID) override;
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override;
    int32_t AssignInstanceIDToFileObject(const char* path, int64_t localID) override;
    // Main thread: the object at (path, path id), loaded when it is not live;
    // false unless it is a PreloadData.
    bool GetPreloadAssetInstanceIDs(const char* path, int64_t pathID, dynamic_array<int32_t>& out) override;
    // The class recorded in the file for the id (GetTypeFromInstanceID).
    const RuntimeTypeRecord* GetClassOfInstanceID(int32_t instanceID) override
    {
        return GetTypeFromInstanceID(instanceID);
    }

    // --- object loading (ObjectLoading.cpp) ---
    // Main thread in practice. An object read and not integrated is taken and
    // awoken; else it is read (the recursion error while a read is active on
    // this thread) and everything read meanwhile is integrated.
    Object* LoadObjectByInstanceID(int32_t instanceID) override;
    // Reads every listed id that is neither live nor in the activation map
    // nor 0, one progress step per position, then what their references
    // produced. Count 0 returns at once, without a lock.
    void LoadObjects(const int32_t* instanceIDs, uint32_t count, LoadProgress& progress);
    // The interface's main-thread forms: the progress form with an empty
    // record; LoadFileCompletely.
    void LoadObjects(const int32_t* instanceIDs, uint32_t count) override;
    int32_t LoadFileObjects(const char* path) override;
    // 0 loaded, 1 the file could not be opened. Count -1: every object of the
    // file (pathIDs and instanceIDs ignored, total raised by their number).
    // Otherwise instanceIDs (may be null) receives the id of each position.
    int32_t LoadFileCompletelyThreaded(const char* path, const int64_t* pathIDs, int32_t* instanceIDs, int32_t count,
                                       bool preallocate, LoadProgress& progress);
    // Main thread: the whole file without preallocation, then integrated.
    int32_t LoadFileCompletely(const char* path);
    // Main thread: reads the object's stored data again; false (with an
    // error naming the object) when it has none.
    bool ReloadFromDisk(Object& object);
    // Store lock held. The object of the id, read now unless a load already
    // started it; null when its file cannot provide it.
    Object* LoadFromFile(int32_t instanceID);
    // Any thread: an entry's object once its read is complete.
    Object* FindThreadedObject(int32_t instanceID) override;
    // Any thread: the object of any entry.
    Object* FindProducedObject(int32_t instanceID) override;
    // Reading thread: live, produced, or produced now (empty, read before the
    // load ends); null when the id's file cannot provide it.
    Object* FindOrProduceObjectThreaded(int32_t instanceID) override;

    void LockActivation() { m_ActivationLock.Lock(); }
    bool TryLockActivation() { return m_ActivationLock.TryLock(); }
    void UnlockActivation() { m_ActivationLock.Unlock(); }
    // Main thread, entered with the activation lock held; always releases it.
    // A read object is removed, registered, then awoken (mode 3) without the
    // lock; null (nothing changed) when none is read under the id.
    Object* TakeAndAwakeThreadedObject(int32_t instanceID);
    // Loading thread: moves the listed entries' objects into `queue`.
    void QueueForActivation(const int32_t* instanceIDs, uint32_t count, ActivationQueue& queue);
    // Loading thread: the ids of every entry, class 0 first and in insertion
    // order within a class, onto the operation's queue; entries stay.
    void PostThreadedObjectsToOperation(ObjectIntegrationQueue& queue);
    // Main thread: registers and awakes every entry (read or not).
    void IntegrateThreadedObjects();
    // Main thread, store lock held: reads what is still unread and integrates,
    // until the map is empty.
    void IntegrateAllThreadedObjects();

    // Store lock held. Null (silently) when the file does not list the path
    // id; "Could not produce class with ID %d." when its class cannot be made.
    Object* ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int32_t instanceID,
                          ObjectCreationMode mode);
    // Store lock held. The entry of the id (its load-started byte set when
    // `loadStarted`), else a new one around a produced object; null when
    // nothing could be produced. Valid while the activation lock is held.
    ThreadedObjectEntry* ProduceAndQueue(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                         int32_t instanceID, bool loadStarted);
    // Store lock held: AwakeAfterLoadOnLoadingThread, then the entry is read.
    void MarkObjectRead(int32_t instanceID, const TypeTree* typeTree, bool converted);
    // Store lock held, the file's stream active: ReadSerializedObject with
    // the object's remapped references, the object named by the reference
    // lines while it reads.
    void ReadObjectOfActiveStream(SerializedFile& file, int64_t pathID, bool isPersistent, const TypeTree** storedTree,
                                  bool* convertedRead, Object& object);
    // Store lock held: reads every entry whose load has not started, until
    // none is left.
    void LoadRemainingProducedObjects();
    // Store lock held: sets to 0 every id that is in the activation map or
    // live in the id map.
    void FilterAlreadyLoaded(int32_t* instanceIDs, uint32_t count);
    uint32_t GetActivationMapBucketCount();
    uint32_t GetActivationMapSize();

private:
    typedef std::vector<std::pair<int32_t, int32_t>> FileIDMap;
    static void RecordFileID(FileIDMap& map, int32_t key, int32_t value);
    static bool LookUpFileID(const FileIDMap& map, int32_t key, int32_t& value);
    void RegisterExternalReferences(int32_t stream);
    void CloseStream(int32_t stream, bool dropDestroyed);
    const RuntimeTypeRecord* TypeOfIdentifier(const SerializedObjectIdentifier& identifier);
    // The open file of the identifier's stream when it lists the path id and
    // has not destroyed it; else null. Store lock held.
    SerializedFile* FileHolding(const SerializedObjectIdentifier& identifier);
    // The same for an instance id, resolved through the Remapper.
    SerializedFile* FileHoldingInstanceID(int32_t instanceID, SerializedObjectIdentifier& identifier);
    // ProduceAndQueue's object, taken under the activation lock. A pass over
    // many ids names the one it comes to a few objects later in `aheadID`:
    // the activation map bucket of that id is fetched meanwhile (a hint).
    Object* ProduceAndQueueObject(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                  int32_t instanceID, bool loadStarted, int32_t aheadID = 0);
    // The instance id of a script reference of a file of `stream`.
    int32_t ScriptReferenceToInstanceID(int32_t stream, const ScriptTypeReference& script);

    OwnedMutex m_StoreLock;
    OwnedMutex m_ActivationLock;
    ActivationMap* m_ActivationMap;
    Mutex m_MemoryStreamLock;
    int32_t m_CacheBlockCount;
    std::map<CoreString, int32_t> m_PathToStream;
    std::vector<CoreString> m_PathNames;
    // A deque: entries handed out by reference stay put while registering
    // external references appends streams.
    std::deque<StreamEntry> m_Streams;
    std::vector<FileIDMap> m_LocalToGlobal;
    std::vector<FileIDMap> m_GlobalToLocal;
    std::vector<std::pair<CoreString, CoreString>> m_PathRemaps;
    std::set<CoreString> m_MemoryStreamPaths;
    // Paths ReportUnopenedFile has logged.
    std::set<CoreString> m_ReportedFiles;
    // References to an object an open file does not hold, logged once each:
    // (the referring stream, the target's stream and path id).
    std::set<std::pair<int32_t, std::pair<int32_t, int64_t>>> m_ReportedMissingReferences;
    Remapper m_Remapper;
    int32_t m_ActiveLoadingStream;
    // The object ReadObjectOfActiveStream reads (null between reads), and its
    // path id.
    const Object* m_ReadingObject = nullptr;
    int64_t m_ReadingPathID = 0;
    int32_t m_ActiveWritingStream;
};

// Makes the player's store and installs it (SetPersistentObjectStore);
// destroying uninstalls it first.
PlayerPersistentObjectStore* CreatePlayerPersistentObjectStore();
void DestroyPlayerPersistentObjectStore();
// Null while none exists.
PlayerPersistentObjectStore* GetPlayerPersistentObjectStore();
