// The Animator's recorder modes (off, playback, record), the frames it
// records and seeks, and the statistics text of its clips.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
// The Transform binding attributes of a clip's generic bindings.
enum : uint32_t
{
    // AddClip tests these values as one range, from position to euler, and its switch treats
    // whatever is left as scale. A new attribute needs a case of its own there, and the range test
    // must still cover it.
    kBindPosition = 1,
    kBindRotation = 2,
    kBindScale = 3,
    kBindEuler = 4,
};
constexpr uint8_t kMuscleCustomType = 8;

// The fields count in two units. The first seven count bindings, while `total` counts the single
// curves behind them: one position and one rotation binding give positions 1, rotations 1 and
// total 7. The last three come from the clip's stored data, not from its bindings.
struct ClipStatistics
{
    int32_t positions = 0, rotations = 0, eulers = 0, scales = 0, muscles = 0, generics = 0, references = 0;
    int32_t total = 0, constants = 0, denses = 0, streams = 0;
};

// Adds to `stats` without resetting it, so one record can sum up many clips. A clip without muscle
// data adds nothing.
void AddClip(AnimationClip& clip, ClipStatistics& stats)
{
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (muscle == nullptr)
        return;
    const RuntimeTypeRecord& transformType = Transform::GetTypeStatic();
    const RuntimeTypeRecord& animatorType = Animator::GetTypeStatic();
    for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
    {
        // A Transform binding with an attribute outside the range is not dropped; it falls through
        // to the single-curve counting below.
        if (binding.typeID == transformType.persistentTypeID && binding.attribute >= kBindPosition &&
            binding.attribute <= kBindEuler)
        {
            switch (binding.attribute)
            {
            case kBindPosition:
                ++stats.positions, stats.total += 3;
                break;
            case kBindRotation:
                ++stats.rotations, stats.total += 4;
                break;
            case kBindEuler:
                ++stats.eulers, stats.total += 3;
                break;
            default:
                ++stats.scales, stats.total += 3;
                break;
            }
            continue;
        }
        ++stats.total;
        // Object references are tested first, so a reference curve on the Animator type counts as
        // a reference and not as a muscle.
        if (binding.isPPtrCurve != 0)
            ++stats.references;
        else if (binding.typeID == animatorType.persistentTypeID && binding.customType == kMuscleCustomType)
            ++stats.muscles;
        else
            ++stats.generics;
    }
    // The bindings are already counted here, so a clip without stored records still adds to the
    // totals but not to the storage counts.
    if (const Clip* records = muscle->m_Clip.Get())
    {
        stats.constants += int32_t(records->m_ConstantClip.m_DataCount);
        stats.denses += int32_t(records->m_DenseClip.m_CurveCount);
        stats.streams += int32_t(records->m_StreamedClip.curveCount);
    }
}

float Share(int32_t count, int32_t total)
{
    // A percentage, with 0 for an empty total to avoid dividing by zero: 3 of 12 gives 25.
    return total > 0 ? float(count) / float(total) * 100.0f : 0.0f;
}
} // namespace

void Animator::StartRecording(int32_t frameCount)
{
    if (!m_AvatarData.initialized)
        return;
    // Runs before the mode is checked, so a call during playback still gives the Animator its own
    // root record, though it leaves the mode and the recorded frames alone.
    PrepareRecordingSnapshots();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.StartRecording(frameCount);
    m_RecorderMode = kRecorderRecording;
}

void Animator::StopRecording()
{
    m_RecorderMode = kRecorderNone;
    m_PlayingBackwards = false;
}

void Animator::StartPlayback()
{
    // Recording has to be stopped first; playback does not replace it.
    if (m_RecorderMode == kRecorderRecording)
        return;
    m_RecorderMode = kRecorderPlayback;
    // The mark lives in the controller's memory, which may not exist, so both the playable and its
    // memory are checked. StopPlayback takes it off the same way.
    if (AnimatorControllerPlayable* own = GetOwnControllerPlayable(); own != nullptr && own->GetControllerMemory())
        own->GetControllerMemory()->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderNone;
    m_PlayingBackwards = false;
    // Playback allows negative speeds, normal running does not, so -2 becomes 0 while 1.5 is kept.
    // The negated test also turns a NaN into 0.
    if (!(m_Speed > 0.0f))
        m_Speed = 0.0f;
    if (AnimatorControllerPlayable* own = GetOwnControllerPlayable(); own != nullptr && own->GetControllerMemory())
        own->GetControllerMemory()->m_InPlayback = false;
}

float Animator::GetRecorderStartTime() const
{
    // A negative current index makes the start time -1. The stop time below has no such test and
    // is passed on as the recorder gives it.
    return m_Recorder.GetCurrent() < 0 ? -1.0f : m_Recorder.GetStartTime();
}

float Animator::GetRecorderStopTime() const
{
    return m_Recorder.GetStopTime();
}

// Can be called repeatedly: the flag makes the copy happen once, until ClearObject resets it.
void Animator::PrepareRecordingSnapshots()
{
    if (GetOwnControllerPlayable() == nullptr || !m_AvatarData.initialized)
        return;
    // The root record becomes the Animator's own copy once, so frames can be
    // restored into it.
    if (!m_RootRecordIsCopy)
    {
        size_t size = 0;
        AvatarMemory* copy = CopyBlob(*m_AvatarData.memory, m_AvatarArena, size);
        // The old record is freed only after the copy succeeded. On failure the Animator keeps the
        // old record and the flag stays false, so a later call tries again.
        if (copy == nullptr)
            return;
        FreeIfNotNull(m_AvatarData.memory, m_AvatarArena);
        m_AvatarData.memory = copy;
        m_RootRecordIsCopy = true;
    }
}

void Animator::RecordFrame(float delta)
{
    AnimatorControllerPlayable* own = GetOwnControllerPlayable();
    if (own == nullptr || m_RecorderMode != kRecorderRecording || m_Speed < 0.0f || !m_AvatarData.initialized)
        return;
    // Time is recorded at the Animator's speed: a delta of 0.02 at speed 2 adds 0.04. At speed 0 a
    // frame is still recorded, with no time added.
    m_Recorder.RecordFrame(delta * m_Speed, *m_AvatarData.memory, own->GetControllerMemory());
}

// Restores a recorded frame and keeps the remaining distance to the wanted time. For time 1.25 and
// a frame at 1.2, the pending delta is 0.05. A failed seek zeroes both times and leaves the
// current records as they are.
void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
        return;
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    float frameTime = 0.0f;
    if (!m_Recorder.SeekPlayback(time, avatar, controller, frameTime))
    {
        m_PlaybackTime = 0.0f;
        m_PendingPlaybackDelta = 0.0f;
        return;
    }
    // Must come before the assignment below, which writes straight through m_AvatarData.memory.
    PrepareRecordingSnapshots();
    m_PlaybackTime = time;
    m_PendingPlaybackDelta = time - frameTime;
    if (avatar != nullptr && m_AvatarData.initialized)
        *m_AvatarData.memory = *avatar;
    AnimatorControllerPlayable* own = GetOwnControllerPlayable();
    if (controller != nullptr && own != nullptr)
        own->SetControllerMemory(*controller);
}

CoreString Animator::GetStats()
{
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    for (const PlayableEntry& entry : m_Playables)
        if (entry.playable != nullptr && entry.playable->GetOutputType() == kAnimationPlayableOutputType)
            static_cast<AnimationPlayable*>(entry.playable)->CollectClips(clips);
    ClipStatistics stats;
    // With an uninitialized Animator the text still gives the clip count, but every curve number
    // is 0. Null entries count as clips and add no curves.
    if (m_AvatarData.initialized)
        for (AnimationClip* clip : clips)
            if (clip != nullptr)
                AddClip(*clip, stats);
    CoreString text;
    text += FormatString("Clip Count: %d\n", int32_t(clips.size()));
    text +=
        FormatString("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", stats.positions,
                     stats.rotations, stats.eulers, stats.scales, stats.muscles, stats.generics, stats.references);
    text += FormatString("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", stats.total,
                         stats.constants, double(Share(stats.constants, stats.total)), stats.denses,
                         double(Share(stats.denses, stats.total)), stats.streams,
                         double(Share(stats.streams, stats.total)));
    return text;
}
