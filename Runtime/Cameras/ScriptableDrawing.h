#pragma once

// The two drawing commands of a ScriptableRenderContext: DrawRenderers draws
// the visible renderers of a script-made CullResults that pass a filter
// (layer mask, inclusive render queue range, one shader pass chosen by its
// "LIGHTMODE" tag value), in the requested order; DrawShadows draws the
// shadow casters of one shadowed light for one shadow split.
//
// Both are prepared when the context is submitted, before any command runs:
// a DrawRenderers command schedules its collect-and-sort job, a run of
// DrawShadows commands for one light (the DrawShadows commands in recording
// order, whatever lies between them) shares one prepared group whose caster
// collection and split culling run as one job. Drawing goes through the
// device's graphics jobs, each job with its own copy of the global
// ShadingContext, through the render-object batcher of the render loops.
//
// The settings records are shared with the managed side block for block
// (Managed/RenderPipeline.cs): the culling results are the handle scripts
// hold (ScriptableRenderContext::FindCullResults), never an address, and are
// looked up before use; a light index is checked against the visible lights.
//
// Sorting: with sort flags 0 the items keep the node queue's order
// (materials of a node in order); otherwise an unstable sort with the
// comparator below, which ends on the node index and so is a strict weak
// order. Depths compare in a total order (-0 equals +0, NaN after every
// number), so a NaN bound never breaks the sort.
//
// Threading: preparation and the jobs' scheduling on the main thread; the
// collect jobs run on workers and write only their prepared record; the
// graphics jobs write only their own shading context and their thread's
// device.

#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ScriptableCulling.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/RenderLoops/ShadowProjections.h"

class Camera;
class CullResults;
class MaterialSharedData;
class Shader;
class ShaderPass;
struct RenderNode;
struct RenderSceneData;
struct SharedLightmapData;

// Sort flags.
enum : uint32_t
{
    kDrawSortSortingKey = 0x1,
    kDrawSortRenderQueue = 0x2,
    kDrawSortBackToFront = 0x4,
    kDrawSortQuantizedFrontToBack = 0x8,
    kDrawSortStateChanges = 0x10,
    kDrawSortSubBatchDescending = 0x20,
};

// Renderer configuration bits.
enum : uint32_t
{
    kDrawConfigLightmapLighting = 0x1,
    kDrawConfigLightProbes = 0x2,
    kDrawConfigProxyVolumes = 0x4,
    kDrawConfigLightmaps = 0x8,
    kDrawConfigLightIndices = 0x10,
};

// Draw flags: the batcher's two switches.
enum : uint32_t
{
    kDrawFlagDynamicBatching = 0x1,
    kDrawFlagInstancing = 0x2,
};

struct DrawRendererSortSettings
{
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    uint32_t sortFlags = 0;
    // Depth is the view-space depth instead of minus the squared distance.
    int32_t sortOrthographic = 0;
};

struct DrawRendererSettings
{
    DrawRendererSortSettings sorting;
    // A shader tag id: the pass whose "LIGHTMODE" value it is draws.
    int32_t shaderPassName = 0;
    int32_t renderQueueMin = 0;
    int32_t renderQueueMax = 0;
    uint32_t layerMask = 0;
    uint32_t rendererConfiguration = 0;
    uint32_t drawFlags = 0;
    // The script handle of the culling results (0 for none).
    intptr_t cullResults = 0;
};

struct DrawShadowsSettings
{
    // The script handle of the culling results (0 for none).
    intptr_t cullResults = 0;
    int32_t lightIndex = 0;
    ShadowSplitData splitData;
};

// The sort part for a camera: its view matrix and position, no sorting,
// orthographic by the camera's transparency sort mode (1 perspective, 2
// orthographic, else the camera's own projection).
void InitializeSortSettings(const Camera& camera, DrawRendererSortSettings& out);

// One (node, material, pass) that passed the filter.
struct ScriptDrawItem
{
    Shader* shader = nullptr;
    uint32_t batchKey = 0;
    int32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    int16_t subMesh = 0;
    int16_t reserved = -1;
    uint16_t materialIndex = 0;
    float sortDepth = 0.0f;
    float minusViewDepth = 0.0f;
    uint32_t geometryWord = 0;
    uint32_t sortingKey = 0x80008000u;
    uint32_t sortingGroupWord = 0xFFFFF000u;
    MaterialSharedData* material = nullptr;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
};

// Bits 0-15 the node's first property-sheet hash, 16-23 the material's
// render state, 24-31 the low byte of the keyword-state hash XOR the
// shader's id.
uint32_t MakeScriptDrawBatchKey(const RenderNode& node, const MaterialSharedData& material, const Shader* shader);
// The material's part of it (bits 16-31).
uint32_t MaterialBatchKeyBits(const MaterialSharedData& material, const Shader* shader);
// The pass of the shader's active sub-shader whose "LIGHTMODE" tag is
// `passName`, or null (also when the material disabled that pass name).
ShaderPass* FindScriptDrawPass(const MaterialSharedData& material, int32_t passName, int32_t& passIndex);
// Appends the items of the nodes that pass the settings' filter, in node
// and material order.
void CollectScriptDrawItems(const DrawRendererSettings& settings, const RenderNode* nodes, int32_t nodeCount,
                            dynamic_array<ScriptDrawItem>& items);
// Whether `a` goes before `b` under `sortFlags`.
bool ScriptDrawItemGoesBefore(const ScriptDrawItem& a, const ScriptDrawItem& b, const RenderNode* nodes,
                              uint32_t sortFlags);
// Sorts unless the flags are 0: `order` receives the item indices in draw
// order, or stays empty when the items themselves are in draw order. Flags
// made only of plain fields sort one packed 64-bit key per item (the items
// stay where they are); the others sort the items with the comparator.
// Both give the comparator's order.
void SortScriptDrawItems(dynamic_array<ScriptDrawItem>& items, const RenderNode* nodes, uint32_t sortFlags,
                         dynamic_array<uint32_t>& order);
// min(workers, max(1, min(ceil(nodes / 256), 16, 2 workers + 2))).
int32_t ComputeScriptDrawJobCount(int32_t nodeCount, int32_t workerCount);

// A prepared DrawRenderers command (temporary job memory, reference
// counted).
struct PreparedScriptDraw
{
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference drops the render-scene data and frees the record.
    void Release();

    std::atomic<int32_t> refCount{1};
    DrawRendererSettings settings;
    // One reference; its lighting (light probes, proxy volumes, per-object
    // light lists) is used when present.
    RenderSceneData* sceneData = nullptr;
    // The nodes drawn: the render-scene data's node queue.
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t jobCount = 0;
    dynamic_array<ScriptDrawItem> items{kMemTempJobAlloc};
    // The draw order of the items (empty: their own order).
    dynamic_array<uint32_t> order{kMemTempJobAlloc};
    // The scene's lightmaps while the graphics jobs run (one reference).
    SharedLightmapData* lightmaps = nullptr;
    // The decode values of the scene's baked lightmaps, taken with them.
    Vector4f lightmapDecode{1.0f, 1.0f, 0.0f, 0.0f};
    JobFence fence;
};

// A prepared group of DrawShadows commands of one light: the light's caster
// nodes, its world matrix, each command's split in order, the caster
// records and the per-node ranges, whose pass masks are the split masks.
struct PreparedShadowGroup
{
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    std::atomic<int32_t> refCount{1};
    RenderNodeQueue casterQueue{kMemTempJobAlloc};
    // The nodes the records index: the caster queue's.
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    Matrix4x4f lightMatrix;
    dynamic_array<ShadowSplitData> splits{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterRange> ranges{kMemTempJobAlloc};
    JobFence fence;
};

// The caster records of every node of the group's queue and the split mask
// of every node that has some (the group's collection job).
void CollectShadowGroupCasters(PreparedShadowGroup& group);
// The split mask of one caster's bounds: bit k for split k unless the
// caster lies outside that split's culling sphere (projected on the light's
// right and up axes, when the first sphere has a positive radius) or
// outside its culling planes.
uint32_t ComputeShadowSplitMask(const AABB& bounds, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits,
                                int32_t splitCount);

// The pass application of the scriptable draws' batchers (null restores the
// material pass application); for tests.
void SetScriptableDrawPassApplication(BatcherPassApplyFunction apply);
