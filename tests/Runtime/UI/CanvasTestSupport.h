#pragma once

// Canvases and UI elements for the UI suites: game objects made through the
// engine's add path, so that a canvas registers, finds its parent and lists
// itself as the game would.

#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace canvastest
{
inline RectTransform& RectOf(GameObject& gameObject)
{
    return *static_cast<RectTransform*>(gameObject.QueryComponentByType(RectTransform::GetTypeStatic()));
}

inline Canvas& CanvasOf(GameObject& gameObject)
{
    return *static_cast<Canvas*>(gameObject.QueryComponentByType(Canvas::GetTypeStatic()));
}

inline CanvasRenderer& RendererOf(GameObject& gameObject)
{
    return *static_cast<CanvasRenderer*>(gameObject.QueryComponentByType(CanvasRenderer::GetTypeStatic()));
}

// Three sorting layers, whose values count from "Default": "Back" (id 11)
// -1, "Default" (0) 0, "Front" (22) 1.
inline void ReadSortingLayers(TagManager& tags)
{
    SortingLayerEntry layers[3];
    layers[0].name = "Back";
    layers[0].uniqueID = 11;
    layers[1].name = "Default";
    layers[2].name = "Front";
    layers[2].uniqueID = 22;
    tags.ReadStoredSettings(nullptr, 0, nullptr, 0, layers, 3);
}

// A tag manager of those layers in the manager table.
inline void InstallSortingLayers()
{
    SetManagerInContext(kTagManagerSlot,
                        Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    GetTagManager()->Reset();
    ReadSortingLayers(*GetTagManager());
}

inline void RemoveSortingLayers()
{
    if (Object* tags = GetManagerFromTable(kTagManagerSlot))
    {
        SetManagerInContext(kTagManagerSlot, nullptr);
        DestroyAndFreeObject(tags);
    }
}

// Game objects made by a test, destroyed (roots last) by Clear.
class Objects
{
public:
    ~Objects() { Clear(); }

    // A game object with a RectTransform and the named components, below
    // `parent` (null: a root), in the world pose it had.
    GameObject& Make(const char* name, GameObject* parent, std::vector<const char*> components)
    {
        components.insert(components.begin(), "RectTransform");
        components.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), components.data());
        if (parent != nullptr)
            RectOf(*gameObject).SetParent(&RectOf(*parent));
        m_Objects.push_back(gameObject);
        return *gameObject;
    }
    Canvas& MakeCanvas(const char* name, GameObject* parent = nullptr)
    {
        return CanvasOf(Make(name, parent, {"Canvas"}));
    }
    CanvasRenderer& MakeElement(const char* name, GameObject* parent)
    {
        return RendererOf(Make(name, parent, {"CanvasRenderer"}));
    }
    // Destroys one of the objects (and its subtree) now.
    void Destroy(GameObject& gameObject)
    {
        std::vector<GameObject*> kept;
        for (GameObject* object : m_Objects)
            if (object != &gameObject && !IsBelow(*object, gameObject))
                kept.push_back(object);
        m_Objects = kept;
        DestroyObjectHighLevel(&gameObject, true);
    }
    void Clear()
    {
        // Children first, so that no object is destroyed twice.
        while (!m_Objects.empty())
        {
            GameObject* object = m_Objects.back();
            Destroy(*object);
        }
    }

private:
    static bool IsBelow(GameObject& object, GameObject& ancestor)
    {
        const Transform* transform = static_cast<Transform*>(object.QueryTransform());
        const Transform* top = static_cast<Transform*>(ancestor.QueryTransform());
        return transform != nullptr && top != nullptr && transform != top && transform->IsChildOf(*top);
    }

    std::vector<GameObject*> m_Objects;
};
} // namespace canvastest
