/*
 * Stores a list of object references and a list of names, converts the references to and from
 * plain instance ids for its callers, and passes both lists to the serializer after the base
 * class's data.
 */
#include "Runtime/Serialization/Store/Loading/PreloadData.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(label), m_Dependencies(label)
{
}

ORVEX_IMPLEMENT_CLASS(PreloadData, 150)

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (const PPtr<Object>& asset : m_Assets)
        out.push_back(asset.GetInstanceID());
}

void PreloadData::SetAssetInstanceIDs(const int32_t* instanceIDs, uint32_t count)
{
    // The new list replaces the old one, so a count of 0 empties it and leaves instanceIDs unread.
    m_Assets.clear();
    for (uint32_t i = 0; i < count; ++i)
        m_Assets.push_back(PPtr<Object>::FromInstanceID(instanceIDs[i]));
}

void PreloadData::SetDependencies(const CoreString* names, uint32_t count)
{
    m_Dependencies.clear();
    for (uint32_t i = 0; i < count; ++i)
        m_Dependencies.push_back(names[i]);
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
