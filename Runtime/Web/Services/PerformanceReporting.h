#pragma once

// Performance reporting: how long the player took to start and how long each
// built scene took to load, sent as analytics events with the prefix "perf"
// and version 1 ("perf.startupTime.v1", "perf.sceneLoadingTime.v1"). The
// start-up milestones are recorded from construction on; the events go out
// only while a player session runs with analytics or performance reporting
// enabled in the connect settings. The remote configuration's
// "performance" section stops both events; the script switch stops the
// scene events only.
//
// Threading: main thread (engine lists, session notifications, scene loads);
// the "performance" listener runs on the thread that dispatches the
// configuration and writes one atomic flag.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Web/Services/ServiceEvent.h"

class ConfigListenerMap;
struct SceneLoadTimings;

inline constexpr char kPerformanceEventPrefix[] = "perf";
inline constexpr uint32_t kPerformanceEventVersion = 1;

// Seconds to whole microseconds (truncated; negative gives 0).
uint64_t SecondsToMicroseconds(double seconds);

class SceneLoadingTimeEvent : public ServiceEvent
{
public:
    SceneLoadingTimeEvent();
    void TransferFields(JSONWrite& writer) override;

    CoreString sceneName;
    int32_t sceneIndex = 0;
    uint64_t backgroundTime = 0;
    uint64_t integrateTime = 0;
    uint64_t tsIntegrateTime = 0;
    uint64_t totalTime = 0;
};

// Each member only when not 0.
class StartupTimeEvent : public ServiceEvent
{
public:
    StartupTimeEvent();
    void TransferFields(JSONWrite& writer) override;

    uint64_t gfxDone = 0;
    uint64_t assembliesDone = 0;
    uint64_t domainDone = 0;
    uint64_t firstScene = 0;
    uint64_t sceneInit = 0;
    uint64_t sceneDone = 0;
};

// Reads the "enabled" bool of the root's "performance" object.
void ReadPerformanceSection(const JsonValue& root, bool& enabled);

class PerformanceReportingManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()
    typedef double (*Clock)();

    PerformanceReportingManager(MemoryLabel label, ObjectCreationMode mode);
    ~PerformanceReportingManager() override;

    ORVEX_DECLARE_CLASS(PerformanceReportingManager, GlobalGameManager)

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsActive() const { return m_Active; }
    bool IsRemoteEnabled() const { return m_RemoteEnabled.load(); }
    bool WasStartupSent() const { return m_StartupSent; }

    enum Milestone
    {
        kGraphicsReady,
        kAssembliesLoaded,
        kDomainReady,
        kFirstSceneStarted,
        kSceneInitialised,
    };
    // What the engine lists call: the time since start-up into its field.
    void RecordMilestone(Milestone milestone);
    bool AreHooksRegistered() const { return m_HooksRegistered; }

    void OnSessionStateChanged(int32_t state);
    void Start();
    void Stop();
    void SendStartupTime();
    void OnSceneLoaded(const SceneLoadTimings& timings, const char* sceneName);

    // Seconds since start-up; null restores the engine's.
    static void SetClock(Clock clock);

private:
    static void SessionCallback(const void* self, int32_t state, uint64_t sessionId, uint64_t elapsedMs);
    static void GraphicsReady(const void* self);
    static void AssembliesLoaded(const void* self);
    static void DomainReady(const void* self);
    static void FirstSceneStarted(const void* self);
    static void SceneInitialised(const void* self, int32_t scene, void* objects, int32_t mode);
    static void SceneAwoke(const void* self, int32_t scene, void* objects, int32_t mode);
    static void SceneLoadTimingCallback(const void* self, const SceneLoadTimings& timings, const char* sceneName);
    static void OnPerformanceSection(const void* self, const CoreString& name, const JsonValue& root);
    void RegisterHooks();
    void UnregisterHooks();

    bool m_Active;
    bool m_HooksRegistered;
    bool m_Enabled;
    bool m_StartupSent;
    double m_GraphicsReady;
    double m_AssembliesLoaded;
    double m_DomainReady;
    double m_FirstSceneStarted;
    double m_SceneInitialised;
    ConfigListenerMap* m_ConfigListeners;
    bool m_ListenerRegistered;
    std::atomic<bool> m_RemoteEnabled;
};

PerformanceReportingManager* GetPerformanceReportingManager();
