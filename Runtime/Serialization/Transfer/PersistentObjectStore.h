#pragma once

// The persistent object store as the object model and the stream kinds see
// it: the owner of file-backed (positive) instance ids. It loads such objects
// on demand, forgets an id when its object is destroyed, answers whether an
// id's file can still provide the object, and converts object references
// between instance ids and (file id, path id) of the serialized file being
// read or written. Everything reaches it through GetPersistentObjectStore.
// Until a real store is installed the default store knows no id and no
// file: loads answer null (a whole file fails), forgetting does nothing,
// conversions give 0.
//
// Threading: SetPersistentObjectStore on the main thread while no other
// thread uses the store; the store's own operations follow the threading
// rules each one states.
//
// The interface lives in orvex_serialization, the lowest layer that needs it,
// because the binary kinds convert references through it; the real store
// (orvex_store) derives from it and is installed by
// CreatePlayerPersistentObjectStore. The
// default store's AssignInstanceIDToFileObject, LoadObjects, LoadFileObjects
// and GetPreloadAssetInstanceIDs resolve no file (LoadFileObjects reports
// failure). In the player store LoadObjects and LoadFileObjects are its
// object loading (PlayerPersistentObjectStore.h). Tests install a store of
// their own.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
struct RuntimeTypeRecord;

class PersistentObjectStore
{
public:
    PersistentObjectStore() = default;
    virtual ~PersistentObjectStore() = default;
    PersistentObjectStore(const PersistentObjectStore&) = delete;
    PersistentObjectStore& operator=(const PersistentObjectStore&) = delete;

    // Main thread. The object of a file-backed id, read from its file when it
    // is not live; null when the id is unknown or cannot be read.
    virtual Object* LoadObjectByInstanceID(int32_t instanceID);
    // With flag 1 the id's file is told that the object was destroyed and the
    // id's file association is removed; a live object loses its persistent bit.
    virtual void ForgetObject(int32_t instanceID, int32_t flag);
    // Any thread. An object produced for the id (read or not) and not yet
    // integrated, or null; never starts a load.
    virtual Object* FindProducedObject(int32_t instanceID);
    // Any thread. An object produced for the id whose read is complete and
    // which is not yet integrated, or null; never starts a load.
    virtual Object* FindThreadedObject(int32_t instanceID);
    // True when the id names an object that its file can still provide.
    virtual bool IsObjectAvailable(int32_t instanceID);

    // The instance id of (file id, path id) relative to the file being read;
    // 0 for path id 0, an unknown file id or no file being read.
    virtual int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID);
    // (file id, path id) of an instance id relative to the file being
    // written; (0, 0) when none is written or the id is not in it.
    virtual void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID);
    // Reading thread. The object registered or queued under the id, or one
    // produced empty to be read later; null when the id cannot be provided.
    virtual Object* FindOrProduceObjectThreaded(int32_t instanceID);

    // Main thread. The instance id of the object `localID` of the file at
    // `path`, registering the pair when new; 0 when the file cannot be
    // resolved.
    virtual int32_t AssignInstanceIDToFileObject(const char* path, int64_t localID);
    // Main thread. Reads every listed object that is not live or read yet
    // (awoken when something dereferences it or the file is integrated).
    virtual void LoadObjects(const int32_t* instanceIDs, uint32_t count);
    // Main thread. Loads and integrates every object of the file at `path`;
    // 0 on success, non-zero when the file cannot be opened.
    virtual int32_t LoadFileObjects(const char* path);
    // The instance ids of the assets the preload list (PreloadData) at
    // (`path`, `pathID`) names, appended to `out`; false when there is none.
    virtual bool GetPreloadAssetInstanceIDs(const char* path, int64_t pathID, dynamic_array<int32_t>& out);
    // The class of the object the store holds under the id, or null (the
    // default: the store records no classes).
    virtual const RuntimeTypeRecord* GetClassOfInstanceID(int32_t instanceID);
};

// Never null: the installed store or the default one.
PersistentObjectStore& GetPersistentObjectStore();
// Installs `store` (null: the default store) and returns the store installed
// before (null when that was the default).
PersistentObjectStore* SetPersistentObjectStore(PersistentObjectStore* store);
