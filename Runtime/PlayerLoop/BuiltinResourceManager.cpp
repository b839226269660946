#include "Runtime/PlayerLoop/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
struct BuiltinResourceRow
{
    const char* name;
    const char* className;
    int64_t localIdentifier;
};

// In registration order.
const BuiltinResourceRow kRows[] = {
    {"Internal-ErrorShader.shader", "Shader", 17},
    {"Internal-Clear.shader", "Shader", 68},
    {"Internal-Colored.shader", "Shader", 69},
    {"Soft.psd", "Texture2D", 10001},
    {"Arial.ttf", "Material", 10100},
    {"Font.shader", "Shader", 10101},
    {"Arial.ttf", "Font", 10102},
    {"Arial.ttf", "Texture2D", 10103},
    {"Cube.fbx", "Mesh", 10202},
    {"New-Cylinder.fbx", "Mesh", 10206},
    {"New-Sphere.fbx", "Mesh", 10207},
    {"New-Capsule.fbx", "Mesh", 10208},
    {"New-Plane.fbx", "Mesh", 10209},
    {"Quad.fbx", "Mesh", 10210},
    {"icosphere.fbx", "Mesh", 10211},
    {"icosahedron.fbx", "Mesh", 10212},
    {"pyramid.fbx", "Mesh", 10213},
    {"Sphere.fbx", "Mesh", 10200},
    {"Cylinder.fbx", "Mesh", 10203},
    {"Plane.fbx", "Mesh", 10204},
    {"Capsule.fbx", "Mesh", 10205},
    {"EscToExit_back.png", "Texture2D", 10401},
    {"EscToExit_text.png", "Texture2D", 10402},
    {"WarningSign.psd", "Texture2D", 10411},
    {"OrvexSplash-cube.png", "Texture2D", 10403},
    {"OrvexSplash-cube.png", "Sprite", 10404},
    {"GameSkin/GameSkin.guiskin", "MonoBehaviour", 11000},
    {"GameSkin/box.png", "Texture2D", 11001},
    {"GameSkin/button active.png", "Texture2D", 11002},
    {"GameSkin/button hover.png", "Texture2D", 11003},
    {"GameSkin/button on hover.png", "Texture2D", 11004},
    {"GameSkin/button on.png", "Texture2D", 11005},
    {"GameSkin/button.png", "Texture2D", 11006},
    {"GameSkin/horizontal scrollbar thumb.png", "Texture2D", 11007},
    {"GameSkin/horizontal scrollbar.png", "Texture2D", 11008},
    {"GameSkin/horizontalslider.png", "Texture2D", 11009},
    {"GameSkin/slider thumb active.png", "Texture2D", 11010},
    {"GameSkin/slider thumb.png", "Texture2D", 11011},
    {"GameSkin/slidert humb hover.png", "Texture2D", 11012},
    {"GameSkin/toggle active.png", "Texture2D", 11013},
    {"GameSkin/toggle hover.png", "Texture2D", 11014},
    {"GameSkin/toggle on hover.png", "Texture2D", 11015},
    {"GameSkin/toggle on.png", "Texture2D", 11016},
    {"GameSkin/toggle on active.png", "Texture2D", 11017},
    {"GameSkin/toggle.png", "Texture2D", 11018},
    {"GameSkin/vertical scrollbar thumb.png", "Texture2D", 11019},
    {"GameSkin/vertical scrollbar.png", "Texture2D", 11020},
    {"GameSkin/verticalslider.png", "Texture2D", 11021},
    {"GameSkin/window on.png", "Texture2D", 11022},
    {"GameSkin/window.png", "Texture2D", 11023},
    {"GameSkin/textfield.png", "Texture2D", 11024},
    {"GameSkin/textfield on.png", "Texture2D", 11025},
    {"GameSkin/textfield hover.png", "Texture2D", 11026},
    {"DeveloperConsole", "MonoScript", 11998},
    {"GUISkin", "MonoScript", 12001},
    {"VR/OrvexSplash-HolographicTrackingLoss.png", "Texture2D", 15000},
};

// By name (bytes), then persistent type id; no class orders first.
bool EntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b)
{
    const int order = std::strcmp(a.name, b.name);
    if (order != 0)
        return order < 0;
    if (a.type == nullptr || b.type == nullptr)
        return a.type == nullptr && b.type != nullptr;
    return a.type->persistentTypeID < b.type->persistentTypeID;
}

BuiltinResourceManager* s_Manager = nullptr;

StaticRegistration s_Registration(
    "BuiltinResourceManager", [](void*) { InitializeBuiltinResourceManager(); },
    [](void*) { CleanupBuiltinResourceManager(); });
} // namespace

BuiltinResourceManager::BuiltinResourceManager() : m_Entries(kMemResource), m_ResourceFilePath(kMemResource) {}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_ResourceFilePath = kBuiltinResourceFilePath;
    m_Registered = true;
    PersistentObjectStore& store = GetPersistentObjectStore();
    for (const BuiltinResourceRow& row : kRows)
    {
        BuiltinResourceEntry entry;
        entry.name = row.name;
        entry.type = HasTypeRegistry() ? FindTypeByName(row.className) : nullptr;
        entry.localIdentifier = row.localIdentifier;
        entry.instanceID = store.AssignInstanceIDToFileObject(m_ResourceFilePath.c_str(), row.localIdentifier);
        m_Entries.push_back(entry);
    }
    std::sort(m_Entries.begin(), m_Entries.end(), &EntryLess);
}

int32_t BuiltinResourceManager::FindInstanceID(const RuntimeTypeRecord* type, const char* name) const
{
    if (type == nullptr || name == nullptr)
        return 0;
    const BuiltinResourceEntry key = {name, type, 0, 0};
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, &EntryLess);
    if (found == m_Entries.end() || EntryLess(key, *found))
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(const RuntimeTypeRecord* type, const CoreString& name) const
{
    if (!m_Registered && name != "Soft.psd")
        return nullptr;
    const int32_t instanceID = FindInstanceID(type, name.c_str());
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    if (object != nullptr && type != nullptr && object->IsDerivedFrom(*type))
        return object;
    ORVEX_ERROR("The resource %s could not be loaded from the resource file!", name.c_str());
    return nullptr;
}

void* BuiltinResourceManager::GetResourceForScript(void* systemType, const CoreString& path) const
{
    const bool runtime = IsMonoLoaded();
    if (path.empty())
    {
        // Without a runtime there is no script to raise to: the message is
        // logged.
        if (runtime)
            Scripting::RaiseArgumentException("Invalid path");
        else
            ORVEX_ERROR("Invalid path");
        return nullptr;
    }
    // The engine class of the managed type; none without a runtime.
    MonoClass* requested = runtime ? Scripting::ClassFromSystemType(static_cast<MonoObject*>(systemType)) : nullptr;
    Object* object = GetResource(Scripting::EngineTypeOfManagedClass(requested), path);
    if (object == nullptr || requested == nullptr)
        return nullptr;
    // The wrapper when its class is the managed type or derives from it
    // (interfaces left out).
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper == nullptr)
        return nullptr;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(wrapper);
    return klass == requested || Scripting::IsSubclassOfNoInterfaces(klass, requested) ? wrapper : nullptr;
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const BuiltinResourceEntry& entry : m_Entries)
    {
        Object* object = FindObjectInInstanceIDMap(entry.instanceID);
        if (object != nullptr)
            DestroyAndFreeObject(object);
    }
    m_Entries.clear();
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return s_Manager;
}

void InitializeBuiltinResourceManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(BuiltinResourceManager, kMemResource);
}

void CleanupBuiltinResourceManager()
{
    DeleteWithLabel(s_Manager, kMemResource);
    s_Manager = nullptr;
}

void InitializeBuiltinResources()
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    if (manager != nullptr && !manager->IsRegistered())
        manager->RegisterBuiltinResources();
}

void* GetBuiltinResourceForScript(void* systemType, const CoreString& path)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResourceForScript(systemType, path) : nullptr;
}

int32_t FindBuiltinResourceInstanceID(const RuntimeTypeRecord* type, const char* name, bool load)
{
    const BuiltinResourceManager* manager = GetBuiltinResourceManager();
    const int32_t id = manager != nullptr ? manager->FindInstanceID(type, name) : 0;
    if (!load || id == 0)
        return id;
    const Object* resource = PPtr<Object>::FromInstanceID(id).Resolve();
    return resource != nullptr && resource->IsDerivedFrom(*type) ? id : 0;
}
