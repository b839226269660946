#pragma once

// The global light list: every Light that is active and enabled, in order of
// activation (a light joins at the end). The list is circular and doubly
// linked through each Light's node, with a head node of its own; iteration
// runs from the head's next node back to the head.
//
// Threading: main thread (culling reads it before its jobs start).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Lighting/Light.h"

class LightManager
{
public:
    LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Unlinks the node when linked, then appends it at the end.
    void AddLight(LightListNode& node);
    // Joins the neighbours and clears both links; nothing for an unlinked
    // node.
    void RemoveLight(LightListNode& node);
    int32_t GetLightCount() const { return m_Count; }

    // Iteration: for (const LightListNode* n = First(); n != End(); n = n->next).
    const LightListNode* First() const { return m_Head.next; }
    const LightListNode* End() const { return &m_Head; }

    // Clears `out`, then appends in list order every light of the type whose
    // culling mask has bit (1 << layer).
    void GetLights(dynamic_array<Light*>& out, int32_t type, int32_t layer) const;

private:
    LightListNode m_Head;
    int32_t m_Count = 0;
};

LightManager& GetLightManager();
