#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"

namespace
{
GpuProgram* CreateProgram(GpuProgramClass programClass, int32_t type, const void* source, size_t size, void*)
{
    return ORVEX_NEW(GpuProgramD3D9, kMemGfxDevice, programClass == kGpuProgramD3D9Pixel, type, source, size);
}
} // namespace

GpuProgramD3D9::GpuProgramD3D9(bool pixel, int32_t type, const void* code, size_t size)
    : m_Pixel(pixel), m_ShaderModelFlags(type == 10 || type == 12 ? 2u : 0u)
{
    d3d9::Device* device = GetD3D9Globals().device;
    if (m_ShaderModelFlags != 0 && GetGraphicsCaps().shaderCaps < 30)
    {
        m_Error = 1;
        return;
    }
    // The tokens are words: copy them so that an unaligned or odd-sized blob
    // is read whole and never past its end.
    std::vector<uint32_t> tokens((size + 3) / 4, 0);
    if (code != nullptr && size != 0)
        std::memcpy(tokens.data(), code, size);
    d3d9::HResult result = d3d9::kErrInvalidCall;
    if (device != nullptr && !tokens.empty())
    {
        if (m_Pixel)
        {
            d3d9::PixelShader* shader = nullptr;
            result = device->CreatePixelShader(tokens.data(), &shader);
            m_Shader = shader;
        }
        else
        {
            d3d9::VertexShader* shader = nullptr;
            result = device->CreateVertexShader(tokens.data(), &shader);
            m_Shader = shader;
        }
    }
    if (!d3d9::Succeeded(result) || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        ConsolePrintf(m_Pixel ? "D3D shader create error for pixel shader\n"
                              : "D3D shader create error for vertex shader\n");
        m_Error = 1;
    }
}

GpuProgramD3D9::~GpuProgramD3D9()
{
    d3d9::ReleaseAndNull(m_Shader);
}

void InstallD3D9GpuProgramFactories()
{
    SetGpuProgramFactory(kGpuProgramD3D9Vertex, &CreateProgram);
    SetGpuProgramFactory(kGpuProgramD3D9Pixel, &CreateProgram);
}

void UninstallD3D9GpuProgramFactories()
{
    SetGpuProgramFactory(kGpuProgramD3D9Vertex, nullptr);
    SetGpuProgramFactory(kGpuProgramD3D9Pixel, nullptr);
}
