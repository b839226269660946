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
// Locks, always in this order: the store lock (recursive; every operation
// that touches streams, paths or ids takes it), the memory-stream lock (the
// set of paths loaded from memory). Id-map lookups take the object-creation
// lock inside them.
//
// The loading members of the interface (LoadObjectByInstanceID and the
// loading-thread ones) belong to object loading and keep the base's answers
// here.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/Remapper.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

struct RuntimeTypeRecord;

struct StreamEntry
{
    SerializedFile* file = nullptr;
    // Path ids whose objects were destroyed: never produced from this file
    // again. Null until the first.
    dynamic_array<int64_t>* destroyedPathIDs = nullptr;
    // Of the last open attempt: kSerializedFileOpened (also when no file
    // exists), kSerializedFileTooNew or kSerializedFileInvalid.
    int32_t openError = kSerializedFileOpened;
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
    // The first mapping of a path stays; an empty target removes it.
    void SetPathRemap(const char* from, const char* to);
    CoreString RemapPath(const char* path);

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

private:
    typedef std::vector<std::pair<int32_t, int32_t>> FileIDMap;
    static void RecordFileID(FileIDMap& map, int32_t key, int32_t value);
    static bool LookUpFileID(const FileIDMap& map, int32_t key, int32_t& value);
    void RegisterExternalReferences(int32_t stream);
    bool MayOpenDownloadedReference(const CoreString& path) const;
    void CloseStream(int32_t stream, bool dropDestroyed);
    const RuntimeTypeRecord* TypeOfIdentifier(const SerializedObjectIdentifier& identifier);

    Mutex m_StoreLock;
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
    Remapper m_Remapper;
    int32_t m_ActiveLoadingStream;
    int32_t m_ActiveWritingStream;
};

// Makes the player's store and installs it (SetPersistentObjectStore);
// destroying uninstalls it first.
PlayerPersistentObjectStore* CreatePlayerPersistentObjectStore();
void DestroyPlayerPersistentObjectStore();
// Null while none exists.
PlayerPersistentObjectStore* GetPlayerPersistentObjectStore();
