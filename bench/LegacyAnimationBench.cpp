// The legacy Animation's update over 1,000 components, each blending two
// states (a cross-fade half done) over a 20-bone hierarchy whose every bone
// has position, rotation and scale curves: time advance, fade step, blended
// sampling and write-back, beside the floor: a plain loop that evaluates the
// same curves with AnimationCurve::Evaluate for both clips, mixes them by the
// same weights and writes the same local poses. Items are components, so
// the time per item is the cost per component. Figure: within 2x of the
// floor; the bound-curve table walk and the per-state layer weights are the
// blend's own steps, so where the figure stays above, their share is the
// stated cost.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
// Times the Animation component's update against direct curve evaluation on the same objects.
// GetScene builds the clips, hierarchies and playing states once, outside the timed loops, and
// both cases share them. The component reaches its bones through the path stored in each curve,
// while the floor goes through the scene's bone table, where bone b matches curve b of each clip.
// Both cases write the local poses of the same transforms.
constexpr int kComponents = 1000;
constexpr int kBones = 20;

// The game object must have a Transform, since the query result is dereferenced without a test.
Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

// Each path adds one entry to each of the three curve lists, so index b means the same bone in all
// of them. The floor relies on this order.
AnimationClip& MakeClip(const char* name, float phase, const std::vector<std::string>& paths)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->SetName(name);
    clip->SetLegacy(true);
    for (const std::string& path : paths)
    {
        Vector3Curve& position = clip->m_PositionCurves.emplace_back();
        position.path = path.c_str();
        Vector3Curve& scale = clip->m_ScaleCurves.emplace_back();
        scale.path = path.c_str();
        QuaternionCurve& rotation = clip->m_RotationCurves.emplace_back();
        rotation.path = path.c_str();
        // Five keys from 0 to 1 in steps of 0.25 make the clip one second long.
        for (int k = 0; k <= 4; ++k)
        {
            const float t = k * 0.25f;
            const float s = phase + t;
            // The tangents equal the slope of the values, so position runs in a straight line, and
            // scale below does too. With phase 0.5 and t = 0.25, s is 0.75 and the position is
            // (0.75, 0.375, 0).
            position.curve.AddKey(
                Vector3Keyframe(t, Vector3f(s, 0.5f * s, 0.0f), Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0)));
            scale.curve.AddKey(
                Vector3Keyframe(t, Vector3f(1.0f + 0.1f * s, 1.0f, 1.0f), Vector3f(0.1f, 0, 0), Vector3f(0.1f, 0, 0)));
            const Quaternionf q = EulerToQuaternion(Vector3f(0.0f, 0.0f, s));
            rotation.curve.AddKey(QuaternionKeyframe(t, q, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        }
    }
    // Called once, after all the keys are in, so the notification covers the finished curves.
    clip->NotifyClipChanged();
    return *clip;
}

struct Scene
{
    std::vector<Animation*> animations;
    std::vector<std::vector<Transform*>> bones;
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    // Kept in the scene rather than in the benchmark function, because the library may call that
    // function several times and the components' clock must not jump back between runs.
    double time = 0.0;

    Scene()
    {
        // The core and then the object model have to be started before the first clip or game
        // object is produced.
        InitializeCore();
        InitializeObjectModel();
        std::vector<std::string> paths;
        std::string path;
        for (int b = 0; b < kBones; ++b)
        {
            // Paths grow with depth: "b0", "b0/b1", "b0/b1/b2". They must match the names and
            // nesting of the bones created below, or the curves would not find their targets.
            path += (b == 0 ? "" : "/") + std::string("b") + std::to_string(b);
            paths.push_back(path);
        }
        walk = &MakeClip("walk", 0.0f, paths);
        run = &MakeClip("run", 0.5f, paths);
        const char* rootClasses[] = {"Transform", "Animation", nullptr};
        const char* boneClasses[] = {"Transform", nullptr};
        for (int c = 0; c < kComponents; ++c)
        {
            GameObject* root = CreateGameObject(CoreString("Root"), rootClasses);
            Transform* parent = &TransformOf(*root);
            std::vector<Transform*> chain;
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(CoreString(("b" + std::to_string(b)).c_str()), boneClasses);
                TransformOf(*bone).SetParent(parent, 0);
                // Each bone becomes the parent of the next, so every root carries a single chain
                // 20 deep.
                parent = &TransformOf(*bone);
                chain.push_back(parent);
            }
            bones.push_back(chain);
            Animation& animation = *static_cast<Animation*>(root->QueryComponentByType(Animation::GetTypeStatic()));
            animation.SetWrapMode(kLegacyWrapRepeat);
            AnimationState& a = *animation.AddClip(*walk, CoreString("walk"));
            AnimationState& b = *animation.AddClip(*run, CoreString("run"));
            animation.CrossFadeState(a, 0.0f, kPlayStopSameLayer, true);
            // Both states count from 0, the same start as scene.time, so the first timed update
            // advances them by one 60th of a second.
            a.lastGlobalTime = b.lastGlobalTime = 0.0;
            animation.BlendState(b, 0.5f, 1000.0f);
            // One update runs during setup, so work done only on a component's first update stays
            // out of the timing.
            animation.UpdateAnimation(0.0);
            animations.push_back(&animation);
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_LegacyAnimationUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        scene.time += 1.0 / 60.0;
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(scene.time);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_LegacyAnimationUpdate)->Unit(benchmark::kMillisecond);

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    Scene& scene = GetScene();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        // Dropping the whole seconds repeats the one-second clip: t = 1.25 samples at 0.25. This
        // works because t is never negative.
        const float wrapped = t - float(int(t));
        for (int c = 0; c < kComponents; ++c)
            for (int b = 0; b < kBones; ++b)
            {
                Transform& bone = *scene.bones[c][b];
                const Vector3f p = scene.walk->m_PositionCurves[b].curve.Evaluate(wrapped) * 0.5f +
                                   scene.run->m_PositionCurves[b].curve.Evaluate(wrapped) * 0.5f;
                const Vector3f s = scene.walk->m_ScaleCurves[b].curve.Evaluate(wrapped) * 0.5f +
                                   scene.run->m_ScaleCurves[b].curve.Evaluate(wrapped) * 0.5f;
                const Quaternionf qa = scene.walk->m_RotationCurves[b].curve.Evaluate(wrapped);
                const Quaternionf qb = scene.run->m_RotationCurves[b].curve.Evaluate(wrapped);
                bone.SetLocalPositionWithoutNotification(p);
                bone.SetLocalScaleWithoutNotification(s);
                // The average of two different unit quaternions is shorter than one, so it is
                // normalised before it is stored as a rotation.
                bone.SetLocalRotationWithoutNotification(Normalize(qa * 0.5f + qb * 0.5f));
            }
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_FloorEvaluateAndWrite)->Unit(benchmark::kMillisecond);
} // namespace
