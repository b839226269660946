#pragma once

// What a camera's culling captures for the shadow-caster culling of its
// shadowed lights and for the visible-light search, in its least form: the
// camera part and culling mask, the shadow distance and projection, the
// replacement shader, the world-to-clip matrices (per eye in stereo), the
// clip distances and the shadow sphere. The caster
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
    Matrix4x4f worldToClip;
    // Written only for a stereo camera.
    Matrix4x4f eyeWorldToClip[2];
    bool stereo = false;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    // The stable-fit shadow sphere; not computed yet (no shadow projection
    // fits it), so it stays invalid with a radius that reaches everything.
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 1e15f;
    float sphereRadiusSquared = 1e30f;
    bool sphereValid = false;

    // The camera values the shadow projections read (cascade fitting, map
    // sizes). Set by the caller until the culling fills them.
    Matrix4x4f cameraToWorld;
    Matrix4x4f shadowClipToWorld;
    Matrix4x4f projection;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    bool orthographic = false;
    float fieldOfView = 60.0f;
    float projectionNear = 0.3f;
    float projectionFar = 1000.0f;
    Plane cameraPlanes[6];
    Plane shadowPlanes[6];
};

void PrepareShadowCullingInput(Camera& camera, const ShaderReplacement& replacement, const CullingSceneParams& params,
                               float shadowDistance, int32_t shadowProjection, ShadowCullingInput& input);
