/*
 * Keeps the lights in a circular list whose head node is a member, so linking and unlinking need
 * no special case for an empty list or for either end.
 */
#include "Runtime/Lighting/LightManager.h"

LightManager::LightManager()
{
    m_Head.prev = &m_Head;
    m_Head.next = &m_Head;
}

void LightManager::AddLight(LightListNode& node)
{
    RemoveLight(node);
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
    ++m_Count;
}

void LightManager::RemoveLight(LightListNode& node)
{
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
    --m_Count;
}

void LightManager::GetLights(dynamic_array<Light*>& out, int32_t type, int32_t layer) const
{
    out.clear();
    // A layer outside 0 to 31 gives no bit, so nothing matches and `out` stays empty; the range
    // test also keeps the shift defined.
    const uint32_t bit = layer >= 0 && layer < 32 ? 1u << uint32_t(layer) : 0u;
    for (const LightListNode* node = First(); node != End(); node = node->next)
    {
        const LightRenderData& data = node->light->GetLightData();
        if (data.m_Type == type && (data.m_CullingMask.m_Bits & bit) != 0)
            out.push_back(node->light);
    }
}

LightManager& GetLightManager()
{
    static LightManager s_Manager;
    return s_Manager;
}
