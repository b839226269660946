// Compute on the OpenGL device: the barrier bookkeeping and the kernel
// uniform setters over the recording driver; kernels, compute buffers,
// counters, random-write targets and indirect draws on Mesa's llvmpipe,
// with the glMemoryBarrier calls recorded over the real context and every
// value read back checked against what the test computes itself.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "GLDeviceTestSupport.h"
#include "GLKitSystem.h"
#include "GLTestDriver.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// Tests compute work at two depths. The shim fixture calls the barrier bookkeeping and the uniform
// setter over a recording driver, without a context. The device fixture runs real kernels on a
// core and an ES device, and swaps glMemoryBarrier for a function that records the bits and passes
// them on. Its tests make kernels and buffers, bind and run them through Dispatch and fetch
// results through Read. Dispatches, draws and reads can each issue barriers, so a test clears the
// record just before the step it measures.
class GLComputeShimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        driver().InstallShims(api);
        // No InitGLCaps runs here, so the level is set by hand. It has to follow the reset above,
        // which would discard it.
        GetGraphicsCaps().gl.glLevel = 12;
    }
    void TearDown() override
    {
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }
    // The bit mask of each recorded glMemoryBarrier call, in call order, so the size is the number
    // of barriers issued.
    std::vector<int64_t> Barriers() const
    {
        std::vector<int64_t> bits;
        for (const GLTestCall& call : driver().CallsOf("glMemoryBarrier"))
            bits.push_back(call.args[0]);
        return bits;
    }

    ApiGLES api;
};

// A write is known by the stamp it takes from NextWriteStamp. A reader hands that stamp and the
// kind of access to RequireBarrier, which leaves a bit pending just when no barrier of that kind
// has followed the write. FlushPendingBarriers then stands for the start of the next operation and
// issues what is pending.
TEST_F(GLComputeShimTest, BarriersAreIssuedOnlyForWritesAfterTheLastBarrierOfTheirKind)
{
    MemoryBarriersGLES barriers;
    // Nothing written yet: reading needs nothing.
    barriers.RequireBarrier(barriers.Counter(), kBarrierShaderStorage);
    barriers.FlushPendingBarriers(api);
    EXPECT_TRUE(Barriers().empty());
    // A write bound for one operation, read by the next: one barrier.
    const uint64_t written = barriers.NextWriteStamp();
    barriers.FlushPendingBarriers(api); // the writing operation
    // Two kinds asked for before the same flush are merged into one call, 0x2000 | 0x8 = 0x2008,
    // not two calls.
    barriers.RequireBarrier(written, kBarrierShaderStorage);
    barriers.RequireBarrier(written, kBarrierTextureFetch);
    barriers.FlushPendingBarriers(api);
    EXPECT_EQ(Barriers(), (std::vector<int64_t>{0x2000 | 0x8}));
    // Read again: the barrier covered it.
    barriers.RequireBarrier(written, kBarrierShaderStorage);
    barriers.FlushPendingBarriers(api);
    EXPECT_EQ(Barriers().size(), 1u);
    // A kind outside the operation's mask waits for an operation that can
    // need it; the mask returns to the draw mask after a flush.
    driver().ClearCalls();
    const uint64_t second = barriers.NextWriteStamp();
    barriers.FlushPendingBarriers(api);
    barriers.RequireBarrier(second, kBarrierCommand);
    barriers.FlushPendingBarriers(api);
    EXPECT_TRUE(Barriers().empty());
    // The command bit is not in the draw mask, so the flush above left it pending instead of
    // dropping it. Once the mask for indirect draws is set, the next flush issues it.
    EXPECT_EQ(barriers.Pending(), 0x40u);
    barriers.SetMask(kBarrierMaskIndirectDraw);
    barriers.FlushPendingBarriers(api);
    EXPECT_EQ(Barriers(), (std::vector<int64_t>{0x40}));
    EXPECT_EQ(barriers.Mask(), kBarrierMaskDraw);
    // At once, once.
    driver().ClearCalls();
    const uint64_t third = barriers.NextWriteStamp();
    barriers.FlushPendingBarriers(api);
    // Goes to the driver without waiting for a flush, and the mask is not changed for it. The
    // second call carries the same stamp, which the first barrier has already covered, so one call
    // is recorded.
    barriers.IssueBarrierNow(api, third, kBarrierBufferUpdate);
    barriers.IssueBarrierNow(api, third, kBarrierBufferUpdate);
    EXPECT_EQ(Barriers(), (std::vector<int64_t>{0x200}));
    // The two kinds not used above: a kind is the engine's own value, and this function turns it
    // into the bit that glMemoryBarrier takes.
    EXPECT_EQ(GetBarrierBitGLES(kBarrierShaderImageAccess), 0x20u);
    EXPECT_EQ(GetBarrierBitGLES(kBarrierAtomicCounter), 0x1000u);
}

TEST_F(GLComputeShimTest, UniformSettersFollowTypeAndShapeAndTheElementRule)
{
    // 40 floats are 160 bytes, the size of the largest row, so no row reads past the end. Zeros
    // will do, since the setter and its arguments are checked and not the values.
    const float data[40] = {};
    const struct
    {
        // baseType picks the suffix: 0 gives fv, 1 iv and 2 uiv. One row makes a vector and more
        // rows a matrix, where GL puts the columns first in the name: 3 rows by 2 columns use
        // Matrix2x3.
        int32_t baseType, rows, columns, arraySize;
        // The setter compares bytes / 4 with rows * columns * arraySize. For a 4 x 4 array of 2 it
        // wants 32 values: 96 bytes bring 24 and nothing is set, 160 bytes bring 40 and the last 8
        // are dropped.
        size_t bytes;
        const char* setter; // null: nothing set
        // Counts array elements and not numbers, so two 4 x 4 matrices give 2.
        int64_t count;
        const char* log;
    } cases[] = {
        {0, 1, 3, 1, 12, "glProgramUniform3fv", 1, nullptr},
        {1, 1, 2, 1, 8, "glProgramUniform2iv", 1, nullptr},
        {2, 1, 4, 1, 16, "glProgramUniform4uiv", 1, nullptr},
        {0, 4, 4, 2, 128, "glProgramUniformMatrix4fv", 2, nullptr},
        {0, 4, 4, 2, 96, nullptr, 0,
         "ComputeShader: Trying to set uniform with 24 elements whereas 32 were expected. Could not set uniform."},
        {0, 4, 4, 2, 160, "glProgramUniformMatrix4fv", 2,
         "ComputeShader: Trying to set uniform with 40 elements whereas only 32 were expected. The excess data is "
         "being discarded."},
        {0, 3, 2, 1, 24, "glProgramUniformMatrix2x3fv", 1, nullptr},
        {0, 2, 4, 1, 32, "glProgramUniformMatrix4x2fv", 1, nullptr},
    };
    for (const auto& c : cases)
    {
        driver().ClearCalls();
        LogCapture logs;
        // Location 5 and program 9 are arbitrary, and are looked for again in the recorded call's
        // first two arguments.
        ComputeUniformGLES uniform{c.baseType, 5, c.arraySize, c.rows, c.columns};
        EXPECT_EQ(SetComputeUniformGL(api, 9, uniform, c.bytes, data), c.setter != nullptr) << c.bytes;
        if (c.setter != nullptr)
        {
            const std::vector<GLTestCall> calls = driver().CallsOf(c.setter);
            ASSERT_EQ(calls.size(), 1u) << c.setter;
            EXPECT_EQ(calls[0].args[0], 9);
            EXPECT_EQ(calls[0].args[1], 5);
            EXPECT_EQ(calls[0].args[2], c.count);
        }
        else
            EXPECT_TRUE(driver().calls.empty());
        // A row without a message counts lines holding "ComputeShader" and expects 0, so an
        // unwanted warning fails the row too.
        EXPECT_EQ(logs.Count(c.log != nullptr ? c.log : "ComputeShader"), c.log != nullptr ? 1 : 0) << c.bytes;
    }
}

// glMemoryBarrier recorded over the real driver's.
std::vector<GLbitfield>& RecordedBarriers()
{
    // The recorder is called through a plain function pointer and cannot carry a fixture with it,
    // so the record lives outside the tests. Being static, it keeps its entries from one test to
    // the next until somebody clears it.
    static std::vector<GLbitfield> bits;
    return bits;
}
// Set by SetUp. RecordMemoryBarrier calls it without a null check, so it has to be set before the
// recorder goes into a function table.
void (*g_RealMemoryBarrier)(GLbitfield) = nullptr;
void RecordMemoryBarrier(GLbitfield bits)
{
    RecordedBarriers().push_back(bits);
    // Passed on to the driver because the kernels' results are checked as well and rely on the
    // real barrier.
    g_RealMemoryBarrier(bits);
}

// The kernel bodies below have no version line. GLSL wants #version before other code, so Kernel()
// puts the matching header in front, and one body serves both devices.
const char* const kCoreHeader = "#version 430\n";
const char* const kESHeader = "#version 310 es\n";

// Element i becomes 3i + 1.
const char* const kFillKernel = R"(layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = 3u * i + 1u;
}
)";
// Squares of the first buffer into the second.
const char* const kSquareKernel = R"(layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer In { uint source[]; };
layout(std430, binding = 1) writeonly buffer Out { uint squares[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    squares[i] = source[i] * source[i];
}
)";
// Appends the even indices.
const char* const kAppendKernel = R"(layout(local_size_x = 64) in;
layout(binding = 0, offset = 0) uniform atomic_uint appended;
layout(std430, binding = 2) writeonly buffer Out { uint evens[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    if ((i & 1u) == 0u)
        evens[atomicCounterIncrement(appended)] = i;
}
)";
// An indexed draw's arguments: 6 indices, 1 instance.
const char* const kArgumentsKernel = R"(layout(local_size_x = 1) in;
layout(std430, binding = 3) writeonly buffer Args { uint args[]; };
void main()
{
    args[0] = 6u;
    args[1] = 1u;
    args[2] = 0u;
    args[3] = 0u;
    args[4] = 0u;
}
)";

// A multiple of the kernels' group size of 64, so kElements / 64 = 64 groups cover the buffer
// exactly, with no element left over.
constexpr uint32_t kElements = 4096;

// The parameter selects the device that is made: 17 for desktop core, and 11 for OpenGL ES. Where
// the two differ, the tests compare GetParam() with 17.
class GLComputeDeviceTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        // A skip returns from SetUp but gtest still runs TearDown, which is why TearDown has to
        // cope with a null device and empty members.
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        std::string printed;
        device = CreateQuietGLDevice(GetParam(), printed);
        ASSERT_NE(device, nullptr) << printed;
        ASSERT_TRUE(GetGraphicsCaps().supportsComputeShaders);
        // The real pointer has to be saved before the table entry is replaced. The other way round
        // the recorder would save itself and call itself without end.
        g_RealMemoryBarrier = device->Api().gl.glMemoryBarrier;
        ASSERT_NE(g_RealMemoryBarrier, nullptr);
        device->Api().gl.glMemoryBarrier = &RecordMemoryBarrier;
        // Drops what an earlier test recorded.
        RecordedBarriers().clear();
    }
    void TearDown() override
    {
        // Programs and the layout go while the device still exists, because destroying a program
        // is a call on the device. If SetUp stopped early the list is empty and the loop does
        // nothing. EndGLDeviceTest comes last, after the device.
        for (intptr_t& program : programs)
            device->DestroyComputeProgram(program);
        if (drawProgram != nullptr)
            device->DestroyGpuProgram(drawProgram);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        EndGLDeviceTest();
    }
    intptr_t Kernel(const char* body)
    {
        const std::string source = std::string(GetParam() == 17 ? kCoreHeader : kESHeader) + body;
        // Standard output is captured so that it appears just when the program could not be made,
        // as part of the failure message.
        testing::internal::CaptureStdout();
        const intptr_t program =
            device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(program, 0) << log;
        // Remembered here so that TearDown destroys the program and the tests need not.
        programs.push_back(program);
        return program;
    }
    // Makes the id first and the storage second. The stride is fixed at 4 bytes, one uint per
    // element, so count is in elements and not in bytes. A refused size leaves the id without a
    // record, which the check catches.
    ComputeBufferID Buffer(uint32_t count, uint32_t flags = 0)
    {
        ComputeBufferID id = 0;
        device->CreateComputeBufferID(id);
        device->CreateComputeBuffer(id, count, 4, flags);
        EXPECT_NE(device->FindComputeBuffer(id), nullptr);
        return id;
    }
    // Binds written buffers (binding, buffer, counter binding) and dispatches.
    void Dispatch(intptr_t program, std::vector<std::tuple<int32_t, ComputeBufferID, int32_t>> written,
                  std::vector<std::pair<int32_t, ComputeBufferID>> read, int32_t groups)
    {
        std::vector<ComputeBufferID> outIds, inIds;
        std::vector<uint32_t> outBindings;
        std::vector<int32_t> inBindings;
        std::vector<ComputeBufferCounter> outCounters, inCounters;
        for (const auto& [binding, id, counter] : written)
        {
            outIds.push_back(id);
            outBindings.push_back(static_cast<uint32_t>(binding));
            // A counter is a binding and an offset. A binding of 0 or more gets offset 0, which
            // matches the append kernel's declaration; -1 means no counter and makes both values
            // -1.
            outCounters.push_back({counter, counter >= 0 ? 0 : -1});
        }
        for (const auto& [binding, id] : read)
        {
            inIds.push_back(id);
            inBindings.push_back(binding);
            inCounters.push_back({-1, -1});
        }
        // The update holds bare pointers into the vectors above. They have to be complete before
        // data() is taken, since growing one could move its storage, and they have to live until
        // UpdateComputeResources returns.
        ComputeResourceUpdate update;
        update.inBufferCount = static_cast<int32_t>(inIds.size());
        update.inBufferIds = inIds.data();
        update.inBufferBindPoints = inBindings.data();
        update.inBufferCounters = inCounters.data();
        update.outCount = static_cast<int32_t>(outIds.size());
        update.outBufferIds = outIds.data();
        update.outBindPoints = outBindings.data();
        update.outCounters = outCounters.data();
        device->UpdateComputeResources(update);
        device->DispatchComputeProgram(program, groups, 1, 1);
    }
    std::vector<uint32_t> Read(ComputeBufferID id, uint32_t count)
    {
        // The vector starts with a value the tests do not expect, so a read that copies nothing
        // cannot pass for a result of zeros.
        std::vector<uint32_t> values(count, 0xFFFFFFFFu);
        // The device may issue a barrier before this copy, so a test that counts barriers has to
        // count its reads too.
        device->GetComputeBufferData(id, values.data(), count * 4, 0);
        return values;
    }

    GfxDeviceGLES* device = nullptr;
    std::vector<intptr_t> programs;
    // Filled by the tests that draw, and destroyed by TearDown like the layout that owner holds.
    GpuProgramGLES* drawProgram = nullptr;
    GpuProgramOwnerGLES owner;
};

TEST_P(GLComputeDeviceTest, KernelsChainThroughBuffersWithOneBarrierWhereAReadFollowsAWrite)
{
    const intptr_t fill = Kernel(kFillKernel);
    const intptr_t square = Kernel(kSquareKernel);
    const intptr_t append = Kernel(kAppendKernel);
    const ComputeBufferID values = Buffer(kElements);
    const ComputeBufferID squares = Buffer(kElements);
    const ComputeBufferID evens = Buffer(kElements, kComputeBufferAppend);
    const ComputeBufferID count = Buffer(4);

    Dispatch(fill, {{0, values, -1}}, {}, kElements / 64);
    EXPECT_TRUE(RecordedBarriers().empty()) << "nothing was written before the first dispatch";
    Dispatch(square, {{1, squares, -1}}, {{0, values}}, kElements / 64);
    // The second dispatch reads what the first wrote, so one barrier comes before it. The test is
    // on the storage bit alone, which lets the call carry further bits.
    ASSERT_EQ(RecordedBarriers().size(), 1u);
    EXPECT_EQ(RecordedBarriers()[0] & 0x2000u, 0x2000u);
    // The first kernel's output read once more (into a buffer not written
    // before) needs no barrier.
    const ComputeBufferID again = Buffer(kElements);
    RecordedBarriers().clear();
    Dispatch(square, {{1, again, -1}}, {{0, values}}, kElements / 64);
    EXPECT_TRUE(RecordedBarriers().empty());
    // Writing it once more orders the writes.
    Dispatch(square, {{1, again, -1}}, {{0, values}}, kElements / 64);
    EXPECT_EQ(RecordedBarriers(), (std::vector<GLbitfield>{0x2000}));
    RecordedBarriers().clear();
    // The CPU read of what the dispatch wrote: the buffer-update barrier first.
    const std::vector<uint32_t> squared = Read(squares, kElements);
    ASSERT_EQ(RecordedBarriers().size(), 1u);
    // The dispatches above issued storage barriers, but those do not cover a copy to the CPU,
    // which needs a kind of its own.
    EXPECT_EQ(RecordedBarriers()[0], 0x200u);
    const std::vector<uint32_t> filled = Read(values, kElements);
    for (uint32_t i = 0; i < kElements; ++i)
    {
        ASSERT_EQ(filled[i], 3 * i + 1) << i;
        // The largest value is 12286 squared, 150945796, which fits in 32 bits, so the kernel and
        // the test compute the same number without wrapping.
        ASSERT_EQ(squared[i], (3 * i + 1) * (3 * i + 1)) << i;
    }

    // The append kernel uses the counter as its write index, so it has to be 0 before the dispatch
    // or the list would start further into the buffer.
    device->SetComputeBufferCounterValue(evens, 0);
    Dispatch(append, {{2, evens, 0}}, {}, kElements / 64);
    // The last argument is a byte offset: 8 bytes into a buffer of uints is element 2, which is
    // read below.
    device->CopyComputeBufferCount(evens, count, 8);
    const std::vector<uint32_t> counted = Read(count, 4);
    EXPECT_EQ(counted[2], kElements / 2);
    std::vector<uint32_t> appended = Read(evens, kElements / 2);
    // Invocations run in no fixed order and the counter decides where each one writes, so the list
    // is sorted first. After that element i has to be 2 * i, which also shows that none is missing
    // or doubled.
    std::sort(appended.begin(), appended.end());
    for (uint32_t i = 0; i < kElements / 2; ++i)
        ASSERT_EQ(appended[i], 2 * i) << i;
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "compute", __FILE__, __LINE__));
}

TEST_P(GLComputeDeviceTest, CountersMoveBetweenTheSharedSlotsAndTheirBuffers)
{
    const intptr_t append = Kernel(kAppendKernel);
    const ComputeBufferID first = Buffer(kElements, kComputeBufferAppend);
    const ComputeBufferID second = Buffer(kElements, kComputeBufferCounter);
    const ComputeBufferID count = Buffer(4);
    device->SetComputeBufferCounterValue(first, 0);
    Dispatch(append, {{2, first, 0}}, {}, 1);
    device->CopyComputeBufferCount(first, count, 0);
    EXPECT_EQ(Read(count, 1)[0], 32u) << "64 invocations append 32 even indices";
    // While a buffer is bound with a counter, the count lives in a slot of one shared buffer. The
    // record holds the slot's number and the slot holds the buffer's id, and the two have to
    // agree.
    EXPECT_EQ(device->FindComputeBuffer(first)->counterSlot, 0);
    EXPECT_EQ(device->SharedCounters().slots[0], first);
    // Setting the value writes the slot too while the buffer holds it.
    device->SetComputeBufferCounterValue(first, 5);
    device->CopyComputeBufferCount(first, count, 0);
    EXPECT_EQ(Read(count, 1)[0], 5u);
    // Another buffer at the same offset: the first one's counter goes home.
    device->SetComputeBufferCounterValue(second, 100);
    Dispatch(append, {{2, second, 0}}, {}, 1);
    EXPECT_EQ(device->SharedCounters().slots[0], second);
    EXPECT_EQ(device->FindComputeBuffer(first)->counterSlot, -1);
    device->CopyComputeBufferCount(second, count, 4);
    device->CopyComputeBufferCount(first, count, 8);
    const std::vector<uint32_t> counts = Read(count, 3);
    // 100 set before the dispatch plus 32 appended by its 64 invocations. The copies went to byte
    // offsets 4 and 8, hence elements 1 and 2.
    EXPECT_EQ(counts[1], 132u);
    EXPECT_EQ(counts[2], 5u) << "the first buffer's counter is back in its own buffer";
    // A counter that was never bound is not copied.
    const ComputeBufferID fresh = Buffer(4, kComputeBufferAppend);
    // The sevens are there to be left alone: a copy that did happen would replace the first one,
    // even with a count of 0.
    device->SetComputeBufferData(count, std::vector<uint32_t>{7, 7, 7, 7}.data(), 16, 0);
    device->CopyComputeBufferCount(fresh, count, 0);
    EXPECT_EQ(Read(count, 1)[0], 7u);
}

TEST_P(GLComputeDeviceTest, BadSizesAndLinkFailuresAreRefused)
{
    LogCapture logs;
    ComputeBufferID id = 0;
    device->CreateComputeBufferID(id);
    // No elements, two products too large, and no stride. 2^20 * 2^13 is 2^33 bytes, which would
    // come out as 0 in 32-bit arithmetic, so the check has to be made in a wider type. The third
    // count does not fit in 32 bits by itself.
    const struct
    {
        size_t count, stride;
    } bad[] = {{0, 4}, {1u << 20, 1u << 13}, {size_t(1) << 33, 4}, {4, 0}};
    for (const auto& b : bad)
    {
        device->CreateComputeBuffer(id, b.count, b.stride, 0);
        EXPECT_EQ(device->FindComputeBuffer(id), nullptr) << b.count << " x " << b.stride;
    }
    // One message for each of the four refused sizes, found by the id it names.
    EXPECT_EQ(logs.Count("OpenGL: compute buffer " + std::to_string(id)), 4);
    // Reads and writes past the end do nothing but say so.
    const ComputeBufferID small = Buffer(4);
    uint32_t out[8] = {};
    // The buffer holds 16 bytes. The read asks for 32, and the write of 16 begins at byte 4 and
    // would end at 20, so the offset has to be part of the check.
    device->GetComputeBufferData(small, out, 32, 0);
    device->SetComputeBufferData(small, out, 16, 4);
    EXPECT_EQ(logs.Count("OpenGL: compute buffer " + std::to_string(small)), 2);
    // A kernel without a work-group size compiles but does not link.
    const std::string unlinkable = std::string(GetParam() == 17 ? kCoreHeader : kESHeader) + "void main() {}\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(unlinkable.data()), unlinkable.size()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(logs.Count("ERROR: Unable to link compute shader!"), 1);
    // Constant buffers without compute support come back as ids 0.
    GetGraphicsCaps().supportsComputeShaders = false;
    const uint32_t sizes[2] = {64, 16};
    // The ids start out as non-null values, so the nulls below prove that the call wrote them and
    // did not merely return.
    void* ids[2] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    device->CreateComputeConstantBuffers(2, sizes, ids);
    EXPECT_EQ(ids[0], nullptr);
    EXPECT_EQ(ids[1], nullptr);
    // The caps are shared and the device is still in use in TearDown, so the flag goes back on.
    // The checks above are EXPECTs, which do not return early and skip this.
    GetGraphicsCaps().supportsComputeShaders = true;
}

TEST_P(GLComputeDeviceTest, RandomWriteTargetsAndTheFetchBarrierOfAWrittenTexture)
{
    LogCapture logs;
    const ComputeBufferID buffer = Buffer(16);
    device->SetRandomWriteTargetBuffer(3, buffer);
    device->SetRandomWriteTargetTexture(8, 77);
    EXPECT_EQ(logs.Count("Random write target index out of bounds"), 1);
    // Index 8 is past the last target, 7. The refused call changes neither the highest index in
    // use nor the last entry.
    EXPECT_EQ(device->RandomWriteTargets().highest, 3);
    EXPECT_EQ(device->RandomWriteTargets().textures[7], 0);
    // A 4 x 4 RGBA32 texture written as a random-write target by a draw.
    TextureID texture = 0;
    device->CreateTextureID(texture);
    // 4 x 4 pixels of 4 bytes are 64 bytes.
    const std::vector<uint8_t> pixels(64, 0);
    device->UploadTexture2D(texture, 2, pixels.data(), pixels.size(), 4, 4, 4, 1, 0);
    device->SetRandomWriteTargetTexture(3, texture);
    EXPECT_EQ(device->RandomWriteTargets().buffers[3], 0) << "the texture replaces the buffer at its index";
    EXPECT_TRUE(device->HasRandomWriteTargets());
    device->BeginFrame();
    RecordedBarriers().clear();
    // The draw binds the texture for writing, and nothing has written it so far, so no barrier is
    // due. The draw does count as a write, which the next part relies on.
    device->BeforeDrawCall();
    EXPECT_TRUE(RecordedBarriers().empty());
    // Clearing the targets ends the binding but not the record of the write, so sampling the
    // texture still has to wait.
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());
    // Sampled by the next draw: one texture-fetch barrier, then none.
    TextureBinding binding = {};
    binding.textureId = texture;
    binding.textureUnit = 0;
    device->SetTextures(1, 1, &binding);
    device->BeforeDrawCall();
    ASSERT_EQ(RecordedBarriers().size(), 1u);
    EXPECT_EQ(RecordedBarriers()[0], 0x8u);
    // The same texture is bound again with no write in between. The first fetch barrier covers it
    // and the count stays at 1.
    device->SetTextures(1, 1, &binding);
    device->BeforeDrawCall();
    EXPECT_EQ(RecordedBarriers().size(), 1u);
    // OpenGL ES binds only immutable textures as images, which uploads do
    // not make yet: only core is checked for errors.
    if (GetParam() == 17)
        EXPECT_TRUE(CheckErrorGLES(device->Api(), "random write", __FILE__, __LINE__));
    else
        while (device->Api().gl.glGetError() != 0)
        {
        }
    device->EndFrame();
    device->DeleteTexture(texture);
}

TEST_P(GLComputeDeviceTest, AnIndirectDrawTakesTheArgumentsADispatchWrote)
{
    std::string log;
    drawProgram = LoadGLTestProgram(device->Api(), ORVEX_GL_TEST_PROGRAMS, "per_draw_color", GetParam() != 17,
                                    "PerDrawColor", owner, log);
    ASSERT_TRUE(drawProgram->IsSupported()) << log;

    const intptr_t arguments = Kernel(kArgumentsKernel);
    const ComputeBufferID args = Buffer(5, kComputeBufferIndirectArguments);
    // The kernel fills the five words of an indexed indirect draw: 6 indices, 1 instance, then
    // first index, base vertex and base instance at 0. The CPU does not write them, so the draw
    // depends on the dispatch having finished.
    Dispatch(arguments, {{3, args, -1}}, {}, 1);

    // A quad over the one pixel of the hidden window, white.
    const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Two triangles over the four corners, which share the diagonal from corner 0 to corner 2.
    const uint16_t indices[] = {0, 2, 1, 0, 3, 2};
    GfxBufferDesc desc;
    desc.size = sizeof(quad);
    desc.target = 1;
    GfxBuffer* vertices = device->CreateBuffer(desc, quad, 0);
    desc.size = sizeof(indices);
    desc.target = 2;
    GfxBuffer* indexBuffer = device->CreateBuffer(desc, indices, 0);
    device->BeginFrame();
    device->SetViewport(Rectf(0, 0, 1, 1));
    const float black[4] = {0, 0, 0, 1};
    // Black first, so that a white pixel at the end can only come from the draw.
    device->Clear(7, black, 1.0f, 0);
    // With identity matrices the corners at -1 and 1 are already clip-space positions and cover
    // the whole viewport.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(identity);
    device->SetWorldMatrix(identity);
    // The other five stages are null, since an array's missing initialisers are zero.
    GpuProgram* stages[6] = {drawProgram};
    const GpuProgramParamLayout* layouts[6] = {owner.layout};
    device->SetShadersMainThread(stages, layouts);
    // The colour: the default block's one value, packed as the layout reads it.
    const uint32_t words[] = {0u | 1u << 16,  0x3F800000,     0x3F800000, 0x3F800000, 0x3F800000,
                              kPackedListEnd, kPackedListEnd, 0,          0xFFFFFFFF, 0xFFFFFFFF};
    ShaderParameterPack pack(kMemTempAlloc);
    ShaderParameterPack::Stage& stage = pack.BeginStage(0);
    // The memory is not cleared, so the copy below has to fill all of it. It does, as both use
    // sizeof(words).
    stage.values.resize_uninitialized(sizeof(words));
    std::memcpy(stage.values.data(), words, sizeof(words));
    device->ApplyShaderParameters(&pack);
    VertexChannelsInfo channels;
    channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
    const VertexStreamSource stream = {vertices, 12};
    // Cleared after the setup, so the record holds the barriers of the indirect draw alone.
    RecordedBarriers().clear();
    device->DrawBuffersIndirect(indexBuffer, &stream, 1, kPrimitiveTriangles, device->GetVertexDeclaration(channels), 0,
                                args, 0);
    ASSERT_EQ(RecordedBarriers().size(), 1u);
    EXPECT_EQ(RecordedBarriers()[0] & 0x40u, 0x40u) << "the command barrier before the draw reads its arguments";
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 255);
    // A missing arguments buffer draws nothing.
    device->DrawBuffersIndirect(indexBuffer, &stream, 1, kPrimitiveTriangles, device->GetVertexDeclaration(channels), 0,
                                12345, 0);
    // This also covers the draw with the unknown buffer id 12345, which has to be dropped without
    // causing a GL error.
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "indirect draw", __FILE__, __LINE__));
    device->EndFrame();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indexBuffer);
}

TEST_P(GLComputeDeviceTest, ReflectionFillsTheKernelsRecords)
{
    const GfxDeviceHooks saved = GetGfxDeviceHooks();
    GfxDeviceHooks hooks = saved;
    // Names are compared as interned values, so the device has to intern them with the same
    // function the test uses. The hook goes in before the kernel is made, and the saved hooks
    // return at the end.
    hooks.internShaderPropertyName = &InternTestShaderName;
    SetGfxDeviceHooks(&hooks);
    const intptr_t program = Kernel(R"(layout(local_size_x = 8, local_size_y = 2) in;
uniform float scale;
uniform ivec2 shift;
layout(std140, binding = 1) uniform Params { vec4 tint; mat4 transform; };
uniform highp sampler2D source;
layout(rgba8, binding = 3) writeonly uniform highp image2D target;
layout(binding = 0, offset = 4) uniform atomic_uint Evens_counter;
layout(std430, binding = 2) buffer Evens { uint evens[]; };
void main()
{
    ivec2 at = ivec2(gl_GlobalInvocationID.xy) + shift;
    vec4 c = texelFetch(source, at, 0) * scale * tint;
    imageStore(target, at, transform * c);
    evens[atomicCounterIncrement(Evens_counter)] = uint(at.x);
}
)");
    ASSERT_NE(program, 0);
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> buffers(kMemShader);
    dynamic_array<ComputeShaderParam> globals(kMemShader);
    const ComputeProgramGLES& gl = *reinterpret_cast<const ComputeProgramGLES*>(program);
    // The flag is false for a first fill, which adds records, and true for the refill further
    // down, which updates the ones already there.
    FillComputeProgramReflection(gl, kernel, buffers, globals, false, "Reflect");
    // The shader names just two sizes; the third, z, is 1 by default.
    EXPECT_EQ(std::vector<uint32_t>(kernel.threadGroupSize, kernel.threadGroupSize + 3),
              (std::vector<uint32_t>{8, 2, 1}));
    // Looks a parameter up by name because the driver is free to list uniforms in its own order.
    // Returns null for a name that was not found, which is why the lookups are asserted before
    // use.
    const auto global = [&](const char* name) -> const ComputeShaderParam*
    {
        for (const ComputeShaderParam& p : globals)
            if (p.name == InternTestShaderName(name))
                return &p;
        return nullptr;
    };
    ASSERT_NE(global("scale"), nullptr);
    ASSERT_NE(global("shift"), nullptr);
    EXPECT_EQ(global("scale")->type, 0);
    EXPECT_EQ(global("shift")->type, 1);
    EXPECT_EQ(global("shift")->colCount, 2);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].name, InternTestShaderName("Params"));
    // In std140 the vec4 takes 16 bytes and the mat4 four columns of 16, 80 in all.
    EXPECT_EQ(buffers[0].byteSize, 80);
    EXPECT_EQ(buffers[0].params.size(), 2u);
    ASSERT_EQ(kernel.cbs.size(), 1u);
    EXPECT_EQ(kernel.cbs[0].bindPoint, 0) << "the layout reader binds every block at its index";
    ASSERT_EQ(kernel.textures.size(), 1u);
    EXPECT_EQ(kernel.textures[0].name, InternTestShaderName("source"));
    // Storage buffers and writable images share this list. The atomic counter gets no entry:
    // Evens_counter is joined to Evens by its name and gives it the binding 0 and offset 4 checked
    // below.
    ASSERT_EQ(kernel.outBuffers.size(), 2u);
    EXPECT_EQ(kernel.outBuffers[0].name, InternTestShaderName("Evens"));
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 2);
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, 0);
    EXPECT_EQ(kernel.outBuffers[0].counter.offset, 4);
    // An image is told from a buffer by a flag bit in its bind point, so code that needs the plain
    // binding, here 3, has to take the bit off.
    EXPECT_EQ(static_cast<uint32_t>(kernel.outBuffers[1].bindPoint), 3u | kComputeBindPointTextureBit);
    // A refill keeps the entries, updates them and marks what is gone.
    ComputeShaderResource gone;
    gone.name = InternTestShaderName("gone");
    gone.bindPoint = 5;
    kernel.textures.push_back(gone);
    // A wrong binding put in on purpose, to show that the refill writes the right one back. The
    // entry added above has no match in the program and gets -1 instead of being removed, so the
    // positions in the list do not move.
    kernel.textures[0].bindPoint = 9;
    FillComputeProgramReflection(gl, kernel, buffers, globals, true, "Reflect");
    ASSERT_EQ(kernel.textures.size(), 2u);
    EXPECT_EQ(kernel.textures[0].bindPoint, 0);
    EXPECT_EQ(kernel.textures[1].bindPoint, -1);
    EXPECT_EQ(buffers.size(), 1u) << "a known constant buffer is not added twice";
    // Bindings past the device's maxima are refused, naming the kernel.
    GLCaps& caps = GetGraphicsCaps().gl;
    const int32_t storage = caps.maxShaderStorageBufferBindings;
    // With a maximum of 2 the valid storage bindings are 0 and 1, so Evens at 2 is refused. The
    // image at 3 is not held to this limit and is the one entry left.
    caps.maxShaderStorageBufferBindings = 2;
    {
        LogCapture logs;
        ComputeShaderKernel fresh;
        FillComputeProgramReflection(gl, fresh, buffers, globals, false, "Reflect");
        EXPECT_EQ(logs.Count("Compute kernel 'Reflect': storage binding 2 is out of range"), 1);
        EXPECT_EQ(fresh.outBuffers.size(), 1u);
    }
    // The limit sits in the shared caps, so it has to be restored once the check is done.
    caps.maxShaderStorageBufferBindings = storage;
    SetGfxDeviceHooks(&saved);
}

TEST_P(GLComputeDeviceTest, ConstantBuffersAndUniformsReachTheKernel)
{
    const GfxDeviceHooks saved = GetGfxDeviceHooks();
    GfxDeviceHooks hooks = saved;
    hooks.internShaderPropertyName = &InternTestShaderName;
    SetGfxDeviceHooks(&hooks);
    const intptr_t program = Kernel(R"(layout(local_size_x = 64) in;
layout(std140) uniform Params { uint factor; };
uniform uint offsetValue;
layout(std430, binding = 0) writeonly buffer Out { uint values[]; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = factor * i + offsetValue; }
)");
    ASSERT_NE(program, 0);
    const ComputeBufferID out = Buffer(64);
    // The block holds one uint, but std140 blocks are sized in steps of 16 bytes, and the staging
    // array below has the same size.
    const uint32_t sizes[1] = {16};
    void* ids[1] = {};
    device->CreateComputeConstantBuffers(1, sizes, ids);
    ASSERT_NE(ids[0], nullptr);
    uint32_t staging[4] = {3, 0, 0, 0};
    const uint32_t offsets[1] = {0};
    const int32_t bindPoints[1] = {0};
    ComputeConstantBufferUpdate update;
    update.count = 1;
    update.buffers = ids;
    update.dataSize = sizeof(staging);
    update.data = reinterpret_cast<const uint8_t*>(staging);
    update.sizes = sizes;
    update.offsets = offsets;
    update.bindPoints = bindPoints;
    // Stages the factor, sets the plain uniform, runs one group and reads the result. The dirty
    // mask has one bit per constant buffer, so 1 uploads the single buffer here and 0 does not,
    // even though staging has already changed.
    const auto run = [&](uint32_t dirty, uint32_t factor, uint32_t offset)
    {
        staging[0] = factor;
        update.dirtyMask = dirty;
        device->UpdateComputeConstantBuffers(update);
        device->SetComputeUniform(program, InternTestShaderName("offsetValue"), 4, &offset);
        Dispatch(program, {{0, out, -1}}, {}, 1);
        return Read(out, 64);
    };
    std::vector<uint32_t> values = run(1, 3, 5);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(values[i], 3 * i + 5) << i;
    // Not dirty: the buffer keeps its bytes; dirty again: the new factor.
    values = run(0, 7, 1);
    // Staging holds 7 by now, but the upload was not asked for, so the factor is still 3: 3 * 10 +
    // 1 = 31. Once dirty, it is 7 * 10 + 1 = 71.
    EXPECT_EQ(values[10], 31u);
    values = run(1, 7, 1);
    EXPECT_EQ(values[10], 71u);
    device->DestroyComputeConstantBuffers(1, ids);
    EXPECT_EQ(ids[0], nullptr);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "constant buffers", __FILE__, __LINE__));
    SetGfxDeviceHooks(&saved);
}

TEST_P(GLComputeDeviceTest, ADrawWritesTheStorageBuffersOfItsParameters)
{
    if (GetParam() != 17)
        GTEST_SKIP() << "the storage-buffer program is desktop GLSL";
    std::string log;
    drawProgram =
        LoadGLTestProgram(device->Api(), ORVEX_GL_TEST_PROGRAMS, "storage_hits", false, "StorageHits", owner, log);
    ASSERT_TRUE(drawProgram->IsSupported()) << log;
    ASSERT_EQ(owner.layout->buffers.size(), 1u);
    const ComputeBufferID hits = Buffer(4);
    // One element is enough, since the count is read from the first one. It has to start at 0 for
    // the result to be the number of writes.
    device->SetComputeBufferData(hits, std::vector<uint32_t>{0}.data(), 4, 0);
    const float quad[] = {-1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0, -1, 1, 0, 1, 1, 0};
    GfxBufferDesc desc;
    desc.size = sizeof(quad);
    desc.target = 1;
    GfxBuffer* vertices = device->CreateBuffer(desc, quad, 0);
    device->BeginFrame();
    device->SetViewport(Rectf(0, 0, 1, 1));
    GpuProgram* stages[6] = {drawProgram};
    const GpuProgramParamLayout* layouts[6] = {owner.layout};
    device->SetShadersMainThread(stages, layouts);
    // No values, no textures, the buffer at position 0, no random-write targets.
    std::vector<uint32_t> words = {kPackedListEnd, 0, 0, static_cast<uint32_t>(hits), 0, 0xFFFFFFFF, 0xFFFFFFFF};
    // The pack carries a word for each constant buffer of the layout. This program has none, as
    // the assert below makes sure, so the length stays at 7 words.
    words.resize(words.size() + owner.layout->constantBuffers.size());
    ShaderParameterPack pack(kMemTempAlloc);
    ShaderParameterPack::Stage& stage = pack.BeginStage(0);
    stage.values.resize_uninitialized(static_cast<uint32_t>(words.size() * 4));
    std::memcpy(stage.values.data(), words.data(), words.size() * 4);
    ASSERT_TRUE(owner.layout->constantBuffers.empty());
    device->ApplyShaderParameters(&pack);
    VertexChannelsInfo channels;
    channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
    const VertexStreamSource stream = {vertices, 12};
    DrawBufferRange range;
    range.vertexCount = 6;
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(channels), 0);
    // Cleared after the draw and before the read, so just the barrier that the read needs is
    // counted.
    RecordedBarriers().clear();
    // The centre of the pixel lies right on the diagonal the two triangles share. GL gives a point
    // on a shared edge to one of them, so the pixel is shaded once and not twice.
    EXPECT_EQ(Read(hits, 1)[0], 1u) << "the one pixel counted itself";
    EXPECT_EQ(RecordedBarriers(), (std::vector<GLbitfield>{0x200})) << "the draw wrote it";
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "storage draw", __FILE__, __LINE__));
    device->EndFrame();
    device->DeleteBuffer(vertices);
}

// Uploads and resolves into a texture a kernel wrote as an image wait for
// the write at once (texture update, framebuffer), once per write; a draw
// that samples a buffer's texture view waits for the kernel that wrote the
// buffer (texture fetch with shader storage).
TEST_P(GLComputeDeviceTest, UploadsResolvesAndSampledBufferViewsWaitForWhatKernelsWrote)
{
    // glGetError hands out one error at a time, so the loop runs until it returns 0. On core the
    // check comes first, as after the loop there would be nothing left to find.
    const auto drainErrors = [&]
    {
        // OpenGL ES binds only immutable textures as images: only the
        // bookkeeping is checked there.
        if (GetParam() == 17)
            EXPECT_TRUE(CheckErrorGLES(device->Api(), "barrier notes", __FILE__, __LINE__));
        while (device->Api().gl.glGetError() != 0)
        {
        }
    };
    device->BeginFrame();
    TextureID texture = 0;
    device->CreateTextureID(texture);
    const std::vector<uint8_t> pixels(64, 0);
    device->UploadTexture2D(texture, 2, pixels.data(), pixels.size(), 4, 4, 4, 1, 0);
    // The same id serves as the surface's texture and as the row's written image, so the write and
    // the resolve are about one texture.
    const TextureID resolvedId = 0x7A000;
    RenderSurfaceHandle msaa = device->CreateRenderColorSurface(0x7A001, 4, 4, 4, 1, 2, 0, 0);
    RenderSurfaceHandle resolved = device->CreateRenderColorSurface(resolvedId, 4, 4, 1, 1, 2, 0, 0);
    ASSERT_NE(msaa, nullptr);
    ASSERT_NE(resolved, nullptr);
    struct Case
    {
        const char* what;
        TextureID written;
        std::function<void()> read;
        GLbitfield bit;
    };
    // The upload has to wait with the texture-update bit and the resolve with the framebuffer bit.
    // The record is compared as a whole, so an extra bit or a second call fails the row.
    const std::vector<Case> cases = {
        {"a whole upload", texture,
         [&] { device->UploadTexture2D(texture, 2, pixels.data(), pixels.size(), 4, 4, 4, 1, 0); }, 0x100},
        {"a resolve into the texture", resolvedId, [&] { device->ResolveColorSurface(msaa, resolved); }, 0x400},
    };
    for (const Case& c : cases)
    {
        // Binding the texture as an image and then preparing a draw is what notes a write to it.
        // No draw is needed, as the bookkeeping goes by bindings and not by what a shader really
        // stores.
        device->BindImageGLES(c.written, 0);
        device->BeforeDrawCall();
        // Preparing the draw may issue barriers of its own, so the record is cleared once that is
        // done.
        RecordedBarriers().clear();
        c.read();
        EXPECT_EQ(RecordedBarriers(), (std::vector<GLbitfield>{c.bit})) << c.what;
        c.read();
        EXPECT_EQ(RecordedBarriers().size(), 1u) << c.what << ": nothing was written since";
    }
    drainErrors();
    // The resolve works with the surfaces as render targets, so the default targets go back before
    // the surfaces are destroyed.
    device->SetRenderTargets(1, nullptr, nullptr, 0, -1, 0);
    device->DestroyRenderSurface(msaa);
    device->DestroyRenderSurface(resolved);
    device->DeleteTexture(texture);

    if (GetParam() == 17)
    {
        std::string log;
        drawProgram = LoadGLTestProgram(device->Api(), ORVEX_GL_TEST_PROGRAMS, "buffer_view_sample", false,
                                        "BufferViewSample", owner, log);
        ASSERT_TRUE(drawProgram->IsSupported()) << log;
        ASSERT_EQ(owner.layout->buffers.size(), 1u);
        const ComputeBufferID values = Buffer(64);
        Dispatch(Kernel(kFillKernel), {{0, values, -1}}, {}, 1);
        const float quad[] = {-1, -1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0, -1, 1, 0, 1, 1, 0};
        GfxBufferDesc desc;
        desc.size = sizeof(quad);
        desc.target = 1;
        GfxBuffer* vertices = device->CreateBuffer(desc, quad, 0);
        device->SetViewport(Rectf(0, 0, 1, 1));
        GpuProgram* stages[6] = {drawProgram};
        const GpuProgramParamLayout* layouts[6] = {owner.layout};
        RecordedBarriers().clear();
        // The second pass repeats the draw with no write in between, so it must add no barrier to
        // the record.
        for (int draw = 0; draw < 2; ++draw)
        {
            device->SetShadersMainThread(stages, layouts);
            // No values, no textures, the buffer at position 0.
            std::vector<uint32_t> words = {kPackedListEnd, 0, 0, static_cast<uint32_t>(values), 0, 0xFFFFFFFF,
                                           0xFFFFFFFF};
            ShaderParameterPack pack(kMemTempAlloc);
            ShaderParameterPack::Stage& stage = pack.BeginStage(0);
            stage.values.resize_uninitialized(static_cast<uint32_t>(words.size() * 4));
            std::memcpy(stage.values.data(), words.data(), words.size() * 4);
            device->ApplyShaderParameters(&pack);
            VertexChannelsInfo channels;
            channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
            const VertexStreamSource stream = {vertices, 12};
            DrawBufferRange range;
            range.vertexCount = 6;
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(channels), 0);
        }
        // The buffer is bound as storage and sampled through its texture view, so both kinds are
        // due at once: 0x2000 | 0x8 = 0x2008.
        EXPECT_EQ(RecordedBarriers(), (std::vector<GLbitfield>{0x2008})) << "one barrier, before the first draw";
        EXPECT_NE(device->FindComputeBuffer(values)->textureView, 0) << "the draw sampled the buffer's view";
        // The view bound by its texture id waits for the buffer's writes too.
        Dispatch(Kernel(kFillKernel), {{0, values, -1}}, {}, 1);
        RecordedBarriers().clear();
        TextureBinding view = {};
        view.textureId = device->FindComputeBuffer(values)->textureView;
        device->SetTextures(1, 1, &view);
        device->BeforeDrawCall();
        EXPECT_EQ(RecordedBarriers(), (std::vector<GLbitfield>{0x8}));
        EXPECT_TRUE(CheckErrorGLES(device->Api(), "buffer view draw", __FILE__, __LINE__));
        device->DeleteBuffer(vertices);
    }
    device->EndFrame();
}

// A lost context takes every GL object with it: RecreateGLResources gives
// the compute buffers, their counters, the shared counter buffer and the
// constant buffers new storage of their sizes (the constant buffers with
// their last bytes) and links every kernel again under its handle; the
// kernels then run as before.
TEST_P(GLComputeDeviceTest, AfterALostContextComputeResourcesAreMadeAgain)
{
    const intptr_t scaled = Kernel(R"(layout(local_size_x = 64) in;
layout(std140) uniform Params { uint factor; };
layout(std430, binding = 0) writeonly buffer Out { uint values[]; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = factor * i + 1u; }
)");
    const intptr_t append = Kernel(kAppendKernel);
    const ComputeBufferID out = Buffer(64);
    const ComputeBufferID evens = Buffer(64, kComputeBufferAppend);
    const ComputeBufferID count = Buffer(4);
    const uint32_t sizes[1] = {16};
    void* ids[1] = {};
    device->CreateComputeConstantBuffers(1, sizes, ids);
    ASSERT_NE(ids[0], nullptr);
    const uint32_t staging[4] = {3, 0, 0, 0};
    const uint32_t offsets[1] = {0};
    const int32_t bindPoints[1] = {0};
    ComputeConstantBufferUpdate update;
    update.count = 1;
    update.buffers = ids;
    update.dataSize = sizeof(staging);
    update.data = reinterpret_cast<const uint8_t*>(staging);
    update.sizes = sizes;
    update.offsets = offsets;
    update.bindPoints = bindPoints;
    update.dirtyMask = 1;
    // Used both before and after the loss, so the same steps have to give the same values. The
    // counter is set to 0 each time, which keeps the second count at 32 instead of adding to the
    // first.
    const auto run = [&]
    {
        device->UpdateComputeConstantBuffers(update);
        Dispatch(scaled, {{0, out, -1}}, {}, 1);
        device->SetComputeBufferCounterValue(evens, 0);
        Dispatch(append, {{2, evens, 0}}, {}, 1);
        device->CopyComputeBufferCount(evens, count, 0);
    };
    run();
    // Factor 3 gives 3 * 10 + 1 = 31, and half of the 64 invocations append. These results are
    // asserted, since the part after the loss means little if they are wrong.
    ASSERT_EQ(Read(out, 64)[10], 31u);
    ASSERT_EQ(Read(count, 1)[0], 32u);

    // The loss: the objects go behind the device's back.
    const GLFunctions& gl = device->Api().gl;
    GLint constantName = 0;
    // The test has just an opaque id for the constant buffer, so it asks the context which buffer
    // is bound at uniform binding 0, where the last update put it.
    gl.glGetIntegeri_v(0x8A28 /* GL_UNIFORM_BUFFER_BINDING */, 0, &constantName);
    ASSERT_NE(constantName, 0);
    std::vector<GLuint> buffers = {static_cast<GLuint>(constantName), device->SharedCounters().buffer->GetBuffer()};
    for (ComputeBufferID id : {out, evens, count})
    {
        const ComputeBufferGLES* record = device->FindComputeBuffer(id);
        buffers.push_back(record->buffer->GetBuffer());
        // A buffer made without a counter has no counter buffer, so the pointer can be null here.
        if (record->counterBuffer != nullptr)
            buffers.push_back(record->counterBuffer->GetBuffer());
    }
    // GL does not delete a program while it is in use but puts the deletion off, so the current
    // one is released first.
    gl.glUseProgram(0);
    gl.glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    // The handle is a pointer to the device's record. Just the GL program in it is deleted; the
    // record stays, and its handle has to work again afterwards.
    for (intptr_t program : {scaled, append})
        gl.glDeleteProgram(reinterpret_cast<ComputeProgramGLES*>(program)->program);
    {
        LogCapture logs;
        device->RecreateGLResources();
        EXPECT_EQ(logs.Count("compute program could not be made"), 0);
        ASSERT_NE(device->Contexts()->Current(), nullptr) << "the current context is the device's again";
    }

    for (intptr_t program : {scaled, append})
    {
        GLint linked = 0;
        // The record is reached through the old handle, and has to hold a linked program again.
        gl.glGetProgramiv(reinterpret_cast<ComputeProgramGLES*>(program)->program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
    }
    EXPECT_NE(device->SharedCounters().buffer->GetBuffer(), 0u);
    EXPECT_EQ(device->SharedCounters().slots[0], 0) << "the slots went with the shared buffer";
    EXPECT_EQ(device->FindComputeBuffer(evens)->counterSlot, -1);
    for (ComputeBufferID id : {out, evens, count})
    {
        const ComputeBufferGLES* record = device->FindComputeBuffer(id);
        EXPECT_NE(record->buffer->GetBuffer(), 0u) << id;
        // The product is widened to 64 bits before the multiplication, so it cannot wrap before it
        // is compared.
        EXPECT_EQ(record->buffer->GetSize(), uint64_t(record->count) * record->stride) << id;
    }
    EXPECT_EQ(Read(out, 64), std::vector<uint32_t>(64, 0)) << "new storage starts cleared";
    device->CopyComputeBufferCount(evens, count, 0);
    EXPECT_EQ(Read(count, 1)[0], 0u) << "the counter starts again at 0";
    // The constant buffer kept its factor: not dirty, still 3.
    update.dirtyMask = 0;
    run();
    const std::vector<uint32_t> values = Read(out, 64);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(values[i], 3 * i + 1) << i;
    EXPECT_EQ(Read(count, 1)[0], 32u);
    std::vector<uint32_t> appended = Read(evens, 32);
    std::sort(appended.begin(), appended.end());
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(appended[i], 2 * i) << i;
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "after the loss", __FILE__, __LINE__));
    device->DestroyComputeConstantBuffers(1, ids);
}

// Each TEST_P above runs twice, once for each value. A further value would be treated as ES, since
// the tests compare just with 17.
INSTANTIATE_TEST_SUITE_P(CoreAndES, GLComputeDeviceTest, ::testing::Values(17, 11));
} // namespace
