#pragma once

// The global manager of the online services' containers
// (CloudWebServicesManager, class 301, manager slot 20, no stored fields):
// it makes one ServiceContainer per service type (1 "Analytics" and
// 2 "Editor"; every other type is refused), holds one reference on each,
// and ticks the live ones once per frame from player-loop slot 12 (the
// wiring's step, Runtime/Web/Services/WebServicesWiring.h). A container is
// live from its Init; an "Editor" container leaves the live list at the
// first update and is never ticked.
//
// Threading: main thread.

#include <cstdint>
#include <map>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class ServiceContainer;

class CloudWebServicesManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    ORVEX_DECLARE_CLASS(CloudWebServicesManager, GlobalGameManager)

    // The mapped container, or a new one for types 1 and 2; null otherwise.
    ServiceContainer* GetOrCreateContainer(int32_t type);
    // The per-frame step over the live containers, in the order they went live.
    void Update();

    size_t GetLiveContainerCount() const { return m_Live.size(); }

    // The containers' own bookkeeping.
    void AddLiveContainer(ServiceContainer* container);
    void RemoveLiveContainer(ServiceContainer* container);
    void ForgetContainer(ServiceContainer* container);

private:
    std::map<int32_t, ServiceContainer*> m_Containers;
    dynamic_array<ServiceContainer*> m_Live;
};

CloudWebServicesManager* GetCloudWebServicesManager();
