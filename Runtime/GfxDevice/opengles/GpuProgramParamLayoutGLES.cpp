// Reading a linked GL program's parameters back into its parameter layout,
// undoing the names the GLSL cross-compiler gives matrices stored as
// columns, depth-compare samplers and atomic counters.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

using namespace gles;

namespace
{
constexpr GLsizei kNameBufferSize = 1024;
constexpr GLint kMaxStorageBindings = 24;

enum UniformKind
{
    kUniformIgnored,
    kUniformVector,
    kUniformMatrix,
    kUniformAtomicCounter,
    kUniformImage,
};

struct UniformType
{
    UniformKind kind = kUniformIgnored;
    int32_t baseType = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    bool bufferImage = false;
};

UniformType ClassifyUniform(GLenum type)
{
    struct Entry
    {
        GLenum type;
        UniformKind kind;
        int32_t baseType;
        int32_t rows;
        int32_t columns;
    };
    static const Entry kTable[] = {
        {GL_FLOAT, kUniformVector, 0, 1, 1},
        {GL_FLOAT_VEC2, kUniformVector, 0, 1, 2},
        {GL_FLOAT_VEC3, kUniformVector, 0, 1, 3},
        {GL_FLOAT_VEC4, kUniformVector, 0, 1, 4},
        {GL_INT, kUniformVector, 1, 1, 1},
        {GL_INT_VEC2, kUniformVector, 1, 1, 2},
        {GL_INT_VEC3, kUniformVector, 1, 1, 3},
        {GL_INT_VEC4, kUniformVector, 1, 1, 4},
        {GL_BOOL, kUniformVector, 2, 1, 1},
        {GL_BOOL_VEC2, kUniformVector, 2, 1, 2},
        {GL_BOOL_VEC3, kUniformVector, 2, 1, 3},
        {GL_BOOL_VEC4, kUniformVector, 2, 1, 4},
        {GL_UNSIGNED_INT, kUniformVector, 5, 1, 1},
        {GL_UNSIGNED_INT_VEC2, kUniformVector, 5, 1, 2},
        {GL_UNSIGNED_INT_VEC3, kUniformVector, 5, 1, 3},
        {GL_UNSIGNED_INT_VEC4, kUniformVector, 5, 1, 4},
        {GL_FLOAT_MAT2, kUniformMatrix, 0, 2, 2},
        {GL_FLOAT_MAT3, kUniformMatrix, 0, 3, 3},
        {GL_FLOAT_MAT4, kUniformMatrix, 0, 4, 4},
        {GL_FLOAT_MAT2x3, kUniformMatrix, 0, 3, 2},
        {GL_FLOAT_MAT2x4, kUniformMatrix, 0, 4, 2},
        {GL_FLOAT_MAT3x2, kUniformMatrix, 0, 2, 3},
        {GL_FLOAT_MAT3x4, kUniformMatrix, 0, 4, 3},
        {GL_FLOAT_MAT4x2, kUniformMatrix, 0, 2, 4},
        {GL_FLOAT_MAT4x3, kUniformMatrix, 0, 3, 4},
        {GL_UNSIGNED_INT_ATOMIC_COUNTER, kUniformAtomicCounter, 5, 1, 1},
    };
    for (const Entry& entry : kTable)
    {
        if (entry.type == type)
            return UniformType{entry.kind, entry.baseType, entry.rows, entry.columns, false};
    }
    static const GLenum kImages[] = {GL_IMAGE_2D,
                                     GL_IMAGE_3D,
                                     GL_IMAGE_CUBE,
                                     GL_IMAGE_BUFFER,
                                     GL_IMAGE_2D_ARRAY,
                                     GL_INT_IMAGE_2D,
                                     GL_INT_IMAGE_3D,
                                     GL_INT_IMAGE_CUBE,
                                     GL_INT_IMAGE_BUFFER,
                                     GL_INT_IMAGE_2D_ARRAY,
                                     GL_UNSIGNED_INT_IMAGE_2D,
                                     GL_UNSIGNED_INT_IMAGE_3D,
                                     GL_UNSIGNED_INT_IMAGE_CUBE,
                                     GL_UNSIGNED_INT_IMAGE_BUFFER,
                                     GL_UNSIGNED_INT_IMAGE_2D_ARRAY};
    for (GLenum image : kImages)
    {
        if (image == type)
        {
            UniformType result;
            result.kind = kUniformImage;
            result.bufferImage =
                type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
            return result;
        }
    }
    return UniformType{};
}

// The GL matrix type of "hlslcc_mtx<rows>x<columns>" names; false when the
// digits are not 2 to 4 (the uniform then stays an ordinary one).
bool ReadColumnMatrixName(const std::string& name, int32_t& rows, int32_t& columns)
{
    if (name.size() < 13 || name.compare(0, 10, "hlslcc_mtx") != 0 || name[11] != 'x')
        return false;
    rows = name[10] - '0';
    columns = name[12] - '0';
    return rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string ReadName(const char* buffer, GLsizei length)
{
    if (length < 0)
        length = 0;
    if (length >= kNameBufferSize)
        length = kNameBufferSize - 1;
    const void* end = std::memchr(buffer, '\0', static_cast<size_t>(length));
    return std::string(buffer, end != nullptr ? static_cast<const char*>(end) : buffer + length);
}

struct AtomicCounter
{
    std::string name;
    int32_t binding;
    int32_t offset;
};

struct StorageEntry
{
    std::string name;
    bool named = false;
    int32_t binding = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};

// The bytes a block member of `arraySize` elements (0: a single value)
// takes, with rows of 16 bytes for arrays and matrix columns.
int64_t MemberBytes(const UniformType& type, int32_t arraySize)
{
    const int64_t elements = arraySize > 0 ? arraySize : 1;
    if (type.kind == kUniformMatrix)
        return elements * type.columns * 16 - (16 - 4 * type.rows);
    if (arraySize > 0)
        return (elements - 1) * 16 + 4 * type.columns;
    return 4 * type.columns;
}
} // namespace

void ReadProgramParamLayoutGL(ApiGLES& api, GLuint program, GpuProgramParamLayout& layout, ShaderPropertyNameSet* names,
                              const char* shaderName)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    const bool uniformBuffers = caps.hasUniformBuffer;
    const bool compute = GetGraphicsCaps().supportsComputeShaders;
    const char* const shader = shaderName != nullptr ? shaderName : "<unknown>";
    char buffer[kNameBufferSize];

    // 1. Uniform blocks, each bound at its own index.
    std::vector<int32_t> blockSizes;
    if (uniformBuffers)
    {
        GLint count = 0;
        api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
        layout.constantBuffers.clear();
        layout.constantBuffers.reserve(count > 0 ? static_cast<size_t>(count) : 0);
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            buffer[0] = '\0';
            api.gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), kNameBufferSize, &length, buffer);
            const std::string name = ReadName(buffer, length);
            GLint size = 0;
            api.gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            if (size < 0)
                size = 0;
            const bool instancing = name == "OrvexDrawCallInfo" || name.compare(0, 15, "OrvexInstancing") == 0;
            layout.AddConstantBuffer(name.c_str(), i, size,
                                     instancing ? kConstantBufferPerInstance : kConstantBufferOrdinary);
            blockSizes.push_back(size);
            api.gl.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        }
    }

    // 2. Atomic counter buffer bindings, by buffer index.
    layout.bindings.clear();
    if (compute)
    {
        GLint count = 0;
        api.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            api.gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1,
                                          nullptr, &binding);
            layout.bindings.push_back(binding);
        }
    }

    // 3. Uniforms.
    std::vector<AtomicCounter> counters;
    int32_t textureUnit = 0;
    GLint uniformCount = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum glType = 0;
        buffer[0] = '\0';
        api.gl.glGetActiveUniform(program, static_cast<GLuint>(i), kNameBufferSize, &length, &arraySize, &glType,
                                  buffer);
        std::string name = ReadName(buffer, length);
        if (name.compare(0, 3, "gl_") == 0)
            continue;
        if (arraySize < 0)
            arraySize = 0;
        const GLint location = api.gl.glGetUniformLocation(program, name.c_str());
        int32_t index = location;
        int32_t constantBuffer = -1;
        if (location == -1 && uniformBuffers)
        {
            const GLuint uniform = static_cast<GLuint>(i);
            GLint offset = 0;
            GLint block = -1;
            api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
            api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_BLOCK_INDEX, &block);
            index = offset;
            constantBuffer = block;
            if (block < 0 && compute)
                api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_ATOMIC_COUNTER_BUFFER_INDEX, &constantBuffer);
        }

        UniformType type = ClassifyUniform(glType);
        const int32_t dimension = type.kind == kUniformIgnored ? api.Translate().GetDimension(glType) : -1;
        uint32_t matrixFlags = ValueParameter::kMatrix;
        int32_t rows = 0;
        int32_t columns = 0;
        if (ReadColumnMatrixName(name, rows, columns))
        {
            type = UniformType{kUniformMatrix, 0, rows, columns, false};
            arraySize /= columns;
            name.erase(0, 13);
            matrixFlags = 3;
            if (arraySize == 1 && name.size() > 3 && name[name.size() - 3] == '[')
                name.erase(name.size() - 3);
        }

        const bool endsInFirst = name.size() >= 4 && EndsWith(name, "[0]");
        if (endsInFirst || arraySize > 1)
        {
            if (!endsInFirst)
            {
                ORVEX_ERROR("GLSL: unsupported array parameter '%s'", name.c_str());
                continue;
            }
            name.erase(name.size() - 3);
        }
        else
        {
            arraySize = 0;
            if (name.compare(0, 11, "hlslcc_zcmp") == 0)
                name.erase(0, 11);
        }

        if (type.kind == kUniformVector || type.kind == kUniformMatrix)
        {
            if (constantBuffer >= 0)
            {
                // Members must lie inside their block's data.
                const bool known = static_cast<size_t>(constantBuffer) < blockSizes.size();
                const int64_t end = static_cast<int64_t>(index) + MemberBytes(type, arraySize);
                if (!known || index < 0 || end > blockSizes[static_cast<size_t>(constantBuffer)])
                {
                    ORVEX_ERROR("GLSL: parameter '%s' of shader '%s' lies outside its uniform block", name.c_str(),
                                shader);
                    continue;
                }
            }
            if (type.kind == kUniformVector)
                layout.AddVectorParam(name.c_str(), index, arraySize, type.baseType, type.columns, constantBuffer,
                                      names);
            else
                layout.AddMatrixParam(name.c_str(), index, arraySize, 0, type.rows, type.columns, constantBuffer,
                                      matrixFlags, names);
        }
        else if (type.kind == kUniformAtomicCounter)
        {
            if (!compute || name.size() <= 8 || !EndsWith(name, "_counter"))
                continue;
            const int32_t binding = constantBuffer >= 0 && static_cast<size_t>(constantBuffer) < layout.bindings.size()
                                        ? layout.bindings[static_cast<size_t>(constantBuffer)]
                                        : -1;
            counters.push_back({name.substr(0, name.size() - 8), binding, index});
        }
        else if (type.kind == kUniformImage)
        {
            GLint unit = 0;
            api.gl.glGetUniformiv(program, location, &unit);
            if (type.bufferImage)
                unit |= 1 << 30;
            layout.AddUAVParam(name.c_str(), unit, unit, 0, names);
        }
        else if (dimension >= 0)
        {
            const int32_t unit = textureUnit++;
            api.gl.glUniform1i(location, unit);
            if (dimension == 7)
                layout.AddBufferParam(name.c_str(), static_cast<int32_t>(static_cast<uint32_t>(unit) | 0x80000000u), -1,
                                      -1, names);
            else
                layout.AddTextureParam(name.c_str(), unit, -1, dimension, names);
        }
    }

    // 4. Storage blocks, in binding order, each with its counter if any.
    if (compute)
    {
        GLint count = 0;
        api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        std::vector<StorageEntry> table;
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            buffer[0] = '\0';
            api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), kNameBufferSize,
                                            &length, buffer);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            api.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1,
                                          nullptr, &binding);
            // Bindings are bounded by the device's storage binding points.
            if (binding < 0 || binding >= kMaxStorageBindings)
            {
                ORVEX_ERROR("GLSL: storage block of shader '%s' has the binding %d", shader, binding);
                continue;
            }
            StorageEntry entry;
            entry.name = ReadName(buffer, length);
            entry.named = true;
            entry.binding = binding;
            entry.counterBinding = -1;
            entry.counterOffset = 0;
            for (size_t c = 0; c < counters.size(); ++c)
            {
                if (counters[c].name == entry.name)
                {
                    entry.counterBinding = counters[c].binding;
                    entry.counterOffset = counters[c].offset;
                    counters.erase(counters.begin() + static_cast<std::ptrdiff_t>(c));
                    break;
                }
            }
            if (table.size() <= static_cast<size_t>(binding))
                table.resize(static_cast<size_t>(binding) + 1);
            table[static_cast<size_t>(binding)] = entry;
        }
        for (const StorageEntry& entry : table)
        {
            if (entry.named)
                layout.AddBufferParam(entry.name.c_str(), entry.binding, entry.counterBinding, entry.counterOffset,
                                      names);
            else
                layout.buffers.push_back(BufferParameter{-1, 0, -1, -1});
        }
    }

    // 5. Counters without a storage block of their name.
    for (const AtomicCounter& counter : counters)
        layout.AddBufferParam(counter.name.c_str(), -1, counter.binding, counter.offset, names);

    // 6.
    layout.valuesBufferSize = layout.CalculateValuesBufferSize();
}
