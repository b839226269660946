#pragma once

// Drawing a camera's skybox. Least form until the skybox pass comes: nothing
// is drawn.
//
// Threading: main thread.

class Camera;
class Material;

void DrawSkybox(Camera& camera, Material& material);
