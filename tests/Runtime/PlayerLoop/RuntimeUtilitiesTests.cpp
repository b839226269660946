/*
 * Tests the lookups and helpers built on game objects: main camera, tags, hierarchy paths,
 * component collection, message broadcast, object reference counts and the debugger prompt. The
 * component tests build small scenes through the shared fixture, which also registers OnPause as
 * the Tracer's handler. The broadcast test steers that handler through file-level variables and
 * reads back the names it recorded. Those variables outlive a single test, so a test that uses
 * them has to set or clear them first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ComponentTestClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"

namespace
{
// Names of the game objects that heard the broadcast, in the order they heard it.
std::vector<std::string> s_Heard;
// Set by the test: the receiver that destroys another game object, or
// creates one, when it hears the broadcast.
int32_t s_DestroyOnHear = 0;
bool s_CreateOnHear = false;

// Records the receiver, then changes the scene while the broadcast is still running. Each switch
// is reset once used, so only the first receiver to hear destroys and creates.
void OnPause(Object* receiver, int32_t, MessageData&)
{
    GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObjectPtr();
    s_Heard.push_back(gameObject->GetName());
    if (s_DestroyOnHear != 0)
    {
        // The target is held as an instance ID, with 0 meaning that nothing is to be destroyed.
        DestroyObjectHighLevel(FindObjectInInstanceIDMap(s_DestroyOnHear), false);
        s_DestroyOnHear = 0;
    }
    if (s_CreateOnHear)
    {
        s_CreateOnHear = false;
        // The list of class names ends with a null pointer. The new object gets a Tracer as well,
        // so it is able to hear the message.
        const char* const names[] = {"Transform", "Tracer", nullptr};
        CreateGameObject(CoreString("Late"), names);
    }
}

class RuntimeUtilities : public ComponentRulesFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(Tracer::GetTypeStatic(), kOnApplicationPause, OnPause,
                                        kOnApplicationPause.GetParameterType());
    }
};

// Each step lacks one condition: first there is no camera, then a tagged one that is disabled
// beside an enabled one without the tag, then a tagged object with no camera yet. Only an enabled
// camera on an active, tagged object is found.
TEST_F(RuntimeUtilities, MainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject& off = NewGameObject("Off");
    Component& disabled = Add(off, "Camera");
    disabled.SetEnabled(false);
    off.SetTag(kMainCameraTag);
    GameObject& untagged = NewGameObject("Untagged");
    Add(untagged, "Camera");
    EXPECT_EQ(FindMainCamera(), nullptr);

    GameObject& main = NewGameObject("Main");
    main.SetTag(kMainCameraTag);
    EXPECT_EQ(FindMainCamera(), nullptr);
    Component& camera = Add(main, "Camera");
    EXPECT_EQ(FindMainCamera(), &camera);

    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    // The tag lookup takes no account of cameras, so Off counts although its camera is disabled.
    EXPECT_EQ(tagged.size(), 2u);
    EXPECT_NE(FindGameObjectWithTag(kMainCameraTag), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
    // Inactive game objects are not in the active lists.
    main.SetActive(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(RuntimeUtilities, HierarchyPathsAndRecursiveCollection)
{
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    Parent(wheel, car);
    Component& collider = Add(wheel, "BoxCollider");
    EXPECT_STREQ(GetHierarchyPath(&wheel).c_str(), "Car/Wheel");
    EXPECT_STREQ(GetHierarchyPath(&collider).c_str(), "Car/Wheel");
    EXPECT_STREQ(GetHierarchyPath(&car).c_str(), "Car");
    EXPECT_STREQ(GetHierarchyPath(nullptr).c_str(), "");
    EXPECT_STREQ(GetSceneHierarchyPathText(&wheel).c_str(), "Scene hierarchy path \"Car/Wheel\"");
    EXPECT_STREQ(GetSceneHierarchyPathText(nullptr).c_str(), "");

    wheel.SetActive(false);
    dynamic_array<Component*> found(kMemTempAlloc);
    // The search starts at the parent and still reaches the inactive child, and asking for
    // Collider matches the derived BoxCollider.
    CollectComponentsOfClassRecursive(car, Type("Collider"), found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &collider);
    found.clear();
    // Without recursion only the components on Car itself are looked at, and it has no collider.
    CollectComponentsOfClass(car, Type("Collider"), found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(GetComponentOfTypeOrScript(wheel, Type("Collider"), nullptr), &collider);
}

TEST_F(RuntimeUtilities, BroadcastSurvivesReceiversThatDestroyOrCreateGameObjects)
{
    s_Heard.clear();
    std::vector<GameObject*> made;
    for (const char* name : {"A", "B", "C", "D"})
    {
        GameObject& gameObject = NewGameObject(name);
        Add(gameObject, "Tracer");
        made.push_back(&gameObject);
    }
    made[3]->SetActive(false);
    // Whoever hears first destroys one of the others and creates a new one.
    s_DestroyOnHear = made[1]->GetInstanceID();
    s_CreateOnHear = true;
    MessageData data;
    SendMessageToAllGameObjects(kOnApplicationPause, data);
    // Three were active; the first receiver removed one of the other two.
    ASSERT_EQ(s_Heard.size(), 2u) << s_Heard[0];
    for (const std::string& name : s_Heard)
    {
        // Late has a Tracer but was made during the broadcast, and D has one but is inactive, so
        // neither may be heard.
        EXPECT_NE(name, "Late");
        EXPECT_NE(name, "D");
    }
}

TEST_F(RuntimeUtilities, ObjectReferencesAreCountedAndMarkedForTheCollection)
{
    GameObject& held = NewGameObject("Held");
    AddObjectReference(&held);
    AddObjectReference(&held);
    EXPECT_EQ(GetObjectReferenceCount(&held), 2u);

    std::vector<int32_t> marked;
    UnusedAssetRootMarker marker;
    marker.collector = &marked;
    // The callback captures nothing; the vector reaches it through the untyped collector pointer
    // and is cast back here.
    marker.markReachable = [](void* collector, int32_t id)
    { static_cast<std::vector<int32_t>*>(collector)->push_back(id); };
    GetGlobalCallbacks().unusedAssetRootMarking.Invoke(&marker);
    // Two references to one object still mark it once, and nothing else is marked.
    EXPECT_EQ(marked, std::vector<int32_t>{held.GetInstanceID()});

    ReleaseObjectReference(&held);
    EXPECT_EQ(GetObjectReferenceCount(&held), 1u);
    ReleaseObjectReference(&held);
    EXPECT_EQ(GetObjectReferenceCount(&held), 0u);
    // With the count back at 0 the object is no longer a root, so a second marking pass leaves the
    // cleared list empty.
    marked.clear();
    GetGlobalCallbacks().unusedAssetRootMarking.Invoke(&marker);
    EXPECT_TRUE(marked.empty());
}

int s_Prompts = 0;

TEST(DebuggerAttachPrompt, ShownAtMostOncePerProcess)
{
    SetDebuggerAttachPrompt(
        [](const char* text, const char* caption)
        {
            EXPECT_STREQ(text, "You can attach a debugger now if you want");
            EXPECT_STREQ(caption, "Debug");
            ++s_Prompts;
        });
    // Removed first so that a value inherited from the environment cannot matter. This call shows
    // nothing and does not use up the one showing that the later calls check.
    unsetenv("ORVEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    ShowDebuggerAttachMessage();
    EXPECT_EQ(s_Prompts, 0);
    setenv("ORVEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    ShowDebuggerAttachMessage();
    ShowDebuggerAttachMessage();
    unsetenv("ORVEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    // The test's prompt is taken out again, so later code in the process does not call it.
    SetDebuggerAttachPrompt(nullptr);
    EXPECT_EQ(s_Prompts, 1);
}
} // namespace

TEST_F(RuntimeUtilities, PathsWithEmptyNamesFindNothing)
{
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    Parent(wheel, car);
    // One leading slash is accepted, so "/Car" finds the root. Any further empty name makes the
    // path fail, be it at the start, in the middle or at the end, and "Wheel/Car" fails because
    // the names run from parent to child.
    const struct
    {
        const char* path;
        GameObject* found;
    } cases[] = {
        {"Car/Wheel", &wheel},   {"/Car", &car}, {"Car/", nullptr},  {"//Car", nullptr},
        {"Car//Wheel", nullptr}, {"/", nullptr}, {nullptr, nullptr}, {"Wheel/Car", nullptr},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(FindGameObjectByPath(testCase.path), testCase.found) << (testCase.path ? testCase.path : "null");
}
