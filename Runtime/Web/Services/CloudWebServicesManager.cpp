/*
 * Keeps service containers in two collections: a map by type, which owns a reference on each, and
 * a list of those to tick every frame. GetOrCreateContainer fills the map on first request and
 * gives the new container a pointer back to the manager. AddLiveContainer and RemoveLiveContainer
 * edit the list, and Update walks it and drops entries that no longer qualify. ForgetContainer
 * takes a container out of both without releasing it.
 */
#include "Runtime/Web/Services/CloudWebServicesManager.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Services/ServiceContainer.h"

ORVEX_IMPLEMENT_CLASS(CloudWebServicesManager, 301)
IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)

CloudWebServicesManager::CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Live(kMemCloudService)
{
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    std::map<int32_t, ServiceContainer*> containers;
    // With the members emptied first, a container that calls ForgetContainer while being released
    // finds nothing to erase and cannot disturb the loop below.
    containers.swap(m_Containers);
    m_Live.clear();
    for (const std::pair<const int32_t, ServiceContainer*>& entry : containers)
    {
        // A container the services still hold outlives the manager.
        entry.second->DetachManager();
        entry.second->Release();
    }
}

template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ServiceContainer* CloudWebServicesManager::GetOrCreateContainer(int32_t type)
{
    std::map<int32_t, ServiceContainer*>::const_iterator found = m_Containers.find(type);
    if (found != m_Containers.end())
        return found->second;
    if (type != kCloudServiceAnalytics && type != kCloudServiceEditor)
        return nullptr;
    ServiceContainer* container =
        ORVEX_NEW(ServiceContainer, kMemCloudService, static_cast<CloudServiceType>(type), this);
    m_Containers[type] = container;
    return container;
}

void CloudWebServicesManager::Update()
{
    // The index advances only after a tick, because an erase moves the next container into
    // position i: when the second of three is dropped, the third is still ticked this frame.
    for (size_t i = 0; i < m_Live.size();)
    {
        ServiceContainer* container = m_Live[i];
        if (!container->IsInitialized() || container->GetType() == kCloudServiceEditor)
        {
            m_Live.erase(m_Live.begin() + i);
            continue;
        }
        container->Update();
        ++i;
    }
}

void CloudWebServicesManager::AddLiveContainer(ServiceContainer* container)
{
    // A repeated add is ignored, otherwise the container would be ticked twice per frame.
    if (std::find(m_Live.begin(), m_Live.end(), container) == m_Live.end())
        m_Live.push_back(container);
}

void CloudWebServicesManager::RemoveLiveContainer(ServiceContainer* container)
{
    ServiceContainer** found = std::find(m_Live.begin(), m_Live.end(), container);
    if (found != m_Live.end())
        m_Live.erase(found);
}

void CloudWebServicesManager::ForgetContainer(ServiceContainer* container)
{
    RemoveLiveContainer(container);
    for (std::map<int32_t, ServiceContainer*>::iterator it = m_Containers.begin(); it != m_Containers.end(); ++it)
    {
        if (it->second == container)
        {
            m_Containers.erase(it);
            return;
        }
    }
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return GetManagerOfClass<CloudWebServicesManager>(kCloudWebServicesManagerSlot);
}
