#include "Runtime/Cameras/RenderNodeQueue.h"

#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/Renderer.h"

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

void RenderNode::InitFromRenderer(const Renderer& renderer)
{
    if (const Transform* transform = renderer.GetRenderingTransform())
        worldMatrix = transform->GetLocalToWorldMatrix();
    else
        worldMatrix = renderer.GetRenderingWorldMatrix();
    rendererFlags =
        (rendererFlags & ~uint32_t(kRenderNodeKindMask)) | (renderer.GetRendererType() & kRenderNodeKindMask);
}

bool RenderNode::SetupMaterials(const Renderer& renderer)
{
    materialCount = 0;
    firstMaterialID = 0;
    for (const auto& material : renderer.GetSettings().materials)
    {
        if (material.GetInstanceID() == 0)
            continue;
        if (materialCount++ == 0)
            firstMaterialID = material.GetInstanceID();
    }
    return materialCount != 0;
}

int32_t RenderNodeQueue::AddNode(const RenderNode& node)
{
    m_Nodes.push_back(node);
    return int32_t(m_Nodes.size()) - 1;
}

void* RenderNodeQueue::AllocateNodeData(size_t bytes)
{
    bytes = (bytes + kNodeDataAlignment - 1) & ~(kNodeDataAlignment - 1);
    if (bytes == 0 || bytes > kFramePageBytes)
        return nullptr;
    if (m_PageUsed + bytes > kFramePageBytes)
    {
        m_Pages.push_back(std::unique_ptr<FramePage>(new FramePage));
        m_PageUsed = 0;
    }
    void* at = m_Pages.back()->bytes + m_PageUsed;
    m_PageUsed += bytes;
    return at;
}

void RenderNodeQueue::Cleanup()
{
    for (int32_t i = 0; i < int32_t(m_Nodes.size()); ++i)
        if (m_Nodes[size_t(i)].cleanup != nullptr)
            m_Nodes[size_t(i)].cleanup(m_Nodes.data(), i);
    m_Nodes.clear();
    m_Deferred.clear();
    m_Pages.clear();
    m_PageUsed = kFramePageBytes;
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
