#include "Runtime/PlayerLoop/ComponentRequirements.h"

#include <algorithm>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
struct ClassNamePair
{
    const char* type;
    const char* other;
};

// The built-in requirement table: (class, required class).
const ClassNamePair kRequiredComponents[] = {
    {"BillboardRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Halo", "Transform"},
    {"MeshFilter", "Transform"},
    {"SkinnedMeshRenderer", "Transform"},
    {"Renderer", "Transform"},
    {"TrailRenderer", "Transform"},
    {"LineRenderer", "Transform"},
    {"MeshRenderer", "Transform"},
    {"GUIElement", "Transform"},
    {"GUITexture", "Transform"},
    {"Light", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"SpriteRenderer", "Transform"},
    {"SortingGroup", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Rigidbody", "Transform"},
    {"Collider", "Transform"},
    {"BoxCollider", "Transform"},
    {"SphereCollider", "Transform"},
    {"MeshCollider", "Transform"},
    {"CapsuleCollider", "Transform"},
    {"CharacterController", "Transform"},
    {"Rigidbody2D", "Transform"},
    {"Collider2D", "Transform"},
    {"CircleCollider2D", "Transform"},
    {"BoxCollider2D", "Transform"},
    {"EdgeCollider2D", "Transform"},
    {"CapsuleCollider2D", "Transform"},
    {"CompositeCollider2D", "Transform"},
    {"PolygonCollider2D", "Transform"},
    {"Joint2D", "Transform"},
    {"AnchoredJoint2D", "Transform"},
    {"SpringJoint2D", "Transform"},
    {"DistanceJoint2D", "Transform"},
    {"FrictionJoint2D", "Transform"},
    {"HingeJoint2D", "Transform"},
    {"RelativeJoint2D", "Transform"},
    {"SliderJoint2D", "Transform"},
    {"TargetJoint2D", "Transform"},
    {"FixedJoint2D", "Transform"},
    {"WheelJoint2D", "Transform"},
    {"WheelCollider", "Transform"},
    {"Cloth", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"TextMesh", "Transform"},
    {"TerrainCollider", "Transform"},
    {"VideoPlayer", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"ParticleRenderer", "Transform"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"CompositeCollider2D", "Rigidbody2D"},
    {"Joint2D", "Rigidbody2D"},
    {"AnchoredJoint2D", "Rigidbody2D"},
    {"SpringJoint2D", "Rigidbody2D"},
    {"DistanceJoint2D", "Rigidbody2D"},
    {"FrictionJoint2D", "Rigidbody2D"},
    {"HingeJoint2D", "Rigidbody2D"},
    {"RelativeJoint2D", "Rigidbody2D"},
    {"SliderJoint2D", "Rigidbody2D"},
    {"TargetJoint2D", "Rigidbody2D"},
    {"FixedJoint2D", "Rigidbody2D"},
    {"WheelJoint2D", "Rigidbody2D"},
    {"ConstantForce2D", "Rigidbody2D"},
    {"Cloth", "SkinnedMeshRenderer"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"TextMesh", "MeshRenderer"},
    {"Canvas", "RectTransform"},
};

// The conflict pairs, in registration order: a component derived from the
// second class cannot share a game object with the first.
const ClassNamePair kConflictingComponents[] = {
    {"MeshFilter", "TextMesh"},
    {"TextMesh", "MeshFilter"},
    {"MeshFilter", "SpriteRenderer"},
    {"MeshRenderer", "SpriteRenderer"},
    {"SpriteRenderer", "MeshFilter"},
    {"SpriteRenderer", "MeshRenderer"},
    {"Rigidbody", "Rigidbody2D"},
    {"Rigidbody", "Collider2D"},
    {"Rigidbody", "Joint2D"},
    {"Collider", "Rigidbody2D"},
    {"Collider", "Collider2D"},
    {"Collider", "Joint2D"},
    {"Joint", "Rigidbody2D"},
    {"Joint", "Collider2D"},
    {"Joint", "Joint2D"},
    {"ConstantForce", "Rigidbody2D"},
    {"ConstantForce", "Collider2D"},
    {"ConstantForce", "Joint2D"},
    {"Rigidbody2D", "Rigidbody"},
    {"Rigidbody2D", "Collider"},
    {"Rigidbody2D", "Joint"},
    {"Rigidbody2D", "ConstantForce"},
    {"Collider2D", "Rigidbody"},
    {"Collider2D", "Collider"},
    {"Collider2D", "Joint"},
    {"Collider2D", "ConstantForce"},
    {"Joint2D", "Rigidbody"},
    {"Joint2D", "Collider"},
    {"Joint2D", "Joint"},
    {"Joint2D", "ConstantForce"},
    {"PhysicsUpdateBehaviour2D", "Rigidbody"},
    {"PhysicsUpdateBehaviour2D", "Collider"},
    {"PhysicsUpdateBehaviour2D", "Joint"},
    {"Effector2D", "Rigidbody"},
    {"Effector2D", "Collider"},
    {"Effector2D", "Effector2D"},
};

// Exactly these classes may be added next to a component of their kind.
const char* const kAllowMultipleComponents[] = {
    "SpringJoint2D",  "DistanceJoint2D",   "FixedJoint2D",  "FrictionJoint2D", "HingeJoint2D",      "RelativeJoint2D",
    "TargetJoint2D",  "SliderJoint2D",     "WheelJoint2D",  "ConstantForce2D", "HingeJoint",        "FixedJoint",
    "CharacterJoint", "ConfigurableJoint", "SpringJoint",   "AudioSource",     "VideoPlayer",       "OffMeshLink",
    "Skybox",         "MonoBehaviour",     "NetworkView",   "BoxCollider",     "SphereCollider",    "CapsuleCollider",
    "MeshCollider",   "CircleCollider2D",  "BoxCollider2D", "EdgeCollider2D",  "PolygonCollider2D", "CapsuleCollider2D",
};

struct TypeSetEntry
{
    const RuntimeTypeRecord* type;
    ComponentTypeSet set;
};

bool EntryBefore(const TypeSetEntry& entry, const RuntimeTypeRecord* type)
{
    return entry.type < type;
}

struct TypeSetMap
{
    dynamic_array<TypeSetEntry> entries{kMemResource};

    const ComponentTypeSet* Find(const RuntimeTypeRecord& type) const
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), &type, EntryBefore);
        return it != entries.end() && it->type == &type ? &it->set : nullptr;
    }

    ComponentTypeSet& FindOrInsert(const RuntimeTypeRecord* type)
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), type, EntryBefore);
        if (it == entries.end() || it->type != type)
        {
            size_t at = static_cast<size_t>(it - entries.begin());
            entries.insert(it, TypeSetEntry{type, ComponentTypeSet(kMemResource)});
            return entries[at].set;
        }
        return it->set;
    }
};

void InsertSorted(ComponentTypeSet& set, const RuntimeTypeRecord* type)
{
    auto it = std::lower_bound(set.begin(), set.end(), type);
    if (it == set.end() || *it != type)
        set.insert(it, type);
}

bool ContainsSorted(const ComponentTypeSet& set, const RuntimeTypeRecord* type)
{
    return std::binary_search(set.begin(), set.end(), type);
}

struct RequirementTables
{
    TypeSetMap required;
    TypeSetMap conflicts;
    ComponentTypeSet allowMultiple{kMemResource};
    uint32_t generation = 0;
    bool built = false;
};

RequirementTables* s_Tables = nullptr;
const ComponentTypeSet s_EmptySet(kMemResource);

const RuntimeTypeRecord* FindRegisteredClass(const char* name)
{
    const RuntimeTypeRecord* type = FindTypeByName(name);
    return type != nullptr && IsRegisteredType(*type) ? type : nullptr;
}

// Inserts `other` into the set of `type` and of every class derived from it.
void RegisterPair(TypeSetMap& map, const ClassNamePair& pair)
{
    const RuntimeTypeRecord* type = FindRegisteredClass(pair.type);
    const RuntimeTypeRecord* other = FindRegisteredClass(pair.other);
    if (type == nullptr || other == nullptr)
        return;
    dynamic_array<const RuntimeTypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(*type, derived, kFindAllDerivedClasses);
    for (const RuntimeTypeRecord* each : derived)
        InsertSorted(map.FindOrInsert(each), other);
}

RequirementTables& GetTables()
{
    if (s_Tables == nullptr)
        s_Tables = ORVEX_NEW(RequirementTables, kMemResource);
    RequirementTables& tables = *s_Tables;
    if (tables.built && tables.generation == GetTypeRegistryGeneration())
        return tables;
    tables.built = true;
    tables.generation = GetTypeRegistryGeneration();
    tables.required.entries.clear();
    tables.conflicts.entries.clear();
    tables.allowMultiple.clear();
    if (!HasTypeRegistry())
        return tables;
    for (const ClassNamePair& pair : kRequiredComponents)
        RegisterPair(tables.required, pair);
    for (const ClassNamePair& pair : kConflictingComponents)
        RegisterPair(tables.conflicts, pair);
    for (const char* name : kAllowMultipleComponents)
        if (const RuntimeTypeRecord* type = FindRegisteredClass(name))
            InsertSorted(tables.allowMultiple, type);
    return tables;
}

const ComponentTypeSet& ConflictSet(const RuntimeTypeRecord& type)
{
    const ComponentTypeSet* set = GetTables().conflicts.Find(type);
    return set != nullptr ? *set : s_EmptySet;
}

void DestroyTables(void*)
{
    DestroyComponentRequirementTables();
}

StaticRegistration s_TablesEntry("ComponentRequirementTables", nullptr, &DestroyTables);

const ScriptComponentHooks* ScriptHooks()
{
    return GetScriptComponentHooks();
}

// The managed class a component stands for: its script class, else the
// managed class of its engine class.
bool ComponentProvidesClass(const Component& component, ScriptingClassPtr klass)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    if (hooks == nullptr || hooks->isSubclassOf == nullptr || klass == nullptr)
        return false;
    ScriptingClassPtr own = GetComponentScriptClass(component);
    if (own == nullptr && hooks->managedClassOfEngineType != nullptr)
        own = hooks->managedClassOfEngineType(*component.GetType());
    return own != nullptr && hooks->isSubclassOf(own, klass);
}

const char* ScriptClassName(ScriptingClassPtr klass)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    const char* name = hooks != nullptr && hooks->getClassName != nullptr ? hooks->getClassName(klass) : nullptr;
    return name != nullptr ? name : "";
}

} // namespace

ScriptingClassPtr GetComponentScriptClass(const Component& component)
{
    const ScriptComponentHooks* hooks = ScriptHooks();
    return hooks != nullptr && hooks->getScriptClass != nullptr ? hooks->getScriptClass(component) : nullptr;
}

CoreString GetComponentDisplayName(const Component& component)
{
    ScriptingClassPtr scriptClass = GetComponentScriptClass(component);
    if (scriptClass != nullptr)
        return CoreString(ScriptClassName(scriptClass)) + " (Script)";
    return CoreString(component.GetType()->className);
}

const ComponentTypeSet& GetRequiredComponentTypes(const RuntimeTypeRecord& type)
{
    const ComponentTypeSet* set = GetTables().required.Find(type);
    return set != nullptr ? *set : s_EmptySet;
}

bool AllowsMultipleInstances(const RuntimeTypeRecord& type)
{
    return ContainsSorted(GetTables().allowMultiple, &type);
}

Component* FindConflictingComponent(GameObject& gameObject, const RuntimeTypeRecord& type)
{
    const ComponentTypeSet& conflicts = ConflictSet(type);
    if (conflicts.empty())
        return nullptr;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        for (const RuntimeTypeRecord* conflict : conflicts)
            if (component->IsDerivedFrom(*conflict))
                return component;
    }
    return nullptr;
}

const RuntimeTypeRecord* FindConflictingPendingType(const PendingComponentList& pending, const RuntimeTypeRecord& type)
{
    const ComponentTypeSet& conflicts = ConflictSet(type);
    for (const PendingComponent& entry : pending)
        for (const RuntimeTypeRecord* conflict : conflicts)
            if (entry.type->IsDerivedFrom(*conflict))
                return conflict;
    return nullptr;
}

uint32_t CountComponentsDerivedFrom(const GameObject& gameObject, const RuntimeTypeRecord& type)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(type))
            ++count;
    }
    return count;
}

bool CanAddAnotherComponentOfType(GameObject& gameObject, const RuntimeTypeRecord& type)
{
    if (CountComponentsDerivedFrom(gameObject, type) > 0 && !AllowsMultipleInstances(type))
        return false;
    return FindConflictingComponent(gameObject, type) == nullptr;
}

bool CanRemoveComponent(Component& component, CoreString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const RuntimeTypeRecord* type = component.GetType();
    const RuntimeTypeRecord* transform = FindTypeByName("Transform");
    if (type == transform)
    {
        if (error != nullptr)
            *error = FormatString(
                "Can't destroy Transform component of '%s'. If you want to destroy the game object, please "
                "call 'Destroy' on the game object instead. Destroying the transform component is not "
                "allowed.",
                gameObject->GetName());
        return false;
    }

    const ScriptComponentHooks* hooks = ScriptHooks();
    const ScriptingClassPtr ownScript = GetComponentScriptClass(component);
    CoreString dependents(kMemTempAlloc);
    uint32_t sameKind = 0;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (other == nullptr)
            continue;
        if (ContainsSorted(GetRequiredComponentTypes(*other->GetType()), type))
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += other->GetType()->className;
        }
        ScriptingClassPtr otherScript = GetComponentScriptClass(*other);
        if (otherScript == nullptr)
        {
            if (other->GetType() == type)
                ++sameKind;
            continue;
        }
        if (hooks->getRequiredComponents != nullptr)
        {
            required.clear();
            hooks->getRequiredComponents(otherScript, required);
            for (ScriptingClassPtr klass : required)
            {
                if (klass == nullptr || !ComponentProvidesClass(component, klass))
                    continue;
                bool thirdProvides = false;
                for (uint32_t k = 0; k < gameObject->GetComponentCount() && !thirdProvides; ++k)
                {
                    Component* third = gameObject->GetComponentPtrAtIndex(k);
                    thirdProvides = third != nullptr && third != &component && third != other &&
                                    ComponentProvidesClass(*third, klass);
                }
                if (thirdProvides)
                    continue;
                if (!dependents.empty())
                    dependents += ", ";
                dependents += ScriptClassName(otherScript);
                dependents += " (Script)";
            }
        }
        if (otherScript == ownScript)
            ++sameKind;
    }
    if (!dependents.empty() && sameKind <= 1)
    {
        if (error != nullptr)
            *error = FormatString("Can't remove %s because %s depends on it",
                                  GetComponentDisplayName(component).c_str(), dependents.c_str());
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

void DestroyComponentRequirementTables()
{
    if (s_Tables == nullptr)
        return;
    ORVEX_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
}
