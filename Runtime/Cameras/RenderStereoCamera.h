#pragma once

// The stereo path of one camera for a VR device: both eyes culled at once
// (mirror mode, or implicit stereo matrices with both eyes targeted) or each
// eye on its own, then rendered in one single-pass render or eye by eye;
// the camera's viewport, matrices and aspect are put back afterwards.
// Without a VR device or a render function nothing happens.
//
// Threading: main thread.

#include <cstdint>

class Camera;
class CullResults;

// Renders one culled camera with the render flags.
typedef void (*StereoRenderFunction)(Camera& camera, CullResults& results, uint32_t renderFlags);

// Camera::Render with the global pass context and the built-in render loop.
void DefaultCameraRenderFunction(Camera& camera, CullResults& results, uint32_t renderFlags);

void RenderStereoCamera(Camera& camera, uint32_t renderFlags, uint32_t cullFlags, StereoRenderFunction render);
