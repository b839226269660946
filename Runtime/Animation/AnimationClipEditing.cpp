#include "Runtime/Animation/AnimationClipEditing.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
struct TransformChannel
{
    dynamic_array<Vector3Curve>* curves;
    int component;
    Vector3f defaultValue;
};

// "localPosition.x" or "m_LocalPosition.x" (and scale): the clip's curve
// list and the component; false for anything else.
bool FindTransformChannel(AnimationClip& clip, const char* property, TransformChannel& channel)
{
    if (std::strncmp(property, "m_", 2) == 0)
        property += 2;
    const char* dot = std::strrchr(property, '.');
    if (dot == nullptr || dot[1] == '\0' || dot[2] != '\0' || dot[1] < 'x' || dot[1] > 'z')
        return false;
    const std::string channelName(property, dot);
    channel.component = dot[1] - 'x';
    if (channelName == "localPosition" || channelName == "LocalPosition")
        channel = TransformChannel{&clip.m_PositionCurves, channel.component, Vector3f(0.0f, 0.0f, 0.0f)};
    else if (channelName == "localScale" || channelName == "LocalScale")
        channel = TransformChannel{&clip.m_ScaleCurves, channel.component, Vector3f(1.0f, 1.0f, 1.0f)};
    else
        return false;
    return true;
}

template<class Entries>
auto* FindByPath(Entries& entries, const CoreString& path)
{
    for (auto& entry : entries)
        if (entry.path == path)
            return &entry;
    return static_cast<decltype(&entries[0])>(nullptr);
}
} // namespace

bool SetClipCurve(AnimationClip& clip, const CoreString& path, const RuntimeTypeRecord* type, const char* property,
                  const AnimationCurve* curve)
{
    if (!clip.IsLegacy())
    {
        ORVEX_REPORT(kLogModeError, clip.GetInstanceID(),
                     "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return false;
    }
    if (type != nullptr && type->IsDerivedFrom(Transform::GetTypeStatic()))
    {
        TransformChannel channel{};
        if (!FindTransformChannel(clip, property, channel))
        {
            ORVEX_REPORT(kLogModeError, clip.GetInstanceID(),
                         "Can't assign curve because '%s' is not a valid Transform property.", property);
            return false;
        }
        Vector3Curve* entry = FindByPath(*channel.curves, path);
        if (curve == nullptr)
        {
            if (entry != nullptr)
                channel.curves->erase(entry);
        }
        else
        {
            if (entry == nullptr)
            {
                entry = &channel.curves->emplace_back();
                entry->path = path;
            }
            CombineVector3CurveComponent(*curve, channel.component, entry->curve, channel.defaultValue);
        }
        clip.NotifyClipChanged();
        return true;
    }
    FloatCurve* found = nullptr;
    for (FloatCurve& entry : clip.m_FloatCurves)
        if (entry.path == path && entry.classID == type && entry.attribute == property)
            found = &entry;
    if (curve == nullptr)
    {
        if (found != nullptr)
            clip.m_FloatCurves.erase(found);
    }
    else
    {
        if (found == nullptr)
        {
            found = &clip.m_FloatCurves.emplace_back();
            found->path = path;
            found->attribute = property;
            found->classID = type;
        }
        found->curve = *curve;
    }
    clip.NotifyClipChanged();
    return true;
}

void AddClipEvent(AnimationClip& clip, const AnimationEvent& event)
{
    size_t at = 0;
    while (at < clip.m_Events.size() && clip.m_Events[at].time < event.time)
        ++at;
    clip.m_Events.insert(clip.m_Events.begin() + at, event);
    clip.NotifyClipChanged();
}
