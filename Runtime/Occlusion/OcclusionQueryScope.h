#pragma once

// The frame of one query call: its scope and its writer.
//
// OcclusionQueryScope opens over a bound OcclusionQuery block: it takes all
// of the query arena's free space but 16 bytes (rounded down to 16) as its
// own arena, masks every floating-point exception (ScopedFloatExceptionMask),
// and keeps the query's 13 statistics counters (-1 until a stage counts
// one) behind a four-word header in its arena. Closing it reports the
// counters that were counted through the statistics sink (with flag 0x400
// and a sink), restores the exception mask bits and gives the parent arena
// back everything the scope took: whatever a stage still held goes with it.
//
// The VisibilityWriter is the query's output side over the caller's
// OcclusionVisibility: the object and cluster lists with their arena bit
// sets (an object is reported at most once, a cluster listed at most
// once), the optional candidate list, distance and screen-area lists,
// object output bits, and the output and input depth records. Every list
// stores an entry only while it has room but always counts it; Finish
// turns an overflow into result 2.
//
// Threading: the calling job's own query block and visibility object.

#include <cstdint>

#include "Runtime/Core/Math/FloatExceptionMask.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"

// What a caller may add to a query.
struct OcclusionQueryOptions
{
    // Where object distances are measured from, when valid (else the camera).
    float position[3];
    // Distances are scaled by it; values <= 0 mean 1.
    float scale;
    bool positionValid;
    // The smallest fraction of the screen an object must cover; 0: no limit.
    float minimumCoverage;
};

// Query flags.
enum : uint32_t
{
    kOcclusionQueryNearQuad = 0x2,
    kOcclusionQueryRayCast = 0x4,
    kOcclusionQueryNoStaticCulling = 0x8,
    kOcclusionQueryDrawStartCells = 0x10,
    kOcclusionQueryDrawPortals = 0x20,
    kOcclusionQueryDrawDepth = 0x40,
    kOcclusionQueryDrawObjects = 0x80,
    kOcclusionQueryDrawFrustum = 0x200,
    kOcclusionQueryReportCounters = 0x400,
};

// Result codes.
enum : int32_t
{
    kOcclusionResultOk = 0,
    kOcclusionResultOutOfMemory = 2,
    kOcclusionResultInvalidArgument = 3,
    kOcclusionResultOutsideData = 5,
    kOcclusionResultNoData = 6,
    kOcclusionResultNoCells = 7,
};

// Statistics counters by index.
enum OcclusionCounter : int32_t
{
    kCounterTilesVisited = 0,
    kCounterPortalsProcessed = 1,
    kCounterExternalPortalsProcessed = 2,
    kCounterCellsProcessed = 3,
    kCounterCellSortFailures = 4,
    kCounterCellRevisits = 6,
    kCounterObjectsTested = 7,
    kCounterObjectsVisible = 8,
    kCounterObjectsOutsideFrustum = 9,
    kCounterObjectsOutsideRange = 10,
    kCounterObjectsStaticallyCulled = 11,
    kCounterObjectsTooSmall = 12,
    kOcclusionCounterCount = 13,
};

// An arena bit set: a header of four words (the first the word count),
// then (count + 31) / 32 words; the block rounded up to 16 bytes. Given back
// by returning the cursor to the header.
struct OcclusionBitSet
{
    uint32_t header[4];
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
    bool Test(uint32_t bit) { return (Words()[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(uint32_t bit) { Words()[bit >> 5] |= 1u << (bit & 31); }
    void Clear(uint32_t bit) { Words()[bit >> 5] &= ~(1u << (bit & 31)); }
};

// Null when the arena cannot hold it; the words are not cleared.
OcclusionBitSet* AllocateOcclusionBitSet(OcclusionArena& arena, uint32_t count);

class OcclusionQueryScope
{
public:
    OcclusionQueryScope(OcclusionQuery& query, uint32_t flags);
    ~OcclusionQueryScope();
    OcclusionQueryScope(const OcclusionQueryScope&) = delete;
    OcclusionQueryScope& operator=(const OcclusionQueryScope&) = delete;

    // A sink is there and the flags hold the bit.
    bool HasSinkFlag(uint32_t bit) const { return query.statisticsSink != nullptr && (flags & bit) != 0; }
    // counter = max(counter, 0) + 1.
    void Count(OcclusionCounter counter)
    {
        if (counters != nullptr)
            counters[counter] = (counters[counter] > 0 ? counters[counter] : 0) + 1;
    }

    OcclusionQuery& query;
    OcclusionArena& parent;
    OcclusionArena arena;
    int32_t result = kOcclusionResultOk;
    uint32_t flags;
    int32_t firstViewNumber;
    int32_t nextViewNumber;
    ScopedFloatExceptionMask masked;
    int32_t* counters = nullptr;

private:
    uint8_t* m_Start;
    uint32_t* m_CounterBlock = nullptr;
};

// A list of the writer: stored while count < capacity, always counted.
template<class T>
struct OcclusionWriterList
{
    void Append(T value)
    {
        if (count < capacity)
            entries[count] = value;
        ++count;
    }
    T* entries = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

class VisibilityWriter
{
public:
    // Opens over the visibility object (steps of the query's writer): its
    // lists emptied, the bit sets taken from the scope arena, the output
    // depth record marked valid with a copy of the view state. A record
    // given both as input and output sets result 3.
    VisibilityWriter(OcclusionQueryScope& scope, OcclusionVisibility& visibility, const OcclusionViewState& view,
                     bool withDepthData);
    // Gives the bit sets back and sets result 2 when a list overflowed.
    void Finish();

    // Reports an object once: false when it was handled before.
    bool AddObject(uint32_t object, float distance, float screenArea);
    void AddCluster(uint32_t cluster);

    OcclusionQueryScope& scope;
    OcclusionIndexList* objects = nullptr;
    OcclusionIndexList* clusters = nullptr;
    OcclusionBitSet* objectBits = nullptr;
    uint32_t* objectOutputBits = nullptr;
    OcclusionBitSet* clusterBits = nullptr;
    OcclusionDepthRecord* outputDepth = nullptr;
    const float* inputDepth = nullptr;
    float inputFarthest = 0.0f;
    OcclusionWriterList<float> distances;
    OcclusionWriterList<float> screenAreas;

private:
    uint32_t m_ObjectCount = 0;
    uint32_t m_ClusterCount = 0;
    bool m_Finished = false;
};
