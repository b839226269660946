#include "Runtime/ObjectModel/NamedObject.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"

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
// Named assets whose data a caller needs as JSON (the terrain data) reach
// their name through these.
template void NamedObject::Transfer<JSONWrite>(JSONWrite&);
template void NamedObject::Transfer<JSONRead>(JSONRead&);
