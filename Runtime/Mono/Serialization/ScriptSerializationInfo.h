#pragma once

// The serialization state of one script class: its command cache, a table
// of nine slots, each a key (ScriptFieldTransfer.h) and the command list
// built for it. The class's script cache (MonoScriptCache.h) owns one record,
// made on the first transfer that asks for it and published on the cache
// with one compare-and-swap, and destroys it with itself through the destroy
// hook installed here; tests make records directly.
//
// The cache is built on the first transfer that asks for it: the lists of
// keys 0x0001, 0x0003, 0x0006, 0x0107 and 0x0005, in that order, then the
// keys of every registered cache builder (the JSON serializer adds 9 and 8).
// The finished cache is published with one compare-and-swap on a null
// pointer; a thread that loses destroys its own copy and uses the winner's.
// A key past the ninth slot is refused (AddScriptTransferCommandsToCache
// returns false) and its transfers build their list per call.
//
// Threading: any thread attached to the scripting runtime; builders register
// on the main thread while scripts load.

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"

typedef struct _MonoClass MonoClass;
struct MonoScriptCache;

struct ScriptTransferCommandCache
{
    static constexpr int kSlotCount = 9;
    struct Slot
    {
        ScriptTransferKey key = 0;
        ScriptTransferCommandList commands;
    };
    int slotsInUse = 0;
    Slot slots[kSlotCount];
};

struct ScriptSerializationInfo
{
    MonoClass* klass = nullptr;
    std::atomic<ScriptTransferCommandCache*> commandCache{nullptr};
};

// A record for `klass` (no cache yet), and its destruction with its cache.
ScriptSerializationInfo* CreateScriptSerializationInfo(MonoClass* klass);
void DestroyScriptSerializationInfo(ScriptSerializationInfo* info);

// The record `cache` owns, made and published on first use (a thread that
// loses the publication destroys its own); null for a cache without class.
ScriptSerializationInfo* GetScriptSerializationInfo(MonoScriptCache& cache);
// The record of the script cache of `klass` in the script manager's map;
// null without manager or cache (the transfer then builds its list per call).
ScriptSerializationInfo* FindScriptSerializationInfo(MonoClass* klass);
// Points the script caches' destroy hook at DestroyScriptSerializationInfo.
void InstallScriptSerializationInfoDestroy();

// The cached list of `key`, building (and publishing) the cache on first
// use; null for a null record or a key the cache has no slot for.
// `depthWarned` carries the depth message's once-only flag across builds.
const ScriptTransferCommandList* GetScriptTransferCommands(ScriptSerializationInfo* info, ScriptTransferKey key,
                                                           bool& depthWarned);

// Builds the list of `key` for `klass` into the cache's next free slot;
// false (nothing stored) when the nine slots are in use or the key already
// has one.
bool AddScriptTransferCommandsToCache(ScriptTransferKey key, MonoClass* klass, ScriptTransferCommandCache& cache,
                                      bool& depthWarned);

// Extra builders run, in address order, after the fixed keys of every cache
// built from then on. Registering one twice keeps one.
typedef void (*ScriptTransferCacheBuilder)(MonoClass* klass, ScriptTransferCommandCache& cache, bool& depthWarned);
void RegisterScriptTransferCacheBuilder(ScriptTransferCacheBuilder builder);
void UnregisterScriptTransferCacheBuilder(ScriptTransferCacheBuilder builder);
