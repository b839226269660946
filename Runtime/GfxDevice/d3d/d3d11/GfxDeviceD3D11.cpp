/*
 * Builds and tears down the Direct3D 11 device object and keeps the shader programs that draws run
 * with. The factory starts Direct3D up before constructing the device, and the destructor releases
 * everything made from it before the start-up's own objects. SetShaders stores a program and a
 * parameter layout per stage, writes the parameter values into the shared constant buffers and
 * notes where the programs read the per-draw matrices. ApplyShaderParameters can then write new
 * values for those same programs, and WriteBuiltinMatrices fills the noted places from the current
 * matrices. Programs are held by plain pointer, so DestroyGpuProgram takes them out of the stages
 * before freeing them.
 */
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Caps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Skinning.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"

namespace
{
// Not an owning pointer: set near the end of the constructor and cleared at the start of the
// destructor.
GfxDeviceD3D11* g_Current = nullptr;
} // namespace

GfxDeviceD3D11::GfxDeviceD3D11() : GfxDeviceD3D11Operations(kMemGfxDevice)
{
    m_Renderer = kGfxRendererD3D11;
    m_RendererSubId = 0;
    m_MaxBufferedFrames = 2;
    SetBackBufferDepthFormat(2);
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = 0;
    m_MultiGpuCount = GetGfxDeviceArgs().multiGpuCount;
    // The class gives these two arrays no initial value, so all 5 x 32 = 160 entries are set to -1
    // (not known) here. Row 0 belongs to stage kind 1.
    std::fill(&m_BoundTextures[0][0], &m_BoundTextures[0][0] + 5 * 32, -1);
    std::fill(&m_BoundSamplers[0][0], &m_BoundSamplers[0][0] + 5 * 32, -1);
    CreateBuiltinConstantBuffers();
    CreateStereoConstantBuffers();
    CreateOwnBackBuffers();
    // The display manager is given this chain by reference, so the chain is made first and deleted
    // after the manager.
    m_MainSwapChain = ORVEX_NEW_ALIGNED(SwapChainD3D11, kMemGfxDevice, 16, *this, true);
    m_DisplayManager = ORVEX_NEW(DisplayManagerD3D11, kMemGfxDevice, *this, *m_MainSwapChain);
    SetDisplayManager(m_DisplayManager);
    // Set before the event goes out, so a handler of the initialize event already gets this device
    // from GetCurrent. Code run by the steps above does not.
    g_Current = this;
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererD3D11);
}

void GfxDeviceD3D11::CreateBuiltinConstantBuffers()
{
    // Found by the programs that declare them under the same (name, size);
    // only the device writes them. Without interned names (no shader layer)
    // there is nothing to find them by, so none is made.
    int32_t (*intern)(const char*) = GetGfxDeviceHooks().internShaderPropertyName;
    const int32_t drawCallInfo = intern("OrvexDrawCallInfo");
    const int32_t eyeIndex = intern("OrvexStereoEyeIndex");
    const int32_t left = intern("OrvexEyeIndex_Left");
    const int32_t right = intern("OrvexEyeIndex_Right");
    // A negative id means the name was not interned. The draw-call buffer needs only its own name,
    // while the eye buffers are made only when all three of theirs have ids.
    if (drawCallInfo >= 0)
        m_DrawCallInfo = m_ConstantBuffers.Create(drawCallInfo, 16, nullptr);
    if (eyeIndex < 0 || left < 0 || right < 0)
        return;
    // Four integers fill the 16 bytes; the first is the eye number, 0 for left and 1 for right.
    const int32_t leftIndex[4] = {0, 0, 0, 0};
    const int32_t rightIndex[4] = {1, 0, 0, 0};
    ConstantBufferD3D11* shared = m_ConstantBuffers.Create(eyeIndex, 16, nullptr);
    ConstantBufferD3D11* leftEye = m_ConstantBuffers.Create(left, 16, leftIndex);
    ConstantBufferD3D11* rightEye = m_ConstantBuffers.Create(right, 16, rightIndex);
    // Create makes a buffer only on a miss, so equal name ids would give the same buffer back. The
    // test keeps the shared buffer from becoming its own substitute.
    if (shared != nullptr && shared != leftEye && shared != rightEye)
    {
        shared->substitutes[0] = leftEye;
        shared->substitutes[1] = rightEye;
    }
}

GfxDeviceD3D11* GfxDeviceD3D11::GetCurrent()
{
    return g_Current;
}

void GfxDeviceD3D11::DestroyGpuProgram(GpuProgram* program)
{
    // Null or a program of another class fails the cast and goes to the base class; the stages
    // here only ever hold GpuProgramD3D11 pointers.
    GpuProgramD3D11* own = dynamic_cast<GpuProgramD3D11*>(program);
    if (own == nullptr)
    {
        GfxDevice::DestroyGpuProgram(program);
        return;
    }
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (m_Programs[stage] == own)
        {
            m_Programs[stage] = nullptr;
            m_Layouts[stage] = nullptr;
        }
        // The context may hold the shader past its program: bind again.
        if (m_BoundShaders[stage] != nullptr && m_BoundShaders[stage] == own->GetShader())
            m_BoundShadersValid[stage] = false;
    }
    // Deleted last, because the loop still asks the program for its shader.
    ORVEX_DELETE(own, kMemGfxDevice);
}

void GfxDeviceD3D11::SetShaders(GpuProgram* const programs[6], const GpuProgramParamLayout* const layouts[6],
                                const dynamic_array<uint8_t>* const values[6])
{
    // The buffer list and the matrix masks are gathered stage by stage below, so both start empty;
    // otherwise places of the previous programs would still be written.
    m_InUse.clear();
    for (uint32_t& mask : m_BuiltinMasks)
        mask = 0;
    for (int32_t stage = 1; stage <= 5; ++stage)
    {
        GpuProgramD3D11* program = programs != nullptr ? dynamic_cast<GpuProgramD3D11*>(programs[stage]) : nullptr;
        const GpuProgramParamLayout* layout = layouts != nullptr ? layouts[stage] : nullptr;
        m_Programs[stage] = program;
        m_Layouts[stage] = layout;
        // The stage's pointers are stored before this test, so passing null also clears what the
        // stage held.
        if (program == nullptr || layout == nullptr)
            continue;
        // A stage without packed values is still applied, with a null pointer and size 0.
        const dynamic_array<uint8_t>* stream = values != nullptr ? values[stage] : nullptr;
        program->ApplyGpuProgram(*this, *layout, stream != nullptr ? stream->data() : nullptr,
                                 stream != nullptr ? stream->size() : 0, &m_InUse);
        RecordBuiltinMatrices(stage, *layout);
    }
    // The signature is set when a vertex program is applied. With none current, the previous
    // program's signature would otherwise remain.
    if (m_Programs[1] == nullptr)
        m_InputSignature = nullptr;
}

void GfxDeviceD3D11::ApplyShaderParameters(const ShaderParameterPack* stageValues)
{
    if (stageValues == nullptr || stageValues->stageMask == 0)
        return;
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_Layouts[stage] == nullptr || !stageValues->HasStage(stage))
            continue;
        const dynamic_array<uint8_t>& values = stageValues->stages[stage].values;
        // No in-use list is passed: the programs are unchanged since SetShaders, so the list built
        // there still holds.
        m_Programs[stage]->ApplyGpuProgram(*this, *m_Layouts[stage], values.data(), values.size(), nullptr);
    }
}

void GfxDeviceD3D11::RecordBuiltinMatrices(int32_t stage, const GpuProgramParamLayout& layout)
{
    RecordBuiltinMatrixPlaces(layout, stage, m_ConstantBuffers, m_BuiltinPlaces, m_BuiltinMasks);
}

void GfxDeviceD3D11::WriteBuiltinMatrices()
{
    const auto write = [this](int32_t kind, const Matrix4x4f& matrix)
    {
        for (int32_t stage = 1; stage <= 5; ++stage)
        {
            // Bit n of a kind's mask stands for stage n: a mask of 6 writes the vertex (1) and
            // pixel (2) stages. SetShaders clears the masks but not the places, so a place may be
            // read only when its bit is set.
            if ((m_BuiltinMasks[kind] & (1u << stage)) == 0)
                continue;
            const BuiltinMatrixPlace& place = m_BuiltinPlaces[kind][stage];
            ConstantBufferCacheD3D11::WriteMatrices(*place.buffer, place.offset, 1, matrix.m_Data);
        }
    };
    if (m_BuiltinMasks[kPerDrawMatrixObjectToWorld] != 0)
        write(kPerDrawMatrixObjectToWorld, m_WorldMatrix);
    // The inverse is worked out only when some current program reads it.
    if (m_BuiltinMasks[kPerDrawMatrixWorldToObject] != 0)
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(m_WorldMatrix, inverse);
        write(kPerDrawMatrixWorldToObject, inverse);
    }
    WriteChangedCameraMatrices(write);
}

bool GfxDeviceD3D11::IsShaderActive(int32_t stage) const
{
    // A fixed shader, such as the internal blit's, makes a stage active without a program. The
    // range test comes first, so -1 or 6 answers false without touching the arrays.
    return stage >= 0 && stage < 6 && (m_Programs[stage] != nullptr || m_FixedShaders[stage] != nullptr);
}

VertexDeclaration* GfxDeviceD3D11::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

const std::vector<uint8_t>* GfxDeviceD3D11::InternInputSignature(std::vector<uint8_t>&& signature)
{
    // Elements of a std::set stay where they are when others are inserted, so the returned pointer
    // stays good. If an equal signature is already stored, insert yields that one.
    return &*m_InputSignatures.insert(std::move(signature)).first;
}

GfxDeviceD3D11::~GfxDeviceD3D11()
{
    // Sent first, while the device is still whole and GetCurrent still answers it.
    SendGraphicsDeviceEvent(kGfxDeviceEventShutdown, kGfxRendererD3D11);
    // Another device may have taken the pointer since; it must then stay.
    if (g_Current == this)
        g_Current = nullptr;
    // The buffers the base made go while the device still exists; the
    // dynamic geometry buffer deletes its pooled buffers through this device.
    FinishDynamicGeometryJobs();
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    ORVEX_DELETE(m_DynamicGeometryBuffer, m_MemoryLabel);
    m_DynamicGeometryBuffer = nullptr;
    DestroySkinningCache();
    d3d11::ReleaseAndNull(m_BlitVertexShader);
    d3d11::ReleaseAndNull(m_BlitPixelShader);
    ORVEX_DELETE(m_DisplayManager, kMemGfxDevice);
    m_DisplayManager = nullptr;
    ORVEX_DELETE(m_MainSwapChain, kMemGfxDevice);
    m_MainSwapChain = nullptr;
    ReleaseFrameQueries();
    ReleaseTextures();
    ReleaseResolveTextures();
    DestroyOwnBackBuffers();
    ReleaseComputeBuffers();
    ReleaseStateObjects();
    m_VertexDeclarations.Clear();
    m_ConstantBuffers.Clear();
    // Has to stay last: the calls above release objects that were created from the device this one
    // lets go.
    CleanupD3D11Device();
}

void* GfxDeviceD3D11::GetNativeGfxDevice()
{
    return GetD3D11Device();
}

DynamicGeometryBuffer* GfxDeviceD3D11::CreateDynamicGeometryBuffer()
{
    return CreateD3DDynamicGeometryBuffer(*this, m_MemoryLabel);
}

GfxDevice* CreateGfxDeviceD3D11()
{
    if (!InitializeD3D11())
        return nullptr;
    const D3D11Globals& globals = GetD3D11Globals();
    PrintD3D11Caps(globals.device, globals.factory2, GetGraphicsCaps());
    GfxDevice* device = ORVEX_NEW_ALIGNED(GfxDeviceD3D11, kMemGfxDevice, 16);
    // Without a device object no destructor will run, so the start-up's objects are released here.
    if (device == nullptr)
        CleanupD3D11Device();
    return device;
}
