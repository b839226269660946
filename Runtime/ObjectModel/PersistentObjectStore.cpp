#include "Runtime/ObjectModel/PersistentObjectStore.h"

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

bool PersistentObjectStore::IsObjectAvailable(int32_t)
{
    return false;
}

PersistentObjectStore& GetPersistentObjectStore()
{
    PersistentObjectStore* store = s_InstalledStore.load(std::memory_order_acquire);
    return store != nullptr ? *store : s_DefaultStore;
}

PersistentObjectStore* SetPersistentObjectStore(PersistentObjectStore* store)
{
    return s_InstalledStore.exchange(store, std::memory_order_acq_rel);
}
