/*
 * Turns property texts into integer identifiers and back through one map reached by an atomic
 * pointer. While that pointer is null, Init parks the property and its text in a fixed static
 * array; StaticInitialize publishes the map and runs Init again on the parked entries. Afterwards
 * a lookup first tries the map under the shared lock, and a miss asks the built-in lookup and then
 * inserts under the exclusive lock. StaticDestroy takes the pointer back and frees the copied
 * texts.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Internal/ShaderTextMap.h"

namespace
{
constexpr const char* kNoName = "<noninit>";

// Both pointers are borrowed: the property must stay at its address, and the text must stay alive,
// until the replay.
struct PendingName
{
    FastPropertyName* property;
    const char* text;
};

// Zero-filled static storage: usable by static initializers of any file.
struct PendingNameList
{
    PendingName entries[kMaxPendingShaderPropertyNames];
    uint32_t count;
};
PendingNameList s_Pending;

// The keys of idByText own the copied texts; `texts` points to the same allocations, so they are
// freed through the map alone. A built-in name has a key here but no entry in `texts`.
struct PropertyNameMaps
{
    // Every interned text (ordinary and built-in) -> its identifier.
    ShaderTextMap idByText;
    // Ordinary identifier -> the copied text.
    dynamic_array<char*> texts{kMemShader};
};

std::atomic<PropertyNameMaps*> s_Maps{nullptr};
BuiltinShaderPropertyLookup s_BuiltinLookup = &LookupBuiltinShaderPropertyName;
// Constant-initialised: usable from static initializers.
ReadWriteSpinLock s_Lock;

void QueuePending(FastPropertyName* property, const char* text)
{
    if (s_Pending.count >= kMaxPendingShaderPropertyNames)
    {
        // A name that can never be given its identifier would silently
        // alias property -1 in every shader; the program cannot run so.
        std::fprintf(stderr, "Too many shader property names before start-up (at most %u): %s\n",
                     unsigned(kMaxPendingShaderPropertyNames), text);
        std::fflush(stderr);
        // _Exit runs no static destructors or atexit handlers and need not flush streams, hence
        // the fflush before it.
        std::_Exit(-1);
    }
    s_Pending.entries[s_Pending.count].property = property;
    s_Pending.entries[s_Pending.count].text = text;
    ++s_Pending.count;
}

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ORVEX_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Inserts a text not found under the shared lock; `builtin` is its tagged
// identifier or -1 for an ordinary name.
int32_t Insert(PropertyNameMaps& maps, const char* text, int32_t builtin)
{
    // Copied before the lock is taken, so no other thread spins while this one allocates.
    char* copy = CopyText(text);
    ReadWriteSpinLock::ExclusiveLock lock(s_Lock);
    // Searched again because another thread may have inserted the same text after the caller
    // released its shared lock. The loser frees its copy and returns the winner's identifier.
    auto found = maps.idByText.find(text);
    if (found != maps.idByText.end())
    {
        ORVEX_FREE(kMemShader, copy);
        return found->second;
    }
    int32_t id = builtin;
    if (id == -1)
    {
        // The size before the push is the new entry's position: with 7 texts stored, the next
        // ordinary name gets 7 and lands in texts[7].
        id = static_cast<int32_t>(maps.texts.size());
        maps.texts.push_back(copy);
    }
    // The key must be the copy, since the caller's text may not outlive the call.
    maps.idByText.emplace(copy, id);
    return id;
}

void InitializeShaderPropertyNamesCallback(void*)
{
    FastPropertyName::StaticInitialize();
}

void CleanupShaderPropertyNamesCallback(void*)
{
    FastPropertyName::StaticDestroy();
}

StaticRegistration s_ShaderPropertyNamesRegistration("ShaderPropertyNames", InitializeShaderPropertyNamesCallback,
                                                     CleanupShaderPropertyNamesCallback, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    PropertyNameMaps* maps = s_Maps.load(std::memory_order_acquire);
    if (maps == nullptr)
    {
        // The index is left as it was until the replay; "<noninit>" is queued like other texts and
        // resolved to -1 then.
        QueuePending(this, name);
        return;
    }
    if (std::strcmp(name, kNoName) == 0)
    {
        index = -1;
        return;
    }
    {
        // The inner block releases the shared lock before Insert asks for the exclusive one, which
        // could otherwise never be granted.
        ReadWriteSpinLock::SharedLock lock(s_Lock);
        auto found = maps->idByText.find(name);
        if (found != maps->idByText.end())
        {
            index = found->second;
            return;
        }
    }
    const int32_t builtin = s_BuiltinLookup != nullptr ? s_BuiltinLookup(name) : -1;
    index = Insert(*maps, name, builtin);
}

const char* FastPropertyName::GetName() const
{
    // Must precede the tag switch: -1 has all bits set and would pass for a texture with table
    // index 0x3FFFFFFF.
    if (index == -1)
        return kNoName;
    const int32_t tableIndex = BuiltinPropertyIndex(index);
    switch (static_cast<uint32_t>(index) & kShaderPropertyTagMask)
    {
    case kShaderPropertyMatrixTag:
        return BuiltinMatrixParamName(tableIndex);
    case kShaderPropertyTextureTag:
        return BuiltinTextureParamName(tableIndex);
    case kShaderPropertyVectorTag:
        return BuiltinVectorParamName(tableIndex);
    default:
        break;
    }
    PropertyNameMaps* maps = s_Maps.load(std::memory_order_acquire);
    if (maps == nullptr)
        return kNoName;
    ReadWriteSpinLock::SharedLock lock(s_Lock);
    // The returned pointer outlives the lock: growth of the list moves the pointers, not the
    // texts, which stay until StaticDestroy.
    if (static_cast<uint32_t>(index) < maps->texts.size())
        return maps->texts[static_cast<uint32_t>(index)];
    return kNoName;
}

uint32_t FastPropertyName::Hash28(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Begin(), text, std::strlen(text))) & 0x0FFFFFFFu;
}

void FastPropertyName::InitBy28BitHash(uint32_t hash)
{
    index = -1;
    hash &= 0x0FFFFFFFu;
    PropertyNameMaps* maps = s_Maps.load(std::memory_order_acquire);
    if (maps == nullptr)
        return;
    ReadWriteSpinLock::SharedLock lock(s_Lock);
    // The last match in the texts' byte order (strcmp compares unsigned
    // bytes) wins.
    const char* last = nullptr;
    // Hashes each interned text on every call, so the cost grows with the map.
    for (const auto& entry : maps->idByText)
    {
        if (Hash28(entry.first) == hash && (last == nullptr || std::strcmp(entry.first, last) > 0))
        {
            last = entry.first;
            index = entry.second;
        }
    }
}

void FastPropertyName::StaticInitialize()
{
    if (s_Maps.load(std::memory_order_acquire) != nullptr)
        return;
    PropertyNameMaps* maps = ORVEX_NEW(PropertyNameMaps, kMemShader);
    // Inserted directly, without the built-in lookup and before other threads can see the map, so
    // "" takes identifier 0.
    Insert(*maps, "", -1);
    // Published before the replay; with the pointer still null, Init would append the entries to
    // the pending list again.
    s_Maps.store(maps, std::memory_order_release);
    for (uint32_t i = 0; i < s_Pending.count; ++i)
        s_Pending.entries[i].property->Init(s_Pending.entries[i].text);
    s_Pending.count = 0;
}

void FastPropertyName::StaticDestroy()
{
    // The exchange hands the map to one caller; a repeated call gets null and returns.
    PropertyNameMaps* maps = s_Maps.exchange(nullptr, std::memory_order_acq_rel);
    if (maps == nullptr)
        return;
    for (auto& entry : maps->idByText)
        ORVEX_FREE(kMemShader, const_cast<char*>(entry.first));
    ORVEX_DELETE(maps, kMemShader);
}

bool HasShaderPropertyNameMap()
{
    return s_Maps.load(std::memory_order_acquire) != nullptr;
}

uint32_t GetPendingShaderPropertyNameCount()
{
    return s_Pending.count;
}

void SetBuiltinShaderPropertyLookup(BuiltinShaderPropertyLookup lookup)
{
    // Affects texts interned from now on; those already in the map keep their identifiers.
    s_BuiltinLookup = lookup;
}

int32_t LookupBuiltinShaderPropertyName(const char* name)
{
    // The tables are asked in the order vector, matrix, texture, and the first hit decides the
    // tag: vector index 3 gives 0x40000003.
    int32_t index = -1;
    if (FindBuiltinVectorParam(name, index))
        return static_cast<int32_t>(kShaderPropertyVectorTag | static_cast<uint32_t>(index));
    if (FindBuiltinMatrixParam(name, index))
        return static_cast<int32_t>(kShaderPropertyMatrixTag | static_cast<uint32_t>(index));
    if (FindBuiltinTextureParam(name, index))
        return static_cast<int32_t>(kShaderPropertyTextureTag | static_cast<uint32_t>(index));
    return -1;
}

int32_t InternShaderPropertyName(const char* name)
{
    if (name == nullptr)
        return -1;
    // Init would queue the address of the local `property` here, which is gone by the time of the
    // replay.
    if (!HasShaderPropertyNameMap())
        return s_BuiltinLookup != nullptr ? s_BuiltinLookup(name) : -1;
    FastPropertyName property;
    property.Init(name);
    return property.index;
}
