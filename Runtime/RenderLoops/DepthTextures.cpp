#include "Runtime/RenderLoops/DepthTextures.h"

#include <algorithm>

#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

void RenderMotionVectors(RenderLoopContext&) {}

void RenderDepthTextures(RenderTexture*, RenderTexture*, const dynamic_array<RenderObjectData>&, bool, bool, bool,
                         ShadingContext&, RenderLoopContext&)
{
}

int32_t GetReplacementSubShaderIndexForTag(const Shader* shader, const Shader& replacementShader, int32_t tag,
                                           int32_t tagValue)
{
    if (tag < 1)
        return 0;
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
    if (replacement.shader == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // The material's own tags override its shader's (exact tag only).
    int32_t value = 0;
    if (material != nullptr)
    {
        const auto& tags = material->tags;
        const auto at =
            std::lower_bound(tags.begin(), tags.end(), replacement.tag,
                             [](const std::pair<int32_t, int32_t>& entry, int32_t tag) { return entry.first < tag; });
        if (at != tags.end() && at->first == replacement.tag)
            value = at->second;
    }
    return GetReplacementSubShaderIndexForTag(shader, *replacement.shader, replacement.tag, value);
}
