/*
 * Keeps recorded frames in one array and walks it with three indices: start (oldest), stop
 * (newest) and current (last recorded or sought). Next moves an index and wraps it when
 * m_FrameCount is positive; at 0 the array grows instead, and -1 means recording was never
 * started. RecordFrame stamps and stores after the current index, and SeekPlayback moves that
 * index, so a seek also affects later recording. Frames hold raw pointers, which Release must
 * free.
 */
#include "Runtime/Animation/Core/AnimatorRecorder.h"

#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

void* AnimatorRecorder::CopyAllocator::Allocate(size_t size, size_t alignment)
{
    return ORVEX_MALLOC_ALIGNED_NULL(GetMemoryLabel(), size, alignment);
}

void AnimatorRecorder::CopyAllocator::Deallocate(void* address)
{
    // A frame recorded without a controller, or a ring slot not yet filled, passes null here
    // through Release.
    if (address != nullptr)
        ORVEX_FREE(GetMemoryLabel(), address);
}

AnimatorRecorder::AnimatorRecorder(MemoryLabel label) : m_Frames(label), m_Allocator(label) {}

AnimatorRecorder::~AnimatorRecorder()
{
    // RecorderFrame has no destructor, so the copies must be freed before the array that points to
    // them goes.
    Clear();
    m_Frames.clear_dealloc();
}

void AnimatorRecorder::Release(RecorderFrame& frame)
{
    m_Allocator.Deallocate(frame.m_AvatarMemory);
    m_Allocator.Deallocate(frame.m_ControllerMemory);
    // Nulls the pointers, so that releasing the same slot again frees nothing.
    frame = RecorderFrame();
}

void AnimatorRecorder::Clear()
{
    for (RecorderFrame& frame : m_Frames)
        Release(frame);
    m_Frames.clear();
}

void AnimatorRecorder::StartRecording(int32_t frameCount)
{
    Clear();
    if (frameCount < 1)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
            ORVEX_WARNING("Could not allocate requested frameCount for Animator Recording. %d frames where allocated.",
                          kMaxFrameCount);
        const int32_t kept = frameCount < kMaxFrameCount ? frameCount : kMaxFrameCount;
        m_Frames.resize_initialized(uint32_t(kept));
        m_FrameCount = kept;
    }
    m_Start = m_Stop = m_Current = -1;
}

void AnimatorRecorder::RecordFrame(float deltaTime, const AvatarMemory& avatar, const ControllerMemory* controller)
{
    if (m_FrameCount == -1)
    {
        ORVEX_WARNING("Could not record Animator. Frame allocation has failed.");
        return;
    }
    // After a Clear the kept indices name frames that are gone: the
    // recording starts again.
    const bool ring = m_FrameCount > 0;
    if (ring ? m_Frames.size() != uint32_t(m_FrameCount) : m_Current + 1 != int32_t(m_Frames.size()))
    {
        if (ring)
            m_Frames.resize_initialized(uint32_t(m_FrameCount));
        m_Start = m_Stop = m_Current = -1;
    }
    RecorderFrame frame;
    // Must run before m_Current advances, since the new time builds on the current frame: 1.5 plus
    // a delta of 0.5 gives 2.0.
    frame.m_Time = m_Start == -1 ? 0.0f : TimeAt(m_Current) + deltaTime;
    size_t size = 0;
    // Copied before the old slot is released, so the source may even be the snapshot about to be
    // overwritten.
    frame.m_AvatarMemory = CopyBlob(avatar, m_Allocator, size);
    frame.m_ControllerMemory = controller != nullptr ? CopyBlob(*controller, m_Allocator, size) : nullptr;
    const int32_t index = Next(m_Current);
    m_Current = index;
    // In a ring of 3 the first frame takes start from -1 to 0. The fourth lands on index 0 again,
    // so start moves to 1 and stop becomes 0.
    if (index == m_Start || m_Start == -1)
        m_Start = Next(m_Start);
    m_Stop = index;
    if (m_FrameCount == 0)
        m_Frames.push_back(frame);
    else
    {
        Release(m_Frames[index]);
        m_Frames[index] = frame;
    }
}

bool AnimatorRecorder::SeekPlayback(float time, AvatarMemory*& avatar, ControllerMemory*& controller, float& frameTime)
{
    avatar = nullptr;
    controller = nullptr;
    frameTime = 0.0f;
    const int32_t frames = int32_t(m_Frames.size());
    if (m_Start < 0 || m_Start >= frames || m_Stop < 0 || m_Stop >= frames)
        return false;
    int32_t selected = m_Stop;
    for (int32_t i = m_Start, previous = m_Start;; previous = i, i = Next(i))
    {
        // Relies on times not falling from start to stop. With start 1, stop 0 and times 0.5, 1.0,
        // 1.5 at indices 1, 2, 0, seeking 1.2 stops at index 0 and selects 2. Seeking 0.2 stops at
        // once and selects the oldest, because previous begins at start.
        if (m_Frames[i].m_Time > time)
        {
            selected = previous;
            break;
        }
        if (i == m_Stop)
            break;
    }
    m_Current = selected;
    RecorderFrame& frame = m_Frames[selected];
    if (ControllerMemory* memory = frame.m_ControllerMemory)
        for (uint32_t m = 0; m < memory->m_StateMachineCount; ++m)
            if (StateMachineMemory* machine = memory->m_StateMachineMemory[m].Get())
                machine->m_ResetPlayableGraph = true;
    avatar = frame.m_AvatarMemory;
    controller = frame.m_ControllerMemory;
    frameTime = frame.m_Time;
    return true;
}

float AnimatorRecorder::TimeAt(int32_t index) const
{
    // The indices outlive a Clear: a frame that is gone has no time.
    if (m_Current == -1 || index < 0 || uint32_t(index) >= m_Frames.size())
        return -1.0f;
    return m_Frames[index].m_Time;
}
