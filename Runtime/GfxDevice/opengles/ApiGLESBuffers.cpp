// The buffer-object operations of the API layer: cached binds, creation,
// uploads, mapping, copies and deletion.

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

using namespace gles;

namespace
{
// The order is shared with m_BufferBindings, which DeleteBuffer reads by the same indices: 0
// element array, 1 array, 2 copy write, 3 copy read, 4 dispatch indirect, 5 draw indirect.
// Reordering one without the other would unbind the wrong targets.
const GLenum kTargets[6] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,
                            GL_COPY_READ_BUFFER,     GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// The copy method's target index (1 array, 2 copy write); 1 when unset.
int32_t CopyMethodTarget()
{
    const int32_t method = Caps().bufferCopyMethod;
    return method == 2 ? 2 : 1;
}

// Returns true when GL was called. An index at or past count is dropped before the cache is
// touched: with count 4, index 4 returns false and binds nothing.
bool IndexedBind(ApiGLES& api, bool caching, GLint* cache, int32_t count, GLenum target, GLuint index, GLuint buffer)
{
    if (index >= static_cast<GLuint>(count))
        return false;
    if (caching && cache[index] == static_cast<GLint>(buffer))
        return false;
    api.gl.glBindBufferBase(target, index, buffer);
    // Written even with caching off, because DeleteBuffer searches these arrays whatever m_Caching
    // says.
    cache[index] = static_cast<GLint>(buffer);
    return true;
}
} // namespace

// Returns the GL enum the buffer was bound to, which the caller must use in its next GL call
// because it can differ from the requested one. Unless the GPU is a Mali, the index is replaced: 4
// with a bufferCopyMethod of 2 becomes 2 and yields GL_COPY_WRITE_BUFFER. An index outside 0 to 5
// binds nothing and yields kInvalidEnum.
GLenum ApiGLES::BindBuffer(GLuint buffer, int32_t targetIndex)
{
    if (targetIndex < 0 || targetIndex >= 6)
        return kInvalidEnum;
    if (!Caps().isMaliGpu)
        targetIndex = CopyMethodTarget();
    if (targetIndex == 0)
    {
        BindElementArrayBuffer(buffer);
        return GL_ELEMENT_ARRAY_BUFFER;
    }
    BindBufferAt(targetIndex, buffer);
    return kTargets[targetIndex];
}

// The callback runs after the cache is updated, and only for a bind that reached GL; a bind
// skipped by the cache notifies nobody.
void ApiGLES::BindElementArrayBuffer(GLuint buffer)
{
    if (m_Caching && m_BufferBindings[0] == static_cast<GLint>(buffer))
        return;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    m_BufferBindings[0] = static_cast<GLint>(buffer);
    if (m_ElementArrayChanged != nullptr)
        m_ElementArrayChanged(m_ElementArrayChangedUser);
}

void ApiGLES::BindUniformBuffer(GLuint index, GLuint buffer)
{
    IndexedBind(*this, m_Caching, m_UniformBufferBindings, 64, GL_UNIFORM_BUFFER, index, buffer);
}

void ApiGLES::BindTransformFeedbackBuffer(GLuint index, GLuint buffer)
{
    IndexedBind(*this, m_Caching, m_TransformFeedbackBindings, 4, GL_TRANSFORM_FEEDBACK_BUFFER, index, buffer);
}

void ApiGLES::BindStorageBuffer(GLuint index, GLuint buffer)
{
    IndexedBind(*this, m_Caching, m_StorageBufferBindings, 24, GL_SHADER_STORAGE_BUFFER, index, buffer);
}

void ApiGLES::BindAtomicCounterBuffer(GLuint index, GLuint buffer)
{
    IndexedBind(*this, m_Caching, m_AtomicCounterBindings, 8, GL_ATOMIC_COUNTER_BUFFER, index, buffer);
}

// Null data allocates storage with undefined contents. The new buffer is still bound when this
// returns.
GLuint ApiGLES::CreateBuffer(int32_t targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glBufferData(target, size, data, usage);
    return name;
}

void ApiGLES::BufferData(GLuint buffer, int32_t targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    gl.glBufferData(BindBuffer(buffer, targetIndex), size, data, usage);
}

void ApiGLES::BufferSubData(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr size, const void* data)
{
    gl.glBufferSubData(BindBuffer(buffer, targetIndex), offset, size, data);
}

// The buffer is bound even if the entry point was not loaded; the result is then null, so callers
// must test it as ClearBuffer does.
void* ApiGLES::MapBufferRange(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr length,
                              GLbitfield access)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    return gl.glMapBufferRange != nullptr ? gl.glMapBufferRange(target, offset, length, access) : nullptr;
}

void ApiGLES::UnmapBuffer(GLuint buffer, int32_t targetIndex)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    if (gl.glUnmapBuffer != nullptr)
        gl.glUnmapBuffer(target);
}

void ApiGLES::FlushMappedBufferRange(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr length)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    if (gl.glFlushMappedBufferRange != nullptr)
        gl.glFlushMappedBufferRange(target, offset, length);
}

void ApiGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                                GLsizeiptr size)
{
    BindBufferAt(Caps().isMaliGpu ? 2 : CopyMethodTarget(), destination);
    BindBufferAt(3, source);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void ApiGLES::ClearBuffer(GLuint buffer, int32_t targetIndex, GLsizeiptr size)
{
    void* mapped = MapBufferRange(buffer, targetIndex, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr)
        return;
    // The length is rounded down to whole 4-byte words: a size of 10 gives 10 / 4 * 4 = 8, so the
    // last two bytes are not written.
    std::memset(mapped, 0, static_cast<size_t>(size) / 4 * 4);
    UnmapBuffer(buffer, targetIndex);
}

// Unbinds the buffer everywhere the caches list it, then deletes it. GL may hand out a deleted
// name again, and a stale cache entry equal to the new name would make the next bind be skipped.
// The handle ends as -1, so a second call does nothing.
void ApiGLES::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == static_cast<GLuint>(-1))
        return;
    const GLCaps& caps = Caps();
    const GLint name = static_cast<GLint>(buffer);
    if (m_BufferBindings[1] == name)
        BindBufferAt(1, 0);
    if (m_BufferBindings[0] == name)
        BindElementArrayBuffer(0);
    // These targets exist only with the matching capability, so each unbind is guarded by it.
    if (caps.hasBufferCopy)
    {
        if (m_BufferBindings[3] == name)
            BindBufferAt(3, 0);
        if (m_BufferBindings[2] == name)
            BindBufferAt(2, 0);
    }
    if (GetGraphicsCaps().supportsComputeShaders && m_BufferBindings[4] == name)
        BindBufferAt(4, 0);
    if (caps.hasIndirectDraw && m_BufferBindings[5] == name)
        BindBufferAt(5, 0);
    // The counts must equal the ones the indexed bind methods pass, or a binding past the shorter
    // count would keep the deleted name.
    const struct
    {
        GLint* cache;
        int32_t count;
        GLenum target;
    } indexed[] = {{m_UniformBufferBindings, 64, GL_UNIFORM_BUFFER},
                   {m_TransformFeedbackBindings, 4, GL_TRANSFORM_FEEDBACK_BUFFER},
                   {m_StorageBufferBindings, 24, GL_SHADER_STORAGE_BUFFER},
                   {m_AtomicCounterBindings, 8, GL_ATOMIC_COUNTER_BUFFER}};
    for (const auto& points : indexed)
    {
        for (int32_t i = 0; i < points.count; ++i)
        {
            if (points.cache[i] == name)
            {
                gl.glBindBufferBase(points.target, static_cast<GLuint>(i), 0);
                points.cache[i] = 0;
            }
        }
    }
    gl.glDeleteBuffers(1, &buffer);
    buffer = static_cast<GLuint>(-1);
}
