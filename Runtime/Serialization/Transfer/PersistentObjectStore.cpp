/*
 * Supplies the fallback behaviour of the store interface and the process-wide pointer through
 * which a real store takes its place. The base methods have bodies rather than being pure virtual,
 * so the base class itself can serve as the default store.
 */
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

#include <atomic>

namespace
{
PersistentObjectStore s_DefaultStore;
std::atomic<PersistentObjectStore*> s_InstalledStore{nullptr};
} // namespace

Object* PersistentObjectStore::LoadObjectByInstanceID(int32_t)
{
    return nullptr;
}

void PersistentObjectStore::ForgetObject(int32_t, int32_t) {}

Object* PersistentObjectStore::FindProducedObject(int32_t)
{
    return nullptr;
}

Object* PersistentObjectStore::FindThreadedObject(int32_t)
{
    return nullptr;
}

bool PersistentObjectStore::IsObjectAvailable(int32_t)
{
    return false;
}

int32_t PersistentObjectStore::LocalFileIDToInstanceID(int32_t, int64_t)
{
    return 0;
}

void PersistentObjectStore::InstanceIDToFileAndPathID(int32_t, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
}

Object* PersistentObjectStore::FindOrProduceObjectThreaded(int32_t)
{
    return nullptr;
}

int32_t PersistentObjectStore::AssignInstanceIDToFileObject(const char*, int64_t)
{
    return 0;
}

void PersistentObjectStore::LoadObjects(const int32_t*, uint32_t) {}

int32_t PersistentObjectStore::LoadFileObjects(const char*)
{
    // Non-zero means failure here, unlike the neighbouring id methods, where 0 means none.
    return 1;
}

bool PersistentObjectStore::GetPreloadAssetInstanceIDs(const char*, int64_t, dynamic_array<int32_t>&)
{
    return false;
}

const RuntimeTypeRecord* PersistentObjectStore::GetClassOfInstanceID(int32_t)
{
    return nullptr;
}

PersistentObjectStore& GetPersistentObjectStore()
{
    // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
    // sees the store's construction.
    PersistentObjectStore* store = s_InstalledStore.load(std::memory_order_acquire);
    return store != nullptr ? *store : s_DefaultStore;
}

PersistentObjectStore* SetPersistentObjectStore(PersistentObjectStore* store)
{
    // Nothing is deleted here, and passing the result back later restores the former state, null
    // included.
    return s_InstalledStore.exchange(store, std::memory_order_acq_rel);
}
