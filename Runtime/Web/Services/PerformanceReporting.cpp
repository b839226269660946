#include "Runtime/Web/Services/PerformanceReporting.h"

#include <chrono>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/OrvexConnectSettings.h"

ORVEX_IMPLEMENT_CLASS(PerformanceReportingManager, 305)
IMPLEMENT_OBJECT_SERIALIZE(PerformanceReportingManager)

namespace
{
const std::chrono::steady_clock::time_point s_ProcessStart = std::chrono::steady_clock::now();

double EngineSecondsSinceStartup()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_ProcessStart).count();
}

PerformanceReportingManager::Clock s_Clock = &EngineSecondsSinceStartup;

void WriteWhenSet(JSONWrite& writer, uint64_t& value, const char* name)
{
    if (value != 0)
        writer.Transfer(value, name);
}

PerformanceReportingManager* Self(const void* self)
{
    return static_cast<PerformanceReportingManager*>(const_cast<void*>(self));
}

const char kPerformanceSection[] = "performance";
} // namespace

uint64_t SecondsToMicroseconds(double seconds)
{
    return seconds > 0.0 ? static_cast<uint64_t>(seconds * 1000000.0) : 0;
}

SceneLoadingTimeEvent::SceneLoadingTimeEvent() : ServiceEvent("sceneLoadingTime", 0)
{
}

void SceneLoadingTimeEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    writer.Transfer(sceneName, "scene_name");
    writer.Transfer(sceneIndex, "scene_index");
    writer.Transfer(backgroundTime, "background_time");
    writer.Transfer(integrateTime, "integrate_time");
    writer.Transfer(tsIntegrateTime, "ts_integrate_time");
    writer.Transfer(totalTime, "total_time");
}

StartupTimeEvent::StartupTimeEvent() : ServiceEvent("startupTime", kServiceEventUrgent)
{
}

void StartupTimeEvent::TransferFields(JSONWrite& writer)
{
    ServiceEvent::TransferFields(writer);
    WriteWhenSet(writer, gfxDone, "gfx_done");
    WriteWhenSet(writer, assembliesDone, "assemblies_done");
    WriteWhenSet(writer, domainDone, "domain_done");
    WriteWhenSet(writer, firstScene, "first_scene");
    WriteWhenSet(writer, sceneInit, "scene_init");
    WriteWhenSet(writer, sceneDone, "scene_done");
}

void ReadPerformanceSection(const JsonValue& root, bool& enabled)
{
    if (!root.IsObject())
        return;
    JsonValue::ConstMemberIterator section = root.FindMember(kPerformanceSection);
    if (section == root.MemberEnd() || !section->value.IsObject())
        return;
    JsonValue::ConstMemberIterator member = section->value.FindMember("enabled");
    if (member != section->value.MemberEnd() && member->value.IsBool())
        enabled = member->value.GetBool();
}

PerformanceReportingManager::PerformanceReportingManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Active(false), m_HooksRegistered(false), m_Enabled(false),
      m_StartupSent(false), m_GraphicsReady(0.0), m_AssembliesLoaded(0.0), m_DomainReady(0.0),
      m_FirstSceneStarted(0.0), m_SceneInitialised(0.0), m_ConfigListeners(nullptr), m_ListenerRegistered(false),
      m_RemoteEnabled(true)
{
    RegisterHooks();
    m_Enabled = true;
    GetAnalyticsSession()->SetEventSourceEnabled(true);
}

PerformanceReportingManager::~PerformanceReportingManager()
{
    UnregisterHooks();
    Stop();
    if (m_Enabled)
        if (AnalyticsSession* session = GetAnalyticsSessionIfExists())
            session->SetEventSourceEnabled(false);
}

template<class TransferFunction>
void PerformanceReportingManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void PerformanceReportingManager::SetClock(Clock clock)
{
    s_Clock = clock != nullptr ? clock : &EngineSecondsSinceStartup;
}

void PerformanceReportingManager::RegisterHooks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.graphicsInitialized.Register(nullptr, &GraphicsReady, this);
    // The player never raises these two lists (no editor domain reload).
    callbacks.notInvokedList20.Register(nullptr, &AssembliesLoaded, this);
    callbacks.notInvokedList23.Register(nullptr, &DomainReady, this);
    callbacks.firstSceneLoaded.Register(nullptr, &FirstSceneStarted, this);
    callbacks.sceneLoadedBeforeAwake.Register(nullptr, &SceneInitialised, this);
    callbacks.sceneLoaded.Register(nullptr, &SceneAwoke, this);
    callbacks.playerSessionStateChanged.Register(nullptr, &SessionCallback, this);
    m_HooksRegistered = true;
}

void PerformanceReportingManager::UnregisterHooks()
{
    if (!m_HooksRegistered)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.graphicsInitialized.Unregister(&GraphicsReady, this);
    callbacks.notInvokedList20.Unregister(&AssembliesLoaded, this);
    callbacks.notInvokedList23.Unregister(&DomainReady, this);
    callbacks.firstSceneLoaded.Unregister(&FirstSceneStarted, this);
    callbacks.sceneLoadedBeforeAwake.Unregister(&SceneInitialised, this);
    callbacks.sceneLoaded.Unregister(&SceneAwoke, this);
    callbacks.playerSessionStateChanged.Unregister(&SessionCallback, this);
    m_HooksRegistered = false;
}

void PerformanceReportingManager::GraphicsReady(const void* self)
{
    Self(self)->RecordMilestone(kGraphicsReady);
}

void PerformanceReportingManager::AssembliesLoaded(const void* self)
{
    Self(self)->RecordMilestone(kAssembliesLoaded);
}

void PerformanceReportingManager::DomainReady(const void* self)
{
    Self(self)->RecordMilestone(kDomainReady);
}

void PerformanceReportingManager::FirstSceneStarted(const void* self)
{
    Self(self)->RecordMilestone(kFirstSceneStarted);
}

void PerformanceReportingManager::SceneInitialised(const void* self, int32_t, void*, int32_t)
{
    Self(self)->RecordMilestone(kSceneInitialised);
}

void PerformanceReportingManager::RecordMilestone(Milestone milestone)
{
    double* fields[] = {&m_GraphicsReady, &m_AssembliesLoaded, &m_DomainReady, &m_FirstSceneStarted,
                        &m_SceneInitialised};
    *fields[milestone] = s_Clock();
}

void PerformanceReportingManager::SceneAwoke(const void* self, int32_t, void*, int32_t)
{
    Self(self)->SendStartupTime();
}

void PerformanceReportingManager::SessionCallback(const void* self, int32_t state, uint64_t, uint64_t)
{
    Self(self)->OnSessionStateChanged(state);
}

void PerformanceReportingManager::SceneLoadTimingCallback(const void* self, const SceneLoadTimings& timings,
                                                          const char* sceneName)
{
    Self(self)->OnSceneLoaded(timings, sceneName);
}

void PerformanceReportingManager::OnPerformanceSection(const void* self, const CoreString&, const JsonValue& root)
{
    PerformanceReportingManager* manager = Self(self);
    bool enabled = manager->m_RemoteEnabled.load();
    ReadPerformanceSection(root, enabled);
    manager->m_RemoteEnabled.store(enabled);
}

void PerformanceReportingManager::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    GetAnalyticsSession()->SetEventSourceEnabled(enabled);
}

void PerformanceReportingManager::OnSessionStateChanged(int32_t state)
{
    if (state == 0)
        Stop();
    else if (state == 1)
    {
        OrvexConnectSettings* settings = GetOrvexConnectSettings();
        if (settings != nullptr &&
            (settings->GetAnalyticsSettings().m_Enabled || settings->GetPerformanceReportingSettings().m_Enabled))
            Start();
    }
}

void PerformanceReportingManager::Start()
{
    if (m_Active)
        return;
    m_Active = true;
    GetSceneManager().sceneLoadTimingCallbacks.Register(nullptr, &SceneLoadTimingCallback, this);
    if (m_ConfigListeners == nullptr)
    {
        m_ConfigListeners = &GetAnalyticsSession()->GetConfigListeners();
        m_ConfigListeners->AddRef();
        if (!m_ListenerRegistered)
        {
            m_ConfigListeners->Register(CoreString(kPerformanceSection), &OnPerformanceSection, this);
            m_ListenerRegistered = true;
        }
    }
}

void PerformanceReportingManager::Stop()
{
    if (!m_Active)
        return;
    GetSceneManager().sceneLoadTimingCallbacks.Unregister(&SceneLoadTimingCallback, this);
    if (m_ConfigListeners != nullptr)
    {
        if (m_ListenerRegistered)
            m_ConfigListeners->Unregister(CoreString(kPerformanceSection), &OnPerformanceSection, this);
        m_ListenerRegistered = false;
        m_ConfigListeners->Release();
        m_ConfigListeners = nullptr;
    }
    m_Active = false;
}

void PerformanceReportingManager::SendStartupTime()
{
    if (!m_Active || m_StartupSent || !m_RemoteEnabled.load())
        return;
    m_StartupSent = true;
    StartupTimeEvent event;
    event.gfxDone = SecondsToMicroseconds(m_GraphicsReady);
    event.assembliesDone = SecondsToMicroseconds(m_AssembliesLoaded);
    event.domainDone = SecondsToMicroseconds(m_DomainReady);
    event.firstScene = SecondsToMicroseconds(m_FirstSceneStarted);
    event.sceneInit = SecondsToMicroseconds(m_SceneInitialised);
    event.sceneDone = SecondsToMicroseconds(s_Clock());
    GetAnalyticsSession()->SendEventWithVersion(event, kPerformanceEventVersion, kPerformanceEventPrefix, false);
}

void PerformanceReportingManager::OnSceneLoaded(const SceneLoadTimings& timings, const char* sceneName)
{
    if (!m_RemoteEnabled.load() || !m_Enabled || timings.buildIndex < 0)
        return;
    SceneLoadingTimeEvent event;
    event.sceneName.assign(sceneName != nullptr ? sceneName : "");
    event.sceneIndex = timings.buildIndex;
    // The scene manager measures milliseconds.
    event.backgroundTime = SecondsToMicroseconds(timings.performMs / 1000.0);
    event.integrateTime = SecondsToMicroseconds(timings.integrationMs / 1000.0);
    event.tsIntegrateTime = SecondsToMicroseconds(timings.slicesMs / 1000.0);
    event.totalTime = SecondsToMicroseconds(timings.totalMs / 1000.0);
    GetAnalyticsSession()->SendEventWithVersion(event, kPerformanceEventVersion, kPerformanceEventPrefix, false);
}

PerformanceReportingManager* GetPerformanceReportingManager()
{
    return GetManagerOfClass<PerformanceReportingManager>(kPerformanceReportingManagerSlot);
}
