#pragma once

// The render nodes of the render-object benchmarks: `count` nodes with 2
// materials each out of 16 shared ones, the first opaque (queue 2000, 2225
// or 2450), the second transparent (queue 3000); centres spread over a
// 200 x 50 x 400 box, every fifth node static-batched, lightmap index
// n % 3. The context sorts transparent objects by distance (mode 1).

#include <deque>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/Material.h"

struct RenderNodeWorld
{
    static constexpr int32_t kMaterials = 16;

    explicit RenderNodeWorld(int32_t count)
    {
        InitializeCore();
        for (int32_t i = 0; i < kMaterials; ++i)
            materials.emplace_back().ownerMaterial = 1000 + i;
        slots.resize(size_t(count) * 2);
        nodes.resize(size_t(count));
        uint32_t seed = 87;
        for (int32_t n = 0; n < count; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            RenderNode& node = nodes[size_t(n)];
            node.sceneRecord.worldBounds.m_Center =
                Vector3f(float(seed % 200) - 100.0f, float((seed >> 8) % 50), float((seed >> 16) % 400));
            node.sceneRecord.staticBatchSubMeshCount = uint16_t(n % 5 == 0 ? 2 : 0);
            node.sceneRecord.lightmapIndex = uint16_t(n % 3);
            slots[size_t(n) * 2] = {&materials[seed % kMaterials], 2000 + int32_t(n % 3) * 225};
            slots[size_t(n) * 2 + 1] = {&materials[(seed >> 4) % kMaterials], 3000};
            node.materials = &slots[size_t(n) * 2];
            node.materialCount = 2;
        }
        context.transparencySortMode = 1;
    }
    std::deque<MaterialSharedData> materials;
    std::vector<RenderNodeMaterial> slots;
    std::vector<RenderNode> nodes;
    RenderLoopContext context;
};
