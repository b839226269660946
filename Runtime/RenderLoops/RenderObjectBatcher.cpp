/*
 * Turns an ordered stream of nodes into runs that share state and draws each run together.
 * BeginEntry compares an entry with the previous one and, on a change, draws the pending run and
 * tells the caller to call SetupPass; AddNode then queues the node or draws it at once. The
 * trackers write per-node values into the device's built-in shader parameters, which a pending run
 * reads only when it is drawn. They therefore flush the batcher before changing a value, except
 * for the LOD fade while instancing is active. Init has to come before all of this, and a last
 * Flush before Release.
 */
#include "Runtime/RenderLoops/RenderObjectBatcher.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Tolerance for fades and light weights, so that rounding noise alone does not split a run.
constexpr float kFadeEpsilon = 1e-6f;
constexpr uint32_t kTransformOddNegativeScale = 4;

// A name the device does not know gives -1. The setters ignore that index, so a missing parameter
// needs no check at the places that write it.
int32_t VectorIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}
int32_t MatrixIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinMatrixParam(name, index) ? index : -1;
}
int32_t TextureIndex(const char* name)
{
    int32_t index = -1;
    return FindBuiltinTextureParam(name, index) ? index : -1;
}

// The built-in indices the trackers write, looked up once.
struct TrackedIndices
{
    int32_t lodFade = VectorIndex("orvex_LODFade");
    int32_t lightmapST = VectorIndex("orvex_LightmapST");
    int32_t dynamicLightmapST = VectorIndex("orvex_DynamicLightmapST");
    int32_t sh[7] = {VectorIndex("orvex_SHAr"), VectorIndex("orvex_SHAg"), VectorIndex("orvex_SHAb"),
                     VectorIndex("orvex_SHBr"), VectorIndex("orvex_SHBg"), VectorIndex("orvex_SHBb"),
                     VectorIndex("orvex_SHC")};
    int32_t specHDR[2] = {VectorIndex("orvex_SpecCube0_HDR"), VectorIndex("orvex_SpecCube1_HDR")};
    int32_t specBoxMax[2] = {VectorIndex("orvex_SpecCube0_BoxMax"), VectorIndex("orvex_SpecCube1_BoxMax")};
    int32_t specBoxMin[2] = {VectorIndex("orvex_SpecCube0_BoxMin"), VectorIndex("orvex_SpecCube1_BoxMin")};
    int32_t specPosition[2] = {VectorIndex("orvex_SpecCube0_ProbePosition"),
                               VectorIndex("orvex_SpecCube1_ProbePosition")};
    int32_t specCube[2] = {TextureIndex("orvex_SpecCube0"), TextureIndex("orvex_SpecCube1")};
    int32_t volumeMin = VectorIndex("orvex_ProbeVolumeMin");
    int32_t volumeSizeInv = VectorIndex("orvex_ProbeVolumeSizeInv");
    int32_t volumeParams = VectorIndex("orvex_ProbeVolumeParams");
    int32_t volumeWorldToObject = MatrixIndex("orvex_ProbeVolumeWorldToObject");
    int32_t volumeTexture = TextureIndex("orvex_ProbeVolumeSH");
    int32_t probesOcclusion = VectorIndex("orvex_ProbesOcclusion");
    int32_t worldTransformParams = VectorIndex("orvex_WorldTransformParams");
};

// The table is built on the first call. C++ makes the initialisation of a local static
// thread-safe, which matters because render jobs on several threads can get here at the same time.
const TrackedIndices& Indices()
{
    static const TrackedIndices indices;
    return indices;
}

void SetMatrix(BuiltinShaderParamValues& values, int32_t index, const Matrix4x4f& value)
{
    if (index >= 0 && index < kBuiltinMatrixCount)
        values.matrices[index] = value;
}

// The dimension is stored with the texture, so the cube and 3D textures written below are bound as
// what they are. An unknown index is ignored.
void SetTexture(BuiltinShaderParamValues& values, int32_t index, TextureID texture, int32_t dimension)
{
    if (index < 0 || index >= kBuiltinTextureCount)
        return;
    values.textures[index].textureId = texture;
    values.textures[index].dimension = dimension;
}

int32_t FadeSign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// Fits ApplyMaterialPass to the batcher's function pointer; Init installs it when the owner has
// set no pass application of its own.
int32_t DefaultApplyPass(MaterialSharedData& material, ShadingContext& context, Shader* shader, ShaderPass* pass,
                         bool useCache, ShaderSubProgram** subPrograms)
{
    return ApplyMaterialPass(material, context, shader, pass, nullptr, useCache, subPrograms);
}

// Index values of 0xFFFE and above stand for no lightmap. Either a baked or a realtime map is
// enough.
bool HasLightmap(const RenderNode& node)
{
    return node.sceneRecord.lightmapIndex <= 0xFFFD || node.sceneRecord.realtimeLightmapIndex <= 0xFFFD;
}

// The node's single fixed probe, or -1.
int32_t SingleProbeOf(const RenderNode& node)
{
    // When this bit is set, the tetrahedron index field holds the index of one probe instead.
    // Callers test the result for 0 or more, so a negative stored index falls back to
    // interpolation.
    if (node.sceneRecord.GetField(RendererSceneRecord::kFixedProbeShift, 1) == 0)
        return -1;
    return node.probeInterpolation.tetrahedronIndex;
}
} // namespace

void SetBuiltinVector(BuiltinShaderParamValues& values, int32_t index, const Vector4f& value)
{
    if (index >= 0 && index < kBuiltinVectorCount)
        values.vectors[index] = value;
}

bool IsBuildDynamicBatchingEnabled()
{
    const BuildSettings* settings = GetBuildSettings();
    // Without build settings dynamic batching counts as enabled.
    return settings == nullptr || settings->enableDynamicBatching;
}

uint32_t GetFadeSignClass(float fade)
{
    // Fits the sign into two bits of the key word: 0.4 gives 1, -0.4 gives 3 and 0 gives 0.
    // BeginEntry turns 3 back into -1.
    return fade > 0.0f ? 1u : (fade < 0.0f ? 3u : 0u);
}

// Packs the per-node state that needs a new pass set-up. The node's userWord is its LOD fade, and
// only the sign goes in: fades of 0.3 and 0.7 share a key, and LodFadeTracker deals with the
// amount.
uint32_t MakePassKeyWord(int32_t subShader, const RenderNode& node, bool mainLightShadows)
{
    // The mask keeps a negative sub-shader index from spilling into the flag bits above it.
    uint32_t word = uint32_t(subShader) & kPassKeySubShaderMask;
    if ((node.sceneRecord.transformType & kTransformOddNegativeScale) != 0)
        word |= kPassKeyOddNegativeScale;
    word |= GetFadeSignClass(node.userWord) << kPassKeyFadeClassShift;
    if (mainLightShadows)
        word |= kPassKeyMainLightShadows;
    return word;
}

// Dynamic batching is on unless the node opts out, while instancing is limited to the two draw
// kinds tested here.
uint32_t GetNodeBatchFlags(const RenderNode& node)
{
    uint32_t flags = 0;
    if ((node.nodeFlags & kRenderNodeNoDynamicBatching) == 0)
        flags |= kNodeBatchDynamic;
    if (node.drawKind == kRenderNodeKindRenderer || node.drawKind == kRenderNodeKindInstancedMesh)
        flags |= kNodeBatchInstancing;
    return flags;
}

Vector4f MakeLODFadeVector(float fade)
{
    const float a = std::fabs(fade);
    const float step = std::fmin(std::floor(a * 16.0f), 15.0f) / 16.0f;
    return Vector4f(a, step, 0.0f, 0.0f);
}

bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || std::fabs(a.mainLightFade - b.mainLightFade) > kFadeEpsilon ||
        a.additionalLightCount != b.additionalLightCount || a.vertexLightCount != b.vertexLightCount ||
        std::fabs(a.lastAdditionalLightWeight - b.lastAdditionalLightWeight) > kFadeEpsilon ||
        std::fabs(a.lastVertexLightWeight - b.lastVertexLightWeight) > kFadeEpsilon)
        return false;
    // The count fields already match at this point, so one count serves both blocks. Lights are
    // compared by address and position: the same lights in another order count as different.
    const int32_t count = a.GetLightCount();
    const VisibleLightEntry* const* lightsA = a.GetLights();
    const VisibleLightEntry* const* lightsB = b.GetLights();
    const float* fadesA = a.GetFades();
    const float* fadesB = b.GetFades();
    for (int32_t i = 0; i < count; ++i)
        if (lightsA[i] != lightsB[i] || std::fabs(fadesA[i] - fadesB[i]) > kFadeEpsilon)
            return false;
    return true;
}

bool PassStateDiffers(const PassStateKey& previous, const PassStateKey& next)
{
    // A per-light pass differs even from an identical key, so such draws are not merged. The cheap
    // field comparisons come next, and the light blocks are walked last, when nothing else has
    // decided.
    if (previous.perLightPass || next.perLightPass)
        return true;
    if (previous.material != next.material || previous.pass != next.pass || previous.shader != next.shader)
        return true;
    if (previous.keyWord != next.keyWord || previous.extraWord != next.extraWord)
        return true;
    if (previous.lights == next.lights)
        return false;
    if (previous.lights == nullptr || next.lights == nullptr)
        return true;
    return !ForwardLightsBlocksEqual(*previous.lights, *next.lights);
}

// Writes both keywords on each call, so the previous entry's state cannot linger. At most one ends
// up enabled, and a sign of 0 turns both off.
void SetLODFadeKeywords(ShadingContext& context, int32_t sign)
{
    if (sign < 0)
        context.keywords.Enable(kKeywordLodFadePercentage);
    else
        context.keywords.Disable(kKeywordLodFadePercentage);
    if (sign > 0)
        context.keywords.Enable(kKeywordLodFadeCrossfade);
    else
        context.keywords.Disable(kKeywordLodFadeCrossfade);
}

// Writes the value and the keywords without flushing, so nodes still queued in a batcher have to
// be drawn before this call or they would pick up the new fade.
void SetLODFadeForEntry(ShadingContext& context, float fade)
{
    SetBuiltinVector(GetGfxDevice().GetBuiltinParamValues(), Indices().lodFade, MakeLODFadeVector(fade));
    SetLODFadeKeywords(context, FadeSign(fade));
}

void SetWorldTransformSign(bool oddNegativeScale)
{
    const int32_t index = Indices().worldTransformParams;
    // Only w is replaced; the vector's other components keep what the device holds.
    if (index >= 0 && index < kBuiltinVectorCount)
        GetGfxDevice().GetBuiltinParamValues().vectors[index].w = oddNegativeScale ? -1.0f : 1.0f;
}

// --- Batcher -------------------------------------------------------------------

void RenderObjectBatcher::Init(const RenderNode* nodes, bool dynamicBatching, bool instancing)
{
    m_Device = &GetGfxDevice();
    // The batcher keeps pointers to this device and its parameter block, so it must be used with
    // the device that was current when Init ran.
    m_Builtins = &m_Device->GetBuiltinParamValues();
    m_Nodes = nodes;
    m_DynamicBatching = dynamicBatching;
    m_Instancing = instancing && IsInstancingSupportCached();
    m_Pending.clear();
    m_Pending.reserve(128);
    // A pass application chosen by the owner has to be set before the first SetupPass, and it
    // survives Init.
    if (applyPass == nullptr)
        applyPass = &DefaultApplyPass;
}

// Returns true when the caller has to run SetupPass before adding the node. That is the case for
// the first entry, for a different key, and for a node that cannot join the current run although
// its key matches.
bool RenderObjectBatcher::BeginEntry(ShadingContext& context, const PassStateKey& key, const RenderNode& node)
{
    bool change = !m_HasKey || PassStateDiffers(m_Key, key);
    if (!change && !IsCompatible(node))
        change = true;
    if (!change)
        return false;
    // The pending nodes belong to the old pass and keywords, so they are drawn before any state
    // changes below.
    Flush();
    m_Key = key;
    m_HasKey = true;
    const uint32_t fadeClass = (key.keyWord & kPassKeyFadeClassMask) >> kPassKeyFadeClassShift;
    SetLODFadeKeywords(context, fadeClass == 3 ? -1 : (fadeClass == 1 ? 1 : 0));
    SetWorldTransformSign((key.keyWord & kPassKeyOddNegativeScale) != 0);
    return true;
}

void RenderObjectBatcher::SetupPass(ShadingContext& context, MaterialSharedData& material, Shader* shader,
                                    ShaderPass* pass, uint32_t nodeBatchFlags, bool noDynamicBatching)
{
    // Instancing needs the batcher's switch, a material with instancing variants and a pass that
    // has one; a single missing condition falls back to plain drawing.
    const bool instancingActive = m_Instancing && (material.flags & kMaterialInstancingVariants) != 0 &&
                                  pass != nullptr && pass->hasInstancingVariant;
    // Bit 0 records that instancing is active. The node's instancing bits are stored as well,
    // because IsCompatible compares later nodes with them.
    m_StateFlags = (m_StateFlags & ~7u) | (instancingActive ? 1u : 0u) | (nodeBatchFlags & kNodeBatchInstancingBits);
    // The keywords have to be settled before the pass is applied, since they select the shader
    // variant. At most one of the two stays on.
    if (instancingActive && (nodeBatchFlags & kNodeBatchInstancing) != 0)
    {
        context.keywords.Enable(kKeywordInstancingOn);
        context.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else if ((nodeBatchFlags & kNodeBatchProcedural) != 0)
    {
        context.keywords.Enable(kKeywordProceduralInstancingOn);
        context.keywords.Disable(kKeywordInstancingOn);
    }
    else
    {
        context.keywords.Disable(kKeywordInstancingOn);
        context.keywords.Disable(kKeywordProceduralInstancingOn);
    }

    // A pass that evaluates its state on each apply must not be answered from the cache.
    const bool useCache = pass == nullptr || !pass->evaluateStatePerApply;
    m_PassResult = pass != nullptr ? applyPass(material, context, shader, pass, useCache, nullptr) : -1;
    const int32_t disableMode = shader != nullptr && shader->GetRuntimeShader() != nullptr
                                    ? shader->GetRuntimeShader()->disableBatching & 3
                                    : 0;
    // Bit 0 copies bit 0 of the pass result, bit 1 forbids dynamic batching and bits 2 and 3 hold
    // the shader's batching mode. Result 1 with dynamic batching forbidden and mode 2 gives 1 + 2
    // + 8 = 11. The test for -1 comes first because that value has all bits set and would read as
    // permission.
    m_PassFlags = (m_PassResult != -1 && (m_PassResult & 1) != 0 ? 1u : 0u) | (noDynamicBatching ? 2u : 0u) |
                  (uint32_t(disableMode) << 2);

    if (m_PassResult != -1 && context.keywords.IsEnabled(kKeywordInstancingOn))
    {
        const AppliedPassRecord& applied = GetLastAppliedPass();
        // The instancing state is kept while the applied pass has the same layouts, which saves a
        // rebuild on each set-up. Comparing them relies on the copy stored after Build.
        if (m_InstancedState == nullptr || std::memcmp(m_InstancingLayout, applied.layouts, sizeof(applied.layouts)))
        {
            if (m_InstancedState == nullptr)
                m_InstancedState = ORVEX_NEW(InstancingProps, kMemTempJobAlloc);
            m_InstancedState->Build(applied.layouts, applied.defaults);
            std::memcpy(m_InstancingLayout, applied.layouts, sizeof(applied.layouts));
        }
    }
    else
    {
        if (m_InstancedState != nullptr)
        {
            ORVEX_DELETE(m_InstancedState, kMemTempJobAlloc);
            m_InstancedState = nullptr;
        }
        std::memset(m_InstancingLayout, 0, sizeof(m_InstancingLayout));
        // The pass failed or runs without the instancing keyword, so AddNode and Flush have to
        // take the plain path even if bit 0 was set above.
        m_StateFlags &= ~1u;
    }
}

bool RenderObjectBatcher::IsCompatible(const RenderNode& node)
{
    const bool instancing = IsInstancingActive();
    // The instancing keywords were chosen for one kind of node, so a node with other instancing
    // bits needs a new set-up.
    if (instancing && (GetNodeBatchFlags(node) & kNodeBatchInstancingBits) != (m_StateFlags & kNodeBatchInstancingBits))
        return false;
    if (node.staticBatchKey == m_BatchKey)
        return true;
    if (!instancing)
        return false;
    // The instanced batch splits its run by property-block layout itself, so
    // differing per-instance properties never make a run unusable.
    m_InstancedPropertiesHash = node.propertySheetHash[0];
    // AddNode sets this bit when it starts an instanced run. Before that there is no run to join,
    // and the node counts as a change.
    return (m_StateFlags & 8u) != 0;
}

// Sets the world transform and draws one node with the applied pass. The single-node callback is
// preferred, a batch callback gets a batch of one, and a node with neither draws nothing.
void RenderObjectBatcher::DrawAlone(const RenderNodeBatchEntry& entry)
{
    const RenderNode& node = m_Nodes[entry.nodeIndex];
    m_Device->SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
    if (node.draw != nullptr)
        node.draw(m_Nodes, entry.nodeIndex, uint32_t(m_PassResult), entry.subMesh);
    else if (node.batchDraw != nullptr)
        node.batchDraw(m_Nodes, &entry, 1, nullptr, uint32_t(m_PassResult), nullptr);
}

void RenderObjectBatcher::AddNode(int32_t nodeIndex, int32_t subMesh)
{
    // SetupPass had no pass or could not apply it, so its nodes are skipped.
    if (m_PassResult == -1)
        return;
    const RenderNode& node = m_Nodes[nodeIndex];
    const uint32_t words[2] = {node.nodeFlags, uint32_t(node.drawKind)};
    const void* callbacks[2] = {reinterpret_cast<const void*>(node.draw),
                                reinterpret_cast<const void*>(node.batchDraw)};
    // Flush draws a whole run through the callbacks of its first node, so nodes with other
    // callbacks, flags or draw kind must not join it.
    if (std::memcmp(callbacks, m_LastCallbacks, sizeof(callbacks)) != 0 ||
        std::memcmp(words, m_LastWords, sizeof(words)))
    {
        Flush();
        std::memcpy(m_LastCallbacks, callbacks, sizeof(callbacks));
        std::memcpy(m_LastWords, words, sizeof(words));
    }
    const RenderNodeBatchEntry entry = {nodeIndex, subMesh};
    if (!IsInstancingActive())
    {
        const uint32_t disableMode = (m_PassFlags >> 2) & 3u;
        // A node is drawn alone when the pass result lacks bit 0, when the node opts out, in mode
        // 1, or in mode 2 while it is fading. In mode 2 a fade of 0.5 is drawn alone, while a fade
        // of 0 is queued.
        const bool alone = (m_PassFlags & 1u) == 0 || (GetNodeBatchFlags(node) & kNodeBatchDynamic) == 0 ||
                           disableMode == 1 || (disableMode == 2 && node.userWord != 0.0f);
        if (alone)
        {
            // Earlier nodes go first, which keeps the order of the sorted list.
            Flush();
            DrawAlone(entry);
            // Remembered although nothing is queued, because IsCompatible checks the next node
            // against it.
            m_BatchKey = node.staticBatchKey;
            return;
        }
    }
    if (m_Pending.empty())
    {
        m_BatchKey = node.staticBatchKey;
        if (IsInstancingActive())
        {
            m_InstancedPropertiesHash = node.propertySheetHash[0];
            m_StateFlags |= 8u;
        }
    }
    m_Pending.push_back(entry);
}

void RenderObjectBatcher::Flush()
{
    const int32_t count = int32_t(m_Pending.size());
    if (count == 0)
        return;
    const bool instanced = IsInstancingActive() && m_InstancedState != nullptr;
    // A single node skips the batch path unless it is instanced, as the instanced variant still
    // needs its instancing properties.
    if (count == 1 && !instanced)
        DrawAlone(m_Pending[0]);
    else
    {
        const RenderNode& first = m_Nodes[m_Pending[0].nodeIndex];
        const InstancingProps* instancing = instanced ? m_InstancedState : nullptr;
        if (first.batchDraw != nullptr)
            first.batchDraw(m_Nodes, m_Pending.data(), count, nullptr, uint32_t(m_PassResult), instancing);
        else
            DrawMeshNodeBatch(*m_Device, m_Nodes, m_Pending.data(), count, m_DynamicBatching && (m_PassFlags & 2u) == 0,
                              nullptr, uint32_t(m_PassResult), instancing);
    }
    m_Pending.clear();
}

// Draws one node with a pass outside the normal sequence. Pending nodes are drawn first with the
// old state, and instancing is turned off before the pass is applied. Dropping the key makes the
// next BeginEntry report a change, so the pass applied here cannot leak into a later run.
void RenderObjectBatcher::DrawWithPass(ShadingContext& context, MaterialSharedData& material, Shader* shader,
                                       ShaderPass* pass, int32_t nodeIndex, int32_t subMesh, bool useCustom)
{
    Flush();
    context.keywords.Disable(kKeywordInstancingOn);
    if (m_InstancedState != nullptr)
    {
        ORVEX_DELETE(m_InstancedState, kMemTempJobAlloc);
        m_InstancedState = nullptr;
    }
    std::memset(m_InstancingLayout, 0, sizeof(m_InstancingLayout));
    m_StateFlags &= ~1u;
    m_PassResult = pass != nullptr ? applyPass(material, context, shader, pass, true, nullptr) : -1;
    // The pass is applied outside the remembered state.
    m_HasKey = false;
    if (m_PassResult == -1)
        return;
    const RenderNode& node = m_Nodes[nodeIndex];
    const RenderNodeBatchEntry entry = {nodeIndex, subMesh};
    // With this flag only nodes of the custom kind that have a draw callback are drawn; others
    // draw nothing.
    if (useCustom)
    {
        m_Device->SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
        if (node.drawKind == kRenderNodeKindCustom && node.draw != nullptr)
            node.draw(m_Nodes, nodeIndex, uint32_t(m_PassResult), subMesh);
        return;
    }
    DrawAlone(entry);
}

void RenderObjectBatcher::Release()
{
    if (m_InstancedState != nullptr)
    {
        ORVEX_DELETE(m_InstancedState, kMemTempJobAlloc);
        m_InstancedState = nullptr;
    }
    // Nodes still pending are discarded, not drawn, so Flush has to be called first.
    m_Pending.clear();
    m_Pending.shrink_to_fit();
}

// --- Trackers ------------------------------------------------------------------

LodFadeTracker::LodFadeTracker(RenderObjectBatcher& batcher) : m_Batcher(batcher)
{
    // The device may still hold another user's fade. It is cleared here because Set writes nothing
    // for a fade it takes as unchanged.
    SetBuiltinVector(batcher.GetBuiltinValues(), Indices().lodFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LodFadeTracker::Set(float fade)
{
    // While instancing is active a new fade is written without ending the run.
    if (m_Batcher.IsInstancingActive())
    {
        SetBuiltinVector(m_Batcher.GetBuiltinValues(), Indices().lodFade, MakeLODFadeVector(fade));
        m_Last = fade;
        return;
    }
    const int32_t sign = FadeSign(fade);
    // Positive fades count as equal within the same sixteenth: 0.30 and 0.31 both give step 4, but
    // 0.32 gives step 5 and flushes. Negative fades have to match within the tolerance, so -0.30
    // followed by -0.31 flushes. A change of sign flushes too.
    const bool unchanged = sign == FadeSign(m_Last) && (sign >= 0 || std::fabs(m_Last - fade) <= kFadeEpsilon);
    if (unchanged && (sign <= 0 || std::floor(16.0f * m_Last) == std::floor(16.0f * fade)))
    {
        m_Last = fade;
        return;
    }
    m_Batcher.Flush();
    SetBuiltinVector(m_Batcher.GetBuiltinValues(), Indices().lodFade, MakeLODFadeVector(fade));
    m_Last = fade;
}

LightmapSTTracker::LightmapSTTracker(RenderObjectBatcher& batcher) : m_Batcher(batcher)
{
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    SetBuiltinVector(batcher.GetBuiltinValues(), Indices().lightmapST, identity);
    SetBuiltinVector(batcher.GetBuiltinValues(), Indices().dynamicLightmapST, identity);
}

void LightmapSTTracker::Apply(const RenderNode& node)
{
    BuiltinShaderParamValues& values = m_Batcher.GetBuiltinValues();
    // Statically batched nodes take the identity values even when lightmapped, so they can share a
    // run. A lightmapped node outside a static batch flushes without any comparison and so starts
    // a new run.
    if (HasLightmap(node) && node.sceneRecord.staticBatchSubMeshCount == 0)
    {
        m_Batcher.Flush();
        SetBuiltinVector(values, Indices().lightmapST, node.sceneRecord.lightmapScaleOffset);
        SetBuiltinVector(values, Indices().dynamicLightmapST, node.sceneRecord.realtimeLightmapScaleOffset);
        m_DefaultsSet = false;
        return;
    }
    // After the first node with default values, further ones cost nothing and leave the run
    // intact.
    if (m_DefaultsSet)
        return;
    m_Batcher.Flush();
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    SetBuiltinVector(values, Indices().lightmapST, identity);
    SetBuiltinVector(values, Indices().dynamicLightmapST, identity);
    m_DefaultsSet = true;
}

AmbientSHTracker::AmbientSHTracker(RenderObjectBatcher& batcher) : m_Batcher(batcher)
{
    Vector4f vectors[7];
    // Writes the constants of the tracker's starting value, so that the device and m_Current agree
    // before Apply begins to skip equal values.
    m_Current.GetShaderConstants(vectors);
    for (int32_t i = 0; i < 7; ++i)
        SetBuiltinVector(batcher.GetBuiltinValues(), Indices().sh[i], vectors[i]);
}

void AmbientSHTracker::Apply(const SphericalHarmonicsL2& sh)
{
    // Compares exact bytes, without a tolerance: the smallest difference in a coefficient ends the
    // run.
    if (std::memcmp(m_Current.sh, sh.sh, sizeof(sh.sh)) == 0)
        return;
    m_Current = sh;
    m_Batcher.Flush();
    Vector4f vectors[7];
    sh.GetShaderConstants(vectors);
    for (int32_t i = 0; i < 7; ++i)
        SetBuiltinVector(m_Batcher.GetBuiltinValues(), Indices().sh[i], vectors[i]);
}

void AmbientSHTracker::ApplyForNode(const LightProbeSampler& sampler, const RenderNode& node, bool useProbes,
                                    const SphericalHarmonicsL2& sh)
{
    // The given harmonics are used only when the node takes no probes. Otherwise a fixed probe
    // wins over interpolation.
    if (!useProbes)
    {
        Apply(sh);
        return;
    }
    SphericalHarmonicsL2 probe;
    const int32_t single = SingleProbeOf(node);
    if (single >= 0)
        sampler.GetProbeSH(uint32_t(single), probe);
    else
        sampler.GetInterpolatedSH(node.probeInterpolation, probe);
    Apply(probe);
}

namespace
{
void WriteReflectionBlock(BuiltinShaderParamValues& values, const ReflectionProbeBlock& block)
{
    const TrackedIndices& at = Indices();
    for (int32_t i = 0; i < 2; ++i)
    {
        const ReflectionProbeBlockProbe& probe = block.probes[i];
        // The shader gets box corners instead of centre and extent: centre 2 with extent 3 becomes
        // -1 to 5. The blend between the two probes travels in w of the first probe's lower
        // corner, and the second probe has 1 there.
        const Vector3f low = probe.boxCenter - probe.boxExtent;
        const Vector3f high = probe.boxCenter + probe.boxExtent;
        SetBuiltinVector(values, at.specHDR[i], probe.hdrDecode);
        SetBuiltinVector(values, at.specBoxMax[i], Vector4f(high.x, high.y, high.z, 1.0f));
        SetBuiltinVector(values, at.specBoxMin[i], Vector4f(low.x, low.y, low.z, i == 0 ? block.blend : 1.0f));
        SetBuiltinVector(values, at.specPosition[i], probe.position);
        SetTexture(values, at.specCube[i], probe.texture, kTexDimCube);
    }
}

void WriteProbeVolume(BuiltinShaderParamValues& values, const ProbeVolumeRecord& record, bool enabled)
{
    const TrackedIndices& at = Indices();
    const Vector3f low = record.samplingBox.m_Center - record.samplingBox.m_Extent;
    SetBuiltinVector(values, at.volumeMin, Vector4f(low.x, low.y, low.z, 0.0f));
    // The scale maps an offset from the lower corner to 0..1: an extent of 4 is a box 8 wide and
    // gives 0.5 / 4 = 0.125. A disabled volume, or one whose extent is about 1e-5 long or less,
    // keeps a scale of 1 and so avoids dividing by a zero extent.
    Vector4f sizeInv(1.0f, 1.0f, 1.0f, 0.0f);
    const Vector3f& e = record.samplingBox.m_Extent;
    if (enabled && e.x * e.x + e.y * e.y + e.z * e.z > 1e-10f)
        sizeInv = Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f);
    SetBuiltinVector(values, at.volumeSizeInv, sizeInv);
    SetMatrix(values, at.volumeWorldToObject, record.worldToVolume);
    SetBuiltinVector(values, at.volumeParams,
                     Vector4f(enabled ? 1.0f : 0.0f, record.localSpace ? 1.0f : 0.0f, record.texelWidth, 0.0f));
    SetTexture(values, at.volumeTexture, record.texture, kTexDim3D);
}
} // namespace

ReflectionProbeTracker::ReflectionProbeTracker(RenderObjectBatcher& batcher, const ReflectionProbeBlock& initial)
    : m_Batcher(batcher)
{
    // Copies raw bytes, padding included, because Apply compares raw bytes. A difference in
    // padding alone can only cause an extra flush, not hide a real change.
    std::memcpy(static_cast<void*>(&m_Current), &initial, sizeof(m_Current));
    WriteReflectionBlock(batcher.GetBuiltinValues(), m_Current);
}

void ReflectionProbeTracker::Apply(const ReflectionProbeBlock& block)
{
    if (std::memcmp(&m_Current, &block, sizeof(block)) == 0)
        return;
    std::memcpy(static_cast<void*>(&m_Current), &block, sizeof(m_Current));
    m_Batcher.Flush();
    WriteReflectionBlock(m_Batcher.GetBuiltinValues(), m_Current);
}

ProbeVolumeTracker::ProbeVolumeTracker(RenderObjectBatcher& batcher, const ProbeVolumeRecord* records,
                                       int32_t recordCount, const ProbeVolumeRecord& defaultRecord)
    : m_Batcher(batcher), m_Records(records), m_RecordCount(records != nullptr ? recordCount : 0),
      m_Default(defaultRecord)
{
    WriteProbeVolume(batcher.GetBuiltinValues(), m_Default, false);
}

void ProbeVolumeTracker::Apply(int32_t volumeIndex)
{
    // An index beyond the records (a stale node) draws as no volume.
    if (volumeIndex < -1 || volumeIndex >= m_RecordCount)
        volumeIndex = -1;
    // Compared after the range check: with 3 records, indices 7 and 9 both become -1, and the
    // second causes no flush.
    if (volumeIndex == m_Current)
        return;
    m_Current = volumeIndex;
    m_Batcher.Flush();
    const bool enabled = volumeIndex != -1;
    // Without a volume the default record still supplies the texture and matrix, while the enabled
    // value in the parameters is 0.
    WriteProbeVolume(m_Batcher.GetBuiltinValues(), enabled ? m_Records[volumeIndex] : m_Default, enabled);
}

ProbeOcclusionTracker::ProbeOcclusionTracker(RenderObjectBatcher& batcher) : m_Batcher(batcher)
{
    SetBuiltinVector(batcher.GetBuiltinValues(), Indices().probesOcclusion, m_Current);
}

void ProbeOcclusionTracker::Apply(const LightProbeSampler& sampler, const RenderNode& node, bool enabled)
{
    // All ones is the result when occlusion is disabled for the node, so such nodes can share a
    // run.
    float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (enabled)
    {
        const int32_t single = SingleProbeOf(node);
        if (single >= 0)
            sampler.GetProbeOcclusionMask(single, value);
        else
            sampler.GetInterpolatedOcclusionMask(node.probeInterpolation, value);
    }
    const Vector4f next(value[0], value[1], value[2], value[3]);
    const float dx = next.x - m_Current.x, dy = next.y - m_Current.y, dz = next.z - m_Current.z,
                dw = next.w - m_Current.w;
    // The limit is a squared distance, so differences up to about 1e-5 are ignored. m_Current is
    // left alone in that case: later values are measured against what was last written, and small
    // steps cannot add up unnoticed.
    if (dx * dx + dy * dy + dz * dz + dw * dw <= 1e-10f)
        return;
    m_Current = next;
    m_Batcher.Flush();
    SetBuiltinVector(m_Batcher.GetBuiltinValues(), Indices().probesOcclusion, next);
}
