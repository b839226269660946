/*
 * Creates Direct3D 11 shaders from program blobs and feeds their parameter values into constant
 * buffers. The installed factory builds a program object, whose Create decodes the blob and makes
 * the shader for its stage. ApplyGpuProgram later finds the constant buffers the layout names,
 * marks them for the stage and unpacks a value stream into them, then passes on the texture list.
 * It does not bind the shader itself; the device does that before a draw.
 */
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
// Both tables are indexed by stage number, and slot 0 stands for a class with no stage.
const char* const kStageNames[6] = {"", "vertex", "pixel", "geometry", "hull", "domain"};
const char* const kStagePrefixes[6] = {"", "VS", "PS", "GS", "HS", "DS"};

// The pointer to a device method lets all five stages share this code. The device writes a pointer
// of the exact shader type, so a typed local receives it before it is converted to the base type.
template<class Shader>
d3d11::HResult Make(d3d11::HResult (d3d11::Device::*create)(const void*, size_t, void*, Shader**),
                    d3d11::Device* device, const std::vector<uint8_t>& code, d3d11::Unknown** out)
{
    Shader* shader = nullptr;
    const d3d11::HResult result = (device->*create)(code.data(), code.size(), nullptr, &shader);
    *out = shader;
    return result;
}

// The 9x classes share the stage of their plain counterparts. A result of 0 makes Create reject
// the program.
int32_t StageOfClass(GpuProgramClass programClass)
{
    switch (programClass)
    {
    case kGpuProgramD3D11Vertex9x:
    case kGpuProgramD3D11Vertex:
        return 1;
    case kGpuProgramD3D11Pixel9x:
    case kGpuProgramD3D11Pixel:
        return 2;
    case kGpuProgramD3D11Geometry:
        return 3;
    case kGpuProgramD3D11Hull:
        return 4;
    case kGpuProgramD3D11Domain:
        return 5;
    default:
        return 0;
    }
}

// The object is returned even when Create fails. The failure shows in its error flag, not in a
// null result.
GpuProgram* CreateProgram(GpuProgramClass programClass, int32_t type, const void* source, size_t size, void*)
{
    GpuProgramD3D11* program = ORVEX_NEW(GpuProgramD3D11, kMemGfxDevice, StageOfClass(programClass), type, size);
    if (program != nullptr)
        program->Create(static_cast<const uint8_t*>(source), size);
    return program;
}

// The serialized base type of an integer parameter (0 float, 1 int, 2 bool).
constexpr int32_t kParamTypeInt = 1;

// A bounded reader over a packed value stream.
class ValueReader
{
public:
    // Null data gives an empty reader whatever size was passed, so the first read fails cleanly.
    ValueReader(const uint8_t* data, size_t size) : m_At(data), m_End(data == nullptr ? data : data + size) {}
    size_t Remaining() const { return static_cast<size_t>(m_End - m_At); }
    bool Word(uint32_t& out)
    {
        if (Remaining() < 4)
            return false;
        // memcpy reads the word without needing the position to be aligned.
        std::memcpy(&out, m_At, 4);
        m_At += 4;
        return true;
    }
    // Returns null and does not move when too few bytes are left, so a read never passes the end.
    const uint8_t* Take(size_t bytes)
    {
        if (Remaining() < bytes)
            return nullptr;
        const uint8_t* at = m_At;
        m_At += bytes;
        return at;
    }
    const uint8_t* Position() const { return m_At; }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};

enum ListResult
{
    kListDone,
    kListEnded,   // the stream ran out where a header was due
    kListDamaged, // a header names no parameter, or a value is cut short
};

// One value list: written into `buffer` when given, else passed over.
// `clamped` is set when a write did not fit the buffer.
ListResult ReadValueList(ValueReader& reader, const ValueParameterList& list, ConstantBufferD3D11* buffer,
                         bool& clamped)
{
    for (;;)
    {
        // The low half is the parameter's position in the list and the high half its element
        // count. 0x00020003 means two elements for parameter 3.
        uint32_t header = 0;
        if (!reader.Word(header))
            return kListEnded;
        const uint32_t position = header & 0xFFFFu;
        if (position == kPackedListEnd)
            return kListDone;
        const uint32_t count = header >> 16;
        if (position >= list.values.size())
            return kListDamaged;
        const ValueParameter& parameter = list.values[position];
        // The list holds floats first, then vectors, then matrices. With 2 floats and 4 vectors,
        // position 1 is a float of 4 bytes, position 3 a vector of 16 and position 6 a matrix of
        // 64.
        const bool scalar = position < static_cast<uint32_t>(list.floatCount);
        const bool matrix = !scalar && position >= static_cast<uint32_t>(list.floatCount + list.vectorCount);
        const size_t elementSize = scalar ? 4 : matrix ? 64 : 16;
        // The count is at most 65535, so even matrices stay near 4 MB and the product cannot
        // overflow.
        const uint8_t* data = reader.Take(elementSize * count);
        if (data == nullptr)
            return kListDamaged;
        // The data has already been taken from the reader. A list without a buffer is skipped this
        // way and the next list still starts at the right place.
        if (buffer == nullptr || count == 0)
            continue;
        // The stream's words are 4-byte aligned (its one writer keeps them so).
        const float* floats = reinterpret_cast<const float*>(data);
        const int32_t n = static_cast<int32_t>(count);
        const bool isInteger = parameter.extra == kParamTypeInt;
        bool fits;
        if (matrix)
            fits = ConstantBufferCacheD3D11::WriteMatrices(*buffer, parameter.index, n, floats);
        else
            fits = ConstantBufferCacheD3D11::WriteVectors(*buffer, parameter.index, n, parameter.columns, isInteger,
                                                          scalar, floats);
        // Stays set once a write has not fitted, and reading goes on with the next parameter.
        clamped |= !fits;
    }
}

// Each class here needs a case in StageOfClass, or its programs will get stage 0 and fail to load.
const GpuProgramClass kClasses[] = {kGpuProgramD3D11Vertex9x, kGpuProgramD3D11Pixel9x,  kGpuProgramD3D11Vertex,
                                    kGpuProgramD3D11Pixel,    kGpuProgramD3D11Geometry, kGpuProgramD3D11Hull,
                                    kGpuProgramD3D11Domain};
} // namespace

GpuProgramD3D11::~GpuProgramD3D11()
{
    if (m_Shader != nullptr)
        m_Shader->Release();
}

// On failure it prints a message, sets m_Error and returns false. The bytecode is only needed
// during this call, as Direct3D keeps its own copy.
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
    // Only the vertex stage has an input signature to match against vertex layouts. Failing to
    // build one does not stop the shader from being created.
    if (m_Stage == 1 && owner != nullptr)
    {
        std::vector<uint8_t> signature;
        if (BuildInputSignatureContainer(bytecode.data(), bytecode.size(), signature))
            m_InputSignature = owner->InternInputSignature(std::move(signature));
    }
    d3d11::Device* device = GetD3D11Device();
    // Starting from failure sends the case without a device into the error path below.
    d3d11::HResult result = d3d11::kFail;
    if (device != nullptr)
    {
        switch (m_Stage)
        {
        case 1:
            result = Make(&d3d11::Device::CreateVertexShader, device, bytecode, &m_Shader);
            break;
        case 2:
            result = Make(&d3d11::Device::CreatePixelShader, device, bytecode, &m_Shader);
            break;
        case 3:
            result = Make(&d3d11::Device::CreateGeometryShader, device, bytecode, &m_Shader);
            break;
        case 4:
            result = Make(&d3d11::Device::CreateHullShader, device, bytecode, &m_Shader);
            break;
        default:
            result = Make(&d3d11::Device::CreateDomainShader, device, bytecode, &m_Shader);
            break;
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

// The stream holds one list for the loose values, one for each constant buffer in layout order,
// then the textures. Lists carry no names, so the layout must be the one the stream was written
// for. A stream that ends where a header is due counts as short, not damaged, and simply yields no
// textures.
ParameterWriteD3D11 WriteParameterValuesD3D11(const GpuProgramParamLayout& layout, const uint8_t* values, size_t size,
                                              ConstantBufferD3D11* const* buffers)
{
    ParameterWriteD3D11 result;
    ValueReader reader(values, size);
    // Loose values have no buffer here, but the list must be read to reach those after it.
    ListResult state = ReadValueList(reader, layout.values, nullptr, result.clamped);
    for (uint32_t i = 0; i < layout.constantBuffers.size() && state == kListDone; ++i)
        state = ReadValueList(reader, layout.constantBuffers[i].list, buffers != nullptr ? buffers[i] : nullptr,
                              result.clamped);
    if (state == kListDone)
    {
        // Textures: a count, then that many bindings; only a list that is
        // whole is handed on.
        uint32_t count = 0;
        // Points at the count word inside the caller's stream, so the result is usable only as
        // long as that memory is.
        const uint8_t* textures = reader.Position();
        if (!reader.Word(count) || reader.Take(static_cast<size_t>(count) * sizeof(TextureBinding)) == nullptr)
            state = kListDamaged;
        else
            result.textures = textures;
    }
    result.damaged = state == kListDamaged;
    return result;
}

void GpuProgramD3D11::ApplyGpuProgram(GfxDeviceD3D11& device, const GpuProgramParamLayout& layout,
                                      const uint8_t* values, size_t size, std::vector<ConstantBufferD3D11*>* inUse)
{
    if (m_Stage < 1 || m_Stage > 5)
        return;
    if (m_Stage == 1)
        device.SetCurrentInputSignature(m_InputSignature);
    ConstantBufferCacheD3D11& cache = device.GetConstantBuffers();
    // Clears the previous program's bindings for this stage before the new ones are recorded
    // below.
    cache.UnbindStage(m_Stage);

    std::vector<ConstantBufferD3D11*> buffers;
    buffers.reserve(layout.constantBuffers.size());
    for (const ConstantBufferParameter& declared : layout.constantBuffers)
    {
        ConstantBufferD3D11* buffer = cache.Find(declared.name, declared.size);
        // A buffer with a negative bind index still receives its values but is not attached to the
        // stage.
        if (buffer != nullptr && declared.bindIndex >= 0)
        {
            buffer->bindPoints[m_Stage] = declared.bindIndex;
            // One bit for each stage, so a buffer can serve several: the pixel stage, number 2,
            // sets 4.
            buffer->stageMask |= 1u << m_Stage;
        }
        // A null is stored too, which keeps this list in step with the layout's indices.
        buffers.push_back(buffer);
        if (inUse != nullptr)
            inUse->push_back(buffer);
    }
    const ParameterWriteD3D11 written = WriteParameterValuesD3D11(layout, values, size, buffers.data());
    if (written.textures != nullptr)
        SetTexturesFromParamBuffer(written.textures, device, m_Stage);
    // The buffer bindings follow; compute buffers are not bound to the
    // graphics stages by this back end yet, so the list is left unread.
    if ((written.clamped || written.damaged) && !m_ReportedBadValues)
    {
        m_ReportedBadValues = true;
        ORVEX_WARNING("D3D11 %s program (%d bytes): %s; the values were clamped to their constant buffers",
                      kStageNames[m_Stage], static_cast<int32_t>(m_BlobSize),
                      written.damaged ? "its parameter values do not match its layout"
                                      : "its parameters lie outside their constant buffers");
    }
}

// Must run before programs of these classes are created; the counterpart below clears the same
// entries.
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
