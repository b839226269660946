/*
 * Reads both conditions from the graphics capability record on each call, caching nothing.
 */
#include "Runtime/RenderLoops/RenderLoopServices.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

bool IsRenderTextureFormat2Supported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.d3d11FeatureLevelClass > 2 && caps.supportsRenderTextureFormat[2];
}
