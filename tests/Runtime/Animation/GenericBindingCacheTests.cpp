/*
 * Follows animation curve bindings from a path, class and attribute hash to the field or setter
 * they drive. Cache().Bind fills a GenericBoundCurve and answers the value type, or null;
 * SetBoundCurveFloatValue and GetBoundCurveFloatValue then work on that bound curve alone. Native
 * fields are reached by an offset from a per-class table, while an active flag and a Light's
 * properties go through the object's own code. The bound curve holds a raw target pointer, so the
 * tests keep the target alive while they use it.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
// CRC-32 of the texts, from an outside implementation (zlib's crc32).
constexpr uint32_t kColor = 0xeb60d889u;
constexpr uint32_t kColorR = 0x969c9947u;
constexpr uint32_t kColorG = 0xfb417dacu;
constexpr uint32_t kColorB = 0x8b2b8923u;
constexpr uint32_t kColorA = 0x1222d899u;
constexpr uint32_t kIsActive = 0x7c5a22f6u;
constexpr uint32_t kChild = 0xe3727b2du;
constexpr uint32_t kMotionTX = 0x0934fea1u;
constexpr uint32_t kBackGroundColorR = 0x207763bau;

// Installs the generic bindings on top of the skinned mesh fixture, which supplies NewBone. They
// go in after the base set-up and come out before the base tear-down, so the object model is there
// for as long as they are installed.
class GenericBindingCacheTest : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        InstallGenericAnimationBindings();
    }
    void TearDown() override
    {
        UninstallGenericAnimationBindings();
        SkinnedMeshRendererTest::TearDown();
    }
    Camera& AddCamera(Transform& transform)
    {
        CoreString error;
        Component* camera = AddComponentByClassName(*transform.GetGameObjectPtr(), "Camera", &error);
        // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and
        // cannot be used in a function that returns a reference.
        EXPECT_NE(camera, nullptr) << error.c_str();
        return *static_cast<Camera*>(camera);
    }
    // Builds a plain binding by hand: the path is the hash of the transform path, with 0 for the
    // root itself, and the class is named by its persistent type ID. Fields not set here keep the
    // defaults of GenericBinding.
    static GenericBinding Binding(uint32_t path, const RuntimeTypeRecord& type, uint32_t attribute)
    {
        GenericBinding binding;
        binding.path = path;
        binding.typeID = type.persistentTypeID;
        binding.attribute = attribute;
        return binding;
    }
    // Byte distance from the start of the Object to the field, the same measure as
    // PropertyEntry::offset.
    static ptrdiff_t OffsetIn(const Object& object, const void* field)
    {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&object);
    }
    GenericBindingCache& Cache() { return GetGenericBindingCache(); }
};
} // namespace

// A nested value's members are keyed by "parent.member" and land on the
// field itself; the parent gets no entry.
TEST_F(GenericBindingCacheTest, ColorMembersAreKeyedByTheirDottedPathsAndTheColorItselfIsNot)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    CoreString error;
    Component* sprite = AddComponentByClassName(*root.GetGameObjectPtr(), "SpriteRenderer", &error);
    ASSERT_NE(sprite, nullptr) << error.c_str();
    SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(sprite);
    const PropertyTable* table = Cache().GetNativeTable(renderer);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Find(kColor), nullptr);
    // Must stay a reference: the addresses of its members are compared with offsets inside the
    // renderer, and a local copy would lie elsewhere.
    const ColorRGBAf& color = renderer.GetColor();
    const struct
    {
        uint32_t hash;
        const float* field;
    } members[] = {{kColorR, &color.r}, {kColorG, &color.g}, {kColorB, &color.b}, {kColorA, &color.a}};
    for (const auto& member : members)
    {
        const PropertyEntry* entry = table->Find(member.hash);
        ASSERT_NE(entry, nullptr) << std::hex << member.hash;
        EXPECT_EQ(entry->bindingKind, kGenericBoundFloat);
        EXPECT_EQ(ptrdiff_t(entry->offset), OffsetIn(renderer, member.field));
    }
    // Strictly ascending, so this also rules out two entries with the same hash. A table of one
    // entry passes without a comparison.
    for (int32_t i = 1; i < table->count; ++i)
        EXPECT_LT(table->entries[i - 1].hash, table->entries[i].hash);
}

// The setter's result tells whether the stored value changed, not whether the write was allowed.
// For a flag the comparison is made after the float has become a bool, so 0.0005 on a cleared flag
// counts as no change.
TEST_F(GenericBindingCacheTest, BoundFloatsAndFlagsWriteTheFieldAndReportChanges)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    Camera& camera = AddCamera(root);
    GenericBoundCurve depth, orthographic;
    EXPECT_EQ(Cache().Bind(Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_Depth")),
                           *root.GetGameObjectPtr(), depth),
              &MessageParameterTypes::Float);
    EXPECT_EQ(Cache().Bind(Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("orthographic")),
                           *root.GetGameObjectPtr(), orthographic),
              &MessageParameterTypes::Bool);
    EXPECT_EQ(depth.target, &camera);
    EXPECT_TRUE(SetBoundCurveFloatValue(depth, 3.5f));
    EXPECT_FALSE(SetBoundCurveFloatValue(depth, 3.5f)) << "the same value again changes nothing";
    EXPECT_EQ(camera.GetSettings().depth, 3.5f);
    EXPECT_EQ(GetBoundCurveFloatValue(depth), 3.5f);
    // Flags: set above 0.001 in magnitude.
    EXPECT_FALSE(SetBoundCurveFloatValue(orthographic, 0.0005f));
    EXPECT_FALSE(camera.GetSettings().orthographic);
    // The sign does not matter: -0.5 has magnitude 0.5, above 0.001, so the flag is set. It reads
    // back as 1, not as the value written.
    EXPECT_TRUE(SetBoundCurveFloatValue(orthographic, -0.5f));
    EXPECT_TRUE(camera.GetSettings().orthographic);
    EXPECT_EQ(GetBoundCurveFloatValue(orthographic), 1.0f);
}

// What does not resolve answers null and clears whatever the output held.
TEST_F(GenericBindingCacheTest, UnresolvedBindingsClearTheOutput)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    // With a Camera present, the Camera cases below fail because of their attribute and not for
    // want of the component.
    AddCamera(root);
    GameObject& gameObject = *root.GetGameObjectPtr();
    // Each case breaks one condition of a successful bind. The last has a child's path, which an
    // active flag would need, so there it is the attribute that does not resolve.
    const GenericBinding cases[] = {
        Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_NoSuchField")),
        // A field that is not a float or flag (an int).
        Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_TargetDisplay")),
        // A behaviour's enabled flag goes through its setter only.
        Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_Enabled")),
        // No Light on the game object.
        Binding(0, Light::GetTypeStatic(), ComputeCRC32OfString("m_Color.r")),
        // The root's own active flag.
        Binding(0, GameObject::GetTypeStatic(), kIsActive),
        Binding(kChild, GameObject::GetTypeStatic(), ComputeCRC32OfString("m_Layer")),
    };
    for (const GenericBinding& binding : cases)
    {
        // Filled with a plausible earlier result, so that a Bind which merely returned null and
        // left the output alone would fail the checks.
        GenericBoundCurve bound;
        bound.target = &root;
        bound.bindingKind = kGenericBoundFloat;
        bound.offset = 4;
        EXPECT_EQ(Cache().Bind(binding, gameObject, bound), nullptr) << std::hex << binding.attribute;
        EXPECT_EQ(bound.target, nullptr);
        EXPECT_EQ(bound.bindingKind, kGenericBoundNone);
    }
    // A float field bound as an object-reference curve takes no value type.
    GenericBinding reference = Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_Depth"));
    // The same hash binds as a float in the test above; only this flag makes the difference.
    reference.isPPtrCurve = 1;
    GenericBoundCurve bound;
    EXPECT_EQ(Cache().Bind(reference, gameObject, bound), nullptr);
}

// The active flag binds under a child's path, while the same attribute under path 0 is refused.
// Bind is handed the child's game object directly; it is not given the root to search from.
TEST_F(GenericBindingCacheTest, AChildsActiveFlagBindsAndSwitchesItsGameObject)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    Transform& child = NewBone("Child", &root, Vector3f(), 0.0f);
    GenericBoundCurve active;
    EXPECT_EQ(Cache().Bind(Binding(kChild, GameObject::GetTypeStatic(), kIsActive), *child.GetGameObjectPtr(), active),
              &MessageParameterTypes::Bool);
    EXPECT_EQ(active.bindingKind, kGenericBoundGameObjectActive);
    // The object is switched off although the result is false, so a caller cannot take false to
    // mean that nothing happened.
    EXPECT_FALSE(SetBoundCurveFloatValue(active, 0.0f)) << "reported as unchanged";
    EXPECT_FALSE(child.GetGameObjectPtr()->IsSelfActive());
    EXPECT_EQ(GetBoundCurveFloatValue(active), 0.0f);
    SetBoundCurveFloatValue(active, 1.0f);
    EXPECT_TRUE(child.GetGameObjectPtr()->IsSelfActive());
}

// The table belongs to the class and not to the instance, so its offsets must hold for every
// Camera. Comparing the pointers shows that the second request does not build another table.
TEST_F(GenericBindingCacheTest, TwoComponentsOfOneClassShareTheirTable)
{
    Transform& first = NewBone("A", nullptr, Vector3f(), 0.0f);
    Transform& second = NewBone("B", nullptr, Vector3f(), 0.0f);
    const PropertyTable* a = Cache().GetNativeTable(AddCamera(first));
    EXPECT_EQ(Cache().GetNativeTable(AddCamera(second)), a);
    EXPECT_EQ(a->owner, &Camera::GetTypeStatic());
    EXPECT_EQ(a->key, 0u);
}

// The Animator binds its own parameters: "float", the output untouched.
TEST_F(GenericBindingCacheTest, AnimatorBindingsAnswerFloatAndLeaveTheOutput)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    GenericBoundCurve bound;
    // Marker values: unlike a failed bind, which clears the output, this one answers a type and
    // must leave both as they are. The answer comes although the test adds no Animator to the
    // object, so a non-null type alone does not prove that the target was filled in.
    bound.target = &root;
    bound.offset = 12;
    EXPECT_EQ(Cache().Bind(Binding(0, Animator::GetTypeStatic(), ComputeCRC32OfString("Speed")),
                           *root.GetGameObjectPtr(), bound),
              &MessageParameterTypes::Float);
    EXPECT_EQ(bound.target, &root);
    EXPECT_EQ(bound.offset, 12u);
    EXPECT_EQ(Cache().BindScriptOnly(Binding(0, Camera::GetTypeStatic(), ComputeCRC32OfString("m_Depth")),
                                     *root.GetGameObjectPtr(), bound),
              nullptr);
}

// The attribute's meaning depends on customType: for a human curve it is an index, for a plain
// binding the CRC-32 of the property name. Code that reads the attribute has to look at customType
// first.
TEST_F(GenericBindingCacheTest, CreatedBindingsFindHumanCurvesAndTheClassesOwnBinders)
{
    const int32_t animator = Animator::GetTypeStatic().persistentTypeID;
    // "MotionT.x" is curve 0, so the attribute is 0 and not the name's hash. The same name as a
    // reference curve, further down, keeps the hash.
    const GenericBinding human = CreateGenericBinding("", animator, {}, "MotionT.x", false);
    EXPECT_EQ(human.customType, kHumanCurveCustomType);
    EXPECT_EQ(human.attribute, 0u) << "the curve's index";
    EXPECT_TRUE(IsHumanCurveBinding(human));
    // A parameter of the Animator, or a reference curve, stays a plain binding.
    const GenericBinding parameter = CreateGenericBinding("", animator, {}, "Speed", false);
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_EQ(parameter.attribute, ComputeCRC32OfString("Speed"));
    EXPECT_FALSE(IsHumanCurveBinding(parameter));
    const GenericBinding reference = CreateGenericBinding("", animator, {}, "MotionT.x", true);
    EXPECT_EQ(reference.attribute, kMotionTX);
    EXPECT_FALSE(IsHumanCurveBinding(reference));

    // Light has a binder of its own that claims m_Intensity, so the binding carries that binder's
    // kind. The Camera colour below has none and stays a plain hash of the dotted path.
    const GenericBinding light =
        CreateGenericBinding("Child", Light::GetTypeStatic().persistentTypeID, {}, "m_Intensity", false);
    EXPECT_EQ(light.path, kChild);
    EXPECT_EQ(light.customType, kLightAnimationBindingKind);
    const GenericBinding camera =
        CreateGenericBinding("", Camera::GetTypeStatic().persistentTypeID, {}, "m_BackGroundColor.r", false);
    EXPECT_EQ(camera.customType, 0);
    EXPECT_EQ(camera.attribute, kBackGroundColorR);
}

// A custom binding goes through its class's binder (here the Light's
// setter, which keeps the spot angle at most 179).
TEST_F(GenericBindingCacheTest, CustomBindingsWriteThroughTheirBinder)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    CoreString error;
    Light* light = static_cast<Light*>(AddComponentByClassName(*root.GetGameObjectPtr(), "Light", &error));
    ASSERT_NE(light, nullptr) << error.c_str();
    const GenericBinding binding =
        CreateGenericBinding("", Light::GetTypeStatic().persistentTypeID, {}, "m_SpotAngle", false);
    GenericBoundCurve bound;
    EXPECT_EQ(Cache().Bind(binding, *root.GetGameObjectPtr(), bound), &MessageParameterTypes::Float);
    EXPECT_EQ(bound.customBinding, Cache().GetCustomBinder(kLightAnimationBindingKind));
    // 400 is cut to 179 by the setter, and the read gives back the stored 179. The result is false
    // even though the light took the value, as with the active flag.
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 400.0f));
    EXPECT_EQ(light->GetLightData().m_SpotAngle, 179.0f);
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 179.0f);
    // No binder in the custom type's slot: nothing binds.
    GenericBinding free = binding;
    // The bound curve still holds the Light's binder from the first bind, so the null check below
    // proves that a failed bind clears it.
    free.customType = 3;
    EXPECT_EQ(Cache().Bind(free, *root.GetGameObjectPtr(), bound), nullptr);
    EXPECT_EQ(bound.customBinding, nullptr);
}

// An offset that does not lie inside the object is never written.
TEST_F(GenericBindingCacheTest, OffsetsOutsideTheTargetAreNeitherReadNorWritten)
{
    Transform& root = NewBone("Root", nullptr, Vector3f(), 0.0f);
    Camera& camera = AddCamera(root);
    const uint32_t size = uint32_t(Camera::GetTypeStatic().size);
    // The first offset starts just past the object. The second starts inside, but a four-byte
    // float there would run two bytes over the end, so the check must count the value's size. The
    // third is a huge offset with the script bit removed, so that it is still taken as a native
    // one.
    for (uint32_t offset : {size, size - 2, 0xFFFFFFF0u & ~kBoundScriptFieldBit})
    {
        GenericBoundCurve bound;
        bound.target = &camera;
        bound.bindingKind = kGenericBoundFloat;
        bound.offset = offset;
        EXPECT_EQ(GetBoundValueAddress(bound, sizeof(float)), nullptr) << offset;
        EXPECT_FALSE(SetBoundCurveFloatValue(bound, 1.0f));
        EXPECT_EQ(GetBoundCurveFloatValue(bound), 0.0f);
    }
    // A script field of an object without script data.
    GenericBoundCurve script;
    script.target = &camera;
    script.bindingKind = kGenericBoundFloat;
    // Without the bit, 8 would be an offset into the Camera itself. The bit sends the lookup to
    // the script data instead, and as the Camera has none the write must be refused and not fall
    // back to the native object.
    script.offset = kBoundScriptFieldBit | 8;
    EXPECT_FALSE(SetBoundCurveFloatValue(script, 1.0f));
}
