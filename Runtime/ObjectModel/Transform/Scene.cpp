/*
 * Keeps a scene's root Transforms in a circular intrusive list and its level game managers as
 * instance ids. The list runs through a sentinel node owned by the scene, while the other nodes
 * belong to the Transforms, so linking and unlinking allocate nothing. Each link change goes
 * together with the Transform's scene pointer and the root count. Managers are first taken from
 * loaded objects or created, then put into the manager table, and finally destroyed through their
 * ids.
 */
#include "Runtime/ObjectModel/Transform/Scene.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
bool IsLevelGameManagerSlot(int32_t slot)
{
    return slot >= kFirstLevelGameManagerSlot && slot < kFirstLevelGameManagerSlot + kLevelGameManagerCount;
}

// The first object of the class among the loaded ones, when the slot is still
// free; every further one is reported and left alone.
void TakeLoadedManager(const ActivationQueue& loaded, const RuntimeTypeRecord& type, int32_t& slotID)
{
    // Classes are walked in ascending order, so "first" means lowest activation class, then queue
    // order within it.
    for (int32_t activationClass = 0; activationClass < kActivationClassCount; ++activationClass)
    {
        for (const ActivationQueueEntry& entry : loaded.GetClass(activationClass))
        {
            Object* object = entry.object;
            if (object == nullptr || !object->IsDerivedFrom(type))
                continue;
            // A nonzero id whose object is gone from the map counts as free and may be
            // overwritten.
            if (slotID != 0 && FindObjectInInstanceIDMap(slotID) != nullptr)
            {
                ORVEX_REPORT(kLogModeError, object->GetInstanceID(), "Multiple managers are loaded of type: %s",
                             object->GetClassName());
                continue;
            }
            if (object->IsDerivedFrom(GameManager::GetTypeStatic()))
                slotID = object->GetInstanceID();
        }
    }
}
} // namespace

Scene::Scene() : Scene("", "", nullptr, -1) {}

Scene::Scene(const char* path, const char* sharedAssetsPath, const uint8_t identifier[16], int32_t buildIndex)
    : m_Handle(Object::AllocateInstanceID()), m_Path(kMemSceneManager), m_Name(kMemSceneManager),
      m_SharedAssetsPath(sharedAssetsPath != nullptr ? sharedAssetsPath : "", kMemSceneManager),
      m_BuildIndex(buildIndex), m_Head(ORVEX_NEW(TransformRootListNode, kMemSceneManager))
{
    // An empty list is the sentinel linked to itself, so insertion and removal never need a null
    // check.
    m_Head->next = m_Head->previous = m_Head;
    if (identifier != nullptr)
        std::memcpy(m_Identifier, identifier, sizeof(m_Identifier));
    SetPath(path);
}

Scene::~Scene()
{
    // Must precede deleting the sentinel: the remaining roots' nodes still point at it, and their
    // scene pointers at this scene.
    RemoveAllRoots();
    ORVEX_DELETE(m_Head, kMemSceneManager);
}

void Scene::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes other holders' earlier writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Destruction and freeing are separate steps, so a scene's memory has to come from
    // kMemSceneManager.
    this->~Scene();
    ORVEX_FREE(kMemSceneManager, this);
}

void Scene::SetPath(const char* path)
{
    m_Path = path != nullptr ? path : "";
    // "Assets/Levels/Intro.unity" gives "Intro". This replaces a name set earlier through SetName.
    m_Name = RemovePathExtension(GetLastPathComponent(m_Path));
}

// Root list

void Scene::AddRootTransform(Transform& transform)
{
    TransformRootListNode& node = transform.GetRootListNode();
    // Also true for a root of another scene, so changing scenes takes a removal first.
    if (node.IsLinked())
        return;
    node.next = m_Head->next;
    node.previous = m_Head;
    // The old first node is reached through m_Head->next, so it must be relinked before the next
    // line overwrites that pointer.
    m_Head->next->previous = &node;
    m_Head->next = &node;
    transform.SetSceneInternal(this);
    ++m_RootCount;
}

void Scene::RemoveRootTransform(Transform& transform)
{
    TransformRootListNode& node = transform.GetRootListNode();
    if (!node.IsLinked() || transform.GetScene() != this)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    // GetNextRoot returns null for a removed root, so a walk that removes roots must fetch the
    // next one beforehand.
    node.next = node.previous = nullptr;
    transform.SetSceneInternal(nullptr);
    --m_RootCount;
}

Transform* Scene::GetFirstRoot() const
{
    return m_Head->next != m_Head ? m_Head->next->owner : nullptr;
}

Transform* Scene::GetNextRoot(Transform& root) const
{
    TransformRootListNode* next = root.GetRootListNode().next;
    return next != nullptr && next != m_Head ? next->owner : nullptr;
}

void Scene::MoveRootsTo(Scene& destination)
{
    // Moving to itself would never end, since each root taken from the front would return at the
    // back.
    if (&destination == this)
        return;
    // Taking from the front and appending at the back keeps the order: A, B moved into C, D gives
    // C, D, A, B. The loop ends because every linked root's scene is this one, which
    // RemoveRootTransform requires.
    while (Transform* root = GetFirstRoot())
    {
        RemoveRootTransform(*root);
        TransformRootListNode& node = root->GetRootListNode();
        TransformRootListNode* head = destination.m_Head;
        node.next = head;
        node.previous = head->previous;
        head->previous->next = &node;
        head->previous = &node;
        root->SetSceneInternal(&destination);
        ++destination.m_RootCount;
    }
}

void Scene::RemoveAllRoots()
{
    while (Transform* root = GetFirstRoot())
        RemoveRootTransform(*root);
}

// Level game managers

int32_t Scene::GetLevelGameManagerInstanceID(int32_t slot) const
{
    // With slots 25-28, slot 26 reads index 1.
    return IsLevelGameManagerSlot(slot) ? m_LevelGameManagers[slot - kFirstLevelGameManagerSlot] : 0;
}

Object* Scene::GetLevelGameManager(int32_t slot) const
{
    const int32_t instanceID = GetLevelGameManagerInstanceID(slot);
    return instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
}

void Scene::LoadLevelGameManagers(const ActivationQueue* loadedObjects)
{
    for (int32_t i = 0; i < kLevelGameManagerCount; ++i)
    {
        const int32_t slot = kFirstLevelGameManagerSlot + i;
        const RuntimeTypeRecord* type = GetManagerSlotType(slot);
        if (type == nullptr)
            continue;
        if (loadedObjects != nullptr)
            TakeLoadedManager(*loadedObjects, *type, m_LevelGameManagers[i]);
        // A manager that already resolves is kept, so a repeated call only fills the gaps.
        if (m_LevelGameManagers[i] != 0 && InstanceIDToObject(m_LevelGameManagers[i]) != nullptr)
            continue;
        Object* manager = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        if (manager == nullptr)
            continue;
        manager->Reset();
        manager->AwakeAfterLoad(0);
        manager->SetName(manager->GetClassName());
        // The id is stored only after reset, awake and naming, so the slot never refers to a
        // half-prepared new manager.
        m_LevelGameManagers[i] = manager->GetInstanceID();
    }
}

void Scene::ActivateLevelGameManagers()
{
    for (int32_t i = 0; i < kLevelGameManagerCount; ++i)
    {
        const int32_t slot = kFirstLevelGameManagerSlot + i;
        // An empty slot is skipped, leaving whatever the manager table holds there.
        if (Object* manager = GetLevelGameManager(slot))
            SetManagerInContext(slot, manager);
    }
}

void Scene::DestroyLevelGameManagers()
{
    for (int32_t& instanceID : m_LevelGameManagers)
    {
        const int32_t id = instanceID;
        // Cleared before the destruction, so a lookup made meanwhile finds an empty slot, and a
        // second call does nothing.
        instanceID = 0;
        if (id != 0)
            DestroyAndFreeObject(FindObjectInInstanceIDMap(id));
    }
}
