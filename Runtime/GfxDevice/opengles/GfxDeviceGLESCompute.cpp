// The OpenGL device's compute: programs and their uniforms, constant
// buffers, compute buffers with their counters, the resources of a dispatch,
// dispatches, the random-write targets of draws and the memory barriers
// that order GPU writes before later reads (ComputeGLES.h).

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

using namespace gles;

namespace
{
// These constants spell out enum values fixed by the OpenGL standard, so they must match the
// registry exactly and are not free to be renumbered.
constexpr GLenum kGLTextureBuffer = 0x8C2A;
constexpr GLenum kGLWriteOnly = 0x88B9;
constexpr GLenum kGLComputeWorkGroupSize = 0x8267;
constexpr GLenum kGLMaxShaderStorageBlockSize = 0x90DE;
constexpr GLenum kGLMaxImageUnits = 0x8F38;
// Usage kinds of DataBufferGLES: uniform buffers, compute buffers, others.
constexpr int32_t kUsageUniform = 8;
constexpr int32_t kUsageCompute = 9;
constexpr int32_t kUsageOther = 10;
// The GL format table's entry for buffer texture views.
constexpr int32_t kBufferViewFormat = 24;
// Bindings from here up are texture views of the buffer.
constexpr int32_t kTextureViewBinding = 0x40000000;
// Label kind 0: buffers.
constexpr int32_t kLabelBuffer = 0;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// Gates the creation paths. Without compute support no compute program, constant buffer or compute
// buffer record is made, so the later lookups by id or handle find nothing and return early.
bool HasCompute()
{
    return GetGraphicsCaps().supportsComputeShaders;
}

BufferManagerGLES& Buffers()
{
    return BufferManagerGLES::Get();
}
} // namespace

// --- Barriers ---

GLbitfield GetBarrierBitGLES(BarrierKindGLES kind)
{
    // Indexed by kind, so the order here must follow the BarrierKindGLES enum. The bits are not a
    // plain shift of the index, because GL leaves 0x10 unassigned: kind 4 gives 0x20, not 1 << 4.
    static const GLbitfield kBits[kBarrierKindCount] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                                        0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    // An unknown kind gives 0, which adds nothing to a mask or to the pending bits.
    return kind >= 0 && kind < kBarrierKindCount ? kBits[kind] : 0;
}

// Asks for a barrier without issuing it; the bit waits in m_Pending until FlushPendingBarriers
// runs just before a draw or dispatch. Several resources asking for the same kind thus share one
// glMemoryBarrier call. The kind indexes m_Last unchecked, so it must be a real kind.
void MemoryBarriersGLES::RequireBarrier(uint64_t stamp, BarrierKindGLES kind)
{
    // m_Last holds the counter value at which this kind was last issued. A write stamped 7 needs a
    // barrier if the last one was at 5, and none if it was at 7 or later.
    if (stamp > m_Last[kind])
        m_Pending |= GetBarrierBitGLES(kind);
}

// The immediate form, for work that GL carries out at once, such as an upload, a copy or a
// mapping. Such work does not pass through FlushPendingBarriers, so a merely pending barrier would
// come too late for it.
void MemoryBarriersGLES::IssueBarrierNow(ApiGLES& api, uint64_t stamp, BarrierKindGLES kind)
{
    if (stamp <= m_Last[kind])
        return;
    const GLbitfield bit = GetBarrierBitGLES(kind);
    if (api.gl.glMemoryBarrier != nullptr)
        api.gl.glMemoryBarrier(bit);
    // Recorded at the current counter, which then moves on, so a write stamped with the advanced
    // counter compares as newer than this barrier. Without the increment, that write would look
    // already covered.
    m_Last[kind] = m_Counter;
    ++m_Counter;
    // This kind has just been issued, so the next flush need not repeat it. Other pending kinds
    // are left alone.
    m_Pending &= ~bit;
}

// Must run after all resources of the operation are bound, since binding is what raises the
// pending bits, and immediately before the draw or dispatch itself.
void MemoryBarriersGLES::FlushPendingBarriers(ApiGLES& api)
{
    // Only kinds the coming operation can depend on are issued. The rest stay pending for a later
    // flush whose mask includes them.
    const GLbitfield bits = m_Pending & m_Mask;
    if (bits != 0 && api.gl.glMemoryBarrier != nullptr)
        api.gl.glMemoryBarrier(bits);
    // Each issued kind is recorded at the same counter value, so writes stamped up to now ask for
    // no second barrier of that kind.
    for (int32_t k = 0; k < kBarrierKindCount; ++k)
        if ((bits & GetBarrierBitGLES(static_cast<BarrierKindGLES>(k))) != 0)
            m_Last[k] = m_Counter;
    m_Pending &= ~bits;
    // Every draw and dispatch starts a new period: what the next operation
    // writes is stamped after the barriers issued for this one.
    ++m_Counter;
    // The mask falls back to the one for draws after each flush. A dispatch therefore has to call
    // SetMask before every flush of its own.
    m_Mask = kBarrierMaskDraw;
}

void MemoryBarriersGLES::Reset()
{
    *this = MemoryBarriersGLES();
}

// --- Uniforms ---

bool SetComputeUniformGL(ApiGLES& api, GLuint program, const ComputeUniformGLES& uniform, size_t bytes,
                         const void* data)
{
    // One row means a scalar or vector with 1 to 4 columns; more rows mean a matrix. A matrix
    // needs at least 2 columns because the setter table below is indexed by columns - 2.
    const bool matrix = uniform.rows > 1;
    if (uniform.rows < 1 || uniform.rows > 4 || uniform.columns < 1 || uniform.columns > 4 ||
        (matrix && uniform.columns < 2) || uniform.arraySize < 1 || uniform.arraySize > kMaxShaderPropertyArraySize)
    {
        ORVEX_ERROR("ComputeShader: uniform at location %i has an unsupported shape (%i x %i, array of %i)",
                    uniform.location, uniform.rows, uniform.columns, uniform.arraySize);
        return false;
    }
    // Data is counted in 4-byte elements, the size of a GL float, int or uint. An array of three
    // 4-component vectors expects 1 * 4 * 3 = 12 elements, or 48 bytes. With 64 bytes there are 16
    // elements: a warning, and the first 12 are used. With 32 bytes there are 8, and the call is
    // refused.
    const int64_t elements = static_cast<int64_t>(bytes / 4);
    const int64_t expected = int64_t(uniform.rows) * uniform.columns * uniform.arraySize;
    if (elements > expected)
        ORVEX_WARNING("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess "
                      "data is being discarded.",
                      static_cast<int32_t>(std::min<int64_t>(elements, INT_MAX)), static_cast<int32_t>(expected));
    else if (elements < expected)
    {
        ORVEX_ERROR("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                    "uniform.",
                    static_cast<int32_t>(elements), static_cast<int32_t>(expected));
        // Too little data has to stop here, because GL reads the full count from the pointer and
        // would run past the end of the caller's block.
        return false;
    }
    const GLsizei count = uniform.arraySize;
    const GLint location = uniform.location;
    const GLFunctions& gl = api.gl;
    if (uniform.baseType == 0 && matrix)
    {
        using MatrixSetter = void (*)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
        // [columns - 2][rows - 2]
        const MatrixSetter setters[3][3] = {
            {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
            {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
            {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
        // GL names its matrices columns by rows, so a uniform with 3 rows and 4 columns takes
        // setters[2][1], which is glProgramUniformMatrix4x3fv. GL_FALSE below means the data is
        // already laid out column by column.
        const MatrixSetter set = setters[uniform.columns - 2][uniform.rows - 2];
        if (set != nullptr)
            set(program, location, count, GL_FALSE, static_cast<const GLfloat*>(data));
        // A null entry point means the context does not offer the call. The uniform is then left
        // unchanged and the caller gets false.
        return set != nullptr;
    }
    if (matrix)
    {
        ORVEX_ERROR("ComputeShader: uniform at location %i is an integer matrix", location);
        return false;
    }
    // Vector setters are indexed by component count less one, so a 3-component vector takes entry
    // 2. The glProgramUniform calls name the program directly, so it need not be the current one.
    const int32_t c = uniform.columns - 1;
    if (uniform.baseType == 0)
    {
        using Setter = void (*)(GLuint, GLint, GLsizei, const GLfloat*);
        const Setter setters[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv,
                                   gl.glProgramUniform4fv};
        if (setters[c] != nullptr)
            setters[c](program, location, count, static_cast<const GLfloat*>(data));
        return setters[c] != nullptr;
    }
    // Base type 0 is float and 1 is signed int; any other value falls through to the unsigned
    // setters at the end.
    if (uniform.baseType == 1)
    {
        using Setter = void (*)(GLuint, GLint, GLsizei, const GLint*);
        const Setter setters[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv, gl.glProgramUniform3iv,
                                   gl.glProgramUniform4iv};
        if (setters[c] != nullptr)
            setters[c](program, location, count, static_cast<const GLint*>(data));
        return setters[c] != nullptr;
    }
    using Setter = void (*)(GLuint, GLint, GLsizei, const GLuint*);
    const Setter setters[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv, gl.glProgramUniform3uiv,
                               gl.glProgramUniform4uiv};
    if (setters[c] != nullptr)
        setters[c](program, location, count, static_cast<const GLuint*>(data));
    return setters[c] != nullptr;
}

// --- Programs ---

void GfxDeviceGLES::BindProgramGLES(GLuint program, bool tessellation, int32_t patchVertices, uint32_t clipDistanceMask)
{
    m_Api.UseProgram(program, tessellation);
    // The patch size is context state and matters only to programs with tessellation stages, so
    // other programs leave it as it was. Compute dispatches pass false and zeros here.
    if (tessellation && Caps().hasTessellationShader && m_Api.gl.glPatchParameteri != nullptr)
        m_Api.gl.glPatchParameteri(GL_PATCH_VERTICES, patchVertices);
    if (Caps().hasClipCullDistance)
        for (uint32_t i = 0; i < 8; ++i)
        {
            if ((clipDistanceMask >> i & 1u) != 0)
                m_Api.gl.glEnable(GL_CLIP_DISTANCE0 + i);
        }
}

// Builds the GL program from the source kept in the handle, then reads back its layout. It serves
// both first creation and rebuilding after a lost context, so it relies only on handle.source and
// overwrites the other results.
bool GfxDeviceGLES::LinkComputeProgram(ComputeProgramGLES& handle)
{
    GLint shader = static_cast<GLint>(m_Api.CreateShader(5, handle.source.c_str()));
    if (!m_Api.CheckShader(shader))
        return false;
    GLint program = static_cast<GLint>(m_Api.CreateComputeProgram(static_cast<GLuint>(shader)));
    // A linked program keeps its own executable, so the shader object is no longer needed.
    // Deleting it before the link check covers both the success and the failure path.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ORVEX_ERROR("ERROR: Unable to link compute shader!");
        m_Api.DeleteProgram(program);
        return false;
    }
    // Stored only after a successful link. On failure the handle keeps the value it had, which is
    // why RecreateComputeResources sets it to 0 before calling here.
    handle.program = static_cast<GLuint>(program);
    // The reflection: the thread-group size and what GL reports the kernel
    // reads (ReadProgramParamLayoutGL checks its bindings and sizes).
    GLint groupSize[3] = {1, 1, 1};
    // The sizes start at 1, so an axis GL does not fill in still counts as one thread.
    m_Api.gl.glGetProgramiv(handle.program, kGLComputeWorkGroupSize, groupSize);
    std::copy(groupSize, groupSize + 3, handle.threadGroupSize);
    // Starts from an empty layout, so a relink does not add to entries read from the program's
    // previous GL object.
    handle.layout = GpuProgramParamLayout();
    // The layout is read with the new program current, then the former one is put back, so
    // creating a kernel does not change which program later calls see as current.
    const GLuint previous = m_Api.CurrentProgram();
    m_Api.UseProgram(handle.program, false);
    ReadProgramParamLayoutGL(m_Api, handle.program, handle.layout, nullptr, "compute kernel");
    m_Api.UseProgram(previous, false);
    return true;
}

// Returns the record's address as an opaque handle, or 0 on any failure. The record belongs to the
// device side and lives until DestroyComputeProgram.
intptr_t GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    if (!HasCompute() || code == nullptr || size == 0)
        return 0;
    ComputeProgramGLES* handle = ORVEX_NEW(ComputeProgramGLES, kMemGfxDevice);
    // The kernel's GLSL is game data: taken with its stated length.
    handle->source.assign(reinterpret_cast<const char*>(code), strnlen(reinterpret_cast<const char*>(code), size));
    if (!LinkComputeProgram(*handle))
    {
        ORVEX_DELETE(handle, kMemGfxDevice);
        return 0;
    }
    // Membership in this set is what lets RecreateComputeResources find the program again. A
    // program that failed to link is deleted above and does not enter it.
    m_Compute.programs.insert(handle);
    return reinterpret_cast<intptr_t>(handle);
}

// Takes the handle by reference and sets it to 0, so a second call with the same variable does
// nothing. Other copies of the handle dangle after this.
void GfxDeviceGLES::DestroyComputeProgram(intptr_t& program)
{
    ComputeProgramGLES* handle = reinterpret_cast<ComputeProgramGLES*>(program);
    if (handle == nullptr)
        return;
    GLint name = static_cast<GLint>(handle->program);
    // GL puts off deleting a program that is still current, so it is unbound first. This also
    // keeps the tracked current program from naming a deleted object.
    if (name != 0 && m_Api.CurrentProgram() == handle->program)
        m_Api.UseProgram(0, false);
    if (name != 0)
        m_Api.DeleteProgram(name);
    m_Compute.programs.erase(handle);
    ORVEX_DELETE(handle, kMemGfxDevice);
    program = 0;
}

// Walks the reflected values and sets the first one that has this name and a location. Returns
// false if the kernel has no such uniform or the data does not fit it.
bool GfxDeviceGLES::SetComputeUniformByName(ComputeProgramGLES& program, int32_t name, size_t size, const void* data)
{
    for (const ValueParameter& value : program.layout.values.values)
    {
        // A negative index is no usable location, so the search goes on to the next entry.
        if (value.name != name || value.index < 0)
            continue;
        ComputeUniformGLES uniform;
        uniform.location = value.index;
        // A value that is not an array may carry an array size of 0. It is raised to 1 because
        // SetComputeUniformGL rejects anything lower.
        uniform.arraySize = std::max(value.arraySize, 1);
        if (value.IsMatrix())
        {
            uniform.baseType = 0;
            uniform.rows = value.rows;
            uniform.columns = value.columns;
        }
        else
        {
            // For vectors the base type comes from the reflected entry's extra field; matrices are
            // always treated as float, the only kind of matrix setter used here.
            uniform.baseType = value.extra;
            uniform.rows = 1;
            uniform.columns = value.columns;
        }
        return SetComputeUniformGL(m_Api, program.program, uniform, size, data);
    }
    return false;
}

void GfxDeviceGLES::SetComputeUniform(intptr_t program, int32_t name, size_t size, const void* data)
{
    // A missing uniform is silently ignored, since the result is dropped. A mismatch in size or
    // shape has already been logged further down.
    ComputeProgramGLES* handle = reinterpret_cast<ComputeProgramGLES*>(program);
    if (handle != nullptr && data != nullptr)
        SetComputeUniformByName(*handle, name, size, data);
}

// --- Constant buffers ---

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, void* out)
{
    void** ids = static_cast<void**>(out);
    for (int32_t i = 0; ids != nullptr && i < count; ++i)
    {
        // Cleared before anything can fail, so the caller does not read an old value from a
        // skipped entry.
        ids[i] = nullptr;
        if (!HasCompute() || sizes == nullptr)
            continue;
        ComputeBufferID id = 0;
        CreateComputeBufferID(id);
        // Sizes below 16 bytes are raised to 16: a request for 4 gives a 16-byte buffer, and one
        // for 64 stays at 64.
        DataBufferGLES* buffer = Buffers().AcquireBuffer(std::max<uint32_t>(sizes[i], 16u), kUsageUniform, false);
        if (buffer == nullptr)
            continue;
        m_Compute.constantBuffers[id] = buffer;
        // A CPU copy of the contents, zero at first. After a lost context the GL storage is
        // refilled from it, which is why each upload must also update it.
        m_Compute.constantBytes[id].assign(std::max<uint32_t>(sizes[i], 16u), 0);
        ids[i] = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, void* buffers)
{
    void** ids = static_cast<void**>(buffers);
    for (int32_t i = 0; ids != nullptr && i < count; ++i)
    {
        const ComputeBufferID id = static_cast<ComputeBufferID>(reinterpret_cast<intptr_t>(ids[i]));
        if (id == 0)
            continue;
        // Constant buffers live in a map of their own, apart from the compute buffers, so
        // ComputeBuffer does not find these ids.
        auto found = m_Compute.constantBuffers.find(id);
        if (found != m_Compute.constantBuffers.end())
        {
            Buffers().ReleaseBuffer(found->second);
            m_Compute.constantBuffers.erase(found);
            // The CPU copy goes together with the buffer; the two maps are kept in step by id.
            m_Compute.constantBytes.erase(id);
        }
        ids[i] = nullptr;
    }
}

// Uploads the dirty buffers and binds each one that has a bind point, dirty or not. A clean buffer
// is still bound because another kernel may have used the same binding since.
void GfxDeviceGLES::UpdateComputeConstantBuffers(const ComputeConstantBufferUpdate& update)
{
    for (int32_t i = 0; i < update.count && update.buffers != nullptr; ++i)
    {
        // A negative bind point means the kernel does not use this buffer. It is skipped whole, so
        // its new data is not uploaded either.
        if (update.bindPoints == nullptr || update.bindPoints[i] < 0)
            continue;
        const ComputeBufferID id = static_cast<ComputeBufferID>(reinterpret_cast<intptr_t>(update.buffers[i]));
        auto found = m_Compute.constantBuffers.find(id);
        if (found == m_Compute.constantBuffers.end())
            continue;
        // A reference to the map's own entry, so assigning to it when the buffer is renamed
        // changes what later updates find.
        DataBufferGLES*& buffer = found->second;
        // The remainder keeps the shift below 32, so buffer 33 is governed by bit 1 of the mask.
        if ((update.dirtyMask >> (static_cast<uint32_t>(i) % 32u) & 1u) != 0 && update.sizes != nullptr &&
            update.offsets != nullptr && update.data != nullptr)
        {
            const uint64_t size = update.sizes[i];
            const uint64_t offset = update.offsets[i];
            // The block must lie within the shared data: with 256 bytes given, 64 bytes at 192 fit
            // and 64 at 208 do not. A failing buffer is neither uploaded nor bound.
            if (offset + size > update.dataSize)
            {
                ORVEX_ERROR("OpenGL: compute constant buffer %i: %llu bytes at %llu lie outside the %llu bytes given",
                            id, static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset),
                            static_cast<unsigned long long>(update.dataSize));
                continue;
            }
            // A buffer the GPU may still read is renamed.
            if (buffer->IsInFlight() || buffer->GetSize() < size)
            {
                DataBufferGLES* renamed = Buffers().AcquireBuffer(std::max<uint64_t>(size, 16u), kUsageUniform, false);
                // The old buffer is released only once a new one is in hand, so a failed
                // acquisition leaves the entry valid.
                if (renamed == nullptr)
                    continue;
                Buffers().ReleaseBuffer(buffer);
                buffer = renamed;
            }
            buffer->Upload(0, size, update.data + offset);
            std::vector<uint8_t>& bytes = m_Compute.constantBytes[id];
            bytes.assign(update.data + offset, update.data + offset + size);
        }
        // Bound after the upload, because renaming may have put a different GL buffer behind the
        // same id.
        m_Api.BindUniformBuffer(static_cast<GLuint>(update.bindPoints[i]), buffer->GetBuffer());
        buffer->RecordRender();
    }
}

// --- Compute buffers ---

ComputeBufferGLES* GfxDeviceGLES::ComputeBuffer(ComputeBufferID id)
{
    auto found = m_Compute.buffers.find(id);
    return found != m_Compute.buffers.end() ? found->second : nullptr;
}

const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_Compute.buffers.find(id);
    return found != m_Compute.buffers.end() ? found->second : nullptr;
}

// Makes the record behind an id that the caller has already obtained. On failure no record exists,
// and later calls with the id do nothing.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || id == 0)
        return;
    // Worked out in 64 bits so that large requests can be compared before they are narrowed: 1024
    // elements of 16 bytes give 16384.
    const uint64_t size = static_cast<uint64_t>(count) * stride;
    const GLint maxBlock = m_Api.GetInteger(kGLMaxShaderStorageBlockSize);
    // The test for a zero stride has to come before the division by it. A limit of 0 or less from
    // GL is taken as unknown, leaving the 32-bit size as the only cap.
    if (count == 0 || stride == 0 || count > UINT32_MAX || stride > UINT32_MAX || size / stride != count ||
        size > UINT32_MAX || (maxBlock > 0 && size > static_cast<uint64_t>(maxBlock)))
    {
        ORVEX_ERROR("OpenGL: compute buffer %i of %llu elements of %llu bytes cannot be made (at most %d bytes)", id,
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(stride), maxBlock);
        return;
    }
    // Reusing an id first takes down the old record, including its texture view, its counter slot
    // and any random-write target that names it.
    if (ComputeBuffer(id) != nullptr)
        DestroyComputeBuffer(id);
    DataBufferGLES* data = Buffers().AcquireBuffer(size, kUsageCompute, true);
    if (data == nullptr)
        return;
    ComputeBufferGLES* record = ORVEX_NEW_ALIGNED(ComputeBufferGLES, kMemGfxDevice, 16);
    record->buffer = data;
    record->count = static_cast<uint32_t>(count);
    record->stride = static_cast<uint32_t>(stride);
    record->flags = flags;
    // Append and counter buffers own a separate 4-byte buffer for their count. It holds the value
    // while the counter has no slot in the shared buffer. If it cannot be acquired it stays null,
    // and the counter functions skip the record.
    if ((flags & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
        record->counterBuffer = Buffers().AcquireBuffer(4, kUsageCompute, true);
    m_Compute.buffers[id] = record;
}

// Unhooks the id from everything that refers to it before the storage goes. Pointers to the record
// are invalid afterwards, so callers must hold ids rather than records.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    ComputeBufferGLES* record = ComputeBuffer(id);
    if (record == nullptr)
        return;
    DropTextureView(*record);
    // Clearing the entry keeps a later draw from trying to bind a buffer that is gone. The highest
    // index may then point at an empty entry, which binding skips.
    for (int32_t i = 0; i < RandomWriteTargetsGLES::kCount; ++i)
        if (m_Compute.randomWrite.buffers[i] == id)
            m_Compute.randomWrite.buffers[i] = 0;
    // The slot is freed only if this buffer still occupies it; another buffer may have taken it
    // over.
    if (record->counterSlot >= 0 && m_Compute.counters.slots[record->counterSlot] == id)
        m_Compute.counters.slots[record->counterSlot] = 0;
    if (record->buffer != nullptr)
        Buffers().ReleaseBuffer(record->buffer);
    if (record->counterBuffer != nullptr)
        Buffers().ReleaseBuffer(record->counterBuffer);
    m_Compute.buffers.erase(id);
    ORVEX_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    ComputeBufferGLES* record = ComputeBuffer(id);
    if (record == nullptr || record->buffer == nullptr || data == nullptr || size == 0)
        return;
    const uint64_t total = uint64_t(record->count) * record->stride;
    // Written as a subtraction so that a huge offset cannot wrap the sum. With 64 bytes in total
    // and an offset of 48, a size of 16 passes and 17 is refused.
    if (offset > total || size > total - offset)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i: %llu bytes at %llu do not fit its %llu bytes", id,
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(total));
        return;
    }
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    // A whole rewrite of a buffer the GPU may still read takes a fresh one.
    if (offset == 0 && size == total && record->buffer->IsInFlight())
    {
        DataBufferGLES* renamed = Buffers().AcquireBuffer(total, kUsageCompute, false);
        if (renamed != nullptr)
        {
            Buffers().ReleaseBuffer(record->buffer);
            record->buffer = renamed;
            // The texture view was attached to the former GL buffer and would go on reading it.
            // Dropping it makes the next texture binding create one for the new storage.
            DropTextureView(*record);
        }
    }
    else
        barriers.IssueBarrierNow(m_Api, record->writeStamp, kBarrierBufferUpdate);
    record->buffer->Upload(offset, size, data);
    // The upload counts as a write too, so the barriers that later uses ask for take it into
    // account.
    record->writeStamp = barriers.Counter();
    barriers.RequireBarrier(record->writeStamp, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    ComputeBufferGLES* record = ComputeBuffer(id);
    if (record == nullptr || record->buffer == nullptr || out == nullptr || size == 0)
        return;
    const uint64_t total = uint64_t(record->count) * record->stride;
    if (offset > total || size > total - offset)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i: %llu bytes at %llu cannot be read from its %llu bytes", id,
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(total));
        return;
    }
    // Shader writes become visible to the mapping only after this barrier, so it has to come
    // before Map.
    m_Compute.barriers.IssueBarrierNow(m_Api, record->writeStamp, kBarrierBufferUpdate);
    const void* mapped = record->buffer->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i could not be mapped for reading", id);
        return;
    }
    // Copied out before Unmap, since the mapped pointer is invalid from then on. The pointer
    // already starts at offset, so nothing is added to it here.
    std::memcpy(out, mapped, size);
    record->buffer->Unmap();
}

// Writes the value to the buffer's own counter storage and, when the counter currently sits in the
// shared buffer, to that slot as well. The slot is the live copy then, and would otherwise go on
// with the old count.
void GfxDeviceGLES::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    ComputeBufferGLES* record = ComputeBuffer(id);
    if (record == nullptr || record->counterBuffer == nullptr)
        return;
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    barriers.IssueBarrierNow(m_Api, record->counterStamp, kBarrierBufferUpdate);
    record->counterBuffer->Upload(0, 4, &value);
    // The occupant is compared as well as the index, so a slot held by another buffer is not
    // overwritten. Slot 3 lies at byte 12.
    if (record->counterSlot >= 0 && m_Compute.counters.buffer != nullptr &&
        m_Compute.counters.slots[record->counterSlot] == id)
        m_Compute.counters.buffer->Upload(uint64_t(record->counterSlot) * 4, 4, &value);
}

// Copies the 4-byte count on the GPU, without reading it back. A source that has not yet been
// bound with a counter has no counter binding, and the call then does nothing.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferGLES* from = ComputeBuffer(source);
    ComputeBufferGLES* to = ComputeBuffer(destination);
    if (from == nullptr || to == nullptr || from->counterBuffer == nullptr || from->counterBinding < 0 ||
        m_Compute.counters.buffer == nullptr || to->buffer == nullptr)
        return;
    // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round to a small
    // one.
    if (uint64_t(offset) + 4 > uint64_t(to->count) * to->stride)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i: a count at byte %u lies outside it", destination, offset);
        return;
    }
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    // The copy runs at once, so earlier writes to the source, its counter and the destination are
    // all ordered before it instead of being left pending.
    barriers.IssueBarrierNow(m_Api, from->writeStamp, kBarrierBufferUpdate);
    barriers.IssueBarrierNow(m_Api, std::max(from->writeStamp, from->counterStamp), kBarrierAtomicCounter);
    barriers.IssueBarrierNow(m_Api, to->writeStamp, kBarrierBufferUpdate);
    // The count lives in the shared buffer while the source holds a slot there, and in its own
    // counter buffer otherwise. Reading the wrong one would give an outdated count.
    const bool inSlot = from->counterSlot >= 0 && m_Compute.counters.slots[from->counterSlot] == source;
    if (inSlot)
        to->buffer->CopyFrom(*m_Compute.counters.buffer, uint64_t(from->counterSlot) * 4, offset, 4);
    else
        to->buffer->CopyFrom(*from->counterBuffer, 0, offset, 4);
    to->writeStamp = barriers.Counter();
    barriers.RequireBarrier(to->writeStamp, kBarrierBufferUpdate);
}

void* GfxDeviceGLES::GetNativeComputeBufferPtr(ComputeBufferID id)
{
    const ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || record->buffer == nullptr)
        return nullptr;
    // This is the GL buffer name cast to a pointer, not an address to read from. It can change
    // when SetComputeBufferData replaces the storage.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(record->buffer->GetBuffer()));
}

void GfxDeviceGLES::SetComputeBufferName(ComputeBufferID id, const char* name)
{
    const ComputeBufferGLES* record = FindComputeBuffer(id);
    // The length of -1 tells GL that the name is zero-terminated. The label belongs to the GL
    // buffer held at this moment, not to the id.
    if (record != nullptr && record->buffer != nullptr && name != nullptr)
        m_Api.ObjectLabel(kLabelBuffer, record->buffer->GetBuffer(), -1, name);
}

// --- Binding ---

bool GfxDeviceGLES::TextureViewOf(ComputeBufferID owner, ComputeBufferGLES& buffer)
{
    if (buffer.textureView != 0)
        return true;
    if (!Caps().hasTextureBuffer || m_Api.gl.glTexBuffer == nullptr)
        return false;
    TextureID id = 0;
    CreateTextureID(id);
    TextureGLES* view = ORVEX_NEW(TextureGLES, kMemGfxDevice);
    view->target = kGLTextureBuffer;
    view->dimension = 0;
    view->imageFormat = m_Api.Translate().GetFormatRecord(kBufferViewFormat).internalFormat;
    view->texture = m_Api.GenTexture();
    m_Api.TexBuffer(view->texture, kBufferViewFormat, buffer.buffer->GetBuffer());
    m_Textures.Update(id, view);
    buffer.textureView = id;
    // Maps the view back to its buffer, so TextureWriteStamp can find writes made through the
    // buffer rather than through the texture.
    m_Compute.bufferViews[id] = owner;
    return true;
}

// Must run whenever the record's GL buffer is replaced or released, because the view refers to
// that particular GL object.
void GfxDeviceGLES::DropTextureView(ComputeBufferGLES& buffer)
{
    if (buffer.textureView == 0)
        return;
    m_Compute.bufferViews.erase(buffer.textureView);
    DeleteTexture(buffer.textureView);
    buffer.textureView = 0;
}

uint64_t GfxDeviceGLES::TextureWriteStamp(TextureID id, const TextureGLES& texture) const
{
    // A compute buffer's texture view is written through its buffer.
    uint64_t stamp = texture.writeStamp;
    if (texture.target == kGLTextureBuffer)
    {
        auto view = m_Compute.bufferViews.find(id);
        const ComputeBufferGLES* buffer = view != m_Compute.bufferViews.end() ? FindComputeBuffer(view->second) : nullptr;
        // The later of the two writes counts: with 4 on the view and 9 on the buffer the result is
        // 9, and a barrier issued at 6 does not cover it.
        if (buffer != nullptr)
            stamp = std::max(stamp, buffer->writeStamp);
    }
    return stamp;
}

uint64_t GfxDeviceGLES::SurfaceWriteStamp(RenderSurfaceHandle surface)
{
    const TextureGLES* texture =
        surface != nullptr && surface->textureId != 0 ? FindTextureGLES(m_Textures, surface->textureId) : nullptr;
    // A surface without a known texture gives 0, the lowest stamp, for which no barrier is asked.
    return texture != nullptr ? TextureWriteStamp(surface->textureId, *texture) : 0;
}

// Binds a texture for shader writes at an image unit. Nothing is bound if the texture is unknown
// or the unit is beyond the device's limit.
void GfxDeviceGLES::BindImageGLES(TextureID id, GLuint unit)
{
    TextureGLES* texture = FindTextureGLES(m_Textures, id);
    if (texture == nullptr || texture->texture == 0 || m_Api.gl.glBindImageTexture == nullptr)
        return;
    const GLint units = m_Api.GetInteger(kGLMaxImageUnits);
    if (units > 0 && unit >= static_cast<GLuint>(units))
    {
        ORVEX_ERROR("OpenGL: image unit %u is past the %d units of this device", unit, units);
        return;
    }
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    // The barrier is judged by the previous write, so this has to come before the stamp is
    // replaced on the next line. The new stamp stands for the writes of the operation about to
    // run.
    barriers.RequireBarrier(texture->writeStamp, kBarrierShaderImageAccess);
    texture->writeStamp = barriers.NextWriteStamp();
    GLenum format = texture->imageFormat;
    // Textures without a stored image format get one from their texture format, since
    // glBindImageTexture needs a sized internal format.
    if (format == 0)
        format = m_Api.Translate().GetFormatRecordForTextureFormat(texture->format, false).internalFormat;
    // Mip level 0 is bound with all its layers, so the kernel can address any slice of an array,
    // cube or 3D texture. Access is write-only.
    m_Api.gl.glBindImageTexture(unit, texture->texture, 0, GL_TRUE, 0, kGLWriteOnly, format);
}

// Binds the buffer itself, asks for the barriers its earlier writes call for, and then places its
// counter in the shared counter buffer if the kernel uses one. With write set, the buffer is
// stamped as changed by the coming operation.
void GfxDeviceGLES::BindComputeBufferGLES(ComputeBufferID id, int32_t binding, int32_t counterBinding,
                                          int32_t counterOffset, bool markUsed, bool write)
{
    ComputeBufferGLES* record = ComputeBuffer(id);
    if (record == nullptr || record->buffer == nullptr)
        return;
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    const GLCaps& caps = Caps();
    // INT_MAX means that the buffer has no binding of its own. It must be ruled out first, because
    // as a bit pattern it would pass for a texture view below.
    if (binding != INT_MAX)
    {
        const uint32_t word = static_cast<uint32_t>(binding);
        // The number itself selects the kind of binding. Values below 0x40000000 are storage
        // bindings; 0x40000002 is an image at unit 2; 0x80000003, negative as an int, is a sampled
        // texture at unit 3.
        if (binding >= 0 && binding < kTextureViewBinding)
        {
            if (binding < caps.maxShaderStorageBufferBindings)
                m_Api.BindStorageBuffer(static_cast<GLuint>(binding), record->buffer->GetBuffer());
            else
                ORVEX_ERROR("OpenGL: compute buffer %i: storage binding %d is past the %d of this device", id, binding,
                            caps.maxShaderStorageBufferBindings);
        }
        else if (TextureViewOf(id, *record))
        {
            if ((word & 0x80000000u) != 0)
            {
                const GLuint unit = word & 0xFFFFu;
                TextureGLES* view = FindTextureGLES(m_Textures, record->textureView);
                if (view != nullptr && unit < static_cast<GLuint>(ApiGLES::kMaxTextureUnits))
                {
                    barriers.RequireBarrier(record->writeStamp, kBarrierTextureFetch);
                    m_Api.BindTextureOnUnit(unit, view->texture, view->target);
                }
            }
            else
                BindImageGLES(record->textureView, word & 0x3FFFFFFFu);
        }
    }
    if (markUsed)
        record->buffer->RecordRender();
    // Asked for before the write stamp changes below, so it reflects earlier operations rather
    // than the one being set up.
    barriers.RequireBarrier(record->writeStamp, kBarrierShaderStorage);
    // A buffer that can hold indirect arguments may be read by the command processor next, which
    // takes a barrier kind of its own.
    if ((record->flags & kComputeBufferIndirectArguments) != 0)
        barriers.RequireBarrier(record->writeStamp, kBarrierCommand);
    if (write)
    {
        record->writeStamp = barriers.NextWriteStamp();
        record->buffer->RecordWrite();
    }
    // From here on only the counter is handled. Buffers without one, or kernels that do not use
    // it, are done.
    if (counterBinding < 0 || counterOffset < 0 || record->counterBuffer == nullptr)
        return;
    // Counter offsets are in bytes and each counter takes 4, so offset 8 is slot 2.
    const int32_t slot = counterOffset / 4;
    if (slot >= SharedCounterBufferGLES::kSlotCount || counterBinding >= caps.maxAtomicCounterBufferBindings)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i: counter binding %d at offset %d is out of range", id, counterBinding,
                    counterOffset);
        return;
    }
    SharedCounterBufferGLES& shared = m_Compute.counters;
    // The shared buffer is made on the first counter binding and then kept until
    // ReleaseComputeResources.
    if (shared.buffer == nullptr)
    {
        shared.buffer = Buffers().AcquireBuffer(SharedCounterBufferGLES::kSlotCount * 4, kUsageOther, true);
        if (shared.buffer == nullptr)
            return;
    }
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    const ComputeBufferID occupant = shared.slots[slot];
    // An empty slot holds id 0, for which no record exists, so other stays null and nothing is
    // written back.
    ComputeBufferGLES* other = occupant != id ? ComputeBuffer(occupant) : nullptr;
    if (other != nullptr && other->counterSlot == slot)
    {
        // The slot's counter goes back to its own buffer.
        barriers.IssueBarrierNow(m_Api, other->counterStamp, kBarrierAtomicCounter);
        other->counterBuffer->CopyFrom(*shared.buffer, uint64_t(slot) * 4, 0, 4);
        other->counterSlot = -1;
        shared.slots[slot] = 0;
    }
    // The counter is already in place, so no copy is needed and the barrier can wait for the
    // flush. In the other case the value is copied now, so its barrier is issued now.
    if (occupant == id && record->counterSlot == slot)
        barriers.RequireBarrier(record->counterStamp, kBarrierAtomicCounter);
    else
    {
        barriers.IssueBarrierNow(m_Api, record->counterStamp, kBarrierAtomicCounter);
        const bool inOldSlot = record->counterSlot >= 0 && shared.slots[record->counterSlot] == id;
        // A counter moving between slots is copied straight from the old one, which holds the live
        // value. The two 4-byte ranges cannot overlap, since an unchanged slot was handled by the
        // branch above.
        if (inOldSlot)
            shared.buffer->CopyFrom(*shared.buffer, uint64_t(record->counterSlot) * 4, uint64_t(slot) * 4, 4);
        else
            shared.buffer->CopyFrom(*record->counterBuffer, 0, uint64_t(slot) * 4, 4);
        // The old slot is freed only after its value has been copied, so the buffer occupies one
        // slot at a time.
        if (inOldSlot)
            shared.slots[record->counterSlot] = 0;
    }
    // The operation it is bound for may change the counter.
    record->counterStamp = barriers.NextWriteStamp();
    record->counterSlot = slot;
    shared.slots[slot] = id;
    // The whole shared buffer is bound, and the shader finds its counter by offset. Kernels
    // therefore share one GL buffer for all their counters.
    m_Api.BindAtomicCounterBuffer(static_cast<GLuint>(counterBinding), shared.buffer->GetBuffer());
}

// Sets up the resources of the next dispatch. It only collects the barriers the bindings need; the
// dispatch call issues them, so this must run first.
void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceUpdate& update)
{
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    // Inputs are bound before outputs, so their barriers are judged by earlier writes and not by
    // the new stamps the outputs receive below.
    for (int32_t i = 0; update.textureIds != nullptr && i < update.textureCount; ++i)
    {
        TextureGLES* texture = FindTextureGLES(m_Textures, update.textureIds[i]);
        if (texture == nullptr || update.textureBindPoints == nullptr)
            continue;
        // Only the low 16 bits hold the texture unit. A unit beyond the tracked range is skipped.
        const uint32_t unit = static_cast<uint32_t>(update.textureBindPoints[i]) & 0xFFFFu;
        if (unit >= static_cast<uint32_t>(ApiGLES::kMaxTextureUnits))
            continue;
        barriers.RequireBarrier(texture->writeStamp, kBarrierTextureFetch);
        m_Api.BindTextureOnUnit(unit, texture->texture, texture->target);
    }
    for (int32_t i = 0; update.inBufferIds != nullptr && i < update.inBufferCount; ++i)
    {
        // Without a counter array the pair -1, -1 is passed, which makes BindComputeBufferGLES
        // leave out its counter part.
        const ComputeBufferCounter counter =
            update.inBufferCounters != nullptr ? update.inBufferCounters[i] : ComputeBufferCounter{-1, -1};
        BindComputeBufferGLES(update.inBufferIds[i], update.inBufferBindPoints[i], counter.bindpoint, counter.offset,
                              true, false);
    }
    for (int32_t i = 0; update.outBindPoints != nullptr && i < update.outCount; ++i)
    {
        const uint32_t binding = update.outBindPoints[i];
        // Outputs share one list, and this bit tells textures from buffers. With the bit removed,
        // the rest is the image unit.
        if ((binding & kComputeBindPointTextureBit) != 0)
        {
            const TextureID texture = update.outTextureIds != nullptr ? update.outTextureIds[i] : 0;
            if (texture != 0)
                BindImageGLES(texture, binding & ~kComputeBindPointTextureBit);
            continue;
        }
        const ComputeBufferCounter counter =
            update.outCounters != nullptr ? update.outCounters[i] : ComputeBufferCounter{-1, -1};
        if (update.outBufferIds != nullptr)
            BindComputeBufferGLES(update.outBufferIds[i], static_cast<int32_t>(binding), counter.bindpoint,
                                  counter.offset, false, true);
    }
}

// --- Dispatch ---

void GfxDeviceGLES::DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z)
{
    const ComputeProgramGLES* handle = reinterpret_cast<const ComputeProgramGLES*>(program);
    // A program that did not link again after a lost context dispatches nothing.
    if (handle == nullptr || handle->program == 0 || x <= 0 || y <= 0 || z <= 0)
        return;
    BindProgramGLES(handle->program, false, 0, 0);
    // The mask is set just before the flush, because each flush puts it back to the one for draws.
    // The flush comes last before the dispatch, when all bindings have asked for their barriers.
    m_Compute.barriers.SetMask(kBarrierMaskDispatch);
    m_Compute.barriers.FlushPendingBarriers(m_Api);
    m_Api.DispatchCompute(static_cast<GLuint>(x), static_cast<GLuint>(y), static_cast<GLuint>(z));
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset)
{
    const ComputeProgramGLES* handle = reinterpret_cast<const ComputeProgramGLES*>(program);
    ComputeBufferGLES* args = ComputeBuffer(arguments);
    if (handle == nullptr || handle->program == 0 || args == nullptr || args->buffer == nullptr)
        return;
    // The arguments are three 4-byte group counts, 12 bytes in all, and GL requires an offset that
    // is a multiple of 4. In a 16-byte buffer offset 4 ends exactly at 16 and is accepted, while 8
    // would end at 20 and is refused.
    if (uint64_t(offset) + 12 > uint64_t(args->count) * args->stride || offset % 4 != 0)
    {
        ORVEX_ERROR("OpenGL: compute buffer %i holds no dispatch arguments at byte %u", arguments, offset);
        return;
    }
    BindProgramGLES(handle->program, false, 0, 0);
    MemoryBarriersGLES& barriers = m_Compute.barriers;
    // The group counts may have been written by an earlier kernel, and the GPU reads them as a
    // command. The command bit is added to the mask below, or this barrier could stay pending past
    // the dispatch.
    barriers.RequireBarrier(args->writeStamp, kBarrierCommand);
    barriers.SetMask(kBarrierMaskDispatch | GetBarrierBitGLES(kBarrierCommand));
    barriers.FlushPendingBarriers(m_Api);
    m_Api.DispatchComputeIndirect(args->buffer->GetBuffer(), static_cast<GLintptr>(offset));
    args->buffer->RecordRender();
}

// --- Random-write targets ---

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID id)
{
    if (index < 0 || index >= RandomWriteTargetsGLES::kCount)
    {
        ORVEX_WARNING("Random write target index out of bounds");
        return;
    }
    RandomWriteTargetsGLES& targets = m_Compute.randomWrite;
    targets.textures[index] = id;
    // An index holds either a texture or a buffer, so setting one clears the other. Binding looks
    // at the texture first, and a leftover would hide the buffer.
    targets.buffers[index] = 0;
    targets.highest = std::max(targets.highest, index);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID id)
{
    if (index < 0 || index >= RandomWriteTargetsGLES::kCount)
    {
        ORVEX_WARNING("Random write target index out of bounds");
        return;
    }
    RandomWriteTargetsGLES& targets = m_Compute.randomWrite;
    targets.buffers[index] = id;
    targets.textures[index] = 0;
    // The highest index used so far, inclusive. It bounds the loops that bind and clear, and -1
    // stands for no targets.
    targets.highest = std::max(targets.highest, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    RandomWriteTargetsGLES& targets = m_Compute.randomWrite;
    // With no targets set, highest is -1 and the loop does not run.
    for (int32_t i = 0; i <= targets.highest; ++i)
    {
        targets.textures[i] = 0;
        targets.buffers[i] = 0;
    }
    targets.highest = -1;
}

// Binds the recorded targets for a draw and then issues its barriers. The flush runs even without
// targets, because the draw may read what an earlier dispatch wrote.
void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (!HasCompute())
        return;
    const RandomWriteTargetsGLES& targets = m_Compute.randomWrite;
    // Buffer targets are limited to the entries of the current program's layout, and without a
    // layout none is bound. Texture targets do not depend on it.
    const int32_t storageBindings = m_Layout != nullptr ? static_cast<int32_t>(m_Layout->buffers.size()) : 0;
    for (int32_t i = 0; i <= targets.highest; ++i)
    {
        if (targets.textures[i] != 0)
            BindImageGLES(targets.textures[i], static_cast<GLuint>(i));
        else if (targets.buffers[i] != 0 && i < storageBindings)
        {
            const BufferParameter& entry = m_Layout->buffers[static_cast<size_t>(i)];
            // The target index serves as the storage binding, while the layout entry supplies the
            // counter's binding and offset.
            BindComputeBufferGLES(targets.buffers[i], i, entry.value, entry.counterOffset, true, true);
        }
    }
    m_Compute.barriers.FlushPendingBarriers(m_Api);
}

namespace
{
// New GL storage for a buffer whose GL object went with a lost context:
// `bytes` at its start, zeros after.
void RenewStorage(DataBufferGLES& buffer, uint64_t size, const std::vector<uint8_t>* bytes)
{
    // With 16 saved bytes and a 64-byte buffer, the last 48 bytes are zero. Saved bytes beyond the
    // size are cut off.
    std::vector<uint8_t> contents(static_cast<size_t>(size), 0);
    if (bytes != nullptr)
        std::copy_n(bytes->begin(), std::min(bytes->size(), contents.size()), contents.begin());
    // The old GL name belongs to the lost context, so it is dropped without a delete before new
    // storage is made. In the new context the same number could name another object.
    buffer.ForgetGLBuffer();
    buffer.RecreateStorageWithData(size, contents.data());
}
} // namespace

// Rebuilds the GL objects after a lost context while ids, handles and records stay valid. Compute
// buffers and counters come back as zeros, since there is no CPU copy of them; constant buffers
// regain their last upload.
void GfxDeviceGLES::RecreateComputeResources()
{
    for (auto& entry : m_Compute.buffers)
    {
        ComputeBufferGLES& record = *entry.second;
        if (record.buffer != nullptr)
            RenewStorage(*record.buffer, record.buffer->GetSize(), nullptr);
        if (record.counterBuffer != nullptr)
            RenewStorage(*record.counterBuffer, record.counterBuffer->GetSize(), nullptr);
        // The counter the shared buffer held is gone with it.
        record.counterSlot = -1;
        // The view's texture object went with the context: forgotten, and
        // made again on its next binding.
        if (record.textureView != 0)
        {
            m_Compute.bufferViews.erase(record.textureView);
            // Zeroed before DeleteTexture, so the delete does not act on a GL name from the lost
            // context.
            if (TextureGLES* view = FindTextureGLES(m_Textures, record.textureView))
                view->texture = 0;
            DeleteTexture(record.textureView);
            record.textureView = 0;
        }
    }
    if (m_Compute.counters.buffer != nullptr)
        RenewStorage(*m_Compute.counters.buffer, m_Compute.counters.buffer->GetSize(), nullptr);
    // The slots are emptied to match the records, whose slots were reset above. Each counter is
    // copied in again when it is next bound.
    std::fill(std::begin(m_Compute.counters.slots), std::end(m_Compute.counters.slots), ComputeBufferID(0));
    for (auto& entry : m_Compute.constantBuffers)
    {
        auto bytes = m_Compute.constantBytes.find(entry.first);
        RenewStorage(*entry.second, entry.second->GetSize(),
                     bytes != m_Compute.constantBytes.end() ? &bytes->second : nullptr);
    }
    // The program GL had current went with the context.
    m_Api.UseProgram(0, false);
    for (ComputeProgramGLES* program : m_Compute.programs)
    {
        // Cleared first, so a failed link leaves 0, which the dispatch functions take as a reason
        // to do nothing. The handle itself stays valid for its owner.
        program->program = 0;
        if (!LinkComputeProgram(*program))
            ORVEX_ERROR("OpenGL: a compute program could not be made again after the context was lost");
    }
}

void GfxDeviceGLES::ReleaseComputeResources()
{
    // Destroying a buffer erases its map entry, which would invalidate a range loop over the same
    // map. Taking the first entry until none is left avoids that.
    while (!m_Compute.buffers.empty())
        DestroyComputeBuffer(m_Compute.buffers.begin()->first);
    for (auto& entry : m_Compute.constantBuffers)
        Buffers().ReleaseBuffer(entry.second);
    m_Compute.constantBuffers.clear();
    if (m_Compute.counters.buffer != nullptr)
        Buffers().ReleaseBuffer(m_Compute.counters.buffer);
    // The counters are reset after the buffers are destroyed, because DestroyComputeBuffer still
    // looks at the slots.
    m_Compute.counters = SharedCounterBufferGLES();
    m_Compute.randomWrite = RandomWriteTargetsGLES();
    m_Compute.barriers.Reset();
    m_Compute.constantBytes.clear();
    m_Compute.bufferViews.clear();
}
