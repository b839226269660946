#pragma once

// The visible scene of the render-path harnesses: nodes made from a table,
// all visible, turned into a culling result's render-scene data as camera
// culling would leave it.

#include <cstdint>
#include <vector>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Math/AABB.h"

namespace harnesstest
{
struct TableScene
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    CullingSceneParams params;
    CullingOutput output;

    // The render-scene data of `results` from every node, with the results'
    // visible lights, on `renderingPath`.
    RenderSceneData& PrepareInto(CullResults& results, int32_t renderingPath)
    {
        const RenderSceneDataSource source{
            [](void* context, RenderNodeQueue& queue, int32_t flags)
            {
                TableScene& scene = *static_cast<TableScene*>(context);
                FinishRenderNodeQueue(
                    PrepareRenderNodeQueue(queue, scene.params, scene.output, RenderNodeLODFadeData(), flags, nullptr));
            },
            this,
            &results.visibleLights,
            nullptr,
            renderingPath,
            true};
        output.visible[kCullingDynamicNodes] = {indices.data(), int32_t(indices.size()), int32_t(indices.size())};
        RenderSceneData& data = PrepareRenderSceneData(results.renderSceneData, source);
        output.visible[kCullingDynamicNodes] = CullingVisibleList();
        return data;
    }
};

// The harnesses' screen.
inline void TableScreenSize(int32_t& width, int32_t& height)
{
    width = 800;
    height = 600;
}
} // namespace harnesstest
