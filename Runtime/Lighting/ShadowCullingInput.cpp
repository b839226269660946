/*
 * Gathers a camera's matrices, planes, distances and stable-fit sphere into one
 * ShadowCullingInput. PrepareShadowCullingInput first picks the matrix for caster culling, testing
 * the camera's own one with IsRegularPerspectiveFrustum, and then derives the planes from that
 * choice, so the order of its steps matters. The side planes come from the chosen matrix, while
 * near and far are rebuilt from the camera's position and forward axis. The result keeps a pointer
 * to the culling parameters, which CopyShadowCullingInput drops.
 */
#include "Runtime/Lighting/ShadowCullingInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/Camera.h"

namespace
{
// Vectors of length 1e-5 or less give zero instead of a division that would blow up rounding
// noise.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The camera projection from explicit near and far planes: orthographic from
// the half height and aspect, else perspective.
Matrix4x4f BuildCameraProjection(bool orthographic, float orthographicSize, float fieldOfView, float aspect,
                                 float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    // The size is half the view's height: size 5 with aspect 2 spans -10 to 10 across and -5 to 5
    // up.
    if (orthographic)
        projection.SetOrtho(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize, orthographicSize,
                            nearPlane, farPlane);
    else
        projection.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
    return projection;
}

// Drops the fraction, so 719.6 becomes 719. The upper bound is the largest float below 2^31, which
// keeps the cast to int32_t defined; NaN, negative and larger values give 0.
float TruncatedPixels(float pixels)
{
    return pixels > 0.0f && pixels < 2147483520.0f ? float(int32_t(pixels)) : 0.0f;
}
} // namespace

void CopyShadowCullingInput(ShadowCullingInput& destination, const ShadowCullingInput& source)
{
    destination = source;
    destination.cullingParameters = nullptr;
}

float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    // A wider view gets a smaller offset: 60 degrees gives (1 - 60 / 180) x 0.4, about 0.267, and
    // 180 degrees gives 0.
    return std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f) * 0.4f;
}

bool IsRegularPerspectiveFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eye, float farOverNear)
{
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    // Corners 0 to 3 are the near ones and i + 4 is the far corner on the same edge. Orthographic
    // edges run parallel and fail: with near 1 and far 10, a near corner 5 to the side is pushed
    // to 50 while its far corner stays at 5.
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f pushed = eye + (nearCorner - eye) * farOverNear;
        // Written so that NaN (a degenerate matrix) counts as irregular.
        if (!(SqrMagnitude(pushed - farCorner) <= 0.01f * SqrMagnitude(farCorner - nearCorner)))
            return false;
    }
    return true;
}

void PrepareShadowCullingInput(Camera& camera, const ShaderReplacement& replacement, const CullingSceneParams& params,
                               float shadowDistance, int32_t shadowProjection, ShadowCullingInput& input)
{
    const CameraSettings& settings = camera.GetSettings();
    const CameraRuntimeSettings& runtime = camera.GetRuntimeSettings();
    // From quality data: a negative or NaN distance means no shadow range.
    if (!(shadowDistance >= 0.0f))
        shadowDistance = 0.0f;

    const Rectf target = camera.GetRenderTargetRect();
    input.pixelWidth = target.width;
    input.pixelHeight = target.height;
    input.lodPixelHeight = TruncatedPixels(camera.GetPixelRect().height);

    input.cameraToWorld = camera.GetCameraToWorldMatrix();
    input.viewDirection = NormalizeOrZero(-input.cameraToWorld.GetAxisZ());

    input.position = camera.GetPosition();
    input.cullingMatrix = params.cullingMatrix;
    input.cullingMask = params.cullingMask;
    input.orthographic = settings.orthographic;
    input.orthographicSize = settings.orthographicSize;
    input.stereo = params.stereo;
    input.shadowDistance = shadowDistance;
    input.projectionNear = camera.GetProjectionNear();
    input.projectionFar = camera.GetProjectionFar();
    input.nearClip = settings.nearClip;
    input.farClip = settings.farClip;
    input.fieldOfView = camera.GetFov();
    input.aspect = camera.GetAspect();
    input.shadowDistanceRatio = input.projectionFar != 0.0f ? shadowDistance / input.projectionFar : 1.0f;

    input.worldToClip = camera.GetWorldToClipMatrix();
    // The inverse is needed before the test, which reads the frustum corners from it.
    InvertMatrix4x4Full(input.worldToClip, input.shadowClipToWorld);
    // A near distance of 0 has no ratio; the 0 used instead collapses the pushed corners onto the
    // eye, well away from the far corners, so the camera's own settings are used.
    const float farOverNear = input.projectionNear != 0.0f ? input.projectionFar / input.projectionNear : 0.0f;
    if (IsRegularPerspectiveFrustum(input.shadowClipToWorld, input.position, farOverNear))
        input.shadowWorldToClip = input.worldToClip;
    else
    {
        // A skewed or otherwise replaced projection: casters are culled
        // against the frustum the camera's own settings describe.
        const Matrix4x4f own = BuildCameraProjection(input.orthographic, input.orthographicSize, input.fieldOfView,
                                                     input.aspect, input.nearClip, input.farClip);
        MultiplyMatrices4x4(&own, &camera.GetWorldToCameraMatrix(), &input.shadowWorldToClip);
        // Inverted again so that shadowClipToWorld remains the inverse of shadowWorldToClip on
        // both paths.
        InvertMatrix4x4Full(input.shadowWorldToClip, input.shadowClipToWorld);
    }

    if (input.stereo)
        for (int32_t eye = 0; eye < 2; ++eye)
            input.eyeWorldToClip[eye] = camera.GetStereoWorldToClipMatrix(eye);

    input.projection = BuildCameraProjection(input.orthographic, input.orthographicSize, input.fieldOfView,
                                             input.aspect, input.projectionNear, input.projectionFar);

    ExtractProjectionPlanes(input.shadowWorldToClip, input.shadowPlanes);
    const Vector3f forward = NormalizeOrZero(-input.cameraToWorld.GetAxisZ());
    const Vector3f p = input.cameraToWorld.GetPosition();
    input.forwardDistance = Dot(p, forward);
    // Planes face inwards. With forwardDistance 10, near clip 0.3 and shadow distance 150, the
    // near plane's d is -10.3 and the far plane's is 160, which keeps depths from 0.3 to 150 in
    // front of the camera. This must follow the extraction, which would overwrite both planes.
    input.shadowPlanes[kPlaneNear] = Plane(forward, -input.forwardDistance - input.nearClip);
    input.shadowPlanes[kPlaneFar] = Plane(-forward, input.forwardDistance + shadowDistance);
    // Copied once the near and far planes are in place, so the two sets differ only in the far
    // plane's d.
    std::memcpy(input.cameraPlanes, input.shadowPlanes, sizeof(input.cameraPlanes));
    input.cameraPlanes[kPlaneFar].d = input.farClip + input.forwardDistance;

    if (shadowProjection != 0)
    {
        const float w = CalculateShadowSphereOffset(input.orthographic, input.fieldOfView);
        // The camera looks down its negative z axis, so -w moves the centre forward. At 60 degrees
        // and distance 150 the centre lies 40 ahead with radius 110, and the sphere ends exactly
        // at 150 on the view axis.
        input.sphereCentre =
            input.position + input.cameraToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -w * shadowDistance));
        input.sphereRadius = (1.0f - w) * shadowDistance;
        input.sphereValid = true;
    }
    else
    {
        // Written out even without a sphere, because the input may still hold the values of an
        // earlier fill.
        input.sphereCentre = Vector3f(0.0f, 0.0f, 0.0f);
        input.sphereRadius = 1e15f;
        input.sphereValid = false;
    }
    input.sphereRadiusSquared = input.sphereRadius * input.sphereRadius;

    std::memcpy(input.layerCullDistances, runtime.layerCullDistances, sizeof(input.layerCullDistances));
    input.layerCullSpherical = runtime.layerCullSpherical;
    input.replacementShader = replacement.shader;
    input.replacementTag = replacement.tag;
    // Borrowed, not owned: the pointer is valid only as long as the caller's parameters are.
    input.cullingParameters = &params;
}
