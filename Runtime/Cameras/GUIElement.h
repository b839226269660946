#pragma once

// The legacy screen-space GUI: flat textures (and texts) drawn over a
// camera's image without a canvas. A GUIElement is anything the GUI layer
// draws; every active, enabled element is listed in the one GUIManager, and
// a camera whose game object carries an enabled GUILayer (GUILayer.h) draws
// the listed elements whose layer it renders, sorted by the z of their
// transforms, and answers which one lies under a screen position.
//
// The manager's set changes only when a GUI layer renders: elements queue
// their entry and exit as they become active and enabled and stop being so,
// and GUILayer::Render applies the queue first. Hit tests read the set as it
// stands.
//
// Threading: main thread (camera rendering and script calls).
//
// Persistent id 133 (abstract); serialized as a Behaviour.

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/PoolNodeAllocator.h"
#include "Runtime/ObjectModel/Behaviour.h"

class ShadingContext;

class GUIElement : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(GUIElement, Behaviour)

    // Queue the element's entry into and exit from the manager.
    void RegisterActive() override;
    void UnregisterActive() override;

    // Draws the element for a camera whose viewport is `cameraRect`.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShadingContext& context) = 0;
    // The element's rectangle in the camera's viewport pixels, y upwards.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Whether (x, y) lies in the screen rectangle (left and bottom edges
    // inside, right and top outside).
    bool HitTest(float x, float y, const Rectf& cameraRect);

    uint32_t GetElementWord() const { return m_ElementWord; }
    uint16_t GetElementFlags() const { return m_ElementFlags; }

private:
    // Set by construction (0 and 1) for the element kinds' own use; nothing
    // in the player reads them yet.
    uint32_t m_ElementWord = 0;
    uint16_t m_ElementFlags = 1;
};

// The set of listed elements (instance ids in ascending order) and the queue
// of changes not yet applied.
class GUIManager
{
public:
    void QueueChange(bool add, int32_t instanceID) { m_Pending.push_back({add, instanceID}); }
    // In arrival order: an add inserts the id when absent, a remove erases
    // it; the queue is empty afterwards.
    void ApplyPendingChanges();
    // Ascending ids, the nodes from the manager's "mempoolalloc" pool.
    typedef std::set<int32_t, std::less<int32_t>, PoolNodeAllocator<int32_t, GUIManager>> ElementSet;
    const ElementSet& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct Change
    {
        bool add;
        int32_t instanceID;
    };
    ElementSet m_Elements;
    std::vector<Change> m_Pending;
};

// The process-wide manager: made by the GUILayer class's set-up and destroyed
// by its clean-up; null outside them.
GUIManager* GetGUIManager();
void CreateGUIManager();
void DestroyGUIManager();
