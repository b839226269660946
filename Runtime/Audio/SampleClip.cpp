/*
 * Ties a clip to its link record, created with the clip and detached when it is destroyed, while
 * serialization passes straight to the base class.
 */
#include "Runtime/Audio/SampleClip.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(SampleClip, 271, .isAbstract = true)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ModifiedNode(this), m_Link(SoundLink::Create(this))
{
}

SampleClip::~SampleClip()
{
    m_Link->Detach();
}

// The fields are the audio clip's to serialize.
template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
