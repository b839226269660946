#pragma once

// Loading baked occlusion data into a data block, the status that decides
// whether the engine takes a block, the lookups the interface answers
// straight from a block, and the light-direction cells.
//
// LoadOcclusionDataBlock reads the 12-byte head (magic and version, a
// reserved word, the total length), takes the byte order from the magic,
// refuses a total length below the header or beyond what the reader holds
// (before allocating anything, in 64 bits), allocates total + 20 bytes
// under "Culling", places the block at the allocation's 16-byte boundary
// (the word before it holds the distance back to the allocation), reads the
// rest and byte-swaps every word of a block written in the other byte order.
// It never logs; LoadOcclusionData (OcclusionModule.h) turns every refusal
// into the one deprecated-data message.
//
// Threading: loading and freeing on the main thread; the lookups on any
// thread (the block is read-only).

#include <cstddef>
#include <cstdint>

#include "Runtime/Occlusion/OcclusionDataLayout.h"

// A source of bytes.
class OcclusionDataReader
{
public:
    virtual ~OcclusionDataReader() {}
    // Copies min(count, remaining) bytes to `destination` (skips them when
    // it is null) and answers that count.
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
    // The bytes still to come.
    virtual uint64_t Remaining() const = 0;
};

// Bytes in memory.
class OcclusionMemoryReader : public OcclusionDataReader
{
public:
    OcclusionMemoryReader(const uint8_t* bytes, uint32_t size) : m_Bytes(bytes), m_Remaining(size) {}
    uint32_t Read(void* destination, uint32_t count) override;
    uint64_t Remaining() const override { return m_Remaining; }

private:
    const uint8_t* m_Bytes;
    uint32_t m_Remaining;
};

// Where a block's memory comes from when not the engine's "Culling" heap.
class OcclusionBlockAllocator
{
public:
    virtual ~OcclusionBlockAllocator() {}
    virtual void* Allocate(size_t size, int32_t flags) = 0;
    virtual void Release(void* pointer) = 0;
};

// Null when the head is short or bears no magic, the total length is out
// of range, the allocation fails or the reader runs short.
OcclusionDataHeader* LoadOcclusionDataBlock(OcclusionDataReader& reader, OcclusionBlockAllocator* allocator);
// Releases a block to where it came from (null: the "Culling" heap).
void FreeOcclusionDataBlock(OcclusionDataHeader* block, OcclusionBlockAllocator* allocator);
void FreeOcclusionData(OcclusionDataHeader* block);

enum OcclusionDataStatus : int32_t
{
    kOcclusionDataUsable = 0,
    kOcclusionDataNull = 1,
    kOcclusionDataBadMagic = 2,
    kOcclusionDataOldVersion = 3,
    kOcclusionDataNewVersion = 4,
    kOcclusionDataSwapped = 5,
    kOcclusionDataUnaligned = 6,
};

int32_t GetOcclusionDataStatus(const OcclusionDataHeader* block);
// The statuses a first word alone gives (0, 2, 3, 4, 5).
int32_t GetOcclusionWordStatus(uint32_t firstWord);

// The total length; 0 for a dead block.
int32_t GetOcclusionDataSize(const OcclusionDataHeader* block);
int32_t GetStaticObjectCount(const OcclusionDataHeader* block);
// -1 for every index when the data carries no user ids (or for an index
// outside the objects).
int32_t GetStaticObjectUserId(const OcclusionDataHeader* block, int32_t object);
int32_t GetOcclusionPortalCount(const OcclusionDataHeader* block);
// -1 for an index outside the portals.
int32_t GetOcclusionPortalUserId(const OcclusionDataHeader* block, int32_t portal);

// The cube cell of a direction: face 2k + (component k >= 0) for the axis k
// of the largest magnitude (ties to x, then y), u and w the face coordinates
// (0..15: a direction on a cube edge would reach 16 and is kept on the
// face), cell = face * 256 + w * 16 + u. The zero vector: face 0, cell 0.
struct LightDirectionCell
{
    int32_t face = 0;
    int32_t u = 0;
    int32_t w = 0;
    int32_t cell = 0;
};

LightDirectionCell GetLightDirectionCell(float x, float y, float z);

// The light-direction lookups of static object `object` (below the static
// object count) in a cell: the bit of the bit form (set: the object passes),
// and the table value of the code form (the upper half of a float distance
// limit; kLightNoLimit for none).
bool GetLightDirectionBit(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell);
uint16_t GetLightDirectionLimit(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell);
// Whether the object passes for the cell: its bit is set, or its code
// selects no limit; true without light-direction data.
bool LightDirectionAllows(const OcclusionDataHeader* block, uint32_t object, const LightDirectionCell& cell);
