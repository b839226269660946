/*
 * Keeps shader constants in CPU copies and sends them to Direct3D 11 buffers only when needed.
 * WriteMatrices and WriteVectors change a buffer's CPU copy and mark it dirty; UpdateAndBind later
 * uploads the dirty ones and binds them to the stages that use them. Buffers are found by name and
 * size together, and the cache owns them until Clear. m_LastBound remembers what each stage and
 * slot holds so that repeated bindings are skipped, and it must be forgotten whenever the
 * context's real state no longer matches it.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ConstantBuffers.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"

namespace
{
// Stores `bytes` at `at` when they differ (or always when not comparing);
// clamped to the buffer. False when the write did not fit.
bool Store(ConstantBufferD3D11& buffer, int64_t at, const void* bytes, size_t count, bool compare)
{
    const int64_t size = static_cast<int64_t>(buffer.cpu.size());
    // Nothing is written outside the buffer, and only an empty write counts as fitting there.
    if (at < 0 || at >= size)
        return count == 0;
    // In a 64-byte buffer, 32 bytes at 48 store the first 16 and return false.
    const size_t fits = static_cast<size_t>(size - at) < count ? static_cast<size_t>(size - at) : count;
    uint8_t* target = buffer.cpu.data() + at;
    if (!compare || std::memcmp(target, bytes, fits) != 0)
    {
        std::memcpy(target, bytes, fits);
        buffer.dirty = true;
    }
    return fits == count;
}

int32_t Truncate(float value)
{
    // Toward zero, saturated at the ends of int32.
    if (!(value == value))
        return 0;
    // As a float this constant rounds to 2147483648, so the test catches every value too large for
    // the cast, whose result would be undefined.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// Indexed by stage 1 to 5 in the same order as bindPoints and m_LastBound; entry 0 is null and
// must never be called.
typedef void (d3d11::DeviceContext::*SetConstantBuffers)(uint32_t, uint32_t, d3d11::Buffer* const*);
const SetConstantBuffers kSetters[6] = {nullptr,
                                        &d3d11::DeviceContext::VSSetConstantBuffers,
                                        &d3d11::DeviceContext::PSSetConstantBuffers,
                                        &d3d11::DeviceContext::GSSetConstantBuffers,
                                        &d3d11::DeviceContext::HSSetConstantBuffers,
                                        &d3d11::DeviceContext::DSSetConstantBuffers};
} // namespace

// A linear search over m_Keys, whose entries run parallel to m_Buffers. The same name with another
// size is a different buffer.
ConstantBufferD3D11* ConstantBufferCacheD3D11::Find(int32_t nameId, int32_t size) const
{
    const uint64_t key = Key(nameId, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] == key)
            return m_Buffers[i];
    }
    return nullptr;
}

// Carries over names, sizes and CPU contents; each entry gets its own GPU buffer through Create.
// Entries already here with the same name and size are overwritten.
void ConstantBufferCacheD3D11::CopyEntriesFrom(const ConstantBufferCacheD3D11& other)
{
    if (&other == this)
        return;
    for (const ConstantBufferD3D11* buffer : other.m_Buffers)
        Create(buffer->nameId, buffer->size, buffer->cpu.data());
}

// Returns the existing buffer for this name and size, or makes one. `initial`, when given, must
// hold `size` bytes; without it a new buffer starts at zero and an existing one keeps its
// contents.
ConstantBufferD3D11* ConstantBufferCacheD3D11::Create(int32_t nameId, int32_t size, const void* initial)
{
    if (size <= 0)
        return nullptr;
    ConstantBufferD3D11* buffer = Find(nameId, size);
    if (buffer != nullptr)
    {
        if (initial != nullptr)
        {
            std::memcpy(buffer->cpu.data(), initial, static_cast<size_t>(size));
            buffer->dirty = true;
        }
        return buffer;
    }
    buffer = ORVEX_NEW(ConstantBufferD3D11, kMemGfxDevice);
    buffer->nameId = nameId;
    buffer->size = size;
    buffer->cpu.assign(static_cast<size_t>(size), 0);
    if (initial != nullptr)
        std::memcpy(buffer->cpu.data(), initial, static_cast<size_t>(size));
    d3d11::BufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(size);
    desc.usage = d3d11::kUsageDynamic;
    desc.bindFlags = d3d11::kBindConstantBuffer;
    desc.cpuAccessFlags = d3d11::kCpuAccessWrite;
    d3d11::Device* device = GetD3D11Device();
    if (device != nullptr)
        device->CreateBuffer(&desc, nullptr, &buffer->buffer);
    SetD3D11DebugName(buffer->buffer, "ConstantBuffer-%d-%d", nameId, size);
    m_Keys.push_back(Key(nameId, size));
    m_Buffers.push_back(buffer);
    return buffer;
}

// Forgets which buffers the stage uses without touching the context. m_LastBound stays true, so a
// buffer assigned to the same slot again needs no new call.
void ConstantBufferCacheD3D11::UnbindStage(int32_t stage)
{
    if (stage < 0 || stage >= 6)
        return;
    for (ConstantBufferD3D11* buffer : m_Buffers)
    {
        buffer->bindPoints[stage] = -1;
        buffer->stageMask &= ~(1u << stage);
    }
}

bool ConstantBufferCacheD3D11::WriteMatrices(ConstantBufferD3D11& buffer, int32_t offset, int32_t count,
                                             const float* data)
{
    if (count <= 0)
        return true;
    // Up to 4 matrices, 256 bytes, are compared first so that unchanged values cause no upload;
    // larger arrays are stored and marked dirty at once.
    return Store(buffer, offset, data, static_cast<size_t>(count) * 64, count <= 4);
}

// Elements lie 16 bytes apart in the buffer whatever their width. The source has one float per
// element when oneComponent is set, otherwise four: 3 elements of 2 columns at offset 32 write 8
// bytes each at 32, 48 and 64, from floats 0, 4 and 8.
bool ConstantBufferCacheD3D11::WriteVectors(ConstantBufferD3D11& buffer, int32_t offset, int32_t count, int32_t columns,
                                            bool isInteger, bool oneComponent, const float* data)
{
    if (columns < 1)
        columns = 1;
    if (columns > 4)
        columns = 4;
    const bool compare = count <= 16;
    bool fits = true;
    // Full float vectors have the same layout on both sides, so one copy serves the whole array.
    if (!isInteger && !oneComponent && columns == 4 && count > 0)
        return Store(buffer, offset, data, static_cast<size_t>(count) * 16, compare);
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t at = static_cast<int64_t>(offset) + 16 * static_cast<int64_t>(i);
        if (oneComponent)
        {
            if (isInteger)
            {
                const int32_t value = Truncate(data[i]);
                fits &= Store(buffer, at, &value, 4, compare);
            }
            else
                fits &= Store(buffer, at, &data[i], 4, compare);
            continue;
        }
        const float* element = data + 4 * static_cast<size_t>(i);
        if (isInteger)
        {
            const int32_t values[4] = {Truncate(element[0]), Truncate(element[1]), Truncate(element[2]),
                                       Truncate(element[3])};
            fits &= Store(buffer, at, values, 4 * static_cast<size_t>(columns), compare);
        }
        else
            fits &= Store(buffer, at, element, 4 * static_cast<size_t>(columns), compare);
    }
    return fits;
}

// Eye 2 uses the listed buffers themselves; eyes 0 and 1 use the substitute for that eye where
// there is one. Contents come from the chosen buffer, but stages and slots always come from the
// listed one.
void ConstantBufferCacheD3D11::UpdateAndBind(const std::vector<ConstantBufferD3D11*>& inUse, int32_t eye,
                                             bool skipIdentical)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    for (ConstantBufferD3D11* listed : inUse)
    {
        if (listed == nullptr)
            continue;
        ConstantBufferD3D11* chosen = listed;
        if (eye != 2)
        {
            // Equal substitutes, two nulls included, mean that both eyes would read the same data,
            // so the buffer is passed over.
            if (skipIdentical && listed->substitutes[0] == listed->substitutes[1])
                continue;
            if (listed->substitutes[eye & 1] != nullptr)
                chosen = listed->substitutes[eye & 1];
        }
        // A buffer no stage uses is not uploaded and stays dirty, so its values are sent once a
        // stage does use it.
        if (listed->stageMask == 0)
            continue;
        if (chosen->dirty && context != nullptr && chosen->buffer != nullptr)
        {
            d3d11::MappedSubresource mapped;
            if (d3d11::Succeeded(context->Map(chosen->buffer, 0, d3d11::kMapWriteDiscard, 0, &mapped)))
            {
                // Discarding gives new memory with undefined contents, so the whole CPU copy is
                // written, not just the changed part.
                std::memcpy(mapped.data, chosen->cpu.data(), chosen->cpu.size());
                context->Unmap(chosen->buffer, 0);
            }
        }
        chosen->dirty = false;
        for (int32_t stage = 1; stage <= 5; ++stage)
        {
            const int32_t slot = listed->bindPoints[stage];
            if (slot < 0 || slot >= 16 || m_LastBound[stage][slot] == chosen->buffer)
                continue;
            if (context != nullptr)
                (context->*kSetters[stage])(static_cast<uint32_t>(slot), 1, &chosen->buffer);
            m_LastBound[stage][slot] = chosen->buffer;
        }
    }
}

// With every slot null, the next UpdateAndBind sets each buffer in use again.
void ConstantBufferCacheD3D11::ForgetBindings()
{
    std::memset(m_LastBound, 0, sizeof(m_LastBound));
}

// Pointers handed out by Find and Create are invalid after this. The bindings are forgotten too,
// since a new buffer at a freed address would otherwise pass for one already bound.
void ConstantBufferCacheD3D11::Clear()
{
    for (ConstantBufferD3D11* buffer : m_Buffers)
    {
        if (buffer->buffer != nullptr)
            buffer->buffer->Release();
        ORVEX_DELETE(buffer, kMemGfxDevice);
    }
    m_Keys.clear();
    m_Buffers.clear();
    ForgetBindings();
}

void ConstantBufferCacheD3D11::MarkAllForUpload()
{
    for (ConstantBufferD3D11* buffer : m_Buffers)
    {
        buffer->dirty = true;
        buffer->gpuAddress = 0;
    }
}

// Notes where each built-in matrix lives for one stage, so that it can be written without a
// search. Entries with no match are left unwritten, and the stage's bit in `masks` tells which
// places are valid. The buffer pointers are borrowed from the cache.
void RecordBuiltinMatrixPlaces(const GpuProgramParamLayout& layout, int32_t stage,
                               const ConstantBufferCacheD3D11& buffers, BuiltinMatrixPlace places[][6],
                               uint32_t masks[])
{
    for (int32_t kind = 0; kind < kBuiltinPerDrawMatrixCount; ++kind)
    {
        const BuiltinMatrixBinding& binding = layout.builtinMatrices.matrices[kind];
        if (binding.index < 0 || binding.constantBuffer == -1)
            continue;
        // The binding names its buffer by bind point and the low half of the
        // name; the layout's buffer of those gives the name and size.
        for (const ConstantBufferParameter& declared : layout.constantBuffers)
        {
            // Bind index 2 and name 0x12345 give 0x00022345; masking the name keeps its upper bits
            // from running into the index.
            const int32_t key = static_cast<int32_t>((static_cast<uint32_t>(declared.bindIndex) << 16) |
                                                     (static_cast<uint32_t>(declared.name) & 0xFFFFu));
            if (key != binding.constantBuffer)
                continue;
            ConstantBufferD3D11* buffer = buffers.Find(declared.name, declared.size);
            if (buffer != nullptr)
            {
                places[kind][stage] = {buffer, binding.index};
                masks[kind] |= 1u << stage;
            }
            break;
        }
    }
}
