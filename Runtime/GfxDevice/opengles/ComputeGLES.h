#pragma once

// Compute on the OpenGL device: the memory-barrier bookkeeping that orders
// GPU writes before later reads, the compute buffer records with their
// atomic counters (the counters of up to 256 buffers share one GL buffer
// bound at the counter binding), compute program handles with the
// parameters GL reports for them, and the uniform setters of kernels.
//
// Barriers are lazy: readers note the kinds they need (RequireBarrier) and
// the next draw or dispatch issues one glMemoryBarrier covering the noted
// kinds it can need (FlushPendingBarriers with that operation's mask). Every
// resource carries a write stamp; a kind needs a barrier only when a
// resource was written after that kind's last barrier. The command counter
// advances at every flush (every draw and dispatch), so the writes bound for
// one operation are told apart from those of the operations before it.
//
// Threading: the thread that owns the device's GL context.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class DataBufferGLES;

// The 13 kinds of memory barrier, each one GL barrier bit.
enum BarrierKindGLES : int32_t
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13,
};

GLbitfield GetBarrierBitGLES(BarrierKindGLES kind);

// The barrier bits each kind of operation can need.
constexpr GLbitfield kBarrierMaskDraw = 0x3C2F;
constexpr GLbitfield kBarrierMaskDispatch = 0x382C;
constexpr GLbitfield kBarrierMaskIndirectDraw = 0x3C6F;

class MemoryBarriersGLES
{
public:
    // The stamp a resource written by the next operation gets.
    uint64_t NextWriteStamp() const { return m_Counter + 1; }
    uint64_t Counter() const { return m_Counter; }
    GLbitfield Pending() const { return m_Pending; }
    GLbitfield Mask() const { return m_Mask; }
    uint64_t LastBarrier(BarrierKindGLES kind) const { return m_Last[kind]; }
    // The mask of the next flush (it returns to the draw mask after one).
    void SetMask(GLbitfield mask) { m_Mask = mask; }

    // Notes the kind when the stamp is newer than its last barrier.
    void RequireBarrier(uint64_t stamp, BarrierKindGLES kind);
    // glMemoryBarrier of the kind at once when the stamp is newer than its
    // last barrier.
    void IssueBarrierNow(ApiGLES& api, uint64_t stamp, BarrierKindGLES kind);
    // One glMemoryBarrier of the pending kinds inside the mask.
    void FlushPendingBarriers(ApiGLES& api);
    void Reset();

private:
    uint64_t m_Counter = 0;
    GLbitfield m_Pending = 0;
    GLbitfield m_Mask = kBarrierMaskDraw;
    uint64_t m_Last[kBarrierKindCount] = {};
};

// Compute buffer flags that matter here: 0x2 append and 0x4 counter ask
// for a counter; 0x100 marks indirect arguments.
constexpr uint32_t kComputeBufferAppend = 0x2;
constexpr uint32_t kComputeBufferCounter = 0x4;
constexpr uint32_t kComputeBufferIndirectArguments = 0x100;

struct alignas(16) ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t flags = 0;
    uint64_t writeStamp = 0;
    // A 4-byte buffer when a counter was asked for.
    DataBufferGLES* counterBuffer = nullptr;
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    // The slot of the shared counter buffer holding the counter, -1 none.
    int32_t counterSlot = -1;
    uint64_t counterStamp = 0;
    // The buffer's texture view (0 until needed).
    TextureID textureView = 0;
};

// The counters of bound compute buffers: 256 slots of 4 bytes in one GL
// buffer, each naming the buffer whose counter it holds.
struct SharedCounterBufferGLES
{
    static constexpr int32_t kSlotCount = 256;
    DataBufferGLES* buffer = nullptr;
    ComputeBufferID slots[kSlotCount] = {};
};

// A compute program: the GL program, the thread-group size GL reports and
// the parameter layout read back from it (uniforms, blocks, textures and
// storage buffers with their bindings).
struct ComputeProgramGLES
{
    GLuint program = 0;
    // The kernel's GLSL, linked again after a lost context.
    std::string source;
    int32_t threadGroupSize[3] = {1, 1, 1};
    GpuProgramParamLayout layout;
};

// One uniform of a kernel: base type 0 float, 1 int, anything else
// unsigned (bool included); a scalar or vector has 1 row and 1 to 4
// columns, a matrix 2 to 4 of each.
struct ComputeUniformGLES
{
    int32_t baseType = 0;
    GLint location = -1;
    int32_t arraySize = 1;
    int32_t rows = 1;
    int32_t columns = 1;
};

// Sets the uniform from `bytes` of data: more elements than the uniform
// holds are cut with a warning, fewer are refused with an error. False when
// nothing was set.
bool SetComputeUniformGL(ApiGLES& api, GLuint program, const ComputeUniformGLES& uniform, size_t bytes,
                         const void* data);

// Random-write targets of draws: per index a texture or a buffer.
struct RandomWriteTargetsGLES
{
    static constexpr int32_t kCount = 8;
    TextureID textures[kCount] = {};
    ComputeBufferID buffers[kCount] = {};
    int32_t highest = -1;
};

// What the device keeps for compute. Every live program and the last bytes
// of each constant buffer are kept so that a lost context can be followed
// by their re-creation; the texture views name their buffers.
struct ComputeStateGLES
{
    MemoryBarriersGLES barriers;
    std::map<ComputeBufferID, ComputeBufferGLES*> buffers;
    std::map<ComputeBufferID, DataBufferGLES*> constantBuffers;
    std::map<ComputeBufferID, std::vector<uint8_t>> constantBytes;
    std::map<TextureID, ComputeBufferID> bufferViews;
    std::set<ComputeProgramGLES*> programs;
    SharedCounterBufferGLES counters;
    RandomWriteTargetsGLES randomWrite;
};
