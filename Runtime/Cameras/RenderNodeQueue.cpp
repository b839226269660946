#include "Runtime/Cameras/RenderNodeQueue.h"

#include <atomic>
#include <new>

#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct RendererTypeEntry
{
    AddRenderNodesFunction add = nullptr;
    AddRenderNodesFunction addThreaded = nullptr;
};
RendererTypeEntry s_RendererTypes[kRendererTypeCount];

constexpr size_t kNodeDataAlignment = 16;
} // namespace

void RenderNode::InitFromRenderer(RenderableBase& source, const RendererSceneRecord& record, float user)
{
    subBatchWord = 0;
    proxyVolumeIndex = -1;
    reflectionProbeIndex[1] = -1;
    nodeFlags = 0;
    drawKind = 0;
    nodeTypeWord = 0;
    reserved = 0.0f;
    sceneRecord = record;
    if (ShaderPropertySheet* sheet = sceneRecord.propertyBlock)
    {
        sheet->AddRef();
        // The sheet keeps one content hash; the second word is its layout's.
        propertySheetHash[0] = sheet->GetHash();
        propertySheetHash[1] = sheet->GetLayoutHash();
    }
    else
        propertySheetHash[0] = propertySheetHash[1] = 0;
    userWord = user;
    layer = source.GetLayer();
    // Renderer types 0..8 are components: the record belongs to a Renderer.
    rendererInstanceID =
        record.GetRendererType() <= kRendererTypeBillboard ? static_cast<Renderer&>(source).GetInstanceID() : 0;
    renderable = &source;
}

void RenderNode::SetupLightProbes(RenderableBase&, const RendererSceneRecord& record, const LightProbeSampler& sampler)
{
    // No light probe proxy volumes exist yet: none is registered for any
    // renderer. The reflection probe selection and the probe anchor wait
    // for the probes too.
    proxyVolumeIndex = -1;
    uint32_t usage = record.GetLightProbeUsage();
    if (usage == kLightProbeUsageProxyVolume && proxyVolumeIndex < 0)
    {
        usage = kLightProbeUsageBlendProbes;
        sceneRecord.SetLightProbeUsage(usage);
    }
    if (usage != kLightProbeUsageBlendProbes || !sampler.HasProbes())
        return;
    // Interpolation through the probe tetrahedra comes with the probe set;
    // until then the sample stays at its cleared value.
}

namespace
{
// The default material as the main thread last made it ready for node
// adders that run as jobs (PrepareDefaultNodeMaterial).
std::atomic<int32_t> s_DefaultMaterialID{0};

// The default material's pair for an empty or unusable slot (no shared
// data without a default material). A job only looks the prepared material
// up: it never makes or builds it.
RenderNodeMaterial DefaultMaterialPair(bool onMainThread)
{
    MaterialSharedData* shared = nullptr;
    if (onMainThread)
    {
        if (Material* fallback = GetDefaultMaterial())
            shared = fallback->AcquireSharedData();
    }
    else if (Object* object = FindObjectInInstanceIDMap(s_DefaultMaterialID.load(std::memory_order_acquire));
             object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()))
        shared = static_cast<Material*>(object)->TryAcquireSharedData();
    return {shared, -1};
}

void ReleasePairs(RenderNodeMaterial* pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (MaterialSharedData* shared = pairs[i].shared)
        {
            shared->Release();
            pairs[i].shared = nullptr;
        }
}

template<bool kMayLoad>
bool SetupNodeMaterials(RenderNode& node, const RenderableBase& source, RenderNodePagedBuffer& buffer)
{
    const int32_t count = source.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    if (count < 1)
        return true;
    node.materials = static_cast<RenderNodeMaterial*>(buffer.Allocate(sizeof(RenderNodeMaterial) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = source.GetMaterial(i).GetInstanceID();
        Object* object = kMayLoad ? InstanceIDToObject(id) : FindObjectInInstanceIDMap(id);
        if (!kMayLoad && id != 0 && object == nullptr)
        {
            ReleasePairs(node.materials, i);
            node.materials = nullptr;
            node.materialCount = 0;
            return false;
        }
        Material* material = object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic())
                                 ? static_cast<Material*>(object)
                                 : nullptr;
        if (material == nullptr)
        {
            new (&node.materials[i]) RenderNodeMaterial(DefaultMaterialPair(kMayLoad));
            continue;
        }
        MaterialSharedData* shared = kMayLoad ? material->AcquireSharedData() : material->TryAcquireSharedData();
        if (!kMayLoad && shared == nullptr)
        {
            ReleasePairs(node.materials, i);
            node.materials = nullptr;
            node.materialCount = 0;
            return false;
        }
        new (&node.materials[i]) RenderNodeMaterial{shared, material->GetCustomRenderQueue()};
    }
    return true;
}
} // namespace

bool RenderNode::SetupMaterials(const RenderableBase& source, RenderNodePagedBuffer& buffer)
{
    return SetupNodeMaterials<true>(*this, source, buffer);
}

bool RenderNode::SetupMaterialsNoLoad(const RenderableBase& source, RenderNodePagedBuffer& buffer)
{
    return SetupNodeMaterials<false>(*this, source, buffer);
}

void RenderNode::ReleaseReferences()
{
    if (materials != nullptr)
        ReleasePairs(materials, materialCount);
    materials = nullptr;
    if (sceneRecord.propertyBlock != nullptr)
        sceneRecord.propertyBlock->Release();
    sceneRecord.propertyBlock = nullptr;
}

void PrepareDefaultNodeMaterial()
{
    Material* fallback = GetDefaultMaterial();
    if (fallback != nullptr)
        fallback->AcquireSharedData()->Release();
    s_DefaultMaterialID.store(fallback != nullptr ? fallback->GetInstanceID() : 0, std::memory_order_release);
}

int32_t PrepareRenderNodeForRenderer(RenderNodeQueue& queue, const RenderNodeSource& source)
{
    const int32_t index = source.nodeIndex;
    RenderNode& node = queue.GetNodes()[index];
    RenderableBase& renderable = *source.renderable;
    node.InitFromRenderer(renderable, renderable.GetRecord(), source.userWord);
    LightProbeSampler sampler;
    sampler.Initialize();
    node.SetupLightProbes(renderable, renderable.GetRecord(), sampler);
    RenderNodePagedBuffer& buffer = source.pagedBuffer != nullptr ? *source.pagedBuffer : queue.GetPagedBuffer();
    const bool materials =
        source.mayLoad ? node.SetupMaterials(renderable, buffer) : node.SetupMaterialsNoLoad(renderable, buffer);
    node.nodeData = nullptr;
    node.draw = nullptr;
    node.batchDraw = nullptr;
    node.cleanup = nullptr;
    node.lightmapWord = 0;
    node.subBatchWord = 0;
    if (!materials)
    {
        node.ReleaseReferences();
        return -1;
    }
    return index;
}

RenderNodeQueue::RenderNodeQueue(MemoryLabel label) : m_Label(label), m_Nodes(label), m_PagedBuffer(label) {}

int32_t RenderNodeQueue::AddNode(const RenderNode& node)
{
    m_Nodes.push_back(node);
    return int32_t(m_Nodes.size()) - 1;
}

void* RenderNodePagedBuffer::Allocate(size_t bytes)
{
    bytes = (bytes + kNodeDataAlignment - 1) & ~(kNodeDataAlignment - 1);
    if (bytes == 0)
        return nullptr;
    if (m_Pages.empty() || m_PageUsed + bytes > m_PageSize)
    {
        const size_t size = bytes > kPageBytes ? bytes : kPageBytes;
        m_Pages.push_back(static_cast<std::byte*>(ORVEX_MALLOC_ALIGNED(m_Label, size, kNodeDataAlignment)));
        m_PageSize = size;
        m_PageUsed = 0;
    }
    void* at = m_Pages.back() + m_PageUsed;
    m_PageUsed += bytes;
    return at;
}

void RenderNodePagedBuffer::Release()
{
    for (std::byte* page : m_Pages)
        ORVEX_FREE(m_Label, page);
    m_Pages.clear();
    m_PageUsed = m_PageSize = 0;
}

void RenderNodeQueue::Cleanup()
{
    for (int32_t i = 0; i < int32_t(m_Nodes.size()); ++i)
    {
        if (m_Nodes[uint32_t(i)].cleanup != nullptr)
            m_Nodes[uint32_t(i)].cleanup(m_Nodes.data(), i);
        m_Nodes[uint32_t(i)].ReleaseReferences();
    }
    m_Nodes.clear();
    m_Deferred.clear();
    m_PagedBuffer.Release();
    m_ExtraNodeCount = m_FailedNodeCount = 0;
}

bool RegisterRendererType(int32_t type, AddRenderNodesFunction add, AddRenderNodesFunction addThreaded)
{
    if (type < 0 || type >= kRendererTypeCount || add == nullptr || addThreaded == nullptr)
        return false;
    s_RendererTypes[type] = {add, addThreaded};
    return true;
}

void UnregisterRendererType(int32_t type)
{
    if (type >= 0 && type < kRendererTypeCount)
        s_RendererTypes[type] = RendererTypeEntry();
}

bool IsRendererTypeRegistered(int32_t type)
{
    return type >= 0 && type < kRendererTypeCount && s_RendererTypes[type].add != nullptr;
}

void PrepareRenderNodeQueue(RenderNodeQueuePrepareContext& context, bool threaded)
{
    while (context.position < context.visibleCount)
    {
        const VisibleRenderer& entry = context.visible[context.position];
        const int32_t type = entry.renderer != nullptr ? entry.renderer->GetRendererTypeIndex() : -1;
        const int32_t before = context.position;
        if (type >= 0 && type < kRendererTypeCount && s_RendererTypes[type].add != nullptr)
            (threaded ? s_RendererTypes[type].addThreaded : s_RendererTypes[type].add)(context);
        // An adder that takes nothing (or a type without one) cannot stall
        // the walk.
        if (context.position <= before)
            context.position = before + 1;
    }
}
