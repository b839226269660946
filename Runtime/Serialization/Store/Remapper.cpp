#include "Runtime/Serialization/Store/Remapper.h"

#include <cstdint>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
const size_t kPoolChunkSize = 0x4000;
}

RemapperNodePool::~RemapperNodePool()
{
    ORVEX_DELETE(m_Pool, kMemSerialization);
}

void* RemapperNodePool::Allocate(size_t size)
{
    // Map nodes are all one size: the first one sizes the pool.
    if (m_Pool == nullptr)
        m_Pool = ORVEX_NEW(PoolAllocator, kMemSerialization, kMemSerialization, false, "Remapper pool", size,
                           kPoolChunkSize, 16);
    if (size > m_Pool->GetBlockSize())
        return ORVEX_MALLOC(kMemSerialization, size);
    return m_Pool->AllocateBlock();
}

void RemapperNodePool::Deallocate(void* block, size_t size)
{
    if (m_Pool == nullptr || size > m_Pool->GetBlockSize())
        ORVEX_FREE(kMemSerialization, block);
    else
        m_Pool->Deallocate(block);
}

Remapper::Remapper()
    : m_IdentifierToID(IdentifierMap::key_compare(), IdentifierMap::allocator_type(&m_Pool)),
      m_IDToIdentifier(InstanceIDMap::key_compare(), InstanceIDMap::allocator_type(&m_Pool)), m_Highest(0),
      m_RangeStart(0), m_RangeEnd(0), m_RangeStream(-1)
{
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
    auto inserted = m_IdentifierToID.emplace(identifier, 0);
    if (!inserted.second)
        return inserted.first->second;
    m_Highest += 2;
    inserted.first->second = m_Highest;
    m_IDToIdentifier.emplace(m_Highest, identifier);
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
    auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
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
    auto found = m_IDToIdentifier.find(instanceID);
    if (found == m_IDToIdentifier.end())
        return;
    m_IdentifierToID.erase(found->second);
    m_IDToIdentifier.erase(found);
}

void Remapper::RemoveFile(int32_t stream, dynamic_array<int32_t>& removed)
{
    auto first = m_IdentifierToID.lower_bound({stream, INT64_MIN});
    auto last = m_IdentifierToID.upper_bound({stream, INT64_MAX});
    for (auto i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != stream)
            ORVEX_ERROR("i->first.serializedFileIndex != serializedFileIndex");
        m_IDToIdentifier.erase(i->second);
        removed.push_back(i->second);
    }
    m_IdentifierToID.erase(first, last);
}

void Remapper::GetLoadedInstanceIDsOfFile(int32_t stream, std::set<int32_t>& out) const
{
    auto first = m_IdentifierToID.lower_bound({stream, INT64_MIN});
    auto last = m_IdentifierToID.upper_bound({stream, INT64_MAX});
    // One hold of the (recursive) object-creation lock over the whole walk,
    // so the set is one consistent view of the id map.
    LockObjectCreation();
    for (auto i = first; i != last; ++i)
        if (FindObjectInInstanceIDMap(i->second) != nullptr)
            out.insert(i->second);
    UnlockObjectCreation();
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
    m_IdentifierToID.clear();
    m_IDToIdentifier.clear();
    EndRange();
}
