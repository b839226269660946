// Feeding a linked GL program the values its layout packed: default-block
// uniforms through glUniform calls (skipped when the program's value cache
// holds the same words), uniform-block members into the shadow copies of the
// device's uniform buffers, textures through the device.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

using namespace gles;

namespace
{
// Packing buffers this size and below stay on the stack.
constexpr size_t kStackPackBytes = 2000;

enum ValueBase : int32_t
{
    kBaseFloat = 0,
    kBaseInt = 1,
    kBaseBool = 2,
    kBaseUInt = 5,
};

bool IsIntegerBase(int32_t base)
{
    return base == kBaseInt || base == kBaseBool || base == kBaseUInt;
}

// Reads 32-bit words of the packed buffer without passing its end.
struct Reader
{
    const uint8_t* at;
    const uint8_t* end;
    bool Word(uint32_t& out)
    {
        if (end - at < 4)
            return false;
        std::memcpy(&out, at, 4);
        at += 4;
        return true;
    }
    const uint8_t* Take(size_t bytes)
    {
        if (static_cast<size_t>(end - at) < bytes)
            return nullptr;
        const uint8_t* data = at;
        at += bytes;
        return data;
    }
};

// Words of scratch, on the stack for small values.
class Scratch
{
public:
    explicit Scratch(size_t words)
    {
        if (words * 4 > kStackPackBytes)
        {
            m_Heap.resize(words);
            m_Data = m_Heap.data();
        }
        else
        {
            m_Data = m_Stack;
        }
    }
    uint32_t* Data() { return m_Data; }

private:
    uint32_t m_Stack[kStackPackBytes / 4];
    std::vector<uint32_t> m_Heap;
    uint32_t* m_Data;
};

// One element's `columns` floats from its 16-byte place, converted to the
// parameter's integer type where it has one (truncation toward zero).
void PackElement(const uint8_t* source, int32_t columns, int32_t base, uint32_t* out)
{
    float values[4] = {};
    std::memcpy(values, source, static_cast<size_t>(columns) * 4);
    for (int32_t c = 0; c < columns; ++c)
    {
        if (base == kBaseUInt)
        {
            const uint32_t word = values[c] > 0.0f ? static_cast<uint32_t>(values[c]) : 0u;
            out[c] = word;
        }
        else if (IsIntegerBase(base))
        {
            const int32_t word = static_cast<int32_t>(values[c]);
            std::memcpy(&out[c], &word, 4);
        }
        else
        {
            std::memcpy(&out[c], &values[c], 4);
        }
    }
}

void SendVector(ApiGLES& api, GLint location, int32_t columns, int32_t base, GLsizei count, const void* words)
{
    const GLfloat* f = static_cast<const GLfloat*>(words);
    const GLint* i = static_cast<const GLint*>(words);
    const GLuint* u = static_cast<const GLuint*>(words);
    const bool isUInt = base == kBaseUInt;
    const bool isInt = IsIntegerBase(base) && !isUInt;
    switch (columns)
    {
    case 1:
        isUInt ? api.gl.glUniform1uiv(location, count, u)
               : isInt ? api.gl.glUniform1iv(location, count, i) : api.gl.glUniform1fv(location, count, f);
        break;
    case 2:
        isUInt ? api.gl.glUniform2uiv(location, count, u)
               : isInt ? api.gl.glUniform2iv(location, count, i) : api.gl.glUniform2fv(location, count, f);
        break;
    case 3:
        isUInt ? api.gl.glUniform3uiv(location, count, u)
               : isInt ? api.gl.glUniform3iv(location, count, i) : api.gl.glUniform3fv(location, count, f);
        break;
    default:
        isUInt ? api.gl.glUniform4uiv(location, count, u)
               : isInt ? api.gl.glUniform4iv(location, count, i) : api.gl.glUniform4fv(location, count, f);
        break;
    }
}

// The upper-left 3 x 3 of each 4 x 4 column-major matrix, with a column
// stride of `stride` floats (3 packed, 4 as a uniform block lays them out).
void ReduceToMat3(const uint8_t* source, GLsizei count, int32_t stride, float* out)
{
    for (GLsizei m = 0; m < count; ++m)
    {
        float matrix[16];
        std::memcpy(matrix, source + static_cast<size_t>(m) * 64, 64);
        for (int32_t column = 0; column < 3; ++column)
        {
            float* target = out + (static_cast<size_t>(m) * 3 + static_cast<size_t>(column)) * stride;
            for (int32_t row = 0; row < 3; ++row)
                target[row] = matrix[column * 4 + row];
            for (int32_t pad = 3; pad < stride; ++pad)
                target[pad] = 0.0f;
        }
    }
}

struct ListContext
{
    ApiGLES& api;
    GpuProgramGLES& program;
    ConstantBufferSetGLES* buffers;
    int32_t bufferIndex; // -1: the default block
    int32_t bufferSize;
    uint32_t cacheBase;  // the list's first parameter in the value cache
};

// Applies one parameter's `count` elements from `data`.
void ApplyParameter(ListContext& context, const ValueParameter& parameter, uint32_t position, int32_t run,
                    GLsizei count, const uint8_t* data)
{
    ApiGLES& api = context.api;
    const bool inBuffer = context.bufferIndex >= 0;
    const int32_t base = parameter.extra;
    const bool array = parameter.arraySize > 0;
    if (run == 2)
    {
        const bool columnsStored = (parameter.flags & ValueParameter::kBuiltinMatrixFlag) != 0;
        if (parameter.rows == 4 && parameter.columns == 4)
        {
            if (inBuffer)
                context.buffers->SetValue(context.bufferIndex, parameter.index, data, static_cast<int32_t>(count) * 64);
            else if (columnsStored)
                api.gl.glUniform4fv(parameter.index, 4 * count, reinterpret_cast<const GLfloat*>(data));
            else
                api.gl.glUniformMatrix4fv(parameter.index, count, GL_FALSE, reinterpret_cast<const GLfloat*>(data));
        }
        else if (parameter.rows == 3 && parameter.columns == 3)
        {
            const int32_t stride = inBuffer ? 4 : 3;
            Scratch scratch(static_cast<size_t>(count) * 3 * static_cast<size_t>(stride));
            float* packed = reinterpret_cast<float*>(scratch.Data());
            ReduceToMat3(data, count, stride, packed);
            if (inBuffer)
                context.buffers->SetValue(context.bufferIndex, parameter.index, packed,
                                          static_cast<int32_t>(count) * 48 - 4);
            else if (columnsStored)
                api.gl.glUniform3fv(parameter.index, 3 * count, packed);
            else
                api.gl.glUniformMatrix3fv(parameter.index, count, GL_FALSE, packed);
        }
        return;
    }
    const int32_t columns = run == 0 ? 1 : std::clamp<int32_t>(parameter.columns, 1, 4);
    const size_t sourceStride = run == 0 ? 4 : 16;
    if (inBuffer)
    {
        // One element packed; arrays keep rows of 16 bytes.
        const int32_t stride = array ? 4 : columns;
        Scratch scratch(static_cast<size_t>(count) * static_cast<size_t>(stride));
        uint32_t* words = scratch.Data();
        std::memset(words, 0, static_cast<size_t>(count) * static_cast<size_t>(stride) * 4);
        for (GLsizei e = 0; e < count; ++e)
            PackElement(data + static_cast<size_t>(e) * sourceStride, columns, base, words + e * stride);
        const int32_t bytes = array ? static_cast<int32_t>(count) * 16 - (16 - 4 * columns) : columns * 4;
        context.buffers->SetValue(context.bufferIndex, parameter.index, words, bytes);
        return;
    }
    const size_t wordCount = static_cast<size_t>(count) * static_cast<size_t>(columns);
    Scratch scratch(wordCount);
    uint32_t* words = scratch.Data();
    for (GLsizei e = 0; e < count; ++e)
        PackElement(data + static_cast<size_t>(e) * sourceStride, columns, base, words + e * columns);
    if (!context.program.m_ValueCache.Update(context.cacheBase + position, words, static_cast<uint32_t>(wordCount)))
        return;
    SendVector(api, parameter.index, columns, base, count, words);
}

// Walks one list of the packed values; false when the buffer ends early.
bool WalkList(Reader& reader, const ValueParameterList& list, ListContext& context)
{
    for (;;)
    {
        uint32_t header = 0;
        if (!reader.Word(header))
            return false;
        const uint32_t position = header & 0xFFFFu;
        if (position == kPackedListEnd)
            return true;
        const uint32_t count = header >> 16;
        if (position >= list.values.size())
            return false;
        const int32_t run = position < static_cast<uint32_t>(list.floatCount)                      ? 0
                            : position < static_cast<uint32_t>(list.floatCount + list.vectorCount) ? 1
                                                                                                    : 2;
        const size_t elementSize = run == 0 ? 4 : run == 1 ? 16 : 64;
        const uint8_t* data = reader.Take(elementSize * count);
        if (data == nullptr)
            return false;
        if (count == 0)
            continue;
        ApplyParameter(context, list.values[position], position, run, static_cast<GLsizei>(count), data);
    }
}
} // namespace

void UniformValueCacheGLES::Build(const GpuProgramParamLayout& layout)
{
    offsets.clear();
    words.clear();
    listStarts.clear();
    uint32_t total = 0;
    const auto add = [&](const ValueParameterList& list)
    {
        listStarts.push_back(static_cast<uint32_t>(offsets.size()));
        for (const ValueParameter& parameter : list.values)
        {
            offsets.push_back(total);
            const uint32_t elements = static_cast<uint32_t>(std::max(parameter.arraySize, 1));
            const uint32_t size = std::min<uint32_t>(elements * 4u, kMaxCachedWords + 1);
            sizes.push_back(size);
            total += size;
        }
    };
    sizes.clear();
    add(layout.values);
    for (const ConstantBufferParameter& buffer : layout.constantBuffers)
        add(buffer.list);
    // A value never sent compares unequal: the store starts with a pattern
    // no prepared value has in every word.
    words.assign(total, 0xFFFFFFFFu);
    valid.assign(offsets.size(), 0);
}

bool UniformValueCacheGLES::Update(uint32_t parameter, const uint32_t* value, uint32_t count)
{
    if (parameter >= offsets.size() || count > kMaxCachedWords || count > sizes[parameter])
        return true;
    uint32_t* cached = words.data() + offsets[parameter];
    if (valid[parameter] != 0 && std::memcmp(cached, value, count * 4u) == 0)
        return false;
    std::memcpy(cached, value, count * 4u);
    valid[parameter] = 1;
    return true;
}

void ApplyGpuProgramGL(ApiGLES& api, GpuProgramGLES& program, const GpuProgramParamLayout& layout,
                       const uint8_t* values, size_t size, ConstantBufferSetGLES& buffers, GfxDevice* device)
{
    if (program.m_Program <= 0)
        return;
    api.UseProgram(static_cast<GLuint>(program.m_Program), program.m_HasHull || program.m_HasDomain);
    if (program.m_HasHull)
        api.SetPatchVertices(program.m_PatchVertices);
    api.SetClipDistances(program.m_ClipDistanceMask);
    if (values == nullptr || size == 0)
        return;
    if (program.m_ValueCache.listStarts.size() != layout.constantBuffers.size() + 1)
        program.m_ValueCache.Build(layout);
    Reader reader{values, values + size};
    ListContext context{api, program, &buffers, -1, 0, program.m_ValueCache.listStarts[0]};
    if (!WalkList(reader, layout.values, context))
        return;
    for (size_t b = 0; b < layout.constantBuffers.size(); ++b)
    {
        const ConstantBufferParameter& buffer = layout.constantBuffers[b];
        int32_t index = buffers.Find(buffer.name, buffer.bindIndex, buffer.size);
        if (index < 0 && buffers.Create(buffer.name, buffer.size, nullptr) >= 0)
            index = buffers.Find(buffer.name, buffer.bindIndex, buffer.size);
        context.bufferIndex = index;
        context.bufferSize = buffer.size;
        context.cacheBase = program.m_ValueCache.listStarts[b + 1];
        if (index < 0)
        {
            // No record for the block: its values are read and dropped.
            uint32_t header = 0;
            while (reader.Word(header) && (header & 0xFFFFu) != kPackedListEnd)
            {
                const uint32_t position = header & 0xFFFFu;
                const ValueParameterList& list = buffer.list;
                const size_t elementSize = position < static_cast<uint32_t>(list.floatCount) ? 4
                                           : position < static_cast<uint32_t>(list.floatCount + list.vectorCount)
                                               ? 16
                                               : 64;
                if (reader.Take(elementSize * (header >> 16)) == nullptr)
                    return;
            }
            continue;
        }
        if (!WalkList(reader, buffer.list, context))
            return;
    }
    if (device != nullptr && reader.end - reader.at >= 4)
    {
        uint32_t count = 0;
        std::memcpy(&count, reader.at, 4);
        if (static_cast<size_t>(reader.end - reader.at) < 4 + static_cast<size_t>(count) * sizeof(TextureBinding))
            return;
        SetTexturesFromParamBuffer(reader.at, *device, 0);
        // The storage buffers: (position in the layout's buffers, 64-bit
        // compute buffer id) pairs up to the end mark, bound with their
        // counters; a draw may write them.
        GfxDeviceGLES* gles = dynamic_cast<GfxDeviceGLES*>(device);
        const uint8_t* at = reader.at + 4 + static_cast<size_t>(count) * sizeof(TextureBinding);
        while (gles != nullptr && reader.end - at >= 12)
        {
            uint32_t position = 0;
            uint64_t id = 0;
            std::memcpy(&position, at, 4);
            if (position == 0xFFFFFFFFu)
                break;
            std::memcpy(&id, at + 4, 8);
            at += 12;
            if (position >= layout.buffers.size())
                continue;
            const BufferParameter& buffer = layout.buffers[position];
            // Bit 31: the buffer's texture view sampled at the unit in the
            // low bits, which the draw only reads.
            const bool sampled = buffer.bindIndex != -1 && (static_cast<uint32_t>(buffer.bindIndex) & 0x80000000u) != 0;
            if (buffer.bindIndex >= 0 || sampled)
                gles->BindComputeBufferGLES(static_cast<ComputeBufferID>(id), buffer.bindIndex, buffer.value,
                                            buffer.counterOffset, true, !sampled);
        }
    }
}
