/*
 * Links each active group into a circular list through a node the group itself holds, so
 * registering and unregistering take constant time and allocate nothing.
 */
#include "Runtime/Lighting/LightProbeGroup.h"

ORVEX_IMPLEMENT_CLASS(LightProbeGroup, 220)

namespace
{
void Unlink(LightProbeGroupListNode& node)
{
    node.next->previous = node.previous;
    node.previous->next = node.next;
    node.next = node.previous = nullptr;
}


// The sentinel, linked to itself before any group registers.
struct ActiveGroupList
{
    ActiveGroupList() { head.next = head.previous = &head; }
    LightProbeGroupListNode head;
};
} // namespace

LightProbeGroupListNode& GetActiveLightProbeGroups()
{
    // Built on the first call, so a group can register at any time without a separate setup step.
    static ActiveGroupList s_List;
    return s_List.head;
}

LightProbeGroup::LightProbeGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Node.owner = this;
}

LightProbeGroup::~LightProbeGroup()
{
    // A group destroyed while still linked would leave its neighbours pointing at freed memory.
    UnregisterActive();
}

void LightProbeGroup::RegisterActive()
{
    LightProbeGroupListNode& head = GetActiveLightProbeGroups();
    if (&m_Node == &head)
        return;
    if (m_Node.IsLinked())
        Unlink(m_Node);
    m_Node.next = head.next;
    m_Node.previous = &head;
    head.next->previous = &m_Node;
    head.next = &m_Node;
}

void LightProbeGroup::UnregisterActive()
{
    if (m_Node.IsLinked())
        Unlink(m_Node);
}
