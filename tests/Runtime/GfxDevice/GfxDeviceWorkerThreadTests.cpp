// The device worker's replay loop, run on the test thread over a ring the
// test writes: the 128-command release cadence, the quit command, unknown
// ids and the ids without a handler, out-of-range buffer writes, GPU program
// requests, and fence numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Internal/GfxCommandStream.h"
#include "Runtime/GfxDevice/Internal/GfxDeviceClientRecords.h"
#include "Support/LogCapture.h"
#include "TestGfxDevice.h"

using namespace gfxtest;

namespace
{
// Notes the ring's released read position each time InvalidateState runs.
class ReleaseWatchDevice : public TestGfxDevice
{
public:
    // The fixture must set this before replay, because InvalidateState dereferences it without a
    // check.
    CrossThreadStreamBuffer* stream = nullptr;
    // One entry is added per replayed InvalidateState, in order, so the size also tells how many
    // of those commands ran.
    std::vector<uint32_t> releasedAt;
    std::vector<int32_t> programTypes;
    void InvalidateState() override { releasedAt.push_back(stream->GetPublishedReadPosition()); }
    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t size, void* output) override
    {
        programTypes.push_back(type);
        return TestGfxDevice::CreateGpuProgram(type, source, size, output);
    }
};

// A test writes its whole stream first and replays it afterwards on the same thread. A stream
// given to Replay therefore has to end in the quit command, or in an id that stops the loop, for
// RunLoop to return.
class GfxDeviceWorkerThread : public GfxDeviceFixture
{
protected:
    void SetUp() override
    {
        GfxDeviceFixture::SetUp();
        ring.Create(CrossThreadStreamBuffer::kModeRing, kGfxStreamSize, kMemGfxThread);
        device.stream = &ring;
        worker = new GfxDeviceWorker(GfxDeviceWorker::kListStreamCount, &ring);
        worker->AttachRealDevice(&device);
    }
    void TearDown() override
    {
        // The worker goes first, while the ring and the device it was given pointers to are still
        // alive as members of the fixture.
        delete worker;
        GfxDeviceFixture::TearDown();
    }
    // Writes the bare id only. A command that takes data needs its units written straight after
    // it, in the order its handler reads them.
    void Command(GfxCommand id) { WriteGfxCommandId(ring, id); }
    void Viewport(float x)
    {
        Command(kGfxCmdSetViewport);
        WriteGfxUnit(ring, GfxUnitRect{x, 0.0f, 1.0f, 1.0f});
    }
    // Publishes what was written and replays until the quit command.
    void Replay()
    {
        ring.SubmitData();
        worker->RunLoop();
    }

    CrossThreadStreamBuffer ring;
    ReleaseWatchDevice device;
    GfxDeviceWorker* worker = nullptr;
};

TEST_F(GfxDeviceWorkerThread, ReleasesReadSpaceAfterThe128thCommandNotThe127th)
{
    for (int i = 0; i < 130; ++i)
        Command(kGfxCmdInvalidateState);
    // The loop wrote 130 commands, so index 127 below is the 128th command and index 128 is the
    // first one of the next batch.
    Command(kGfxCmdWorkerQuit);
    Replay();
    ASSERT_EQ(device.releasedAt.size(), 130u);
    EXPECT_EQ(device.releasedAt[127], 0u) << "the 128th command still sees nothing released";
    // A bare id takes 4 bytes, so 128 commands move the released position from 0 to 512. The 130th
    // command still sees 512, since the second batch is not complete.
    EXPECT_EQ(device.releasedAt[128], 128u * 4u) << "released after the 128th";
    EXPECT_EQ(device.releasedAt[129], 128u * 4u);
}

TEST_F(GfxDeviceWorkerThread, QuitInTheMiddleOfABatchStopsBeforeTheNextCommand)
{
    Viewport(1.0f);
    Command(kGfxCmdWorkerQuit);
    // This command is published together with the quit, so it is there to be read. Only the quit
    // keeps it from reaching the device.
    Viewport(2.0f);
    Replay();
    EXPECT_EQ(device.Calls("SetViewport"), (std::vector<std::string>{"SetViewport(1, 0, 1, 1)"}));
    EXPECT_TRUE(worker->IsQuitting());
    // Quitting and having stopped are separate states: the quit command sets the first, and a
    // command that cannot be handled leads to the second.
    EXPECT_FALSE(worker->HasStopped());
}

TEST_F(GfxDeviceWorkerThread, UnknownIdIsReportedOnceAndReplayStops)
{
    LogCapture logs;
    Command(kGfxCmdInvalidateState);
    Command(static_cast<GfxCommand>(10043));
    Command(kGfxCmdInvalidateState);
    Command(kGfxCmdWorkerQuit);
    Replay();
    EXPECT_EQ(device.releasedAt.size(), 1u) << "nothing after the unknown id runs";
    // 10001 is the id of the InvalidateState replayed just before the unknown one.
    EXPECT_EQ(logs.Count("Gfx command not handled: 10043 (Last command: 10001)"), 1);
    EXPECT_EQ(logs.Logs().size(), 1u);
    EXPECT_TRUE(worker->HasStopped());
    // Waiters are let go rather than left hanging.
    worker->WaitForCompletion();
    // No fence was written to this stream, so the wait can return only because replay has stopped.
    worker->WaitForFence(12345);
}

// Only the replayed commands of the list have a handler: every other id (the
// reserved ones, those between, and ids on either side of the handler
// table's span) is reported as an unknown id is, and its command fails (the
// loop stops replay on that).
TEST_F(GfxDeviceWorkerThread, EveryIdWithoutAHandlerIsReportedAndItsCommandFails)
{
    // The command list is included with a macro that keeps only the id, which makes every listed
    // command an element of this array. A command added to the list drops out of the expected
    // failures by itself.
    static constexpr uint32_t kReplayed[] = {
#define ORVEX_GFX_COMMAND(name, id) id,
#include "Runtime/GfxDevice/Internal/GfxCommandList.h"
#undef ORVEX_GFX_COMMAND
    };
    // The two extremes of the id type are added by hand because they lie far outside the span that
    // the loop below walks.
    std::vector<uint32_t> ids = {0u, 0xFFFFFFFFu};
    // Runs from one below the base to one past the last id of the table, so both edges are tried
    // along with the gaps between.
    for (uint32_t id = kGfxCommandIdBase - 1; id <= kGfxCommandIdBase + kGfxCommandIdSpan; ++id)
    {
        if (std::find(std::begin(kReplayed), std::end(kReplayed), id) == std::end(kReplayed))
            ids.push_back(id);
    }
    for (uint32_t id : ids)
    {
        SCOPED_TRACE(id);
        LogCapture logs;
        // A valid command opens each round, so the "Last command" in the message is 10001 whatever
        // id the round before ended with.
        Command(kGfxCmdInvalidateState);
        WriteGfxUnit(ring, id);
        ring.SubmitData();
        // Running single commands shows the return value for each id and lets one worker go
        // through them all, where RunLoop would stop at the first.
        EXPECT_TRUE(worker->RunCommand(ring));
        EXPECT_FALSE(worker->RunCommand(ring));
        char expected[96];
        // The id is printed as a signed number, so 0xFFFFFFFF is expected as -1.
        std::snprintf(expected, sizeof(expected), "Gfx command not handled: %d (Last command: 10001)",
                      static_cast<int>(id));
        EXPECT_EQ(logs.Count(expected), 1);
        EXPECT_EQ(logs.Logs().size(), 1u);
        EXPECT_EQ(worker->GetLastCommand(), id);
        // RunLoop and its releases take no part here, so the test gives back the bytes it has read
        // before the next round writes more.
        ring.ReleaseReadData();
    }
    EXPECT_EQ(device.releasedAt.size(), ids.size());
}

// The first and the last id of the handler table replay.
TEST_F(GfxDeviceWorkerThread, TheFirstAndLastIdsOfTheTableReplay)
{
    // Fails the build when a command is added beyond either end of the table, since the ids
    // replayed below would then no longer be its edges.
    static_assert(kGfxCmdInvalidateState == kGfxCommandIdBase &&
                  kGfxCmdSetPassStencilRef == kGfxCommandIdBase + kGfxCommandIdSpan - 1);
    LogCapture logs;
    int calls = 0;
    Command(kGfxCmdInvalidateState);
    Command(kGfxCmdRunOnWorker);
    // A lambda without captures converts to a plain function pointer. The address of the local
    // counter stays valid because the replay finishes inside this test.
    WriteGfxUnit(ring, GfxUnitRunOnWorker{[](void* count) { ++*static_cast<int*>(count); }, &calls});
    Command(kGfxCmdApplyPropertySheet);
    // A block size of 0 means that no payload follows. The sheet is still applied, only without
    // values.
    WriteGfxUnit(ring, GfxUnitInt{0});
    Command(kGfxCmdSetPassStencilRef);
    WriteGfxUnit(ring, GfxUnitInt{7});
    Command(kGfxCmdWorkerQuit);
    Replay();
    EXPECT_EQ(device.releasedAt.size(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(device.GetPassStencilRef(), 7);
    ASSERT_EQ(device.appliedSheets.size(), 1u);
    EXPECT_TRUE(device.appliedSheets[0].values.empty());
    EXPECT_TRUE(logs.Logs().empty());
    EXPECT_FALSE(worker->HasStopped());
    EXPECT_EQ(worker->GetLastCommand(), static_cast<uint32_t>(kGfxCmdWorkerQuit));
}

// A damaged sheet block is reported and applies nothing; the command after
// it still reads.
TEST_F(GfxDeviceWorkerThread, DamagedSheetBlocksAreReportedAndTheNextCommandReads)
{
    // Entry count, then name, kind, count, array length, byte size, bytes.
    struct Case
    {
        const char* what; // the fault
        std::vector<int32_t> words;
    };
    // In the second case one entry of kind 1 claims a count of 2 with 16 bytes, while the last
    // case pairs a count of 1 with 16 bytes for that kind. The third declares 16 bytes but only
    // two words, 8 bytes, follow. The fourth announces three entries and holds one. The last puts
    // kind 1 before kind 0.
    const Case cases[] = {
        {"kind out of range", {1, 7, 9, 1, 0, 4, 0}},
        {"bytes not the count's", {1, 7, 1, 2, 0, 16, 0, 0, 0, 0}},
        {"value past the block", {1, 7, 0, 4, 0, 16, 0, 0}},
        {"more entries than fit", {3, 7, 0, 1, 0, 4, 0}},
        {"kinds out of order", {2, 7, 1, 1, 0, 16, 0, 0, 0, 0, 8, 0, 1, 0, 4, 0}},
    };
    LogCapture logs;
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        const uint32_t size = static_cast<uint32_t>(c.words.size() * 4);
        // Both commands carry the same size and block, so each damaged block is tried through both
        // and gives two reports.
        for (GfxCommand id : {kGfxCmdApplyPropertySheet, kGfxCmdSetInstanceData})
        {
            Command(id);
            WriteGfxUnit(ring, GfxUnitInt{static_cast<int32_t>(size)});
            WriteGfxPayload(ring, c.words.data(), size, false);
            char line[96];
            std::snprintf(line, sizeof(line),
                          "Gfx property sheet block of %u bytes is damaged; its values are not applied", size);
            expected.push_back(line);
        }
        // If a damaged block were not consumed in full, its leftover bytes would be read as the
        // next command id and this viewport would go missing.
        Viewport(3.0f);
    }
    Command(kGfxCmdWorkerQuit);
    Replay();
    std::vector<std::string> damaged;
    // Only the first line of each matching entry is compared, as a log entry may hold further
    // lines after the message.
    for (const std::string& line : logs.Get())
        if (line.find("is damaged") != std::string::npos)
            damaged.push_back(line.substr(0, line.find('\n')));
    EXPECT_EQ(damaged, expected);
    EXPECT_TRUE(device.appliedSheets.empty());
    EXPECT_TRUE(device.instanceUploads.empty());
    EXPECT_EQ(device.Calls("SetViewport").size(), std::size(cases));
}

TEST_F(GfxDeviceWorkerThread, OutOfRangeBufferWriteIsDroppedAndTheNextCommandReads)
{
    LogCapture logs;
    ClientGfxBuffer record;
    record.desc.size = 16;
    Command(kGfxCmdCreateBuffer);
    WriteGfxUnit(ring, GfxUnitPointer{&record});
    WriteGfxUnit(ring, GfxUnitBufferCreate{0, 0});
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Write
    {
        uint32_t offset, size;
    };
    // The buffer holds 16 bytes. 8 + 16 = 24 runs past the end, offset 20 lies beyond it even with
    // size 0, and 4 + 8 = 12 fits, which makes two errors and one write.
    for (Write w : {Write{8, 16}, Write{20, 0}, Write{4, 8}})
    {
        Command(kGfxCmdEndBufferWrite);
        WriteGfxUnit(ring, GfxUnitBufferWrite{&record, w.offset, w.size});
        // The payload is in the stream for refused writes too, so replay has to step over it to
        // find the next id.
        WriteGfxPayload(ring, bytes, w.size, false);
    }
    Viewport(3.0f);
    Command(kGfxCmdWorkerQuit);
    Replay();
    EXPECT_EQ(logs.Count("Illegal offset/size in BeginBufferWrite()"), 2);
    EXPECT_EQ(device.Calls("BeginBufferWrite"), (std::vector<std::string>{"BeginBufferWrite(offset=4, size=8)"}));
    EXPECT_EQ(device.Calls("SetViewport"), (std::vector<std::string>{"SetViewport(3, 0, 1, 1)"}));
    ASSERT_NE(record.real, nullptr);
    const std::vector<uint8_t>& stored = static_cast<TestGfxBuffer*>(record.real)->bytes;
    // The payload starts at the source's first byte and not at the offset: buffer bytes 4 to 11
    // hold source bytes 0 to 7.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 4, stored.begin() + 12), std::vector<uint8_t>(bytes, bytes + 8));
    // The stream has no command that deletes the buffer, so the test does it.
    device.DeleteBuffer(record.real);
}

TEST_F(GfxDeviceWorkerThread, GpuProgramRequestsAreDrainedInEnqueueOrder)
{
    GpuProgram* results[3] = {};
    GfxDeviceWorker::GpuProgramRequest requests[3];
    // The types are deliberately not in ascending order, so a drain that sorted them would be
    // noticed.
    const int32_t types[3] = {2, 5, 3};
    for (int i = 0; i < 3; ++i)
    {
        requests[i].type = types[i];
        requests[i].output = nullptr;
        requests[i].result = &results[i];
        // Requests are queued by pointer outside the ring, and the single command below drains all
        // three. They and the result slots must outlive the replay.
        worker->EnqueueGpuProgramRequest(&requests[i]);
    }
    Command(kGfxCmdRunGpuProgramRequests);
    Command(kGfxCmdWorkerQuit);
    Replay();
    EXPECT_EQ(device.programTypes, (std::vector<int32_t>{2, 5, 3}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(requests[i].done.TryWaitForSignal()) << i;
        device.DestroyGpuProgram(results[i]);
    }
}

TEST_F(GfxDeviceWorkerThread, PresentSignalsOnlyWhenAskedAndKeepsTheCount)
{
    Command(kGfxCmdPresentFrame);
    WriteGfxUnit(ring, GfxUnitPresent{1, -1, 1});
    Command(kGfxCmdPresentFrame);
    WriteGfxUnit(ring, GfxUnitPresent{0, -1, 2});
    Command(kGfxCmdWorkerQuit);
    Replay();
    EXPECT_EQ(device.Calls("PresentFrame").size(), 2u);
    EXPECT_EQ(worker->GetPresentedCount(), 2);
    // Both presents reach the device but only one left a signal. The first take consumes it and
    // the second finds none.
    EXPECT_TRUE(worker->TryTakeSignal(0));
    EXPECT_FALSE(worker->TryTakeSignal(0));
}

TEST_F(GfxDeviceWorkerThread, StreamPositionsNearTheTopOfTheCircleWrap)
{
    // Leaves 256 bytes before the 32-bit position wraps. Forty viewports of at least 20 bytes each
    // need 800, so the wrap falls among them, before the texture payload.
    ring.SetStreamPosition(0xFFFFFF00u);
    std::vector<uint8_t> texels(5000);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 40; ++i)
        Viewport(static_cast<float>(i));
    Command(kGfxCmdUploadTexture2D);
    WriteGfxUnit(ring, GfxUnitUpload2D{7, 2, 5000, 50, 25, 4, 1, 0, 0, 0});
    WriteGfxPayload(ring, texels.data(), 5000, false);
    Viewport(99.0f);
    Command(kGfxCmdWorkerQuit);
    // Checked before replay: a write position that had not wrapped would still be at 0xFFFFFF00 or
    // above.
    EXPECT_LT(ring.GetWritePosition(), 0x10000u) << "the positions went past 2^32";
    Replay();
    EXPECT_EQ(device.Calls("SetViewport").size(), 41u);
    EXPECT_EQ(device.Calls("SetViewport").back(), "SetViewport(99, 0, 1, 1)");
    char expected[128];
    std::snprintf(expected, sizeof(expected), "UploadTexture2D(id=7, dim=2, size=5000, sum=%08x",
                  TestGfxDevice::Checksum(texels.data(), texels.size()));
    ASSERT_EQ(device.Calls("UploadTexture2D").size(), 1u);
    // The expected text stops after the checksum, so it is matched as a prefix: rfind from
    // position 0 gives 0 only if the call starts with it.
    EXPECT_EQ(device.Calls("UploadTexture2D")[0].rfind(expected, 0), 0u) << device.Calls("UploadTexture2D")[0];
}

TEST(GfxDeviceWorkerFence, NumbersSkipZeroAndCompareAcrossTheSignBoundary)
{
    EXPECT_EQ(NextCPUFenceNumber(0), 1);
    // -1 + 1 would be 0, which is skipped, so the next number is 1.
    EXPECT_EQ(NextCPUFenceNumber(-1), 1);
    EXPECT_EQ(NextCPUFenceNumber(0x7fffffff), static_cast<int32_t>(0x80000000u));
    // As plain signed values 0x80000000 is the smallest number. The wrapped difference to
    // 0x7fffffff is 1, so it counts as the later fence.
    EXPECT_GT(CompareCPUFences(static_cast<int32_t>(0x80000000u), 0x7fffffff), 0);
    EXPECT_LT(CompareCPUFences(0x7fffffff, static_cast<int32_t>(0x80000000u)), 0);
    EXPECT_EQ(CompareCPUFences(5, 5), 0);
    EXPECT_GT(CompareCPUFences(1, -1), 0);
}
} // namespace
