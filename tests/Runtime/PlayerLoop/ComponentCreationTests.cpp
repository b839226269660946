#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentTestClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/ComponentRequirements.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Text/TextMesh.h"
#include "Support/BuiltinResourceFileStore.h"
#include "Support/LogCapture.h"

namespace
{
using Names = std::vector<std::string>;

class ComponentCreation : public ComponentRulesFixture
{
protected:
    // Adds by name and returns the refusal text ("" when added).
    std::string Refusal(GameObject& gameObject, const char* className)
    {
        CoreString error;
        Component* added = AddComponentByClassName(gameObject, className, &error);
        EXPECT_EQ(added == nullptr, !error.empty());
        return error.c_str();
    }
};

TEST_F(ComponentCreation, RequiredComponentsAreCreatedFirstAndReachDerivedClasses)
{
    GameObject& text = NewGameObject("Label");
    Component& textMesh = Add(text, "TextMesh");
    EXPECT_EQ(ClassNames(text), (Names{"Transform", "MeshRenderer", "TextMesh"}));
    EXPECT_EQ(textMesh.GetType(), &TextMesh::GetTypeStatic());

    // The table names Joint only: HingeJoint brings a Rigidbody through it.
    GameObject& door = NewGameObject("Door");
    Add(door, "OrvexEngine.HingeJoint");
    EXPECT_EQ(ClassNames(door), (Names{"Transform", "Rigidbody", "HingeJoint"}));

    GameObject& lens = NewGameObject("Lens");
    Add(lens, "FlareLayer");
    EXPECT_EQ(ClassNames(lens), (Names{"Transform", "Camera", "FlareLayer"}));

    // Present requirements are not added again.
    GameObject& plain = NewGameObject("Plain");
    Add(plain, "MeshRenderer");
    EXPECT_EQ(ClassNames(plain), (Names{"Transform", "MeshRenderer"}));
}

TEST_F(ComponentCreation, GuardsRefuseWithTheirTextsAndCreateNothing)
{
    GameObject& body = NewGameObject("Body");
    Add(body, "Rigidbody");
    EXPECT_EQ(Refusal(body, "HingeJoint2D"), "Can't add component 'HingeJoint2D' to Body because it conflicts with "
                                             "the existing 'Rigidbody' derived component!");
    EXPECT_EQ(Refusal(body, "Rigidbody"), "Can't add component 'Rigidbody' to Body because such a component is "
                                          "already added to the game object!");
    EXPECT_EQ(Refusal(body, "CircleCollider2D"), "Can't add component 'CircleCollider2D' to Body because it "
                                                 "conflicts with the existing 'Rigidbody' derived component!");
    // No Rigidbody2D was left behind by the refused joint.
    EXPECT_EQ(ClassNames(body), (Names{"Transform", "Rigidbody"}));
    // Allow-multiple classes.
    Add(body, "BoxCollider");
    Add(body, "BoxCollider");
    EXPECT_EQ(ClassNames(body), (Names{"Transform", "Rigidbody", "BoxCollider", "BoxCollider"}));
    EXPECT_EQ(Refusal(body, "Transform"), "Can't add component 'Transform' to Body because such a component is "
                                          "already added to the game object!");

    GameObject& speaker = NewGameObject("Speaker");
    // The concrete classes in the registry's order (by name under a base).
    EXPECT_EQ(Refusal(speaker, "AudioLowPassFilter"), "Adding component failed. Add required component of type "
                                                      "'AudioListener' or 'AudioSource' to the game object "
                                                      "'Speaker' first.");
    EXPECT_EQ(ClassNames(speaker), (Names{"Transform"}));
    Add(speaker, "AudioSource");
    Add(speaker, "AudioSource");
    Add(speaker, "AudioLowPassFilter");

    GameObject& field = NewGameObject("Field");
    Add(field, "PointEffector2D");
    EXPECT_EQ(Refusal(field, "AreaEffector2D"), "Can't add component 'AreaEffector2D' to Field because it conflicts "
                                                "with the existing 'PointEffector2D' derived component!");

    GameObject& sprite = NewGameObject("Sprite");
    Add(sprite, "SpriteRenderer");
    EXPECT_EQ(Refusal(sprite, "MeshFilter"), "Can't add component 'MeshFilter' to Sprite because it conflicts with "
                                             "the existing 'SpriteRenderer' derived component!");

    EXPECT_EQ(Refusal(field, "Collider"), "Cannot add component of type 'Collider' because it is abstract. Add "
                                          "component of type that is derived from 'Collider' instead.");
    EXPECT_EQ(Refusal(field, "NoSuchThing"), "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_EQ(Refusal(field, "GameObject"), "Can't add component because 'GameObject' is not derived from "
                                            "Component.");
    // Without an error text a refusal is silent.
    EXPECT_EQ(AddComponentByClassName(field, "AreaEffector2D", nullptr), nullptr);
}

TEST_F(ComponentCreation, AddingToAGameObjectBeingDestroyedIsRefused)
{
    GameObject& doomed = NewGameObject("Doomed");
    doomed.BeginDestruction();
    EXPECT_EQ(Refusal(doomed, "Rigidbody"), "Can't add component to object that is being destroyed.");
}

TEST_F(ComponentCreation, CreateGameObjectLogsEachRefusalAndGoesOn)
{
    LogCapture log;
    const char* const names[] = {"Transform", "Missing", "Rigidbody", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Crate"), names);
    ASSERT_NE(gameObject, nullptr);
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_EQ(ClassNames(*gameObject), (Names{"Transform", "Rigidbody"}));
    EXPECT_EQ(log.Count("Can't add component because class 'Missing' doesn't exist!"), 1);

    GameObject* hidden = CreateGameObjectWithFlags(CoreString("Hidden"), false, 1, names);
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(hidden->GetHideFlags(), 1u);
}

TEST_F(ComponentCreation, ARectTransformReplacesTheTransformAndFitsTheSprite)
{
    static const SpriteRendererHooks sprites = {[](GameObject&, GameObjectSpriteInfo& out)
                                                {
                                                    out.hasSprite = true;
                                                    out.rect = Rectf(0, 0, 200, 100);
                                                    out.pixelsToUnits = 100.0f;
                                                    out.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0));
                                                    return true;
                                                }};
    SetSpriteRendererHooks(&sprites);
    GameObject& panel = NewGameObject("Panel");
    Component& added = Add(panel, "RectTransform");
    SetSpriteRendererHooks(nullptr);
    ASSERT_EQ(panel.GetComponentCount(), 1u);
    EXPECT_EQ(panel.QueryTransform(), &added);
    const RectTransform& rect = static_cast<const RectTransform&>(added);
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(2.0f, 1.0f));
    EXPECT_EQ(rect.GetPivot(), Vector2f(0.5f, 0.5f));
}

struct PrimitiveCalls
{
    float capsuleHeight = 0.0f;
    int materials = 0;
};
PrimitiveCalls s_Calls;

// Each kind's mesh filter holds its built-in mesh (the default resource
// file's Mesh row of the kind's file name); the collider and renderer set-up
// go through the hooks of the modules above.
TEST_F(ComponentCreation, PrimitivesGetTheirComponentsMeshColliderSetUpAndMaterial)
{
    BuiltinResourceFileStore store;
    const char* const names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    // New-Sphere, New-Capsule, New-Cylinder, Cube, New-Plane and Quad.
    const int64_t meshRows[] = {10207, 10208, 10206, 10202, 10209, 10210};
    for (int64_t row : meshRows)
        store.classes[row] = &Mesh::GetTypeStatic();
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    InitializeBuiltinResourceManager();
    InitializeBuiltinResources();
    const auto meshOf = [](GameObject& primitive)
    {
        Component* filter = primitive.QueryComponentByType(MeshFilter::GetTypeStatic());
        return filter != nullptr ? static_cast<MeshFilter*>(filter)->GetSharedMesh().GetInstanceID() : 0;
    };

    s_Calls = PrimitiveCalls();
    PrimitiveHooks hooks;
    hooks.setCapsuleHeight = [](Component&, float height) { s_Calls.capsuleHeight = height; };
    hooks.setMaterial = [](Component&, int32_t slot, Object*) { s_Calls.materials += slot == 0 ? 1 : 100; };
    SetPrimitiveHooks(&hooks);
    GameObject* cylinder = CreatePrimitive(CoreString("Pipe"), kPrimitiveCylinder);
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(ClassNames(*cylinder), (Names{"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}));
    EXPECT_EQ(meshOf(*cylinder), store.ids[10206]);
    EXPECT_EQ(s_Calls.capsuleHeight, 2.0f);
    EXPECT_EQ(s_Calls.materials, 1);

    for (int32_t kind = 0; kind < kPrimitiveKindCount; ++kind)
    {
        GameObject* primitive = CreateDefaultPrimitive(kind);
        ASSERT_NE(primitive, nullptr);
        EXPECT_STREQ(primitive->GetName(), names[kind]);
        EXPECT_EQ(primitive->GetComponentCount(), 4u);
        EXPECT_EQ(meshOf(*primitive), store.ids[meshRows[kind]]) << names[kind];
    }
    SetPrimitiveHooks(nullptr);

    const uint32_t before = GetLiveObjectCount();
    EXPECT_EQ(CreatePrimitive(CoreString("None"), 6), nullptr);
    EXPECT_EQ(CreateDefaultPrimitive(-1), nullptr);
    EXPECT_EQ(GetLiveObjectCount(), before);

    GetBuiltinResourceManager()->DestroyAllResources();
    CleanupBuiltinResourceManager();
    SetPersistentObjectStore(previous);
}

TEST_F(ComponentCreation, LookupsAndNames)
{
    GameObject& car = NewGameObject("Car");
    GameObject& wheel = NewGameObject("Wheel");
    GameObject& nut = NewGameObject("Nut");
    Parent(wheel, car);
    Parent(nut, wheel);
    Component& body = Add(car, "Rigidbody");
    Component& first = Add(wheel, "BoxCollider");
    Component& last = Add(nut, "SphereCollider");

    EXPECT_EQ(FindComponentInSelfOrParents(nut, Type("Rigidbody")), &body);
    EXPECT_EQ(FindComponentInSelfOrParents(car, Type("Camera")), nullptr);

    dynamic_array<Component*> found(kMemTempAlloc);
    CollectComponentsInChildren(car, false, Type("Collider"), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], &first);
    EXPECT_EQ(found[1], &last);
    // An inactive game object adds nothing of its own, but its children are
    // visited.
    wheel.SetActive(false);
    found.clear();
    CollectComponentsInChildren(car, false, Type("Collider"), found);
    EXPECT_EQ(found.size(), 0u);
    found.clear();
    CollectComponentsInChildren(car, true, Type("Collider"), found);
    EXPECT_EQ(found.size(), 2u);

    EXPECT_STREQ(GetObjectDebugString(nullptr).c_str(), "null");
    EXPECT_STREQ(GetObjectDebugString(&body).c_str(), "Car (OrvexEngine.Rigidbody)");
    EXPECT_STREQ(GetComponentDisplayName(body).c_str(), "Rigidbody");
    EXPECT_EQ(CountComponentsDerivedFrom(car, Type("Component")), 2u);
}

class ComponentRemoval : public ComponentRulesFixture
{
protected:
    std::string Refusal(Component& component)
    {
        CoreString error("stale");
        const bool allowed = CanRemoveComponent(component, &error);
        EXPECT_EQ(allowed, error.empty());
        return error.c_str();
    }
};

TEST_F(ComponentRemoval, DependentsBlockTheLastOfAKind)
{
    GameObject& door = NewGameObject("Door");
    Component& hinge = Add(door, "HingeJoint");
    Component& body = *door.GetComponentPtrAtIndex(1);
    EXPECT_EQ(Refusal(body), "Can't remove Rigidbody because HingeJoint depends on it");
    EXPECT_EQ(Refusal(hinge), "");
    EXPECT_EQ(Refusal(*door.QueryTransform()),
              "Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call "
              "'Destroy' on the game object instead. Destroying the transform component is not allowed.");

    // A second Rigidbody, as loaded data may have it, lets one go.
    Component* second = AddComponentUnchecked(door, Type("Rigidbody"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Refusal(body), "");

    // The filter requires the abstract AudioBehaviour: the source may go.
    GameObject& speaker = NewGameObject("Speaker");
    Component& source = Add(speaker, "AudioSource");
    Add(speaker, "AudioLowPassFilter");
    EXPECT_EQ(Refusal(source), "");

    EXPECT_TRUE(CanAddAnotherComponentOfType(speaker, Type("AudioSource")));
    EXPECT_FALSE(CanAddAnotherComponentOfType(door, Type("Rigidbody2D")));
}

TEST_F(ComponentRemoval, TablesFollowTheRegistryTheyWereBuiltOver)
{
    // Built over this test's registry: the classes it registered are known.
    EXPECT_TRUE(AllowsMultipleInstances(Type("BoxCollider")));
    EXPECT_FALSE(AllowsMultipleInstances(Type("Rigidbody")));
    // Membership is by exact class.
    EXPECT_FALSE(AllowsMultipleInstances(Type("Collider")));
    const ComponentTypeSet& required = GetRequiredComponentTypes(Type("HingeJoint2D"));
    EXPECT_EQ(required.size(), 2u);
    DestroyComponentRequirementTables();
    EXPECT_EQ(GetRequiredComponentTypes(Type("HingeJoint2D")).size(), 2u);
}
} // namespace
