#include "Runtime/RenderLoops/ForwardRendering.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/RenderLoops/RenderLoop.h"

void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          CullResults& results, bool opaquePass, bool noDynamicBatching, bool clearFirst,
                          uint32_t passFlags)
{
    (void)results;
    (void)opaquePass;
    (void)noDynamicBatching;
    (void)passFlags;
    if (clearFirst)
        context.camera->Clear();
    GfxDevice& device = GetGfxDevice();
    const RenderNode* nodes = context.renderNodeQueue->GetNodes();
    // Without passes the stream needs only its positions.
    const uint32_t channels = 1u << kVertexChannelPosition;
    // No pass is applied, so no pass offers per-instance arrays: instanced
    // one-frame meshes, drawn only by instanced batches, are left out.
    const InstancingProps* instancing = nullptr;
    for (const RenderObjectData& object : objects)
    {
        const RenderNodeBatchEntry entry = {object.nodeIndex, object.subsetIndex};
        const RenderNode& node = nodes[object.nodeIndex];
        if (node.drawKind == kRenderNodeKindInstancedMesh)
        {
            if (instancing != nullptr && node.batchDraw != nullptr && IsInstancingSupportCached())
                node.batchDraw(nodes, &entry, 1, nullptr, channels, instancing);
            continue;
        }
        DrawMeshNodeBatch(device, nodes, &entry, 1, false, nullptr, channels);
    }
}
