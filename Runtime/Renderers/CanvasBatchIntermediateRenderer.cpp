#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"

#include <new>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
CanvasBatchGeometry* TakeGeometry(CanvasBatchGeometry* geometry)
{
    AddCanvasObjectReference(geometry);
    return geometry;
}

void DrawEntries(GfxDevice& device, const CanvasBatchNodeData& data, uint32_t channels)
{
    if (data.vertices == nullptr || data.indices == nullptr)
        return;
    VertexStreamSource stream;
    stream.buffer = data.vertices->vertexBuffer;
    stream.stride = data.vertexFormat.stride;
    for (int32_t i = 0; i < data.entryCount; ++i)
    {
        const CanvasDrawRecord& record = data.entries[i].record;
        if (record.properties != nullptr)
            device.ApplyPropertySheet(*record.properties);
        DrawBufferRange range;
        range.topology = data.drawMode.topology;
        range.firstIndexByte = record.firstIndexByte;
        range.indexCount = record.indexCount;
        range.baseVertex = record.baseVertex;
        range.firstVertex = record.firstVertex;
        range.vertexCount = record.vertexCount;
        device.DrawBuffers(data.indices->indexBuffer, &stream, 1, &range, 1, data.vertexFormat.declaration, channels);
    }
}
} // namespace

// --- The canvas's side ------------------------------------------------------------

void AddCanvasObjectReference(GfxRefCountedObject* object)
{
    if (object != nullptr)
        __atomic_add_fetch(&object->refCount, 1, __ATOMIC_RELAXED);
}

void ReleaseCanvasObjectReference(GfxRefCountedObject* object)
{
    if (object == nullptr)
        return;
    if (GfxDevice* device = GetGfxDevicePointer())
        device->ReleaseRefCountedObject(object);
    else if (__atomic_sub_fetch(&object->refCount, 1, __ATOMIC_ACQ_REL) == 0)
        ORVEX_DELETE(object, static_cast<MemoryLabel>(object->memoryLabel));
}

void CanvasListener::Unlink()
{
    if (m_List == nullptr)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_List->m_Head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_List = nullptr;
    m_Prev = nullptr;
    m_Next = nullptr;
}

void CanvasListenerList::Add(CanvasListener& listener)
{
    listener.Unlink();
    listener.m_List = this;
    listener.m_Next = m_Head;
    if (m_Head != nullptr)
        m_Head->m_Prev = &listener;
    m_Head = &listener;
}

void CanvasListenerList::NotifyDataGone()
{
    // One at a time from the front: a call may unlink (or destroy) entries
    // still in the list.
    while (CanvasListener* listener = m_Head)
    {
        listener->Unlink();
        listener->OnCanvasDataGone();
    }
}

// --- The renderer -----------------------------------------------------------------

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    Unlink();
    ReleaseDrawData();
}

void CanvasBatchIntermediateRenderer::Initialize(CanvasListenerList* canvas, CanvasBatchGeometry* vertices,
                                                 const CanvasBatchVertexFormat* vertexFormat,
                                                 const CanvasBatchDrawMode* drawMode, CanvasBatchGeometry* indices,
                                                 const Matrix4x4f& matrix, int16_t sortingValue,
                                                 const AABB& localBounds, Material* material, int32_t layer,
                                                 int32_t shadowCastingMode, bool receiveShadows)
{
    if (canvas != nullptr)
        canvas->Add(*this);
    else
        Unlink();
    m_SortingValue = sortingValue;
    // A second initialisation gives up what the first one held.
    ReleaseDrawData();
    m_Vertices = TakeGeometry(vertices);
    m_Indices = TakeGeometry(indices);
    m_VertexFormat = vertexFormat;
    m_DrawMode = drawMode;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddDrawEntry(const CanvasDrawRecord& record, GfxRefCountedObject* object)
{
    AddCanvasObjectReference(object);
    m_Entries.push_back(CanvasBatchDrawEntry{record, object});
}

void CanvasBatchIntermediateRenderer::ReleaseDrawData()
{
    ReleaseCanvasObjectReference(m_Vertices);
    ReleaseCanvasObjectReference(m_Indices);
    m_Vertices = nullptr;
    m_Indices = nullptr;
    m_VertexFormat = nullptr;
    m_DrawMode = nullptr;
    for (CanvasBatchDrawEntry& entry : m_Entries)
        ReleaseCanvasObjectReference(entry.object);
    m_Entries.clear_dealloc();
}

int32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_Entries.empty())
        return -1;
    const int32_t index = IntermediateRenderer::AddAsRenderNode(queue, request);
    if (index < 0)
        return -1;
    const int32_t count = int32_t(m_Entries.size());
    auto* data = new (queue.AllocateNodeData(sizeof(CanvasBatchNodeData))) CanvasBatchNodeData();
    data->vertices = TakeGeometry(m_Vertices);
    data->indices = TakeGeometry(m_Indices);
    // Values, not the canvas's records: the node may be drawn after the
    // canvas let them go.
    if (m_VertexFormat != nullptr)
        data->vertexFormat = *m_VertexFormat;
    if (m_DrawMode != nullptr)
        data->drawMode = *m_DrawMode;
    data->entryCount = count;
    data->entries = static_cast<CanvasBatchDrawEntry*>(queue.AllocateNodeData(sizeof(CanvasBatchDrawEntry) * count));
    for (int32_t i = 0; i < count; ++i)
    {
        new (&data->entries[i]) CanvasBatchDrawEntry(m_Entries[uint32_t(i)]);
        AddCanvasObjectReference(data->entries[i].object);
    }
    RenderNode& node = queue.GetNodes()[index];
    node.nodeData = data;
    node.subBatchWord = m_SortingValue;
    node.draw = &DrawCanvasBatchNode;
    node.batchDraw = &DrawCanvasBatchNodes;
    node.cleanup = &ReleaseCanvasBatchNode;
    return index;
}

// --- The node ---------------------------------------------------------------------

void DrawCanvasBatchNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t /*subMesh*/)
{
    if (const auto* data = static_cast<const CanvasBatchNodeData*>(nodes[nodeIndex].nodeData))
        DrawEntries(GetGfxDevice(), *data, channels);
}

void DrawCanvasBatchNodes(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                          CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* /*instancing*/)
{
    if (custom != nullptr)
    {
        custom(nodes, run, count, channels);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        device.SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
        DrawCanvasBatchNode(nodes, run[i].nodeIndex, channels, run[i].subMesh);
    }
}

void ReleaseCanvasBatchNode(RenderNode* nodes, int32_t nodeIndex)
{
    RenderNode& node = nodes[nodeIndex];
    if (auto* data = static_cast<CanvasBatchNodeData*>(node.nodeData))
    {
        ReleaseCanvasObjectReference(data->vertices);
        ReleaseCanvasObjectReference(data->indices);
        data->vertices = nullptr;
        data->indices = nullptr;
        for (int32_t i = 0; i < data->entryCount; ++i)
        {
            ReleaseCanvasObjectReference(data->entries[i].object);
            data->entries[i].object = nullptr;
        }
        data->entryCount = 0;
    }
    node.nodeData = nullptr;
}

CanvasBatchIntermediateRenderer*
AddCanvasBatchIntermediateRenderer(CanvasListenerList* canvas, CanvasBatchGeometry* vertices,
                                   const CanvasBatchVertexFormat* vertexFormat, const CanvasBatchDrawMode* drawMode,
                                   CanvasBatchGeometry* indices, const Matrix4x4f& matrix, int16_t sortingValue,
                                   const AABB& localBounds, Material* material, int32_t layer,
                                   int32_t shadowCastingMode, bool receiveShadows, Camera* camera)
{
    CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create();
    renderer->Initialize(canvas, vertices, vertexFormat, drawMode, indices, matrix, sortingValue, localBounds, material,
                         layer, shadowCastingMode, receiveShadows);
    AddIntermediateRenderer(*renderer, camera);
    return renderer;
}
