/*
 * Recordings are checked for how they store, trim, time and return snapshots of an avatar memory
 * with an optional controller memory. A small fixture builds both memories in one arena, and the
 * tests change the pivot weight before recording so that each stored frame can be recognised
 * afterwards. Frames go in with a time step and come back either by slot from the frame array or
 * by time through a seek. What StartRecording was last given decides whether the frames form a
 * ring of fixed size or a list that grows.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Core/AnimatorRecorder.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
// A controller memory of one state machine, and an avatar memory whose
// pivot weight tells the snapshots apart.
struct Memories
{
    // The machine is finished before its constants go into the controller constant, and that
    // constant must exist before the controller memory can be created from it. The raw pointers
    // are arena allocations, so the struct releases none of them itself.
    Memories()
    {
        machine.State(1, {0});
        machine.Finish(nullptr);
        ArenaRecordAllocator records(arena);
        const StateMachineConstant* machines[] = {machine.constant};
        LayerConstant* layer = CreateLayerConstant(0, 0, records);
        const LayerConstant* layers[] = {layer};
        constant = CreateControllerConstant(layers, 1, machines, 1, machine.valuesConstant, machine.values, records);
        controller = CreateControllerMemory(*constant, arena);
        avatar = CreateAvatarMemory(arena);
    }
    smtest::MachineBuilder machine;
    ChainedBlobAllocator arena;
    ControllerConstant* constant = nullptr;
    ControllerMemory* controller = nullptr;
    AvatarMemory* avatar = nullptr;
};
} // namespace

TEST(AnimatorRecorderBuffer, ARingKeepsTheNewestFrames)
{
    Memories m;
    AnimatorRecorder recorder(kMemTempAlloc);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    recorder.StartRecording(3);
    EXPECT_EQ(recorder.GetStartTime(), -1.0f);
    for (int i = 0; i < 5; ++i)
    {
        // Frame i carries weight i and time 0.5 * i, and only even frames carry a controller.
        m.avatar->m_PivotWeight = float(i);
        recorder.RecordFrame(0.5f, *m.avatar, i % 2 == 0 ? m.controller : nullptr);
    }
    // Frames 3 and 4 wrapped into slots 0 and 1 over frames 0 and 1. The oldest is now frame 2 in
    // slot 2 (time 1.0) and the newest frame 4 in slot 1 (time 2.0), so slot order is not time
    // order.
    EXPECT_EQ(recorder.GetStart(), 2);
    EXPECT_EQ(recorder.GetStop(), 1);
    const dynamic_array<RecorderFrame>& frames = recorder.GetFrames();
    EXPECT_LT(frames[2].m_Time, frames[0].m_Time);
    EXPECT_LT(frames[0].m_Time, frames[1].m_Time);
    EXPECT_FLOAT_EQ(recorder.GetStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.0f);
    EXPECT_EQ(frames[1].m_AvatarMemory->m_PivotWeight, 4.0f);
    EXPECT_EQ(frames[0].m_ControllerMemory, nullptr);

    // Seeking: before the oldest gives the oldest, past the newest the
    // newest, between two the earlier one; state machines rebuild.
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    float time = -1.0f;
    ASSERT_TRUE(recorder.SeekPlayback(-3.0f, avatar, controller, time));
    EXPECT_EQ(avatar->m_PivotWeight, 2.0f);
    EXPECT_EQ(time, 1.0f);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->m_StateMachineMemory[0]->m_ResetPlayableGraph);
    // The flag is set on the memory that the seek returns and not on the recorded source, so the
    // recorder must hold its own copy.
    EXPECT_FALSE(m.controller->m_StateMachineMemory[0]->m_ResetPlayableGraph);
    recorder.SeekPlayback(1.75f, avatar, controller, time);
    EXPECT_EQ(avatar->m_PivotWeight, 3.0f);
    // The current frame is reported as a slot: time 1.75 falls back to frame 3 at 1.5, which sits
    // in slot 0.
    EXPECT_EQ(recorder.GetCurrent(), 0);
    EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), 1.5f);
    recorder.SeekPlayback(9.0f, avatar, controller, time);
    EXPECT_EQ(avatar->m_PivotWeight, 4.0f);
    EXPECT_EQ(time, 2.0f);
}

TEST(AnimatorRecorderBuffer, StartingChoosesTheKindOfBuffer)
{
    Memories m;
    AnimatorRecorder recorder(kMemTempAlloc);
    {
        LogCapture log;
        // StartRecording has not been called yet, so the frame is refused with one log entry. Here
        // rfind with position 0 tests for a prefix, which leaves the rest of the log text free.
        recorder.RecordFrame(0.1f, *m.avatar, nullptr);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].text.rfind("Could not record Animator. Frame allocation has failed.", 0), 0u);
    }
    EXPECT_TRUE(recorder.GetFrames().empty());
    {
        LogCapture log;
        recorder.StartRecording(20000);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].text.rfind("Could not allocate requested frameCount for Animator Recording. 10000 "
                                           "frames where allocated.",
                                           0),
                  0u);
    }
    EXPECT_EQ(recorder.GetFrameCount(), 10000);
    // A bounded recording has all its slots from the start, while an unbounded one has only as
    // many as were recorded.
    EXPECT_EQ(recorder.GetFrames().size(), 10000u);
    for (int32_t unbounded : {0, -4})
    {
        recorder.StartRecording(unbounded);
        EXPECT_EQ(recorder.GetFrameCount(), 0);
        for (int i = 0; i < 12; ++i)
            recorder.RecordFrame(0.25f, *m.avatar, m.controller);
        // The second pass also ends at 12, so restarting dropped the 12 frames of the first.
        EXPECT_EQ(recorder.GetFrames().size(), 12u);
        EXPECT_EQ(recorder.GetStart(), 0);
        // The first frame is at 0 whatever the step.
        EXPECT_EQ(recorder.GetStartTime(), 0.0f);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 2.75f);
    }
    // A cleared recorder has no frame to answer with, and records afresh.
    recorder.Clear();
    EXPECT_EQ(recorder.GetStopTime(), -1.0f);
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    float time = 0.0f;
    EXPECT_FALSE(recorder.SeekPlayback(1.0f, avatar, controller, time));
    // Clear leaves the recorder able to record without another StartRecording, and time starts at
    // 0 again.
    recorder.RecordFrame(0.25f, *m.avatar, nullptr);
    EXPECT_EQ(recorder.GetStopTime(), 0.0f);
    EXPECT_EQ(recorder.GetFrames().size(), 1u);
}
