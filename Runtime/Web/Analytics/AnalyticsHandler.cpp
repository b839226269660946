/*
 * Decides which analytics calls are accepted and passes those events to the AnalyticsSession. A
 * call first needs both the handler's own switch and the configured one to be on; custom events
 * must then also fit the configured limits and the hourly count. The limits arrive as a JSON
 * section through a config listener and are read and replaced under a lock. OrvexAnalyticsManager
 * creates the handler when a player session starts or when it is first asked for, and gives up its
 * reference when destroyed.
 */
#include "Runtime/Web/Analytics/AnalyticsHandler.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Runtime/Web/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"
#include "Runtime/Web/Analytics/PlayerSessionTracker.h"

ORVEX_IMPLEMENT_CLASS(OrvexAnalyticsManager, 303)
IMPLEMENT_OBJECT_SERIALIZE(OrvexAnalyticsManager)

namespace
{
const JsonValue* FindLimitsMember(const JsonValue& object, const char* name)
{
    // A value that is no object answers null just like a missing member, so callers need one test
    // for both.
    if (!object.IsObject())
        return nullptr;
    JsonValue::ConstMemberIterator it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

void ReadLimit(const JsonValue& object, const char* name, uint32_t& value)
{
    const JsonValue* member = FindLimitsMember(object, name);
    // A missing member, or one that is not an unsigned integer, keeps the value the caller already
    // had.
    if (member != nullptr && member->IsUint())
        value = member->GetUint();
}
} // namespace

void ReadAnalyticsSection(const JsonValue& root, CustomEventLimitValues& limits)
{
    const JsonValue* section = FindLimitsMember(root, CustomEventLimits::kSectionName);
    if (section == nullptr || !section->IsObject())
        return;
    // Read before the "events" object is looked for, so a section holding nothing but "enabled"
    // still takes effect.
    const JsonValue* enabled = FindLimitsMember(*section, "enabled");
    if (enabled != nullptr && enabled->IsBool())
        limits.enabled = enabled->GetBool();
    const JsonValue* events = FindLimitsMember(*section, "events");
    if (events == nullptr || !events->IsObject())
        return;
    const JsonValue* custom = FindLimitsMember(*events, "custom_event");
    if (custom == nullptr || !custom->IsObject())
        return;
    ReadLimit(*custom, "max_name_size", limits.maxNameSize);
    ReadLimit(*custom, "max_event_per_hour", limits.maxEventPerHour);
    ReadLimit(*custom, "max_num_of_items", limits.maxNumOfItems);
    ReadLimit(*custom, "max_total_items_size", limits.maxTotalItemsSize);
}

void CustomEventLimits::Register(ConfigListenerMap& map)
{
    // The flag lets Register and Unregister be called repeatedly while the map sees one
    // registration at a time.
    if (m_Registered)
        return;
    map.Register(CoreString(kSectionName), &CustomEventLimits::OnSection, this);
    m_Registered = true;
}

void CustomEventLimits::Unregister(ConfigListenerMap& map)
{
    if (!m_Registered)
        return;
    map.Unregister(CoreString(kSectionName), &CustomEventLimits::OnSection, this);
    m_Registered = false;
}

CustomEventLimitValues CustomEventLimits::Get() const
{
    // A copy made under the lock gives the caller values that belong together, even if a new
    // section arrives right after.
    Mutex::AutoLock lock(m_Lock);
    return m_Values;
}

void CustomEventLimits::Set(const CustomEventLimitValues& values)
{
    Mutex::AutoLock lock(m_Lock);
    m_Values = values;
}

void CustomEventLimits::OnSection(const void* self, const CoreString&, const JsonValue& root)
{
    CustomEventLimits* limits = static_cast<CustomEventLimits*>(const_cast<void*>(self));
    // Starting from the values in force means that members absent from the new section keep their
    // earlier setting instead of falling back to defaults. The section is read without holding the
    // lock.
    CustomEventLimitValues values = limits->Get();
    ReadAnalyticsSection(root, values);
    limits->Set(values);
}

AnalyticsHandler::AnalyticsHandler(AnalyticsSession* session)
    : m_Session(session), m_RefCount(1), m_Enabled(true), m_ConfigListeners(nullptr), m_Clock(&GetUnixTimeMs),
      m_SceneListenerRegistered(false)
{
    m_Session->SetEventSourceEnabled(true);
    m_ConfigListeners = &m_Session->GetConfigListeners();
    // The reference keeps the listener map alive until the destructor has unregistered the limits.
    m_ConfigListeners->AddRef();
    m_Limits.Register(*m_ConfigListeners);
}

AnalyticsHandler::~AnalyticsHandler()
{
    // The scene callback holds this pointer, so it must be gone before the object is.
    if (m_SceneListenerRegistered)
        GetSceneManager().sceneLoadTimingCallbacks.Unregister(&AnalyticsHandler::SceneLoaded, this);
    // Unregistering needs the map, so its reference is released afterwards.
    m_Limits.Unregister(*m_ConfigListeners);
    m_ConfigListeners->Release();
    // The source this handler added goes with it.
    if (m_Enabled)
        m_Session->SetEventSourceEnabled(false);
}

void AnalyticsHandler::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        AnalyticsHandler* self = this;
        ORVEX_DELETE(self, kMemCloudService);
    }
}

void AnalyticsHandler::SetClock(Clock clock)
{
    m_Clock = clock != nullptr ? clock : &GetUnixTimeMs;
}

bool AnalyticsHandler::IsEnabled() const
{
    return m_Enabled && m_Limits.Get().enabled;
}

void AnalyticsHandler::SetEnabled(bool enabled)
{
    // Only a real change reaches the session, so each enabling by this handler is matched by one
    // disabling, here or in the destructor.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    m_Session->SetEventSourceEnabled(enabled);
}

int32_t AnalyticsHandler::SendUserInfo(UserInfoEvent& event)
{
    if (!IsEnabled())
        return kAnalyticsResultAnalyticsDisabled;
    m_Session->SendEvent(event, false);
    return kAnalyticsResultOk;
}

int32_t AnalyticsHandler::SetUserId(const CoreString& userId)
{
    // This setter and the two below each send an event of their own with one field set; the other
    // fields are left out of the JSON.
    UserInfoEvent event;
    event.customUserId = userId;
    return SendUserInfo(event);
}

int32_t AnalyticsHandler::SetUserGender(int32_t gender)
{
    UserInfoEvent event;
    // Values other than 0 and 1, negative ones included, become "U".
    event.sex.assign(gender == 0 ? "M" : gender == 1 ? "F" : "U");
    return SendUserInfo(event);
}

int32_t AnalyticsHandler::SetUserBirthYear(int32_t year)
{
    UserInfoEvent event;
    // Year 0 counts as not set: the event is sent, but without a birth year.
    event.birthYear = static_cast<uint32_t>(year);
    return SendUserInfo(event);
}

int32_t AnalyticsHandler::Transaction(const CoreString& productId, double amount, const CoreString& currency,
                                      const CoreString& receiptData, const CoreString& receiptSignature,
                                      bool iapService)
{
    if (!IsEnabled())
        return kAnalyticsResultAnalyticsDisabled;
    if (productId.empty() || currency.empty())
        return kAnalyticsResultInvalidData;
    TransactionEvent event;
    event.productId = productId;
    event.amount = amount;
    event.currency = currency;
    event.receiptData = receiptData;
    event.receiptSignature = receiptSignature;
    event.iapService = iapService;
    m_Session->SendEvent(event, false);
    return kAnalyticsResultOk;
}

bool AnalyticsHandler::CheckRateLimit(uint32_t limit)
{
    AnalyticsValues& values = m_Session->EditValues();
    uint64_t now = m_Clock();
    // The window is fixed and starts with its first event. With a limit of 2, the second event
    // raises the count to 2 and a third is refused until the window has passed. The subtraction is
    // unsigned, so a clock set back gives a huge difference and starts a new window.
    if (now - values.custom_event_time < kCustomEventWindowMs)
    {
        // Widened to 64 bits so that adding one cannot wrap.
        if (static_cast<uint64_t>(values.custom_event_count) + 1 > limit)
            return false;
        ++values.custom_event_count;
        return true;
    }
    values.custom_event_time = now;
    values.custom_event_count = 1;
    return true;
}

int32_t AnalyticsHandler::SendCustomEvent(CustomEvent& event)
{
    // One copy serves all the checks, so a config change in between cannot mix old and new limits.
    CustomEventLimitValues limits = m_Limits.Get();
    if (!m_Enabled || !limits.enabled)
        return kAnalyticsResultAnalyticsDisabled;
    // The limits are inclusive: a name of exactly the maximum size passes.
    if (event.name.size() > limits.maxNameSize)
        return kAnalyticsResultSizeLimitReached;
    if (event.GetParameterCount() > limits.maxNumOfItems)
        return kAnalyticsResultTooManyItems;
    if (event.GetTotalBytes() > limits.maxTotalItemsSize)
        return kAnalyticsResultSizeLimitReached;
    // Comes last because it counts the event; one refused for its size or its number of items uses
    // up nothing of the hour.
    if (!CheckRateLimit(limits.maxEventPerHour))
        return kAnalyticsResultTooManyRequests;
    m_Session->SendEvent(event, false);
    return kAnalyticsResultOk;
}

int32_t AnalyticsHandler::SendCustomEventName(const CoreString& name)
{
    CustomEvent event(name);
    return SendCustomEvent(event);
}

int32_t AnalyticsHandler::FlushEvents()
{
    ServiceContainer* container = m_Session->GetContainer();
    if (container == nullptr)
        return kAnalyticsResultNotInitialized;
    // The Ok result tells that the container was kicked, not that the events were delivered.
    container->Kick();
    return kAnalyticsResultOk;
}

void AnalyticsHandler::OnSceneActivated(const CoreString& sceneName, int32_t buildIndex, uint32_t sceneCount)
{
    if (!IsEnabled() || sceneName.empty() || buildIndex < 0)
        return;
    // The braces matter: with parentheses the line would declare a function instead of an event.
    CustomEvent event{CoreString(kSceneLoadEventName)};
    event.AddString(CoreString("level_name"), sceneName);
    event.AddInt32(CoreString("level_num"), buildIndex);
    event.AddUInt32(CoreString("total_levels"), sceneCount);
    // Sent straight to the session, so scene loads neither meet the custom event limits nor use up
    // a script's hourly count.
    m_Session->SendEvent(event, false);
}

void AnalyticsHandler::RegisterSceneListener()
{
    // A second call would otherwise report each scene load twice; the destructor also relies on
    // the flag.
    if (m_SceneListenerRegistered)
        return;
    GetSceneManager().sceneLoadTimingCallbacks.Register(nullptr, &AnalyticsHandler::SceneLoaded, this);
    m_SceneListenerRegistered = true;
}

void AnalyticsHandler::SceneLoaded(const void* self, const SceneLoadTimings& timings, const char* sceneName)
{
    BuildSettings* build = GetBuildSettings();
    uint32_t sceneCount = build != nullptr ? build->GetSceneCount() : 0;
    // A null scene name becomes an empty one, which OnSceneActivated ignores.
    static_cast<AnalyticsHandler*>(const_cast<void*>(self))
        ->OnSceneActivated(CoreString(sceneName != nullptr ? sceneName : ""), timings.buildIndex, sceneCount);
}

OrvexAnalyticsManager::OrvexAnalyticsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Handler(nullptr), m_Registered(true)
{
    GetGlobalCallbacks().playerSessionStateChanged.Register(nullptr, &OrvexAnalyticsManager::SessionCallback, this);
}

OrvexAnalyticsManager::~OrvexAnalyticsManager()
{
    // Done first, so that a session change can no longer create a handler while the manager goes
    // away.
    if (m_Registered)
    {
        GetGlobalCallbacks().playerSessionStateChanged.Unregister(&OrvexAnalyticsManager::SessionCallback, this);
        m_Registered = false;
    }
    if (m_Handler != nullptr)
    {
        AnalyticsHandler* handler = m_Handler;
        m_Handler = nullptr;
        // Drops just the manager's own reference; the handler lives on while another holder has
        // one.
        handler->Release();
    }
}

template<class TransferFunction>
void OrvexAnalyticsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void OrvexAnalyticsManager::SessionCallback(const void* self, int32_t state, uint64_t, uint64_t)
{
    static_cast<OrvexAnalyticsManager*>(const_cast<void*>(self))->OnPlayerSessionChanged(state);
}

void OrvexAnalyticsManager::OnPlayerSessionChanged(int32_t state)
{
    // Later sessions keep the existing handler, with its switch and its limits.
    if (state == 1 && m_Handler == nullptr)
        CreateHandler();
}

AnalyticsHandler* OrvexAnalyticsManager::GetHandler()
{
    // A caller that comes before the first player session gets a handler too; the session callback
    // then finds it and creates no other.
    if (m_Handler == nullptr)
        CreateHandler();
    return m_Handler;
}

void OrvexAnalyticsManager::CreateHandler()
{
    AnalyticsSession* session = GetAnalyticsSession();
    m_Handler = ORVEX_NEW(AnalyticsHandler, kMemCloudService, session);
    m_Handler->RegisterSceneListener();
    // Set last, when the handler already listens for config sections and scene loads.
    session->SetAnalyticsStarted(true);
}

OrvexAnalyticsManager* GetOrvexAnalyticsManager()
{
    return GetManagerOfClass<OrvexAnalyticsManager>(kAnalyticsManagerSlot);
}
