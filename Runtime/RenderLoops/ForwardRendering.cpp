#include "Runtime/RenderLoops/ForwardRendering.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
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
    for (const RenderObjectData& object : objects)
    {
        const RenderNodeBatchEntry entry = {object.nodeIndex, object.subsetIndex};
        DrawMeshNodeBatch(device, nodes, &entry, 1, false, nullptr, channels);
    }
}
