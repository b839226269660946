// Plays, in memory, a repeating "Slide" clip moving the child's x from 0 to
// 10 over 1 s with an event "Hit" at 0.5 s, on a legacy Animation over a
// two-Transform hierarchy; cross-fades at 1.2 s over 0.3 s to a "Hold" clip
// holding x at 5, and runs 3 s of 1/60 s updates. Lines:
//   key clip time value inSlope outSlope     (the x keys of both clips)
//   event name time                           (fired during the next step)
//   step time x slideWrapped slideWeight slideEnabled holdWrapped holdWeight holdEnabled
// legacy_animation_check.py evaluates the clips' Hermite segments and the
// fade weights on its own and checks every step.

#include <cstdio>

#include "Runtime/Animation/Animation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "tests/Runtime/Animation/ObjectModelProbeMain.h"

namespace
{
AnimationClip& NewClip(const char* name, float x0, float x1)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->SetName(name);
    clip->SetLegacy(true);
    Vector3Curve& entry = clip->m_PositionCurves.emplace_back();
    entry.path = "Cube";
    const Vector3f slope((x1 - x0), 0.0f, 0.0f);
    entry.curve.AddKey(Vector3Keyframe(0.0f, Vector3f(x0, 0.0f, 0.0f), slope, slope));
    entry.curve.AddKey(Vector3Keyframe(1.0f, Vector3f(x1, 0.0f, 0.0f), slope, slope));
    for (int i = 0; i < entry.curve.GetKeyCount(); ++i)
    {
        const Vector3Keyframe& key = entry.curve.GetKey(i);
        std::printf("key %s %.9g %.9g %.9g %.9g\n", name, key.time, key.value.x, key.inSlope.x, key.outSlope.x);
    }
    return *clip;
}

bool PrintEvent(const AnimationEvent& event, Animation&, AnimationState&)
{
    std::printf("event %s %.9g\n", event.functionName.c_str(), event.time);
    return true;
}

int Run()
{
    const char* rootClasses[] = {"Transform", "Animation", nullptr};
    const char* childClasses[] = {"Transform", nullptr};
    GameObject* root = CreateGameObject(CoreString("Root"), rootClasses);
    GameObject* cube = CreateGameObject(CoreString("Cube"), childClasses);
    Transform& rootTransform = *static_cast<Transform*>(root->QueryComponentByType(Transform::GetTypeStatic()));
    Transform& cubeTransform = *static_cast<Transform*>(cube->QueryComponentByType(Transform::GetTypeStatic()));
    cubeTransform.SetParent(&rootTransform, 0);
    Animation& animation = *static_cast<Animation*>(root->QueryComponentByType(Animation::GetTypeStatic()));

    AnimationClip& slide = NewClip("Slide", 0.0f, 10.0f);
    AnimationEvent& hit = slide.m_Events.emplace_back();
    hit.time = 0.5f;
    hit.functionName = "Hit";
    slide.NotifyClipChanged();
    AnimationClip& hold = NewClip("Hold", 5.0f, 5.0f);

    SetAnimationEventDelivery(PrintEvent);
    animation.SetWrapMode(kLegacyWrapRepeat);
    AnimationState& slideState = *animation.AddClip(slide, CoreString("Slide"));
    AnimationState& holdState = *animation.AddClip(hold, CoreString("Hold"));
    animation.CrossFade(CoreString("Slide"), 0.0f, kPlayStopSameLayer);
    slideState.lastGlobalTime = 0.0;
    for (int i = 1; i <= 180; ++i)
    {
        const double t = i / 60.0;
        animation.UpdateAnimation(t);
        std::printf("step %.9g %.9g %.9g %.9g %d %.9g %.9g %d\n", t, cubeTransform.GetLocalPosition().x,
                    slideState.wrappedTime, slideState.weight, slideState.IsEnabled() ? 1 : 0, holdState.wrappedTime,
                    holdState.weight, holdState.IsEnabled() ? 1 : 0);
        // A script's cross-fade at 1.2 s: the clock then reads 1.2 s.
        if (i == 72)
        {
            animation.CrossFade(CoreString("Hold"), 0.3f, kPlayStopSameLayer);
            holdState.lastGlobalTime = t;
        }
    }
    SetAnimationEventDelivery(nullptr);
    DestroyObjectHighLevel(root, true);
    DestroyAndFreeObject(&slide);
    DestroyAndFreeObject(&hold);
    return 0;
}
} // namespace

int main()
{
    return RunObjectModelProbe(Run);
}
