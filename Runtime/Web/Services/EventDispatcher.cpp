#include "Runtime/Web/Services/EventDispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/CloudJobScheduler.h"

namespace
{
CoreString Decimal(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    return CoreString(text, kMemCloudService);
}

// The block's body form: its tag's decimal value when it has one.
uint32_t BlockFormat(const ServiceDispatchConfig& config, const EventBlock& block)
{
    if (block.tag.empty())
        return config.bodyFormat;
    return uint32_t(std::strtoul(block.tag.c_str(), nullptr, 10));
}

EventBodyKeys KeysOf(const ServiceDispatchConfig& config)
{
    EventBodyKeys keys;
    keys.header = config.headerKey.c_str();
    keys.events = config.eventsKey.c_str();
    keys.common = config.commonKey.c_str();
    return keys;
}

// Stored blocks older than the expiry; a block dated in the future is not.
bool IsExpired(const ServiceDispatchConfig& config, uint64_t seconds, uint64_t now)
{
    return config.archiveExpiry != 0 && seconds != 0 && now >= seconds + config.archiveExpiry;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

EventDispatcher::EventDispatcher()
    : m_State(kServiceStateNone), m_Archive(kMemCloudService), m_Scheduler(nullptr), m_Filling(kMemCloudService),
      m_Buffer(nullptr), m_Posted(0), m_Skipped(0), m_RetryCount(0), m_RetryIndex(0), m_RetryStart(0), m_Wait(0),
      m_Continuous(0), m_Expired(0), m_Transport(nullptr), m_Body(kMemCloudService), m_InFlight(nullptr),
      m_Idle(true)
{
}

// The owner's transport may go first: it is not touched here.
EventDispatcher::~EventDispatcher() = default;

bool EventDispatcher::Init(const CoreString& archiveFolder, EventReadBuffer* buffer, CloudJobScheduler* scheduler,
                           ServiceHttpRequest* transport)
{
    if (m_State.load() != kServiceStateNone)
        return false;
    m_Archive = archiveFolder;
    m_Buffer = buffer;
    m_Scheduler = scheduler;
    m_Transport = transport;
    m_InFlight = nullptr;
    m_Idle = true;
    m_DiskBlock.Reset();
    m_DiskBlock.baseFolder = archiveFolder;
    {
        Mutex::AutoLock lock(m_FillingLock);
        m_Filling.clear();
    }
    m_Status.SetCompletionListener(&OnRequestDoneThunk, this);
    m_Transport->SetResultHandler(&m_Status);
    m_State.store(kServiceStateStopped);
    return true;
}

ServiceDispatchConfig EventDispatcher::Config() const
{
    Mutex::AutoLock lock(m_ConfigLock);
    return m_Config;
}

bool EventDispatcher::Start(const ServiceDispatchConfig& config)
{
    const int32_t state = m_State.load();
    if (state == kServiceStateNone)
        return false;
    if (state == kServiceStateRunning)
        return true;
    {
        Mutex::AutoLock lock(m_ConfigLock);
        m_Config = config;
    }
    m_State.store(kServiceStateRunning);
    // A block in flight keeps the drain from doing anything.
    m_Scheduler->Schedule(&DrainJob, this);
    return true;
}

bool EventDispatcher::Stop()
{
    int32_t expected = kServiceStateRunning;
    return m_State.compare_exchange_strong(expected, kServiceStateStopped);
}

void EventDispatcher::Kick()
{
    if (m_State.load() != kServiceStateNone)
        m_Scheduler->Schedule(&DrainJob, this);
}

void EventDispatcher::ResetRetryTimers()
{
    m_RetryIndex.store(0);
    uint32_t wait = m_Wait.load();
    if (wait != 0)
        m_Wait.compare_exchange_strong(wait, Config().FirstRetryWait());
}

void EventDispatcher::Tick()
{
    if (!IsRunning())
        return;
    m_Transport->Update();
    const uint32_t wait = m_Wait.load();
    if (wait != 0 && GetServiceSeconds() - m_RetryStart.load() >= wait)
    {
        m_Wait.store(0);
        m_Scheduler->Schedule(&RetryJob, this);
    }
}

void EventDispatcher::OnBlockStarted(EventBlock& block)
{
    Mutex::AutoLock lock(m_FillingLock);
    m_Filling = block.folderName;
}

void EventDispatcher::OnBlockClosed(EventBlock& block)
{
    {
        Mutex::AutoLock lock(m_FillingLock);
        m_Filling.clear();
    }
    if (m_Idle)
        PostClosedBlock(block);
}

void EventDispatcher::DrainJob(void* userData)
{
    static_cast<EventDispatcher*>(userData)->DrainStored();
}

void EventDispatcher::RetryJob(void* userData)
{
    static_cast<EventDispatcher*>(userData)->Retry();
}

void EventDispatcher::AfterPostJob(void* userData)
{
    static_cast<EventDispatcher*>(userData)->AfterPost();
}

void EventDispatcher::OnRequestDoneThunk(void* userData)
{
    static_cast<EventDispatcher*>(userData)->OnRequestDone();
}

void EventDispatcher::OnRequestDone()
{
    if (!IsRunning())
        return;
    const int32_t code = m_Transport->StatusCode();
    if (m_Status.IsError() && (code < 400 || code >= 500))
    {
        uint32_t index = m_RetryIndex.load();
        const uint32_t wait = Config().NextRetryWait(index);
        m_RetryIndex.store(index);
        m_RetryStart.store(GetServiceSeconds());
        m_Wait.store(wait);
        return;
    }
    m_Wait.store(0);
    m_RetryIndex.store(0);
    m_Scheduler->Schedule(&AfterPostJob, this);
}

void EventDispatcher::Release(EventBlock& block)
{
    block.Reset();
    m_InFlight = nullptr;
    m_Idle = true;
}

void EventDispatcher::PostClosedBlock(EventBlock& block)
{
    if (!IsRunning())
        return;
    m_Idle = false;
    block.inUse = true;
    block.kept = true;
    m_InFlight = &block;
    if (PostBlock(block) == 0)
    {
        block.DeleteFolder();
        Release(block);
    }
}

uint32_t EventDispatcher::PostBlock(EventBlock& block)
{
    const ServiceDispatchConfig config = Config();
    for (;;)
    {
        uint32_t count = block.EventCount();
        if (config.eventsPerRequest != 0 && count > config.eventsPerRequest)
            count = config.eventsPerRequest;
        if (count == 0)
            return 0;
        const bool array = BlockFormat(config, block) == kEventBodyArray;
        EventBodyResult result;
        BuildEventBody(m_Body, array ? kEventBodyArray : kEventBodyLines, block.header, block.events.data(),
                       block.EventCount(), count, result, KeysOf(config));
        m_Posted = result.valid;
        m_Skipped = result.skipped;
        if (result.skipped == count)
        {
            block.RemoveFront(count);
            continue;
        }
        m_Transport->SetUrl(array ? config.arrayUrl : config.linesUrl);
        SetBatchHeaders(m_Posted);
        ++m_Continuous;
        if (config.continuousLimit != 0 && config.continuousPause != 0 && m_Continuous > config.continuousLimit)
        {
            m_Continuous = 1;
            m_RetryStart.store(GetServiceSeconds());
            m_Wait.store(config.continuousPause);
            return m_Posted;
        }
        Send();
        return m_Posted;
    }
}

void EventDispatcher::SetBatchHeaders(uint32_t posted)
{
    m_RetryCount = 0;
    m_Transport->SetRequestHeader(CoreString("Accept"), CoreString("*/*"));
    m_Transport->SetRequestHeader(CoreString("Content-Type"), CoreString("application/json"));
    m_Transport->SetRequestHeader(CoreString("event_count"), Decimal(posted));
    m_Transport->SetPostData(m_Body.c_str(), m_Body.size());
    m_Transport->SetRequestHeader(CoreString("data_block_id"), MakeDataBlockId(m_Body.c_str(), m_Body.size()));
    m_Transport->SetRequestHeader(CoreString("expired_session_dropped"), Decimal(m_Expired));
    m_Expired = 0;
}

void EventDispatcher::Send()
{
    ++m_RetryCount;
    m_Transport->SetRequestHeader(CoreString("data_retry_count"), Decimal(m_RetryCount));
    m_Transport->SetRequestHeader(CoreString("continuous_request"), Decimal(m_Continuous));
    m_Transport->Send();
}

void EventDispatcher::Retry()
{
    if (m_InFlight == nullptr || !IsRunning())
        return;
    EventBlock& block = *m_InFlight;
    if (IsExpired(Config(), block.seconds, GetEventBlockSeconds()))
    {
        ++m_Expired;
        if (block.DeleteFolder())
        {
            Release(block);
            DrainStored();
        }
        else
        {
            block.MarkDropped();
            ReportDeleteFailure(block);
        }
        return;
    }
    Send();
}

void EventDispatcher::AfterPost()
{
    if (m_InFlight == nullptr)
    {
        DrainStored();
        return;
    }
    EventBlock& block = *m_InFlight;
    block.RemoveFront(m_Posted + m_Skipped);
    if (!IsRunning())
    {
        if (block.dirty)
        {
            if (block.events.empty())
                block.DeleteFolder();
            else
                block.SaveEvents();
        }
        Release(block);
        return;
    }
    if (PostBlock(block) != 0)
        return;
    if (!block.DeleteFolder())
    {
        block.MarkDropped();
        ReportDeleteFailure(block);
        return;
    }
    Release(block);
    DrainStored();
}

void EventDispatcher::DrainStored()
{
    if (m_InFlight != nullptr)
        return;
    while (IsRunning())
    {
        EventBlock* block = FindStoredBlock();
        if (block == nullptr)
            break;
        m_Idle = false;
        block->inUse = true;
        block->kept = true;
        m_InFlight = block;
        if (PostBlock(*block) == 0)
        {
            // A folder that stays is not loaded again in this run.
            const CoreString name(block->folderName, kMemCloudService);
            CountFailedDelete(name, block->DeleteFolder());
            Release(*block);
        }
        if (m_InFlight != nullptr)
            return;
    }
    m_Idle = true;
    m_Continuous = 0;
}

void EventDispatcher::CountFailedDelete(const CoreString& name, bool deleted)
{
    std::map<CoreString, uint32_t>::iterator found = m_FailedDeletes.find(name);
    if (deleted)
    {
        if (found != m_FailedDeletes.end())
            m_FailedDeletes.erase(found);
    }
    else if (found == m_FailedDeletes.end())
        m_FailedDeletes[name] = 1;
    else
        ++found->second;
}

EventBlock* EventDispatcher::FindStoredBlock()
{
    const ServiceDispatchConfig config = Config();
    const uint64_t now = GetEventBlockSeconds();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return nullptr;
    CoreString filling(kMemCloudService);
    {
        Mutex::AutoLock lock(m_FillingLock);
        filling = m_Filling;
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        dynamic_array<FileListEntry> listing(kMemCloudService);
        if (!fileSystem->Enumerate(m_Archive.c_str(), listing, false,
                                   kEnumerateSkipHiddenFiles | kEnumerateSkipVisibleFiles))
            return nullptr;
        for (const FileListEntry& entry : listing)
        {
            if (!entry.isDirectory)
                continue;
            const char* name = BaseName(entry.path);
            if (!filling.empty() && std::strcmp(name, filling.c_str()) == 0)
                return nullptr;
            uint64_t identifier = 0;
            // Folders that are not a block's are left alone.
            if (!ParseEventBlockFolderName(name, identifier))
                continue;
            const CoreString folder(name, kMemCloudService);
            if (m_FailedDeletes.find(folder) == m_FailedDeletes.end())
            {
                if (IsExpired(config, identifier / 100000u, now))
                    ++m_Expired;
                else if (!m_DiskBlock.HasDroppedMarker(name) && m_DiskBlock.Load(name, *m_Buffer))
                    return &m_DiskBlock;
            }
            m_DiskBlock.Reset();
            m_DiskBlock.folderName = folder;
            CountFailedDelete(folder, m_DiskBlock.DeleteFolder());
            m_DiskBlock.Reset();
        }
    }
    return nullptr;
}

void EventDispatcher::ReportDeleteFailure(EventBlock& block)
{
    const ServiceDispatchConfig config = Config();
    const bool array = BlockFormat(config, block) == kEventBodyArray;
    m_FailedDeletes[block.folderName] = 1;
    BuildDeleteFailedBody(m_Body, array ? kEventBodyArray : kEventBodyLines, block.header, m_Archive,
                          block.folderName, block.deleteResults, KeysOf(config));
    m_Transport->SetUrl(array ? config.arrayUrl : config.linesUrl);
    m_Posted = 1;
    m_Skipped = 0;
    Release(block);
    SetBatchHeaders(1);
    Send();
}
