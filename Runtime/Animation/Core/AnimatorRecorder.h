#pragma once

// The buffer of an Animator's recording: snapshots of its avatar memory and
// (with a controller) its controller memory, each a CopyBlob copy stamped
// with the time accumulated since the first snapshot. A positive frame count
// makes it a ring of that many frames (at most 10000), 0 an open-ended list
// (it grows as long as recording goes on); before StartRecording nothing is
// recorded. Playback seeks the newest snapshot not later than a time.
//
// Threading: main thread (the Animator's update and script calls), after
// the Animator's evaluation of the frame. Ownership: the recorder owns the
// copies under its memory label; SeekPlayback's pointers live until the
// frame is overwritten or cleared.

#include <cstdint>

#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct RecorderFrame
{
    AvatarMemory* m_AvatarMemory = nullptr;
    ControllerMemory* m_ControllerMemory = nullptr;
    float m_Time = 0.0f;
};

class AnimatorRecorder
{
public:
    static constexpr int32_t kMaxFrameCount = 10000;

    explicit AnimatorRecorder(MemoryLabel label);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Drops every snapshot; below 1 records without bound, above 10000
    // warns and holds 10000.
    void StartRecording(int32_t frameCount);
    // One snapshot `deltaTime` after the current one (the first at 0); the
    // oldest goes when the ring is full. Warns when never started.
    void RecordFrame(float deltaTime, const AvatarMemory& avatar, const ControllerMemory* controller);
    // The newest snapshot not later than `time` (the oldest when all are
    // later) becomes current; its state machines are told to rebuild their
    // playables. False (time 0, null copies) without snapshots.
    bool SeekPlayback(float time, AvatarMemory*& avatar, ControllerMemory*& controller, float& frameTime);
    // Times of the oldest, newest and current snapshot; -1 without one.
    float GetStartTime() const { return TimeAt(m_Start); }
    float GetStopTime() const { return TimeAt(m_Stop); }
    float GetCurrentTime() const { return TimeAt(m_Current); }
    // Frees every snapshot and empties the frames; the indices stay.
    void Clear();

    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetStart() const { return m_Start; }
    int32_t GetStop() const { return m_Stop; }
    int32_t GetCurrent() const { return m_Current; }
    const dynamic_array<RecorderFrame>& GetFrames() const { return m_Frames; }

private:
    class CopyAllocator final : public BlobAllocator
    {
    public:
        using BlobAllocator::BlobAllocator;
        void* Allocate(size_t size, size_t alignment) override;
        void Deallocate(void* address) override;
    };

    float TimeAt(int32_t index) const;
    int32_t Next(int32_t index) const { return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1; }
    void Release(RecorderFrame& frame);

    dynamic_array<RecorderFrame> m_Frames;
    int32_t m_FrameCount = -1;
    int32_t m_Start = -1;
    int32_t m_Stop = -1;
    int32_t m_Current = -1;
    CopyAllocator m_Allocator;
};
