#include "Runtime/Serialization/Store/Loading/PreloadData.h"

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Assets(label) {}

ORVEX_IMPLEMENT_CLASS(PreloadData, 150)

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (int32_t instanceID : m_Assets)
        out.push_back(instanceID);
}

void PreloadData::SetAssetInstanceIDs(const int32_t* instanceIDs, uint32_t count)
{
    m_Assets.clear();
    for (uint32_t i = 0; i < count; ++i)
        m_Assets.push_back(instanceIDs[i]);
}
