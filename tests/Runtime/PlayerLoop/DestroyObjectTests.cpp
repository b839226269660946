/*
 * Checks what DestroyObjectHighLevel refuses, what it takes along and in which order objects die.
 * A test builds a small hierarchy, notes instance IDs because the objects themselves may be freed,
 * destroys through the high-level call and then asks the instance map, the captured log or the
 * Tracer labels. Where the deletion thread takes part, it is started before the destruction and
 * stopped before the labels are read. Two tests link Transforms inconsistently through the
 * Internal setters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentTestClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/BatchDelete.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/LogCapture.h"

namespace
{
using Labels = std::vector<std::string>;

class DestroyObject : public ComponentRulesFixture
{
protected:
    // The cast holds because Add looks the class up by the name Tracer and has returned that very
    // component. The label set here is what the destructor later records.
    Tracer& Trace(GameObject& gameObject, const char* label)
    {
        Tracer& tracer = static_cast<Tracer&>(Add(gameObject, "Tracer"));
        tracer.label = label;
        return tracer;
    }

    // Takes an ID and not a pointer, so it can be asked about an object that has already been
    // freed.
    static bool Alive(int32_t instanceID) { return FindObjectInInstanceIDMap(instanceID) != nullptr; }
};

TEST_F(DestroyObject, GuardsRefuseWithTheirTextsAndKeepTheObject)
{
    GameObject& door = NewGameObject("Door");
    Add(door, "HingeJoint");
    // Adding the HingeJoint brought a Rigidbody in ahead of it: index 0 is the Transform, 1 the
    // Rigidbody and 2 the joint.
    Component* body = door.GetComponentPtrAtIndex(1);
    const int32_t bodyID = body->GetInstanceID();
    {
        LogCapture log;
        // The setter hands back the previous state, which is restored after two calls. The three
        // calls that follow must get past this guard to reach the dependency and Transform
        // refusals.
        const bool was = SetDestroyImmediateForbidden(true);
        DestroyObjectHighLevel(&door, false);
        DestroyObjectHighLevel(body, false);
        SetDestroyImmediateForbidden(was);
        DestroyObjectHighLevel(body, false);
        DestroyObjectHighLevel(door.QueryTransform(), false);
        // Skipping the dependency check does not lift the Transform refusal. It changes the text
        // slightly: the last sentence then spells Transform with a capital.
        DestroyObjectHighLevel(door.QueryTransform(), true);
        const char* const expected[] = {
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            "Destroying components immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            "Can't remove Rigidbody because HingeJoint depends on it",
            "Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call "
            "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
            "Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call "
            "'Destroy' on the game object instead. Destroying the Transform component is not allowed."};
        // An ASSERT, because the loop below indexes five entries and would run past a shorter log.
        ASSERT_EQ(log.Get().size(), 5u);
        // rfind with position 0 can match only at the start, so this compares prefixes and leaves
        // room for text the log adds after the message.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(log.Get()[i].rfind(expected[i], 0), 0u) << log.Get()[i];
    }
    EXPECT_TRUE(Alive(bodyID));
    EXPECT_EQ(door.GetComponentCount(), 3u);

    // With the dependency check skipped the Rigidbody goes.
    DestroyObjectHighLevel(body, true);
    EXPECT_FALSE(Alive(bodyID));
    EXPECT_EQ(ClassNames(door), (std::vector<std::string>{"Transform", "HingeJoint"}));

    // The bundle belongs to no game object. The high-level call refuses it, so the test ends its
    // life with DestroyAndFreeObject, which does not ask that guard.
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::Produce(&AssetBundle::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    {
        LogCapture log;
        DestroyObjectHighLevel(bundle, false);
        EXPECT_EQ(log.Count("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to "
                            "destroy an AssetBundle."),
                  1);
    }
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));
    DestroyAndFreeObject(bundle);
}

TEST_F(DestroyObject, AParentTakesItsDescendantsChildrenFirstOnTheDeletionThread)
{
    // The list is shared by the whole process, so it is emptied before the labels are compared.
    Tracer::Destructed().clear();
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    GameObject& nut = NewGameObject("Nut");
    GameObject& door = NewGameObject("DoorPanel");
    Parent(wheel, car);
    Parent(nut, wheel);
    Parent(door, car);
    Trace(car, "car");
    Trace(wheel, "wheel");
    Trace(nut, "nut");
    Trace(door, "door");
    // Copied while the objects exist; after the destruction the references may point at freed
    // memory.
    const int32_t ids[] = {car.GetInstanceID(), wheel.GetInstanceID(), nut.GetInstanceID(), door.GetInstanceID()};

    // Must run before the destruction, so that the objects are handed to the thread instead of
    // being freed by the caller.
    StartBatchDeleteThread();
    DestroyObjectHighLevel(&car, false);
    // Gone from the map at once; destructed on the thread.
    for (int32_t id : ids)
        EXPECT_FALSE(Alive(id));
    // The thread appends to the label list without a lock, so it has to end before the list is
    // read.
    StopBatchDeleteThread();
    // Car's children are wheel and then door, and a child goes before its parent: nut precedes
    // wheel, door follows, and car comes last.
    EXPECT_EQ(Tracer::Destructed(), (Labels{"nut", "wheel", "door", "car"}));
}

// Damaged data can leave a game object with a second Transform listed under a
// descendant of its first: the game object is met again on the way down.
TEST_F(DestroyObject, AGameObjectMetAgainBelowItselfIsDestroyedOnce)
{
    Tracer::Destructed().clear();
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    Parent(wheel, car);
    Trace(car, "car");
    Trace(wheel, "wheel");
    Transform* wheelTransform = static_cast<Transform*>(wheel.QueryTransform());
    Transform* stray = static_cast<Transform*>(
        Object::Produce(&Transform::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Each side of the link is written by hand: the owner, the component list, the parent and the
    // child list. The walk then runs from car to wheel to stray, whose game object is car again.
    stray->SetGameObjectInternal(&car);
    car.AddComponentInternal(stray);
    stray->SetParentInternal(wheelTransform);
    wheelTransform->GetChildrenInternal().push_back(stray);
    const int32_t ids[] = {car.GetInstanceID(), wheel.GetInstanceID(), stray->GetInstanceID()};

    DestroyObjectHighLevel(&car, false);
    for (int32_t id : ids)
        EXPECT_FALSE(Alive(id));
    // A single car label shows that the second meeting did not destroy the game object twice.
    EXPECT_EQ(Tracer::Destructed(), (Labels{"wheel", "car"}));
}

// Damaged data can list a Transform among a parent's children while its own
// father is another, active, game object's: that child is still active when
// its parent has been deactivated, and must leave the main thread's lists
// before the deletion thread frees it.
TEST_F(DestroyObject, AChildActiveThroughAnotherFatherIsDeactivatedBeforeTheDeletionThreadFreesIt)
{
    Tracer::Destructed().clear();
    GameObject& car = NewGameObject("Car");
    GameObject& garage = NewGameObject("Garage");
    GameObject& wheel = NewGameObject("Wheel");
    Trace(wheel, "wheel");
    Transform* wheelTransform = static_cast<Transform*>(wheel.QueryTransform());
    // The two sides disagree on purpose: wheel names garage as its father, while car's child list
    // holds wheel. Destroying car therefore reaches wheel, but deactivating car does not switch it
    // off.
    wheelTransform->SetParentInternal(static_cast<Transform*>(garage.QueryTransform()));
    static_cast<Transform*>(car.QueryTransform())->GetChildrenInternal().push_back(wheelTransform);
    ASSERT_TRUE(wheel.IsActive());
    ASSERT_TRUE(wheel.IsLinkedInActiveList());

    LogCapture log;
    StartBatchDeleteThread();
    DestroyObjectHighLevel(&car, false);
    StopBatchDeleteThread();
    // The streamed part is evaluated only when the check fails, so the first entry is not read
    // from an empty log.
    EXPECT_TRUE(log.Get().empty()) << log.Get()[0];
    EXPECT_EQ(Tracer::Destructed(), (Labels{"wheel"}));
    // Garage was wheel's father but not part of car's child tree, so it must stay active and
    // listed.
    EXPECT_TRUE(garage.IsLinkedInActiveList());
}

TEST_F(DestroyObject, AChildLeavesItsParentAndAComponentDestroyedByItsCallbackEndsSilently)
{
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    Parent(wheel, car);
    DestroyObjectHighLevel(&wheel, false);
    EXPECT_EQ(static_cast<Transform*>(car.QueryTransform())->GetChildrenCount(), 0u);

    Tracer& tracer = Trace(car, "self");
    // Deactivate will now destroy the tracer while the outer call is still destroying it. The
    // outer call has to notice that the object is gone and stop without a message or a second
    // free.
    tracer.destroySelfOnDeactivate = true;
    const int32_t tracerID = tracer.GetInstanceID();
    LogCapture log;
    DestroyObjectHighLevel(&tracer, false);
    EXPECT_FALSE(Alive(tracerID));
    EXPECT_TRUE(log.Get().empty());
    // Only the Transform is left, so the nested destruction also took the tracer out of the
    // component list.
    EXPECT_EQ(car.GetComponentCount(), 1u);
}

TEST_F(DestroyObject, DestroyNotAllowedIsReportedAndTheHierarchyStillGoes)
{
    // Null counts as allowed.
    EXPECT_TRUE(CheckDestroyAllowed(nullptr));
    GameObject& kept = NewGameObject("Kept");
    kept.SetHideFlags(64);
    const int32_t id = kept.GetInstanceID();
    LogCapture log;
    EXPECT_FALSE(CheckDestroyAllowed(&kept));
    DestroyObjectHighLevel(&kept, false);
    // Asked once here, then for the game object and its Transform, which
    // carries the game object's hide flags.
    EXPECT_EQ(log.Count("Destroying object \"Kept\" is not allowed at this time."), 3);
    // A failed permission check is reported but does not stop the destruction, unlike the guards
    // of the first test.
    EXPECT_FALSE(Alive(id));
}

TEST_F(DestroyObject, DestroyingTwiceFromACallbackIsRefused)
{
    GameObject& doomed = NewGameObject("Doomed");
    Component* transform = doomed.QueryTransform();
    // Puts the game object into the state it has while its destruction is running, without freeing
    // it. Both calls below are refused, so it is still there for the tear-down.
    doomed.BeginDestruction();
    LogCapture log;
    DestroyObjectHighLevel(&doomed, false);
    // The Transform of a game object under destruction gets the same text, even with the
    // dependency check skipped.
    DestroyObjectHighLevel(transform, true);
    EXPECT_EQ(log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                        "OnDisable or OnDestroy."),
              2);
}
} // namespace
