/*
 * Renders a camera's depth, depth-normals and motion-vector textures, and any replacement-shader
 * pass over the same scene nodes. A pass walks the node queue or a list of culled objects, turns
 * each accepted (node, material slot) pair into an entry, and collects the entries in a
 * reference-counted list. Dispatch schedules one job that sorts the entries into a plain draw
 * array, cuts that array into ranges, and hands the ranges to the graphics device together with
 * the sort's fence. The list holds what the sort and the ranges read, including a reference on the
 * scene data, and is given up through the device at the end of the dispatch. Motion vectors first
 * draw a full-screen quad for camera motion and then the objects on top, so that order matters.
 */
#include "Runtime/RenderLoops/DepthTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/PerObjectPassJobs.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderTextureProperty.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// One entry of a depth or replacement list with its sort keys; the sort job
// writes the entries in order into the list's draw array.
struct DepthSortEntry
{
    // Sort word B in the high half, sort word A in the low.
    uint64_t key = 0;
    // Replacement lists: the node's sorting key and secondary order.
    uint32_t sortingKey = 0;
    uint16_t secondaryOrder = 0;
    PerObjectPassEntry entry;
};

// One depth or replacement pass call. Freed through the device once the
// dispatch is done; it owns its job records and one reference on the scene
// data whose nodes the jobs read.
struct DepthPassList : GfxRefCountedObject
{
    // The records are the contexts the chunks run with, so the last reference may go only after
    // every chunk has finished. ReleaseSharedData on the device is the way out for that reason; a
    // direct delete would pull them away too early.
    ~DepthPassList() override
    {
        for (PassJobRecord* record : records)
            ORVEX_DELETE(record, kMemTempJobAlloc);
        if (sceneData != nullptr)
            sceneData->Release();
    }

    // Filled on the calling thread and then reordered in place by the sort job. Nothing may be
    // added once the job is scheduled.
    dynamic_array<DepthSortEntry> entries{kMemTempJobAlloc};
    // Must already have the size of entries when the sort job starts, because the job writes by
    // index and does not grow it. The chunks read this array and not entries.
    dynamic_array<PerObjectPassEntry> sorted{kMemTempJobAlloc};
    // A copy taken when the list is made, so a later change of the camera or device view does not
    // reach the chunks.
    Matrix4x4f viewMatrix;
    JobFence sortFence;
    // Depth pass only: the quality level's shadow projection.
    int32_t shadowProjection = 0;
    // Stays off when graphics jobs are in use, whatever the build setting says.
    bool dynamicBatching = false;
    bool instancing = true;
    // Picks ReplacementOrder over DepthOrder in the sort job.
    bool replacementOrder = false;
    RenderSceneData* sceneData = nullptr;
    dynamic_array<PassJobRecord*> records{kMemTempJobAlloc};
};

namespace
{
constexpr int32_t kBuiltinDepthNormalsShader = 4;
constexpr int32_t kBuiltinMotionVectorsShader = 5;
constexpr int32_t kMotionVectorsTextureType = 15;
constexpr int32_t kMotionVectorsFormat = 13;
constexpr int32_t kOwnDepthFormat = 2;
constexpr uint32_t kShadowsOnlyMode = 3;
constexpr int32_t kEntriesPerDepthJob = 256;
constexpr int32_t kMinMotionVectorsChunk = 128;
constexpr uint32_t kPropsFlagsNoClear = 4;
// 36 is 4 + 32, so this value keeps the bit of kPropsFlagsNoClear and adds one more.
constexpr uint32_t kPropsFlagsClear = 36;

// The kept motion-vector material, by instance id: one destroyed since is
// made again.
int32_t s_MotionVectorsMaterial = 0;

// Without graphics jobs the answer is 1, which makes the whole pass a single chunk. The lower
// bound of 1 covers a job queue that reports no threads.
int32_t DeviceJobCount(const ShadingContext& context)
{
    return context.graphicsJobs ? std::max(GetJobQueueThreadCount(), 1) : 1;
}

// The copy reads the bit pattern without breaking the aliasing rules. For values of one sign, a
// larger magnitude gives a larger integer, which is what lets the top bits serve as a coarse sort
// bucket.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The custom queue of a node's slot, else the queue of the material's shader.
int32_t SlotRenderQueue(const RenderNodeMaterial& slot)
{
    // Zero is a valid custom queue; a negative value means that none is set.
    if (slot.customRenderQueue >= 0)
        return slot.customRenderQueue;
    const Shader* shader = slot.shared != nullptr ? slot.shared->shader : nullptr;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A slot with no material or no loaded shader still gets a queue, so it is the later shader
    // tests that decide whether it is drawn.
    return runtime != nullptr ? runtime->renderQueue : 2000;
}

// The third row of the view matrix applied to the centre of the world bounds. The result is a
// signed view-space z and not a distance: with a view that looks down negative z, a centre 10
// units ahead gives -10.
float NodeDepth(const Matrix4x4f& view, const RenderNode& node)
{
    const Vector3f& c = node.sceneRecord.worldBounds.m_Center;
    return view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
}

// The entry with its two sort words for (node, slot, sub-shader, depth).
DepthSortEntry MakeEntry(const RenderNode& node, int32_t nodeIndex, int32_t slot, Shader* shader, int32_t subShader,
                         float depth)
{
    const RendererSceneRecord& record = node.sceneRecord;
    // The slot is not checked here; both callers have already tested it against materialCount and
    // the materials pointer.
    const MaterialSharedData* material = node.materials[slot].shared;
    const uint32_t sortValue = material != nullptr ? uint32_t(material->ownerMaterial) >> 1 : 0u;
    const uint32_t nodeKey = uint32_t(MeshKeyOf(node)) & 0xFFFFu;
    // Word A breaks ties of word B: 8 bits of material, 8 bits of first static-batch sub-mesh, 16
    // bits of mesh key. Equal materials and meshes end up side by side, which is what batching
    // needs.
    const uint32_t wordA =
        (sortValue & 0xFFu) << 24 | (uint32_t(record.staticBatchFirstSubMesh) & 0xFFu) << 16 | nodeKey;
    // Nodes of a static batch are grouped by 14 bits of their mesh key ahead of depth. The others
    // share 0x3FFF, the largest value of the field, so they follow the batched nodes of the same
    // sub-shader and are ordered among themselves by depth.
    const uint32_t batched = record.staticBatchSubMeshCount != 0 ? nodeKey & 0x3FFFu : 0x3FFFu;
    // Sub-shader in bits 24 to 31, batch group in bits 10 to 23, and the top 10 bits of the depth
    // below: sign, exponent and one mantissa bit. A depth of -5 gives 770 and -10 gives 772, so
    // the nearer one comes first, while -10 and -11 share 772 and fall through to word A.
    const uint32_t wordB = (uint32_t(subShader) & 0xFFu) << 24 | batched << 10 | FloatBits(depth) >> 22;
    DepthSortEntry entry;
    entry.key = uint64_t(wordB) << 32 | wordA;
    entry.sortingKey = record.sortingKey;
    entry.secondaryOrder = uint16_t(node.subBatchWord);
    entry.entry.nodeIndex = nodeIndex;
    entry.entry.materialIndex = slot;
    entry.entry.shader = shader;
    entry.entry.subShaderIndex = subShader;
    entry.entry.subMesh = slot;
    return entry;
}

// The depth entry of one (node, slot): opaque queues with a shadow-caster
// pass in the chosen sub-shader only.
void AddDepthEntry(DepthPassList& list, const RenderNode& node, int32_t nodeIndex, int32_t slot, float depth,
                   const ShaderReplacement& replacement)
{
    // The slot comes from culled object data in the list variants, so it is tested before it
    // indexes the node's materials.
    if (slot < 0 || slot >= node.materialCount || node.materials == nullptr)
        return;
    const RenderNodeMaterial& material = node.materials[slot];
    if (SlotRenderQueue(material) > kRenderQueueOpaqueLast)
        return;
    Shader* materialShader = material.shared != nullptr ? material.shared->shader : nullptr;
    // The material's own shader is passed even when a replacement is set, since its tags choose
    // the sub-shader of the replacement. A negative result means no match, and the slot is
    // dropped.
    const int32_t subShader = GetReplacementSubShaderIndex(materialShader, replacement, material.shared);
    if (subShader < 0)
        return;
    Shader* shader = replacement.shader != nullptr ? replacement.shader : materialShader;
    int32_t passIndex = 0;
    // The call serves as an existence test; the pass and its index are not kept in the entry. It
    // also catches a slot without a shader, for which the sub-shader lookup above still returned
    // 0.
    if (shader == nullptr || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    list.entries.push_back(MakeEntry(node, nodeIndex, slot, shader, subShader, depth));
}

// Unlike AddDepthEntry, this applies no queue limit and asks for no particular pass, so
// transparent slots are accepted too. The sub-shader match alone decides.
void AddReplacementEntry(DepthPassList& list, const RenderNode& node, int32_t nodeIndex, int32_t slot, float depth,
                         const ShaderReplacement& replacement)
{
    if (slot < 0 || slot >= node.materialCount || node.materials == nullptr || replacement.shader == nullptr)
        return;
    const MaterialSharedData* material = node.materials[slot].shared;
    const int32_t subShader =
        GetReplacementSubShaderIndex(material != nullptr ? material->shader : nullptr, replacement, material);
    if (subShader < 0)
        return;
    list.entries.push_back(MakeEntry(node, nodeIndex, slot, replacement.shader, subShader, depth));
}

// The current camera wins; the device's view matrix is the fallback when no camera is current. The
// reference is meant to be copied at once, as CreateList does.
const Matrix4x4f& CurrentViewMatrix()
{
    if (const Camera* camera = GetCurrentCamera())
        return camera->GetWorldToCameraMatrix();
    return GetGfxDevice().GetViewMatrix();
}

DepthPassList* CreateList(RenderSceneData& sceneData)
{
    DepthPassList* list = ORVEX_NEW(DepthPassList, kMemTempJobAlloc);
    // Must name the same allocator as the ORVEX_NEW above, as the label travels with the object to
    // wherever the last reference is dropped.
    list->memoryLabel = kMemTempJobAlloc;
    list->viewMatrix = CurrentViewMatrix();
    // Balanced by the Release in the list's destructor. It keeps the nodes alive for chunks that
    // may still run after the caller has moved on.
    sceneData.AddRef();
    list->sceneData = &sceneData;
    return list;
}

DepthPassList* CreateDepthList(RenderSceneData& sceneData, bool noDynamicBatching, const ShadingContext& context)
{
    DepthPassList* list = CreateList(sceneData);
    const QualitySettings* quality = GetQualitySettings();
    // Read here once, so all chunks of a pass agree on the projection even if the quality level
    // changes meanwhile.
    list->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    list->dynamicBatching = IsBuildDynamicBatchingEnabled() && !noDynamicBatching && !context.graphicsJobs;
    list->instancing = true;
    return list;
}

DepthPassList* CreateReplacementList(RenderSceneData& sceneData, const ShadingContext& context)
{
    DepthPassList* list = CreateList(sceneData);
    list->dynamicBatching = IsBuildDynamicBatchingEnabled() && !context.graphicsJobs;
    list->replacementOrder = true;
    return list;
}

// Compares nothing but the packed key: the node's sorting key and secondary order are stored in
// the entries but play no part in a depth pass.
struct DepthOrder
{
    bool operator()(const DepthSortEntry& a, const DepthSortEntry& b) const { return a.key < b.key; }
};

// The renderer's sorting key comes first, then the packed key, and last the secondary order, where
// the higher value goes first.
struct ReplacementOrder
{
    bool operator()(const DepthSortEntry& a, const DepthSortEntry& b) const
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.key != b.key)
            return a.key < b.key;
        return a.secondaryOrder > b.secondaryOrder;
    }
};

// Runs as a job on the list itself. Just the draw part of each entry is copied out, which leaves
// the chunks a compact array without sort keys.
void SortDepthPassList(void* data)
{
    DepthPassList& list = *static_cast<DepthPassList*>(data);
    DepthSortEntry* first = list.entries.data();
    DepthSortEntry* last = first + list.entries.size();
    if (list.replacementOrder)
        SortByOrder(first, last, ReplacementOrder());
    else
        SortByOrder(first, last, DepthOrder());
    for (size_t i = 0; i < list.entries.size(); ++i)
        list.sorted[i] = list.entries[i].entry;
}

// Called once per record, possibly in parallel. The list is shared and read-only here; what
// differs between chunks is the record, with its range and its own shading context.
void RunDepthPassChunk(GfxDeviceAsyncContext* context, void* data)
{
    const DepthPassList& list = *static_cast<const DepthPassList*>(data);
    const RenderNodeQueue& queue = list.sceneData->nodeQueue;
    DepthPassJobData job;
    job.nodes = queue.GetNodes();
    job.nodeCount = queue.GetNodeCount();
    job.entries = list.sorted.data();
    job.viewMatrix = list.viewMatrix;
    job.dynamicBatching = list.dynamicBatching;
    job.instancing = list.instancing;
    job.shadowProjection = list.shadowProjection;
    DepthPassJob(*static_cast<PassJobRecord*>(context), job);
}

// Same scheme as RunDepthPassChunk, but the replacement job takes neither the instancing flag nor
// the shadow projection.
void RunReplacementPassChunk(GfxDeviceAsyncContext* context, void* data)
{
    const DepthPassList& list = *static_cast<const DepthPassList*>(data);
    const RenderNodeQueue& queue = list.sceneData->nodeQueue;
    ReplacementPassJobData job;
    job.nodes = queue.GetNodes();
    job.nodeCount = queue.GetNodeCount();
    job.entries = list.sorted.data();
    job.viewMatrix = list.viewMatrix;
    job.dynamicBatching = list.dynamicBatching;
    ReplacementPassJob(*static_cast<PassJobRecord*>(context), job);
}

// The caller must put the result into a list's records, whose destructor deletes it. The shading
// context is copied per record, so property changes made on the source afterwards are not seen by
// the chunk.
PassJobRecord* MakeRecord(const ShadingContext& context, int32_t first, int32_t end)
{
    PassJobRecord* record = ORVEX_NEW(PassJobRecord, kMemTempJobAlloc);
    record->shadingContext.CopyFrom(context);
    record->first = first;
    record->end = end;
    return record;
}

// Takes over the creator's reference: the list must not be touched after this returns. An empty
// list goes the same way, with one chunk over the range 0 to 0.
void DispatchList(DepthPassList& list, ShadingContext& context, GfxAsyncJobFunction body)
{
    const int32_t n = int32_t(list.entries.size());
    // Has to come before the job is scheduled, because the job writes into this storage.
    list.sorted.resize_initialized(size_t(n));
    ScheduleJob(list.sortFence, &SortDepthPassList, &list);

    const int32_t count = GetDepthPassChunkCount(n, DeviceJobCount(context));
    // The division rounds down and the last chunk takes the remainder: 700 entries in 3 chunks
    // give ranges 0 to 233, 233 to 466 and 466 to 700. The count is at least 1, so dividing is
    // fine for an empty list.
    const int32_t share = n / count;
    list.records.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t first = i * share;
        list.records.push_back(MakeRecord(context, first, i == count - 1 ? n : first + share));
    }
    GfxDevice& device = GetGfxDevice();
    // The fence goes along because the chunks read the array that the sort job is still filling.
    // The cast treats an array of record pointers as an array of base pointers, which holds as
    // long as the base sits at the start of PassJobRecord.
    device.ExecuteAsync(count, body, reinterpret_cast<GfxDeviceAsyncContext**>(list.records.data()), &list,
                        &list.sortFence);
    // The sort job works on a raw pointer to the list, so it must be over before the reference is
    // given up.
    SyncFence(list.sortFence);
    device.ReleaseSharedData(&list);
}

Shader* BuiltinShader(int32_t setting)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    return settings != nullptr ? settings->GetBuiltinShaderSetting(setting).m_Shader.Resolve() : nullptr;
}

// The active sub-shader of a shader, or null when it has none in range.
const SubShader* ActiveSubShader(const Shader* shader)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The index is tested here because GetActiveSubShader is called right after without any check
    // of its result.
    if (runtime == nullptr || runtime->activeSubShader < 0 || runtime->activeSubShader >= runtime->GetSubShaderCount())
        return nullptr;
    return &runtime->GetActiveSubShader();
}

// The first "MOTIONVECTORS" pass of the shader's active sub-shader.
ShaderPass* FindMotionVectorsPass(const Shader* shader)
{
    const SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr)
        return nullptr;
    for (int32_t i = 0; i < subShader->GetPassCount(); ++i)
    {
        ShaderPass* pass = subShader->GetPass(i);
        if (pass != nullptr && pass->lightMode == kLightModeMotionVectors)
            return pass;
    }
    return nullptr;
}

// An absolute tolerance per element: a change from 1.0 to 1.000005 still counts as the same, while
// 1.0 to 1.00002 counts as a move.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int32_t i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
            return false;
    return true;
}

// The camera target's depth surface: its active texture's, else its own
// target buffers' (null: the back buffer's).
RenderSurfaceHandle CameraTargetDepth(const Camera& camera)
{
    if (const RenderTexture* active = camera.GetActiveTexture())
        return active->GetDepthSurface();
    return camera.GetRuntimeSettings().targetDepthSurface;
}

// Draws into the colour of the texture while testing against a depth surface that may belong to
// another target. The texture is created first because its surface handle is read right after.
void BindColorWithDepth(RenderTexture& texture, RenderSurfaceHandle depth)
{
    if (!texture.IsCreated())
        texture.Create();
    const RenderSurfaceHandle color = texture.GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, &texture, 0, -1, 0, 0);
}

// One motion-vector call: the copied opaque objects, the entries (object
// index, draw entry), the draw array the sort writes, and references on
// the scene data and the motion-vector material's shared data.
struct MotionVectorsList : GfxRefCountedObject
{
    struct Entry
    {
        // Index into objects, through which the sort finds its keys; the draw entry does not carry
        // them.
        int32_t objectIndex = 0;
        PerObjectPassEntry entry;
    };
    ~MotionVectorsList() override
    {
        for (PassJobRecord* record : records)
            ORVEX_DELETE(record, kMemTempJobAlloc);
        if (material != nullptr)
            material->Release();
        if (sceneData != nullptr)
            sceneData->Release();
    }

    // Points into the node array of the context's render node queue and is not a copy, so that
    // array must stay in place until the chunks are done.
    const RenderNode* nodes = nullptr;
    int32_t nodeCount = 0;
    // A full copy, so the sort does not depend on the context's own list staying unchanged.
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    dynamic_array<Entry> entries{kMemTempJobAlloc};
    dynamic_array<PerObjectPassEntry> sorted{kMemTempJobAlloc};
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredViewProjection;
    JobFence sortFence;
    RenderSceneData* sceneData = nullptr;
    MaterialSharedData* material = nullptr;
    dynamic_array<PassJobRecord*> records{kMemTempJobAlloc};
};

// Priority runs from sorting key over render queue, coarse distance bucket, geometry key and exact
// distance to secondary order. The object index comes last, and as an object yields at most one
// entry, no two entries compare equal and the order is repeatable.
struct MotionVectorsOrder
{
    const MotionVectorsList* list;
    bool operator()(const MotionVectorsList::Entry& a, const MotionVectorsList::Entry& b) const
    {
        const RenderObjectData& x = list->objects[a.objectIndex];
        const RenderObjectData& y = list->objects[b.objectIndex];
        if (x.sortingKey != y.sortingKey)
            return x.sortingKey < y.sortingKey;
        if (x.renderQueue != y.renderQueue)
            return x.renderQueue < y.renderQueue;
        // Sign and the upper seven exponent bits, so each bucket spans a factor of four: 5.0 falls
        // into bucket 64 (2 up to 8), while 10.0 and 20.0 both fall into 65 (8 up to 32). Inside a
        // bucket, equal geometry is kept together before distance is looked at.
        const uint32_t bucketX = FloatBits(x.sortDistance) >> 24;
        const uint32_t bucketY = FloatBits(y.sortDistance) >> 24;
        if (bucketX != bucketY)
            return bucketX < bucketY;
        if (x.geometryKey != y.geometryKey)
            return x.geometryKey > y.geometryKey;
        if (x.sortDistance != y.sortDistance)
            return x.sortDistance > y.sortDistance;
        const uint16_t orderX = uint16_t(list->nodes[x.nodeIndex].subBatchWord);
        const uint16_t orderY = uint16_t(list->nodes[y.nodeIndex].subBatchWord);
        if (orderX != orderY)
            return orderX > orderY;
        return a.objectIndex < b.objectIndex;
    }
};

void SortMotionVectorsList(void* data)
{
    MotionVectorsList& list = *static_cast<MotionVectorsList*>(data);
    SortByOrder(list.entries.data(), list.entries.data() + list.entries.size(), MotionVectorsOrder{&list});
    for (size_t i = 0; i < list.entries.size(); ++i)
        list.sorted[i] = list.entries[i].entry;
}

void RunMotionVectorsChunk(GfxDeviceAsyncContext* context, void* data)
{
    const MotionVectorsList& list = *static_cast<const MotionVectorsList*>(data);
    MotionVectorsJobData job;
    job.nodes = list.nodes;
    job.nodeCount = list.nodeCount;
    job.entries = list.sorted.data();
    job.previousViewProjection = list.previousViewProjection;
    job.nonJitteredViewProjection = list.nonJitteredViewProjection;
    MotionVectorsJob(*static_cast<PassJobRecord*>(context), job);
}

// The camera-motion quad over the unit square of the full-screen
// orthographic projection at the near plane, once per eye in single-pass
// stereo.
void DrawCameraMotionQuad(GfxDevice& device, const Camera& camera, int32_t channels)
{
    // The near distance serves twice: it scales the corner rays, and it places the quad at a depth
    // within the orthographic range that the caller sets up from 0 to the far plane.
    const float nearPlane = camera.GetProjectionNear();
    const float xs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ys[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const int32_t eyes = device.GetSinglePassStereo() != 0 ? 2 : 1;
    for (int32_t e = 0; e < eyes; ++e)
    {
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], nearPlane));
            // The camera-space ray through the corner travels in the normal and is not normalised;
            // interpolated over the quad, it gives each pixel its own ray.
            device.ImmediateNormal(ray.x, ray.y, ray.z);
            device.ImmediateTexCoord(0, xs[i], ys[i], 0.0f);
            device.ImmediateVertex(xs[i], ys[i], -nearPlane);
        }
        device.ImmediateEnd();
    }
}

// Steps 5 and 6 of the motion-vector pass: the per-object entries.
void CollectMotionVectorEntries(MotionVectorsList& list, Material& motionMaterial, ShaderPass* templatePass)
{
    Shader* motionShader = motionMaterial.GetShader();
    for (int32_t i = 0; i < int32_t(list.objects.size()); ++i)
    {
        const RenderObjectData& object = list.objects[i];
        // The index is used directly on the node array below, so objects that point outside it are
        // skipped.
        if (object.nodeIndex < 0 || object.nodeIndex >= list.nodeCount)
            continue;
        const RenderNode& node = list.nodes[object.nodeIndex];
        const uint32_t mode = node.sceneRecord.GetMotionVectorMode();
        if (mode == 0)
            continue;
        const bool lastPosition = node.sceneRecord.GetField(RendererSceneRecord::kNodeBuilderBitShift, 1) != 0;
        ShaderPass* ownPass = FindMotionVectorsPass(object.shader);
        // A still object is skipped just when nothing else asks for it. With mode 1, no
        // last-position bit, no pass of its own and equal matrices it gets no entry, and its
        // pixels keep what the camera quad wrote; mode 2 gets an entry even when it stands still.
        if (!lastPosition && ownPass == nullptr && mode != 2 &&
            SameMatrix(node.sceneRecord.worldMatrix, node.sceneRecord.previousWorldMatrix))
            continue;
        MotionVectorsList::Entry entry;
        entry.objectIndex = i;
        entry.entry.nodeIndex = object.nodeIndex;
        entry.entry.materialIndex = object.materialIndex;
        entry.entry.subMesh = object.subsetIndex;
        if (ownPass != nullptr)
        {
            // The object's own shader supplies the pass, so the entry names no substitute
            // material.
            entry.entry.shader = object.shader;
            entry.entry.pass = ownPass;
        }
        else
        {
            entry.entry.shader = motionShader;
            entry.entry.pass = templatePass;
            // The list holds the reference on this shared data, so the entry can carry the bare
            // pointer until the chunks are done.
            entry.entry.material = list.material;
        }
        list.entries.push_back(entry);
    }
}
} // namespace

// One chunk per started block of 256 entries, limited by the job count: 255 entries give 1, 600
// entries with 4 jobs give 3, and 5000 with 4 jobs give 4. Never returns 0, which DispatchList
// relies on when it divides.
int32_t GetDepthPassChunkCount(int32_t entryCount, int32_t deviceJobCount)
{
    const int32_t n = std::max(entryCount, 0);
    return std::max(std::min(deviceJobCount, n / kEntriesPerDepthJob + 1), 1);
}

// The + 1 keeps the number of chunks from exceeding the number of workers: 1000 entries for 4
// workers give a size of 251, hence 4 chunks. Small lists are held at 128, so 300 entries make 3
// chunks. The result is always positive, so a loop stepping by it ends.
int32_t GetMotionVectorsChunkSize(int32_t entryCount, int32_t workerCount)
{
    return std::max(std::max(entryCount, 0) / std::max(workerCount, 1) + 1, kMinMotionVectorsChunk);
}

// --- Depth and replacement passes ---------------------------------------------

void RenderDepthPassForQueue(RenderSceneData& sceneData, const ShaderReplacement& replacement, bool noDynamicBatching,
                             ShadingContext& shadingContext)
{
    const RenderNodeQueue& queue = sceneData.nodeQueue;
    const int32_t nodeCount = queue.GetNodeCount();
    // Leaves before a list exists, so there is nothing to release.
    if (nodeCount <= 0)
        return;
    DepthPassList* list = CreateDepthList(sceneData, noDynamicBatching, shadingContext);
    list->entries.reserve(size_t(nodeCount));
    const RenderNode* nodes = queue.GetNodes();
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        // This filter applies to the queue variant of the depth pass; the list variant and the
        // replacement passes do not test the mode.
        if (node.sceneRecord.GetShadowCastingMode() == kShadowsOnlyMode)
            continue;
        const float depth = NodeDepth(list->viewMatrix, node);
        for (int32_t m = 0; m < node.materialCount; ++m)
            AddDepthEntry(*list, node, n, m, depth, replacement);
    }
    DispatchDepthPassJobs(*list, shadingContext);
}

void RenderDepthPassForList(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                            const ShaderReplacement& replacement, bool noDynamicBatching,
                            ShadingContext& shadingContext)
{
    if (objects.empty())
        return;
    DepthPassList* list = CreateDepthList(sceneData, noDynamicBatching, shadingContext);
    list->entries.reserve(objects.size());
    const RenderNodeQueue& queue = sceneData.nodeQueue;
    // Uses the camera depth already stored with the object instead of working it out from the
    // bounds as the queue variant does.
    for (const RenderObjectData& object : objects)
        if (object.nodeIndex >= 0 && object.nodeIndex < queue.GetNodeCount())
            AddDepthEntry(*list, queue.GetNodes()[object.nodeIndex], object.nodeIndex, object.materialIndex,
                          object.cameraDepth, replacement);
    DispatchDepthPassJobs(*list, shadingContext);
}

void RenderReplacementPassForQueue(RenderSceneData& sceneData, Shader* shader, const char* tag,
                                   ShadingContext& shadingContext)
{
    ShaderReplacement replacement;
    replacement.shader = shader;
    // A missing tag becomes 0, for which the lookup picks sub-shader 0 of the replacement for
    // every slot.
    replacement.tag = tag != nullptr && *tag != '\0' ? ShaderTag::Intern(tag) : 0;
    DepthPassList* list = CreateReplacementList(sceneData, shadingContext);
    const RenderNodeQueue& queue = sceneData.nodeQueue;
    const RenderNode* nodes = queue.GetNodes();
    for (int32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const float depth = NodeDepth(list->viewMatrix, nodes[n]);
        for (int32_t m = 0; m < nodes[n].materialCount; ++m)
            AddReplacementEntry(*list, nodes[n], n, m, depth, replacement);
    }
    DispatchReplacementPassJobs(*list, shadingContext);
}

void RenderReplacementPassForList(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                                  const ShaderReplacement& replacement, ShadingContext& shadingContext)
{
    DepthPassList* list = CreateReplacementList(sceneData, shadingContext);
    const RenderNodeQueue& queue = sceneData.nodeQueue;
    for (const RenderObjectData& object : objects)
        if (object.nodeIndex >= 0 && object.nodeIndex < queue.GetNodeCount())
            AddReplacementEntry(*list, queue.GetNodes()[object.nodeIndex], object.nodeIndex, object.materialIndex,
                                object.cameraDepth, replacement);
    DispatchReplacementPassJobs(*list, shadingContext);
}

void RenderReplacementPassForListByTag(const dynamic_array<RenderObjectData>& objects, RenderSceneData& sceneData,
                                       Shader* shader, const char* tag, ShadingContext& shadingContext)
{
    ShaderReplacement replacement;
    replacement.shader = shader;
    replacement.tag = tag != nullptr && *tag != '\0' ? ShaderTag::Intern(tag) : 0;
    RenderReplacementPassForList(objects, sceneData, replacement, shadingContext);
}

// Ends the caller's use of the list, since DispatchList gives up its reference. The list must come
// from CreateDepthList.
void DispatchDepthPassJobs(DepthPassList& list, ShadingContext& shadingContext)
{
    DispatchList(list, shadingContext, &RunDepthPassChunk);
}

// Same hand-over as for the depth pass, for lists from CreateReplacementList.
void DispatchReplacementPassJobs(DepthPassList& list, ShadingContext& shadingContext)
{
    DispatchList(list, shadingContext, &RunReplacementPassChunk);
}

// --- Depth textures of a deferred path -------------------------------------------

void RenderDepthTextures(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                         const dynamic_array<RenderObjectData>& objects, bool depthTextureIsTarget, bool skipDepth,
                         bool noClearFlags, ShadingContext& shadingContext, RenderLoopContext& context)
{
    // The depth texture is required even when just the depth-normals texture would be drawn.
    if (depthTexture == nullptr || objects.empty() || context.camera == nullptr || context.renderSceneData == nullptr)
        return;
    Camera& camera = *context.camera;
    const uint32_t flags = noClearFlags ? kPropsFlagsNoClear : kPropsFlagsClear;
    const uint32_t modes = camera.GetRuntimeSettings().depthTextureMode;
    // Fetched before any target is switched, and then shared by both passes below.
    const RenderSurfaceHandle targetDepth = CameraTargetDepth(camera);
    if (!skipDepth && GetGraphicsCaps().hasDepthRenderTexture && (modes & kDepthTextureDepth) != 0)
    {
        if (depthTextureIsTarget)
            RenderTexture::SetActive(depthTexture);
        else
            BindColorWithDepth(*depthTexture, targetDepth);
        RenderDepthPassForList(objects, *context.renderSceneData, ShaderReplacement(), false, shadingContext);
        // The pass may leave other values behind in the shader state, so the camera's properties
        // are set again after each of the two passes.
        camera.SetCameraShaderProps(shadingContext, flags);
    }
    if (depthNormalsTexture != nullptr && (modes & kDepthTextureDepthNormals) != 0)
    {
        Shader* shader = BuiltinShader(kBuiltinDepthNormalsShader);
        if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
            return;
        BindColorWithDepth(*depthNormalsTexture, targetDepth);
        // Each material's "RenderType" value picks the matching sub-shader of the depth-normals
        // shader; materials without a match are left out of the texture.
        RenderReplacementPassForListByTag(objects, *context.renderSceneData, shader, "RenderType", shadingContext);
        camera.SetCameraShaderProps(shadingContext, flags);
    }
}

// --- Motion vectors ------------------------------------------------------------

bool MotionVectorsSupported()
{
    const Shader* shader = BuiltinShader(kBuiltinMotionVectorsShader);
    return shader != nullptr && shader->IsSupported() &&
           GetGraphicsCaps().supportsRenderTextureFormat[kMotionVectorsFormat];
}

// Returns null when the built-in shader is missing, unsupported or has fewer than three passes, as
// the camera quad uses pass 1 or 2. The kept material is reused just while it still has the
// current built-in shader; otherwise a new one takes its place.
Material* GetMotionVectorsMaterial()
{
    Shader* shader = BuiltinShader(kBuiltinMotionVectorsShader);
    if (shader == nullptr || !shader->IsSupported())
        return nullptr;
    const SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr || subShader->GetPassCount() <= 2)
        return nullptr;
    if (Material* kept = dynamic_cast<Material*>(InstanceIDToObject(s_MotionVectorsMaterial)))
        if (kept->GetShader() == shader)
            return kept;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_MotionVectorsMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Forgets the id and no more; the material object is not destroyed here. The next
// GetMotionVectorsMaterial makes a new one.
void ReleaseMotionVectorsMaterial()
{
    s_MotionVectorsMaterial = 0;
}

void RenderMotionVectors(RenderLoopContext& context)
{
    if (context.camera == nullptr || context.renderSceneData == nullptr || context.renderNodeQueue == nullptr)
        return;
    Camera& camera = *context.camera;
    const uint32_t modes = camera.GetRuntimeSettings().depthTextureMode;
    // The motion-vector bit alone is not enough: the camera must ask for the depth texture as
    // well.
    if ((modes & kDepthTextureMotionVectors) == 0 || (modes & kDepthTextureDepth) == 0 || !MotionVectorsSupported())
        return;
    Material* material = GetMotionVectorsMaterial();
    ShadingContext* global = ShadingContext::GetGlobal();
    if (material == nullptr || global == nullptr)
        return;
    Shader* shader = material->GetShader();
    ShaderPass* templatePass = FindMotionVectorsPass(shader);
    const SubShader* subShader = ActiveSubShader(shader);
    if (templatePass == nullptr || subShader == nullptr)
        return;
    CameraStackState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    // Copied, because the camera quad and the object chunks both need last frame's matrix.
    const Matrix4x4f previous = camera.GetMatrixState().previousViewProjection;
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    const bool orientation = GetGraphicsCaps().usesNativeDepthRange;
    device.CalculateDeviceProjectionMatrix(projection, orientation, !orientation);
    // Device projection times the current view, without jitter, so that a jittered projection does
    // not show up as motion.
    Matrix4x4f nonJittered;
    MultiplyMatrices4x4(&projection, &camera.GetWorldToCameraMatrix(), &nonJittered);

    // The target: its own depth on screen or over an anti-aliased target,
    // else the camera target's depth.
    RenderTexture* target = camera.GetTargetTexture();
    // A depth surface has to match the sample count of the colour it is bound with, so a 4x target
    // cannot lend its depth and the motion texture gets its own. A target without anti-aliasing
    // shares the camera's depth.
    const bool ownDepth = target == nullptr || target->GetAntiAliasing() > 1;
    const RenderSurfaceHandle targetDepth = CameraTargetDepth(camera);
    RenderTexture* motion = GetBuiltinRenderTexture(stack->builtinTemporaries, kMotionVectorsTextureType, -1, -1,
                                                    ownDepth ? kOwnDepthFormat : 0, kMotionVectorsFormat, 0, 0,
                                                    GetRenderBufferManager().GetDefaultVRUsage(), 1);
    if (motion == nullptr)
        return;
    // BindColorWithDepth would create the texture too, but its depth argument is evaluated before
    // the call, so the surface must exist by now.
    if (!motion->IsCreated())
        motion->Create();
    BindColorWithDepth(*motion, ownDepth ? motion->GetDepthSurface() : targetDepth);

    // Camera motion over the whole screen.
    {
        // Lives just for this block, so the orthographic set-up is confined to the quad and ends
        // before the objects are drawn.
        GfxDeviceViewProjScope scope(device);
        LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), device);
        material->SetMatrix(GetPropertyNameId("_PreviousVP"), previous);
        material->SetMatrix(GetPropertyNameId("_NonJitteredVP"), nonJittered);
        const int32_t pass = ownDepth ? 2 : 1;
        // Checked again: the material's passes are those of its shader now.
        if (pass < subShader->GetPassCount())
        {
            // Returns the vertex channels the quad has to supply, or -1 when the pass could not be
            // set, in which case nothing is drawn.
            const int32_t channels = material->SetPass(pass, *global, shader->GetActiveSubShaderIndex(), 0);
            if (channels != -1)
                DrawCameraMotionQuad(device, camera, channels);
        }
    }

    // The moving objects.
    MotionVectorsList* list = ORVEX_NEW(MotionVectorsList, kMemTempJobAlloc);
    list->memoryLabel = kMemTempJobAlloc;
    context.renderSceneData->AddRef();
    list->sceneData = context.renderSceneData;
    list->nodes = context.renderNodeQueue->GetNodes();
    list->nodeCount = context.renderNodeQueue->GetNodeCount();
    list->objects = context.opaqueObjects;
    list->previousViewProjection = previous;
    list->nonJitteredViewProjection = nonJittered;
    // Adds a reference that the list's destructor releases. When it is null no entries are
    // collected, yet the dispatch below still runs and gives the list back in the usual way.
    list->material = material->AcquireSharedData();
    if (list->material != nullptr)
        CollectMotionVectorEntries(*list, *material, templatePass);
    const int32_t n = int32_t(list->entries.size());
    list->sorted.resize_initialized(size_t(n));
    ScheduleJob(list->sortFence, &SortMotionVectorsList, list);

    const int32_t chunk = GetMotionVectorsChunkSize(n, GetJobQueueThreadCount());
    // The second condition makes sure of one record even for an empty list, with the range 0 to 0.
    // With 1000 entries and a chunk of 251 the last range is 753 to 1000, cut off by the min.
    for (int32_t first = 0; first < n || list->records.empty(); first += chunk)
    {
        PassJobRecord* record = MakeRecord(*global, first, std::min(first + chunk, n));
        list->records.push_back(record);
    }
    device.ExecuteAsync(int32_t(list->records.size()), &RunMotionVectorsChunk,
                        reinterpret_cast<GfxDeviceAsyncContext**>(list->records.data()), list, &list->sortFence);
    // Same order as in DispatchList: the sort must be over before the reference goes.
    SyncFence(list->sortFence);
    device.ReleaseSharedData(list);

    // Puts the camera's own target back, since the motion texture has been bound since the quad
    // was drawn.
    RenderTexture::SetActive(camera.GetActiveTexture());
    // Published at the end, on the global context. The chunks carry copies made earlier and so do
    // not see the texture they are drawing into.
    SetRenderTextureGlobalShaderProperty(*motion, GetPropertyNameId("_CameraMotionVectorsTexture"), *global);
}

// --- Replacement sub-shaders ---------------------------------------------------

int32_t GetReplacementSubShaderIndexForTag(const Shader* shader, const Shader& replacementShader, int32_t tag,
                                           int32_t tagValue)
{
    // No tag to match on: the first sub-shader of the replacement is used for everything.
    if (tag < 1)
        return 0;
    // A positive value from the material is taken as it is; otherwise the shader's own tag is
    // looked up. Without either the result is -1, and the callers drop the slot.
    if (tagValue <= 0)
    {
        const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        tagValue = runtime != nullptr ? runtime->GetTag(tag, true) : 0;
        if (tagValue <= 0)
            return -1;
    }
    return replacementShader.GetSubShaderWithTagValue(tag, tagValue);
}

int32_t GetReplacementSubShaderIndex(const Shader* shader, const ShaderReplacement& replacement,
                                     const MaterialSharedData* material)
{
    // Without a replacement the material's shader keeps its active sub-shader. The 0 for a missing
    // shader is no sign of success, so callers must test the shader themselves.
    if (replacement.shader == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // The material's own tags override its shader's (exact tag only).
    int32_t value = 0;
    if (material != nullptr)
    {
        const auto& tags = material->tags;
        // Relies on tags being sorted by their first member. With tags (3, 7) and (9, 2), a search
        // for 9 finds the value 2, while a search for 5 also lands on (9, 2); the equality test
        // below rejects that, and the value stays 0 so the shader's tag is used.
        const auto at =
            std::lower_bound(tags.begin(), tags.end(), replacement.tag,
                             [](const std::pair<int32_t, int32_t>& entry, int32_t tag) { return entry.first < tag; });
        if (at != tags.end() && at->first == replacement.tag)
            value = at->second;
    }
    return GetReplacementSubShaderIndexForTag(shader, *replacement.shader, replacement.tag, value);
}
