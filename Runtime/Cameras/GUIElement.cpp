#include "Runtime/Cameras/GUIElement.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

namespace
{
GUIManager* s_Manager = nullptr;
} // namespace

ORVEX_IMPLEMENT_CLASS(GUIElement, 133, .isAbstract = true)
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void GUIElement::RegisterActive()
{
    if (s_Manager != nullptr)
        s_Manager->QueueChange(true, GetInstanceID());
}

void GUIElement::UnregisterActive()
{
    if (s_Manager != nullptr)
        s_Manager->QueueChange(false, GetInstanceID());
}

bool GUIElement::HitTest(float x, float y, const Rectf& cameraRect)
{
    return GetScreenRect(cameraRect).Contains(x, y);
}

void GUIManager::ApplyPendingChanges()
{
    for (const Change& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIManager* GetGUIManager()
{
    return s_Manager;
}

void CreateGUIManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(GUIManager, kMemManager);
}

void DestroyGUIManager()
{
    ORVEX_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}
