#include "Runtime/Renderers/MeshRenderer.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(MeshRenderer, 23)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kMetaHideInEditor);
}
