#pragma once

// The instance ids of objects that live in serialized files, and the way
// back. Ids are positive even numbers handed out in increasing order from 2
// and never reused, so they never meet the negative ids of objects made at
// run time. An id exists as soon as something refers to the object; the
// object may be produced much later, or never.
//
// A file pass may reserve a contiguous range for one stream: while it is
// active, ids of that stream are range start + 2 x path id and no map entry
// is made (the range shadows the maps for that stream). A range is reserved
// only when its arithmetic stays inside int32: path ids must fit in 31 bits
// and the range end must not pass INT32_MAX.
//
// Both directions are tables of kMemSerialization: id -> identifier in pages
// of neighbouring ids, and per stream path id -> id, in pages for the path ids
// files number their objects with and a hash map for the others. No caller
// sees their order: RemoveFile sorts what it removes into identifier order.
//
// Threading: no lock of its own; the store calls it under the store lock.
// GetLoadedInstanceIDsOfFile holds the object-creation lock while it asks the
// id map.

#include <cstdint>
#include <set>

#include "Runtime/Core/Utilities/DynamicArray.h"

struct SerializedObjectIdentifier
{
    // The store's stream index; -1 none.
    int32_t serializedFileIndex = -1;
    int64_t pathID = 0;

    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return pathID < other.pathID;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && pathID == other.pathID;
    }
};

class Remapper
{
public:
    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 for stream -1. While a range is active its path ids 0..largest take
    // their range ids; every other identifier is mapped.
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    // False (and (-1, 0)) for an unknown id.
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& identifier) const;
    bool IsKnown(int32_t instanceID) const;
    // The id is never handed out again.
    void RemoveInstanceID(int32_t instanceID);
    // Removes every mapping of the stream; their ids in identifier order.
    void RemoveFile(int32_t stream, dynamic_array<int32_t>& removed);
    // The ids of the stream whose objects are live in the id map.
    void GetLoadedInstanceIDsOfFile(int32_t stream, std::set<int32_t>& out) const;

    // Makes room for the stream's `count` path ids, so that a pass which maps
    // a whole file grows its maps once.
    void Reserve(int32_t stream, const int64_t* pathIDs, uint32_t count);
    // A range for the stream's path ids 0..largestPathID; false (nothing
    // reserved) when its arithmetic would leave int32.
    bool ReserveRange(int32_t stream, int64_t largestPathID);
    void EndRange();
    bool HasActiveRange() const { return m_RangeStream != -1; }
    int32_t GetHighestInstanceID() const { return m_Highest; }
    void Clear();

private:
    struct Maps;

    Maps* m_Maps;
    int32_t m_Highest;
    int32_t m_RangeStart;
    int32_t m_RangeEnd;
    int32_t m_RangeStream;
};
