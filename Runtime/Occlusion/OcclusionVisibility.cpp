/*
 * Makes, sets up and frees the memory that occlusion queries work in. A visibility object is a
 * group of separate allocations that succeed or fail together, while a query lives in one
 * caller-supplied block whose remainder becomes a stack-like arena. Bind points a query at a data
 * block and takes its array views from that arena; views and arena blocks have to be given back in
 * reverse order, because a release rewinds the cursor. Portal bits and shadow workspaces are
 * single allocations with their own create and destroy pairs.
 */
#include "Runtime/Occlusion/OcclusionVisibility.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"

using namespace occlusion;

namespace
{
constexpr size_t kAlignment = 16;

// The step must be a power of two, as the mask depends on it. With a step of 16, 17 becomes 32 and
// 32 stays.
uintptr_t RoundUp(uintptr_t value, uintptr_t to)
{
    return (value + to - 1) & ~(to - 1);
}

void* Allocate(MemoryLabel label, size_t size)
{
    return ORVEX_MALLOC_ALIGNED_NULL(label, size, kAlignment);
}

// The parts of a visibility object as they are made; whatever is not null
// is freed again when a later part cannot be had.
struct VisibilityParts
{
    int32_t* objectEntries = nullptr;
    // Set when the entries were allocated here; a buffer passed in by the caller must survive a
    // failed creation.
    bool ownsObjectEntries = false;
    int32_t* clusterEntries = nullptr;
    OcclusionIndexList* objects = nullptr;
    OcclusionDepthRecord* depthRecord = nullptr;
    OcclusionVisibility* visibility = nullptr;
    OcclusionIndexList* clusters = nullptr;

    void Free(MemoryLabel label)
    {
        if (ownsObjectEntries)
            ORVEX_FREE(label, objectEntries);
        ORVEX_FREE(label, clusterEntries);
        ORVEX_FREE(label, objects);
        ORVEX_FREE(label, depthRecord);
        ORVEX_FREE(label, visibility);
        ORVEX_FREE(label, clusters);
    }
};

} // namespace

// The view only describes the elements, which stay where base points. A null base gives a view of
// count 0, so it reads as an empty array. When the arena is full the result is null and no number
// is used up.
OcclusionArrayView* TakeOcclusionArrayView(OcclusionArena& arena, OcclusionViewCounter& counter, const uint8_t* base,
                                           int32_t elementSize, uint32_t count)
{
    auto* view = static_cast<OcclusionArrayView*>(OcclusionArenaAlloc(arena, sizeof(OcclusionArrayView)));
    if (view == nullptr)
        return nullptr;
    std::memset(view, 0, sizeof(*view));
    view->arena = &arena;
    view->base = base;
    view->counter = &counter;
    view->number = counter.next++;
    view->elementSize = elementSize;
    view->count = base != nullptr ? count : 0;
    return view;
}

void ReleaseOcclusionArrayView(OcclusionArrayView* view)
{
    // Handing the number back and rewinding the arena both undo whatever was taken after this view
    // too, so the latest view must go first.
    view->counter->next = view->number;
    OcclusionArenaRelease(*view->arena, view);
}

// Without data both lists are empty. A caller's objectBuffer must hold one 4-byte entry for each
// static object, and it stays the caller's if creation fails.
OcclusionVisibility* CreateOcclusionVisibility(const OcclusionDataHeader* data, int32_t* objectBuffer,
                                               MemoryLabel label)
{
    const uint32_t clusterCount = data != nullptr ? HeaderWord(data, kHeaderClusterCount) : 0;
    const uint32_t objectCount = data != nullptr ? HeaderWord(data, kHeaderStaticObjectCount) : 0;
    // Lists of no entries have none (a caller that frees no buffer then
    // leaves nothing behind).
    VisibilityParts parts;
    parts.objectEntries = objectBuffer;
    if (objectBuffer == nullptr && objectCount != 0)
    {
        parts.objectEntries = static_cast<int32_t*>(Allocate(label, size_t(objectCount) * 4));
        parts.ownsObjectEntries = true;
    }
    if (clusterCount != 0)
        parts.clusterEntries = static_cast<int32_t*>(Allocate(label, size_t(clusterCount) * 4));
    parts.objects = static_cast<OcclusionIndexList*>(Allocate(label, sizeof(OcclusionIndexList)));
    parts.depthRecord = static_cast<OcclusionDepthRecord*>(Allocate(label, sizeof(OcclusionDepthRecord)));
    parts.visibility = static_cast<OcclusionVisibility*>(Allocate(label, sizeof(OcclusionVisibility)));
    parts.clusters = static_cast<OcclusionIndexList*>(Allocate(label, sizeof(OcclusionIndexList)));
    // One check after all the requests gives a single way out that frees whatever was obtained.
    // Null entries are a failure only when their count is not zero.
    if ((parts.objectEntries == nullptr && objectCount != 0) ||
        (parts.clusterEntries == nullptr && clusterCount != 0) || parts.objects == nullptr ||
        parts.depthRecord == nullptr || parts.visibility == nullptr || parts.clusters == nullptr)
    {
        parts.Free(label);
        return nullptr;
    }

    *parts.objects = {parts.objectEntries, int32_t(objectCount), 0};
    *parts.clusters = {parts.clusterEntries, int32_t(clusterCount), 0};
    // The record is constructed in place because raw memory holds no usable view state; it starts
    // with no depths and marked as not valid.
    OcclusionDepthRecord* record = new (parts.depthRecord) OcclusionDepthRecord;
    record->depths = nullptr;
    record->valid = false;
    record->farthest = 0.0f;
    OcclusionVisibility* visibility = parts.visibility;
    std::memset(visibility, 0, sizeof(*visibility));
    visibility->objects = parts.objects;
    visibility->clusters = parts.clusters;
    visibility->depthRecord = record;
    return visibility;
}

// freeObjectBuffer decides the fate of the object entries, since the object does not remember who
// supplied them. The label must be the one used at creation.
void DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemoryLabel label)
{
    if (visibility == nullptr)
        return;
    // Entries go before the lists that point to them, and the visibility object goes last because
    // the other pointers are read from it.
    if (freeObjectBuffer)
        ORVEX_FREE(label, visibility->objects->entries);
    ORVEX_FREE(label, visibility->clusters->entries);
    ORVEX_FREE(label, visibility->objects);
    ORVEX_FREE(label, visibility->depthRecord);
    ORVEX_FREE(label, visibility->clusters);
    ORVEX_FREE(label, visibility);
}

// Null means either no portals or no memory. All bits start at 0, which reads as not open.
PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader* data)
{
    const uint32_t portals = data != nullptr ? HeaderWord(data, kHeaderPortalCount) : 0;
    if (portals == 0)
        return nullptr;
    // Bits are rounded up to whole 32-bit words: 33 portals take 2 words, 8 bytes. The sum is made
    // in 64 bits so that a very large count cannot wrap.
    const size_t bytes = size_t((uint64_t(portals) + 31) / 32) * 4;
    void* bits = Allocate(kMemCulling, bytes);
    if (bits != nullptr)
        std::memset(bits, 0, bytes);
    return static_cast<PortalStateBits*>(bits);
}

void DestroyPortalStateBits(PortalStateBits* bits)
{
    ORVEX_FREE(kMemCulling, bits);
}

// Index 37 is bit 5 of word 1. The index is not checked and must be below the portal count. The
// whole word is read and written back, so threads changing portals that share a word need outside
// locking.
void SetPortalStateBit(PortalStateBits* bits, uint32_t index, bool open)
{
    uint32_t& word = bits->words[index >> 5];
    const uint32_t mask = 1u << (index & 31);
    word = open ? word | mask : word & ~mask;
}

bool GetPortalStateBit(const PortalStateBits* bits, uint32_t index)
{
    return (bits->words[index >> 5] & (1u << (index & 31))) != 0;
}

// Returns uninitialised memory, or null with the arena unchanged.
void* OcclusionArenaAlloc(OcclusionArena& arena, size_t size)
{
    uint8_t* block = arena.cursor;
    // Rounding the end keeps the next block aligned: 40 bytes taken at offset 0 move the cursor to
    // 48. Because of it a block can fit by size and still be refused when the rounded end passes
    // the arena's.
    const uintptr_t next = RoundUp(reinterpret_cast<uintptr_t>(block) + size, kAlignment);
    if (size > size_t(arena.end - block) || next > reinterpret_cast<uintptr_t>(arena.end))
        return nullptr;
    arena.cursor = reinterpret_cast<uint8_t*>(next);
    arena.remaining = size_t(arena.end - arena.cursor);
    return block;
}

// Frees the given block and everything allocated after it; passing arena.start empties the arena.
void OcclusionArenaRelease(OcclusionArena& arena, void* block)
{
    arena.cursor = static_cast<uint8_t*>(block);
    arena.remaining = size_t(arena.end - arena.cursor);
}

// The block must have at least kOcclusionQueryBlockSize bytes. The query may start a little past
// the block's beginning, so the caller has to keep the original pointer for freeing it.
OcclusionQuery* CreateOcclusionQuery(void* block, const OcclusionDataHeader* data)
{
    uint8_t* start = static_cast<uint8_t*>(block);
    // Measured from the unrounded start, so that bytes lost to alignment come out of the arena and
    // not from beyond the block.
    uint8_t* end = start + kOcclusionQueryBlockSize;
    auto* query =
        reinterpret_cast<OcclusionQuery*>(RoundUp(reinterpret_cast<uintptr_t>(start), alignof(OcclusionQuery)));
    // Bind looks at the old view pointers first, so they must be null before its first call.
    std::memset(static_cast<void*>(query), 0, sizeof(*query));
    uint8_t* arena = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(query + 1), kAlignment));
    query->arena = {0, arena, end, arena, size_t(end - arena)};
    query->arenaPointer = &query->arena;
    query->viewCounter = {1, 1};
    query->one = 1;
    query->objectSet.setNumber = -1;
    query->Bind(data);
    return query;
}

void OcclusionQuery::Bind(const OcclusionDataHeader* block)
{
    // pathCodes was taken after tileTable and so is released first; the counter then ends at
    // tileTable's number, and the next views get the same numbers again.
    if (pathCodes != nullptr)
        ReleaseOcclusionArrayView(pathCodes);
    if (tileTable != nullptr)
        ReleaseOcclusionArrayView(tileTable);
    // Empties the whole arena, so no other arena block may be in use across a Bind.
    OcclusionArenaRelease(arena, arena.start);
    data = secondaryData = nullptr;
    tileTable = pathCodes = nullptr;
    // The low 16 bits of this word hold the version. A null block or another version leaves the
    // query with no data and no views.
    if (block == nullptr || (HeaderWord(block, kHeaderMagicVersion) & 0xFFFF) != kVersion)
        return;
    data = block;
    // The view has one 4-byte entry for every 32 tile nodes: a count of 96 gives 3.
    tileTable = TakeOcclusionArrayView(arena, viewCounter, HeaderPart(block, kHeaderTileTable), 4,
                                       HeaderWord(block, kHeaderTileNodeCount) >> 5);
    // Width times count can pass 32 bits, hence the 64-bit product.
    const uint64_t pathBits =
        uint64_t(HeaderWord(block, kHeaderPathCodeWidth)) * HeaderWord(block, kHeaderNodeTableCount);
    pathCodes = TakeOcclusionArrayView(arena, viewCounter, HeaderPart(block, kHeaderPathCodes), 4,
                                       uint32_t(WordsForBits(pathBits)));
    pathCodeWidth = HeaderWord(block, kHeaderPathCodeWidth);
    objectSet = {0, 0, block, block, {0, 0, 0}};
}

ShadowCullingWorkspace* CreateShadowCullingWorkspace()
{
    void* block = Allocate(kMemTempAlloc, kShadowCullingWorkspaceSize);
    if (block == nullptr)
        return nullptr;
    auto* workspace = new (block) ShadowCullingWorkspace;
    InitShadowCullingWorkspace(*workspace);
    return workspace;
}

void DestroyShadowCullingWorkspace(ShadowCullingWorkspace* workspace)
{
    ORVEX_FREE(kMemTempAlloc, workspace);
}

// Also resets a workspace that has been used before, since it sets the values again rather than
// counting on fresh memory.
void InitShadowCullingWorkspace(ShadowCullingWorkspace& workspace)
{
    for (float* matrix : {workspace.lightMatrix, workspace.lightMatrixTransposed, workspace.identity})
        for (int32_t i = 0; i < 16; ++i)
            matrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    for (int32_t k = 0; k < 4; ++k)
    {
        workspace.halfMapSize[k] = 64.0f;
        workspace.mapSize[k] = 128.0f;
        workspace.depthScale[k] = 65534.0f;
        workspace.farCornerMask[k] = 0;
        workspace.farPlane[k] = 0.0f;
    }
    std::memset(workspace.lightDepth, 0, sizeof(workspace.lightDepth));
    // Constructing in place resets the state to identity matrices and a plane count of 0.
    new (&workspace.shadowVolume) OcclusionViewState();
    // No planes and an unbounded box until a preparation stores its volume:
    // a workspace left incomplete hides nothing by its volume.
    for (int32_t k = 0; k < 4; ++k)
    {
        // The fresh state's box is all zeros, and its fourth lane would make BoxInside reject
        // every box carrying 1 there.
        workspace.shadowVolume.frustumMin[k] = -3.4028235e38f;
        workspace.shadowVolume.frustumMax[k] = 3.4028235e38f;
    }
    for (OcclusionViewState& set : workspace.planeSets)
        new (&set) OcclusionViewState();
    for (int32_t k = 0; k < 3; ++k)
        workspace.cameraPosition[k] = workspace.lightVector[k] = 0.0f;
    // The flags are cleared together with the data they vouch for, so nothing from an earlier use
    // counts as valid.
    workspace.depthMapValid = false;
    workspace.farPlaneValid = false;
    workspace.objectBitsValid = false;
    workspace.options = 0;
    workspace.extraPlaneSetCount = 0;
}
