#pragma once

// What a camera's culling captures, once, for all shadow work of that
// camera: its matrices, the frustum casters are culled against (the camera's
// own perspective frustum when its projection was replaced by a skewed one),
// the frustum planes cut at the camera's far clip and at the shadow
// distance, the stable-fit shadow sphere and the per-layer cull distances.
// The shadow-caster culling, the cascade set-up, the visible-light search
// and the render-loop context (a copy) read it.
//
// Threading: filled on the thread that culls the camera; read-only after
// that and read by worker jobs without locking.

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
    Matrix4x4f cameraToWorld;
    Matrix4x4f shadowClipToWorld;
    // worldToClip when that is an ordinary perspective frustum, else the
    // camera's own projection (near, far, field of view, aspect) times its
    // world-to-camera matrix.
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f worldToClip;
    // Written only for a stereo camera.
    Matrix4x4f eyeWorldToClip[2];
    // Rebuilt from projectionNear, projectionFar, fieldOfView and aspect.
    Matrix4x4f projection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask = 0;
    Vector3f position{0.0f, 0.0f, 0.0f};
    // The camera's forward axis; zero when it has (almost) no length.
    Vector3f viewDirection{0.0f, 0.0f, 0.0f};
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    bool stereo = false;
    bool orthographic = false;
    float orthographicSize = 0.0f;
    float lodPixelHeight = 0.0f;
    // dot(position, viewDirection): the far planes' distance term before the
    // far distance is added.
    float forwardDistance = 0.0f;
    // Planes of shadowWorldToClip: far at the far clip, and at the shadow
    // distance.
    Plane cameraPlanes[kFrustumPlaneCount];
    Plane shadowPlanes[kFrustumPlaneCount];
    // The stable-fit shadow sphere; invalid (radius 1e15, reaching
    // everything) without stable fit.
    Vector3f sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 1e15f;
    float sphereRadiusSquared = 1e30f;
    bool sphereValid = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.3f;
    float projectionFar = 1000.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    float shadowDistanceRatio = 1.0f;
    float layerCullDistances[kCullingLayerCount] = {};
    bool layerCullSpherical = false;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    const CullingSceneParams* cullingParameters = nullptr;
};

// Fills `input` for `camera`: shadowDistance is min(quality shadow distance,
// far clip), shadowProjection the quality level's (0 close fit, otherwise
// stable fit).
void PrepareShadowCullingInput(Camera& camera, const ShaderReplacement& replacement, const CullingSceneParams& params,
                               float shadowDistance, int32_t shadowProjection, ShadowCullingInput& input);

// Member-wise copy without the link to the culling parameters (left null):
// a copy outlives the culling it was taken from.
void CopyShadowCullingInput(ShadowCullingInput& destination, const ShadowCullingInput& source);

// Whether the frustum of clipToWorld is an ordinary perspective frustum seen
// from `eye`: each near corner pushed out from the eye by farOverNear lands
// within a tenth of the edge length of its far corner.
bool IsRegularPerspectiveFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eye, float farOverNear);

// The stable-fit sphere's offset factor along the view direction: 0.4 for
// an orthographic camera, else clamp(1 - fieldOfView / 180, 0, 1) x 0.4.
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);
