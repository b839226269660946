#pragma once

// Everything one online service needs behind the scenes: its folders, one
// worker thread (CloudJobScheduler), the block queue of its events, the
// uploader that posts stored blocks, the uploader's transport, and the
// configuration downloads waiting their turn. The services ask the
// CloudWebServicesManager for a container of their type and never touch
// HTTP or files themselves.
//
// A container is created (in the manager's map, not ticked), initialised
// (ticked each frame, its worker running), shut down by its last Release,
// and destroyed then. Init refuses an application identifier that is not
// one safe folder name, and file operations refuse names that are not.
//
// Threading: every operation runs on the main thread. Event adds, block
// closes, the uploader's work and ReadFileAsync run on the worker, so
// OnFileRead arrives there; OnConfigFetched arrives on the main thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"
#include "Runtime/Web/Services/EventBlockQueue.h"
#include "Runtime/Web/Services/EventDispatcher.h"
#include "Runtime/Web/Services/ServiceDispatchConfig.h"
#include "Runtime/Web/Services/ServiceHttpRequest.h"

class CloudWebServicesManager;

enum CloudServiceType : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
};

// "UnknownType", "Analytics", "Editor"; null for other values.
const char* GetCloudServiceTypeName(int32_t type);

class ServiceContainerListener
{
public:
    virtual ~ServiceContainerListener() = default;
    // A configuration download ended (failures too, with their status).
    virtual void OnConfigFetched(const CoreString& name, const CoreString& etag, bool changed, int32_t status) = 0;
    // ReadFileAsync's answer, on the worker thread.
    virtual void OnFileRead(const CoreString& name, const CoreString& content, bool ok) = 0;
};

class ServiceContainer
{
public:
    static constexpr size_t kReadBufferSize = 2048;

    // With a reference count of 1 (the manager's, when it made it).
    ServiceContainer(CloudServiceType type, CloudWebServicesManager* manager);
    ServiceContainer(const ServiceContainer&) = delete;
    ServiceContainer& operator=(const ServiceContainer&) = delete;

    // Folders (reset flags: 1 the stored blocks, 2 the whole service
    // folder), worker, queue and uploader; false when initialised already or
    // the identifier is refused.
    bool Init(const CoreString& applicationId, uint32_t resetFlags);
    void SetListener(ServiceContainerListener* listener) { m_Listener.store(listener); }
    void AddRef() { m_RefCount.fetch_add(1); }
    // The last one shuts the container down and destroys it.
    void Release();

    bool StartQueue(const CoreString& header, uint32_t eventsPerBlock, uint32_t flushSeconds);
    bool PauseQueue(bool flush);
    bool StopQueue();
    bool StopDispatcher();
    void ResetRetryTimers();
    bool QueueEvent(EventRecord* record);
    void Kick();
    // Copies the settings, replaces the transport's extra request headers
    // (none when null) and starts the uploader.
    bool SetDispatchConfig(const ServiceDispatchConfig& config, const ServiceHeaderMap* headers);

    // Files of the service folder.
    bool WriteFile(const CoreString& name, const void* bytes, size_t length);
    // False for a missing or empty file.
    bool ReadFile(const CoreString& name, CoreString& out);
    bool ReadFileAsync(const CoreString& name);
    // Downloads `url` into the service-folder file `name`, after the
    // downloads asked before it.
    bool FetchConfig(const CoreString& name, const CoreString& url, const ServiceHeaderMap* headers);

    // The per-frame step: the first configuration download, the queue's
    // timer, the uploader.
    void Update();
    void Shutdown();

    CloudServiceType GetType() const { return m_Type; }
    const CoreString& GetTypeName() const { return m_TypeName; }
    const CoreString& GetApplicationId() const { return m_ApplicationId; }
    const CoreString& GetServiceFolder() const { return m_ServiceFolder; }
    const CoreString& GetArchiveFolder() const { return m_ArchiveFolder; }
    bool IsInitialized() const { return m_Initialized != 0; }
    int32_t GetRefCount() const { return m_RefCount.load(); }
    size_t GetPendingFetchCount() const { return m_Fetches.size(); }
    EventBlockQueue& GetQueue() { return m_Queue; }
    EventDispatcher& GetDispatcher() { return m_Dispatcher; }
    // The manager went first.
    void DetachManager() { m_Manager = nullptr; }

    // Through Release only.
    ~ServiceContainer();

private:

    static void ReadFileJob(void* userData);
    bool FilePath(const CoreString& name, CoreString& path) const;
    void UpdateConfigFetches();

    CloudServiceType m_Type;
    CoreString m_ApplicationId;
    CoreString m_TypeName;
    CoreString m_ServiceFolder;
    CoreString m_ArchiveFolder;
    ServiceDispatchConfig m_Config;
    CloudJobScheduler m_Scheduler;
    EventBlockQueue m_Queue;
    EventDispatcher m_Dispatcher;
    ServiceHttpRequest m_Transport;
    EventReadBuffer* m_ReadBuffer;
    int32_t m_Initialized;
    std::atomic<int32_t> m_RefCount;
    dynamic_array<ConfigFetchRequest*> m_Fetches;
    bool m_FrontSent;
    std::atomic<ServiceContainerListener*> m_Listener;
    CloudWebServicesManager* m_Manager;
};
