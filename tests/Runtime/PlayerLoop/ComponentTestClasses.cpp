/*
 * Gives the component tests a class that logs its own destruction and a fixture that builds,
 * inspects and sweeps game objects. Tests build through NewGameObject, Add and Parent, and a
 * destroyed Tracer leaves its label in the list behind Destructed. TearDown takes apart what is
 * left, hierarchies first and loose objects second, before the engine fixture closes.
 */
#include "ComponentTestClasses.h"

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

ORVEX_IMPLEMENT_UNLISTED_CLASS(Tracer, 95030)

Tracer::~Tracer()
{
    Destructed().push_back(label);
}

void Tracer::Deactivate(int32_t deactivationMode)
{
    Component::Deactivate(deactivationMode);
    if (!destroySelfOnDeactivate)
        return;
    // Cleared before the call: if destruction comes back through Deactivate, the early return
    // above ends it instead of starting another destruction.
    destroySelfOnDeactivate = false;
    DestroyObjectHighLevel(this, false);
}

std::vector<std::string>& Tracer::Destructed()
{
    // One list for the whole process, so labels from an earlier test stay in it until a test
    // clears them.
    static std::vector<std::string> labels;
    return labels;
}

void ComponentRulesFixture::RegisterTestClasses(TypeRegistry& registry)
{
    for (void (*each)(TypeRegistry&) :
         {&Tracer::RegisterClass})
        each(registry);
}

void ComponentRulesFixture::TearDown()
{
    // One root at a time: destroying a root frees its whole hierarchy.
    for (bool destroyed = true; destroyed;)
    {
        destroyed = false;
        // Gathered afresh on each pass, since the hierarchy just freed may have held other
        // pointers of the old list. A pass that finds no root leaves destroyed false and ends the
        // loop.
        dynamic_array<Object*> left(kMemTempAlloc);
        Object::FindObjectsOfType(GameObject::GetTypeStatic(), left);
        for (Object* object : left)
        {
            GameObject* gameObject = static_cast<GameObject*>(object);
            Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
            if (transform == nullptr || transform->GetParent() == nullptr)
            {
                // Past the guards: a test may leave a game object marked.
                DestroyGameObjectHierarchy(*gameObject);
                destroyed = true;
                break;
            }
        }
    }
    dynamic_array<Object*> rest(kMemTempAlloc);
    // With the game objects gone, this picks up objects that no hierarchy freed, such as an
    // AssetBundle a failed test left behind.
    Object::FindObjectsOfType(Object::GetTypeStatic(), rest);
    for (Object* object : rest)
        DestroyAndFreeObject(object);
    EngineFixture::TearDown();
}

GameObject& ComponentRulesFixture::NewGameObject(const char* name)
{
    static const char* const kTransform[] = {"Transform", nullptr};
    return *CreateGameObject(CoreString(name), kTransform);
}

Component& ComponentRulesFixture::Add(GameObject& gameObject, const char* className)
{
    CoreString error;
    Component* component = AddComponentByClassName(gameObject, className, &error);
    EXPECT_NE(component, nullptr) << error.c_str();
    return *component;
}

void ComponentRulesFixture::Parent(GameObject& child, GameObject& parent)
{
    static_cast<Transform*>(child.QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform()));
}

std::vector<std::string> ComponentRulesFixture::ClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentPtrAtIndex(i)->GetType()->className);
    return names;
}

const RuntimeTypeRecord& ComponentRulesFixture::Type(const char* className)
{
    return *FindTypeByName(className);
}
