// The animation module's start-up and shut-down: its nine classes in one
// block of the static class list in their fixed order, the module interface
// and the script-class callback its initialisation installs and its clean-up
// removes, the Animator class's tables and message slots, and the legacy
// networking's state records of an Animation.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Interfaces/AnimationNetworkSyncInterface.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace legacytest;

namespace
{
class AnimationModuleTest : public EngineFixture
{
};
} // namespace

TEST_F(AnimationModuleTest, TheNineClassesRegisterAsOneBlockInTheirOrder)
{
    struct Expected
    {
        int32_t id;
        const char* name;
        bool isAbstract;
    };
    const Expected expected[kAnimationModuleClassCount] = {
        {111, "Animation", false},         {74, "AnimationClip", false}, {93, "RuntimeAnimatorController", true},
        {91, "AnimatorController", false}, {95, "Animator", false},      {90, "Avatar", false},
        {319, "AvatarMask", false},        {207, "Motion", true},        {221, "AnimatorOverrideController", false},
    };
    const AnimationModuleClass* classes = GetAnimationModuleClasses();
    EXPECT_TRUE(StaticTypeRegistration::Contains(RegisterAnimationModule));
    for (int32_t i = 0; i < kAnimationModuleClassCount; ++i)
    {
        EXPECT_EQ(classes[i].persistentTypeID, expected[i].id) << i;
        // Only the module's block registers the class: its own entry would
        // put it out of order.
        EXPECT_FALSE(StaticTypeRegistration::Contains(classes[i].registerClass)) << expected[i].name;
        const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(expected[i].id);
        ASSERT_NE(type, nullptr) << expected[i].name;
        EXPECT_STREQ(type->className, expected[i].name);
        EXPECT_EQ(type->isAbstract, expected[i].isAbstract) << expected[i].name;
        EXPECT_EQ(type->factory == nullptr, expected[i].isAbstract) << expected[i].name;
    }
}

TEST_F(AnimationModuleTest, CleanupEmptiesWhatInitialisationFilled)
{
    ASSERT_EQ(GetAnimationModuleInterface(), nullptr);
    CallbackArray<void*>& loaded = GetGlobalCallbacks().scriptCacheEntryCreated;
    for (int round = 0; round < 2; ++round)
    {
        AnimationModuleInitialize();
        // A second initialisation changes nothing.
        AnimationModuleInitialize();
        AnimationModuleInterface* module = GetAnimationModuleInterface();
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(loaded.IsRegistered(AnimationScriptClassLoaded));
        EXPECT_EQ(GetSkinnedMeshAnimationFunction(), &AnimatorSkinningJob);
        // The bindings classes made at their start are the cache's custom
        // binders, and the interface passes new ones on to it.
        const GenericBindingCache& cache = GetGenericBindingCache();
        EXPECT_EQ(cache.GetCustomBinders().size(), GetClassAnimationBindings().size());
        EXPECT_FALSE(cache.GetCustomBinders().empty());
        NoBinding binding;
        module->RegisterGenericBinding(Animator::GetTypeStatic(), 19, &binding);
        EXPECT_EQ(cache.GetCustomBinder(19), &binding);
        module->UnregisterGenericBinding(&binding);
        EXPECT_EQ(cache.GetCustomBinders().size(), GetClassAnimationBindings().size());

        AnimationModuleCleanup();
        EXPECT_EQ(GetAnimationModuleInterface(), nullptr);
        EXPECT_FALSE(loaded.IsRegistered(AnimationScriptClassLoaded));
        EXPECT_EQ(GetSkinnedMeshAnimationFunction(), nullptr);
        EXPECT_TRUE(cache.GetCustomBinders().empty());
        // A clean-up without a module is harmless.
        AnimationModuleCleanup();
    }
}

TEST_F(AnimationModuleTest, AnimatorClassTablesAndMessageSlotsComeAndGoWithTheClass)
{
    const char* const messages[7] = {"OnStateEnter", "OnStateExit",         "OnStateUpdate",     "OnStateMove",
                                     "OnStateIK",    "OnStateMachineEnter", "OnStateMachineExit"};
    const SerializedFieldRenameTable& renames = GetSerializedFieldRenameTable();
    for (bool initialised : {true, false, true})
    {
        if (!initialised)
            AnimatorClassCleanup();
        else if (HumanTrait::GetMuscleName().empty())
            AnimatorClassInitialize();
        for (int32_t slot = 22; slot <= 28; ++slot)
        {
            const char* name = MonoScriptCache::GetSlotMethodName(slot);
            if (initialised)
                EXPECT_STREQ(name, messages[slot - 22]) << slot;
            else
                EXPECT_EQ(name, nullptr) << slot;
        }
        EXPECT_EQ(HumanTrait::GetMuscleName().size(), initialised ? 95u : 0u);
    }
    EXPECT_TRUE(renames.IsFormerName("ControllerConstant", "m_LayerCount", "m_HumanLayerCount"));
    EXPECT_TRUE(renames.IsFormerName("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"));
    EXPECT_TRUE(renames.IsFormerName("AvatarConstant", "m_AvatarSkeletonPose", "m_SkeletonPose"));
    EXPECT_TRUE(renames.IsFormerName("StateConstant", "m_PathID", "m_ID"));
}

// The class initialisation hands the Animator all seven of its messages,
// the transform change among them; other classes get none of them.
TEST_F(AnimationModuleTest, AnimatorClassInitialisationRegistersItsSevenMessageHandlers)
{
    const ScriptMessageId* const messages[7] = {&kOnTransformChanged,         &kOnDidModifyAnimatorController,
                                                &kOnDidModifyOverrideClip,    &kOnDidModifyMotion,
                                                &kOnDidDeleteMotion,          &kOnDidModifyAvatar,
                                                &kOnDidAddComponent};
    const MessageHandler& handler = GetMessageHandler();
    for (const ScriptMessageId* message : messages)
    {
        EXPECT_TRUE(handler.HasMessageCallback(Animator::GetTypeStatic().runtimeTypeIndex, *message))
            << message->GetName();
        EXPECT_FALSE(handler.HasMessageCallback(Animation::GetTypeStatic().runtimeTypeIndex, *message))
            << message->GetName();
    }
    // The reload callback comes and goes with the class.
    CallbackArray<>& reloaded = GetGlobalCallbacks().scriptAssembliesReloaded;
    const uint32_t before = reloaded.GetCount();
    AnimatorClassCleanup();
    EXPECT_EQ(reloaded.GetCount(), before - 1);
    AnimatorClassInitialize();
    EXPECT_EQ(reloaded.GetCount(), before);
}

class AnimationNetworkSyncTest : public LegacyAnimationTest
{
protected:
    // An Animation with three states, "A", "B" and "C", of one-second clips.
    Animation& ThreeStates()
    {
        Animation& animation = NewAnimation();
        for (const char* name : {"A", "B", "C"})
        {
            AnimationClip& clip = NewClip(name);
            AddSlide(clip, "Child", 0.0f, 1.0f);
            animation.AddClip(clip, CoreString(name));
        }
        return animation;
    }
};

TEST_F(AnimationNetworkSyncTest, StatesRoundTripThroughTwelveByteRecordsWithinTheStateCount)
{
    AnimationNetworkSyncInterface* sync = GetAnimationNetworkSyncInterface();
    ASSERT_NE(sync, nullptr);
    Animation& animation = ThreeStates();
    ASSERT_EQ(sync->GetStateCount(animation), 3);
    const std::vector<AnimationState*>& states = animation.GetStates();
    states[0]->SetEnabled(true);
    states[0]->lastGlobalTime = 5.0;
    states[1]->lastGlobalTime = 7.0;

    // A peer's records, with a count past the states: only three are read
    // (the buffer has room for exactly three).
    std::vector<AnimationStateSyncRecord> in = {{1, {}, 0.25f, 2.5f}, {1, {}, 0.5f, 0.5f}, {0, {}, 1.0f, 0.0f}};
    EXPECT_EQ(sync->SetStates(animation, in.data(), 1000), 3);
    // Already enabled: its enable time is kept. Newly enabled: the current
    // time (no time manager: 0).
    EXPECT_EQ(states[0]->lastGlobalTime, 5.0);
    EXPECT_EQ(states[1]->lastGlobalTime, 0.0);
    EXPECT_TRUE(states[0]->IsEnabled() && states[1]->IsEnabled());
    EXPECT_FALSE(states[2]->IsEnabled());
    // The wrapped time follows the time and the clip's default wrap mode
    // (no wrapping), and the state is dirty.
    EXPECT_FLOAT_EQ(states[0]->wrappedTime, 2.5f);
    EXPECT_NE(states[0]->dirtyMask & 1, 0);

    std::vector<AnimationStateSyncRecord> out(4);
    std::memset(out.data(), 0xAB, out.size() * sizeof(AnimationStateSyncRecord));
    EXPECT_EQ(sync->GetStates(animation, out.data(), 4), 3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(out[i].enabled, in[i].enabled) << i;
        EXPECT_EQ(out[i].weight, in[i].weight) << i;
        EXPECT_EQ(out[i].time, in[i].time) << i;
        // Bytes 1 to 3 are not written.
        EXPECT_EQ(out[i].unused[0], 0xAB);
        EXPECT_EQ(out[i].unused[2], 0xAB);
    }
    // The fourth record is past the states and stays untouched.
    EXPECT_EQ(out[3].enabled, 0xAB);

    // A negative count reads and writes nothing.
    EXPECT_EQ(sync->SetStates(animation, nullptr, -5), 0);
    EXPECT_EQ(sync->GetStates(animation, nullptr, -1), 0);
    EXPECT_EQ(sync->GetStates(animation, out.data(), 1), 1);
}

TEST_F(AnimationNetworkSyncTest, AComponentWithoutClipsHasNoStatesToSync)
{
    AnimationNetworkSyncInterface* sync = GetAnimationNetworkSyncInterface();
    ASSERT_NE(sync, nullptr);
    Animation& animation = NewAnimation();
    EXPECT_EQ(sync->GetStateCount(animation), 0);
    AnimationStateSyncRecord record = {1, {}, 1.0f, 1.0f};
    EXPECT_EQ(sync->SetStates(animation, &record, 1), 0);
}
