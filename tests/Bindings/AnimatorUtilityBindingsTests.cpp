// OrvexEngine.AnimatorUtility from the engine assembly: a script's exposed
// paths keep the bones their last components name, a null list keeps none,
// deoptimising rebuilds the skeleton's Transforms, and a null game object is
// refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Animation/Animator.h"
#include "tests/Runtime/Animation/AnimatorUtilityTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Optimises and deoptimises a small skeleton through AnimatorUtility's static managed methods and
// checks which Transforms are left. NewCharacter builds the objects together with an avatar that
// describes the same paths, and Call turns the outcome of a managed call into text. The steps of
// the longer test build on one another: deoptimising starts from the optimised root, and the last
// optimise starts from the rebuilt skeleton.
class AnimatorUtilityBindingsTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        // The avatar is not noted in m_Made, so it is freed here, before the base class tears
        // down. It stays null in a test that never calls NewCharacter.
        if (m_Avatar != nullptr)
            DestroyAndFreeObject(m_Avatar);
        ScriptBehaviourTest::TearDown();
    }

    // Root (Animator) > Hips > {Spine, Leg}, with an avatar over those paths.
    GameObject& NewCharacter()
    {
        GameObject& root = *NewGameObject("Root");
        CoreString error;
        Animator* animator = static_cast<Animator*>(AddComponentByClassName(root, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        m_Made.push_back(animator->GetInstanceID());
        GameObject* hips = NewGameObject("Hips", &root);
        NewGameObject("Spine", hips);
        NewGameObject("Leg", hips);
        // The second list holds parent indices into the first: Hips has parent 0, and Spine and
        // Leg both have 1, the index of Hips. The paths have to match the objects made above.
        m_Avatar = animatorutilitytest::NewPathAvatar({"", "Hips", "Hips/Spine", "Hips/Leg"}, {-1, 0, 1, 1});
        animatorutilitytest::SetAnimatorAvatar(*animator, *m_Avatar);
        return root;
    }

    // The name of the exception the static call raised, "" for none.
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        MonoMethod* found = MonoTestSupport::FindMethod(MonoTestSupport::EngineImage(), "OrvexEngine",
                                                        "AnimatorUtility", method, int(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return "missing";
        MonoObject* exception = nullptr;
        // The methods are static, hence the null receiver. An exception lands in the slot and is
        // returned as its class name.
        g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
        return exception != nullptr
                   ? g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(exception))
                   : "";
    }

    // Lists direct children only, in child order, so a bone deeper in the hierarchy does not
    // appear.
    static std::vector<std::string> ChildNames(GameObject& gameObject)
    {
        const Transform& transform = *static_cast<Transform*>(gameObject.QueryTransform());
        std::vector<std::string> names;
        for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
            names.push_back(transform.GetChild(i)->GetName());
        return names;
    }

    Avatar* m_Avatar = nullptr;
};
} // namespace

TEST_F(AnimatorUtilityBindingsTest, ExposedPathsKeepTheirLastComponentsBonesAndDeoptimisingRebuildsThem)
{
    GameObject& root = NewCharacter();
    dynamic_array<CoreString> exposed(kMemTempAlloc);
    exposed.push_back(CoreString("Hips/Leg"));
    MonoArray* names = Bindings::NewStringArray(exposed);
    // Of "Hips/Leg" the last component counts: Leg is kept and moves directly under the root,
    // while Hips and Spine disappear as Transforms.
    EXPECT_EQ(Call("OptimizeTransformHierarchy", {Scripting::ScriptingWrapperFor(&root), names}), "");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Leg"}));

    EXPECT_EQ(Call("DeoptimizeTransformHierarchy", {Scripting::ScriptingWrapperFor(&root)}), "");
    // Leg is a direct child of the root no longer, because it is back under Hips. The two Find
    // calls check the deeper paths, which ChildNames does not reach.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Hips"}));
    Transform& rootTransform = *static_cast<Transform*>(root.QueryTransform());
    EXPECT_NE(rootTransform.Find("Hips/Spine", false), nullptr);
    EXPECT_NE(rootTransform.Find("Hips/Leg", false), nullptr);

    // A null list exposes nothing: only the root stays.
    EXPECT_EQ(Call("OptimizeTransformHierarchy", {Scripting::ScriptingWrapperFor(&root), nullptr}), "");
    EXPECT_TRUE(ChildNames(root).empty());
}

TEST_F(AnimatorUtilityBindingsTest, ANullGameObjectIsRefused)
{
    for (const char* method : {"OptimizeTransformHierarchy", "DeoptimizeTransformHierarchy"})
    {
        std::vector<void*> arguments = {nullptr};
        // The method is looked up by argument count, and optimising takes a second argument, the
        // list of paths. Without it Call would answer "missing" and not the exception's name.
        if (std::string(method) == "OptimizeTransformHierarchy")
            arguments.push_back(nullptr);
        EXPECT_EQ(Call(method, arguments), "NullReferenceException") << method;
    }
}
