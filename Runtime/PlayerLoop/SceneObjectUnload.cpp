/*
 * Destroys the game objects that are neither persistent nor marked kept, then unloads the scenes,
 * notifies the level-unloaded listeners and logs the time taken. Objects are held by instance id,
 * because destroying one can remove others on the list.
 */
#include "Runtime/PlayerLoop/SceneObjectUnload.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

namespace
{
// Looks the id up afresh, giving null once the object is gone.
GameObject* LiveGameObject(int32_t id)
{
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && object->IsDerivedFrom(GameObject::GetTypeStatic()) ? static_cast<GameObject*>(object)
                                                                                   : nullptr;
}
} // namespace

void UnloadSceneGameObjects()
{
    const uint64_t start = GetHighResolutionTicks();

    dynamic_array<int32_t> doomed(kMemTempAlloc);
    {
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        Object::FindObjectsOfType(GameObject::GetTypeStatic(), gameObjects);
        for (Object* object : gameObjects)
            if (!object->IsPersistent() && !object->IsMarkedKept())
                doomed.push_back(object->GetInstanceID());
    }
    // Roots go first, each as a whole hierarchy.
    for (int32_t id : doomed)
    {
        GameObject* gameObject = LiveGameObject(id);
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
        if (transform != nullptr && transform->GetParent() == nullptr)
            DestroyObjectHighLevel(gameObject, false);
    }
    // Takes what the first pass left, such as objects without a Transform or below a parent that
    // was not destroyed.
    for (int32_t id : doomed)
        DestroyObjectHighLevel(LiveGameObject(id), false);

    GetSceneManager().UnloadAllLoadedScenes();
    GetGlobalCallbacks().levelUnloaded.Invoke();

    // Nanoseconds to seconds to milliseconds: 2500000 gives 2.5.
    const double elapsed = double(TicksToNanoseconds(GetHighResolutionTicks() - start)) * 0.000000001 * 1000.0;
    ConsolePrintf("UnloadTime: %f ms\n", elapsed);
}
