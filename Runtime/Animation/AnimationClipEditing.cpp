// Editing a legacy clip at run time, for scripts: the curve of one animated
// property set or removed, all curves cleared, events replaced or added, and
// a frame range of a clip copied into another. A Transform property
// ("localRotation.w", "m_LocalEuler.y", "localPosition.x", "m_LocalScale.z")
// becomes one component of the clip's rotation, Euler, position or scale
// curve of that path; any other property is a float curve of that path,
// class, attribute and script.
//
// Threading: main thread. The clip keeps copies of the curves it is given.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
enum class TransformChannelKind
{
    kRotation,
    kEuler,
    kPosition,
    kScale,
};

struct TransformChannelName
{
    const char* stored;
    const char* script;
    TransformChannelKind kind;
    const char* removalMessage;
};

// In the order they are tried; the removal messages name the whole curve.
const TransformChannelName kTransformChannels[] = {
    {"m_LocalRotation", "localRotation", TransformChannelKind::kRotation,
     "Can't remove individual animation rotation curve %s you must remove the entire animation curve with "
     "m_LocalRotation."},
    {"m_LocalEuler", "localEuler", TransformChannelKind::kEuler,
     "Can't remove individual rotation animation curve %s you must remove the entire animation curve with "
     "m_LocalEuler."},
    {"m_LocalPosition", "localPosition", TransformChannelKind::kPosition,
     "Can't remove individual position animation curve %s you must remove the entire animation curve with "
     "m_LocalPosition."},
    {"m_LocalScale", "localScale", TransformChannelKind::kScale,
     "Can't remove individual scale animation curve %s you must remove the entire animation curve with "
     "m_LocalScale."},
};

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The channel whose name starts the property and whose class condition the
// type meets (position only on Transform itself); null for a float property.
const TransformChannelName* FindTransformChannel(const RuntimeTypeRecord& type, const char* property)
{
    const bool isTransform = &type == &Transform::GetTypeStatic();
    const bool derived = type.IsDerivedFrom(Transform::GetTypeStatic());
    for (const TransformChannelName& channel : kTransformChannels)
    {
        if (!StartsWith(property, channel.stored) && !StartsWith(property, channel.script))
            continue;
        const bool allowed = channel.kind == TransformChannelKind::kPosition ? isTransform : derived;
        return allowed ? &channel : nullptr;
    }
    return nullptr;
}

template<class Entries>
auto* FindByPath(Entries& entries, const CoreString& path)
{
    for (auto& entry : entries)
        if (entry.path == path)
            return &entry;
    return static_cast<decltype(&entries[0])>(nullptr);
}

// The channel curve of the path: removed (null curve), or one component set
// from the float curve. False after an error.
template<class Entries, class Combine>
bool EditChannelCurve(AnimationClip& clip, Entries& entries, const TransformChannelName& channel,
                      const CoreString& path, const char* property, const AnimationCurve* curve, int componentCount,
                      Combine combine, bool notify)
{
    auto* entry = FindByPath(entries, path);
    if (curve == nullptr)
    {
        if (std::strcmp(property, channel.stored) != 0 && std::strcmp(property, channel.script) != 0)
        {
            ORVEX_REPORT(kLogModeError, 0, channel.removalMessage, property);
            return false;
        }
        if (entry != nullptr)
        {
            entries.erase(entry);
            if (notify)
                clip.NotifyClipChanged();
        }
        return true;
    }
    if (entry == nullptr)
    {
        entry = &entries.emplace_back();
        entry->path = path;
    }
    const size_t length = std::strlen(property);
    const char last = length != 0 ? property[length - 1] : '\0';
    const int component = last == 'w' ? 3 : last - 'x';
    if (component < 0 || component >= componentCount)
    {
        ORVEX_REPORT(kLogModeError, 0, "Can't assign curve because %s is not a valid Transform property.", property);
        return false;
    }
    combine(*curve, component, entry->curve);
    if (notify)
        clip.NotifyClipChanged();
    return true;
}

// The curves of a range, appended to `destination`: each entry copied with
// its keys between start and end (shifted to begin at start), with a key
// repeating the first one frame after the end when asked.
template<class Entries>
void CopyCurvesInRange(const Entries& source, Entries& destination, float start, float end, float loopTime,
                       bool addLoopFrame)
{
    for (const auto& entry : source)
    {
        // The copy keeps the path, the binding and the wrap modes; its keys
        // are replaced.
        auto copy = entry;
        if (!ClipAnimationCurve(entry.curve, copy.curve, start, end))
            continue;
        if (addLoopFrame)
            AddLoopingKey(copy.curve, loopTime);
        destination.push_back(copy);
    }
}
} // namespace

bool AnimationClip::SetCurve(const CoreString& path, const RuntimeTypeRecord* type, const PPtr<Object>& script,
                             const char* property, const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ORVEX_REPORT(kLogModeError, 0, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return false;
    }
    if (type == nullptr || !type->IsDerivedFrom(Object::GetTypeStatic()))
    {
        ORVEX_REPORT(kLogModeError, 0, "Can't assign curve because the type does not inherit from Object.");
        return false;
    }
    if (property == nullptr)
        property = "";
    if (const TransformChannelName* channel = FindTransformChannel(*type, property))
    {
        switch (channel->kind)
        {
        case TransformChannelKind::kRotation:
            return EditChannelCurve(
                *this, m_RotationCurves, *channel, path, property, curve, 4,
                [](const AnimationCurve& source, int component, AnimationCurveQuat& destination) {
                    CombineQuaternionCurveComponent(source, component, destination, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
                },
                notify);
        case TransformChannelKind::kEuler:
        case TransformChannelKind::kPosition:
        case TransformChannelKind::kScale:
        {
            const bool scale = channel->kind == TransformChannelKind::kScale;
            dynamic_array<Vector3Curve>& entries = channel->kind == TransformChannelKind::kEuler ? m_EulerCurves
                                                   : scale                                      ? m_ScaleCurves
                                                                                                : m_PositionCurves;
            const Vector3f defaultValue = scale ? Vector3f(1.0f, 1.0f, 1.0f) : Vector3f(0.0f, 0.0f, 0.0f);
            return EditChannelCurve(
                *this, entries, *channel, path, property, curve, 3,
                [&](const AnimationCurve& source, int component, AnimationCurveVec3& destination) {
                    CombineVector3CurveComponent(source, component, destination, defaultValue);
                },
                notify);
        }
        }
    }
    FloatCurve* found = nullptr;
    for (FloatCurve& entry : m_FloatCurves)
        if (entry.classID == type && entry.path == path && entry.attribute == property &&
            entry.script.GetInstanceID() == script.GetInstanceID())
        {
            found = &entry;
            break;
        }
    if (curve == nullptr)
    {
        if (found == nullptr)
            return true;
        m_FloatCurves.erase(found);
    }
    else
    {
        if (found == nullptr)
        {
            found = &m_FloatCurves.emplace_back();
            found->path = path;
            found->attribute = property;
            found->classID = type;
            found->script = script;
        }
        found->curve = *curve;
    }
    if (notify)
        NotifyClipChanged();
    return true;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    NotifyClipChanged();
}

void AnimationClip::EventsChanged(float previousStop)
{
    InvalidateRange();
    // The Animators' batch collects clip events only from graphs whose
    // playables play a clip with events: its walk that says so reruns.
    NotePlayableChange();
    float start, stop;
    GetRange(start, stop);
    if (std::fabs(stop - previousStop) > 0.00001f || IsLegacy())
    {
        m_DependencyNode.SendToDependents(kOnDidModifyMotion);
        CallClipChanged(this);
    }
}

void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    float start, stop;
    GetRange(start, stop);
    m_Events.clear();
    m_Events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        m_Events.push_back(events[i]);
    std::stable_sort(m_Events.begin(), m_Events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    EventsChanged(stop);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    float start, stop;
    GetRange(start, stop);
    size_t at = 0;
    while (at < m_Events.size() && m_Events[at].time < event.time)
        ++at;
    m_Events.insert(m_Events.begin() + at, event);
    EventsChanged(stop);
}

void AnimationClip::CopyRange(const AnimationClip& source, AnimationClip& destination, float start, float end,
                              bool addLoopFrame)
{
    if (start > end)
        std::swap(start, end);
    const float rate = source.m_SampleRate > 0.0f ? source.m_SampleRate : 60.0f;
    const float loopTime = (end - start) + 1.0f / rate;
    CopyCurvesInRange(source.m_RotationCurves, destination.m_RotationCurves, start, end, loopTime, addLoopFrame);
    CopyCurvesInRange(source.m_EulerCurves, destination.m_EulerCurves, start, end, loopTime, addLoopFrame);
    CopyCurvesInRange(source.m_PositionCurves, destination.m_PositionCurves, start, end, loopTime, addLoopFrame);
    CopyCurvesInRange(source.m_ScaleCurves, destination.m_ScaleCurves, start, end, loopTime, addLoopFrame);
    CopyCurvesInRange(source.m_FloatCurves, destination.m_FloatCurves, start, end, loopTime, addLoopFrame);
    destination.NotifyClipChanged();
}
