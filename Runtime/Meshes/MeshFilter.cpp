#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(MeshFilter, 33)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
