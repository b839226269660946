/*
 * Keeps the occlusion portals in one intrusive doubly linked list and passes their open state to
 * the renderer scene. AwakeAfterLoad links a portal whose game object is active and pushes its
 * state; Deactivate reopens it in the scene and unlinks it, and the destructor unlinks once more.
 * The list head is shared by these paths without a lock.
 */
#include "Runtime/Lighting/OcclusionPortal.h"

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(OcclusionPortal, 41)

namespace
{
OcclusionPortal* s_PortalListHead = nullptr;
} // namespace

OcclusionPortal* GetOcclusionPortalList()
{
    return s_PortalListHead;
}

OcclusionPortal::~OcclusionPortal()
{
    Unlink();
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

void OcclusionPortal::LinkAtFront()
{
    // New portals go in front, so a walk through GetNextInList meets the latest one first.
    m_Prev = nullptr;
    m_Next = s_PortalListHead;
    if (s_PortalListHead != nullptr)
        s_PortalListHead->m_Prev = this;
    s_PortalListHead = this;
    m_InList = true;
}

void OcclusionPortal::Unlink()
{
    // Makes a second call harmless: the destructor may follow a Deactivate that has already
    // unlinked the portal.
    if (!m_InList)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        s_PortalListHead = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_InList = false;
}

bool OcclusionPortal::GetOpen() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() ? m_Open : true;
}

void OcclusionPortal::PushState()
{
    if (m_PortalIndex != -1)
        GetRendererScene().SetOcclusionPortalOpen(m_PortalIndex, GetOpen());
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushState();
}

void OcclusionPortal::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    const GameObject* gameObject = GetGameObjectPtr();
    // Awake can run again on a listed portal; linking it twice would corrupt the neighbours'
    // pointers.
    if (!m_InList && gameObject != nullptr && gameObject->IsActive())
        LinkAtFront();
    PushState();
}

void OcclusionPortal::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Pushes a literal true instead of GetOpen, so a closed portal stops blocking visibility
    // whatever its game object reports at this point.
    if (m_PortalIndex != -1)
        GetRendererScene().SetOcclusionPortalOpen(m_PortalIndex, true);
    Unlink();
}
