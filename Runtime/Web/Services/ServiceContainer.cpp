#include "Runtime/Web/Services/ServiceContainer.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"
#include "Runtime/Web/Services/ServiceFolders.h"

namespace
{
struct ReadFileJobData
{
    ServiceContainerListener* listener;
    CoreString name;
    CoreString path;
};

// The whole file; false when it is missing, empty or cannot be read.
bool ReadWholeFile(const CoreString& path, CoreString& out)
{
    out.clear();
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return false;
    const uint64_t size = file.Size();
    bool ok = size != 0 && size < (uint64_t(1) << 31);
    if (ok)
    {
        out.Resize(CoreString::size_type(size));
        uint64_t count = 0;
        ok = file.Read(size, out.MutableData(), &count) && count == size;
    }
    file.Close();
    if (!ok)
        out.clear();
    return ok;
}
} // namespace

const char* GetCloudServiceTypeName(int32_t type)
{
    switch (type)
    {
    case kCloudServiceUnknown:
        return "UnknownType";
    case kCloudServiceAnalytics:
        return "Analytics";
    case kCloudServiceEditor:
        return "Editor";
    default:
        return nullptr;
    }
}

ServiceContainer::ServiceContainer(CloudServiceType type, CloudWebServicesManager* manager)
    : m_Type(type), m_ApplicationId(kMemCloudService), m_TypeName(kMemCloudService),
      m_ServiceFolder(kMemCloudService), m_ArchiveFolder(kMemCloudService), m_ReadBuffer(nullptr), m_Initialized(0),
      m_RefCount(1), m_Fetches(kMemCloudService), m_FrontSent(false), m_Listener(nullptr), m_Manager(manager)
{
    const char* name = GetCloudServiceTypeName(type);
    m_TypeName = name != nullptr ? name : "";
}

ServiceContainer::~ServiceContainer()
{
    Shutdown();
    if (m_Manager != nullptr)
        m_Manager->ForgetContainer(this);
}

bool ServiceContainer::Init(const CoreString& applicationId, uint32_t resetFlags)
{
    if (m_Initialized)
        return false;
    ServiceFolders folders;
    if (!MakeServiceFolders(GetPersistentDataPath(), GetTemporaryCachePath(), applicationId.c_str(),
                            m_TypeName.c_str(), folders))
        return false;
    m_ApplicationId = applicationId;
    m_ServiceFolder = folders.service;
    m_ArchiveFolder = folders.archive;
    PrepareServiceFolders(folders, resetFlags);
    if (!m_Scheduler.Init())
        return false;
    m_ReadBuffer = ORVEX_NEW(EventReadBuffer, kMemCloudService, kReadBufferSize);
    m_Queue.Init(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Init(m_ArchiveFolder, m_ReadBuffer, &m_Scheduler, &m_Transport);
    m_Queue.SetListener(&m_Dispatcher);
    if (m_Manager != nullptr)
        m_Manager->AddLiveContainer(this);
    m_Initialized = 1;
    return true;
}

void ServiceContainer::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    Shutdown();
    ORVEX_DELETE(this, kMemCloudService);
}

void ServiceContainer::Shutdown()
{
    if (!m_Initialized)
        return;
    m_Initialized = 0;
    if (m_Manager != nullptr)
        m_Manager->RemoveLiveContainer(this);
    m_Queue.Shutdown();
    m_Dispatcher.Shutdown();
    // The jobs still queued run first (they see the states at 0).
    m_Scheduler.Shutdown();
    ORVEX_DELETE(m_ReadBuffer, kMemCloudService);
    m_ReadBuffer = nullptr;
    // Aborted without a report.
    for (ConfigFetchRequest* fetch : m_Fetches)
        ORVEX_DELETE(fetch, kMemCloudService);
    m_Fetches.clear();
    m_FrontSent = false;
}

bool ServiceContainer::StartQueue(const CoreString& header, uint32_t eventsPerBlock, uint32_t flushSeconds)
{
    return m_Queue.Start(header, eventsPerBlock, flushSeconds);
}

bool ServiceContainer::PauseQueue(bool flush)
{
    return m_Queue.Pause(flush);
}

bool ServiceContainer::StopQueue()
{
    return m_Queue.Stop();
}

bool ServiceContainer::StopDispatcher()
{
    return m_Dispatcher.Stop();
}

void ServiceContainer::ResetRetryTimers()
{
    m_Dispatcher.ResetRetryTimers();
}

bool ServiceContainer::QueueEvent(EventRecord* record)
{
    return m_Queue.QueueEvent(record);
}

void ServiceContainer::Kick()
{
    if (!m_Initialized)
        return;
    m_Dispatcher.Kick();
    m_Queue.Kick();
}

bool ServiceContainer::SetDispatchConfig(const ServiceDispatchConfig& config, const ServiceHeaderMap* headers)
{
    m_Config = config;
    m_Transport.SetRequestHeaders(headers != nullptr ? *headers : ServiceHeaderMap());
    return m_Dispatcher.Start(m_Config);
}

bool ServiceContainer::FilePath(const CoreString& name, CoreString& path) const
{
    if (!m_Initialized || !IsSafeServicePathComponent(name.c_str()))
        return false;
    path = m_ServiceFolder;
    path.push_back('/');
    path.Append(name);
    return true;
}

bool ServiceContainer::WriteFile(const CoreString& name, const void* bytes, size_t length)
{
    CoreString path(kMemCloudService);
    if (!FilePath(name, path))
        return false;
    FileDownloadWriter writer;
    if (!writer.SetPath(path))
        return false;
    const size_t written = writer.ReceiveData(bytes, length);
    writer.Done();
    return written == length && !writer.IsError();
}

bool ServiceContainer::ReadFile(const CoreString& name, CoreString& out)
{
    out.clear();
    CoreString path(kMemCloudService);
    return FilePath(name, path) && ReadWholeFile(path, out);
}

bool ServiceContainer::ReadFileAsync(const CoreString& name)
{
    CoreString path(kMemCloudService);
    if (!FilePath(name, path))
        return false;
    ReadFileJobData* data = ORVEX_NEW(ReadFileJobData, kMemCloudService);
    data->listener = m_Listener.load();
    data->name = name;
    data->path = path;
    if (!m_Scheduler.Schedule(&ReadFileJob, data))
    {
        ORVEX_DELETE(data, kMemCloudService);
        return false;
    }
    return true;
}

void ServiceContainer::ReadFileJob(void* userData)
{
    ReadFileJobData* data = static_cast<ReadFileJobData*>(userData);
    CoreString content(kMemCloudService);
    const bool ok = ReadWholeFile(data->path, content);
    if (data->listener != nullptr)
        data->listener->OnFileRead(data->name, content, ok);
    ORVEX_DELETE(data, kMemCloudService);
}

bool ServiceContainer::FetchConfig(const CoreString& name, const CoreString& url, const ServiceHeaderMap* headers)
{
    CoreString path(kMemCloudService);
    if (!FilePath(name, path))
        return false;
    ConfigFetchRequest* fetch = ORVEX_NEW(ConfigFetchRequest, kMemCloudService, name, url, path, headers);
    m_Fetches.push_back(fetch);
    if (m_Fetches.size() == 1)
    {
        m_FrontSent = true;
        fetch->Send();
    }
    return true;
}

void ServiceContainer::UpdateConfigFetches()
{
    if (m_Fetches.empty())
        return;
    ConfigFetchRequest* fetch = m_Fetches[0];
    fetch->Update();
    if (!fetch->IsDone())
        return;
    fetch->CheckETag();
    m_Fetches.erase(m_Fetches.begin());
    m_FrontSent = false;
    if (ServiceContainerListener* listener = m_Listener.load())
        listener->OnConfigFetched(fetch->GetName(), fetch->GetETag(), fetch->IsChanged(), fetch->StatusCode());
    ORVEX_DELETE(fetch, kMemCloudService);
    if (!m_Fetches.empty() && !m_FrontSent)
    {
        m_FrontSent = true;
        m_Fetches[0]->Send();
    }
}

void ServiceContainer::Update()
{
    if (!m_Initialized)
        return;
    UpdateConfigFetches();
    m_Queue.Tick();
    m_Dispatcher.Tick();
}
