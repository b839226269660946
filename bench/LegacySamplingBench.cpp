// Sampling a 50-bone clip (position, rotation and scale curves) onto its
// hierarchy with SampleAnimation, beside the floor: a plain loop that
// evaluates the same curves with AnimationCurve::Evaluate and writes the
// same local poses; and the legacy Animation's binding rebuild for 100
// states of 50 curves each, beside the peer: the same key collection and
// per-curve lookup in a std::unordered_map keyed by the path and attribute
// strings. Figures: sampling within 1.5x of the floor (the wrap, the path
// lookup of every curve and the rotation normalising are the sampling's own
// steps); the rebuild no slower than the peer (keys compare their hashes
// before their texts), beyond its target lookups below the root, which the
// peer does not do: their share is the stated cost.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
constexpr int kBones = 50;
constexpr int kStates = 100;

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

// Position, rotation and scale curves of the bones named, up to `curves` of
// them.
AnimationClip& MakeClip(const std::vector<std::string>& paths, int curves)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->SetLegacy(true);
    int made = 0;
    for (const std::string& path : paths)
    {
        for (int channel = 0; channel < 3 && made < curves; ++channel, ++made)
        {
            if (channel == 1)
            {
                QuaternionCurve& entry = clip->m_RotationCurves.emplace_back();
                entry.path = path.c_str();
                for (int k = 0; k <= 4; ++k)
                    entry.curve.AddKey(QuaternionKeyframe(k * 0.25f, EulerToQuaternion(Vector3f(0, 0, k * 0.2f)),
                                                          Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
                continue;
            }
            Vector3Curve& entry = (channel == 0 ? clip->m_PositionCurves : clip->m_ScaleCurves).emplace_back();
            entry.path = path.c_str();
            for (int k = 0; k <= 4; ++k)
                entry.curve.AddKey(
                    Vector3Keyframe(k * 0.25f, Vector3f(1.0f + k, 1.0f, 1.0f), Vector3f(4, 0, 0), Vector3f(4, 0, 0)));
        }
    }
    clip->NotifyClipChanged();
    return *clip;
}

struct Scene
{
    GameObject* root = nullptr;
    std::vector<Transform*> bones;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationClip*> stateClips;

    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        const char* rootClasses[] = {"Transform", "Animation", nullptr};
        const char* boneClasses[] = {"Transform", nullptr};
        root = CreateGameObject(CoreString("Root"), rootClasses);
        std::vector<std::string> paths;
        for (int b = 0; b < kBones; ++b)
        {
            const std::string name = "bone" + std::to_string(b);
            GameObject* bone = CreateGameObject(CoreString(name.c_str()), boneClasses);
            TransformOf(*bone).SetParent(&TransformOf(*root), 0);
            bones.push_back(&TransformOf(*bone));
            paths.push_back(name);
        }
        clip = &MakeClip(paths, 3 * kBones);
        animation = static_cast<Animation*>(root->QueryComponentByType(Animation::GetTypeStatic()));
        for (int s = 0; s < kStates; ++s)
        {
            // Each state's clip animates 50 curves of a rotating window of bones.
            std::vector<std::string> window(paths.begin() + (s % 25), paths.begin() + (s % 25) + 17);
            stateClips.push_back(&MakeClip(window, 50));
            animation->AddClip(*stateClips.back(), CoreString(("s" + std::to_string(s)).c_str()));
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_SampleAnimation(benchmark::State& state)
{
    Scene& scene = GetScene();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        SampleAnimation(*scene.root, *scene.clip, t, kLegacyWrapRepeat);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleAnimation)->Unit(benchmark::kMicrosecond);

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    Scene& scene = GetScene();
    AnimationClip& clip = *scene.clip;
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        const float wrapped = t - float(int(t));
        for (int b = 0; b < kBones; ++b)
        {
            Transform& bone = *scene.bones[b];
            bone.SetLocalRotationWithoutNotification(clip.m_RotationCurves[b].curve.Evaluate(wrapped));
            bone.SetLocalPositionWithoutNotification(clip.m_PositionCurves[b].curve.Evaluate(wrapped));
            bone.SetLocalScaleWithoutNotification(clip.m_ScaleCurves[b].curve.Evaluate(wrapped));
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorEvaluateAndWrite)->Unit(benchmark::kMicrosecond);

void BM_RebuildBindings(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
        scene.animation->RebuildBindings();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RebuildBindings)->Unit(benchmark::kMicrosecond);

void BM_PeerStringMapRebuild(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<std::vector<const void*>> tables(scene.stateClips.size());
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> keys;
        auto collect = [&](const auto& entries, const char* attribute)
        {
            for (const auto& entry : entries)
                keys.emplace(std::string(entry.path.c_str()) + '\0' + attribute, int(keys.size()));
        };
        for (AnimationClip* clip : scene.stateClips)
        {
            collect(clip->m_RotationCurves, "m_LocalRotation");
            collect(clip->m_PositionCurves, "m_LocalPosition");
            collect(clip->m_ScaleCurves, "m_LocalScale");
        }
        for (size_t s = 0; s < scene.stateClips.size(); ++s)
        {
            AnimationClip& clip = *scene.stateClips[s];
            tables[s].assign(keys.size(), nullptr);
            auto bind = [&](const auto& entries, const char* attribute)
            {
                for (const auto& entry : entries)
                    tables[s][keys.at(std::string(entry.path.c_str()) + '\0' + attribute)] = &entry.curve;
            };
            bind(clip.m_RotationCurves, "m_LocalRotation");
            bind(clip.m_PositionCurves, "m_LocalPosition");
            bind(clip.m_ScaleCurves, "m_LocalScale");
        }
        benchmark::DoNotOptimize(tables.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerStringMapRebuild)->Unit(benchmark::kMicrosecond);
} // namespace
