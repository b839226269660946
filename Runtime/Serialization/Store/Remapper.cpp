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

// Ids handed out are positive: -1 and -2 are free for the map's markers.
struct IDMap : google::dense_hash_map<int32_t, SerializedObjectIdentifier, JenkinsIntegerHash, std::equal_to<int32_t>,
                                      LabelledAllocator<std::pair<const int32_t, SerializedObjectIdentifier>,
                                                        kMemSerialization>>
{
    IDMap()
    {
        set_empty_key(-1);
        set_deleted_key(-2);
    }
};

const int64_t kEmptyPathID = INT64_MIN;
const int64_t kDeletedPathID = INT64_MIN + 1;

// One stream's path ids. The two path ids the hash map keeps as markers live
// in a small side map.
struct PathMap
{
    google::dense_hash_map<int64_t, int32_t, PathIDHash, std::equal_to<int64_t>,
                           LabelledAllocator<std::pair<const int64_t, int32_t>, kMemSerialization>>
        ids;
    std::map<int64_t, int32_t> markers;

    PathMap()
    {
        ids.set_empty_key(kEmptyPathID);
        ids.set_deleted_key(kDeletedPathID);
    }
    static bool IsMarker(int64_t pathID) { return pathID == kEmptyPathID || pathID == kDeletedPathID; }
    // The id slot of the path id, 0 when it was not there.
    int32_t& Insert(int64_t pathID) { return IsMarker(pathID) ? markers[pathID] : ids[pathID]; }
    void Erase(int64_t pathID)
    {
        if (IsMarker(pathID))
            markers.erase(pathID);
        else
            ids.erase(pathID);
    }
    template<class F>
    void ForEach(F&& f) const
    {
        for (const auto& entry : markers)
            f(entry.first, entry.second);
        for (const auto& entry : ids)
            f(entry.first, entry.second);
    }
};
} // namespace

struct Remapper::Maps
{
    IDMap idToIdentifier;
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
    m_Maps->idToIdentifier[m_Highest] = identifier;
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
    auto found = instanceID > 0 ? m_Maps->idToIdentifier.find(instanceID) : m_Maps->idToIdentifier.end();
    if (found == m_Maps->idToIdentifier.end())
    {
        identifier = SerializedObjectIdentifier();
        return false;
    }
    identifier = found->second;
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
    auto found = m_Maps->idToIdentifier.find(instanceID);
    if (found == m_Maps->idToIdentifier.end())
        return;
    if (PathMap* map = m_Maps->Stream(found->second.serializedFileIndex))
        map->Erase(found->second.pathID);
    m_Maps->idToIdentifier.erase(found);
}

void Remapper::RemoveFile(int32_t stream, dynamic_array<int32_t>& removed)
{
    const PathMap* map = m_Maps->Stream(stream);
    if (map == nullptr)
        return;
    // In identifier (path id) order, as callers report them.
    dynamic_array<std::pair<int64_t, int32_t>> entries(kMemTempAlloc);
    entries.reserve(uint32_t(map->ids.size() + map->markers.size()));
    map->ForEach([&](int64_t pathID, int32_t id) { entries.push_back(std::make_pair(pathID, id)); });
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries)
    {
        m_Maps->idToIdentifier.erase(entry.second);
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

void Remapper::Reserve(int32_t stream, uint32_t count)
{
    if (stream < 0 || count == 0)
        return;
    m_Maps->idToIdentifier.resize(m_Maps->idToIdentifier.size() + count);
    PathMap& map = m_Maps->MakeStream(stream);
    map.ids.resize(map.ids.size() + count);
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
    IDMap empty;
    m_Maps->idToIdentifier.swap(empty);
    EndRange();
}
