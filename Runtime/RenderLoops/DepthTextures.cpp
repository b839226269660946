#include "Runtime/RenderLoops/DepthTextures.h"

void RenderMotionVectors(RenderLoopContext&) {}

void RenderDepthTextures(RenderTexture*, RenderTexture*, const dynamic_array<RenderObjectData>&, bool, bool, bool,
                         ShadingContext&, RenderLoopContext&)
{
}
