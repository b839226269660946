#include "Runtime/ObjectModel/NamedObject.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"

ORVEX_IMPLEMENT_CLASS(NamedObject, 130, .isAbstract = true)

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name.AssignText(name, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", kMetaHideInEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
