#include "Runtime/Serialization/Store/Loading/PreloadData.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_PreloadDataType;

Object* CreatePreloadData(MemoryLabel label, ObjectCreationMode mode)
{
    return ORVEX_NEW(PreloadData, label, label, mode);
}

void RegisterPreloadData(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_PreloadDataType, &NamedObject::GetTypeStatic(), "PreloadData", 150,
                                 static_cast<int32_t>(sizeof(PreloadData)), CreatePreloadData);
}

StaticTypeRegistration s_PreloadDataRegistration(RegisterPreloadData);
} // namespace

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Assets(label) {}

const RuntimeTypeRecord& PreloadData::GetTypeStatic()
{
    return s_PreloadDataType;
}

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
