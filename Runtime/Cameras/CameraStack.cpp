#include "Runtime/Cameras/CameraStack.h"

RenderTexture* CameraStackState::GetRenderTarget()
{
    currentTarget = targetMode == kStackTargetTexture ? key.targetTexture : nullptr;
    return currentTarget;
}
