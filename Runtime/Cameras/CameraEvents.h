#pragma once

// The numbered points of a camera's render at which its command buffers run.
// Cameras carry no command-buffer lists yet, so running an event only reports
// it to a settable hook (tests watch the order of a camera's events through
// it); the node queue is what the command buffers will draw from.
//
// Threading: main thread.

#include <cstdint>

class Camera;
class RenderNodeQueue;

enum CameraEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
};

typedef void (*CameraEventHook)(Camera& camera, int32_t event);
// Null removes the hook.
void SetCameraEventHook(CameraEventHook hook);
// Runs the camera's command buffers of `event` over `nodes`.
void ExecuteCameraEvent(Camera& camera, int32_t event, RenderNodeQueue& nodes);
