#include "Runtime/RenderLoops/Skybox.h"

void DrawSkybox(Camera&, Material&) {}
