/*
 * Defines how SampleThing transfers its data: the base class's part first, then m_A and m_B in
 * that order.
 */
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"

template<class TransferFunction>
void SampleThing::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_A, "m_A");
    transfer.Transfer(m_B, "m_B");
}
IMPLEMENT_OBJECT_SERIALIZE(SampleThing)
ORVEX_IMPLEMENT_UNLISTED_CLASS(SampleThing, 1401)
