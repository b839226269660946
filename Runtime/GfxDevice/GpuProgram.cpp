/*
 * Decides which class of GPU program a numeric program type becomes on a given renderer, and
 * creates the program through a factory chosen by that class. CreateGpuProgramOfType asks
 * GetGpuProgramClass first, then takes the factory set by SetGpuProgramFactory or falls back to a
 * generic program. IsGpuProgramTypeSkipped answers a related question from the current device,
 * with type rules of its own.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

bool IsOpenGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

namespace
{
// A null slot means BuiltinFactory, so setting a null factory brings the generic program back for
// that class.
GpuProgramFactory s_Factories[kGpuProgramClassCount] = {};

bool CapsListGLProgramType(const GraphicsCaps& caps, int32_t type)
{
    int32_t count = caps.gl.glProgramTypeCount;
    if (count > 10)
        count = 10;
    for (int32_t i = 0; i < count; ++i)
    {
        if (caps.gl.glProgramTypes[i] == type)
            return true;
    }
    return false;
}

// Keeps only the class and the source size; the type, the source bytes and the output pointer are
// ignored.
GpuProgram* BuiltinFactory(GpuProgramClass programClass, int32_t, const void*, size_t sourceSize, void*)
{
    return ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, programClass, sourceSize);
}
} // namespace

GpuProgram::GpuProgram()
{
    // -1 keeps an entry that was never assigned apart from unit 0.
    for (int32_t& unit : m_TextureUnits)
        unit = -1;
    for (int32_t& binding : m_InputBindings)
        binding = -1;
}

void GpuProgram::WriteParameterValues(const GpuProgramParamLayout& layout, const ShaderPropertySource& values,
                                      dynamic_array<uint8_t>& buffer) const
{
    layout.PrepareValues(values, buffer);
}

GpuProgramClass GetGpuProgramClass(int32_t renderer, const GraphicsCaps& caps, int32_t type)
{
    // An unknown type and kGpuProgramNone are different answers: creation warns about the first
    // and returns null quietly for the second.
    if (type < 1 || type > kGpuProgramTypeMax)
        return kGpuProgramUnknownType;
    if (type == 1 || type == 23 || type == 24)
        return kGpuProgramNone;
    if (type <= 8)
        return IsOpenGLRenderer(renderer) && CapsListGLProgramType(caps, type) ? kGpuProgramOpenGL : kGpuProgramNone;
    if (type <= 12)
    {
        if (renderer != kGfxRendererD3D9)
            return kGpuProgramNone;
        // Types 9 and 10 are vertex programs, 11 and 12 pixel programs.
        return type <= 10 ? kGpuProgramD3D9Vertex : kGpuProgramD3D9Pixel;
    }
    if (type == kGpuProgramTypeVulkan)
        return renderer == kGfxRendererVulkan ? kGpuProgramVulkan : kGpuProgramNone;
    // 13 to 22: the Direct3D 11 family.
    if (renderer == kGfxRendererD3D12)
        return kGpuProgramD3D12;
    const bool d3d11 = renderer == kGfxRendererD3D11;
    const bool console = renderer == kGfxRendererD3D11Console;
    if (!d3d11 && !console)
        return kGpuProgramNone;
    const int32_t level = caps.d3d11FeatureLevelClass;
    if (type == 13 || type == 14)
    {
        // The level picks between the 9x types and the full ones: at level class 2 type 13 gets a
        // class and type 15 none, at 3 the reverse. The console renderer takes both at any level.
        if (!console && level > 2)
            return kGpuProgramNone;
        return type == 13 ? kGpuProgramD3D11Vertex9x : kGpuProgramD3D11Pixel9x;
    }
    if (type <= 18)
    {
        if (!console && level < 3)
            return kGpuProgramNone;
        return type <= 16 ? kGpuProgramD3D11Vertex : kGpuProgramD3D11Pixel;
    }
    // Types 19 and 20 are geometry, 21 hull and 22 domain programs.
    if (type <= 20)
        return kGpuProgramD3D11Geometry;
    return type == 21 ? kGpuProgramD3D11Hull : kGpuProgramD3D11Domain;
}

void SetGpuProgramFactory(GpuProgramClass programClass, GpuProgramFactory factory)
{
    if (programClass >= 0 && programClass < kGpuProgramClassCount)
        s_Factories[programClass] = factory;
}

GpuProgram* CreateGpuProgramOfType(int32_t renderer, int32_t type, const void* source, size_t sourceSize, void* output)
{
    const GpuProgramClass programClass = GetGpuProgramClass(renderer, GetGraphicsCaps(), type);
    if (programClass == kGpuProgramUnknownType)
    {
        ORVEX_REPORT(kLogModeWarning, 0,
                     "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                     "shader asset from an old Orvex version.");
        return nullptr;
    }
    if (programClass == kGpuProgramNone)
        return nullptr;
    // Looked up at each creation, so a factory set later affects only programs created after it.
    GpuProgramFactory factory = s_Factories[programClass] != nullptr ? s_Factories[programClass] : &BuiltinFactory;
    return factory(programClass, type, source, sourceSize, output);
}

void DeleteGenericGpuProgram(GpuProgram* program)
{
    // The label must match the one the program was allocated with, as BuiltinFactory does.
    ORVEX_DELETE(program, kMemGfxDevice);
}

bool IsGpuProgramTypeSkipped(int32_t type)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        device = GetMainGfxDevice();
    // Without a device, or with the null renderer below, no type counts as skipped.
    if (device == nullptr)
        return false;
    const int32_t renderer = device->GetRenderer();
    if (renderer == kGfxRendererNull)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (type == 1 || type == 23 || type == 24)
        return true;
    if (type >= 2 && type <= 8)
        return !(IsOpenGLRenderer(renderer) && CapsListGLProgramType(caps, type));
    if (type >= 9 && type <= 12)
        return renderer != kGfxRendererD3D9;
    // Unlike GetGpuProgramClass, this keeps the 9x types on plain Direct3D 11 only; the console
    // renderer and Direct3D 12 skip them.
    if (type == 13 || type == 14)
        return !(renderer == kGfxRendererD3D11 && caps.d3d11FeatureLevelClass <= 2);
    if (type >= 15 && type <= 22)
    {
        const bool kept = (renderer == kGfxRendererD3D11 && caps.d3d11FeatureLevelClass >= 3) ||
                          renderer == kGfxRendererD3D11Console || renderer == kGfxRendererD3D12;
        return !kept;
    }
    if (type == kGpuProgramTypeVulkan)
        return renderer != kGfxRendererVulkan;
    // Numbers outside the known types are not skipped.
    return false;
}

void RefuseSetShadersMainThread()
{
    ORVEX_ERROR("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
