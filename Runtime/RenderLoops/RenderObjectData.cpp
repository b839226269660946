#include "Runtime/RenderLoops/RenderObjectData.h"

#include <cmath>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr uint32_t kShadowsOnly = 3;

int32_t ShaderQueue(const Shader* shader)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->renderQueue : 2000;
}
} // namespace

void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& centre, float sortingFudge,
                           float& sortDistance, float& viewDepth)
{
    const Matrix4x4f& view = context.worldToCameraMatrix;
    const double depth = double(view.Get(2, 0)) * centre.x + double(view.Get(2, 1)) * centre.y +
                         double(view.Get(2, 2)) * centre.z + double(view.Get(2, 3));
    viewDepth = float(depth);
    const float fudge = sortingFudge;
    switch (context.transparencySortMode)
    {
    case 2:
        sortDistance = viewDepth - fudge;
        return;
    case 3:
    {
        float a = Dot(context.transparencySortAxis, centre);
        if (fudge != 0.0f)
        {
            const float v = std::sqrt(std::fabs(a)) + fudge * (a < 0.0f ? -1.0f : 1.0f);
            a = v * v * (v < 0.0f ? -1.0f : 1.0f);
        }
        sortDistance = -a;
        return;
    }
    default:
    {
        float s = SqrMagnitude(centre - context.cameraPosition);
        if (fudge != 0.0f)
        {
            const float v = std::sqrt(s) + fudge;
            s = v * v * (v < 0.0f ? -1.0f : 1.0f);
        }
        sortDistance = -s;
        return;
    }
    }
}

void RenderLoop::SplitRenderObjects(dynamic_array<RenderObjectData>& opaqueObjects,
                                    dynamic_array<RenderObjectData>& transparentObjects, RenderLoopContext& context,
                                    const ShaderReplacement& replacement)
{
    RenderNodeQueue& queue = *context.renderNodeQueue;
    const RenderNode* nodes = queue.GetNodes();
    const dynamic_array<SortingGroupRootRecord>& groups = context.renderSceneData->sortingGroups;
    for (int32_t n = 0; n < queue.GetVisibleNodeCount(); ++n)
    {
        const RenderNode& node = nodes[n];
        const RendererSceneRecord& record = node.sceneRecord;
        if (record.GetShadowCastingMode() == kShadowsOnly)
            continue;
        Vector3f centre = record.worldBounds.m_Center;
        uint32_t sortingKey = record.sortingKey;
        const uint32_t group = record.sortingGroupWord >> 12;
        if (group != kNoSortingGroup && group < groups.size())
        {
            centre = groups[group].position;
            sortingKey = groups[group].sortKey;
        }
        float sortDistance = 0.0f, viewDepth = 0.0f;
        // Only renderers that set a fudge have one; none does yet.
        CalculateSortDistance(context, centre, 0.0f, sortDistance, viewDepth);

        for (int32_t m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& material = node.materials[m];
            const MaterialSharedData* shared = material.shared;
            Shader* shader = replacement.shader != nullptr ? replacement.shader
                                                           : (shared != nullptr ? shared->shader : nullptr);
            // The replacement's subshader is matched by tag once replacement
            // rendering comes; until then the replacement's own queue.
            const int32_t renderQueue = material.customRenderQueue >= 0 ? material.customRenderQueue : ShaderQueue(shader);

            RenderObjectData entry;
            entry.shader = shader;
            const uint32_t owner = shared != nullptr ? uint32_t(shared->ownerMaterial) : 0u;
            entry.materialKey = (owner & 0xFFFu) << 20 | (node.propertySheetHash[0] & 0xFFFFFu);
            entry.nodeIndex = n;
            entry.renderQueue = int16_t(renderQueue);
            entry.subsetIndex = int16_t(m);
            entry.subshaderIndex = -1;
            entry.materialIndex = int16_t(m);
            entry.sortDistance = sortDistance;
            entry.cameraDepth = -viewDepth;
            entry.geometryKey = uint32_t(m & 0xFFFF);
            entry.sortingKey = sortingKey;
            entry.sortingGroupWord = record.sortingGroupWord;
            (renderQueue <= kRenderQueueOpaqueLast ? opaqueObjects : transparentObjects).push_back(entry);
        }
    }
}
