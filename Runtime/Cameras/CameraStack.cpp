#include "Runtime/Cameras/CameraStack.h"

#include "Runtime/Cameras/Camera.h"

RenderTexture* CameraStackState::GetRenderTarget()
{
    currentTarget = targetMode == kStackTargetTexture ? key.targetTexture : nullptr;
    return currentTarget;
}

// The stack's copy-in comes with the camera stacks' render targets.
void Camera::CopyStackTargetIntoCamera() {}
