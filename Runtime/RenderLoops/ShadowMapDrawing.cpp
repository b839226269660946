/*
 * Draws the casters of one light into a temporary shadow map, with one pass per cube face, cascade
 * or spot view. RenderShadowMaps waits for the light's caster lists, splits their ranges into
 * tasks, and for each pass sets matrices, bias and light events before it hands that pass's slice
 * of tasks to the device. Each task then runs ShadowDrawJobFunc, which picks its ranges, sorts
 * their entries by a 64-bit key and draws them through a batcher. Tasks point into the job's
 * arrays, so those must stay unchanged until the device is done.
 */
#include "Runtime/RenderLoops/ShadowMapDrawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/RadixSort.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/RenderLoops/RenderObjectData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int32_t kFormatShadowMap = 3;
constexpr int32_t kDepthBuffer16 = 1;
constexpr int32_t kFilterPoint = 0;
constexpr int32_t kFilterBilinear = 1;
constexpr int32_t kRangesPerTask = 128;
// Scratch arrays below this size live on the stack.
constexpr size_t kStackScratchBytes = 2000;
// Subtracting one keeps an array strictly below the limit. A 16-byte sort key gives 1999 / 16 =
// 124 entries (1984 bytes), an 8-byte pointer 1999 / 8 = 249 entries (1992 bytes).
template<class T>
constexpr int32_t kStackScratchCount = int32_t((kStackScratchBytes - 1) / sizeof(T));
constexpr int32_t kStackTaskCount = kStackScratchCount<ShadowCasterDrawJob*>;
// Keys of fewer casters sort by comparison; more by radix digits of the key
// word, digits that every key shares skipped.
constexpr uint32_t kRadixSortMinimum = 256;
constexpr uint32_t kRenderFlagsDiscardContents = 12;
constexpr int32_t kShadowCastingTwoSided = 2;
// The largest 14-bit number, so a scaled depth stays inside the low 16 bits of the sort key and
// cannot spill into the sub-mesh field.
constexpr float kDepthKeyScale = 16383.0f;

// The device flags that disable soft shadows, force filtered sampling of the
// map and double the point and spot bias: no device of this build sets them.
constexpr bool kDeviceDisablesSoftShadows = false;
constexpr bool kDeviceForcesFilteredShadows = false;
constexpr bool kDeviceDoublesShadowBias = false;

int32_t BuiltinVector(const char* name)
{
    int32_t index = -1;
    return FindBuiltinVectorParam(name, index) ? index : -1;
}

// Table positions of the shader vectors written here, looked up by name; a name that is not found
// leaves -1.
struct ShadowIndices
{
    int32_t shadowBias = BuiltinVector("orvex_LightShadowBias");
    int32_t lightPosition = BuiltinVector("_WorldSpaceLightPos0");
    int32_t lightPositionRange = BuiltinVector("_LightPositionRange");
    int32_t cameraPosition = BuiltinVector("_WorldSpaceCameraPos");
};

// The lookup happens on the first call only. A function-local static is initialised once even when
// several draw tasks arrive here together.
const ShadowIndices& Indices()
{
    static const ShadowIndices indices;
    return indices;
}

// An index outside the table, such as the -1 of a name that was not found, reads as a zero vector
// instead of memory beyond the array.
Vector4f GetBuiltin(GfxDevice& device, int32_t index)
{
    if (index < 0 || index >= kBuiltinVectorCount)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return device.GetBuiltinParamValues().vectors[index];
}

float PointSpotBias(float bias)
{
    return kDeviceDoublesShadowBias ? bias * 2.0f : bias;
}

// The sort key, the pass state key and the cull mode all ask this function. They must agree, or
// casters with different culling could end up in one batch.
bool IsTwoSided(const RenderNode& node)
{
    return node.sceneRecord.GetShadowCastingMode() == kShadowCastingTwoSided;
}

// Renderer types whose casters take no normal bias.
bool SkipsNormalBias(const RenderNode& node)
{
    const uint32_t type = node.sceneRecord.GetRendererType();
    return type >= 4 && type <= 7;
}

void RunLightEvent(ShadowJobData& job, int32_t event, uint32_t mask, ShadingContext& context)
{
    RunLightShadowEvent(job.light, event, mask, context, job.casterQueue);
}

// The camera view and position of one shadow pass; the device's matrices
// and camera position come back at the end.
class ShadowPassScope
{
public:
    // The old camera position is read in the initialiser list, before the body overwrites it.
    // Matrices set after construction are undone when the scope ends, so build the scope before
    // setting the pass's view and projection.
    ShadowPassScope(GfxDevice& device, const Vector3f& cameraPosition)
        : m_Device(device), m_Matrices(device), m_Position(GetBuiltin(device, Indices().cameraPosition))
    {
        SetBuiltinVector(device.GetBuiltinParamValues(), Indices().cameraPosition,
                         Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, 1.0f));
    }
    ~ShadowPassScope() { SetBuiltinVector(m_Device.GetBuiltinParamValues(), Indices().cameraPosition, m_Position); }
    ShadowPassScope(const ShadowPassScope&) = delete;
    ShadowPassScope& operator=(const ShadowPassScope&) = delete;

private:
    GfxDevice& m_Device;
    GfxDeviceMatricesScope m_Matrices;
    Vector4f m_Position;
};

// Contexts are copied here, at the last moment, so the tasks also see what the light events of
// this pass changed in the shared context. With no tasks the device is not called at all.
void ExecuteTasks(GfxDevice& device, ShadowCasterDrawJob** tasks, int32_t count, ShadowJobData& job,
                  const ShadingContext& context)
{
    if (count <= 0)
        return;
    PrepareShadowDrawJobContexts(tasks, count, context);
    // The array of task pointers is reinterpreted as an array of base pointers without adjusting
    // them. This holds only while GfxDeviceAsyncContext sits at offset zero of
    // ShadowCasterDrawJob.
    device.ExecuteAsync(count, &ShadowDrawJobFunc, reinterpret_cast<GfxDeviceAsyncContext**>(tasks), &job, &job.fence);
}

void ClearMap(GfxDevice& device)
{
    // Texels that no caster reaches keep white and depth 1.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(7, white, 1.0f, 0);
}

// Ascending keys; equal keys keep no particular order (they draw alike).
void SortShadowCasterKeys(ShadowCasterSortKey* keys, uint32_t count)
{
    if (count < kRadixSortMinimum)
    {
        std::sort(keys, keys + count,
                  [](const ShadowCasterSortKey& a, const ShadowCasterSortKey& b) { return a.key < b.key; });
        return;
    }
    // All 64 bits take part because the two-sided flag is in bit 63. The shift is done on the full
    // word before the cast to 32 bits, otherwise the upper digits would be lost.
    RadixSortByBits(keys, count, 0, 64,
                    [](const ShadowCasterSortKey& key, int shift, uint32_t mask)
                    { return uint32_t(key.key >> shift) & mask; });
}

// Decides whether a directional light's normal bias is widened. Every condition must hold: shadow
// type 2, enough shader capability, screen-space cascades, a quality level of at least 2 and a
// positive shadow distance.
bool SoftNormalBias(const ShadowJobData& job)
{
    return job.shadowType == 2 && GetGraphicsCaps().shaderCaps >= 30 && job.screenSpaceCascades &&
           !kDeviceDisablesSoftShadows && job.qualityShadows >= 2 && job.qualityShadowDistance > 0.0f;
}

// The tasks' references, dropped by the device once it has run what was
// recorded before: a threaded device's graphics jobs may still be drawing
// (and completing) the tasks when RenderShadowMaps returns.
struct ShadowDrawTaskRelease : GfxRefCountedObject
{
    ~ShadowDrawTaskRelease() override
    {
        for (ShadowCasterDrawJob* task : tasks)
            task->Release();
    }
    dynamic_array<ShadowCasterDrawJob*> tasks{kMemTempJobAlloc};
};

// Call this after the last ExecuteTasks of the map, because the device drops the references once
// it has passed everything recorded earlier.
void ReleaseTasksAfterDevice(GfxDevice& device, ShadowCasterDrawJob* const* tasks, int32_t count)
{
    if (count <= 0)
        return;
    ShadowDrawTaskRelease* release = ORVEX_NEW(ShadowDrawTaskRelease, kMemTempJobAlloc);
    release->memoryLabel = kMemTempJobAlloc;
    release->tasks.resize_uninitialized(size_t(count));
    // The pointers are copied because the caller's array is a local of RenderShadowMaps and is
    // gone when that returns.
    for (int32_t i = 0; i < count; ++i)
        release->tasks[size_t(i)] = tasks[i];
    device.ReleaseSharedData(release);
}
} // namespace

// The light is found again through its instance ID instead of a stored pointer. If the ID no
// longer resolves to a light, the event does nothing.
void RunLightShadowEvent(const LightRenderData* light, int32_t event, uint32_t mask, ShadingContext& context,
                         RenderNodeQueue& queue)
{
    if (light == nullptr)
        return;
    if (Light* owner = PPtr<Light>::FromInstanceID(light->m_OwnerInstanceID).Resolve())
        owner->ExecuteCommandBuffers(event, mask, context, queue);
}

void ShadowCasterDrawJob::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' writes visible before the task is
    // deleted.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShadowCasterDrawJob* self = this;
        ORVEX_DELETE(self, kMemTempJobAlloc);
    }
}

// --- Sort keys ---------------------------------------------------------------

// The key word and its (range, entry) word, nothing else: 16 bytes of
// scratch per caster.
static_assert(sizeof(ShadowCasterSortKey) == 2 * sizeof(uint64_t));

// Appends one key per entry of the range. From the top: two-sided flag (bit 63), material (40 to
// 62), mesh (24 to 39), sub-mesh (16 to 23), then depth or static batch position (from bit 0).
// Sorting therefore groups equal state first, and depth only decides between casters of the same
// material, mesh and sub-mesh.
void ComputeShadowCasterSortKeys(const ShadowCullingInput& input, const ShadowCasterRange* ranges, int32_t rangeIndex,
                                 const ShadowCasterEntry* entries, const RenderNode* nodes,
                                 dynamic_array<ShadowCasterSortKey>& keys)
{
    const ShadowCasterRange& range = ranges[rangeIndex];
    const RenderNode& node = nodes[range.nodeIndex];
    const bool staticBatch = node.sceneRecord.staticBatchSubMeshCount != 0;
    // Everything in this word is the same for all entries of the range, so it is built once
    // outside the loop.
    uint64_t common = uint64_t(IsTwoSided(node) ? 1u : 0u) << 63;
    common |= (uint64_t(MeshKeyOf(node)) & 0xFFFFu) << 24;
    uint64_t low = 0;
    // A static batch is ordered by its first sub-mesh instead of depth, which brings neighbouring
    // pieces of the batch next to each other. A node with neither a batch nor bounds keeps 0.
    if (staticBatch)
        low = node.sceneRecord.staticBatchFirstSubMesh;
    else if (range.bounds != nullptr)
    {
        // Only the z and w rows of the matrix are needed to project the centre of the box to a
        // depth.
        const Vector3f& c = range.bounds->m_Center;
        const Matrix4x4f& m = input.shadowWorldToClip;
        const float z = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * c.x + m.Get(3, 1) * c.y + m.Get(3, 2) * c.z + m.Get(3, 3);
        const float depth = z / w;
        // NaN (w = 0) sorts as the nearest.
        const float clamped = depth >= 0.0f ? std::min(depth, 1.0f) : 0.0f;
        // Depth 0.5 gives 0.5 * 16383 = 8191.5, stored as 8191; depth 1 gives 16383.
        low = uint64_t(clamped * kDepthKeyScale);
    }
    for (int32_t e = range.firstEntry; e < range.endEntry; ++e)
    {
        const ShadowCasterEntry& entry = entries[e];
        const MaterialSharedData* material = entry.material != nullptr ? entry.material->shared : nullptr;
        // Cut to 23 bits so that the identifier ends at bit 62 and leaves the two-sided flag
        // alone. A missing material sorts as 0 and is skipped when drawing.
        const uint32_t sortId = material != nullptr ? uint32_t(material->ownerMaterial) & 0x7FFFFFu : 0u;
        const uint64_t subMesh = staticBatch ? 0u : uint64_t(uint32_t(entry.subMeshIndex) & 0xFFu);
        ShadowCasterSortKey key;
        key.key = common | uint64_t(sortId) << 40 | subMesh << 16 | low;
        // The range index is relative to the ranges passed in, which for a task is its own slice,
        // while the entry index counts through the light's whole entry array. Range 3 with entry
        // 70 is stored as 3 in the low half and 70 in the high half.
        key.indices = uint64_t(uint32_t(rangeIndex)) | uint64_t(uint32_t(e)) << 32;
        keys.push_back(key);
    }
}

// Fills the keys of one pass in drawing order. When faceFlags is given it replaces the ranges' own
// pass masks, one byte per range in the same order as ranges.
void BuildShadowCasterSortKeys(int32_t passIndex, const ShadowCullingInput& input, const ShadowCasterRange* ranges,
                               int32_t rangeCount, const ShadowCasterEntry* entries, const RenderNode* nodes,
                               int32_t nodeCount, const uint8_t* faceFlags, dynamic_array<ShadowCasterSortKey>& keys)
{
    keys.clear();
    // A pass mask has 32 bits, and shifting by a negative amount or by 32 and more is undefined.
    // The keys are already cleared, so the caller sees an empty pass.
    if (passIndex < 0 || passIndex >= 32)
        return;
    // Used by both the counting and the filling loop, so the reserved size matches what is
    // appended. Ranges whose node index lies outside the queue are dropped here, which lets later
    // code index the nodes without a check.
    const auto draws = [&](int32_t r)
    {
        const uint32_t bits = faceFlags != nullptr ? faceFlags[r] : ranges[r].passMask;
        const int32_t node = ranges[r].nodeIndex;
        return (bits & (1u << passIndex)) != 0 && node >= 0 && node < nodeCount;
    };
    // Counting first means the array grows at most once, and not at all while the keys fit the
    // caller's stack storage.
    size_t count = 0;
    for (int32_t r = 0; r < rangeCount; ++r)
        if (draws(r))
            count += size_t(std::max(ranges[r].endEntry - ranges[r].firstEntry, 0));
    keys.reserve(count);
    for (int32_t r = 0; r < rangeCount; ++r)
        if (draws(r))
            ComputeShadowCasterSortKeys(input, ranges, r, entries, nodes, keys);
    SortShadowCasterKeys(keys.data(), uint32_t(keys.size()));
}

// --- Drawing casters -----------------------------------------------------------

void RenderShadowCasters(int32_t passIndex, const ShadowCullingInput& input, ShadingContext& context,
                         const ShadowCasterRange* ranges, int32_t rangeCount, const ShadowCasterEntry* entries,
                         int32_t entryCount, const RenderNode* nodes, int32_t nodeCount, bool dynamicBatching,
                         const uint8_t* faceFlags)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    // The keys of a small task stay on the stack; the array moves to the
    // temporary allocator when they outgrow it.
    ShadowCasterSortKey stackKeys[kStackScratchCount<ShadowCasterSortKey>];
    dynamic_array<ShadowCasterSortKey> keys(kMemTempJobAlloc);
    keys.assign_external(std::begin(stackKeys), std::end(stackKeys));
    keys.clear();
    BuildShadowCasterSortKeys(passIndex, input, ranges, rangeCount, entries, nodes, nodeCount, faceFlags, keys);
    device.GetFrameStats().AddShadowCasters(int32_t(keys.size()));
    // Nothing on the device has been changed up to here, so an empty pass can leave without
    // restoring anything.
    if (keys.empty())
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    SetLODFadeForEntry(context, 0.0f);
    RenderObjectBatcher batcher;
    batcher.Init(nodes, dynamicBatching, true);
    const int32_t biasIndex = Indices().shadowBias;
    const Vector4f bias = GetBuiltin(device, biasIndex);
    // The same vector with its normal bias in z set to zero, for the renderer types that take
    // none.
    const Vector4f biasWithoutNormal(bias.x, bias.y, 0.0f, bias.w);
    LodFadeTracker fade(batcher);

    // Matches neither kind, so the first caster drawn always sets the bias vector.
    int32_t biasKind = -1;
    int32_t forcedCull = device.GetForceCullMode();
    // ownCull is the mode the device came with and must get back; forcedCull follows what is set
    // at the moment, so the device is called only on a change.
    const int32_t ownCull = forcedCull;
    for (const ShadowCasterSortKey& key : keys)
    {
        const int32_t rangeIndex = key.GetRangeIndex();
        const int32_t entryIndex = key.GetEntryIndex();
        if (entryIndex < 0 || entryIndex >= entryCount)
            continue;
        const ShadowCasterRange& range = ranges[rangeIndex];
        const RenderNode& node = nodes[range.nodeIndex];
        const ShadowCasterEntry& entry = entries[entryIndex];
        MaterialSharedData* material = entry.material != nullptr ? entry.material->shared : nullptr;
        Shader* shader = const_cast<Shader*>(entry.shader);
        int32_t casterPassIndex = 0;
        ShaderPass* pass =
            shader != nullptr ? shader->GetShadowCasterPass(entry.subShaderIndex, casterPassIndex) : nullptr;
        // An entry without material data, or whose shader has no shadow caster pass in this
        // sub-shader, draws nothing.
        if (material == nullptr || pass == nullptr)
            continue;

        const int32_t kind = SkipsNormalBias(node) ? 1 : 0;
        if (kind != biasKind)
        {
            // Nodes already collected belong to the old bias and must be drawn before the vector
            // changes.
            batcher.Flush();
            SetBuiltinVector(device.GetBuiltinParamValues(), biasIndex, kind == 1 ? biasWithoutNormal : bias);
            biasKind = kind;
        }
        fade.Set(node.userWord);

        // Material and pass are compared as objects, so two materials whose
        // sort identifiers collide never share a pass set-up.
        PassStateKey stateKey;
        stateKey.material = material;
        stateKey.shader = shader;
        stateKey.pass = pass;
        stateKey.keyWord = MakePassKeyWord(entry.subShaderIndex, node, false);
        // Makes a two-sided and a one-sided caster of the same material count as different state.
        // Without it the second could join the first one's batch and never reach the cull mode
        // change below.
        stateKey.extraWord = IsTwoSided(node) ? 1u : 0u;
        if (batcher.BeginEntry(context, stateKey, node))
        {
            // Two-sided casters force mode 0; the others go back to the mode the device had on
            // entry.
            const int32_t cull = IsTwoSided(node) ? 0 : ownCull;
            if (cull != forcedCull)
            {
                device.SetForceCullMode(cull);
                forcedCull = cull;
            }
            batcher.SetupPass(context, *material, shader, pass, GetNodeBatchFlags(node), false);
        }
        batcher.AddNode(range.nodeIndex, entry.subMeshIndex);
    }
    // The last batch is still pending after the loop and has to be drawn before the matrices and
    // biases below are reset.
    batcher.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    // The next task of the pass runs on this device too: it must start from
    // the pass's bias, not from the no-normal-bias variant.
    SetBuiltinVector(device.GetBuiltinParamValues(), biasIndex, bias);
    if (forcedCull != ownCull)
        device.SetForceCullMode(ownCull);
    context.keywords.Disable(kKeywordInstancingOn);
    batcher.Release();
}

// --- Tasks ---------------------------------------------------------------------

int32_t GetShadowDrawPassCount(const ShadowJobData& job)
{
    // Tasks are created and handed out by this number, so every user of the task array must take
    // its pass count from here.
    switch (job.lightType)
    {
    case kLightPoint:
        return 6;
    case kLightDirectional:
        // Limited by the tiles of the map as well: a counter of 4 with 2 x 1 tiles gives 2 passes.
        // A counter of 0 gives none.
        return std::clamp(job.cascadeCounter, 0, std::min(kMaxShadowCascades, job.tilesX * job.tilesY));
    default:
        return 1;
    }
}

// Each pass gets as many tasks as the device wants, but at least one and no more than one per
// started 128 ranges. With 300 ranges and a device asking for 8, that is min(8, 427 / 128 = 3) = 3
// per pass, or 18 for a point light. Without ranges the result is 0, and the map is still cleared
// and its light events still run.
int32_t CalculateShadowDrawJobCount(const ShadowJobData& job, const GfxDevice& device)
{
    const int32_t rangeCount = int32_t(job.ranges.size());
    const int32_t perPass = std::min(std::max(device.GetParallelJobCount(rangeCount), 1),
                                     (rangeCount + kRangesPerTask - 1) / kRangesPerTask);
    return perPass * GetShadowDrawPassCount(job);
}

// Writes the tasks pass by pass, so pass p owns the slots from p * perPass on; RenderShadowMaps
// relies on this when it slices the array. The count should come from CalculateShadowDrawJobCount
// for the same job.
void CreateShadowDrawJobs(ShadowCasterDrawJob** jobs, int32_t count, const ShadowJobData& job,
                          const ShadingContext& context)
{
    (void)context;
    const int32_t passes = GetShadowDrawPassCount(job);
    const int32_t perPass = passes > 0 ? count / passes : 0;
    const int32_t rangeCount = int32_t(job.ranges.size());
    const int32_t share = perPass > 0 ? rangeCount / perPass : 0;
    const bool dynamicBatching = IsBuildDynamicBatchingEnabled() && !context.graphicsJobs;
    for (int32_t i = 0; i < count; ++i)
    {
        ShadowCasterDrawJob* task = ORVEX_NEW(ShadowCasterDrawJob, kMemTempJobAlloc);
        task->dynamicBatching = dynamicBatching;
        if (perPass > 0 && i < passes * perPass)
        {
            const int32_t pass = i / perPass;
            const int32_t slot = i % perPass;
            const int32_t first = slot * share;
            // The last slot takes the remainder. 301 ranges over 3 tasks have a share of 100,
            // giving 0 to 99, 100 to 199 and 200 to 300.
            const int32_t end = slot == perPass - 1 ? rangeCount : first + share;
            task->passIndex = pass;
            // This points into the job's array and copies nothing, so job.ranges must not grow or
            // be freed while a task can still run.
            task->ranges = job.ranges.data() + first;
            task->rangeCount = end - first;
        }
        jobs[i] = task;
    }
}

// Each task needs a context of its own because drawing switches keywords in it and tasks may run
// side by side. The stereo keywords are turned off in the copy, as a shadow pass draws a single
// view.
void PrepareShadowDrawJobContexts(ShadowCasterDrawJob** jobs, int32_t count, const ShadingContext& context)
{
    for (int32_t i = 0; i < count; ++i)
    {
        ShadingContext& own = jobs[i]->context;
        own.CopyFrom(context);
        own.keywords.Disable(kKeywordStereoInstancingOn);
        own.keywords.Disable(kKeywordStereoMultiviewOn);
    }
}

// Device callback for one task. The context pointer is the task itself and userData is the light's
// job, which all tasks share and only read.
void ShadowDrawJobFunc(GfxDeviceAsyncContext* context, void* userData)
{
    ShadowCasterDrawJob& task = *static_cast<ShadowCasterDrawJob*>(context);
    const ShadowJobData& job = *static_cast<const ShadowJobData*>(userData);
    GfxDevice& device = GetGfxDevice();
    // Casters have to fill their triangles in the map even when the camera draws wireframe, so the
    // mode is switched off and put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    const RenderNode* nodes = job.casterQueue.GetNodes();
    const int32_t nodeCount = job.casterQueue.GetNodeCount();
    const ShadowCasterEntry* entries = job.entries.data();
    const int32_t entryCount = int32_t(job.entries.size());
    // A point light's ranges are tested against the task's cube face here, on the worker, instead
    // of through their pass masks.
    if (job.lightType == kLightPoint && task.passIndex >= 0 && task.passIndex < 6)
    {
        Matrix4x4f faceClip;
        MultiplyMatrices4x4(&job.faceProjection[task.passIndex], &job.faceView[task.passIndex], &faceClip);
        Plane planes[6];
        ExtractProjectionPlanes(faceClip, planes);
        uint8_t stackFlags[kStackScratchCount<uint8_t>];
        dynamic_array<uint8_t> flags(kMemTempJobAlloc);
        flags.assign_external(std::begin(stackFlags), std::end(stackFlags));
        flags.clear();
        // The flags may stay uninitialised because the loop below writes each of them.
        flags.resize_uninitialized(size_t(std::max(task.rangeCount, 0)));
        // The side planes only: near and far do not bound a cube face.
        const uint32_t sides = (1u << kPlaneLeft) | (1u << kPlaneRight) | (1u << kPlaneBottom) | (1u << kPlaneTop);
        for (int32_t r = 0; r < task.rangeCount; ++r)
        {
            // A range without bounds cannot be tested, so it is drawn into every face.
            const AABB* bounds = task.ranges[r].bounds;
            flags[r] = bounds == nullptr || IntersectAABBPlanesMasked(*bounds, planes, sides) ? 1 : 0;
        }
        // Pass 0 is passed for every face because the flags carry their answer in bit 0; the face
        // itself is already part of the planes and of the device's matrices.
        RenderShadowCasters(0, job.cullingInput, task.context, task.ranges, task.rangeCount, entries, entryCount, nodes,
                            nodeCount, task.dynamicBatching, flags.data());
    }
    else
    {
        // For a directional light the pass is the cascade, so cascade 2 draws the ranges with bit
        // 2 set in their mask. Other lights use bit 0.
        const int32_t pass = job.lightType == kLightDirectional ? task.passIndex : 0;
        RenderShadowCasters(pass, job.cullingInput, task.context, task.ranges, task.rangeCount, entries, entryCount,
                            nodes, nodeCount, task.dynamicBatching, nullptr);
    }
    device.SetWireframe(wireframe);
}

// --- The map ---------------------------------------------------------------------

void SetShadowCasterLightParams(const ShadowJobData& job)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const ShadowIndices& indices = Indices();
    const Vector3f& p = job.lightPosition;
    // Only the point light gets its bias here. Directional and spot lights have theirs set in
    // RenderShadowMaps, next to the projection it belongs to.
    switch (job.lightType)
    {
    case kLightPoint:
    {
        // The range is stored as its inverse, 0.1 for a range of 10. A range of 0 gives 0 instead
        // of a division by zero.
        const float inverseRange = job.range != 0.0f ? 1.0f / job.range : 0.0f;
        SetBuiltinVector(values, indices.lightPositionRange, Vector4f(p.x, p.y, p.z, inverseRange));
        SetBuiltinVector(values, indices.lightPosition, Vector4f(p.x, p.y, p.z, 1.0f));
        SetBuiltinVector(values, indices.shadowBias, Vector4f(PointSpotBias(job.bias), 0.0f, 0.0f, 0.0f));
        break;
    }
    case kLightDirectional:
    {
        const Vector3f& d = job.lightDirection;
        // A w of 0 marks a direction; the positions of point and spot lights use 1.
        SetBuiltinVector(values, indices.lightPosition, Vector4f(d.x, d.y, d.z, 0.0f));
        break;
    }
    case kLightSpot:
        SetBuiltinVector(values, indices.lightPosition, Vector4f(p.x, p.y, p.z, 1.0f));
        break;
    default:
        break;
    }
}

// Returns the filled map, still taken from the pool, so the caller has to give it back. Null means
// no buffer was available or it could not be created; in that case no light event has run and no
// task exists.
RenderTexture* RenderShadowMaps(ShadowJobData& job, ShadingContext& context, uint32_t renderFlags)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* map = pool.GetTempBuffer(job.width, job.height, kDepthBuffer16, job.renderTextureFormat,
                                            job.colorCube ? kRTFlagCube : 0u);
    if (map == nullptr)
        return nullptr;
    // Bilinear filtering is used only for the shadow map format, and there only for screen-space
    // cascades or shadow type 2. Other maps are read texel by texel.
    const bool filtered = job.renderTextureFormat == kFormatShadowMap &&
                          (kDeviceForcesFilteredShadows || job.screenSpaceCascades || job.shadowType == 2);
    map->SetFilterMode(filtered ? kFilterBilinear : kFilterPoint);
    map->SetName("Shadowmap");
    map->ApplySettings();
    if (!map->IsCreated() && !map->Create())
    {
        // The buffer was already taken from the pool and must go back, since the caller only
        // receives null.
        pool.ReleaseTempBuffer(map);
        return nullptr;
    }

    const uint32_t eventMask = LightShadowWholeMask(job.lightType);
    // The caster lists must be complete before this point, because the task count and the tasks'
    // pointers are taken from them next.
    SyncFence(job.fence);
    SetShadowCasterLightParams(job);

    GfxDevice& device = GetGfxDevice();
    const int32_t taskCount = CalculateShadowDrawJobCount(job, device);
    ShadowCasterDrawJob* stackTasks[kStackTaskCount];
    dynamic_array<ShadowCasterDrawJob*> heapTasks(kMemTempJobAlloc);
    ShadowCasterDrawJob** tasks = stackTasks;
    // With 8-byte pointers the stack holds 249 tasks: six faces of 41 tasks (246) fit, six of 42
    // (252) go to the temporary allocator.
    if (taskCount > kStackTaskCount)
    {
        heapTasks.resize_uninitialized(size_t(taskCount));
        tasks = heapTasks.data();
    }
    CreateShadowDrawJobs(tasks, taskCount, job, context);

    const int32_t stereo = device.GetSinglePassStereo();
    // The map is a single view, so single-pass stereo is off while it is drawn. The mode is kept
    // to restore both the device and the matching keyword afterwards.
    if (stereo != 0)
    {
        device.SetSinglePassStereo(0);
        if (stereo == 2)
            context.keywords.Disable(kKeywordStereoInstancingOn);
        if (stereo == 1)
            context.keywords.Disable(kKeywordSinglePassStereo);
    }
    const bool backface = device.GetUserBackfaceMode() != 0;
    device.SetUserBackfaceMode(job.lightType == kLightPoint);
    // The old contents need not be kept, as a clear follows each activation below.
    renderFlags |= kRenderFlagsDiscardContents;

    switch (job.lightType)
    {
    case kLightPoint:
    {
        const int32_t perFace = taskCount / 6;
        for (int32_t f = 0; f < 6; ++f)
        {
            RenderTexture::SetActive(map, 0, f, 0, renderFlags);
            ClearMap(device);
            // The event for the whole map runs once, when the first face is already active and
            // cleared, so its commands have a target.
            if (f == 0)
                RunLightEvent(job, kLightEventBeforeShadowMap, eventMask, context);
            // Lives for one face only, so each face starts from the device's original matrices.
            // For a point light the camera position is the light's own position.
            ShadowPassScope scope(device, job.lightPosition);
            device.SetViewMatrix(job.faceView[f]);
            device.SetProjectionMatrix(job.faceProjection[f]);
            // The planes follow from the view and projection, so they are updated after both are
            // set and before any event or task draws.
            UpdateDeviceFrustumPlanes(device);
            RunLightEvent(job, kLightEventBeforeShadowMapPass, LightShadowPassMask(job.lightType, f), context);
            ExecuteTasks(device, tasks + f * perFace, perFace, job, context);
            RunLightEvent(job, kLightEventAfterShadowMapPass, LightShadowPassMask(job.lightType, f), context);
        }
        break;
    }
    case kLightDirectional:
    {
        RenderTexture::SetActive(map, 0, -1, 0, renderFlags);
        ClearMap(device);
        RunLightEvent(job, kLightEventBeforeShadowMap, eventMask, context);
        ShadowPassScope scope(device, Vector3f(0.0f, 0.0f, 0.0f));
        // Each cascade narrows the viewport to its tile, so the full one is kept for the end.
        const Rectf viewport = device.GetViewport();
        const int32_t cascades = GetShadowDrawPassCount(job);
        const int32_t perCascade = taskCount / std::max(cascades, 1);
        const float normalBias = SoftNormalBias(job) ? job.normalBias * 2.5f : job.normalBias;
        const float tileWidth = float(job.tileWidth);
        const float tileHeight = float(job.tileHeight);
        for (int32_t c = 0; c < cascades; ++c)
        {
            const ShadowCascadeInfo& cascade = job.cascades[c];
            // The tasks of a skipped cascade never run, but they are still released with the
            // others at the end.
            if (!cascade.valid)
                continue;
            // Tiles fill row by row: with two tiles per row, cascade 3 lands in column 1 of row 1.
            const int32_t x = c % std::max(job.tilesX, 1);
            const int32_t y = c / std::max(job.tilesX, 1);
            device.SetProjectionMatrix(cascade.projection);
            device.SetViewMatrix(cascade.worldToLight);
            UpdateDeviceFrustumPlanes(device);
            // Read after the cascade's projection is set, because the bias is scaled by that
            // projection's depth range. A scale of -0.02 turns a bias of 0.05 into 0.001.
            const float depthScale = device.GetProjectionMatrix().Get(2, 2);
            const float biasTerm = -job.bias * depthScale;
            // The normal bias grows with the larger texel side, so it covers the same share of a
            // texel in each cascade. A bias of 0.4, widened to 1.0 for soft shadows, gives 0.03
            // with texels of 0.02 by 0.03.
            const float normalTerm = normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY);
            SetBuiltinVector(device.GetBuiltinParamValues(), Indices().shadowBias,
                             Vector4f(biasTerm, 1.0f, normalTerm, 0.0f));
            device.SetViewport(Rectf(float(x) * tileWidth, float(y) * tileHeight, tileWidth, tileHeight));
            const bool single = cascades == 1;
            // A single cascade keeps a border of one texel free of casters: a tile of 1024 is
            // drawn from 1 to 1023. The scissor is switched off again after the pass.
            if (single)
                device.SetScissorRect(Rectf(float(x) * tileWidth + 1.0f, float(y) * tileHeight + 1.0f, tileWidth - 2.0f,
                                            tileHeight - 2.0f));
            const uint32_t passMask = LightShadowPassMask(job.lightType, c);
            RunLightEvent(job, kLightEventBeforeShadowMapPass, passMask, context);
            ExecuteTasks(device, tasks + c * perCascade, perCascade, job, context);
            RunLightEvent(job, kLightEventAfterShadowMapPass, passMask, context);
            if (single)
                device.DisableScissor();
        }
        device.SetViewport(viewport);
        break;
    }
    case kLightSpot:
    {
        RenderTexture::SetActive(map, 0, -1, 0, renderFlags);
        ClearMap(device);
        RunLightEvent(job, kLightEventBeforeShadowMap, eventMask, context);
        ShadowPassScope scope(device, Vector3f(0.0f, 0.0f, 0.0f));
        device.SetProjectionMatrix(job.spotProjection);
        device.SetViewMatrix(job.spotView);
        UpdateDeviceFrustumPlanes(device);
        // The caster adds the bias in its own clip depth: pushed away from
        // the light is towards 0 where that depth is reversed.
        float bias = PointSpotBias(job.bias);
        if (job.reversedClipDepth)
            bias = -bias;
        SetBuiltinVector(device.GetBuiltinParamValues(), Indices().shadowBias, Vector4f(bias, 0.0f, 0.0f, 0.0f));
        const uint32_t passMask = LightShadowPassMask(job.lightType, 0);
        RunLightEvent(job, kLightEventBeforeShadowMapPass, passMask, context);
        // A spot light has one pass, so all tasks belong to it.
        ExecuteTasks(device, tasks, taskCount, job, context);
        RunLightEvent(job, kLightEventAfterShadowMapPass, passMask, context);
        break;
    }
    default:
        break;
    }

    // From here the state changed for the map is undone in the device and in the shared context,
    // so the caller goes on with its own stereo and backface modes.
    device.SetUserBackfaceMode(backface);
    if (stereo != 0)
    {
        device.SetSinglePassStereo(stereo);
        if (stereo == 2)
            context.keywords.Enable(kKeywordStereoInstancingOn);
        else if (stereo == 3)
            context.keywords.Enable(kKeywordStereoMultiviewOn);
        else if (stereo == 1)
            context.keywords.Enable(kKeywordSinglePassStereo);
    }
    // Runs after the restore, so the light's command buffers see the caller's stereo mode and
    // matrices again.
    RunLightEvent(job, kLightEventAfterShadowMap, eventMask, context);

    ReleaseTasksAfterDevice(device, tasks, taskCount);
    return map;
}
