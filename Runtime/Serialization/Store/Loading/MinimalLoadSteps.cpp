/*
 * Destroys the game objects that are neither persistent nor marked kept, then unloads the loaded
 * scenes and prints the time taken; the collection step frees nothing and only logs the live
 * object count.
 */
#include "Runtime/Serialization/Store/Loading/MinimalLoadSteps.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/DestroyObjectHighLevel.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
// A game object without a transform counts as a root, so the first pass takes it.
bool IsRoot(GameObject& gameObject)
{
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    return transform == nullptr || transform->GetParent() == nullptr;
}
} // namespace

void MinimalUnloadObjectsForSceneLoad()
{
    const uint64_t start = GetHighResolutionTicks();

    // Holds ids, not pointers: destroying a root takes its children along, and looking those up
    // later gives null instead of a dangling pointer.
    dynamic_array<int32_t> doomed(kMemTempAlloc);
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        Object::FindAllObjectsWithInstanceIDs(GameObject::GetTypeStatic(), ids, true);
        for (int32_t id : ids)
        {
            Object* object = FindObjectInInstanceIDMap(id);
            if (object != nullptr && !object->IsPersistent() && !object->IsMarkedKept())
                doomed.push_back(id);
        }
    }
    // Roots first: each takes its children along; what is left afterwards
    // (children of kept or persistent parents) goes one by one.
    for (bool roots : {true, false})
    {
        for (int32_t id : doomed)
        {
            GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
            // A doomed child of a kept parent fails this test at true and is destroyed at false.
            if (gameObject != nullptr && IsRoot(*gameObject) == roots)
                DestroyObjectHighLevel(gameObject, true);
        }
    }

    GetSceneManager().UnloadAllLoadedScenes();
    GetGlobalCallbacks().levelUnloaded.Invoke();

    const uint64_t elapsed = TicksToNanoseconds(GetHighResolutionTicks() - start);
    // 2,500,000 ns prints as 2.500000 ms.
    ConsolePrintf("UnloadTime: %f ms\n", double(elapsed) / 1000000.0);
}

void MinimalCollectUnusedAssets(uint8_t)
{
    // The unused count is a fixed 0, and the flag has no effect.
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", 0,
                  int(GetLiveObjectCount()));
}
