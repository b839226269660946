// The internal calls of OrvexEngine.Caching (the core group of the same
// name): the download cache's current cache (CachingManager.h) as scripts
// see it. Main thread; the cache locks itself.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/PlayerLoop/CachingManager.h"

namespace
{
// The managed CacheIndex: name, bytes used, expiry time.
struct ManagedCacheIndex
{
    // This record is written raw into the elements of the managed array, so field order and widths
    // must match the managed CacheIndex. With 8-byte pointers it takes 16 bytes: name at 0,
    // bytesUsed at 8, expires at 12.
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};

// The reference is looked up for each call and not kept, so a change of the current cache takes
// effect with the next property read or write.
Cache& Current()
{
    return GetCachingManager().GetCurrentCache();
}

bool CleanCache()
{
    return GetCachingManager().CleanCache();
}

bool CleanNamedCache(MonoString* name)
{
    Bindings::StringArgument text(name);
    // StringArgument turns null into an empty text, so null has to be asked for separately. A null
    // name answers false and the manager is not called.
    return !text.IsNull() && GetCachingManager().CleanNamedCache(text.c_str());
}

bool IsVersionCached(MonoString* url, const Hash128* hash)
{
    // A null url is not refused here; it goes to the manager as the empty string. The hash comes
    // by address and is copied before the call.
    Bindings::StringArgument text(url);
    return GetCachingManager().IsVersionCached(text.c_str(), Bindings::ReadStruct(hash));
}

bool MarkAsUsed(MonoString* url, const Hash128* hash)
{
    Bindings::StringArgument text(url);
    return GetCachingManager().MarkAsUsed(text.c_str(), Bindings::ReadStruct(hash));
}

// Builds a new array with one element per cache, in the order of the manager's list. It answers
// null when the managed class is not found or the array cannot be made.
MonoArray* GetIndex()
{
    MonoClass* element = Scripting::FindEngineClass("CacheIndex");
    if (element == nullptr)
        return nullptr;
    const dynamic_array<Cache*>& caches = GetCachingManager().GetCacheList();
    MonoArray* array = Scripting::NewArray(element, caches.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < caches.size(); ++i)
    {
        Cache& cache = *caches[i];
        // The collector does not move objects: the element may hold the
        // string's address as it is.
        const ManagedCacheIndex entry{Bindings::NewString(cache.GetName()), static_cast<int32_t>(cache.GetBytesUsed()),
                                      static_cast<int32_t>(cache.GetExpiresAt())};
        // The stride passed here must be the size of the record written: with 16-byte records
        // element 2 starts at byte 32 of the array's data.
        Bindings::WriteStruct(entry, reinterpret_cast<ManagedCacheIndex*>(Scripting::GetArrayElementPtr(
                                         array, i, static_cast<int>(sizeof(ManagedCacheIndex)))));
    }
    return array;
}

// Registered under two names, get_spaceFree and get_spaceAvailable, so a change here changes both
// properties. GetSpaceUsed serves get_spaceOccupied and get_spaceUsed in the same way.
int64_t GetSpaceFree()
{
    return static_cast<int64_t>(Current().GetSpaceFree());
}

int64_t GetSpaceUsed()
{
    return static_cast<int64_t>(Current().GetBytesUsed());
}

int64_t GetMaximumAvailableDiskSpace()
{
    return static_cast<int64_t>(Current().GetMaximumBytes());
}

void SetMaximumAvailableDiskSpace(int64_t bytes)
{
    // A negative limit becomes 0 before the conversion to unsigned; -1 converted directly would be
    // 18446744073709551615, which is practically no limit.
    Current().SetMaximumBytes(bytes < 0 ? 0 : static_cast<uint64_t>(bytes));
}

int32_t GetExpirationDelay()
{
    return Current().GetExpirationDelay();
}

void SetExpirationDelay(int32_t seconds)
{
    Current().SetExpirationDelay(seconds);
}

bool GetEnabled()
{
    return GetCachingManager().IsEnabled();
}

void SetEnabled(bool enabled)
{
    GetCachingManager().SetEnabled(enabled);
}

bool GetCompressionEnabled()
{
    return GetCachingManager().IsCompressionEnabled();
}

void SetCompressionEnabled(bool enabled)
{
    GetCachingManager().SetCompressionEnabled(enabled);
}

bool GetReady()
{
    return Current().IsReady();
}

// Entry k here belongs to entry k of kCachingCallFunctions, and a null entry ends both tables. A
// new call needs its name and its function at the same position.
const char* const kCachingCallNames[] = {
    "OrvexEngine.Caching::CleanCache",
    "OrvexEngine.Caching::CleanNamedCache",
    "OrvexEngine.Caching::INTERNAL_CALL_IsVersionCached",
    "OrvexEngine.Caching::INTERNAL_CALL_MarkAsUsed",
    "OrvexEngine.Caching::get_index",
    "OrvexEngine.Caching::get_spaceFree",
    "OrvexEngine.Caching::get_spaceAvailable",
    "OrvexEngine.Caching::get_spaceOccupied",
    "OrvexEngine.Caching::get_spaceUsed",
    "OrvexEngine.Caching::get_maximumAvailableDiskSpace",
    "OrvexEngine.Caching::set_maximumAvailableDiskSpace",
    "OrvexEngine.Caching::get_expirationDelay",
    "OrvexEngine.Caching::set_expirationDelay",
    "OrvexEngine.Caching::get_enabled",
    "OrvexEngine.Caching::set_enabled",
    "OrvexEngine.Caching::get_compressionEnabled",
    "OrvexEngine.Caching::set_compressionEnabled",
    "OrvexEngine.Caching::get_ready",
    nullptr,
};
const void* const kCachingCallFunctions[] = {
    reinterpret_cast<const void*>(&CleanCache),
    reinterpret_cast<const void*>(&CleanNamedCache),
    reinterpret_cast<const void*>(&IsVersionCached),
    reinterpret_cast<const void*>(&MarkAsUsed),
    reinterpret_cast<const void*>(&GetIndex),
    reinterpret_cast<const void*>(&GetSpaceFree),
    reinterpret_cast<const void*>(&GetSpaceFree),
    reinterpret_cast<const void*>(&GetSpaceUsed),
    reinterpret_cast<const void*>(&GetSpaceUsed),
    reinterpret_cast<const void*>(&GetMaximumAvailableDiskSpace),
    reinterpret_cast<const void*>(&SetMaximumAvailableDiskSpace),
    reinterpret_cast<const void*>(&GetExpirationDelay),
    reinterpret_cast<const void*>(&SetExpirationDelay),
    reinterpret_cast<const void*>(&GetEnabled),
    reinterpret_cast<const void*>(&SetEnabled),
    reinterpret_cast<const void*>(&GetCompressionEnabled),
    reinterpret_cast<const void*>(&SetCompressionEnabled),
    reinterpret_cast<const void*>(&GetReady),
    nullptr,
};
// Both tables hold pointers of one size, so equal sizes mean equal counts. Two entries in swapped
// order still compile, so the order has to be checked by eye.
static_assert(sizeof(kCachingCallNames) == sizeof(kCachingCallFunctions), "one function per name");

void RegisterCachingBindings()
{
    RegisterInternalCallTable(InternalCallTable{kCachingCallNames, kCachingCallFunctions});
}

// Constructed during static initialisation, it ties the group to the function above, which nothing
// else in this file calls.
const CoreInternalCallRegistration s_Caching(kCallsCaching, RegisterCachingBindings);
} // namespace
