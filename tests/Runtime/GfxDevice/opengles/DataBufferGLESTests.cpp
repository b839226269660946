// The buffer pool, the buffer records, the API layer's buffer operations and
// the uniform buffer set, over the recording driver.

#include <gtest/gtest.h>

#include "GLTestDriver.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

using namespace gles;

namespace
{
// The answer every fake wait gives. GL_TIMEOUT_EXPIRED means the GPU has not reached the fence
// yet. SetUp puts it back, since a test that sets GL_ALREADY_SIGNALED would otherwise pass that on
// to the next one.
GLenum s_WaitResult = GL_TIMEOUT_EXPIRED;

// The counter is static, so names run on from 1000 across tests. A name is not handed out twice,
// and none is 0, which DeleteBuffer takes as no buffer.
void GenBufferNames(GLsizei count, GLuint* names)
{
    static GLuint next = 1000;
    for (GLsizei i = 0; i < count; ++i)
        names[i] = next++;
}

// Every fence is the same non-null token, so fences cannot be told apart and all of them signal
// together once s_WaitResult changes.
GLsync FenceSync(GLenum, GLbitfield)
{
    static char token;
    return reinterpret_cast<GLsync>(&token);
}

GLenum ClientWaitSync(GLsync, GLbitfield, GLuint64)
{
    return s_WaitResult;
}

void DeleteSync(GLsync) {}

// Tests act on api and manager, then read back which GL calls reached the recording driver. The
// capabilities and the driver are shared by all tests, so both are reset before and after each
// one.
class DataBufferGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        GLCaps& caps = GetGraphicsCaps().gl;
        caps.glLevel = 12;
        caps.hasBufferCopy = true;
        caps.bufferCopyMethod = 2;
        caps.hasUniformBuffer = true;
        caps.maxUniformBufferBindings = 16;
        driver().InstallShims(api);
        // Set after InstallShims, which fills the GL entry points and would replace it. The tests
        // need distinct buffer names, as they tell buffers apart by them.
        api.gl.glGenBuffers = &GenBufferNames;
        api.ResetState(ContextStateGLES());
        s_WaitResult = GL_TIMEOUT_EXPIRED;
        // Comes last, so that calls made by ResetState do not count in a test.
        driver().ClearCalls();
    }
    void TearDown() override
    {
        manager.ForgetAll();
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    // Null entry points make a context without fence syncs. The three are switched together, as a
    // fence that can be made must also be waited for and deleted.
    void UseFences(bool on)
    {
        api.gl.glFenceSync = on ? &FenceSync : nullptr;
        api.gl.glClientWaitSync = on ? &ClientWaitSync : nullptr;
        api.gl.glDeleteSync = on ? &DeleteSync : nullptr;
    }
    // A free buffer of the kind and size, last drawn `idle` frames ago.
    DataBufferGLES* FreeBuffer(uint64_t size, int32_t kind)
    {
        // The buffer is not drawn between acquire and release, so it is free at once, with no
        // frame to wait for. Callers start from a pool without another match, or they could get a
        // different buffer back.
        DataBufferGLES* buffer = manager.AcquireBuffer(size, kind, false);
        manager.ReleaseBuffer(buffer);
        return buffer;
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }

    ApiGLES api;
    // Holds a pointer to api, so it is declared after it: members are destroyed in reverse order,
    // and the manager goes first.
    BufferManagerGLES manager{&api};
};

// A free buffer fits a request for 1000 when its kind matches and its size is at least 1000 and
// below 1500. So 1499 is reused, 1500 is already too wasteful, 999 is too small, and 1200 of kind
// 2 is the right size in the wrong kind.
TEST_F(DataBufferGLESTest, AcquireReusesAFreeBufferBelowOneAndAHalfTimesTheRequest)
{
    const struct
    {
        uint64_t freeSize;
        int32_t freeKind;
        bool reused;
    } cases[] = {{1499, 1, true}, {1500, 1, false}, {1000, 1, true}, {999, 1, false}, {1200, 2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.freeSize);
        DataBufferGLES* free = FreeBuffer(c.freeSize, c.freeKind);
        DataBufferGLES* got = manager.AcquireBuffer(1000, 1, false);
        EXPECT_EQ(got == free, c.reused);
        // A reused buffer keeps its own size.
        EXPECT_EQ(got->GetSize(), c.reused ? c.freeSize : 1000u);
        // When the free buffer was refused, the pool now holds two. Forgetting both leaves the
        // next case with a single candidate.
        manager.ReleaseBuffer(got);
        manager.ForgetAll();
    }
}

TEST_F(DataBufferGLESTest, SizesAboveTheGLLimitAreRefused)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.AcquireBuffer(kDataBufferMaxSize + 1, 1, false), nullptr);
    // The largest 64-bit value: a size check that added to it or scaled it first would wrap round
    // and let it through.
    EXPECT_EQ(manager.AcquireBuffer(~0ull, 1, false), nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("exceeds the GL limit"), std::string::npos) << printed;
    // The largest accepted size does not overflow the 1.5x rule.
    DataBufferGLES* big = FreeBuffer(kDataBufferMaxSize, 3);
    // Getting the same pointer back shows that the upper bound did not wrap. A wrapped bound would
    // be below the buffer's own size, and the pool would make a second buffer.
    EXPECT_EQ(manager.AcquireBuffer(kDataBufferMaxSize, 3, false), big);
    manager.ReleaseBuffer(big);
}

TEST_F(DataBufferGLESTest, ABufferDrawnThisFrameWaitsForItsFence)
{
    UseFences(true);
    DataBufferGLES* buffer = manager.AcquireBuffer(256, 0, false);
    // Marks the buffer as used by the current frame. Without this the release would put it
    // straight into the free list, as in FreeBuffer.
    buffer->RecordRender();
    manager.ReleaseBuffer(buffer);
    EXPECT_EQ(manager.PendingCount(), 1u);
    // The frame's fence is set at the swap; it has not signalled yet.
    manager.AdvanceFrame();
    manager.AdvanceFrame();
    EXPECT_EQ(manager.PendingCount(), 1u);
    // One fence for each of the two frame changes. Neither has signalled, so neither has been
    // retired.
    EXPECT_EQ(manager.FenceCount(), 2u);
    s_WaitResult = GL_ALREADY_SIGNALED;
    // This change polls the fences again, finds them signalled and moves the buffer from pending
    // to the free list of its kind, 0.
    manager.AdvanceFrame();
    EXPECT_EQ(manager.PendingCount(), 0u);
    EXPECT_EQ(manager.FreeCount(0), 1u);
    EXPECT_EQ(manager.AcquireBuffer(256, 0, false), buffer);
    manager.ReleaseBuffer(buffer);
}

// With no fence to ask, age decides. A buffer drawn in frame N is pending in frames N to N + 3 and
// free from N + 4, so the loop body runs four times.
TEST_F(DataBufferGLESTest, WithoutFenceSyncsTheGPUIsFourFramesBehind)
{
    UseFences(false);
    DataBufferGLES* buffer = manager.AcquireBuffer(256, 0, false);
    const uint32_t drawn = manager.CurrentFrame();
    buffer->RecordRender();
    manager.ReleaseBuffer(buffer);
    while (manager.CurrentFrame() < drawn + 4)
    {
        EXPECT_EQ(manager.PendingCount(), 1u) << manager.CurrentFrame();
        manager.AdvanceFrame();
    }
    EXPECT_EQ(manager.PendingCount(), 0u);
    EXPECT_EQ(manager.FreeCount(0), 1u);
}

// Large buffers are given up sooner than small ones. One of 300000 bytes survives 8 idle frames
// and goes at 9, while one of 1000 bytes lasts until 59. The pairs on either side of each limit
// pin the exact frame.
TEST_F(DataBufferGLESTest, IdleFreeBuffersAreCollectedByTheirScore)
{
    UseFences(false);
    const struct
    {
        uint64_t size;
        uint32_t idle;
        bool collected;
    } cases[] = {{300000, 8, false}, {300000, 9, true}, {600000, 9, true}, {1000, 58, false}, {1000, 59, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " idle " << c.idle);
        // A pool for each case, so its frame counter and free lists hold nothing from the case
        // before.
        BufferManagerGLES pool(&api);
        DataBufferGLES* buffer = pool.AcquireBuffer(c.size, 1, false);
        buffer->RecordRender();
        const uint32_t drawn = pool.CurrentFrame();
        pool.ReleaseBuffer(buffer);
        while (pool.CurrentFrame() < drawn + c.idle)
            pool.AdvanceFrame();
        // Advancing frames must not collect anything by itself. The shortest idle time, 8, is also
        // past the four frames a drawn buffer stays pending, so a zero free count below means
        // collected and not still waiting.
        ASSERT_EQ(pool.FreeCount(1) + pool.PendingCount(), 1u);
        pool.CollectGarbage();
        EXPECT_EQ(pool.FreeCount(1) == 0, c.collected);
        pool.ForgetAll();
    }
}

// The hint follows from the kind alone, while the target also depends on the capabilities. Kind 11
// is outside the known range: it falls back to GL_DYNAMIC_DRAW, prints an error and gets a target
// index that matches no real one.
TEST_F(DataBufferGLESTest, UsageKindsGiveTheirHintAndTarget)
{
    const struct
    {
        int32_t kind;
        bool mali;
        bool copy;
        GLenum hint;
        int32_t target;
    } cases[] = {{0, false, true, GL_STATIC_DRAW, 2},   {1, true, true, GL_DYNAMIC_DRAW, 1},
                 {2, false, false, GL_STREAM_DRAW, 1},  {3, true, true, GL_STATIC_COPY, 2},
                 {5, true, true, GL_DYNAMIC_DRAW, 0},   {6, false, true, GL_STREAM_DRAW, 2},
                 {7, false, false, GL_STATIC_DRAW, 1},  {8, true, true, GL_DYNAMIC_DRAW, 2},
                 {11, false, true, GL_DYNAMIC_DRAW, static_cast<int32_t>(0xDEADDEAD)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        GetGraphicsCaps().gl.isMaliGpu = c.mali;
        GetGraphicsCaps().gl.hasBufferCopy = c.copy;
        testing::internal::CaptureStdout();
        EXPECT_EQ(GetDataBufferUsageHint(c.kind), c.hint);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Compares two truths, so it fails both when kind 11 prints nothing and when a valid kind
        // prints the error.
        EXPECT_EQ(printed.find("ERROR: Invalid DataBufferGLES usage: 11") != std::string::npos, c.kind == 11);
        EXPECT_EQ(GetDataBufferTargetIndex(c.kind), c.target);
    }
}

// GL drops a deleted buffer from the current context's bindings, and the cached bindings have to
// follow. Otherwise a later bind of a reused name could be filtered out as already done.
TEST_F(DataBufferGLESTest, DeletingABoundBufferUnbindsItFirst)
{
    GLuint buffer = api.CreateBuffer(1, 64, nullptr, GL_DYNAMIC_DRAW);
    api.BindUniformBuffer(5, buffer);
    // A different name on the neighbouring point, which the deletion has to leave alone.
    api.BindUniformBuffer(6, buffer + 1);
    // Kept because DeleteBuffer overwrites the variable with -1.
    const GLuint name = buffer;
    driver().ClearCalls();
    api.DeleteBuffer(buffer);
    EXPECT_EQ(buffer, static_cast<GLuint>(-1));
    const int bindBase = GLTestDriver::SlotOf("glBindBufferBase");
    const int deleteSlot = GLTestDriver::SlotOf("glDeleteBuffers");
    std::vector<std::vector<int64_t>> binds;
    bool deletedAfterUnbind = false;
    // Calls are in the order they were made, so a delete seen while binds is still empty came
    // before the unbind.
    for (const GLTestCall& call : driver().calls)
    {
        if (call.slot == bindBase)
            binds.push_back(call.args);
        if (call.slot == deleteSlot)
            deletedAfterUnbind = !binds.empty();
    }
    ASSERT_EQ(binds.size(), 1u) << "uniform binding 5 only";
    EXPECT_EQ(binds.back(), (std::vector<int64_t>{GL_UNIFORM_BUFFER, 5, 0}));
    EXPECT_TRUE(deletedAfterUnbind);
    EXPECT_EQ(api.BoundUniformBuffer(5), 0);
    EXPECT_EQ(api.BoundUniformBuffer(6), static_cast<GLint>(name + 1));
    EXPECT_EQ(api.BoundBuffer(2), 0) << "the copy-write target it was made on";
    GLuint none = 0;
    driver().ClearCalls();
    api.DeleteBuffer(none);
    EXPECT_EQ(driver().Count("glDeleteBuffers"), 0);
}

// The copy method overrides the index the caller asks for: method 2 turns index 0 into the
// copy-write target, and method 1 turns index 2 into the array target. On Mali the caller's index
// is used, so 0 gives the element array target.
TEST_F(DataBufferGLESTest, BindsGoToTheCopyMethodTargetExceptOnMali)
{
    EXPECT_EQ(api.BindBuffer(7, 0), GL_COPY_WRITE_BUFFER);
    GetGraphicsCaps().gl.bufferCopyMethod = 1;
    EXPECT_EQ(api.BindBuffer(7, 2), GL_ARRAY_BUFFER);
    GetGraphicsCaps().gl.isMaliGpu = true;
    EXPECT_EQ(api.BindBuffer(7, 0), GL_ELEMENT_ARRAY_BUFFER);
    driver().ClearCalls();
    EXPECT_EQ(api.BindBuffer(7, 0), GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(driver().Count("glBindBuffer"), 0) << "cached";
}

class ConstantBufferSetGLESTest : public DataBufferGLESTest
{
protected:
    void SetUp() override
    {
        DataBufferGLESTest::SetUp();
        // The set takes its buffers from the shared manager, which must therefore point at this
        // test's api.
        BufferManagerGLES::Get().SetApi(&api);
    }
    void TearDown() override
    {
        // The set lets go first, while the manager still exists. The manager is then destroyed so
        // that the next test does not find one that points to a dead api.
        set.Clear();
        BufferManagerGLES::Get().ForgetAll();
        BufferManagerGLES::Destroy();
        DataBufferGLESTest::TearDown();
    }
    // Counts full and partial uploads alike, so the tests do not depend on which one is chosen.
    int Uploads() const { return driver().Count("glBufferData") + driver().Count("glBufferSubData"); }

    ConstantBufferSetGLES set;
};

TEST_F(ConstantBufferSetGLESTest, AnUnchangedValueLeavesTheRecordClean)
{
    const float initial[4] = {1, 2, 3, 4};
    const int32_t index = set.Create(7, 16, initial);
    ASSERT_EQ(set.Find(7, 3, 16), index);
    // Sends the initial contents, so that the record is clean before the value tests start.
    set.UpdateAndBind(2, false);
    EXPECT_FALSE(set.IsDirty(index));
    driver().ClearCalls();
    // Offset 8 is the third float, and initial[2] is 3 already. The write changes no byte and must
    // not cost an upload.
    const float same = 3;
    set.SetValue(index, 8, &same, 4);
    EXPECT_FALSE(set.IsDirty(index));
    set.UpdateAndBind(2, false);
    EXPECT_EQ(Uploads(), 0);
    const float other = 5;
    set.SetValue(index, 8, &other, 4);
    EXPECT_TRUE(set.IsDirty(index));
    set.UpdateAndBind(2, false);
    EXPECT_EQ(Uploads(), 1);
    // Outside the record: ignored.
    set.SetValue(index, 14, &other, 4);
    // The write above would end at byte 18 of a 16-byte record, and index 9 names no record.
    // Either one, if stored, would change the contents and mark the record dirty.
    set.SetValue(9, 0, &other, 4);
    EXPECT_FALSE(set.IsDirty(index));
}

TEST_F(ConstantBufferSetGLESTest, EyeUpdatesSkipRecordsWithoutDistinctAlternates)
{
    const int32_t shared = set.Create(1, 16, nullptr);
    const int32_t left = set.Create(2, 16, nullptr);
    set.Find(1, 4, 16);
    // Both alternates are record 2, linked to record 1, so switching eyes would change nothing.
    set.LinkStereo(ConstantBufferSetGLES::Key(2, 16), ConstantBufferSetGLES::Key(2, 16), ConstantBufferSetGLES::Key(1, 16),
                   16);
    driver().ClearCalls();
    set.UpdateAndBind(0, true);
    EXPECT_EQ(driver().Count("glBindBufferBase"), 0) << "both alternates are one record";
    // A full update does bind, and it binds the alternate in place of the shared record. The last
    // check keeps this meaningful: the two records have different buffers.
    set.UpdateAndBind(0, false);
    ASSERT_EQ(driver().CallsOf("glBindBufferBase").size(), 1u);
    EXPECT_EQ(driver().CallsOf("glBindBufferBase")[0].args[2], static_cast<int64_t>(set.Buffer(left)->GetBuffer()));
    EXPECT_NE(set.Buffer(shared), set.Buffer(left));
}
} // namespace
