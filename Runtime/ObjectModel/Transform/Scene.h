#pragma once

// The least scene record the Transforms need: a scene's list of root
// Transforms (parentless, non-persistent Transforms join one), and the
// scene manager's list of loaded scenes with the active scene. Main thread
// only.
//
// The root list links the Transforms themselves, so the record sits with the
// object model, not with the loading code.

#include "Runtime/Core/Utilities/DynamicArray.h"

class Transform;
struct TransformRootListNode;

class Scene
{
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Links the Transform at the end of the list and stores this scene in
    // it; nothing when it is already linked.
    void AddRootTransform(Transform& transform);
    // Unlinks it and clears its scene; nothing when it is not linked.
    void RemoveRootTransform(Transform& transform);
    uint32_t GetRootCount() const { return m_RootCount; }

private:
    TransformRootListNode* m_Head;
    uint32_t m_RootCount = 0;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();

    const dynamic_array<Scene*>& GetLoadedScenes() const { return m_LoadedScenes; }
    void AddLoadedScene(Scene* scene);
    // Also stops it being the active scene.
    void RemoveLoadedScene(Scene* scene);
    void SetActiveScene(Scene* scene) { m_ActiveScene = scene; }
    // The active scene, else the last loaded one, else null.
    Scene* GetActiveScene() const;

private:
    dynamic_array<Scene*> m_LoadedScenes;
    Scene* m_ActiveScene = nullptr;
};

RuntimeSceneManager& GetSceneManager();
