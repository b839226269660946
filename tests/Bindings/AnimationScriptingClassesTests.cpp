// The animation runtime's cache of managed classes over the engine
// assembly: every class the assembly declares resolved, the silent rows it
// lacks left null without a message, one build until the caches are cleared,
// and a rebuild for reloaded assemblies without a further call.

#include <gtest/gtest.h>

#include "EngineAssemblyCalls.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoWiring.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

using namespace EngineAssemblyCalls;

namespace
{
class AnimationScriptingClassesTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_NE(EngineImage(), nullptr);
        InstallMonoWiring();
    }
    void TearDown() override
    {
        UninstallMonoWiring();
        EngineFixture::TearDown();
    }
};

size_t ScriptManagerBytes()
{
    return GetMemoryManager().GetAllocator(kMemScriptManager)->GetAllocatedMemorySize();
}

TEST_F(AnimationScriptingClassesTest, EveryDeclaredClassResolvesAndTheCacheFollowsAReload)
{
    const char* kDirector = "OrvexEngine.Experimental.Director";
    LogCapture log;
    const size_t before = ScriptManagerBytes();
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    EXPECT_GT(ScriptManagerBytes(), before);
    EXPECT_EQ(classes.animationEvent, EngineClass("OrvexEngine", "AnimationEvent"));
    EXPECT_EQ(classes.animatorStateInfo, EngineClass("OrvexEngine", "AnimatorStateInfo"));
    EXPECT_EQ(classes.animatorTransitionInfo, EngineClass("OrvexEngine", "AnimatorTransitionInfo"));
    EXPECT_EQ(classes.animatorClipInfo, EngineClass("OrvexEngine", "AnimatorClipInfo"));
    EXPECT_EQ(classes.animatorControllerParameter, EngineClass("OrvexEngine", "AnimatorControllerParameter"));
    EXPECT_EQ(classes.animationClipPlayable, EngineClass(kDirector, "AnimationClipPlayable"));
    EXPECT_EQ(classes.animationLayerMixerPlayable, EngineClass(kDirector, "AnimationLayerMixerPlayable"));
    EXPECT_EQ(classes.animationMixerPlayable, EngineClass(kDirector, "AnimationMixerPlayable"));
    EXPECT_EQ(classes.animationOffsetPlayable, EngineClass(kDirector, "AnimationOffsetPlayable"));
    EXPECT_EQ(classes.animationPlayable, EngineClass(kDirector, "AnimationPlayable"));
    EXPECT_EQ(classes.animatorControllerPlayable, EngineClass(kDirector, "AnimatorControllerPlayable"));
    EXPECT_EQ(classes.humanBone, EngineClass("OrvexEngine", "HumanBone"));
    EXPECT_EQ(classes.sharedBetweenAnimatorsAttribute, EngineClass("OrvexEngine", "SharedBetweenAnimatorsAttribute"));
    EXPECT_EQ(classes.skeletonBone, EngineClass("OrvexEngine", "SkeletonBone"));
    EXPECT_EQ(classes.stateMachineBehaviour, EngineClass("OrvexEngine", "StateMachineBehaviour"));
    // The Animator and AnimationState classes are not declared yet: null, and
    // their rows say nothing.
    EXPECT_EQ(classes.animator, nullptr);
    EXPECT_EQ(classes.animationState, nullptr);
    EXPECT_EQ(log.Count("Unable to find type"), 0);
    EXPECT_EQ(&GetAnimationScriptingClasses(), &classes);

    // The reload: freed under its label before the assemblies go, built for
    // the new ones by the class-cache pass alone.
    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    EXPECT_EQ(FindAnimationScriptingClasses(), nullptr);
    EXPECT_EQ(ScriptManagerBytes(), before);
    RebuildScriptingClassCaches(common);
    ASSERT_NE(FindAnimationScriptingClasses(), nullptr);
    EXPECT_EQ(FindAnimationScriptingClasses()->animationClipPlayable, EngineClass(kDirector, "AnimationClipPlayable"));
    EXPECT_EQ(log.Count("Unable to find type"), 0);
}
} // namespace
