/*
 * Draws the entries of a render pass in slices, one slice per job: motion vectors, depth,
 * replacement shader, deferred G-buffer and forward. A job points a RenderObjectBatcher at the
 * render nodes, walks its range and skips entries whose node, material or pass does not resolve.
 * The rest is either grouped by pass key (BeginEntry, SetupPass when the key changed, then
 * AddNode) or drawn one at a time with DrawWithPass. Per-object lighting values go through
 * trackers bound to the batcher, while keywords and global values go into the job's shading
 * context, so state must be set before the draw that needs it and pending nodes flushed before it
 * changes under them.
 */
#include "Runtime/RenderLoops/PerObjectPassJobs.h"

#include <algorithm>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/Lighting/RenderNodeLighting.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/RenderLoops/ForwardShadows.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int32_t kBlackCubeBuiltinTexture = 10;
constexpr int32_t kDirectionalLight = 1;

// `index` is read and written: a negative value is replaced by the shader's active sub-shader, and
// the caller goes on with the resolved number. With activeSubShader 2, an index of -1 comes back
// as 2. A non-null result also means that `shader` itself is non-null, which callers rely on.
SubShader* SubShaderOf(const Shader* shader, int32_t& index)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    if (index < 0)
        index = runtime->activeSubShader;
    // Tests again for a negative index because the active sub-shader may itself be negative.
    if (index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    return runtime->GetSubShader(index);
}

// Turns the lookup into a single number, -1 when the name is not a built-in vector.
int32_t BuiltinVector(const char* name)
{
    int32_t index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}

// Packs both lightmap indices into one word of the pass key, static in the low 16 bits and
// realtime in the high 16: static 3 with realtime 1 gives 0x00010003. Nodes with different
// lightmaps thus get different keys, which matters because the lightmaps are bound only when the
// key changes.
uint32_t LightmapWord(const RenderNode& node)
{
    return uint32_t(node.sceneRecord.lightmapIndex) | uint32_t(node.sceneRecord.realtimeLightmapIndex) << 16;
}

// Dynamic batching is dropped for a job whose context is marked for graphics jobs, whatever the
// pass asked for.
bool DynamicBatchingInJob(bool wanted, const PassJobRecord& job)
{
    return wanted && !job.shadingContext.graphicsJobs;
}

} // namespace

// Maps a material's sub-mesh to its place in the static batch's combined mesh. With first sub-mesh
// 10 and a count of 3, sub-mesh 1 gives 11, and sub-mesh 5 is clamped to 2 and gives 12. With a
// count of 0 there is no clamp and only the first sub-mesh is added.
int32_t GetStaticBatchSubMesh(const RenderNode& node, int32_t subMesh)
{
    const int32_t count = node.sceneRecord.staticBatchSubMeshCount;
    if (count > 0)
        subMesh = std::min(subMesh, count - 1);
    return subMesh + node.sceneRecord.staticBatchFirstSubMesh;
}

// Starts from the bit that marks a deferred object and adds one bit per condition. `layerBit` is a
// bit position, not a mask: 2 adds the value 4, and anything outside 0..3 (such as the -1 used for
// no layer) adds nothing.
uint32_t GetGBufferStencilBits(bool hasStaticLightmap, bool probeLit, bool inShadowDistance, int32_t layerBit)
{
    uint32_t bits = kGBufferStencilDeferredObject;
    if (!hasStaticLightmap && !probeLit)
        bits |= kGBufferStencilNoLightmapNoProbes;
    if (!inShadowDistance)
        bits |= kGBufferStencilBeyondShadowDistance;
    if (layerBit >= 0 && layerBit < 4)
        bits |= 1u << layerBit;
    return bits;
}

// --- Motion vectors ------------------------------------------------------------

void MotionVectorsJob(PassJobRecord& job, const MotionVectorsJobData& data)
{
    ShadingContext& context = job.shadingContext;
    RenderObjectBatcher batcher;
    batcher.applyPass = job.applyPass;
    // Both batching switches are off, since the values set below, such as the previous world
    // matrix, differ from node to node.
    batcher.Init(data.nodes, false, false);
    const int32_t lodFade = BuiltinVector("orvex_LODFade");
    const int32_t hasLastPosition = GetPropertyNameId("_HasLastPositionData");
    const int32_t forceNoMotion = GetPropertyNameId("_ForceNoMotion");
    const int32_t depthBias = GetPropertyNameId("_MotionVectorDepthBias");
    const int32_t nonJitteredVP = GetPropertyNameId("_NonJitteredVP");
    const int32_t previousVP = GetPropertyNameId("_PreviousVP");
    const int32_t previousM = GetPropertyNameId("_PreviousM");
    for (int32_t i = job.first; i < job.end; ++i)
    {
        const PerObjectPassEntry& entry = data.entries[i];
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, entry.nodeIndex);
        // A material given by the entry wins over the one the node holds at the entry's material
        // index.
        MaterialSharedData* material = node == nullptr             ? nullptr
                                       : entry.material != nullptr ? entry.material
                                                                   : RenderNodeMaterialAt(*node, entry.materialIndex);
        if (material == nullptr || entry.pass == nullptr)
            continue;
        // Whatever the batcher still holds must go out before this entry's fade, sign and global
        // values replace the current ones.
        batcher.Flush();
        const uint32_t keyWord = MakePassKeyWord(0, *node, false);
        // The fade class is read back from the key word, so this job sees the same class the
        // batched passes put in their keys.
        const uint32_t fadeClass = (keyWord & kPassKeyFadeClassMask) >> kPassKeyFadeClassShift;
        const float s = fadeClass != 0 ? 1.0f : 0.0f;
        SetBuiltinVector(batcher.GetBuiltinValues(), lodFade, MakeLODFadeVector(s));
        // Class 1 turns into keyword value 1, class 3 into -1 and the others into 0. Class 2
        // therefore gets a fade vector made from 1.0 but no fade direction in the keywords.
        SetLODFadeKeywords(context, fadeClass == 3 ? -1 : (fadeClass == 1 ? 1 : 0));
        SetWorldTransformSign((keyWord & kPassKeyOddNegativeScale) != 0);
        // This one-bit field is used twice: as the shader's flag that last positions exist, and in
        // DrawWithPass so that the draw itself takes account of them.
        const bool lastPosition = node->sceneRecord.GetField(RendererSceneRecord::kNodeBuilderBitShift, 1) != 0;
        // The per-draw values go in as the job's global values, which the
        // pass application reads.
        ShaderPropertySheet& values = context.values;
        values.SetFloat(hasLastPosition, lastPosition ? 1.0f : 0.0f);
        // Motion vector mode 2 makes the shader write no motion; the other modes leave the flag at
        // 0.
        values.SetFloat(forceNoMotion, node->sceneRecord.GetMotionVectorMode() == 2 ? 1.0f : 0.0f);
        values.SetFloat(depthBias, -0.001f);
        values.SetMatrix(nonJitteredVP, data.nonJitteredViewProjection);
        values.SetMatrix(previousVP, data.previousViewProjection);
        values.SetMatrix(previousM, node->sceneRecord.previousWorldMatrix);
        batcher.DrawWithPass(context, *material, entry.shader, entry.pass, entry.nodeIndex, node->subMeshIndex,
                             lastPosition);
    }
    batcher.Flush();
    batcher.Release();
}

// --- Depth pass ----------------------------------------------------------------

void DepthPassJob(PassJobRecord& job, const DepthPassJobData& data)
{
    ShadingContext& context = job.shadingContext;
    RenderObjectBatcher batcher;
    batcher.applyPass = job.applyPass;
    batcher.Init(data.nodes, DynamicBatchingInJob(data.dynamicBatching, job), data.instancing);
    LodFadeTracker fade(batcher);
    GfxDevice& device = batcher.GetDevice();
    device.SetViewMatrix(data.viewMatrix);
    // The shadow caster passes drawn here belong to no light, so the bias is zeroed and no light's
    // offset carries over into the depth.
    SetBuiltinVector(batcher.GetBuiltinValues(), BuiltinVector("orvex_LightShadowBias"),
                     Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // As for a directional light with hard shadows.
    context.keywords.Enable(kKeywordShadowsDepth);
    context.keywords.Disable(kKeywordShadowsSoft);
    if (data.shadowProjection == 1)
        context.keywords.Enable(kKeywordShadowsSplitSpheres);
    else
        context.keywords.Disable(kKeywordShadowsSplitSpheres);
    context.keywords.Disable(kKeywordShadowsScreen);
    context.keywords.Disable(kKeywordShadowsCube);

    for (int32_t i = job.first; i < job.end; ++i)
    {
        const PerObjectPassEntry& entry = data.entries[i];
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, entry.nodeIndex);
        MaterialSharedData* material = node != nullptr ? RenderNodeMaterialAt(*node, entry.materialIndex) : nullptr;
        // A copy, because SubShaderOf may replace a negative index; the shadow caster lookup and
        // the key below need the resolved one.
        int32_t subShader = entry.subShaderIndex;
        if (material == nullptr || SubShaderOf(entry.shader, subShader) == nullptr)
            continue;
        int32_t passIndex = -1;
        ShaderPass* pass = entry.shader->GetShadowCasterPass(subShader, passIndex);
        if (pass == nullptr)
            continue;
        fade.Set(node->userWord);
        // The other batched passes put the lightmap word in the last place of the key. Depth does
        // not depend on lightmaps, so a constant stands there and nodes with different lightmaps
        // can still share a batch.
        const PassStateKey key =
            MakePassStateKey(material, entry.shader, pass, MakePassKeyWord(subShader, *node, false), 0xFFFFFFFFu);
        // The pass is applied only when the key differs from the running batch; otherwise the node
        // just joins it.
        if (batcher.BeginEntry(context, key, *node))
            batcher.SetupPass(context, *material, entry.shader, pass, GetNodeBatchFlags(*node), false);
        batcher.AddNode(entry.nodeIndex, GetStaticBatchSubMesh(*node, entry.subMesh));
    }
    batcher.Flush();
    // An instanced batch can leave this keyword on, so it is turned off once the last batch is
    // flushed.
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// --- Replacement pass ----------------------------------------------------------

void ReplacementPassJob(PassJobRecord& job, const ReplacementPassJobData& data)
{
    ShadingContext& context = job.shadingContext;
    RenderObjectBatcher batcher;
    batcher.applyPass = job.applyPass;
    batcher.Init(data.nodes, DynamicBatchingInJob(data.dynamicBatching, job), true);
    batcher.GetDevice().SetViewMatrix(data.viewMatrix);
    // Entries are drawn one by one in their given order, and each goes through all passes of its
    // sub-shader, whatever their light mode, before the next entry starts.
    for (int32_t i = job.first; i < job.end; ++i)
    {
        const PerObjectPassEntry& entry = data.entries[i];
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, entry.nodeIndex);
        MaterialSharedData* material = node != nullptr ? RenderNodeMaterialAt(*node, entry.materialIndex) : nullptr;
        int32_t subShaderIndex = entry.subShaderIndex;
        SubShader* subShader = material != nullptr ? SubShaderOf(entry.shader, subShaderIndex) : nullptr;
        if (subShader == nullptr)
            continue;
        SetLODFadeForEntry(context, node->userWord);
        // Bit 2 of the transform type (mask 4) gives the sign of the world transform. It has to be
        // set for each entry, as the value of the previous node would otherwise stay in force.
        SetWorldTransformSign((node->sceneRecord.transformType & 4u) != 0);
        const int32_t subMesh = GetStaticBatchSubMesh(*node, entry.subMesh);
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
            batcher.DrawWithPass(context, *material, entry.shader, subShader->GetPass(p), entry.nodeIndex, subMesh,
                                 false);
    }
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// --- G-buffer ------------------------------------------------------------------

void DeferredGBufferJob(PassJobRecord& job, const DeferredGBufferJobData& data)
{
    ShadingContext& context = job.shadingContext;
    SetLightmapDecodeValues(data.lightmapDecode, data.realtimeLightmapDecode, context);
    RenderObjectBatcher batcher;
    batcher.applyPass = job.applyPass;
    batcher.Init(data.nodes, DynamicBatchingInJob(data.dynamicBatching, job), true);
    AmbientSHTracker sh(batcher);
    ProbeOcclusionTracker occlusion(batcher);
    LightmapSTTracker lightmaps(batcher);
    LodFadeTracker fade(batcher);
    const ProbeVolumeRecord defaultVolume = ProbeVolumeRecord::MakeDefault();
    ProbeVolumeTracker volumes(batcher, data.volumes, data.volumeCount, defaultVolume);

    ReflectionProbeBlock block;
    ClearReflectionProbeBlock(block);
    // With deferred reflections the G-buffer pass must not add reflections of its own, so each
    // probe becomes a black cube with plain decode values. The block then stays for the whole job,
    // since the per-node probes further down are skipped in that case.
    if (data.deferredReflections)
    {
        const Texture* black = GetBuiltinTexture(kBlackCubeBuiltinTexture);
        for (ReflectionProbeBlockProbe& probe : block.probes)
        {
            probe.texture = black != nullptr ? black->GetTextureID() : 0;
            probe.hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        }
    }
    else if (data.reflections != nullptr)
        block = data.reflections->defaultBlock;
    ReflectionProbeTracker reflections(batcher, block);

    // The stencil bits the current batch was set up with; all ones stands for no batch yet.
    uint32_t lastStencil = 0xFFFFFFFFu;
    for (int32_t i = job.first; i < job.end; ++i)
    {
        // `order` translates a position in the job's range to an object index. Without it the
        // position is the object index.
        const int32_t objectIndex = data.order != nullptr ? data.order[i] : i;
        if (objectIndex < 0 || objectIndex >= data.objectCount)
            continue;
        const RenderObjectData& object = data.objects[objectIndex];
        const uint8_t objectFlags = data.objectFlags != nullptr ? data.objectFlags[objectIndex] : 0;
        int32_t subShaderIndex = object.subshaderIndex;
        // An object without a chosen sub-shader takes the one its shader lists for the deferred
        // path. If that is negative too, the shader has no deferred version and the object is
        // skipped below, so SubShaderOf never falls back to the active sub-shader here.
        if (subShaderIndex < 0 && object.shader != nullptr && object.shader->GetRuntimeShader() != nullptr)
            subShaderIndex = object.shader->GetRuntimeShader()->subShaderPerRenderPath[kRenderPathDeferred];
        if (subShaderIndex < 0 || (objectFlags & kDeferredObjectAlsoForward) != 0)
            continue;
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, object.nodeIndex);
        MaterialSharedData* material = node != nullptr ? RenderNodeMaterialAt(*node, object.materialIndex) : nullptr;
        SubShader* subShader = material != nullptr ? SubShaderOf(object.shader, subShaderIndex) : nullptr;
        if (subShader == nullptr)
            continue;
        const uint16_t staticIndex = node->sceneRecord.lightmapIndex;
        // Indices from kLightmapIndexReserved upwards are markers, not lightmaps.
        const bool hasStaticLightmap = staticIndex < kLightmapIndexReserved;
        const bool probeLit = node->UsesLightProbes(data.sampler.HasTetrahedra(), data.sampler.HasProbes());

        lightmaps.Apply(*node);
        fade.Set(node->userWord);
        // Probe-lit nodes sample the probes for themselves; the others share the scene's ambient
        // probe.
        if (probeLit)
            sh.ApplyForNode(data.sampler, *node, true, data.sampler.ambientProbe);
        else
            sh.Apply(data.sampler.ambientProbe);
        volumes.Apply(node->proxyVolumeIndex);
        // Probe occlusion stands in for a baked shadow mask, so it needs shadow mask mode 1, a
        // probe-lit node and exactly kNoLightmapIndex. Another reserved index does not qualify.
        occlusion.Apply(data.sampler, *node, data.shadowMaskMode == 1 && staticIndex == kNoLightmapIndex && probeLit);
        if (!data.deferredReflections && data.reflections != nullptr)
        {
            ReflectionProbeBlock nodeBlock;
            ComputeRenderNodeReflectionProbes(*data.reflections, *node, data.reflections->defaultBlock, nodeBlock);
            reflections.Apply(nodeBlock);
        }

        // Stays -1, meaning no layer bit, when there is no table or the layer is outside its 32
        // entries.
        int32_t layerBit = -1;
        if (data.layerStencilBits != nullptr && node->layer >= 0 && node->layer < 32)
            layerBit = data.layerStencilBits[node->layer];
        const uint32_t stencil = GetGBufferStencilBits(hasStaticLightmap, probeLit,
                                                       (objectFlags & kDeferredObjectInShadowDistance) != 0, layerBit);
        uint32_t batchFlags = GetNodeBatchFlags(*node);
        // These nodes have lightmap or probe values of their own, which the trackers set node by
        // node, so they are not offered for instancing.
        if (hasStaticLightmap || probeLit)
            batchFlags &= ~kNodeBatchInstancing;
        const uint32_t keyWord = MakePassKeyWord(subShaderIndex, *node, false);
        for (int32_t p = 0; p < subShader->GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader->GetPass(p);
            if (pass == nullptr || pass->lightMode != kLightModeDeferred)
                continue;
            // The stencil bits are not part of the pass key. Two neighbours with the same
            // material, one inside the shadow distance and one beyond it, would have equal keys
            // and share one stencil reference; forgetting the pass state forces a new set-up.
            if (stencil != lastStencil)
                batcher.ForgetPassState();
            const PassStateKey key = MakePassStateKey(material, object.shader, pass, keyWord, LightmapWord(*node));
            if (batcher.BeginEntry(context, key, *node))
            {
                lastStencil = stencil;
                SetupLightmapsForNode(data.lightmapData, staticIndex, node->sceneRecord.realtimeLightmapIndex, context);
                SetupShadowMask(data.shadowMaskMode == 1, data.lightmapData, staticIndex, context);
                batcher.SetupPass(context, *material, object.shader, pass, batchFlags, false);
                // Set after SetupPass, so that this is the last stencil state in place when the
                // batch is drawn. The object's bits are OR-ed onto the pass's base reference.
                batcher.GetDevice().SetStencilState(data.stencilState, data.baseStencilReference | int32_t(stencil));
            }
            batcher.AddNode(object.nodeIndex, object.subsetIndex);
        }
    }
    batcher.Flush();
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// --- Forward -------------------------------------------------------------------

namespace
{
// Draws the extra nodes of kind 1 from `cursor` on while their queue is at
// most `queue` (below it with `below`).
void DrawExtraNodes(RenderObjectBatcher& batcher, ShadingContext& context, const ForwardJobData& data, int32_t& cursor,
                    int32_t queue, bool below)
{
    // `cursor` belongs to the caller and keeps its place between calls, so each call goes on where
    // the last one stopped. Stopping at the first node past the limit needs the queues in
    // ascending order: for 2000, 2450, 3000 and a `queue` of 2450 the first two are taken, or only
    // the first with `below`.
    if (data.disableQueueInterleave || data.extraNodeQueues == nullptr)
        return;
    while (cursor < data.extraNodeCount)
    {
        const int32_t nodeQueue = data.extraNodeQueues[cursor];
        if (below ? nodeQueue >= queue : nodeQueue > queue)
            break;
        const int32_t nodeIndex = data.extraNodeFirst + cursor;
        // Advanced before the checks below, so that a node that is skipped is passed over for good
        // and cannot hold up the loop.
        ++cursor;
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, nodeIndex);
        if (node == nullptr)
            continue;
        // Projector nodes draw through their extra draw with the job's
        // context; other custom nodes through their own draw.
        if (node->extraDraw == nullptr && (node->drawKind != kRenderNodeKindCustom || node->draw == nullptr))
            continue;
        context.keywords.Disable(kKeywordInstancingOn);
        // The node's own draw may change device state behind the batcher, so the next entry must
        // set up its pass again.
        batcher.ForgetPassState();
        if (node->extraDraw != nullptr)
            node->extraDraw(data.nodes, nodeIndex, context);
        else
            node->draw(data.nodes, nodeIndex, 0, 0);
    }
}

void WriteLightmapMatrix(BuiltinShaderParamValues& values, const RenderNode& node)
{
    // Looked up once, on the first call, and shared by all jobs; C++ guarantees that concurrent
    // first calls initialise a local static only once.
    static const int32_t index = []
    {
        int32_t at = -1;
        return FindBuiltinMatrixParam("orvex_LightmapMatrix", at) ? at : -1;
    }();
    if (index < 0 || index >= kBuiltinMatrixCount)
        return;
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    // Static batch nodes and the indices 0xFFFE and 0xFFFF keep the neutral scale 1 and offset 0.
    if (node.sceneRecord.lightmapIndex <= 0xFFFD && node.sceneRecord.staticBatchSubMeshCount == 0)
        st = node.sceneRecord.lightmapScaleOffset;
    Matrix4x4f& m = values.matrices[index];
    m.SetIdentity();
    // Elements 0 and 5 scale, 12 and 13 translate. A scale of 0.5 with an offset of 0.25 takes a
    // coordinate of 1 to 0.75.
    m.m_Data[0] = st.x;
    m.m_Data[5] = st.y;
    m.m_Data[12] = st.z;
    m.m_Data[13] = st.w;
}

// The loop's shadow record of a light: its main shadowed light when the
// light is the one it holds, else the light's additional entry; null
// without one.
const ForwardShadowedLight* FindForwardShadowedLight(const ForwardShaderRenderLoop& loop,
                                                     const VisibleLightEntry* light)
{
    // Without this test a null light would match a record that holds no light.
    if (light == nullptr)
        return nullptr;
    if (loop.mainShadowedLight.light == light)
        return &loop.mainShadowedLight;
    for (const ForwardShadowedLight& entry : loop.additionalShadowedLights)
        if (entry.light == light)
            return &entry;
    return nullptr;
}

// The shadow constants and keywords of a receiver's light when the loop
// holds a map for it; false (nothing set) otherwise.
bool SetupReceiverShadows(const ForwardJobData& data, const VisibleLightEntry* light, ShadingContext& context)
{
    const ForwardShaderRenderLoop* loop = data.shadowLoop;
    if (loop == nullptr || light == nullptr || light->lightData == nullptr ||
        light->lightData->m_Shadows.type == kShadowTypeNone)
        return false;
    const ForwardShadowedLight* entry = FindForwardShadowedLight(*loop, light);
    // A record can exist without a map; texture ID 0 counts as no shadows.
    if (entry == nullptr || entry->shadowMapTexture.textureID == 0)
        return false;
    const LightRenderData& lightData = *light->lightData;
    ForwardShaderRenderLoop::SetShadowConstants(*loop, lightData, entry->shadowMapTexture, entry->shadowMatrices,
                                                context);
    // Only directional lights have a screen-space mask; other types sample their map even when the
    // mask is in use.
    const bool screenSpace = data.screenSpaceDirectionalShadows && lightData.m_Type == kDirectionalLight;
    SetShadowKeywords(context, lightData.m_Type, lightData.m_Shadows.type, loop->shadowProjection, screenSpace,
                      (loop->flags & kForwardLoopSoftShadows) != 0);
    return true;
}
} // namespace

ForwardRenderChunk::~ForwardRenderChunk()
{
    Complete();
}

// Gives up the chunk's loop context. Clearing the pointer makes a second call do nothing, so the
// destructor can call this after an explicit Complete.
int32_t ForwardRenderChunk::Complete()
{
    if (loopContext != nullptr)
    {
        loopContext->Release();
        loopContext = nullptr;
    }
    return 0;
}

void ForwardObjectsJob(ForwardRenderChunk& chunk, const ForwardJobData& data)
{
    ShadingContext& context = chunk.shadingContext;
    RenderObjectBatcher batcher;
    batcher.applyPass = chunk.applyPass;
    batcher.Init(data.nodes, DynamicBatchingInJob(data.dynamicBatching, chunk), data.instancing);
    GfxDevice& device = batcher.GetDevice();
    // Per-light scissoring below changes the device's scissor, so the state found here is put back
    // after each such light and at the end of the job.
    const bool scissorWasOn = device.IsScissorEnabled();
    const Rectf savedScissor = device.GetScissorRect();
    ReflectionProbeBlock defaultBlock;
    ClearReflectionProbeBlock(defaultBlock);
    if (data.reflections != nullptr)
        defaultBlock = data.reflections->defaultBlock;
    AmbientSHTracker sh(batcher);
    ReflectionProbeTracker reflections(batcher, defaultBlock);
    const ProbeVolumeRecord defaultVolume = ProbeVolumeRecord::MakeDefault();
    ProbeVolumeTracker volumes(batcher, data.volumes, data.volumeCount, defaultVolume);
    LightmapSTTracker lightmaps(batcher);
    LodFadeTracker fade(batcher);

    int32_t cursor = std::max(chunk.firstExtraNode, 0);
    // Passes over the extra nodes whose queue lies below the one this chunk starts in.
    while (data.extraNodeQueues != nullptr && cursor < data.extraNodeCount &&
           data.extraNodeQueues[cursor] < chunk.queueAtStart)
        ++cursor;
    int32_t lastQueue = chunk.queueAtStart;
    const bool loopHasShadows =
        data.shadowLoop != nullptr && (data.shadowLoop->flags & kForwardLoopNeedsShadowMaps) != 0;
    // Remembers whether shadow keywords are on, so they are cleared only when a draw without
    // shadows follows one with them.
    bool shadowKeywordsSet = false;

    for (int32_t i = chunk.first; i < chunk.end; ++i)
    {
        const ForwardPassItem& item = data.items[i];
        if (item.objectIndex < 0 || item.objectIndex >= data.objectCount || item.pass == nullptr)
            continue;
        const RenderObjectData& object = data.objects[item.objectIndex];
        const RenderNode* node = RenderNodeAt(data.nodes, data.nodeCount, object.nodeIndex);
        if (node == nullptr)
            continue;
        // When the queue rises, the pending objects go out first, then the extra nodes up to and
        // including the new queue. Going from 2000 to 2450, an extra node at 2450 is drawn before
        // the objects of 2450.
        if (object.renderQueue > lastQueue)
        {
            batcher.Flush();
            DrawExtraNodes(batcher, context, data, cursor, object.renderQueue, false);
            lastQueue = object.renderQueue;
        }
        MaterialSharedData* material = RenderNodeMaterialAt(*node, object.materialIndex);
        if (material == nullptr)
            continue;
        const int32_t lightMode = int32_t((item.flags & kForwardItemLightModeMask) >> kForwardItemLightModeShift);
        uint32_t batchFlags = GetNodeBatchFlags(*node);
        if ((item.flags & kForwardItemLightmappedOrProbed) != 0)
            batchFlags &= ~kNodeBatchInstancing;
        const ForwardLightsBlock* block = nullptr;
        // The blocks lie in one buffer, and each object has an offset to its own; the block is
        // read in place.
        if (data.lightBlocks != nullptr && data.lightBlockOffsets != nullptr)
            block = reinterpret_cast<const ForwardLightsBlock*>(data.lightBlocks +
                                                                data.lightBlockOffsets[item.objectIndex]);
        const bool perLight = lightMode == kLightModeForwardAdd;
        // The bounds test leaves out nodes that no shadow of this camera can reach. The result
        // also enters the key word, so receivers and non-receivers do not share a batch.
        const bool receivesShadows =
            loopHasShadows && node->sceneRecord.GetReceiveShadows() &&
            IntersectsShadowReceiverVolume(data.shadowLoop->context.shadowCullingInput, node->sceneRecord.worldBounds);

        PassStateKey key = MakePassStateKey(
            material, object.shader, item.pass,
            MakePassKeyWord(std::max<int32_t>(object.subshaderIndex, 0), *node, receivesShadows), LightmapWord(*node));
        // The light values set on a key change come from this block, so the block has to be part
        // of the key.
        key.lights = block;
        key.perLightPass = perLight;
        // Kept for later: the trackers below run for every entry, while the pass set-up runs only
        // on a change.
        const bool changed = batcher.BeginEntry(context, key, *node);

        lightmaps.Apply(*node);
        if (lightMode == kLightModeVertexLM || lightMode == kLightModeVertexLMRGBM)
            WriteLightmapMatrix(batcher.GetBuiltinValues(), *node);
        fade.Set(node->userWord);
        // Only the base pass gets ambient light. An additive pass with the same ambient would add
        // it again for every light.
        sh.Apply(lightMode == kLightModeForwardBase && block != nullptr ? block->ambientSH : sh.GetZero());
        if (data.sampler.HasProbes())
            volumes.Apply(node->proxyVolumeIndex);
        if (data.reflections != nullptr)
        {
            ReflectionProbeBlock nodeBlock;
            ComputeRenderNodeReflectionProbes(*data.reflections, *node, defaultBlock, nodeBlock);
            reflections.Apply(nodeBlock);
        }
        const uint16_t staticIndex = node->sceneRecord.lightmapIndex;

        if (perLight)
        {
            if (block == nullptr)
                continue;
            const VisibleLightEntry* const* lights = block->GetLights();
            const float* fades = block->GetFades();
            // Each light draws the object once, straight away; these entries never reach AddNode.
            for (int32_t l = 0; l < block->additionalLightCount; ++l)
            {
                const VisibleLightEntry* light = lights[l];
                if (light == nullptr || light->lightData == nullptr)
                    continue;
                float lightFade = fades[l];
                // Only the last light carries the extra weight. With three lights, a weight of
                // 0.25 and a fade of 0.8, the third is drawn at 0.2 and the first two keep their
                // own fades.
                if (l == block->additionalLightCount - 1)
                    lightFade *= block->lastAdditionalLightWeight;
                SetupLightPassValues(*light->lightData, lightFade, context, light->cookieTexture,
                                     data.defaultSpotCookie, data.defaultFalloff);
                SetupMixedLightingForLight(data.shadowMaskModeIs1, *light->lightData, data.lightmapData, staticIndex,
                                           context);
                // A directional light reaches the whole screen, so it has no rectangle to clip to.
                const bool scissored = light->lightType != kDirectionalLight;
                if (scissored)
                    SetLightScissorRect(light->screenRects, light->stereo != 0, data.viewport,
                                        data.scissorWithoutOrigin, device);
                // Decided anew for each light: if light 0 has a map and light 1 has none, the
                // keywords must go off before light 1 draws.
                if (receivesShadows && SetupReceiverShadows(data, light, context))
                    shadowKeywordsSet = true;
                else if (shadowKeywordsSet)
                {
                    ClearShadowKeywords(context);
                    shadowKeywordsSet = false;
                }
                batcher.DrawWithPass(context, *material, object.shader, item.pass, object.nodeIndex, object.subsetIndex,
                                     false);
                // Put back before the next light, as a directional light sets no scissor and would
                // be clipped to this one's rectangle.
                if (scissored)
                    SetScissorEnabled(scissorWasOn, savedScissor, device);
            }
            continue;
        }
        // Lights, shadows and lightmaps are set once per batch; entries with the same key reuse
        // them.
        if (changed)
        {
            if (lightMode == kLightModeForwardBase)
            {
                const bool shadowed =
                    block != nullptr && receivesShadows && SetupReceiverShadows(data, block->mainLight, context);
                if (shadowed)
                    shadowKeywordsSet = true;
                else if (shadowKeywordsSet)
                {
                    ClearShadowKeywords(context);
                    shadowKeywordsSet = false;
                }
                if (block != nullptr)
                {
                    SetupForwardBaseLights(*block, context, data.defaultSpotCookie, data.defaultFalloff);
                    if (block->mainLight != nullptr && block->mainLight->lightData != nullptr)
                        SetupMixedLightingForLight(data.shadowMaskModeIs1, *block->mainLight->lightData,
                                                   data.lightmapData, staticIndex, context);
                    else
                        context.keywords.Disable(kKeywordShadowsShadowmask);
                }
            }
            else if (lightMode != kLightModeAlways)
            {
                // For the vertex-lit modes the previous object's world matrix must not be in force
                // while the lights are set.
                device.SetWorldMatrix(Matrix4x4f());
                if (block != nullptr)
                    SetupLegacyVertexLightsForObject(*block, context.keywords);
            }
            SetupLightmapsForNode(data.lightmapData, staticIndex, node->sceneRecord.realtimeLightmapIndex, context);
            // Comes last, because applying the pass reads the keywords and values that the steps
            // above put into the context.
            batcher.SetupPass(context, *material, object.shader, item.pass, batchFlags,
                              (item.flags & kForwardItemMultiPass) != 0);
        }
        batcher.AddNode(object.nodeIndex, object.subsetIndex);
    }
    // The last batch still needs the keywords and scissor as they are, so it is flushed before
    // they are reset.
    batcher.Flush();
    context.keywords.Disable(kKeywordInstancingOn);
    if (shadowKeywordsSet)
        ClearShadowKeywords(context);
    SetScissorEnabled(scissorWasOn, savedScissor, device);
    // Only the last chunk draws the remaining extra nodes, those with a queue below the end of the
    // range; a node exactly at the end is left out.
    if (chunk.lastChunk)
        DrawExtraNodes(batcher, context, data, cursor, chunk.queueRangeEnd, true);
    batcher.Release();
}
