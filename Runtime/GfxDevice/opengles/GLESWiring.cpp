/*
 * Connects the OpenGL back end to the hooks through which the device, screen, shader and compute
 * layers reach it. Installing hands over the callbacks of the unnamed namespace, and uninstalling
 * resets the same hooks with null or false. The program callback builds on the API object in gGL,
 * so shader programs come about only while that is set; the compute callback reads back a program
 * that already exists.
 */
#include "Runtime/GfxDevice/opengles/GLESWiring.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"

namespace
{
GfxDevice* FactoryGLES(int32_t renderer, uint32_t)
{
    return CreateGfxDeviceGLES(renderer);
}

// The shader layer's GL blobs: a GpuProgramGLES on the device's API layer;
// the layout read back from GL replaces the variant's.
GpuProgram* FactoryProgramGLES(GpuProgramClass, int32_t, const void* source, size_t sourceSize, void* output)
{
    // Without an API object there is nothing to compile on; the caller gets null and its output
    // record stays untouched.
    if (gGL == nullptr)
        return nullptr;
    GpuProgramOwnerGLES owner;
    GpuProgramGLES* program = CreateGpuProgramGLES(*gGL, source, sourceSize, owner);
    GpuProgramCreationRecord* record = static_cast<GpuProgramCreationRecord*>(output);
    // The layout in owner changes hands here: a record takes it over along with the channel mask,
    // while a caller that passed no record would leave it without an owner, so it is deleted.
    if (record != nullptr)
    {
        record->channelMask = owner.channelMask;
        record->replacementLayout = owner.layout;
    }
    else if (owner.layout != nullptr)
    {
        ORVEX_DELETE(owner.layout, kMemShader);
    }
    return program;
}

// A compute kernel's records from its program on this device (the loose
// uniforms are set by name through the program itself).
void ReflectComputeKernelGLES(intptr_t program, ComputeShaderKernel& kernel,
                              dynamic_array<ComputeShaderCB>& constantBuffers, bool refill)
{
    // Zero means no program, and the kernel and its buffers then stay as they were.
    if (program == 0)
        return;
    dynamic_array<ComputeShaderParam> globals(kMemShader);
    FillComputeProgramReflection(*reinterpret_cast<const ComputeProgramGLES*>(program), kernel, constantBuffers,
                                 globals, refill, "compute kernel");
}

// Install and uninstall both walk this list, so a renderer added here is registered and removed
// together.
const int32_t kRenderers[] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore};
} // namespace

void InstallGLESWiring()
{
    for (int32_t renderer : kRenderers)
        SetGfxDeviceFactory(renderer, &FactoryGLES);
    InstallGLScreenEntry(true);
    SetGLProgramBinaryCacheInit([] { InitProgramBinaryCache(); });
    SetGpuProgramFactory(kGpuProgramOpenGL, &FactoryProgramGLES);
    SetComputeKernelReflection(&ReflectComputeKernelGLES);
}

void UninstallGLESWiring()
{
    for (int32_t renderer : kRenderers)
        SetGfxDeviceFactory(renderer, nullptr);
    InstallGLScreenEntry(false);
    SetGLProgramBinaryCacheInit(nullptr);
    SetGpuProgramFactory(kGpuProgramOpenGL, nullptr);
    SetComputeKernelReflection(nullptr);
}
