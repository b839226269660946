#pragma once

// The runtime's result objects and memory blocks. The runtime keeps no state
// between calls: everything lives in objects the engine creates through the
// module's operations and owns.
//
// - OcclusionVisibility: one query job's results: the object list (visible
//   static objects), the cluster list, the depth record, and the query's
//   optional inputs and outputs (null at creation).
// - OcclusionDepthRecord: a view state, the depth data pointer (null until a
//   query writes depth, then the record's own data), the valid byte, the
//   farthest depth and 64 x 64 depths in 4 x 4-pixel blocks.
// - PortalStateBits: one bit per baked portal (set: open), label "Culling".
// - OcclusionQuery: the 102,400-byte block of one interface call: a header,
//   then an arena from the first 16-byte boundary after it to the block's
//   end, taken by 16-byte bump allocation and given back in reverse order.
//   Binding it to data takes two array views (the tile table and the path
//   codes) from the arena; binding again gives them back first.
// - ShadowCullingWorkspace: one light's 53,248-byte workspace (label
//   "TempAlloc"); its last part holds one bit per static object, as many as
//   the room left allows.
//
// The layouts are this machine's structures, sizes from sizeof; the block
// sizes the engine allocates are the budgets they must fit.
//
// Threading: creation and destruction on the main thread; a job uses only
// its own visibility object, query block and workspace.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionViewState.h"

inline constexpr size_t kOcclusionDepthRecordSize = 0x10800;
inline constexpr size_t kOcclusionQueryBlockSize = 102400;
inline constexpr size_t kShadowCullingWorkspaceSize = 0xD000;
inline constexpr int32_t kOcclusionDepthPixels = kOcclusionScreenSize * kOcclusionScreenSize;

// Appends while count < capacity and always counts.
inline void AppendToIndexList(OcclusionIndexList& list, int32_t value)
{
    if (list.count < list.capacity)
        list.entries[list.count] = value;
    ++list.count;
}

inline int32_t GetIndexListSize(const OcclusionIndexList& list)
{
    return list.count < list.capacity ? list.count : list.capacity;
}

struct alignas(16) OcclusionDepthRecord
{
    OcclusionViewState view;
    float* depths;
    bool valid;
    float farthest;
    // Pixel (row i, column j) is element (j & 3) + 4 ((i & 3) + 4 ((i >> 2) 16 + (j >> 2))).
    alignas(16) float depthData[kOcclusionDepthPixels];
};
static_assert(sizeof(OcclusionDepthRecord) <= kOcclusionDepthRecordSize, "the depth record fits its block");

struct OcclusionVisibility
{
    OcclusionIndexList* objects;
    OcclusionIndexList* clusters;
    OcclusionDepthRecord* depthRecord;
    // The query's optional parts: the candidate list, the input depth
    // record, the distance list, the object output bits, the screen areas.
    OcclusionIndexList* candidates;
    OcclusionDepthRecord* inputDepthRecord;
    float* distances;
    uint32_t* objectBits;
    float* screenAreas;
};
static_assert(sizeof(OcclusionVisibility) <= 128, "the visibility object fits its block");

// Null when an allocation fails; nothing made is then left behind.
OcclusionVisibility* CreateOcclusionVisibility(const OcclusionDataHeader* data, int32_t* objectBuffer,
                                               MemoryLabel label);
void DestroyOcclusionVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemoryLabel label);
inline OcclusionDepthRecord* GetVisibilityDepthRecord(OcclusionVisibility* visibility)
{
    return visibility != nullptr ? visibility->depthRecord : nullptr;
}

struct PortalStateBits
{
    uint32_t words[1];
};

// Cleared bits for the data's portals; null without data or portals.
PortalStateBits* CreatePortalStateBits(const OcclusionDataHeader* data);
void DestroyPortalStateBits(PortalStateBits* bits);
void SetPortalStateBit(PortalStateBits* bits, uint32_t index, bool open);
bool GetPortalStateBit(const PortalStateBits* bits, uint32_t index);

// A query's bump allocator: start, end, cursor and the bytes left.
struct OcclusionArena
{
    int32_t reserved;
    uint8_t* start;
    uint8_t* end;
    uint8_t* cursor;
    size_t remaining;
};

// The block at the cursor, the cursor moved by `size` rounded up to 16;
// null (the cursor staying) when it would pass the end.
void* OcclusionArenaAlloc(OcclusionArena& arena, size_t size);
// Gives back everything from `block` on.
void OcclusionArenaRelease(OcclusionArena& arena, void* block);

// Numbers the array views of a query: each view takes the next number and
// gives it back when released.
struct OcclusionViewCounter
{
    int32_t one;
    int32_t next;
};

// A typed window on an array of the data, taken from a query's arena.
struct OcclusionArrayView
{
    OcclusionArena* arena;
    const uint8_t* base;
    int32_t reserved[2];
    OcclusionViewCounter* counter;
    int32_t number;
    int32_t elementSize;
    uint32_t count;

    // Element i, or null past the count (or without elements).
    const uint8_t* At(uint32_t i) const { return base != nullptr && i < count ? base + size_t(i) * elementSize : nullptr; }
};

// A view of `count` elements of `elementSize` bytes at `base` (null: no
// elements), numbered from the counter; null when the arena cannot hold it.
OcclusionArrayView* TakeOcclusionArrayView(OcclusionArena& arena, OcclusionViewCounter& counter, const uint8_t* base,
                                           int32_t elementSize, uint32_t count);
// Gives the view's number back to its counter and the arena's cursor back
// to the view (so with everything taken after it).
void ReleaseOcclusionArrayView(OcclusionArrayView* view);

// The object set a tile lookup hands out with each tile: -1 until the
// first lookup, then 0 (the data's own objects).
struct OcclusionObjectSet
{
    int32_t setNumber;
    int32_t reserved;
    const OcclusionDataHeader* header;
    const OcclusionDataHeader* data;
    int32_t reservedTail[3];
};

struct OcclusionQuery
{
    // Releases the views it holds, then binds to version 18 data; other
    // data (or none) leaves it unbound.
    void Bind(const OcclusionDataHeader* block);
    void SetPortalStateBits(const PortalStateBits* bits) { portalStates = bits; }
    void SetStatisticsSink(OcclusionStatisticsSink* sink) { statisticsSink = sink; }

    const OcclusionDataHeader* data;
    const OcclusionDataHeader* secondaryData;
    OcclusionArrayView* tileTable;
    // Null: every portal counts as open.
    const PortalStateBits* portalStates;
    int32_t reserved[2];
    OcclusionArrayView* pathCodes;
    uint32_t pathCodeWidth;
    OcclusionStatisticsSink* statisticsSink;
    OcclusionArena arena;
    int32_t reservedMiddle[5];
    OcclusionArena* arenaPointer;
    OcclusionViewCounter viewCounter;
    int32_t one;
    OcclusionObjectSet objectSet;
};

// Turns a kOcclusionQueryBlockSize block into a query bound to `data`.
OcclusionQuery* CreateOcclusionQuery(void* block, const OcclusionDataHeader* data);

struct alignas(16) ShadowCullingWorkspace
{
    float lightMatrix[16];
    float lightMatrixTransposed[16];
    float identity[16];
    float halfMapSize[4];
    float mapSize[4];
    float depthScale[4];
    uint16_t lightDepth[128 * 128];
    int32_t farCornerMask[4];
    float farPlane[4];
    OcclusionViewState shadowVolume;
    float cameraPosition[3];
    float lightVector[3];
    bool depthMapValid;
    bool farPlaneValid;
    bool objectBitsValid;
    int32_t options;
    int32_t extraPlaneSetCount;
    OcclusionViewState planeSets[8];

    // The camera-visible static object bits, in the rest of the block.
    uint32_t* ObjectBits() { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + sizeof(*this)); }
};
static_assert(sizeof(ShadowCullingWorkspace) < kShadowCullingWorkspaceSize, "the workspace fits its block");
// How many static objects the workspace has bits for.
inline constexpr uint32_t kShadowWorkspaceObjectBits =
    uint32_t((kShadowCullingWorkspaceSize - sizeof(ShadowCullingWorkspace)) / 4 * 32);

ShadowCullingWorkspace* CreateShadowCullingWorkspace();
void DestroyShadowCullingWorkspace(ShadowCullingWorkspace* workspace);
void InitShadowCullingWorkspace(ShadowCullingWorkspace& workspace);
// Whether data with `staticObjectCount` objects gets camera-visible bits.
inline bool ShadowWorkspaceHoldsObjectBits(uint32_t staticObjectCount)
{
    return staticObjectCount <= kShadowWorkspaceObjectBits;
}
