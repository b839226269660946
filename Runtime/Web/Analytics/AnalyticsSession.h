#pragma once

// The analytics connect session: the one object per process that turns the
// player session into an analytics stream. It knows the application's
// identifiers, builds the session header that goes with every upload, keeps
// a few values between runs ("orvex.analytics_values" or the service
// folder's "values" file), reads and fetches the remote configuration, sends
// the lifecycle events (appStart, appInstall, appUpdate, deviceInfo,
// appRunning, appStop) and hands every event to the "Analytics" service
// container, which stores and uploads them.
//
// States: 0 none, 1 starting, 2 configuring, 3 running, 4 paused, 5 stopped.
// A player session start prepares the session (it needs OrvexConnectSettings
// and, without test mode, an interactive player) and moves it through
// starting and configuring to running once a configuration was applied.
// Events sent before the running state wait in the pending list and follow
// the lifecycle events of Run. While no event source is enabled (the
// analytics handler's flag and device statistics) every event is dropped,
// the lifecycle ones too.
//
// Threading: main thread, except OnFileRead and the configuration listeners
// it calls, which run on the container's worker. The worker never changes the
// state: what follows a read (loading the values and fetching, or applying a
// configuration) is posted to the main thread and run by
// DrainMainThreadWork (from the background worker queue's main-thread drain
// at loop order 15, or from the order-11 tick). The pending list has its own
// lock; the state is an atomic word.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Web/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"
#include "Runtime/Web/Analytics/RemoteSettingsStore.h"
#include "Runtime/Web/Services/ServiceContainer.h"

enum ConnectSessionState : int32_t
{
    kConnectSessionNone = 0,
    kConnectSessionStarting = 1,
    kConnectSessionConfiguring = 2,
    kConnectSessionRunning = 3,
    kConnectSessionPaused = 4,
    kConnectSessionStopped = 5,
};

inline constexpr char kAnalyticsValuesKey[] = "orvex.analytics_values";
// The longest stored values text read back.
inline constexpr size_t kAnalyticsValuesMaxLength = 4096;

struct SessionHeader
{
    CoreString appid;
    CoreString userid;
    uint64_t sessionid = 0;
    CoreString sdk_ver;
    bool debug_device = false;
    CoreString platform;
    uint32_t platformid = 0;
    CoreString localprojectid;
    CoreString build_guid;
    CoreString deviceid;

    // "appid", "userid", "sessionid", "platform", "platformid", "sdk_ver",
    // then "debug_device" only when set and the last three only when not
    // empty.
    void ToJson(CoreString& out) const;
};

struct AnalyticsValues
{
    CoreString config_etag;
    CoreString engine_ver;
    CoreString app_ver;
    uint32_t app_info_hash = 0;
    bool app_installed = false;
    uint64_t custom_event_time = 0;
    uint32_t custom_event_count = 0;

    void ToJson(CoreString& out) const;
    // Takes the members present with their expected JSON kinds; false (and
    // nothing changed) when the text is no JSON object.
    bool FromJson(const CoreString& text);
};

class ConnectSession : public ServiceContainerListener
{
public:
    ConnectSession();
    ~ConnectSession() override;
    ConnectSession(const ConnectSession&) = delete;
    ConnectSession& operator=(const ConnectSession&) = delete;

    void OnConfigFetched(const CoreString& name, const CoreString& etag, bool changed, int32_t status) override;
    void OnFileRead(const CoreString& name, const CoreString& content, bool ok) override;

    virtual bool QueueRecord(EventRecord* record, bool force);
    virtual bool SendEvent(ServiceEvent& event, bool force);
    // With its own prefix and version, past the count of enabled event
    // sources.
    bool SendEventWithVersion(ServiceEvent& event, uint32_t version, const char* prefix, bool force);
    virtual ServiceContainer* CreateContainer() = 0;
    virtual bool Start();
    bool Configure();
    bool Run();
    void SendAppRunningAndSave();
    bool Pause();
    bool Stop();
    void SendAppRunning();

    bool ChangeState(int32_t state);
    void OnPlayerSessionChanged(int32_t playerState, uint64_t sessionId, uint64_t elapsedMs);
    void SetLimitUserTracking(bool limit);
    bool IsLimitUserTracking() const { return m_LimitUserTracking; }
    void AppRunningTick(uint32_t seconds);
    void SendDeviceInfoIfChanged(bool wasInstalled);
    void OnConfigApplied();
    void FetchConfig();
    void ApplyDispatchSettings();
    void LoadValues();
    void SaveValues();
    // Runs what the worker posted for the main thread.
    void DrainMainThreadWork();

    int32_t GetState() const { return m_State.load(); }
    const SessionHeader& GetHeader() const { return m_Header; }
    const AnalyticsValues& GetValues() const { return m_Values; }
    // The stored values the custom events' hourly count lives in; saved with
    // the others.
    AnalyticsValues& EditValues() { return m_Values; }
    const CoreString& GetApplicationId() const { return m_ApplicationId; }
    uint32_t GetEventVersion() const { return m_EventVersion; }
    ServiceContainer* GetContainer() const { return m_Container; }
    ConfigListenerMap& GetConfigListeners() { return *m_ConfigListeners; }
    ConnectConfig GetConnectConfig() const { return m_ConnectListener.GetConfig(); }
    const ServiceDispatchConfig& GetDispatchConfig() const { return m_DispatchConfig; }
    const dynamic_array<uint32_t>& GetAppRunningIntervals() const { return m_AppRunningIntervals; }
    uint32_t GetAppRunningInterval() const { return m_AppRunningInterval; }
    size_t GetPendingCount() const;
    // The texts of the events waiting for the running state, in order.
    std::vector<CoreString> GetPendingTexts() const;
    // What the worker posted and the main thread has not run yet.
    size_t GetPostedWorkCount() const;
    bool IsConnectEnabled() const { return m_ConnectEnabled; }
    void SetAnalyticsStarted(bool started) { m_AnalyticsStarted = started; }
    bool IsAnalyticsStarted() const { return m_AnalyticsStarted; }

protected:
    enum PostedWork
    {
        kPostLoadValuesAndFetch = 1,
        kPostConfigApplied = 2,
    };

    bool Prepare();
    void SetIdentifiers(const CoreString& cloudProjectId, const CoreString& localProjectId, int32_t testInitMode);
    void Resume();
    void StopAndRelease();
    void StopSession();
    void ReleasePending();
    void Post(PostedWork work);
    void RebuildHeaderJson();

    std::atomic<int32_t> m_State;
    uint32_t m_EventVersion;
    const char* m_SessionName;
    CoreString m_ApplicationId;
    CoreString m_CloudProjectId;
    CoreString m_LocalProjectId;
    uint64_t m_PlayerSessionId;
    uint64_t m_PlayerSessionElapsed;
    uint32_t m_AppRunningTime;
    uint32_t m_AppRunningIndex;
    uint32_t m_AppRunningInterval;
    dynamic_array<uint32_t> m_AppRunningIntervals;
    bool m_AnalyticsStarted;
    bool m_NewPlayerSession;
    bool m_UseServiceFiles;
    bool m_ConfigReceived;
    std::atomic<bool> m_ConfigLoaded;
    bool m_ConnectEnabled;
    bool m_Busy;
    bool m_LimitUserTracking;
    CoreString m_ConfigUrlOverride;
    CoreString m_EventUrlOverride;
    CoreString m_LinesUrlOverride;
    ServiceDispatchConfig m_DispatchConfig;
    ServiceContainer* m_Container;
    mutable Mutex m_PendingLock;
    int32_t m_TestInitMode;
    DeviceSummary m_DeviceSummary;
    SessionHeader m_Header;
    CoreString m_HeaderJson;
    ConfigListenerMap* m_ConfigListeners;
    ConnectConfigListener m_ConnectListener;
    AnalyticsValues m_Values;
    std::vector<EventRecord*> m_Pending;
    mutable Mutex m_PostedLock;
    std::vector<PostedWork> m_Posted;
};

class AnalyticsSession : public ConnectSession
{
public:
    AnalyticsSession();
    ~AnalyticsSession() override;

    bool SendEvent(ServiceEvent& event, bool force) override;
    ServiceContainer* CreateContainer() override;
    bool Start() override;

    void SetDeviceStatsEnabled(bool enabled);
    // The analytics handler's flag: one event source more or less.
    void SetEventSourceEnabled(bool enabled);
    uint32_t GetEnabledEventSources() const { return m_EnabledEventSources; }
    bool IsDeviceStatsEnabled() const { return m_DeviceStatsEnabled; }
    // The "prefs" section's values, listening from construction on.
    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }

private:
    static void PlayerSessionChanged(const void* self, int32_t state, uint64_t sessionId, uint64_t elapsedMs);

    bool m_Registered;
    bool m_DeviceStatsEnabled;
    uint32_t m_EnabledEventSources;
    RemoteSettingsStore m_RemoteSettings;
};

// Made on first use; destroyed by the start-up table's cleanup.
AnalyticsSession* GetAnalyticsSession();
// Null while none was made.
AnalyticsSession* GetAnalyticsSessionIfExists();
void DestroyAnalyticsSession();

// The loop step of order 11: the appRunning timer of a running session whose
// analytics were started.
void ConnectSessionTick();
