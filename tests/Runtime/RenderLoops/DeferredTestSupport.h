#pragma once

// What the deferred paths' tests read off the recording device: the
// stencil states a light pass set, and the shadow-caster passes applied
// (into a deferred depth).

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/RenderLoops/RenderObjectData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"

namespace deferredtest
{
struct StencilUse
{
    int32_t readMask, writeMask, func, passOp, reference;
};

// Reads the device's log; `firstState` is the count of stencil states the
// device had made when the log was cleared.
inline std::vector<StencilUse> StencilUsesSince(const gfxtest::TestGfxDevice& device, size_t firstState)
{
    std::vector<StencilUse> uses;
    size_t created = firstState;
    bool justCreated = false;
    for (const std::string& line : device.log)
    {
        if (line.rfind("CreateStencilState(", 0) == 0)
        {
            ++created;
            justCreated = true;
            continue;
        }
        int32_t reference = 0;
        if (justCreated && std::sscanf(line.c_str(), "SetStencilState(enabled=1, ref=%d)", &reference) == 1)
        {
            const StencilStateDesc& desc = device.stencilStates[created - 1];
            uses.push_back(StencilUse{desc.readMask, desc.writeMask, desc.front.func, desc.front.passOp, reference});
        }
        justCreated = false;
    }
    return uses;
}

// An object over a new node of `queue` at view depth `depth` (a unit box
// there, one material of `shader`), appended to `objects`; the node, valid
// until the queue's next node.
inline RenderNode& AddObjectOnNewNode(RenderNodeQueue& queue, dynamic_array<RenderObjectData>& objects, Shader* shader,
                                      float depth)
{
    Material* material = Material::CreateMaterial(shader, 0);
    RenderNode node;
    node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, depth), Vector3f(1.0f, 1.0f, 1.0f));
    node.materialCount = 1;
    node.materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(sizeof(RenderNodeMaterial)));
    node.materials[0] = RenderNodeMaterial{material->AcquireSharedData(), -1};
    RenderObjectData object;
    object.shader = shader;
    object.nodeIndex = queue.AddNode(node);
    object.cameraDepth = depth;
    object.renderQueue = 2000;
    objects.push_back(object);
    return queue.GetNodes()[object.nodeIndex];
}
// The name the recording device gives the shadow-caster pass of `shader`.
inline std::string CasterPassName(const Shader* shader)
{
    return std::string(shader->GetName()) + " caster";
}
// The shader's pass 1 becomes its shadow-caster pass, named for the
// recording device (CasterPassName).
inline void AddCasterPass(Shader* shader)
{
    SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
    batchertest::MakePassDrawable(*subShader.GetPass(1), CasterPassName(shader));
    subShader.GetPass(1)->lightMode = kLightModeShadowCaster;
    subShader.castsShadows = true;
    subShader.shadowCasterPass = 1;
}

// Each application of a shadow-caster pass of `shaders` (AddCasterPass) in
// `device`'s log: its shader and the log line that names it.
inline std::vector<std::pair<Shader*, size_t>> CasterPassesApplied(const gfxtest::TestGfxDevice& device,
                                                                   const std::vector<Shader*>& shaders)
{
    std::vector<std::pair<Shader*, size_t>> applied;
    for (const auto& pass : gfxtest::AppliedPasses(device.log))
        for (Shader* shader : shaders)
            if (pass.first == CasterPassName(shader))
                applied.emplace_back(shader, pass.second);
    return applied;
}
// The distinct shaders of those applications, sorted.
inline std::vector<Shader*> ShadersOf(const std::vector<std::pair<Shader*, size_t>>& applied)
{
    std::vector<Shader*> shaders;
    for (const auto& pass : applied)
        shaders.push_back(pass.first);
    std::sort(shaders.begin(), shaders.end());
    shaders.erase(std::unique(shaders.begin(), shaders.end()), shaders.end());
    return shaders;
}

// When the forward objects go into a deferred depth: the camera asks for a
// depth texture (all of them), or the main light is a shadowed directional
// light (the shadow receivers); `drawn` is sorted.
struct ForwardDepthCase
{
    bool depthTexture;
    bool shadowedMainLight;
    std::vector<Shader*> drawn;
};
inline std::vector<ForwardDepthCase> ForwardDepthCases(Shader* receiver, Shader* other)
{
    std::vector<Shader*> both = {receiver, other};
    std::sort(both.begin(), both.end());
    return {{false, false, {}}, {false, true, {receiver}}, {true, false, both}};
}
// The visible lights of a case: `mainLight` alone as the main light, or
// none.
inline void UseMainLight(VisibleLights& lights, const VisibleLightEntry* mainLight)
{
    lights.entries.clear();
    lights.hasMainLight = mainLight != nullptr;
    if (mainLight != nullptr)
        lights.entries.push_back(*mainLight);
    lights.directionalCount = int32_t(lights.entries.size());
}
} // namespace deferredtest
