#include "Runtime/Serialization/Store/Remapper.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"

namespace
{
// The 64-bit finaliser of MurmurHash3: path ids are often small and dense.
struct PathIDHash
{
    size_t operator()(int64_t key) const
    {
        uint64_t k = static_cast<uint64_t>(key);
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdull;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ull;
        k ^= k >> 33;
        return size_t(k);
    }
};

// Ids are handed out in increasing order, so the identifiers of neighbouring
// ids live side by side in pages of 256 ids: a file pass walks its pages in
// order instead of missing the cache on every id. A page goes when its last
// identifier does. Slots of stream -1 are empty (no identifier of stream -1
// is ever mapped).
struct IDPage
{
    static const int kBits = 8;
    static const uint32_t kSize = 1u << kBits;
    SerializedObjectIdentifier slots[kSize];
    uint32_t live = 0;
};

struct IDTable
{
    // Page number (id / 2 / 256) -> page.
    google::dense_hash_map<uint32_t, IDPage*, JenkinsIntegerHash, std::equal_to<uint32_t>,
                           LabelledAllocator<std::pair<const uint32_t, IDPage*>, kMemSerialization>>
        pages;
    // The page of the latest look-up.
    uint32_t lastNumber = UINT32_MAX;
    IDPage* lastPage = nullptr;

    IDTable()
    {
        pages.set_empty_key(UINT32_MAX);
        pages.set_deleted_key(UINT32_MAX - 1);
    }
    ~IDTable() { Clear(); }
    static uint32_t Number(int32_t id) { return (uint32_t(id) >> 1) >> IDPage::kBits; }
    static uint32_t Slot(int32_t id) { return (uint32_t(id) >> 1) & (IDPage::kSize - 1); }

    IDPage* Find(uint32_t number)
    {
        if (number == lastNumber)
            return lastPage;
        auto found = pages.find(number);
        if (found == pages.end())
            return nullptr;
        lastNumber = number;
        lastPage = found->second;
        return lastPage;
    }
    // Only even positive ids are handed out, and an id and the odd one after
    // it share a slot: an odd id (a caller's own, never mapped) must not find
    // its neighbour's identifier.
    static bool IsMappable(int32_t id) { return id > 0 && (id & 1) == 0; }
    // Null for ids never mapped (and for 0, negative and odd ids).
    const SerializedObjectIdentifier* Get(int32_t id)
    {
        if (!IsMappable(id))
            return nullptr;
        IDPage* page = Find(Number(id));
        if (page == nullptr)
            return nullptr;
        const SerializedObjectIdentifier& slot = page->slots[Slot(id)];
        return slot.serializedFileIndex != -1 ? &slot : nullptr;
    }
    void Set(int32_t id, const SerializedObjectIdentifier& identifier)
    {
        ORVEX_ASSERT(IsMappable(id), "mapped ids are even and positive");
        const uint32_t number = Number(id);
        IDPage* page = Find(number);
        if (page == nullptr)
        {
            page = ORVEX_NEW(IDPage, kMemSerialization);
            pages[number] = page;
            lastNumber = number;
            lastPage = page;
        }
        SerializedObjectIdentifier& slot = page->slots[Slot(id)];
        if (slot.serializedFileIndex == -1)
            ++page->live;
        slot = identifier;
    }
    void Erase(int32_t id)
    {
        if (!IsMappable(id))
            return;
        const uint32_t number = Number(id);
        IDPage* page = Find(number);
        if (page == nullptr)
            return;
        SerializedObjectIdentifier& slot = page->slots[Slot(id)];
        if (slot.serializedFileIndex == -1)
            return;
        slot = SerializedObjectIdentifier();
        if (--page->live != 0)
            return;
        pages.erase(number);
        ORVEX_DELETE(page, kMemSerialization);
        lastNumber = UINT32_MAX;
        lastPage = nullptr;
    }
    void Clear()
    {
        for (const auto& entry : pages)
            ORVEX_DELETE(entry.second, kMemSerialization);
        pages.clear();
        lastNumber = UINT32_MAX;
        lastPage = nullptr;
    }
};

const int64_t kEmptyPathID = INT64_MIN;
const int64_t kDeletedPathID = INT64_MIN + 1;

// The ids of 256 neighbouring path ids of one stream; 0 where none is mapped.
struct PathPage
{
    static const int kBits = 8;
    static const uint32_t kSize = 1u << kBits;
    int32_t ids[kSize] = {};
    uint32_t live = 0;
};

// One stream's path ids. Files number their objects from 1 upwards, so path
// ids below kPagedLimit live in pages found by a direct index (a walk through
// the file meets them in order); the others (large, scattered or negative
// path ids) in a hash map, whose two marker path ids live in a small side map.
struct PathMap
{
    static const int64_t kPagedLimit = int64_t(1) << 24;

    std::vector<PathPage*> pages;
    google::dense_hash_map<int64_t, int32_t, PathIDHash, std::equal_to<int64_t>,
                           LabelledAllocator<std::pair<const int64_t, int32_t>, kMemSerialization>>
        ids;
    std::map<int64_t, int32_t> markers;

    PathMap()
    {
        ids.set_empty_key(kEmptyPathID);
        ids.set_deleted_key(kDeletedPathID);
    }
    ~PathMap()
    {
        for (PathPage* page : pages)
            ORVEX_DELETE(page, kMemSerialization);
    }
    static bool IsPaged(int64_t pathID) { return pathID >= 0 && pathID < kPagedLimit; }
    static bool IsMarker(int64_t pathID) { return pathID == kEmptyPathID || pathID == kDeletedPathID; }
    // The id slot of the path id, 0 when it was not there; a slot left 0 is
    // taken back by Erase.
    int32_t& Insert(int64_t pathID)
    {
        if (!IsPaged(pathID))
            return IsMarker(pathID) ? markers[pathID] : ids[pathID];
        const size_t number = size_t(pathID >> PathPage::kBits);
        if (number >= pages.size())
            pages.resize(number + 1, nullptr);
        PathPage*& page = pages[number];
        if (page == nullptr)
            page = ORVEX_NEW(PathPage, kMemSerialization);
        return page->ids[size_t(pathID) & (PathPage::kSize - 1)];
    }
    // Counts an id just stored into the slot Insert gave.
    void Inserted(int64_t pathID)
    {
        if (IsPaged(pathID))
            ++pages[size_t(pathID >> PathPage::kBits)]->live;
    }
    void Erase(int64_t pathID)
    {
        if (!IsPaged(pathID))
        {
            if (IsMarker(pathID))
                markers.erase(pathID);
            else
                ids.erase(pathID);
            return;
        }
        const size_t number = size_t(pathID >> PathPage::kBits);
        PathPage* page = number < pages.size() ? pages[number] : nullptr;
        if (page == nullptr)
            return;
        int32_t& slot = page->ids[size_t(pathID) & (PathPage::kSize - 1)];
        if (slot != 0)
        {
            slot = 0;
            --page->live;
        }
        if (page->live == 0)
        {
            ORVEX_DELETE(page, kMemSerialization);
            pages[number] = nullptr;
        }
    }
    size_t Size() const
    {
        size_t count = ids.size() + markers.size();
        for (const PathPage* page : pages)
            count += page != nullptr ? page->live : 0;
        return count;
    }
    template<class F>
    void ForEach(F&& f) const
    {
        for (const auto& entry : markers)
            f(entry.first, entry.second);
        for (size_t number = 0; number < pages.size(); ++number)
        {
            const PathPage* page = pages[number];
            if (page == nullptr)
                continue;
            for (uint32_t slot = 0; slot < PathPage::kSize; ++slot)
                if (page->ids[slot] != 0)
                    f(int64_t(number << PathPage::kBits) + slot, page->ids[slot]);
        }
        for (const auto& entry : ids)
            f(entry.first, entry.second);
    }
};
} // namespace

struct Remapper::Maps
{
    IDTable idToIdentifier;
    // Indexed by stream; null where a stream has no mapping.
    std::vector<PathMap*> streams;

    ~Maps() { ClearStreams(); }
    PathMap* Stream(int32_t stream) const
    {
        return stream >= 0 && size_t(stream) < streams.size() ? streams[size_t(stream)] : nullptr;
    }
    PathMap& MakeStream(int32_t stream)
    {
        if (size_t(stream) >= streams.size())
            streams.resize(size_t(stream) + 1, nullptr);
        PathMap*& map = streams[size_t(stream)];
        if (map == nullptr)
            map = ORVEX_NEW(PathMap, kMemSerialization);
        return *map;
    }
    void DropStream(int32_t stream)
    {
        if (PathMap* map = Stream(stream))
        {
            ORVEX_DELETE(map, kMemSerialization);
            streams[size_t(stream)] = nullptr;
        }
    }
    void ClearStreams()
    {
        for (PathMap* map : streams)
            ORVEX_DELETE(map, kMemSerialization);
        streams.clear();
    }
};

Remapper::Remapper()
    : m_Maps(ORVEX_NEW(Maps, kMemSerialization)), m_Highest(0), m_RangeStart(0), m_RangeEnd(0), m_RangeStream(-1)
{
}

Remapper::~Remapper()
{
    ORVEX_DELETE(m_Maps, kMemSerialization);
}

int32_t Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    // Only the reserved path ids 0..largest: a reference to any other path id
    // of the file would leave the range (and int32) and meet later ids.
    if (m_RangeStream != -1 && identifier.serializedFileIndex == m_RangeStream && identifier.pathID >= 0 &&
        identifier.pathID <= int64_t(m_RangeEnd - m_RangeStart) / 2)
        return m_RangeStart + 2 * int32_t(identifier.pathID);
    if (identifier.serializedFileIndex < 0)
        return 0;
    PathMap& stream = m_Maps->MakeStream(identifier.serializedFileIndex);
    int32_t& id = stream.Insert(identifier.pathID);
    if (id != 0)
        return id;
    // Ids are never reused: once a range reserved up to the int32 limit (a
    // damaged file can state such path ids) spent them, there are no more.
    if (m_Highest > INT32_MAX - 2)
    {
        stream.Erase(identifier.pathID);
        ORVEX_ERROR("No instance ids are left for the object of path id %lld in file %d; it is not loaded.",
                    (long long)identifier.pathID, int(identifier.serializedFileIndex));
        return 0;
    }
    m_Highest += 2;
    id = m_Highest;
    stream.Inserted(identifier.pathID);
    m_Maps->idToIdentifier.Set(m_Highest, identifier);
    return m_Highest;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_RangeStream != -1 && instanceID >= m_RangeStart && instanceID <= m_RangeEnd)
    {
        identifier.serializedFileIndex = m_RangeStream;
        identifier.pathID = int64_t(instanceID - m_RangeStart) / 2;
        return true;
    }
    const SerializedObjectIdentifier* found = m_Maps->idToIdentifier.Get(instanceID);
    if (found == nullptr)
    {
        identifier = SerializedObjectIdentifier();
        return false;
    }
    identifier = *found;
    return true;
}

bool Remapper::IsKnown(int32_t instanceID) const
{
    SerializedObjectIdentifier ignored;
    return InstanceIDToSerializedObjectIdentifier(instanceID, ignored);
}

void Remapper::RemoveInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return;
    const SerializedObjectIdentifier* found = m_Maps->idToIdentifier.Get(instanceID);
    if (found == nullptr)
        return;
    if (PathMap* map = m_Maps->Stream(found->serializedFileIndex))
        map->Erase(found->pathID);
    m_Maps->idToIdentifier.Erase(instanceID);
}

void Remapper::RemoveFile(int32_t stream, dynamic_array<int32_t>& removed)
{
    const PathMap* map = m_Maps->Stream(stream);
    if (map == nullptr)
        return;
    // In identifier (path id) order, as callers report them.
    dynamic_array<std::pair<int64_t, int32_t>> entries(kMemTempAlloc);
    entries.reserve(uint32_t(map->Size()));
    map->ForEach([&](int64_t pathID, int32_t id) { entries.push_back(std::make_pair(pathID, id)); });
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries)
    {
        m_Maps->idToIdentifier.Erase(entry.second);
        removed.push_back(entry.second);
    }
    m_Maps->DropStream(stream);
}

void Remapper::GetLoadedInstanceIDsOfFile(int32_t stream, std::set<int32_t>& out) const
{
    const PathMap* map = m_Maps->Stream(stream);
    if (map == nullptr)
        return;
    // One hold of the (recursive) object-creation lock over the whole walk,
    // so the set is one consistent view of the id map.
    LockObjectCreation();
    map->ForEach(
        [&](int64_t, int32_t id)
        {
            if (FindObjectInInstanceIDMap(id) != nullptr)
                out.insert(id);
        });
    UnlockObjectCreation();
}

void Remapper::Reserve(int32_t stream, const int64_t* pathIDs, uint32_t count)
{
    if (stream < 0 || count == 0)
        return;
    // Ids and paged path ids take their pages as they come; the hash map of
    // the other path ids grows once, by as many as the pass brings.
    uint32_t hashed = 0;
    for (uint32_t i = 0; i < count; ++i)
        hashed += PathMap::IsPaged(pathIDs[i]) ? 0 : 1;
    PathMap& map = m_Maps->MakeStream(stream);
    if (hashed != 0)
        map.ids.resize(map.ids.size() + hashed);
}

bool Remapper::ReserveRange(int32_t stream, int64_t largestPathID)
{
    ORVEX_ASSERT(m_RangeStream == -1, "one range at a time");
    if (largestPathID < 0 || largestPathID > INT32_MAX)
        return false;
    const int64_t start = int64_t(m_Highest) + 2;
    const int64_t end = start + 2 * largestPathID;
    if (end > INT32_MAX)
        return false;
    m_RangeStart = int32_t(start);
    m_RangeEnd = int32_t(end);
    m_Highest = m_RangeEnd;
    m_RangeStream = stream;
    return true;
}

void Remapper::EndRange()
{
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_RangeStream = -1;
}

void Remapper::Clear()
{
    m_Maps->ClearStreams();
    m_Maps->idToIdentifier.Clear();
    EndRange();
}
