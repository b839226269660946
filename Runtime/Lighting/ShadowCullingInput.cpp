#include "Runtime/Lighting/ShadowCullingInput.h"

#include "Runtime/Cameras/Camera.h"

void PrepareShadowCullingInput(Camera& camera, const ShaderReplacement& replacement, const CullingSceneParams& params,
                               float shadowDistance, int32_t shadowProjection, ShadowCullingInput& input)
{
    input.camera = params.camera;
    input.cullingMask = params.cullingMask;
    input.shadowDistance = shadowDistance;
    input.shadowProjection = shadowProjection;
    input.replacement = replacement;
    input.cameraForward = -camera.GetCameraToWorldMatrix().GetAxisZ();
    input.worldToClip = camera.GetWorldToClipMatrix();
    input.stereo = params.stereo;
    if (input.stereo)
        for (int32_t eye = 0; eye < 2; ++eye)
            input.eyeWorldToClip[eye] = camera.GetStereoWorldToClipMatrix(eye);
    input.nearClip = camera.GetSettings().nearClip;
    input.farClip = camera.GetSettings().farClip;
}
