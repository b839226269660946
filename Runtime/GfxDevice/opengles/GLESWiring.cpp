#include "Runtime/GfxDevice/opengles/GLESWiring.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"

namespace
{
GfxDevice* FactoryGLES(int32_t renderer, uint32_t)
{
    return CreateGfxDeviceGLES(renderer);
}

const int32_t kRenderers[] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore};
} // namespace

void InstallGLESWiring()
{
    for (int32_t renderer : kRenderers)
        SetGfxDeviceFactory(renderer, &FactoryGLES);
    InstallGLScreenEntry(true);
    SetGLProgramBinaryCacheInit([] { InitProgramBinaryCache(); });
}

void UninstallGLESWiring()
{
    for (int32_t renderer : kRenderers)
        SetGfxDeviceFactory(renderer, nullptr);
    InstallGLScreenEntry(false);
    SetGLProgramBinaryCacheInit(nullptr);
}
