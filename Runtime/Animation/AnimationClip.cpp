/*
 * Answers questions about an animation clip, such as its time range, average motion and human
 * content, and tells others when the clip changes. Two channels carry a change: messages to the
 * dependency node's dependents, and one process-wide callback that receives the clip's list of
 * user links. The time range is computed on demand from curves, events and muscle data, then
 * cached until a change drops it. User links form an intrusive list headed in the clip, so
 * teardown detaches them before the clip goes away.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Core/HumanCurveNames.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(AnimationClip, 74, .initCallback = AnimationClip::InitializeClass)

namespace
{
// The Animator's persistent class id: its float curves and bindings are the
// human and root curves.
constexpr int32_t kAnimatorPersistentTypeID = 95;

// An inverted range stands for "nothing yet": the first finite span given to Widen replaces both
// ends. The same pair in the cached fields means that no range is cached.
constexpr float kNoStart = std::numeric_limits<float>::infinity();
constexpr float kNoStop = -std::numeric_limits<float>::infinity();

// One slot for the whole process, so setting a callback replaces the previous one. While it is
// null, changes still reach the dependency node's dependents.
ClipChangedCallback g_ClipChanged = nullptr;

bool IsAnimatorClass(const RuntimeTypeRecord* type)
{
    return type != nullptr && type->persistentTypeID == kAnimatorPersistentTypeID;
}

// Comparisons with NaN are false, so a NaN time leaves the range as it was.
void Widen(float& start, float& stop, float first, float last)
{
    start = first < start ? first : start;
    stop = last > stop ? last : stop;
}

// Reads only the first and last key, so it relies on keys being in time order. Entries without
// keys are skipped, as GetKey(0) would have nothing to return.
template<class Entries>
void WidenByKeys(float& start, float& stop, const Entries& entries)
{
    for (const auto& entry : entries)
    {
        const int keys = entry.curve.GetKeyCount();
        if (keys != 0)
            Widen(start, stop, entry.curve.GetKey(0).time, entry.curve.GetKey(keys - 1).time);
    }
}
} // namespace

void SetClipChangedCallback(ClipChangedCallback callback)
{
    g_ClipChanged = callback;
}

ClipChangedCallback GetClipChangedCallback()
{
    return g_ClipChanged;
}

// Does nothing on a link that is not in a list, so repeated calls are harmless. A link without a
// predecessor is the head, and its removal writes to the clip, which must therefore still exist.
void AnimationClipUserLink::Unlink()
{
    if (m_Clip == nullptr)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_Clip->m_Users = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Clip = nullptr;
    m_Prev = m_Next = nullptr;
}

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode)
    : Motion(label, mode), m_CachedStart(kNoStart), m_CachedStop(kNoStop)
{
}

AnimationClip::~AnimationClip()
{
    // Unlinking the head moves m_Users to the next link, which ends the loop. Links that outlive
    // the clip are left with a null m_Clip instead of a dangling pointer.
    while (m_Users != nullptr)
        m_Users->Unlink();
}

void AnimationClip::InitializeClass()
{
    RegisterSerializedFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterSerializedFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

float AnimationClip::GetAverageDuration() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr ? float(double(clip->m_StopTime) - double(clip->m_StartTime)) : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr ? clip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    if (clip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(clip->m_AverageSpeed.x, clip->m_AverageSpeed.y, clip->m_AverageSpeed.z);
}

bool AnimationClip::IsLooping() const
{
    const ClipMuscleConstant* clip = GetMuscleClip();
    return clip != nullptr && clip->m_LoopTime;
}

// Root curves alone do not make a clip human: an Animator curve must have an index above
// kLastRootCurveIndex. Float curves are looked up by the CRC32 of their attribute text, while
// generic bindings have their attribute number compared directly.
bool AnimationClip::IsHumanMotion() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (IsAnimatorClass(curve.classID) &&
            FindHumanCurveIndex(ComputeCRC32OfString(curve.attribute.c_str())) > kLastRootCurveIndex)
            return true;
    }
    if (!HasMuscleClip())
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        if (binding.typeID == kAnimatorPersistentTypeID && binding.attribute > uint32_t(kLastRootCurveIndex))
            return true;
    return false;
}

dynamic_array<int32_t> AnimationClip::GetAnimationClips() const
{
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

// Looks only at the muscle clip: a clip that has curves but no muscle clip counts as empty here.
bool AnimationClip::IsEmpty() const
{
    return m_MuscleClip == nullptr || m_MuscleClip->m_ValueArrayDeltaCount == 0;
}

void AnimationClip::InvalidateRange()
{
    m_CachedStart = kNoStart;
    m_CachedStop = kNoStop;
}

// Returns the union of the spans of all sources. For example, curves over 0 to 2 with a last event
// at 3 give 0 to 3.
void AnimationClip::GetRange(float& start, float& stop)
{
    if (!(m_CachedStart == kNoStart && m_CachedStop == kNoStop))
    {
        start = m_CachedStart;
        stop = m_CachedStop;
        return;
    }
    start = kNoStart;
    stop = kNoStop;
    // A legacy clip ignores muscle data, so its range comes from curves and events alone.
    if (!m_Legacy && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    WidenByKeys(start, stop, m_RotationCurves);
    WidenByKeys(start, stop, m_EulerCurves);
    WidenByKeys(start, stop, m_PositionCurves);
    WidenByKeys(start, stop, m_ScaleCurves);
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.curve.GetKeyCount() == 0)
            continue;
        float first, last;
        curve.curve.GetRange(first, last);
        Widen(start, stop, first, last);
    }
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.curve.empty())
            continue;
        // An object reference holds its value after its key, so the last one gets one sample of
        // time. With a last key at 2.0 and a sample rate of 10, the span ends at 2.1.
        const double last = double(curve.curve.back().time) + 1.0 / double(m_SampleRate);
        Widen(start, stop, curve.curve.front().time, float(last));
    }
    if (!m_Events.empty())
    {
        const float first = m_Events.front().time;
        const float last = m_Events.back().time;
        // An infinite event time would stretch the range without bound, so each end counts only
        // when finite.
        if (std::isfinite(first))
            Widen(start, stop, first, first);
        if (std::isfinite(last))
            Widen(start, stop, last, last);
    }
    // With no source at all, the clip gets the range 0 to 1 rather than the inverted infinities,
    // which would also read as an empty cache.
    if (start == kNoStart && stop == kNoStop)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedStart = start;
    m_CachedStop = stop;
}

// The argument may differ from this clip: null announces its destruction. The user list passed is
// this clip's own in either case.
void AnimationClip::CallClipChanged(AnimationClip* clip)
{
    if (g_ClipChanged != nullptr)
        g_ClipChanged(clip, m_Users);
}

void AnimationClip::SetFrameRate(float rate)
{
    // Written as a negated comparison so that NaN is rejected too. A refused rate changes nothing
    // and notifies nobody.
    if (!(rate >= 0.00001f))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Framerate of 0 or less is not allowed");
        return;
    }
    m_SampleRate = rate;
    ClearRuntimeData();
    m_DependencyNode.SendToDependents(kOnDidModifyMotion);
    // The range depends on the sample rate through the object reference curves. It is dropped
    // before the callback, so a callback asking for the range gets a fresh one.
    InvalidateRange();
    CallClipChanged(this);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& entry : m_RotationCurves)
        ::EnsureQuaternionContinuity(entry.curve);
    CallClipChanged(this);
}

void AnimationClip::ClearRuntimeData()
{
    // The pointer and size are cleared before the allocator releases its memory, so nothing here
    // keeps referring to released data.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Release();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

void AnimationClip::NotifyClipChanged()
{
    ClearRuntimeData();
    m_DependencyNode.SendToDependents(kOnDidModifyMotion);
    InvalidateRange();
    CallClipChanged(this);
}

// The two tables are parallel: entry i of one maps to entry i of the other, so "MotionQ.x" at
// index 3 becomes "RootQ.x". Names must match exactly, and curves of other classes stay untouched.
void AnimationClip::RenameMotionCurvesToRootCurves(dynamic_array<FloatCurve>& curves)
{
    static const char* const kMotion[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                          "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    static const char* const kRoot[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    for (FloatCurve& curve : curves)
    {
        if (!IsAnimatorClass(curve.classID))
            continue;
        for (size_t i = 0; i < sizeof(kMotion) / sizeof(kMotion[0]); ++i)
        {
            if (std::strcmp(curve.attribute.c_str(), kMotion[i]) == 0)
            {
                curve.attribute = kRoot[i];
                break;
            }
        }
    }
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the new name, after which the old one is gone. A null
    // name compares as empty text.
    const bool changed = std::strcmp(GetName(), name != nullptr ? name : "") != 0;
    Motion::SetName(name);
    if (changed)
        m_DependencyNode.SendToDependents(kOnDidModifyMotion);
}

void AnimationClip::CleanupBeforeDestroy()
{
    // Runs before the links are detached, because the callback is handed the user list and would
    // otherwise find it empty.
    CallClipChanged(nullptr);
    while (m_Users != nullptr)
        m_Users->Unlink();
    m_DependencyNode.SendToDependents(kOnDidDeleteMotion);
    m_DependencyNode.RemoveAllLinks();
    Motion::CleanupBeforeDestroy();
}

// Unlike NotifyClipChanged, this keeps the muscle clip and bindings and drops only the cached
// range.
void AnimationClip::AwakeAfterLoad(int32_t awakeMode)
{
    Motion::AwakeAfterLoad(awakeMode);
    m_DependencyNode.SendToDependents(kOnDidModifyMotion);
    InvalidateRange();
    CallClipChanged(this);
}

void AnimationClip::AddUser(AnimationClipUserLink& link)
{
    // A link belongs to one clip at a time, so it leaves its old list first. That also clears its
    // m_Prev, which must be null for a new head.
    link.Unlink();
    link.m_Clip = this;
    link.m_Next = m_Users;
    if (m_Users != nullptr)
        m_Users->m_Prev = &link;
    m_Users = &link;
}

// Replaces the pointer and drops the cached range, but sends no message and runs no callback. A
// null clip always gets size 0.
void AnimationClip::SetMuscleClip(ClipMuscleConstant* muscleClip, uint32_t size)
{
    m_MuscleClip = muscleClip;
    m_MuscleClipSize = muscleClip != nullptr ? size : 0;
    InvalidateRange();
}
