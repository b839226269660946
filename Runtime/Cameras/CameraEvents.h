#pragma once

// The numbered points of a camera's render at which its command buffers run
// (CommandBuffer.h): running an event executes the camera's buffers of that
// event, with mask all ones, over the global shading context and the node
// queue given (or the render in progress's command-buffer queue). A settable
// hook also hears every event (tests watch the order of a camera's events
// through it).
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
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
};

typedef void (*CameraEventHook)(Camera& camera, int32_t event);
// Null removes the hook.
void SetCameraEventHook(CameraEventHook hook);
// Runs the camera's command buffers of `event` over `nodes`.
void ExecuteCameraEvent(Camera& camera, int32_t event, RenderNodeQueue& nodes);
// The same over the command-buffer queue of the camera's render in progress
// (a queue of the call's own outside a render).
void ExecuteCameraEvent(Camera& camera, int32_t event);
