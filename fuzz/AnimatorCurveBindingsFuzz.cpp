// An Animator's curve bindings from bytes: an animation set whose Transform,
// float and object-reference bindings (paths, attributes, classes, custom
// types, constant values) and value counts come from the input is bound over
// a fixed hierarchy (Root with A, A with B and C; B holds a Camera, C a
// SpriteRenderer) with or without a Transform hierarchy, then every writer
// runs, optionally after B was destroyed. Whatever the bytes: nothing is
// written outside the hierarchy, no entry keeps a destroyed target, every
// root index names a value of its kind, and release removes every listener.
//
// Layout: flags (bit 0 hierarchy, bit 1 constant optimisation, bit 2 destroy
// B before writing); Transform binding count (up to 12) and varying count;
// per binding a path choice (0..3 known paths, else a raw path follows) and
// a raw attribute; the constant values (count byte, floats); generic binding
// count (up to 8), per binding a path choice, a class choice (0 Camera,
// 1 GameObject, 2 Animator, 3 MonoBehaviour, 4 SpriteRenderer, 5 Light, else
// raw), a raw attribute, a custom type byte, a reference flag; then the
// value counts (positions, rotations, scales, floats, ints, a byte each).

#include <cstring>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
constexpr uint32_t kMaxTransformBindings = 12;
constexpr uint32_t kMaxGenericBindings = 8;

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

struct Hierarchy
{
    GameObject* root = nullptr;
    GameObject* outside = nullptr;
    std::vector<Transform*> transforms;
    Transform* b = nullptr;

    Hierarchy()
    {
        const char* classes[] = {"Transform", nullptr};
        const char* cameraClasses[] = {"Transform", "Camera", nullptr};
        const char* spriteClasses[] = {"Transform", "SpriteRenderer", nullptr};
        root = CreateGameObject(CoreString("Root"), classes);
        outside = CreateGameObject(CoreString("A"), cameraClasses);
        transforms.push_back(&TransformOf(*root));
        for (const char* name : {"A", "B", "C"})
        {
            GameObject* child = CreateGameObject(
                CoreString(name), name[0] == 'B' ? cameraClasses : (name[0] == 'C' ? spriteClasses : classes));
            TransformOf(*child).SetParent(transforms[name[0] == 'A' ? 0 : 1], 0);
            transforms.push_back(&TransformOf(*child));
        }
        b = transforms[2];
    }
    ~Hierarchy()
    {
        DestroyObjectHighLevel(root, true);
        DestroyObjectHighLevel(outside, true);
    }
};

uint32_t TakePath(FuzzInput& input)
{
    static const uint32_t paths[] = {0, ComputeCRC32OfString("A"), ComputeCRC32OfString("A/B"),
                                     ComputeCRC32OfString("A/C")};
    const uint8_t choice = input.Take<uint8_t>();
    return choice < 4 ? paths[choice] : input.Take<uint32_t>();
}

int32_t TakeClass(FuzzInput& input)
{
    const uint8_t choice = input.Take<uint8_t>();
    const RuntimeTypeRecord* types[] = {&Camera::GetTypeStatic(),         &GameObject::GetTypeStatic(),
                                        &Animator::GetTypeStatic(),       &MonoBehaviour::GetTypeStatic(),
                                        &SpriteRenderer::GetTypeStatic(), &Light::GetTypeStatic()};
    return choice < 6 ? types[choice]->persistentTypeID : input.Take<int32_t>();
}

bool SameTransform(const Transform& transform, const Vector3f& position)
{
    const Vector3f now = transform.GetLocalPosition();
    return now.x == position.x && now.y == position.y && now.z == position.z;
}

void Run(FuzzInput& input)
{
    const uint8_t flags = input.Take<uint8_t>();
    Hierarchy hierarchy;
    ChainedBlobAllocator arena(kMemAnimation);

    AnimationSetBindings set;
    std::vector<uint32_t> pairs;
    const uint32_t transformCount = input.Take<uint8_t>() % (kMaxTransformBindings + 1);
    for (uint32_t i = 0; i < transformCount; ++i)
    {
        pairs.push_back(TakePath(input));
        pairs.push_back(input.Take<uint32_t>());
    }
    set.transformBindingCount = transformCount;
    set.varyingTransformBindingCount = input.Take<uint8_t>();
    set.transformBindings = pairs.data();
    std::vector<float> constants(input.Take<uint8_t>() % 49);
    for (float& value : constants)
        value = input.Take<float>();
    set.constantTransformValueCount = uint32_t(constants.size());
    set.constantTransformValues = constants.data();

    std::vector<GenericBinding> generic, references;
    const uint32_t genericCount = input.Take<uint8_t>() % (kMaxGenericBindings + 1);
    for (uint32_t i = 0; i < genericCount; ++i)
    {
        GenericBinding binding;
        binding.path = TakePath(input);
        binding.typeID = TakeClass(input);
        binding.attribute = input.Take<uint32_t>();
        binding.customType = input.Take<uint8_t>();
        binding.isPPtrCurve = input.Take<uint8_t>() & 1;
        (binding.isPPtrCurve != 0 ? references : generic).push_back(binding);
    }
    set.genericBindingCount = uint32_t(generic.size());
    set.genericBindings = generic.data();
    set.pptrBindingCount = uint32_t(references.size());
    set.pptrBindings = references.data();

    // Value counts as the bytes say, matching the bindings or not.
    const uint32_t types[] = {kValuePosition, kValueQuaternion, kValueScale, kValueFloat, kValueInt};
    std::vector<ValueConstant> entries;
    for (uint32_t type : types)
        for (uint32_t n = input.Take<uint8_t>() % 16, i = 0; i < n; ++i)
            entries.push_back(ValueConstant{i, type, i});
    ValueArrayConstant constant;
    constant.m_Count = uint32_t(entries.size());
    constant.m_ValueArray.Set(entries.empty() ? nullptr : entries.data());
    AnimationSet animationSet;
    animationSet.valuesConstant = &constant;
    set.animationSet = &animationSet;

    const Vector3f outsidePosition(3.0f, 4.0f, 5.0f);
    TransformOf(*hierarchy.outside).SetLocalPosition(outsidePosition);
    AnimatorCurveBindings* bindings =
        AnimatorCurveBindings::BindCurves(set, *hierarchy.transforms[0], nullptr, nullptr,
                                          AnimatorBindingFlags{(flags & 1) != 0, (flags & 2) != 0}, arena);
    FUZZ_CHECK(bindings != nullptr);
    FUZZ_CHECK(bindings->transformBindingCount <= transformCount);
    ValueArray* values = CreateValueArray(constant, arena);
    FUZZ_CHECK(values != nullptr);
    // Root indices name a value of their kind among the kept bindings.
    int32_t kinds[5] = {};
    for (uint32_t i = 0; i < bindings->transformBindingCount; ++i)
    {
        const int32_t kind = bindings->transformBindings[i].bindingKind;
        FUZZ_CHECK(kind >= kAnimatorBindNone && kind <= kAnimatorBindEuler);
        ++kinds[kind == kAnimatorBindEuler ? kAnimatorBindRotation : kind];
    }
    FUZZ_CHECK(bindings->rootPositionIndex >= -1 && bindings->rootPositionIndex < kinds[kAnimatorBindPosition]);
    FUZZ_CHECK(bindings->rootRotationIndex >= -1 && bindings->rootRotationIndex < kinds[kAnimatorBindRotation]);
    FUZZ_CHECK(bindings->rootScaleIndex >= -1 && bindings->rootScaleIndex < kinds[kAnimatorBindScale]);
    if ((flags & 4) != 0)
    {
        Object* b = hierarchy.b;
        Object* camera = hierarchy.b->GetGameObjectPtr()->QueryComponentByType(Camera::GetTypeStatic());
        DestroyObjectHighLevel(hierarchy.b->GetGameObjectPtr(), true);
        for (uint32_t i = 0; i < bindings->transformBindingCount; ++i)
            FUZZ_CHECK(bindings->transformBindings[i].target != b);
        for (uint32_t i = 0; i < bindings->genericBindingCount; ++i)
            FUZZ_CHECK(bindings->genericBindings[i].target != camera);
        hierarchy.b = nullptr;
    }
    WriteTransformBindings(*bindings, *values, hierarchy.transforms[0]);
    WriteRootTransform(*bindings, *values, *hierarchy.transforms[0], (flags & 8) != 0, false);
    ApplyGenericBindings(*bindings, *values);
    ApplyObjectBindings(*bindings, *values);
    FUZZ_CHECK(SameTransform(TransformOf(*hierarchy.outside), outsidePosition));
    AnimatorCurveBindings::Release(bindings, arena);
    DestroyValueArray(values, arena);
    for (Transform* transform : {hierarchy.transforms[0], hierarchy.transforms[1], hierarchy.transforms[3]})
        FUZZ_CHECK(!transform->HasEvent(AnimatorCurveBindings::OnTargetDestroyed, bindings));
}

void Start()
{
    fuzzobjects::Initialize();
    InstallGenericAnimationBindings();
}
} // namespace

FUZZ_INITIALIZER(Start())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Run(input);
    return 0;
}

namespace
{
// The input of a set: `transforms` as (path choice, attribute), the floats
// of the constant curves, `generic` as (path choice, class choice,
// attribute, custom type, reference flag), then the value counts.
struct SeedSet
{
    uint8_t flags = 0;
    std::vector<std::pair<uint8_t, uint32_t>> transforms;
    uint8_t varying = 0;
    std::vector<float> constants;
    struct Generic
    {
        uint8_t path, klass;
        uint32_t attribute;
        uint8_t customType, reference;
    };
    std::vector<Generic> generic;
    uint8_t counts[5] = {};

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        auto put = [&out](const void* data, size_t size)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            out.insert(out.end(), bytes, bytes + size);
        };
        out.push_back(flags);
        out.push_back(uint8_t(transforms.size()));
        const uint32_t rawPath = 0xdeadbeefu;
        const int32_t rawClass = 0x7fffffff;
        for (const auto& [path, attribute] : transforms)
        {
            out.push_back(path);
            if (path >= 4)
                put(&rawPath, sizeof(rawPath));
            put(&attribute, sizeof(attribute));
        }
        out.push_back(varying);
        out.push_back(uint8_t(constants.size()));
        for (float value : constants)
            put(&value, sizeof(value));
        out.push_back(uint8_t(generic.size()));
        for (const Generic& binding : generic)
        {
            out.push_back(binding.path);
            if (binding.path >= 4)
                put(&rawPath, sizeof(rawPath));
            out.push_back(binding.klass);
            if (binding.klass >= 6)
                put(&rawClass, sizeof(rawClass));
            put(&binding.attribute, sizeof(binding.attribute));
            out.push_back(binding.customType);
            out.push_back(binding.reference);
        }
        put(counts, sizeof(counts));
        return out;
    }
};
} // namespace

// animator_curve_bindings: a root and child set with a constant curve, a
// camera float and a child's active flag, written with and without
// hierarchy, and with the camera's holder destroyed first.
void SeedAnimatorCurveBindings(const std::filesystem::path& folder)
{
    SeedSet set;
    set.flags = 3;
    set.transforms = {{0, 1}, {0, 2}, {2, 3}, {1, 1}};
    set.varying = 3;
    set.constants = {0.0f, 0.0f, 0.0f};
    set.generic = {{2, 0, ComputeCRC32OfString("m_Depth"), 0, 0},
                   {3, 1, ComputeCRC32OfString("m_IsActive"), 0, 0},
                   {3, 4, ComputeCRC32OfString("m_Color.r"), 0, 0}};
    set.counts[0] = 2, set.counts[1] = 1, set.counts[2] = 1, set.counts[3] = 3;
    FuzzSeed(folder, "animator_curve_bindings", "hierarchy", set.Bytes());
    set.flags = 2;
    FuzzSeed(folder, "animator_curve_bindings", "optimized", set.Bytes());
    set.flags = 1 | 4 | 8;
    FuzzSeed(folder, "animator_curve_bindings", "destroyed-root-motion", set.Bytes());
    // Counts that fall short of the bindings, and custom types of no binder.
    set.flags = 1;
    set.counts[0] = 0, set.counts[3] = 1;
    set.generic = {{0, 5, 7, 25, 0}, {0, 0, 7, 30, 1}, {9, 200, 1, 0, 1}};
    FuzzSeed(folder, "animator_curve_bindings", "short-values", set.Bytes());
}
FUZZ_SEEDS(SeedAnimatorCurveBindings)
