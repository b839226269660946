#pragma once

// Per-object light lists. After culling, jobs give every render node that the
// forward path may draw a list of the visible lights that touch it, as
// (visible-light index, importance) pairs ordered by decreasing importance
// (NodeLightLists, kept in the camera's render-scene data). When the forward
// loop prepares an object it turns the list into a ForwardLightsBlock: at most
// one main directional light, the per-pixel additional lights (limited by the
// pixel light count unless important), up to four per-vertex lights and the
// rest folded into the object's spherical-harmonics lighting; the lights at
// the per-pixel/per-vertex and per-vertex/SH boundaries are split between
// both kinds with complementary weights so lights do not pop.
//
// Importance of a light for a node: the entry's luminance; directional x 16
// with shadows; spot and point x 1 / (1 + 25 d^2 / r^2) (d from the node's
// bounds centre, r the effective range); plus +1000 important, -1000 not
// important.
//
// Node lists: one shared pair array and, per node, a start offset (bit 31:
// the list holds off-screen lights); a list ends where the next starts and a
// final offset holds the pair count. A list has one pair per affecting light
// (no fixed room per node).
//
// Blocks are appended to a byte buffer: the header, then the additional and
// vertex lights' entry pointers, then one fade per light, padded to 8 bytes
// and zero-filled (blocks are compared bytewise).
//
// Threading: the list jobs run on workers over disjoint node blocks, each with
// its own pair array, and read visible-light entries and light data nobody
// writes then; the combine step runs as the jobs' completion. Blocks are
// built where the forward loop prepares objects and only append to its
// buffer.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/LightProbeSampler.h"

struct AABB;
struct LightRenderData;
struct RenderNode;
struct VisibleLightEntry;
struct VisibleLights;
class RenderNodeQueue;

// Bit 31 of a node's start offset: its list holds off-screen lights.
inline constexpr uint32_t kNodeLightListOffScreen = 0x80000000u;
inline constexpr float kImportantLightBias = 1000.0f;

struct NodeLightPair
{
    int32_t lightIndex;
    float importance;
};

// The candidate lists of one camera render's nodes.
struct NodeLightLists
{
    dynamic_array<NodeLightPair> pairs{kMemTempJobAlloc};
    // One per node plus the final pair count; empty when no lists were made.
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
    JobFence fence;

    // The list of node `index`: its first pair, count and off-screen mark
    // (nothing for an index without a list).
    const NodeLightPair* GetList(int32_t index, int32_t& count, bool& offScreen) const;
};

// Object flags of the per-object light context.
enum : uint32_t
{
    kForwardLightsStaticLightmap = 1,
    kForwardLightsVertexLit = 2,
    kForwardLightsProbeLightmapped = 4,
    kForwardLightsNoAddPass = 8,
    kForwardLightsNoAdditionalLights = 16,
};

// What every block of one forward render reads.
struct PerObjectLightContext
{
    int32_t pixelLightCount = 4;
    LightProbeSampler sampler;
    // The render settings' ambient probe (the SH of nodes not lit by probes).
    SphericalHarmonicsL2 ambientProbe;
    uint32_t flags = 0;
};

struct ForwardLightsBlock
{
    SphericalHarmonicsL2 ambientSH;
    const VisibleLightEntry* mainLight;
    float mainLightFade;
    int32_t additionalLightCount;
    int32_t vertexLightCount;
    float lastAdditionalLightWeight;
    float lastVertexLightWeight;

    int32_t GetLightCount() const { return additionalLightCount + vertexLightCount; }
    // Additional lights, then vertex lights.
    const VisibleLightEntry* const* GetLights() const
    {
        return reinterpret_cast<const VisibleLightEntry* const*>(this + 1);
    }
    const float* GetFades() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    const VisibleLightEntry* const* GetVertexLights() const { return GetLights() + additionalLightCount; }
    const float* GetVertexFades() const { return GetFades() + additionalLightCount; }
    // Header, pointers and fades, padded to the header's alignment.
    static size_t GetSize(int32_t lightCount);
};

// The per-object reservation of the forward loop's block buffer.
inline constexpr size_t kForwardLightsBlockReserve = sizeof(ForwardLightsBlock);

// Node lists ------------------------------------------------------------------

// Schedules the list jobs over the queue's nodes into `out` (its fence is the
// jobs' fence); nothing without nodes or visible lights. The queue and the
// lights must stay until the fence is done.
void ScheduleNodeLightListJobs(int32_t renderingPath, const RenderNodeQueue& queue, const VisibleLights& lights,
                               NodeLightLists& out);
// The deferred-path test: whether the forward loop will draw this node.
bool NodeNeedsForwardLights(const RenderNode& node, int32_t passType, bool moreThan4RenderTargets,
                            bool mainLightIsMixed);
// Appends one node's pairs, sorted by decreasing importance; true when
// off-screen lights were added.
bool BuildNodeLightList(dynamic_array<NodeLightPair>& pairs, const VisibleLights& lights, const RenderNode& node,
                        uint32_t layerMask, bool lightmapped);
// The importance before the render-mode bias.
float CalculateLightImportance(const LightRenderData& light, const RenderNode& node, float luminance);
bool IsOutsideSpotFrustum(const VisibleLightEntry& entry, const AABB& localBounds, const Matrix4x4f& nodeMatrix);

// Blocks ----------------------------------------------------------------------

// Appends the object's block to `buffer` and returns its offset.
size_t BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const NodeLightPair* candidates, int32_t count,
                               const VisibleLights& lights, const RenderNode& node, bool offScreen,
                               const PerObjectLightContext& context, float shadowFade);
inline const ForwardLightsBlock& GetForwardLightsBlock(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}
// The candidates whose entry is on screen; their number.
int32_t DropOffScreenCandidates(const NodeLightPair* candidates, NodeLightPair* out, int32_t count,
                                const VisibleLights& lights);
// The light's colour at the object (range falloff over the bounds).
ColorRGBAf LightColorAtObject(const LightRenderData& light, const AABB& bounds);
void AddLightToSH(const AABB& bounds, const LightRenderData& light, SphericalHarmonicsL2& sh, float weight);
