#include "Runtime/ObjectModel/Transform/Scene.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

Scene::Scene() : m_Head(ORVEX_NEW(TransformRootListNode, kMemSceneManager))
{
    m_Head->next = m_Head->previous = m_Head;
}

Scene::~Scene()
{
    while (m_Head->next != m_Head)
        RemoveRootTransform(*m_Head->next->owner);
    ORVEX_DELETE(m_Head, kMemSceneManager);
}

void Scene::AddRootTransform(Transform& transform)
{
    TransformRootListNode& node = transform.GetRootListNode();
    if (node.IsLinked())
        return;
    node.previous = m_Head->previous;
    node.next = m_Head;
    m_Head->previous->next = &node;
    m_Head->previous = &node;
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
    node.next = node.previous = nullptr;
    transform.SetSceneInternal(nullptr);
    --m_RootCount;
}

RuntimeSceneManager::RuntimeSceneManager() : m_LoadedScenes(kMemSceneManager) {}

void RuntimeSceneManager::AddLoadedScene(Scene* scene)
{
    m_LoadedScenes.push_back(scene);
}

void RuntimeSceneManager::RemoveLoadedScene(Scene* scene)
{
    for (uint32_t i = 0; i < m_LoadedScenes.size();)
    {
        if (m_LoadedScenes[i] == scene)
            m_LoadedScenes.erase(m_LoadedScenes.begin() + i);
        else
            ++i;
    }
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
}

Scene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_LoadedScenes.empty() ? nullptr : m_LoadedScenes.back();
}

RuntimeSceneManager& GetSceneManager()
{
    static RuntimeSceneManager manager;
    return manager;
}
