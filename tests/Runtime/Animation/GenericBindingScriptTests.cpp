/*
 * Checks that animation bindings reach fields of a managed script and that the values written
 * arrive there. Each test turns a field's CRC-32 into a binding, has the cache resolve it to a
 * bound curve on m_Holder, writes through that curve, and reads the result from the text the
 * script's Report method emits. The last test takes the longer way, from a legacy clip through
 * Animation::Sample. The fixture's m_Fields behaviour is shared by the helpers, and the generic
 * bindings must be installed before anything is bound.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using ScriptBehaviourSupport::Drain;

namespace
{
// CRC-32 of the field names (zlib's crc32).
constexpr uint32_t kSpeed = 0x0f26fef6u;
constexpr uint32_t kFlag = 0xd1f4eb9au;
constexpr uint32_t kTarget = 0x466f2ffcu;
constexpr uint32_t kAnything = 0x13a9cf63u;
constexpr uint32_t kOther = 0xd9583520u;
constexpr uint32_t kCount = 0x85d94462u;

class GenericBindingScripts : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a holder that may not exist.
        if (HasFatalFailure())
            return;
        InstallGenericAnimationBindings();
        m_Fields = AddScript(*m_Holder, "AnimatedFields");
        ASSERT_NE(m_Fields, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. GoogleTest calls TearDown after a failed SetUp too, so
        // this can run when the install did not.
        UninstallGenericAnimationBindings();
        ScriptBehaviourTest::TearDown();
    }
    GenericBinding Binding(uint32_t attribute, bool reference = false) const
    {
        GenericBinding binding;
        binding.typeID = MonoBehaviour::GetTypeStatic().persistentTypeID;
        // The binding names the script asset, not the behaviour, so it fits any behaviour of that
        // class on the object it is bound against.
        binding.script = PPtr<Object>::FromInstanceID(m_Fields->GetScriptReference().GetInstanceID());
        binding.attribute = attribute;
        binding.isPPtrCurve = reference ? 1 : 0;
        return binding;
    }
    std::string Report()
    {
        // A function that returns a value cannot use ASSERT macros, hence EXPECT here.
        EXPECT_TRUE(m_Fields->CallMethodByNameNoArgs("Report"));
        return Drain();
    }
    MonoBehaviour* m_Fields = nullptr;
};
} // namespace

TEST_F(GenericBindingScripts, ScriptFloatsAndFlagsAreWrittenIntoTheManagedInstance)
{
    GenericBindingCache& cache = GetGenericBindingCache();
    GenericBoundCurve speed, flag;
    EXPECT_EQ(cache.Bind(Binding(kSpeed), *m_Holder, speed), &MessageParameterTypes::Float);
    EXPECT_EQ(cache.BindScriptOnly(Binding(kFlag), *m_Holder, flag), &MessageParameterTypes::Bool);
    EXPECT_NE(speed.offset & kBoundScriptFieldBit, 0u);
    EXPECT_TRUE(SetBoundCurveFloatValue(speed, 2.5f));
    // A bool field is driven by a float curve as well: 1.0 arrives as True.
    EXPECT_TRUE(SetBoundCurveFloatValue(flag, 1.0f));
    EXPECT_EQ(Report(), "speed:2.5,flag:True,target:null");
    EXPECT_EQ(GetBoundCurveFloatValue(speed), 2.5f);
    // An int field is no curve target.
    GenericBoundCurve count;
    // The result type doubles as the success flag: nullptr means the field was not bound.
    EXPECT_EQ(cache.Bind(Binding(kCount), *m_Holder, count), nullptr);
}

// References to engine classes take object-reference curves; Object and
// MonoBehaviour fields do not.
TEST_F(GenericBindingScripts, ReferenceFieldsOfEngineClassesTakeObjectCurves)
{
    GenericBindingCache& cache = GetGenericBindingCache();
    GenericBoundCurve target;
    EXPECT_EQ(cache.Bind(Binding(kTarget, true), *m_Holder, target), &Transform::GetTypeStatic());
    EXPECT_EQ(target.bindingKind, kGenericBoundObjectReference);
    // The field holds a Transform, so the ID must be the transform's, not the game object's.
    const int32_t holder = m_Holder->QueryTransform()->GetInstanceID();
    EXPECT_TRUE(SetBoundObjectReference(target, holder));
    // The return value tells whether the field changed, so repeating a write gives false.
    EXPECT_FALSE(SetBoundObjectReference(target, holder)) << "the same object again";
    EXPECT_EQ(GetBoundObjectReference(target), holder);
    EXPECT_EQ(Report(), "speed:1,flag:False,target:Holder");
    // An object the field's class cannot hold is not stored.
    EXPECT_FALSE(SetBoundObjectReference(target, m_Holder->GetInstanceID()));
    // Both rejected objects exist, a game object and a behaviour, but neither is a Transform. The
    // earlier reference must survive both attempts.
    EXPECT_FALSE(SetBoundObjectReference(target, m_Fields->GetInstanceID()));
    EXPECT_EQ(GetBoundObjectReference(target), holder);
    // ID 0 is the null reference. Clearing a set field counts as a change.
    EXPECT_TRUE(SetBoundObjectReference(target, 0));
    EXPECT_EQ(GetBoundObjectReference(target), 0);
    // A float curve on the reference field, and the excluded classes.
    GenericBoundCurve none;
    EXPECT_EQ(cache.Bind(Binding(kTarget), *m_Holder, none), nullptr);
    EXPECT_EQ(cache.Bind(Binding(kAnything, true), *m_Holder, none), nullptr);
    EXPECT_EQ(cache.Bind(Binding(kOther, true), *m_Holder, none), nullptr);
}

TEST_F(GenericBindingScripts, AScriptReloadDropsTheScriptTablesAndTheNextBindingBuildsThemAgain)
{
    GenericBindingCache& cache = GetGenericBindingCache();
    GenericBoundCurve speed;
    ASSERT_NE(cache.Bind(Binding(kSpeed), *m_Holder, speed), nullptr);
    EXPECT_EQ(cache.GetScriptTableCount(), 1u);
    // A second behaviour of the class shares the table.
    MonoBehaviour* second = AddScript(*m_Holder, "AnimatedFields");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(cache.GetScriptTable(*second), cache.GetScriptTable(*m_Fields));
    EXPECT_EQ(cache.GetScriptTableCount(), 1u);

    // Raises the reload event without reloading any assembly, so m_Fields stays usable for the
    // second half.
    GetGlobalCallbacks().scriptAssembliesReloaded.Invoke();
    EXPECT_EQ(cache.GetScriptTableCount(), 0u);
    // Binds into the same curve again, since the first result came from a table that is now gone.
    ASSERT_EQ(cache.Bind(Binding(kSpeed), *m_Holder, speed), &MessageParameterTypes::Float);
    EXPECT_EQ(cache.GetScriptTableCount(), 1u);
    SetBoundCurveFloatValue(speed, -4.0f);
    EXPECT_EQ(Report(), "speed:-4,flag:False,target:null");
}

// A legacy clip's script curves resolve through the cache by their script:
// two scripts with a field of one name on one game object are two bindings,
// each writing its own behaviour, and a behaviour whose fields were written
// is told once after the pass.
TEST_F(GenericBindingScripts, LegacyCurvesOfTwoScriptsWithOneFieldNameWriteTheirOwnBehaviours)
{
    MonoBehaviour* paced = AddScript(*m_Holder, "PacedFields");
    ASSERT_NE(paced, nullptr);
    CoreString error;
    Animation* animation = static_cast<Animation*>(AddComponentByClassName(*m_Holder, "Animation", &error));
    ASSERT_NE(animation, nullptr) << error.c_str();
    m_Made.push_back(animation->GetInstanceID());
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Made.push_back(clip->GetInstanceID());
    clip->SetLegacy(true);
    // Adds a flat curve: two keys of equal value with zero slopes, so any time from 0 to 1 samples
    // to exactly that value.
    auto curve = [&](const MonoBehaviour& behaviour, float value)
    {
        FloatCurve& entry = clip->m_FloatCurves.emplace_back();
        entry.attribute = "speed";
        entry.classID = &MonoBehaviour::GetTypeStatic();
        // Attribute and class are equal for both curves, so the script reference is all that tells
        // them apart.
        entry.script = PPtr<Object>::FromInstanceID(behaviour.GetScriptReference().GetInstanceID());
        entry.curve.AddKey(KeyframeTpl<float>(0.0f, value, 0.0f, 0.0f));
        entry.curve.AddKey(KeyframeTpl<float>(1.0f, value, 0.0f, 0.0f));
    };
    curve(*m_Fields, 2.0f);
    curve(*paced, 7.0f);
    clip->NotifyClipChanged();
    AnimationState* state = animation->AddClip(*clip, CoreString("pace"));
    ASSERT_NE(state, nullptr);
    state->Set(AnimationState::Enabled, true);
    state->weight = 1.0f;
    state->wrappedTime = 0.5f;
    // Discards text emitted so far, so that the next Drain shows just what Sample caused.
    Drain();
    animation->Sample();
    ASSERT_EQ(animation->GetBoundCurves().size(), 2u);
    EXPECT_EQ(animation->GetBoundCurves()[0].property.target, m_Fields);
    EXPECT_EQ(animation->GetBoundCurves()[1].property.target, paced);
    // A second notification, or one sent before the 7 was written, would change this text.
    EXPECT_EQ(Drain(), "applied:7");
    EXPECT_EQ(Report(), "speed:2,flag:False,target:null");
}
