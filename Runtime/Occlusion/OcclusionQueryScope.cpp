/*
 * Sets up and tears down the frame of a query and records its results. The scope takes over the
 * parent arena's free space, the writer allocates its bit sets there, and AddObject and AddCluster
 * use those bits to drop repeats before they append to the caller's lists. Finish must run before
 * the scope closes, because the bit sets it gives back live in the scope's arena. Failures land in
 * scope.result, not in a return value.
 */
#include "Runtime/Occlusion/OcclusionQueryScope.h"

#include <cstring>

#include "Runtime/Occlusion/OcclusionDataLayout.h"

using namespace occlusion;

namespace
{
// The counters reported at the close, in this order.
const struct
{
    OcclusionCounter counter;
    const char* name;
} kReportedCounters[] = {
    {kCounterTilesVisited, "TILES_VISITED"},
    {kCounterPortalsProcessed, "PORTALS_PROCESSED"},
    {kCounterExternalPortalsProcessed, "EXT_PORTALS_PROCESSED"},
    {kCounterCellsProcessed, "CELLS_PROCESSED"},
    {kCounterCellRevisits, "CELL_REVISITS"},
    {kCounterCellSortFailures, "CELL_SORT_FAILURES"},
    {kCounterObjectsStaticallyCulled, "OBJECTS_STATICALLY_CULLED"},
};

constexpr size_t kBitSetHeaderWords = 4;

uint32_t WordsOf(uint32_t count)
{
    // Formed in 64 bits because count + 31 would wrap near the 32-bit limit. 0 gives 0 words, 32
    // gives 1 and 33 gives 2.
    return uint32_t((uint64_t(count) + 31) / 32);
}
} // namespace

OcclusionBitSet* AllocateOcclusionBitSet(OcclusionArena& arena, uint32_t count)
{
    const uint32_t words = WordsOf(count);
    auto* set = static_cast<OcclusionBitSet*>(OcclusionArenaAlloc(arena, (kBitSetHeaderWords + words) * 4));
    if (set == nullptr)
        return nullptr;
    std::memset(set->header, 0, sizeof(set->header));
    set->header[0] = words;
    return set;
}

OcclusionQueryScope::OcclusionQueryScope(OcclusionQuery& owner, uint32_t queryFlags)
    : query(owner), parent(owner.arena), flags(queryFlags), firstViewNumber(owner.viewCounter.next),
      nextViewNumber(owner.viewCounter.next)
{
    // All the parent's free space but 16 bytes, in whole 16-byte steps.
    m_Start = parent.cursor;
    // With 1000 bytes free, 984 is rounded down to 976 and the parent keeps 24. With 16 bytes or
    // fewer the size is 0, since the unsigned subtraction would wrap.
    const size_t room = size_t(parent.end - parent.cursor);
    const size_t size = room > 16 ? (room - 16) & ~size_t(15) : 0;
    arena = {0, m_Start, m_Start + size, m_Start, size};
    parent.cursor = m_Start + size;
    parent.remaining = size_t(parent.end - parent.cursor);
    // The counters behind a four-word header whose first word holds 13.
    m_CounterBlock = static_cast<uint32_t*>(OcclusionArenaAlloc(arena, (4 + kOcclusionCounterCount) * 4));
    // An arena too small for the block leaves counters null. Count and the destructor check for
    // that, so the query runs on without statistics.
    if (m_CounterBlock != nullptr)
    {
        std::memset(m_CounterBlock, 0, 16);
        m_CounterBlock[0] = kOcclusionCounterCount;
        counters = reinterpret_cast<int32_t*>(m_CounterBlock + 4);
        for (int32_t i = 0; i < kOcclusionCounterCount; ++i)
            counters[i] = -1;
    }
}

OcclusionQueryScope::~OcclusionQueryScope()
{
    // The counters live in the scope's arena, so they are reported before it is released. A
    // counter still at -1 was not touched and is skipped.
    if (counters != nullptr && HasSinkFlag(kOcclusionQueryReportCounters))
        for (const auto& reported : kReportedCounters)
            if (counters[reported.counter] >= 0)
                query.statisticsSink->ReportCounter(reported.name, counters[reported.counter]);
    if (m_CounterBlock != nullptr)
        OcclusionArenaRelease(arena, m_CounterBlock);
    // Everything the scope still holds goes back with its whole arena.
    OcclusionArenaRelease(parent, m_Start);
}

VisibilityWriter::VisibilityWriter(OcclusionQueryScope& owner, OcclusionVisibility& visibility,
                                   const OcclusionViewState& view, bool withDepthData)
    : scope(owner)
{
    const OcclusionDataHeader* data = scope.query.data;
    // One record in both roles would be overwritten as output before it is read as input.
    // Returning here leaves the bit sets null, so AddObject and AddCluster do nothing.
    if (visibility.inputDepthRecord != nullptr && visibility.inputDepthRecord == visibility.depthRecord)
    {
        scope.result = kOcclusionResultInvalidArgument;
        return;
    }
    m_ObjectCount = data != nullptr ? HeaderWord(data, kHeaderStaticObjectCount) : 0;
    m_ClusterCount = data != nullptr ? HeaderWord(data, kHeaderClusterCount) : 0;
    if (visibility.objectBits != nullptr)
    {
        objectOutputBits = visibility.objectBits;
        // The caller's buffer must hold one bit per static object, rounded up to whole words.
        std::memset(objectOutputBits, 0, size_t(WordsOf(m_ObjectCount)) * 4);
    }
    if (visibility.objects != nullptr || visibility.objectBits != nullptr)
    {
        // A set bit: handled, never reported again (or not a candidate).
        objectBits = AllocateOcclusionBitSet(scope.arena, m_ObjectCount);
        if (objectBits == nullptr)
        {
            scope.result = kOcclusionResultOutOfMemory;
            return;
        }
        const OcclusionIndexList* candidates = visibility.candidates;
        // With a candidate list each object starts as handled and the listed ones are reopened;
        // without it each starts open. The cast turns a negative entry into a huge number, so the
        // range test drops it too.
        std::memset(objectBits->Words(), candidates != nullptr ? 0xFF : 0, size_t(WordsOf(m_ObjectCount)) * 4);
        if (candidates != nullptr)
            for (int32_t i = 0; i < GetIndexListSize(*candidates); ++i)
                if (uint32_t(candidates->entries[i]) < m_ObjectCount)
                    objectBits->Clear(uint32_t(candidates->entries[i]));
        objects = visibility.objects;
        if (objects != nullptr)
            objects->count = 0;
        if (visibility.distances != nullptr)
        {
            distances.entries = visibility.distances;
            // One slot per static object is enough because AddObject reports an object once; the
            // caller's array must be that long.
            distances.capacity = int32_t(m_ObjectCount);
        }
        if (visibility.screenAreas != nullptr && objects != nullptr)
        {
            screenAreas.entries = visibility.screenAreas;
            screenAreas.capacity = objects->capacity;
        }
    }
    if (visibility.clusters != nullptr)
    {
        clusterBits = AllocateOcclusionBitSet(scope.arena, m_ClusterCount);
        if (clusterBits == nullptr)
        {
            scope.result = kOcclusionResultOutOfMemory;
            return;
        }
        std::memset(clusterBits->Words(), 0, size_t(WordsOf(m_ClusterCount)) * 4);
        clusters = visibility.clusters;
        clusters->count = 0;
    }
    if (visibility.depthRecord != nullptr)
    {
        outputDepth = visibility.depthRecord;
        outputDepth->valid = true;
        outputDepth->view.CopyFrom(view);
        outputDepth->depths = withDepthData ? outputDepth->depthData : nullptr;
        outputDepth->farthest = 0.0f;
    }
    const OcclusionDepthRecord* input = visibility.inputDepthRecord;
    if (input != nullptr && input->valid)
    {
        inputDepth = input->depths;
        inputFarthest = input->farthest;
    }
}

void VisibilityWriter::Finish()
{
    if (m_Finished)
        return;
    m_Finished = true;
    // The cluster bits were allocated last, so they go back first. The pointers stay set, so
    // nothing may be added after this.
    if (clusterBits != nullptr)
        OcclusionArenaRelease(scope.arena, clusterBits);
    if (objectBits != nullptr)
        OcclusionArenaRelease(scope.arena, objectBits);
    // A full list still counts what it could not store, so an overflow shows as a count above the
    // capacity.
    if ((objects != nullptr && objects->count > objects->capacity) ||
        (clusters != nullptr && clusters->count > clusters->capacity))
        scope.result = kOcclusionResultOutOfMemory;
}

bool VisibilityWriter::AddObject(uint32_t object, float distance, float screenArea)
{
    // False also covers an index past the data's objects and an object that is not a candidate.
    if (objectBits == nullptr || object >= m_ObjectCount || objectBits->Test(object))
        return false;
    objectBits->Set(object);
    if (objects != nullptr)
        AppendToIndexList(*objects, int32_t(object));
    if (objectOutputBits != nullptr)
        objectOutputBits[object >> 5] |= 1u << (object & 31);
    if (distances.entries != nullptr)
        distances.Append(distance);
    if (screenAreas.entries != nullptr)
        screenAreas.Append(screenArea);
    return true;
}

void VisibilityWriter::AddCluster(uint32_t cluster)
{
    if (clusterBits == nullptr || cluster >= m_ClusterCount || clusterBits->Test(cluster))
        return;
    clusterBits->Set(cluster);
    AppendToIndexList(*clusters, int32_t(cluster));
}
