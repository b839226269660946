/*
 * Resets and serialises a box component whose defaults in Reset repeat the member initialisers, so
 * a change to one belongs in both.
 */
#include "Runtime/Lighting/OcclusionArea.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(OcclusionArea, 192)

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    // The flag is a single byte; aligning after it keeps whatever follows on an aligned offset.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)
