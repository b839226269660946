#include "Runtime/Web/Analytics/AnalyticsSession.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/SystemLanguage.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"
#include "Runtime/Web/Services/CloudWebServicesManager.h"
#include "Runtime/Web/Services/WebServicesPlatform.h"

namespace
{
AnalyticsSession* s_Session = nullptr;

const char kPlatformName[] = "WindowsPlayer";
const uint32_t kPlatformId = 2;
const uint32_t kDefaultAppRunningInterval = 3600;

void DestroySessionAtCleanup(void*)
{
    DestroyAnalyticsSession();
}

const StaticRegistration s_SessionRegistration("AnalyticsSession", nullptr, &DestroySessionAtCleanup);

CoreString BuildGuidText()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? GUIDToString(build->GetBuildGUID()) : CoreString();
}

bool IsDebugBuild()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr && build->isDebugBuild;
}

CoreString EngineVersionText()
{
    return CoreString(kPlayerEngineVersion);
}

void DrainPosted(void*)
{
    if (AnalyticsSession* session = GetAnalyticsSessionIfExists())
        session->DrainMainThreadWork();
}

uint32_t SecondsSinceStartup()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

const JsonValue* Member(const JsonValue& object, const char* name)
{
    JsonValue::ConstMemberIterator it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

void TakeString(const JsonValue& object, const char* name, CoreString& value)
{
    const JsonValue* member = Member(object, name);
    if (member != nullptr && member->IsString())
        value.assign(member->GetString(), member->GetStringLength());
}
} // namespace

void SessionHeader::ToJson(CoreString& out) const
{
    JSONWrite writer(0);
    CoreString text = appid;
    writer.Transfer(text, "appid");
    text = userid;
    writer.Transfer(text, "userid");
    uint64_t id = sessionid;
    writer.Transfer(id, "sessionid");
    text = platform;
    writer.Transfer(text, "platform");
    uint32_t number = platformid;
    writer.Transfer(number, "platformid");
    text = sdk_ver;
    writer.Transfer(text, "sdk_ver");
    if (debug_device)
    {
        bool flag = true;
        writer.Transfer(flag, "debug_device");
    }
    const CoreString* optional[] = {&localprojectid, &build_guid, &deviceid};
    const char* names[] = {"localprojectid", "build_guid", "deviceid"};
    for (int i = 0; i < 3; ++i)
    {
        if (optional[i]->empty())
            continue;
        text = *optional[i];
        writer.Transfer(text, names[i]);
    }
    writer.OutputToString(out, false);
}

void AnalyticsValues::ToJson(CoreString& out) const
{
    AnalyticsValues copy = *this;
    JSONWrite writer(0);
    writer.Transfer(copy.config_etag, "config_etag");
    writer.Transfer(copy.app_info_hash, "app_info_hash");
    writer.Transfer(copy.app_installed, "app_installed");
    writer.Transfer(copy.engine_ver, "engine_ver");
    writer.Transfer(copy.app_ver, "app_ver");
    writer.Transfer(copy.custom_event_time, "custom_event_time");
    writer.Transfer(copy.custom_event_count, "custom_event_count");
    writer.OutputToString(out, false);
}

bool AnalyticsValues::FromJson(const CoreString& text)
{
    JSONRead reader(text.c_str(), 0, kMemCloudService);
    if (reader.HasParseError() || !reader.GetRoot().IsObject())
        return false;
    const JsonValue& root = reader.GetRoot();
    TakeString(root, "config_etag", config_etag);
    const JsonValue* member = Member(root, "app_info_hash");
    if (member != nullptr && member->IsUint())
        app_info_hash = member->GetUint();
    member = Member(root, "app_installed");
    if (member != nullptr && member->IsBool())
        app_installed = member->GetBool();
    TakeString(root, "engine_ver", engine_ver);
    TakeString(root, "app_ver", app_ver);
    member = Member(root, "custom_event_time");
    if (member != nullptr && member->IsUint64())
        custom_event_time = member->GetUint64();
    member = Member(root, "custom_event_count");
    if (member != nullptr && member->IsUint())
        custom_event_count = member->GetUint();
    return true;
}

ConnectSession::ConnectSession()
    : m_State(kConnectSessionNone), m_EventVersion(0), m_SessionName("analytics"), m_PlayerSessionId(0),
      m_PlayerSessionElapsed(0), m_AppRunningTime(0), m_AppRunningIndex(0),
      m_AppRunningInterval(kDefaultAppRunningInterval), m_AppRunningIntervals(kMemCloudService),
      m_AnalyticsStarted(false), m_NewPlayerSession(false), m_UseServiceFiles(false), m_ConfigReceived(false),
      m_ConfigLoaded(false), m_ConnectEnabled(true), m_Busy(false), m_LimitUserTracking(false),
      m_Container(nullptr), m_TestInitMode(0),
      m_ConfigListeners(ORVEX_NEW(ConfigListenerMap, kMemCloudService))
{
}

ConnectSession::~ConnectSession()
{
    if (m_Container != nullptr)
    {
        m_ConnectListener.Unregister(*m_ConfigListeners);
        m_Container->SetListener(nullptr);
        m_Container->Release();
        m_Container = nullptr;
    }
    ReleasePending();
    m_ConfigListeners->Release();
}

bool ConnectSession::ChangeState(int32_t state)
{
    switch (state)
    {
        case kConnectSessionStarting:
            return Start();
        case kConnectSessionConfiguring:
            return Configure();
        case kConnectSessionRunning:
            return Run();
        case kConnectSessionPaused:
            return Pause();
        case kConnectSessionStopped:
            return Stop();
        default:
            return false;
    }
}

void ConnectSession::OnPlayerSessionChanged(int32_t playerState, uint64_t sessionId, uint64_t elapsedMs)
{
    m_NewPlayerSession = sessionId != m_PlayerSessionId;
    m_PlayerSessionId = sessionId;
    m_PlayerSessionElapsed = elapsedMs;
    if (playerState == kPlayerSessionEnded)
    {
        StopAndRelease();
        return;
    }
    if (playerState == kPlayerSessionPaused)
    {
        if (m_Busy)
            return;
        m_Busy = true;
        int32_t state = m_State.load();
        if (state == kConnectSessionConfiguring || state == kConnectSessionRunning)
            ChangeState(kConnectSessionPaused);
        m_Busy = false;
        return;
    }
    int32_t state = m_State.load();
    if ((state == kConnectSessionNone || state == kConnectSessionStopped) && !Prepare())
        return;
    Resume();
}

bool ConnectSession::Prepare()
{
    OrvexConnectSettings* settings = GetOrvexConnectSettings();
    if (settings == nullptr)
        return false;
    int32_t testInitMode = m_TestInitMode;
    if (settings->m_TestMode)
    {
        if (!settings->m_TestConfigUrl.empty())
            m_ConfigUrlOverride = settings->m_TestConfigUrl;
        if (!settings->m_TestEventUrl.empty())
        {
            m_EventUrlOverride = settings->m_TestEventUrl;
            m_LinesUrlOverride = settings->m_TestEventUrl;
        }
        if (settings->m_TestInitMode >= 0 && settings->m_TestInitMode <= 2)
            testInitMode = settings->m_TestInitMode;
    }
    else if (!IsInteractive())
    {
        return false;
    }
    PlayerSettings* player = GetPlayerSettings();
    CoreString cloudProjectId = player != nullptr ? player->cloudProjectId : CoreString();
    SetIdentifiers(cloudProjectId, BuildGuidText(), testInitMode);
    return true;
}

void ConnectSession::SetIdentifiers(const CoreString& cloudProjectId, const CoreString& localProjectId,
                                    int32_t testInitMode)
{
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_TestInitMode = testInitMode;
    if (!m_CloudProjectId.empty())
    {
        m_ApplicationId = m_CloudProjectId;
    }
    else
    {
        m_ApplicationId.assign("local.");
        m_ApplicationId.Append(m_LocalProjectId);
    }
    if (!m_Busy && m_State.load() != kConnectSessionStarting)
        ChangeState(kConnectSessionStarting);
}

void ConnectSession::Resume()
{
    if (m_Busy)
        return;
    m_Busy = true;
    switch (m_State.load())
    {
        case kConnectSessionStarting:
            ChangeState(kConnectSessionConfiguring);
            break;
        case kConnectSessionConfiguring:
            ChangeState(m_ConnectEnabled ? kConnectSessionRunning : kConnectSessionPaused);
            break;
        case kConnectSessionPaused:
            ChangeState(m_ConfigReceived && !m_NewPlayerSession ? kConnectSessionRunning : kConnectSessionConfiguring);
            break;
        default:
            break;
    }
    m_Busy = false;
}

bool ConnectSession::Start()
{
    m_State.store(kConnectSessionStarting);
    m_ConfigReceived = false;
    m_Header.appid = m_ApplicationId;
    m_Header.sdk_ver.assign("u");
    m_Header.sdk_ver.Append(kPlayerEngineVersion);
    m_Header.platform.assign(kPlatformName);
    m_Header.platformid = kPlatformId;
    m_Header.localprojectid = m_LocalProjectId;
    m_UseServiceFiles = !GetPersistentDataPath().empty();
    if (m_Container == nullptr)
    {
        m_Container = CreateContainer();
        if (m_Container == nullptr)
            return false;
        m_Container->AddRef();
    }
    m_ConnectListener.Register(*m_ConfigListeners);
    m_Container->Init(m_ApplicationId, static_cast<uint32_t>(m_TestInitMode));
    m_Container->SetListener(this);
    return true;
}

bool ConnectSession::Configure()
{
    int32_t previous = m_State.exchange(kConnectSessionConfiguring);
    if (previous == kConnectSessionPaused && !m_ConfigReceived)
        return true;
    m_ConfigReceived = false;
    if (m_Container == nullptr)
        return false;
    if (m_ConfigLoaded.load())
        FetchConfig();
    else
        m_Container->ReadFileAsync(CoreString("config"));
    return true;
}

void ConnectSession::OnFileRead(const CoreString&, const CoreString& content, bool ok)
{
    if (m_State.load() == kConnectSessionStopped)
        return;
    if (ok && !m_ConfigListeners->Dispatch(content.c_str(), content.size()))
        ORVEX_WARNING("The remote configuration file \"config\" of the %s service does not parse; it changes nothing.",
                      m_SessionName);
    if (m_ConfigLoaded.load())
    {
        Post(kPostConfigApplied);
        return;
    }
    m_ConfigLoaded.store(true);
    Post(kPostLoadValuesAndFetch);
}

void ConnectSession::OnConfigFetched(const CoreString&, const CoreString& etag, bool, int32_t)
{
    if (m_State.load() == kConnectSessionStopped || m_Container == nullptr)
        return;
    if (!etag.empty())
        m_Values.config_etag = etag;
    m_Container->ReadFileAsync(CoreString("config"));
}

void ConnectSession::Post(PostedWork work)
{
    {
        Mutex::AutoLock lock(m_PostedLock);
        m_Posted.push_back(work);
    }
    if (BackgroundWorkerQueue* workers = GetBackgroundWorkerQueue())
        workers->Enqueue(&DrainPosted, nullptr);
}

void ConnectSession::DrainMainThreadWork()
{
    std::vector<PostedWork> posted;
    {
        Mutex::AutoLock lock(m_PostedLock);
        posted.swap(m_Posted);
    }
    for (PostedWork work : posted)
    {
        if (work == kPostLoadValuesAndFetch)
        {
            LoadValues();
            FetchConfig();
        }
        else
        {
            OnConfigApplied();
        }
    }
}

void ConnectSession::OnConfigApplied()
{
    ConnectConfig config = m_ConnectListener.GetConfig();
    m_ConnectEnabled = config.enabled;
    if (config.protocolVersion >= 0)
        m_EventVersion = static_cast<uint32_t>(config.protocolVersion);
    m_AppRunningIntervals = config.appRunningTimeoutInSec;
    m_AppRunningIndex = 0;
    m_AppRunningInterval =
        m_AppRunningIntervals.empty() ? kDefaultAppRunningInterval : m_AppRunningIntervals[0];
    if (!m_ConnectEnabled)
        ReleasePending();
    m_ConfigReceived = true;
    if (m_State.load() == kConnectSessionConfiguring && !m_Busy)
    {
        m_Busy = true;
        ChangeState(m_ConnectEnabled ? kConnectSessionRunning : kConnectSessionPaused);
        m_Busy = false;
    }
}

void ConnectSession::FetchConfig()
{
    if (m_Container == nullptr)
        return;
    ConnectConfig config = m_ConnectListener.GetConfig();
    if (m_ConfigUrlOverride.empty())
        m_ConfigUrlOverride = config.configUrl;
    if (m_ConfigUrlOverride.empty())
    {
        // No address to ask: the stored configuration (or the defaults) again.
        m_Container->ReadFileAsync(CoreString("config"));
        return;
    }
    CoreString url = m_ConfigUrlOverride;
    if (!m_CloudProjectId.empty())
    {
        url.push_back('/');
        url.Append(m_ApplicationId);
        url.Append(".json");
    }
    else
    {
        url.Append("/localproject.json");
    }
    char number[32];
    ServiceHeaderMap headers;
    headers[CoreString("platform")] = CoreString(kPlatformName);
    headers[CoreString("clouduserid")] = CoreString();
    std::snprintf(number, sizeof(number), "%u", kPlatformId);
    headers[CoreString("platformid")] = CoreString(number);
    headers[CoreString("deviceid")] = m_Header.deviceid;
    headers[CoreString("sdk_ver")] = m_Header.sdk_ver;
    headers[CoreString("localprojectid")] = m_LocalProjectId;
    headers[CoreString("appid")] = m_ApplicationId;
    std::snprintf(number, sizeof(number), "%" PRIu64, m_PlayerSessionId);
    headers[CoreString("sessionid")] = CoreString(number);
    headers[CoreString("build_guid")] = BuildGuidText();
    if (!m_Values.config_etag.empty())
        headers[CoreString("If-None-Match")] = m_Values.config_etag;
    if (!m_Container->FetchConfig(CoreString("config"), url, &headers))
        m_Container->ReadFileAsync(CoreString("config"));
}

void ConnectSession::ApplyDispatchSettings()
{
    if (m_Container == nullptr)
        return;
    ConnectConfig config = m_ConnectListener.GetConfig();
    m_DispatchConfig.arrayUrl = !m_EventUrlOverride.empty() ? m_EventUrlOverride : config.eventsEndPoint;
    m_DispatchConfig.linesUrl = !m_LinesUrlOverride.empty() ? m_LinesUrlOverride : config.eventsNewEndPoint;
    m_DispatchConfig.bodyFormat = m_EventVersion != 0 ? kEventBodyLines : kEventBodyArray;
    m_DispatchConfig.eventsPerRequest = config.session.grouping.maxNumInGroup;
    m_DispatchConfig.retryDelays = config.session.dispatchRetryInSec;
    m_DispatchConfig.archiveExpiry = config.session.grouping.archivedSessionExpiryTimeInSec;
    m_DispatchConfig.continuousLimit = config.session.grouping.maxContinuousRequest;
    m_DispatchConfig.continuousPause = config.session.grouping.maxContinuousRequestTimeoutInSec;
    ServiceHeaderMap headers;
    if (IsDebugBuild())
        headers[CoreString("debug_device")] = CoreString("true");
    m_Container->SetDispatchConfig(m_DispatchConfig, &headers);
}

bool ConnectSession::Run()
{
    m_State.store(kConnectSessionRunning);
    if (m_Container == nullptr)
        return false;
    bool newSession = m_NewPlayerSession || m_PlayerSessionId != m_Header.sessionid;
    if (newSession)
    {
        m_Container->ResetRetryTimers();
        m_Header.sessionid = m_PlayerSessionId;
    }
    m_Header.debug_device = IsDebugBuild();
    RebuildHeaderJson();
    ConnectConfig config = m_ConnectListener.GetConfig();
    m_Container->StartQueue(m_HeaderJson, config.session.grouping.maxNumInQueue,
                            config.session.grouping.maxTimeoutInSec);
    ApplyDispatchSettings();
    bool wasInstalled = m_Values.app_installed;
    if (newSession)
    {
        ServiceEvent start("appStart", kServiceEventUrgent);
        SendEvent(start, true);
        if (!m_Values.app_installed)
        {
            AppVersionEvent install("appInstall");
            install.engineVersion = EngineVersionText();
            install.appVersion = GetApplicationVersion(GetApplicationInfo());
            SendEvent(install, true);
            m_Values.app_installed = true;
        }
    }
    SendDeviceInfoIfChanged(wasInstalled);
    SaveValues();
    std::vector<EventRecord*> pending;
    {
        Mutex::AutoLock lock(m_PendingLock);
        pending.swap(m_Pending);
        m_NewPlayerSession = false;
    }
    for (EventRecord* record : pending)
        QueueRecord(record, true);
    return true;
}

void ConnectSession::SendDeviceInfoIfChanged(bool wasInstalled)
{
    DeviceSummary summary = MakeDeviceSummary();
    if (summary.SameAs(m_DeviceSummary))
        return;
    m_DeviceSummary = summary;
    uint32_t hash = summary.Hash();
    if (hash == m_Values.app_info_hash)
        return;
    DeviceInfoEvent info(summary);
    info.Collect();
    m_Values.app_info_hash = hash;
    bool updateSent = false;
    if (wasInstalled)
    {
        AppVersionEvent update("appUpdate");
        if (m_Values.engine_ver != summary.engineVersion)
            update.engineVersion = summary.engineVersion;
        if (m_Values.app_ver != summary.appVersion)
            update.appVersion = summary.appVersion;
        if (!update.engineVersion.empty() || !update.appVersion.empty())
        {
            SendEvent(update, true);
            updateSent = true;
        }
    }
    SendEvent(info, true);
    if (!wasInstalled || updateSent)
    {
        m_Values.engine_ver = summary.engineVersion;
        m_Values.app_ver = summary.appVersion;
    }
}

void ConnectSession::SendAppRunningAndSave()
{
    SendAppRunning();
    SaveValues();
}

bool ConnectSession::Pause()
{
    SendAppRunning();
    SaveValues();
    m_State.store(kConnectSessionPaused);
    if (m_Container != nullptr)
    {
        m_Container->Kick();
        m_Container->PauseQueue(true);
    }
    return true;
}

bool ConnectSession::Stop()
{
    if (m_State.load() == kConnectSessionRunning)
    {
        SendAppRunning();
        SaveValues();
    }
    ServiceEvent stop("appStop", kServiceEventUrgent);
    SendEvent(stop, true);
    if (m_Container != nullptr)
        m_Container->Kick();
    m_State.store(kConnectSessionStopped);
    if (m_Container != nullptr)
    {
        m_Container->StopQueue();
        m_Container->StopDispatcher();
    }
    return true;
}

void ConnectSession::StopSession()
{
    int32_t state = m_State.load();
    if (state != kConnectSessionNone && state != kConnectSessionStopped)
        ChangeState(kConnectSessionStopped);
}

void ConnectSession::StopAndRelease()
{
    if (m_State.load() == kConnectSessionNone || m_Container == nullptr || m_Busy)
        return;
    StopSession();
    m_ConnectListener.Unregister(*m_ConfigListeners);
    m_Container->SetListener(nullptr);
    m_Container->Release();
    m_Container = nullptr;
}

void ConnectSession::SendAppRunning()
{
    AppRunningEvent running(static_cast<uint32_t>(m_PlayerSessionElapsed / 1000u), GetLocalTimeOffsetMs());
    SendEvent(running, false);
}

void ConnectSession::AppRunningTick(uint32_t seconds)
{
    if (m_AppRunningTime == 0)
    {
        m_AppRunningTime = seconds;
        return;
    }
    if (seconds - m_AppRunningTime < m_AppRunningInterval)
        return;
    if (!m_AppRunningIntervals.empty() && m_AppRunningIndex + 1 < m_AppRunningIntervals.size())
        ++m_AppRunningIndex;
    m_AppRunningInterval =
        m_AppRunningIntervals.empty() ? kDefaultAppRunningInterval : m_AppRunningIntervals[m_AppRunningIndex];
    m_AppRunningTime = seconds;
    SendAppRunning();
}

bool ConnectSession::SendEvent(ServiceEvent& event, bool force)
{
    event.SetTimeStamp(GetUnixTimeMs());
    CoreString json(kMemCloudService);
    event.ToJson(json, m_EventVersion, m_SessionName);
    EventRecord* record = EventRecord::Create(json.c_str(), json.size(), event.GetFlags());
    record->kind = 0;
    return QueueRecord(record, force);
}

bool ConnectSession::SendEventWithVersion(ServiceEvent& event, uint32_t version, const char* prefix, bool force)
{
    event.SetTimeStamp(GetUnixTimeMs());
    CoreString json(kMemCloudService);
    event.ToJson(json, version, prefix);
    EventRecord* record = EventRecord::Create(json.c_str(), json.size(), event.GetFlags());
    record->kind = version == m_EventVersion ? 0 : 2;
    return QueueRecord(record, force);
}

bool ConnectSession::QueueRecord(EventRecord* record, bool force)
{
    if (m_Container != nullptr && (force || m_State.load() == kConnectSessionRunning))
    {
        bool queued = m_Container->QueueEvent(record);
        record->Release();
        return queued;
    }
    Mutex::AutoLock lock(m_PendingLock);
    m_Pending.push_back(record);
    return true;
}

size_t ConnectSession::GetPostedWorkCount() const
{
    Mutex::AutoLock lock(m_PostedLock);
    return m_Posted.size();
}

std::vector<CoreString> ConnectSession::GetPendingTexts() const
{
    Mutex::AutoLock lock(m_PendingLock);
    std::vector<CoreString> texts;
    for (const EventRecord* record : m_Pending)
        texts.push_back(record->json);
    return texts;
}

size_t ConnectSession::GetPendingCount() const
{
    Mutex::AutoLock lock(m_PendingLock);
    return m_Pending.size();
}

void ConnectSession::ReleasePending()
{
    std::vector<EventRecord*> pending;
    {
        Mutex::AutoLock lock(m_PendingLock);
        pending.swap(m_Pending);
    }
    for (EventRecord* record : pending)
        record->Release();
}

void ConnectSession::SetLimitUserTracking(bool limit)
{
    m_LimitUserTracking = limit;
    if (m_Container == nullptr)
        return;
    m_Header.deviceid = limit ? CoreString("unknown") : PlatformGetHardwareIdentifier();
    RebuildHeaderJson();
    m_Container->GetQueue().SetHeader(m_HeaderJson);
}

void ConnectSession::RebuildHeaderJson()
{
    m_Header.ToJson(m_HeaderJson);
}

void ConnectSession::LoadValues()
{
    CoreString text(kMemCloudService);
    CoreString source(kMemCloudService);
    bool found = false;
    if (m_UseServiceFiles && m_Container != nullptr)
    {
        found = m_Container->ReadFile(CoreString("values"), text);
        source = m_Container->GetServiceFolder();
        source.Append("/values");
    }
    else
    {
        text = PlatformGetStringPreference(CoreString(kAnalyticsValuesKey), CoreString());
        found = !text.empty();
        source.assign("the preference ");
        source.Append(kAnalyticsValuesKey);
    }
    if (!found)
        return;
    AnalyticsValues values;
    if (text.size() > kAnalyticsValuesMaxLength || !values.FromJson(text))
    {
        ORVEX_WARNING("The stored analytics values of %s could not be read; they start again from their defaults.",
                      source.c_str());
        m_Values = AnalyticsValues();
        return;
    }
    m_Values = values;
}

void ConnectSession::SaveValues()
{
    CoreString text(kMemCloudService);
    m_Values.ToJson(text);
    if (m_UseServiceFiles && m_Container != nullptr)
        m_Container->WriteFile(CoreString("values"), text.c_str(), text.size());
    else
        PlatformSetStringPreference(CoreString(kAnalyticsValuesKey), text);
}

AnalyticsSession::AnalyticsSession() : m_Registered(false), m_DeviceStatsEnabled(true), m_EnabledEventSources(1)
{
    GetGlobalCallbacks().playerSessionStateChanged.Register(nullptr, &AnalyticsSession::PlayerSessionChanged, this);
    m_Registered = true;
    m_RemoteSettings.Register(*m_ConfigListeners);
}

AnalyticsSession::~AnalyticsSession()
{
    if (m_Registered)
    {
        GetGlobalCallbacks().playerSessionStateChanged.Unregister(&AnalyticsSession::PlayerSessionChanged, this);
        m_Registered = false;
    }
    m_RemoteSettings.Unregister(*m_ConfigListeners);
    m_Busy = false;
    StopAndRelease();
}

void AnalyticsSession::PlayerSessionChanged(const void* self, int32_t state, uint64_t sessionId, uint64_t elapsedMs)
{
    static_cast<AnalyticsSession*>(const_cast<void*>(self))->OnPlayerSessionChanged(state, sessionId, elapsedMs);
}

bool AnalyticsSession::SendEvent(ServiceEvent& event, bool force)
{
    if (m_EnabledEventSources == 0)
        return false;
    return ConnectSession::SendEvent(event, force);
}

ServiceContainer* AnalyticsSession::CreateContainer()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    return manager != nullptr ? manager->GetOrCreateContainer(kCloudServiceAnalytics) : nullptr;
}

bool AnalyticsSession::Start()
{
    if (OrvexConnectSettings* settings = GetOrvexConnectSettings())
        m_Header.userid = settings->GetCloudUserId();
    else
        m_Header.userid.clear();
    m_Header.deviceid = m_LimitUserTracking ? CoreString("unknown") : PlatformGetHardwareIdentifier();
    m_Header.build_guid = BuildGuidText();
    return ConnectSession::Start();
}

void AnalyticsSession::SetDeviceStatsEnabled(bool enabled)
{
    if (enabled == m_DeviceStatsEnabled)
        return;
    m_DeviceStatsEnabled = enabled;
    SetEventSourceEnabled(enabled);
}

void AnalyticsSession::SetEventSourceEnabled(bool enabled)
{
    if (enabled)
        ++m_EnabledEventSources;
    else if (m_EnabledEventSources > 0)
        --m_EnabledEventSources;
}

AnalyticsSession* GetAnalyticsSession()
{
    if (s_Session == nullptr)
        s_Session = ORVEX_NEW(AnalyticsSession, kMemCloudService);
    return s_Session;
}

AnalyticsSession* GetAnalyticsSessionIfExists()
{
    return s_Session;
}

void DestroyAnalyticsSession()
{
    AnalyticsSession* session = s_Session;
    s_Session = nullptr;
    ORVEX_DELETE(session, kMemCloudService);
}

void ConnectSessionTick()
{
    AnalyticsSession* session = GetAnalyticsSession();
    session->DrainMainThreadWork();
    if (session->IsAnalyticsStarted() && session->GetState() == kConnectSessionRunning)
        session->AppRunningTick(SecondsSinceStartup());
}
