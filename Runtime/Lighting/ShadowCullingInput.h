#pragma once

// What a camera's culling captures for the shadow-caster culling of its
// shadowed lights, in its least form: the camera part and culling mask, the
// shadow distance and projection, the replacement shader. The caster
// culling that reads it comes with the shadows.
//
// Threading: filled on the main thread; read by the caster culling jobs.

#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"

class Camera;
class Shader;

struct ShaderReplacement
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

struct ShadowCullingInput
{
    CullingCameraProperties camera;
    uint32_t cullingMask = 0;
    float shadowDistance = 0.0f;
    int32_t shadowProjection = 0;
    ShaderReplacement replacement;
    Vector3f cameraForward{0.0f, 0.0f, 1.0f};
};

void PrepareShadowCullingInput(Camera& camera, const ShaderReplacement& replacement, const CullingSceneParams& params,
                               float shadowDistance, int32_t shadowProjection, ShadowCullingInput& input);
