#pragma once

// The persistent object store: the owner of file-backed (positive) instance
// ids. It loads such objects on demand, forgets an id when its object is
// destroyed and answers whether an id's file can still provide the object.
// The object model reaches it only through GetPersistentObjectStore. Until a
// real store is installed the default store knows no id: loads answer null,
// forgetting does nothing.
//
// Threading: SetPersistentObjectStore on the main thread while no other
// thread uses the store; the store's own operations follow the threading
// rules each one states.

#include <cstdint>

class Object;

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
    // Any thread. An object produced on the loading thread for the id and not
    // yet integrated, or null; never starts a load.
    virtual Object* FindProducedObject(int32_t instanceID);
    // True when the id names an object that its file can still provide.
    virtual bool IsObjectAvailable(int32_t instanceID);
};

// Never null: the installed store or the default one.
PersistentObjectStore& GetPersistentObjectStore();
// Installs `store` (null: the default store) and returns the store installed
// before (null when that was the default).
PersistentObjectStore* SetPersistentObjectStore(PersistentObjectStore* store);
