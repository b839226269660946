/*
 * Builds and hands out, for each script class, the transfer command lists that serialization
 * replays. A transfer finds or makes the class's record, then asks it for the list of a key. The
 * first such request builds the whole table, fixed keys first and registered builders after, and
 * publishes it atomically. From then on lookups only read it, so no lock is taken. The builder
 * table is shared by all classes and is read while a cache is built, so a builder has to be
 * registered before the first transfer of a class that needs its keys.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"

#include <algorithm>
#include <functional>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"

namespace
{
// The extra builders, kept sorted by address (no heap: the set may outlive
// the memory manager).
constexpr int kMaxCacheBuilders = 8;
ScriptTransferCacheBuilder s_CacheBuilders[kMaxCacheBuilders] = {};
int s_CacheBuilderCount = 0;

// std::less gives a total order even for unrelated pointers, which the built-in < does not
// promise; the sorted insert relies on it.
bool BuilderBefore(ScriptTransferCacheBuilder a, ScriptTransferCacheBuilder b)
{
    return std::less<const void*>()(reinterpret_cast<const void*>(a), reinterpret_cast<const void*>(b));
}

void DestroyCommandCache(ScriptTransferCommandCache* cache)
{
    ORVEX_DELETE(cache, kMemMono);
}

// Works on a cache no other thread can see yet, so slotsInUse needs no synchronization. The five
// fixed keys leave four of the nine slots to the builders.
ScriptTransferCommandCache* BuildScriptTransferCommandCache(MonoClass* klass, bool& depthWarned)
{
    ScriptTransferCommandCache* cache = ORVEX_NEW(ScriptTransferCommandCache, kMemMono);
    for (ScriptTransferKey key :
         {ScriptTransferKey(kScriptTransferRead), ScriptTransferKey(kScriptTransferWrite),
          ScriptTransferKey(kScriptTransferTypeTree), ScriptTransferKey(kScriptTransferKeyRemapReferences),
          ScriptTransferKey(kScriptTransferMatchingRead)})
        AddScriptTransferCommandsToCache(key, klass, *cache, depthWarned);
    for (int i = 0; i < s_CacheBuilderCount; ++i)
        s_CacheBuilders[i](klass, *cache, depthWarned);
    return cache;
}

void DestroySerializationInfoOfCache(void* info)
{
    DestroyScriptSerializationInfo(static_cast<ScriptSerializationInfo*>(info));
}
} // namespace

ScriptSerializationInfo* CreateScriptSerializationInfo(MonoClass* klass)
{
    ScriptSerializationInfo* info = ORVEX_NEW(ScriptSerializationInfo, kMemMono);
    info->klass = klass;
    return info;
}

void DestroyScriptSerializationInfo(ScriptSerializationInfo* info)
{
    if (info == nullptr)
        return;
    // The pointer is swapped out before the record goes, so the cache is taken from it once.
    DestroyCommandCache(info->commandCache.exchange(nullptr, std::memory_order_acq_rel));
    ORVEX_DELETE(info, kMemMono);
}

// Several threads may get past the first test and each make a record. The publication picks one,
// and each caller returns the installed one.
ScriptSerializationInfo* GetScriptSerializationInfo(MonoScriptCache& cache)
{
    if (void* held = cache.GetSerializationInfo())
        return static_cast<ScriptSerializationInfo*>(held);
    if (cache.scriptClass == nullptr)
        return nullptr;
    ScriptSerializationInfo* made = CreateScriptSerializationInfo(cache.scriptClass);
    void* installed = cache.PublishSerializationInfo(made);
    if (installed != made)
        DestroyScriptSerializationInfo(made);
    return static_cast<ScriptSerializationInfo*>(installed);
}

ScriptSerializationInfo* FindScriptSerializationInfo(MonoClass* klass)
{
    // A null class skips the manager lookup altogether; the map is keyed by the class pointer's
    // numeric value.
    MonoManager* manager = klass != nullptr ? GetMonoManagerPtr() : nullptr;
    MonoScriptCache* cache =
        manager != nullptr ? manager->FindScriptCache(reinterpret_cast<uintptr_t>(klass)) : nullptr;
    return cache != nullptr ? GetScriptSerializationInfo(*cache) : nullptr;
}

void InstallScriptSerializationInfoDestroy()
{
    MonoScriptCache::SetSerializationInfoDestroy(&DestroySerializationInfoOfCache);
}

bool AddScriptTransferCommandsToCache(ScriptTransferKey key, MonoClass* klass, ScriptTransferCommandCache& cache,
                                      bool& depthWarned)
{
    if (cache.slotsInUse >= ScriptTransferCommandCache::kSlotCount)
        return false;
    // A key is stored once, so a builder that asks for a fixed key changes nothing.
    for (int i = 0; i < cache.slotsInUse; ++i)
        if (cache.slots[i].key == key)
            return false;
    ScriptTransferCommandCache::Slot& slot = cache.slots[cache.slotsInUse];
    slot.key = key;
    slot.commands.clear();
    slot.commands.set_label(kMemDynamicArray);
    BuildScriptTransferCommands(klass, key, slot.commands, depthWarned);
    // Counted only after the list is built, because lookups and the duplicate test trust every
    // slot below slotsInUse.
    ++cache.slotsInUse;
    return true;
}

// The returned list lies inside the record's cache, so it lives as long as the record and must not
// be kept past it.
const ScriptTransferCommandList* GetScriptTransferCommands(ScriptSerializationInfo* info, ScriptTransferKey key,
                                                           bool& depthWarned)
{
    if (info == nullptr)
        return nullptr;
    ScriptTransferCommandCache* cache = info->commandCache.load(std::memory_order_acquire);
    // The body runs at most once: the strong exchange fails only when the pointer is already
    // non-null, and both branches then set cache.
    while (cache == nullptr)
    {
        ScriptTransferCommandCache* built = BuildScriptTransferCommandCache(info->klass, depthWarned);
        ScriptTransferCommandCache* expected = nullptr;
        if (info->commandCache.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                                       std::memory_order_acquire))
            cache = built;
        else
        {
            // Another thread published first: use its cache.
            DestroyCommandCache(built);
            // The failed exchange wrote the winner's pointer into expected, with acquire order, so
            // its finished lists can be read here.
            cache = expected;
        }
    }
    for (int i = 0; i < cache->slotsInUse; ++i)
        if (cache->slots[i].key == key)
            return &cache->slots[i].commands;
    return nullptr;
}

void RegisterScriptTransferCacheBuilder(ScriptTransferCacheBuilder builder)
{
    ScriptTransferCacheBuilder* end = s_CacheBuilders + s_CacheBuilderCount;
    ScriptTransferCacheBuilder* at = std::lower_bound(s_CacheBuilders, end, builder, BuilderBefore);
    if (builder == nullptr || (at != end && *at == builder))
        return;
    // Comes after the duplicate test, so registering a held builder again is no error even when
    // the table is full.
    ORVEX_ERROR_RETURN_VOID(s_CacheBuilderCount < kMaxCacheBuilders, "Too many script transfer cache builders");
    // Shifts the tail up from its far end because the ranges overlap. With builders at 0x10 and
    // 0x30, adding 0x20 moves 0x30 to index 2 and stores at index 1.
    std::copy_backward(at, end, end + 1);
    *at = builder;
    ++s_CacheBuilderCount;
}

void UnregisterScriptTransferCacheBuilder(ScriptTransferCacheBuilder builder)
{
    ScriptTransferCacheBuilder* end = s_CacheBuilders + s_CacheBuilderCount;
    ScriptTransferCacheBuilder* at = std::find(s_CacheBuilders, end, builder);
    if (at == end)
        return;
    std::copy(at + 1, end, at);
    // Closing the gap leaves a stale copy in the last used entry; it is cleared as the count
    // drops.
    s_CacheBuilders[--s_CacheBuilderCount] = nullptr;
}
