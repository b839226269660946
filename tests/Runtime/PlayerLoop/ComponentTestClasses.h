#pragma once

// Stand-ins for the engine's component classes that the add and remove rules
// name (physics, audio, rendering), registered by ComponentRulesFixture
// into the process registry of each test. They carry no behaviour: the rules
// only look at their classes. Renderer, MeshRenderer, MeshFilter, FlareLayer,
// Rigidbody, the box, sphere and capsule colliders, the joints,
// AudioBehaviour, AudioSource, AudioListener, AudioLowPassFilter, the 2D
// joints and effectors and the UI's Canvas are the engine's own classes,
// registered with the libraries.

#include <string>
#include <vector>

#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Support/EngineFixture.h"

#define ORVEX_TEST_COMPONENT_CLASS(NAME, BASE)                                                                         \
    class NAME : public BASE                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        NAME(MemoryLabel label, ObjectCreationMode mode) : BASE(label, mode) {}                                        \
        ORVEX_DECLARE_CLASS(NAME, BASE)                                                                                \
    };

// Rigidbody and the collider classes, the mesh collider included, are the
// physics library's own; TextMesh is the text library's and Canvas the UI's.

// Records its label when it is destructed (on whichever thread) and may
// destroy itself from its deactivation, as a script callback can.
class Tracer : public Component
{
public:
    Tracer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~Tracer() override;
    ORVEX_DECLARE_CLASS(Tracer, Component)

    void Deactivate(int32_t deactivationMode) override;

    std::string label;
    bool destroySelfOnDeactivate = false;
    // The labels in destruction order; read after the deletion thread ended.
    static std::vector<std::string>& Destructed();
};

// Registers the stand-ins; every test destroys what it made (the fixture's
// tear-down sweeps the game objects left).
class ComponentRulesFixture : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override;
    void TearDown() override;

    // A game object with a Transform.
    GameObject& NewGameObject(const char* name);
    // Adds by class name; fails the test when refused.
    Component& Add(GameObject& gameObject, const char* className);
    // Makes `child`'s Transform a child of `parent`'s.
    static void Parent(GameObject& child, GameObject& parent);
    // The class names of the game object's components, in order.
    static std::vector<std::string> ClassNames(const GameObject& gameObject);
    static const RuntimeTypeRecord& Type(const char* className);
};
