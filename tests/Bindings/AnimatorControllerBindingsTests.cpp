// The controller calls from the engine assembly: a controller's clips as
// script objects, the override controller's script constructor and its
// override lookups, and the Animator's avatar, controller and settings
// calls with their receiver checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "tests/Runtime/Animation/AnimatorUtilityTestSupport.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Calls the engine assembly's managed methods by name and checks both the managed result and the
// native object behind it. New and Controller produce registered native objects, and the tests
// note the ids of objects that come from elsewhere in the same m_Made list. Invoke reports an
// exception as a class name instead of letting it escape, so a test can expect one. Receiver
// checks use a wrapper that was allocated but never bound to a native object.
class AnimatorControllerBindingsTest : public ScriptBehaviourTest
{
protected:
    // Produces a registered object of T and notes its id in m_Made. Objects made by other means,
    // such as a script's constructor, do not pass through here, so their tests add the id by hand.
    template<class T>
    T* New(const char* name)
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->SetName(name);
        m_Made.push_back(object->GetInstanceID());
        return object;
    }

    // A controller without a state machine over `clips` (awake).
    AnimatorController* Controller(const std::vector<PPtr<AnimationClip>>& clips)
    {
        AnimatorController* controller = New<AnimatorController>("Base");
        dynamic_array<PPtr<AnimationClip>> references(kMemTempAlloc);
        for (const PPtr<AnimationClip>& clip : clips)
            references.push_back(clip);
        // The clip list is set before the awake call, so the awake already sees it.
        controller->SetControllerConstant(nullptr, NameHashTable(), references);
        controller->AwakeAfterLoad(0);
        return controller;
    }

    // The method's result; `raised` gets the exception's class name ("" for
    // none).
    static MonoObject* Invoke(const char* className, const char* method, MonoObject* self, std::vector<void*> arguments,
                              std::string& raised)
    {
        // The lookup goes by name and argument count, so `arguments` needs one entry for each
        // managed parameter: the object pointer for a reference type, the address of the value for
        // a value type.
        MonoMethod* found = MonoTestSupport::FindMethod(MonoTestSupport::EngineImage(), "OrvexEngine", className,
                                                        method, int(arguments.size()));
        EXPECT_NE(found, nullptr) << className << "::" << method;
        // Set before the early return, so that a method that was not found cannot pass for a call
        // that raised nothing, which is "".
        raised = "missing";
        if (found == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        // With an exception slot given, a managed exception is stored there and control comes back
        // here. A value type result arrives boxed, which is what Unbox reads.
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, self, arguments.data(), &exception);
        raised = exception != nullptr
                     ? g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(exception))
                     : "";
        return result;
    }
    // Copies the value out of its box. T has to match the boxed type, and the caller has to pass a
    // real box, which a call that raised does not return.
    template<class T>
    static T Unbox(MonoObject* boxed)
    {
        return *static_cast<T*>(g_MonoFunctions.mono_object_unbox(boxed));
    }
};
} // namespace

// Three references have to give three elements. The unresolved one keeps its place at index 1, so
// the indices of the array still match the controller's own list.
TEST_F(AnimatorControllerBindingsTest, AControllersClipsAreScriptObjectsInItsOrderAMissingOneNull)
{
    AnimationClip* walk = New<AnimationClip>("Walk");
    AnimationClip* run = New<AnimationClip>("Run");
    // An id no object has reads as null; the elements after it are written.
    AnimatorController* controller =
        Controller({PPtr<AnimationClip>(walk), PPtr<AnimationClip>::FromInstanceID(987654), PPtr<AnimationClip>(run)});
    std::string raised;
    auto* clips = reinterpret_cast<MonoArray*>(Invoke("RuntimeAnimatorController", "get_animationClips",
                                                      Scripting::ScriptingWrapperFor(controller), {}, raised));
    EXPECT_EQ(raised, "");
    // Fatal on a mismatch, because the reads below use indices 0 to 2.
    ASSERT_EQ(Scripting::GetArrayLength(clips), 3u);
    EXPECT_EQ(Scripting::GetCachedNativePointer(Scripting::GetArrayElementObject(clips, 0)), walk);
    EXPECT_EQ(Scripting::GetArrayElementObject(clips, 1), nullptr);
    EXPECT_EQ(Scripting::GetCachedNativePointer(Scripting::GetArrayElementObject(clips, 2)), run);

    // The new wrapper has the right class but no native object behind it, so the getter's receiver
    // check raises.
    MonoObject* detached =
        Scripting::NewObject(g_MonoFunctions.mono_object_get_class(Scripting::ScriptingWrapperFor(controller)));
    Invoke("RuntimeAnimatorController", "get_animationClips", detached, {}, raised);
    EXPECT_EQ(raised, "NullReferenceException");
}

// The chain under test: Base lists Walk and Run, inner overrides Base, and the script's
// constructor is given inner. The new controller must refer to Base directly, not to inner.
TEST_F(AnimatorControllerBindingsTest, AScriptMadeOverrideControllerWrapsThePlainControllerAndFindsItsOverrides)
{
    AnimationClip* walk = New<AnimationClip>("Walk");
    AnimationClip* run = New<AnimationClip>("Run");
    AnimationClip* limp = New<AnimationClip>("Limp");
    AnimatorController* base = Controller({PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run)});
    AnimatorOverrideController* inner = CreateAnimatorOverrideController(base);
    m_Made.push_back(inner->GetInstanceID());

    // Constructed over an override controller: it wraps that one's plain
    // controller.
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine",
                                                            "AnimatorOverrideController");
    ASSERT_NE(klass, nullptr);
    // This only allocates the managed object. The constructor is then invoked on it like an
    // ordinary method, and that call creates the native side.
    MonoObject* managed = Scripting::NewObject(klass);
    std::string raised;
    std::vector<void*> innerArgument = {Scripting::ScriptingWrapperFor(inner)};
    Invoke("AnimatorOverrideController", ".ctor", managed, innerArgument, raised);
    ASSERT_EQ(raised, "");
    auto* created = static_cast<AnimatorOverrideController*>(Scripting::GetCachedNativePointer(managed));
    ASSERT_NE(created, nullptr);
    // The constructor made this object, not New, so its id is noted here.
    m_Made.push_back(created->GetInstanceID());
    EXPECT_EQ(Scripting::ScriptingWrapperFor(created), managed) << "bound to the constructed object";
    EXPECT_EQ(created->GetController().GetInstanceID(), base->GetInstanceID());
    EXPECT_EQ(Scripting::GetCachedNativePointer(
                  Invoke("AnimatorOverrideController", "get_runtimeAnimatorController", managed, {}, raised)),
              base);
    // The count follows the clips of the wrapped controller, Walk and Run, so it is 2 although no
    // override has been set yet.
    EXPECT_EQ(Unbox<int32_t>(Invoke("AnimatorOverrideController", "get_overridesCount", managed, {}, raised)), 2);

    // The name form sets the override; the lookups find it.
    MonoString* name = Scripting::NewStringUTF8("Run");
    // "Run" names the original clip to replace and Limp is its replacement. Both are managed
    // objects, so their pointers are passed as they are.
    Invoke("AnimatorOverrideController", "Internal_SetClipByName", managed,
           {name, Scripting::ScriptingWrapperFor(limp)}, raised);
    EXPECT_EQ(raised, "");
    // A bool parameter is passed by address, so the value needs a variable that lives through the
    // call.
    bool effective = true;
    EXPECT_EQ(Scripting::GetCachedNativePointer(Invoke("AnimatorOverrideController", "Internal_GetClip", managed,
                                                       {Scripting::ScriptingWrapperFor(run), &effective}, raised)),
              limp);
    EXPECT_EQ(Scripting::GetCachedNativePointer(Invoke("AnimatorOverrideController", "Internal_GetOverrideClip",
                                                       managed, {Scripting::ScriptingWrapperFor(run)}, raised)),
              limp);
    // Walk has no override. This lookup then answers null and does not fall back to the original
    // clip.
    EXPECT_EQ(Invoke("AnimatorOverrideController", "Internal_GetOverrideClip", managed,
                     {Scripting::ScriptingWrapperFor(walk)}, raised),
              nullptr);
    // Two clips have the indices 0 and 1, so 2 is the first one past the end; it gives null.
    int32_t outside = 2;
    EXPECT_EQ(Invoke("AnimatorOverrideController", "Internal_GetOriginalClip", managed, {&outside}, raised), nullptr);

    // Every call but the constructor checks its receiver.
    Invoke("AnimatorOverrideController", "get_overridesCount", Scripting::NewObject(klass), {}, raised);
    EXPECT_EQ(raised, "NullReferenceException");
}

TEST_F(AnimatorControllerBindingsTest, TheAnimatorsAvatarControllerAndSettingsCalls)
{
    CoreString error;
    // The Animator is added to the fixture's holder object, which is why get_avatarRoot is later
    // compared with the holder's Transform.
    Animator* animator = static_cast<Animator*>(AddComponentByClassName(*m_Holder, "Animator", &error));
    ASSERT_NE(animator, nullptr) << error.c_str();
    m_Made.push_back(animator->GetInstanceID());
    MonoObject* self = Scripting::ScriptingWrapperFor(animator);
    AnimatorController* controller = Controller({});
    std::string raised;

    Invoke("Animator", "set_runtimeAnimatorController", self, {Scripting::ScriptingWrapperFor(controller)}, raised);
    EXPECT_EQ(raised, "");
    // Checked on both sides: the native reference has the controller's id, and the managed getter
    // gives back a wrapper of the same native object.
    EXPECT_EQ(animator->GetControllerReference().GetInstanceID(), controller->GetInstanceID());
    EXPECT_EQ(Scripting::GetCachedNativePointer(Invoke("Animator", "get_runtimeAnimatorController", self, {}, raised)),
              controller);
    // Without an avatar: no avatar, not human, scale 1.
    EXPECT_EQ(Invoke("Animator", "get_avatar", self, {}, raised), nullptr);
    EXPECT_FALSE(Unbox<bool>(Invoke("Animator", "get_isHuman", self, {}, raised)));
    EXPECT_EQ(Unbox<float>(Invoke("Animator", "get_humanScale", self, {}, raised)), 1.0f);
    EXPECT_TRUE(Unbox<bool>(Invoke("Animator", "get_hasTransformHierarchy", self, {}, raised)));
    // The enum travels as the address of a 32-bit integer, and the getter's box is read back as
    // the same type.
    int32_t mode = Animator::kCullCompletely;
    Invoke("Animator", "set_cullingMode", self, {&mode}, raised);
    EXPECT_EQ(Unbox<int32_t>(Invoke("Animator", "get_cullingMode", self, {}, raised)), mode);
    EXPECT_EQ(Scripting::GetCachedNativePointer(Invoke("Animator", "get_avatarRoot", self, {}, raised)),
              m_Holder->QueryTransform());

    // A wrapper without its Animator: "IsControlled" answers false without
    // looking at it, the others raise.
    MonoObject* detached = Scripting::NewObject(g_MonoFunctions.mono_object_get_class(self));
    EXPECT_FALSE(Unbox<bool>(Invoke("Animator", "IsControlled", detached, {nullptr}, raised)));
    EXPECT_EQ(raised, "");
    for (const char* getter : {"get_avatar", "get_humanScale", "get_isInitialized", "get_updateMode"})
    {
        // Invoke writes `raised` anew on each pass, so an exception from one getter cannot satisfy
        // the check of the next.
        Invoke("Animator", getter, detached, {}, raised);
        EXPECT_EQ(raised, "NullReferenceException") << getter;
    }
}

// An avatar given by a script binds the Animator; a script's rebind after a
// tear-down binds it again.
TEST_F(AnimatorControllerBindingsTest, AScriptsAvatarBindsTheAnimatorAndItsRebindBindsAgain)
{
    CoreString error;
    Animator* animator = static_cast<Animator*>(AddComponentByClassName(*m_Holder, "Animator", &error));
    ASSERT_NE(animator, nullptr) << error.c_str();
    m_Made.push_back(animator->GetInstanceID());
    // The avatar built next has a path "Hips", so the holder gets a child of that name for it to
    // bind to.
    NewGameObject("Hips", m_Holder);
    // The second list gives the parent of each path by index: -1 for the first path, which has
    // none, and 0 for Hips, whose parent is that first path.
    Avatar* avatar = animatorutilitytest::NewPathAvatar({"", "Hips"}, {-1, 0});
    m_Made.push_back(avatar->GetInstanceID());
    MonoObject* self = Scripting::ScriptingWrapperFor(animator);
    std::string raised;

    Invoke("Animator", "set_avatar", self, {Scripting::ScriptingWrapperFor(avatar)}, raised);
    EXPECT_EQ(raised, "");
    EXPECT_EQ(Scripting::GetCachedNativePointer(Invoke("Animator", "get_avatar", self, {}, raised)), avatar);
    EXPECT_TRUE(Unbox<bool>(Invoke("Animator", "get_isOptimizable", self, {}, raised)));
    EXPECT_TRUE(Unbox<bool>(Invoke("Animator", "get_isInitialized", self, {}, raised)));

    // The binding is torn down natively and the avatar is not set again, so Rebind has to work
    // from the one the Animator still has.
    animator->ClearObject();
    EXPECT_FALSE(Unbox<bool>(Invoke("Animator", "get_isInitialized", self, {}, raised)));
    Invoke("Animator", "Rebind", self, {}, raised);
    EXPECT_EQ(raised, "");
    EXPECT_TRUE(Unbox<bool>(Invoke("Animator", "get_isInitialized", self, {}, raised)));
}

// Wrappers from references: written from the start index on, reference 0 as
// null, the elements before the start untouched and nothing past the end.
TEST_F(AnimatorControllerBindingsTest, ObjectArraysFromReferencesStartWhereToldAndStopAtTheirEnd)
{
    AnimationClip* walk = New<AnimationClip>("Walk");
    AnimationClip* run = New<AnimationClip>("Run");
    MonoClass* clipClass = Scripting::ClassForNativeType(&AnimationClip::GetTypeStatic());
    MonoArray* array = Scripting::NewArray(clipClass, 3);
    // Run's wrapper fills elements 0 and 2 beforehand. Element 0 has to keep it, being before the
    // start. Element 2 has to lose it, which shows that an empty reference is written as null and
    // not skipped; an element that was null from the beginning could not show that.
    MonoObject* before = Scripting::ScriptingWrapperFor(run);
    Scripting::SetArrayElementObject(array, 0, before);
    Scripting::SetArrayElementObject(array, 2, before);

    dynamic_array<PPtr<AnimationClip>> references(kMemTempAlloc);
    references.push_back(PPtr<AnimationClip>(walk));
    references.push_back(PPtr<AnimationClip>());
    references.push_back(PPtr<AnimationClip>(run));
    // From start 1, Walk goes to element 1 and the empty reference to element 2. Run would belong
    // at 3, which an array of three does not have, so it is left out.
    EXPECT_EQ(Bindings::ScriptingObjectArrayFromPPtrs(array, references, 1), 3u);
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 0), before);
    EXPECT_EQ(Scripting::GetCachedNativePointer(Scripting::GetArrayElementObject(array, 1)), walk);
    EXPECT_EQ(Scripting::GetArrayElementObject(array, 2), nullptr);
}
