#pragma once

// InstancingProps: what one shader pass reads per instance, and the
// instanced draws built on it. Its data are the pass's
// InstancingPropertySummary (Runtime/GfxDevice/InstancingPropertySummary.h:
// instances per draw, the built-in arrays it reads, the other per-instance
// properties with their kinds, property count and bytes per instance) and the
// pass's per-instance defaults (one element per property, from the shader's
// default values; a property without one reads 0, the zero vector or the
// zero matrix).
//
// Render-node batches (DrawMeshNodeBatch, DrawSpriteNodeBatch): a run of
// nodes that share a material pass is split into fill segments (nodes whose
// property blocks have one layout, so one lookup serves them all) and draw
// segments (nodes drawn by one instanced draw: same mesh and submesh, or
// same sprite mesh and texture rectangle), both restarting at every chunk
// of instancesPerDraw instances. Each chunk is one per-instance upload; each
// draw segment one instanced draw whose base instance (its offset in the
// chunk + 0.5) goes to the shader as orvex_BaseInstanceID.
//
// Chunked draws of one instance sheet (DrawInstancedChunks): the one-frame
// instanced renderers' sheet (orvex_ObjectToWorldArray plus the caller's
// arrays) is drawn in chunks of instancesPerDraw; a caller's array shorter
// than the instance count leaves the rest of its instances at the default.
//
// A pass whose arrays hold no instance (instancesPerDraw below 1, a length
// from shader data) cannot instance: its draws draw nothing and log once.
//
// Built-in arrays: orvex_ObjectToWorldArray (world matrices),
// orvex_WorldToObjectArray (their 3x4 inverses, zero when singular),
// orvex_LODFadeArray (fade v: -v when v <= 0, else min(floor(16v), 15) / 16),
// orvex_SpriteRendererColorArray (sprite colour), orvex_SpriteFlipArray
// ((1 - 2 flipX, 1 - 2 flipY, 0, 0)).
//
// Threading: built by one thread, then read-only; the draws run where the
// render loop draws, their sheets private to one call (temporary-job memory).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/InstancingPropertySummary.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
struct MeshDrawBuffers;
struct MeshDrawRange;
struct RenderNode;
struct RenderNodeBatchEntry;

struct InstanceFillSegment
{
    int32_t first;
    int32_t count;
    int32_t offset; // of its first instance in the chunk
};

struct InstanceDrawSegment
{
    int32_t first;
    int32_t count;
    int32_t offset;
    bool drawChanged; // the draw parameters must be resolved anew
};

// Where an instance sheet keeps one per-instance property (ClassifyProperties).
struct InstancePropertySource
{
    int32_t property;      // index into the summary's properties
    int32_t dataOffset;    // of the sheet's array, -1 when absent
    int32_t arrayLength;   // elements the sheet's array holds, 0 when absent
    int32_t defaultOffset; // of the default value in `defaults`, -1 without one
};

class InstancingProps
{
public:
    InstancingProps() : defaults(kMemShader) {}
    InstancingProps(const InstancingProps&) = delete;
    InstancingProps& operator=(const InstancingProps&) = delete;

    // From a pass's six layouts (null where a stage has none) and its
    // shader's default values (may be null).
    void Build(const GpuProgramParamLayout* const (&layouts)[kPassProgramStageCount],
               const ShaderPropertySheet* shaderDefaults);
    // From the pass last applied on the calling thread.
    void BuildFromLastAppliedPass();

    int32_t GetInstancesPerDraw() const { return summary.maxInstances; }
    // False (and the one log) when the pass's arrays hold no instance.
    bool CheckCanInstance() const;

    // Render-node batches; `entries` are (node index, subset) pairs.
    void DrawMeshNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries,
                           int32_t count, uint32_t channelMask) const;
    void DrawSpriteNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries,
                             int32_t count, uint32_t channelMask) const;
    void SplitMeshRun(const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                      dynamic_array<InstanceFillSegment>& fills, dynamic_array<InstanceDrawSegment>& draws) const;
    void SplitSpriteRun(const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                        dynamic_array<InstanceFillSegment>& fills, dynamic_array<InstanceDrawSegment>& draws) const;
    // A sheet (temporary-job memory, one reference) with an array of `n`
    // elements for every per-instance property, then the built-in arrays the
    // pass reads.
    ShaderPropertySheet* CreateInstanceSheet(int32_t n) const;
    // Writes elements start .. start + count - 1 of every array of `sheet`
    // from the fill segment's nodes.
    void FillInstanceValues(ShaderPropertySheet& sheet, int32_t start, const RenderNodeBatchEntry* entries,
                            int32_t count, const RenderNode* nodes) const;

    // One-frame instanced draws.
    void ClassifyProperties(const ShaderPropertySheet& instanceSheet, dynamic_array<InstancePropertySource>& present,
                            int32_t& presentBytes, dynamic_array<InstancePropertySource>& absent,
                            int32_t& absentBytes) const;
    void DrawInstancedChunks(GfxDevice& device, const ShaderPropertySheet& instanceSheet,
                             const MeshDrawBuffers& buffers, const MeshDrawRange& range, uint32_t channelMask) const;

    InstancingPropertySummary summary;
    ShaderPropertySheet defaults;

private:
    // The two node batches: mesh nodes, or sprite nodes with `sprites`.
    void DrawNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                       uint32_t channelMask, bool sprites) const;
    // The chunk that starts at entry `first`: an instance sheet filled from
    // the fill segments from `nextFill` on, handed to the device.
    void UploadChunk(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                     int32_t first, const dynamic_array<InstanceFillSegment>& fills, size_t& nextFill) const;
};

// The built-in LOD fade value of a node's fade.
float QuantizeInstanceLODFade(float fade);
// The identity of the mesh geometry a node draws, 0 when none: instances
// batch only over one mesh and the render loops sort by it.
uintptr_t MeshKeyOf(const RenderNode& node);

// The device's instancing capability, as cached after each device
// initialisation (CacheInstancingSupport runs from the graphics
// initialisation callbacks).
void CacheInstancingSupport();
bool IsInstancingSupportCached();
