// Legacy curve binding by name: a clip curve whose channel, path and
// attribute come from the bytes (first byte: rotation, Euler, position or
// scale channel, a float curve of the Transform, of the Camera or of a
// Material; then a path of up to 255 bytes led by its length; the rest is
// the float curve's attribute) is played by a legacy Animation over a fixed
// hierarchy (Root with A, A with B and C; B holds a Camera, C a MeshRenderer
// with two materials) and sampled. Whatever the bytes: a curve that binds
// nothing writes nothing, one that binds changes only the channel it names
// of the Transform its path names, a Camera curve changes at most one float
// or bool field of that Camera, and a Material curve leaves the shared
// materials and the renderer's material count alone and replaces at most
// the one slot it names, which is below the count.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
constexpr int kChannels = 7;
constexpr int kMaterialChannel = 6;

struct Pose
{
    Vector3f position, scale;
    Quaternionf rotation;
};

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

Pose PoseOf(const Transform& transform)
{
    return Pose{transform.GetLocalPosition(), transform.GetLocalScale(), transform.GetLocalRotation()};
}

bool Same(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Same(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

struct Hierarchy
{
    GameObject* root = nullptr;
    std::vector<Transform*> transforms;
    Camera* camera = nullptr;
    MeshRenderer* renderer = nullptr;
    Material* shared[2] = {nullptr, nullptr};

    Hierarchy()
    {
        const char* rootClasses[] = {"Transform", "Animation", nullptr};
        const char* classes[] = {"Transform", nullptr};
        root = CreateGameObject(CoreString("Root"), rootClasses);
        transforms.push_back(&TransformOf(*root));
        const char* cameraClasses[] = {"Transform", "Camera", nullptr};
        const char* rendererClasses[] = {"Transform", "MeshRenderer", nullptr};
        for (const char* name : {"A", "B", "C"})
        {
            GameObject* child = CreateGameObject(
                CoreString(name), name[0] == 'B' ? cameraClasses : (name[0] == 'C' ? rendererClasses : classes));
            Transform& parent = *transforms[name[0] == 'A' ? 0 : 1];
            TransformOf(*child).SetParent(&parent, 0);
            transforms.push_back(&TransformOf(*child));
            if (name[0] == 'B')
                camera = static_cast<Camera*>(child->QueryComponentByType(Camera::GetTypeStatic()));
            if (name[0] == 'C')
                renderer = static_cast<MeshRenderer*>(child->QueryComponentByType(MeshRenderer::GetTypeStatic()));
        }
        renderer->SetMaterialCount(2);
        for (int i = 0; i < 2; ++i)
        {
            shared[i] = Material::CreateMaterial(nullptr, 0);
            shared[i]->SetFloat(GetPropertyNameId("_Glossiness"), 0.5f);
            renderer->SetMaterial(i, shared[i]);
        }
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            const float f = float(i + 1);
            transforms[i]->SetLocalPosition(Vector3f(f, -f, 0.5f * f));
            transforms[i]->SetLocalScale(Vector3f(f, f, f));
        }
    }
    ~Hierarchy()
    {
        if (root != nullptr)
            DestroyObjectHighLevel(root, true);
        for (Material* material : shared)
            DestroyAndFreeObject(material);
    }
    Material* Slot(int i) const { return dynamic_cast<Material*>(renderer->GetMaterial(i).Resolve()); }
};

void AddCurve(AnimationClip& clip, int channel, const CoreString& path, const CoreString& attribute)
{
    const Vector3f v(7.0f, 8.0f, 9.0f);
    const Vector3f flat(0.0f, 0.0f, 0.0f);
    if (channel == 0)
    {
        QuaternionCurve& entry = clip.m_RotationCurves.emplace_back();
        entry.path = path;
        const Quaternionf q(0.0f, 0.0f, 0.70710677f, 0.70710677f);
        const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
        entry.curve.AddKey(QuaternionKeyframe(0.0f, q, zero, zero));
        entry.curve.AddKey(QuaternionKeyframe(1.0f, q, zero, zero));
    }
    else if (channel <= 3)
    {
        dynamic_array<Vector3Curve>& curves =
            channel == 1 ? clip.m_EulerCurves : (channel == 2 ? clip.m_PositionCurves : clip.m_ScaleCurves);
        Vector3Curve& entry = curves.emplace_back();
        entry.path = path;
        entry.curve.AddKey(Vector3Keyframe(0.0f, v, flat, flat));
        entry.curve.AddKey(Vector3Keyframe(1.0f, v, flat, flat));
    }
    else
    {
        FloatCurve& entry = clip.m_FloatCurves.emplace_back();
        entry.path = path;
        entry.attribute = attribute;
        entry.classID = channel == 4   ? &Transform::GetTypeStatic()
                        : channel == 5 ? &Camera::GetTypeStatic()
                                       : &Material::GetTypeStatic();
        entry.curve.AddKey(Keyframe(0.0f, 3.0f, 0.0f, 0.0f));
        entry.curve.AddKey(Keyframe(1.0f, 3.0f, 0.0f, 0.0f));
    }
    clip.NotifyClipChanged();
}
} // namespace

FUZZ_INITIALIZER((Initialize(), FastPropertyName::StaticInitialize()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int channel = input.Take<uint8_t>() % kChannels;
    const size_t pathLength = input.Take<uint8_t>();
    std::string pathText;
    for (size_t i = 0; i < pathLength && input.Remaining() > 0; ++i)
        pathText.push_back(char(input.Take<uint8_t>()));
    const std::vector<uint8_t> rest = input.TakeRest();
    const CoreString path(pathText.c_str(), CoreString::size_type(pathText.size()));
    const CoreString attribute(reinterpret_cast<const char*>(rest.data()), CoreString::size_type(rest.size()));

    Hierarchy hierarchy;
    FUZZ_CHECK(hierarchy.camera != nullptr);
    CameraSettings settingsBefore;
    std::memcpy(static_cast<void*>(&settingsBefore), &hierarchy.camera->GetSettings(), sizeof(CameraSettings));
    std::vector<Pose> before;
    for (Transform* transform : hierarchy.transforms)
        before.push_back(PoseOf(*transform));
    Transform* target = path.empty() ? hierarchy.transforms[0] : hierarchy.transforms[0]->Find(path.c_str(), false);

    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->SetLegacy(true);
    AddCurve(*clip, channel, path, attribute);
    Animation& animation = *static_cast<Animation*>(hierarchy.root->QueryComponentByType(Animation::GetTypeStatic()));
    AnimationState* state = animation.AddClip(*clip, CoreString("fuzz"));
    FUZZ_CHECK(state != nullptr);
    animation.CrossFadeState(*state, 0.0f, kPlayStopSameLayer, true);
    state->wrappedTime = 0.5f;
    animation.Sample();

    for (size_t i = 0; i < hierarchy.transforms.size(); ++i)
    {
        const Pose after = PoseOf(*hierarchy.transforms[i]);
        const bool mine = hierarchy.transforms[i] == target && channel < 4;
        FUZZ_CHECK(Same(after.position, before[i].position) || (mine && channel == 2));
        FUZZ_CHECK(Same(after.scale, before[i].scale) || (mine && channel == 3));
        FUZZ_CHECK(Same(after.rotation, before[i].rotation) || (mine && channel <= 1));
        if (mine && channel == 2)
            FUZZ_CHECK(Same(after.position, Vector3f(7.0f, 8.0f, 9.0f)));
    }
    // The changed bytes of the Camera fit in one float or bool field.
    const uint8_t* was = reinterpret_cast<const uint8_t*>(&settingsBefore);
    const uint8_t* now = reinterpret_cast<const uint8_t*>(&hierarchy.camera->GetSettings());
    size_t first = sizeof(CameraSettings), last = 0;
    for (size_t i = 0; i < sizeof(CameraSettings); ++i)
        if (was[i] != now[i])
            first = std::min(first, i), last = i;
    FUZZ_CHECK(first == sizeof(CameraSettings) || (channel == 5 && last - first < sizeof(float)));
    if (channel == 5 && path == "A/B" && attribute == "m_Depth")
        FUZZ_CHECK(hierarchy.camera->GetSettings().depth == 3.0f);
    // Material curves: the shared materials keep their values, the list its
    // length, and at most one slot, the one the attribute names, holds the
    // renderer's own copy.
    FUZZ_CHECK(hierarchy.renderer->GetMaterialCount() == 2);
    std::vector<Material*> copies;
    for (int i = 0; i < 2; ++i)
    {
        FUZZ_CHECK(hierarchy.shared[i]->GetFloat(GetPropertyNameId("_Glossiness")) == 0.5f);
        Material* slot = hierarchy.Slot(i);
        if (slot != hierarchy.shared[i])
            copies.push_back(slot);
    }
    BoundCurve parsed;
    const bool named = channel == kMaterialChannel && target == hierarchy.transforms[3] &&
                       BindMaterialAttribute(attribute.c_str(), attribute.size(), parsed) != kUnbound &&
                       parsed.materialIndex < 2;
    FUZZ_CHECK(copies.size() == (named ? 1u : 0u));
    if (named)
        FUZZ_CHECK(copies[0] == hierarchy.Slot(parsed.materialIndex));
    if (channel == kMaterialChannel && path == "A/C" && attribute == "[1]._Glossiness")
        FUZZ_CHECK(hierarchy.Slot(1)->GetFloat(GetPropertyNameId("_Glossiness")) == 3.0f);
    DestroyObjectHighLevel(hierarchy.root, true);
    hierarchy.root = nullptr;
    for (Material* copy : copies)
        DestroyAndFreeObject(copy);
    DestroyAndFreeObject(clip);
    return 0;
}

// Seeds: each channel on the root, a child and a grandchild, paths that name
// nothing, and float curves with the binding examples' attributes.
void SeedLegacyCurveBinding(const std::filesystem::path& folder)
{
    auto seed = [&](const char* name, uint8_t channel, const std::string& path, const std::string& attribute)
    {
        std::vector<uint8_t> bytes{channel, uint8_t(path.size())};
        bytes.insert(bytes.end(), path.begin(), path.end());
        bytes.insert(bytes.end(), attribute.begin(), attribute.end());
        FuzzSeed(folder, "legacy_curve_binding", name, bytes);
    };
    seed("rotation-root", 0, "", "");
    seed("euler-child", 1, "A", "");
    seed("position-grandchild", 2, "A/B", "");
    seed("scale-sibling", 3, "C", "");
    seed("position-nowhere", 2, "Nowhere", "");
    seed("position-double-slash", 2, "A//B", "");
    seed("position-parent", 2, "../A", "");
    seed("float-euler", 4, "A", "m_LocalEuler");
    seed("float-material-colour", 4, "", "[1]._Color.a");
    seed("float-texture-offset", 4, "A/B", "_MainTex.offset.y");
    seed("float-glossiness", 4, "", "_Glossiness");
    seed("camera-depth", 5, "A/B", "m_Depth");
    seed("camera-orthographic", 5, "A/B", "orthographic");
    seed("camera-viewport-x", 5, "A/B", "m_NormalizedViewPortRect.x");
    seed("camera-clear-flags", 5, "A/B", "m_ClearFlags");
    seed("camera-on-a", 5, "A", "m_Depth");
    seed("material-second-alpha", 6, "A/C", "[1]._Color.a");
    seed("material-second-float", 6, "A/C", "[1]._Glossiness");
    seed("material-offset-y", 6, "A/C", "_MainTex.offset.y");
    seed("material-scale-x", 6, "A/C", "_MainTex.scale.x");
    seed("material-float", 6, "A/C", "_Glossiness");
    seed("material-red-word", 6, "A/C", "_Color.red");
    seed("material-past-count", 6, "A/C", "[2]._Color.r");
    seed("material-saturating-index", 6, "A/C", "[99999999999999999999]._Color.g");
    seed("material-open-bracket", 6, "A/C", "[1");
    seed("material-no-renderer", 6, "A", "_Glossiness");
}
FUZZ_SEEDS(SeedLegacyCurveBinding)
