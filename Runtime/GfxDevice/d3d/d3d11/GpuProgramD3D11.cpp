#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
const char* const kStageNames[6] = {"", "vertex", "pixel", "geometry", "hull", "domain"};
const char* const kStagePrefixes[6] = {"", "VS", "PS", "GS", "HS", "DS"};

template <class Shader>
d3d11::HResult Make(d3d11::HResult (d3d11::Device::*create)(const void*, size_t, void*, Shader**),
                    d3d11::Device* device, const std::vector<uint8_t>& code, d3d11::Unknown** out)
{
    Shader* shader = nullptr;
    const d3d11::HResult result = (device->*create)(code.data(), code.size(), nullptr, &shader);
    *out = shader;
    return result;
}

int32_t StageOfClass(GpuProgramClass programClass)
{
    switch (programClass)
    {
        case kGpuProgramD3D11Vertex9x:
        case kGpuProgramD3D11Vertex: return 1;
        case kGpuProgramD3D11Pixel9x:
        case kGpuProgramD3D11Pixel: return 2;
        case kGpuProgramD3D11Geometry: return 3;
        case kGpuProgramD3D11Hull: return 4;
        case kGpuProgramD3D11Domain: return 5;
        default: return 0;
    }
}

GpuProgram* CreateProgram(GpuProgramClass programClass, int32_t type, const void* source, size_t size, void*)
{
    GpuProgramD3D11* program = ORVEX_NEW(GpuProgramD3D11, kMemGfxDevice, StageOfClass(programClass), type, size);
    if (program != nullptr)
        program->Create(static_cast<const uint8_t*>(source), size);
    return program;
}

const GpuProgramClass kClasses[] = {kGpuProgramD3D11Vertex9x, kGpuProgramD3D11Pixel9x, kGpuProgramD3D11Vertex,
                                    kGpuProgramD3D11Pixel,    kGpuProgramD3D11Geometry, kGpuProgramD3D11Hull,
                                    kGpuProgramD3D11Domain};
} // namespace

GpuProgramD3D11::~GpuProgramD3D11()
{
    if (m_Shader != nullptr)
        m_Shader->Release();
}

bool GpuProgramD3D11::Create(const uint8_t* blob, size_t size)
{
    std::vector<uint8_t> bytecode;
    m_Level = ParseD3D11ProgramBlob(m_Type, GetGraphicsCaps().d3d11FeatureLevelClass, blob, size, bytecode, nullptr);
    if (m_Level == kD3D11ProgramCorrupt || m_Stage == 0)
    {
        ConsolePrintf("Corrupt shader bytecode, couldn't decode %d bytes\n", static_cast<int32_t>(size));
        m_Error = 1;
        return false;
    }
    GfxDeviceD3D11* owner = GfxDeviceD3D11::GetCurrent();
    if (m_Stage == 1 && owner != nullptr)
    {
        std::vector<uint8_t> signature;
        if (BuildInputSignatureContainer(bytecode.data(), bytecode.size(), signature))
            m_InputSignature = owner->InternInputSignature(std::move(signature));
    }
    d3d11::Device* device = GetD3D11Device();
    d3d11::HResult result = d3d11::kFail;
    if (device != nullptr)
    {
        switch (m_Stage)
        {
            case 1: result = Make(&d3d11::Device::CreateVertexShader, device, bytecode, &m_Shader); break;
            case 2: result = Make(&d3d11::Device::CreatePixelShader, device, bytecode, &m_Shader); break;
            case 3: result = Make(&d3d11::Device::CreateGeometryShader, device, bytecode, &m_Shader); break;
            case 4: result = Make(&d3d11::Device::CreateHullShader, device, bytecode, &m_Shader); break;
            default: result = Make(&d3d11::Device::CreateDomainShader, device, bytecode, &m_Shader); break;
        }
    }
    if (!d3d11::Succeeded(result) || m_Shader == nullptr)
    {
        ConsolePrintf("D3D shader create error for %s shader [0x%08x]\n", kStageNames[m_Stage],
                      static_cast<uint32_t>(result));
        if (m_Shader != nullptr)
            m_Shader->Release();
        m_Shader = nullptr;
        m_Error = 1;
        return false;
    }
    SetD3D11DebugName(m_Shader, "%s-%d", kStagePrefixes[m_Stage], static_cast<int32_t>(size));
    return true;
}

void InstallD3D11GpuProgramFactories()
{
    for (GpuProgramClass programClass : kClasses)
        SetGpuProgramFactory(programClass, &CreateProgram);
}

void UninstallD3D11GpuProgramFactories()
{
    for (GpuProgramClass programClass : kClasses)
        SetGpuProgramFactory(programClass, nullptr);
}
