#pragma once

// A legacy Animation over a small Transform hierarchy, clips built in memory
// and a recording event delivery, for the legacy animation tests.

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/Renderer.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace legacytest
{
struct FiredEvent
{
    std::string name;
    float wrappedTime;
};

// The events delivered since the fixture started, and an action per event
// name that runs inside the delivery.
inline std::vector<FiredEvent>& Fired()
{
    static std::vector<FiredEvent> fired;
    return fired;
}
inline std::function<void(const std::string&, AnimationState&)>& OnEvent()
{
    static std::function<void(const std::string&, AnimationState&)> action;
    return action;
}
inline bool RecordEvent(const AnimationEvent& event, Animation&, AnimationState& state)
{
    Fired().push_back({event.functionName.c_str(), state.wrappedTime});
    if (OnEvent())
        OnEvent()(event.functionName.c_str(), state);
    return true;
}
inline std::vector<std::string> FiredNames()
{
    std::vector<std::string> names;
    for (const FiredEvent& event : Fired())
        names.push_back(event.name);
    return names;
}

// Linear keys (both tangents the segment's slope) for a curve of values at
// times.
template<class T>
void AddLinearKeys(AnimationCurveTpl<T>& curve, const std::vector<float>& times, const std::vector<T>& values)
{
    for (size_t i = 0; i < times.size(); ++i)
    {
        const size_t a = i == 0 ? 0 : i - 1;
        const size_t b = i == 0 ? 1 : i;
        const T slope = (values[b] - values[a]) * (1.0f / (times[b] - times[a]));
        curve.AddKey(KeyframeTpl<T>(times[i], values[i], slope, slope));
    }
}

class LegacyAnimationTest : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        Fired().clear();
        OnEvent() = nullptr;
        m_PreviousDelivery = SetAnimationEventDelivery(RecordEvent);
        SetClipChangedCallback(AnimationState::OnClipChanged);
    }
    void TearDown() override
    {
        SetAnimationEventDelivery(m_PreviousDelivery);
        OnEvent() = nullptr;
        SkinnedMeshRendererTest::TearDown();
    }
    // "Root" with the Animation and a child "Child".
    Animation& NewAnimation(const char* name = "Root")
    {
        GameObject& root = NewGameObject(name, {"Transform", "Animation"});
        root.QueryComponentByType(Transform::GetTypeStatic());
        Transform& rootTransform = *static_cast<Transform*>(root.QueryComponentByType(Transform::GetTypeStatic()));
        NewBone("Child", &rootTransform, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        return *static_cast<Animation*>(root.QueryComponentByType(Animation::GetTypeStatic()));
    }
    static Transform& RootOf(Animation& animation)
    {
        return *static_cast<Transform*>(animation.GetGameObjectPtr()->QueryComponentByType(Transform::GetTypeStatic()));
    }
    static Transform& ChildOf(Animation& animation) { return *RootOf(animation).GetChild(0); }

    // Root (with `rootClasses`) > Child > Grand (a MeshRenderer), and
    // "Outside", a MeshRenderer out of the hierarchy: the renderers a
    // component culled by its hierarchy follows and one it must not.
    struct CullingScene
    {
        GameObject* root;
        GameObject* grand;
        GameObject* outside;
    };
    CullingScene NewCullingScene(std::initializer_list<const char*> rootClasses)
    {
        GameObject& rootObject = NewGameObject("Root", rootClasses);
        Transform& child = NewBone("Child", GetTransformFromObject(rootObject), Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        const char* grandClasses[] = {"Transform", "MeshRenderer", nullptr};
        GameObject& grandObject = *CreateGameObject(CoreString("Grand"), grandClasses);
        GetTransformFromObject(grandObject)->SetParent(&child, 0);
        return CullingScene{&rootObject, &grandObject, &NewGameObject("Outside", {"Transform", "MeshRenderer"})};
    }
    static Renderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<Renderer*>(gameObject.QueryComponentByType(Renderer::GetTypeStatic()));
    }

    AnimationClip& NewClip(const char* name, bool legacy = true)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetName(name);
        clip->SetLegacy(legacy);
        m_Extra.push_back(clip);
        return *clip;
    }
    AnimationEventDelivery m_PreviousDelivery = nullptr;
    // Position x of `path` from x0 to x1 over [0, length].
    static void AddSlide(AnimationClip& clip, const char* path, float x0, float x1, float length = 1.0f)
    {
        Vector3Curve& entry = clip.m_PositionCurves.emplace_back();
        entry.path = path;
        AddLinearKeys(entry.curve, {0.0f, length}, {Vector3f(x0, 0.0f, 0.0f), Vector3f(x1, 0.0f, 0.0f)});
        clip.NotifyClipChanged();
    }
    static void AddEvents(AnimationClip& clip, const std::vector<std::pair<float, const char*>>& events)
    {
        for (const auto& [time, name] : events)
        {
            AnimationEvent& event = clip.m_Events.emplace_back();
            event.time = time;
            event.functionName = name;
        }
        clip.NotifyClipChanged();
    }
};
// A class binding that binds nothing, for the registry's own bookkeeping.
class NoBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char*, bool, uint32_t&) const override { return false; }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return nullptr; }
    float GetFloatValue(Object*, uint32_t) const override { return 0.0f; }
    void SetFloatValue(Object*, uint32_t, float) const override {}
};
} // namespace legacytest
