#pragma once

// The per-job draw context of the render loops' job bodies
// (PerObjectPassJobs.h) and the per-object built-in value trackers beside it.
//
// RenderObjectBatcher applies a shader pass when the job body asks
// (SetupPass, after BeginEntry found the pass state changed) and groups
// consecutive compatible nodes into one run. A run of one node without
// instancing is drawn by the node's draw function; a longer run, or any run
// with instancing, by the first node's batch-draw function, or, for nodes
// without one, by DrawMeshNodeBatch (static batches, dynamic batching,
// instanced batches through InstancingProps). The batcher decides; it never
// draws a second way.
//
// PassStateKey is what decides whether the next entry needs its pass again:
// material, shader, pass, the key word (sub-shader, odd negative scale, fade
// sign class, main-light shadows) and the extra word (lightmap indices, the
// per-object light block compared by content, or -1).
//
// Trackers: each remembers the value it last wrote in the current job and
// writes a new one only on a change, flushing the pending run first so a run
// is never drawn with a value meant for a later node. Values go straight
// into the job device's built-in arrays, which the device reads when it next
// applies shader parameters.
//
// Pass application goes through `applyPass` (ApplyMaterialPass by default);
// tests replace it.
//
// Threading: a batcher and its trackers belong to one job and to the thread
// that runs it; they write only that thread's device, its built-in values
// and the job's shading context, and read the shared nodes.
//
// Dynamic batching is allowed only while the build's setting is on
// (IsBuildDynamicBatchingEnabled): one switch for every pass that batches
// (forward, depth textures, shadow casters), read from the build settings.

#include <cstdint>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/ProbeVolumeRecord.h"
#include "Runtime/Lighting/RenderNodeLighting.h"

class GfxDevice;
class MaterialSharedData;
class Shader;
class ShaderPass;
class ShaderSubProgram;
class ShadingContext;
struct BuiltinShaderParamValues;
struct ForwardLightsBlock;
struct LightProbeSampler;
struct RenderNode;

// Key word bits.
enum : uint32_t
{
    kPassKeySubShaderMask = 0x7FFFu,
    kPassKeyOddNegativeScale = 1u << 15,
    kPassKeyFadeClassShift = 16,
    kPassKeyFadeClassMask = 3u << 16,
    kPassKeyMainLightShadows = 1u << 18,
};

// Node batch flags: bit 0 dynamic batching allowed, bit 1 instanced runs,
// bit 2 procedural instancing.
enum : uint32_t
{
    kNodeBatchDynamic = 1u,
    kNodeBatchInstancing = 2u,
    kNodeBatchProcedural = 4u,
    kNodeBatchInstancingBits = kNodeBatchInstancing | kNodeBatchProcedural,
};

// The build settings' dynamic-batching switch; on without build settings, as
// they default.
bool IsBuildDynamicBatchingEnabled();

// 0 for a zero fade, 1 positive, 3 negative.
uint32_t GetFadeSignClass(float fade);
// The node's key word for sub-shader `subShader`.
uint32_t MakePassKeyWord(int32_t subShader, const RenderNode& node, bool mainLightShadows);
// The node's batch flags: dynamic batching unless the node forbids it;
// instanced runs for nodes drawn by batches.
uint32_t GetNodeBatchFlags(const RenderNode& node);
// (abs(f), min(floor(abs(f) 16), 15) / 16, 0, 0).
Vector4f MakeLODFadeVector(float fade);

struct PassStateKey
{
    const MaterialSharedData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderPass* pass = nullptr;
    uint32_t keyWord = 0;
    // Lightmap indices (static in the low half), or -1.
    uint32_t extraWord = 0;
    // The forward job's light block, compared by content; null elsewhere.
    const ForwardLightsBlock* lights = nullptr;
    // The pass is an additive per-light pass: always a change.
    bool perLightPass = false;
};

inline PassStateKey MakePassStateKey(const MaterialSharedData* material, const Shader* shader, const ShaderPass* pass,
                                     uint32_t keyWord, uint32_t extraWord)
{
    PassStateKey key;
    key.material = material;
    key.shader = shader;
    key.pass = pass;
    key.keyWord = keyWord;
    key.extraWord = extraWord;
    return key;
}

// Equal content: main light, counts, lights in order; fades and the two
// last weights within 1e-6. The SH part is not compared.
bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b);
// Whether `next` needs its pass applied again after `previous` (before the
// batch check).
bool PassStateDiffers(const PassStateKey& previous, const PassStateKey& next);

// Stores built-in vector `index` of `values` (nothing outside the table).
void SetBuiltinVector(BuiltinShaderParamValues& values, int32_t index, const Vector4f& value);

// "LOD_FADE_PERCENTAGE" for -1, "LOD_FADE_CROSSFADE" for +1, neither for 0.
void SetLODFadeKeywords(ShadingContext& context, int32_t sign);
// "orvex_LODFade" written directly and the keywords by the sign of `fade`.
void SetLODFadeForEntry(ShadingContext& context, float fade);
// The w of "orvex_WorldTransformParams": -1 with odd negative scale.
void SetWorldTransformSign(bool oddNegativeScale);

typedef int32_t (*BatcherPassApplyFunction)(MaterialSharedData& material, ShadingContext& context, Shader* shader,
                                            ShaderPass* pass, bool useCache, ShaderSubProgram** subPrograms);

class RenderObjectBatcher
{
public:
    RenderObjectBatcher() = default;
    ~RenderObjectBatcher() { Release(); }
    RenderObjectBatcher(const RenderObjectBatcher&) = delete;
    RenderObjectBatcher& operator=(const RenderObjectBatcher&) = delete;

    // Over `nodes` on the calling thread's device; instancing only where the
    // device supports it.
    void Init(const RenderNode* nodes, bool dynamicBatching, bool instancing);
    // Compares `key` with the previous entry's (and runs the batch check
    // when equal). On a change: Flush, remember the key, fade keywords by
    // the key's sign class and the transform sign. True on a change: the
    // caller then sets its state up and calls SetupPass.
    bool BeginEntry(ShadingContext& context, const PassStateKey& key, const RenderNode& node);
    // Forgets the remembered pass state (the next entry is a change).
    void ForgetPassState() { m_HasKey = false; }
    void SetupPass(ShadingContext& context, MaterialSharedData& material, Shader* shader, ShaderPass* pass,
                   uint32_t nodeBatchFlags, bool noDynamicBatching);
    void AddNode(int32_t nodeIndex, int32_t subMesh);
    void Flush();
    // One node with its own pass application, never batched; with
    // `useCustom` only a custom-drawn node (kind 1) draws, through its draw
    // function.
    void DrawWithPass(ShadingContext& context, MaterialSharedData& material, Shader* shader, ShaderPass* pass,
                      int32_t nodeIndex, int32_t subMesh, bool useCustom);
    void Release();

    // The batch check of a node against the pending run.
    bool IsCompatible(const RenderNode& node);

    bool IsInstancingActive() const { return (m_StateFlags & 1u) != 0; }
    int32_t GetPassResult() const { return m_PassResult; }
    int32_t GetPendingCount() const { return int32_t(m_Pending.size()); }
    GfxDevice& GetDevice() const { return *m_Device; }
    BuiltinShaderParamValues& GetBuiltinValues() const { return *m_Builtins; }

    BatcherPassApplyFunction applyPass = nullptr;

private:
    void DrawAlone(const RenderNodeBatchEntry& entry);

    BuiltinShaderParamValues* m_Builtins = nullptr;
    GfxDevice* m_Device = nullptr;
    dynamic_array<RenderNodeBatchEntry> m_Pending{kMemTempJobAlloc};
    bool m_DynamicBatching = false;
    bool m_Instancing = false;
    const RenderNode* m_Nodes = nullptr;
    const void* m_LastCallbacks[2] = {nullptr, nullptr};
    uint32_t m_LastWords[2] = {0, 0};
    int32_t m_PassResult = -1;
    uint32_t m_PassFlags = 0;
    int32_t m_BatchKey = 0;
    const void* m_InstancingLayout[6] = {};
    InstancingProps* m_InstancedState = nullptr;
    uint32_t m_InstancedPropertiesHash = 0;
    uint32_t m_StateFlags = 8u;
    PassStateKey m_Key;
    bool m_HasKey = false;
};

// "orvex_LODFade", by 1/16 steps for positive fades.
class LodFadeTracker
{
public:
    // Writes the zero fade directly.
    explicit LodFadeTracker(RenderObjectBatcher& batcher);
    void Set(float fade);
    float GetLast() const { return m_Last; }

private:
    RenderObjectBatcher& m_Batcher;
    float m_Last = 0.0f;
};

// "orvex_LightmapST" and "orvex_DynamicLightmapST".
class LightmapSTTracker
{
public:
    // Writes (1, 1, 0, 0) to both directly.
    explicit LightmapSTTracker(RenderObjectBatcher& batcher);
    void Apply(const RenderNode& node);

private:
    RenderObjectBatcher& m_Batcher;
    bool m_DefaultsSet = true;
};

// The seven SH vectors.
class AmbientSHTracker
{
public:
    // Writes the zero set directly.
    explicit AmbientSHTracker(RenderObjectBatcher& batcher);
    void Apply(const SphericalHarmonicsL2& sh);
    // With `useProbes` the node's probe SH from `sampler` (its single probe,
    // else the interpolation of its cell), else `sh` as given.
    void ApplyForNode(const LightProbeSampler& sampler, const RenderNode& node, bool useProbes,
                      const SphericalHarmonicsL2& sh);
    const SphericalHarmonicsL2& GetZero() const { return m_Zero; }

private:
    RenderObjectBatcher& m_Batcher;
    SphericalHarmonicsL2 m_Current;
    SphericalHarmonicsL2 m_Zero;
};

// The two reflection probes' vectors and cube textures.
class ReflectionProbeTracker
{
public:
    // Writes `initial` directly.
    ReflectionProbeTracker(RenderObjectBatcher& batcher, const ReflectionProbeBlock& initial);
    void Apply(const ReflectionProbeBlock& block);

private:
    RenderObjectBatcher& m_Batcher;
    ReflectionProbeBlock m_Current;
};

// The proxy-volume values; -1 and indices beyond the records use the
// default record.
class ProbeVolumeTracker
{
public:
    // Writes the default record directly, disabled.
    ProbeVolumeTracker(RenderObjectBatcher& batcher, const ProbeVolumeRecord* records, int32_t recordCount,
                       const ProbeVolumeRecord& defaultRecord);
    void Apply(int32_t volumeIndex);

private:
    RenderObjectBatcher& m_Batcher;
    const ProbeVolumeRecord* m_Records;
    int32_t m_RecordCount;
    ProbeVolumeRecord m_Default;
    int32_t m_Current = -1;
};

// "orvex_ProbesOcclusion".
class ProbeOcclusionTracker
{
public:
    explicit ProbeOcclusionTracker(RenderObjectBatcher& batcher);
    void Apply(const LightProbeSampler& sampler, const RenderNode& node, bool enabled);

private:
    RenderObjectBatcher& m_Batcher;
    Vector4f m_Current{0.0f, 0.0f, 0.0f, 0.0f};
};
