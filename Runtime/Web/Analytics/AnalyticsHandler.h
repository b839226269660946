#pragma once

// The script side of analytics: the handler behind the managed analytics
// handler. It switches the handler's event source on and off, sends the user
// attributes, transactions and the scripts' custom events to the analytics
// session, and checks every custom event against the limits of the remote
// configuration's "analytics" section and against a per-hour count kept in
// the session's stored values (so the window survives a restart).
//
// Threading: main thread, except the "analytics" section reader, which runs
// on the thread that dispatches the configuration; the limits it writes are
// read under their lock.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class AnalyticsSession;
class ConfigListenerMap;
class CustomEvent;
struct SceneLoadTimings;

// What the script-facing sending operations return.
enum AnalyticsResult : int32_t
{
    kAnalyticsResultOk = 0,
    kAnalyticsResultNotInitialized = 1,
    kAnalyticsResultAnalyticsDisabled = 2,
    kAnalyticsResultTooManyItems = 3,
    kAnalyticsResultSizeLimitReached = 4,
    kAnalyticsResultTooManyRequests = 5,
    kAnalyticsResultInvalidData = 6,
};

inline constexpr uint64_t kCustomEventWindowMs = 3600000;

struct CustomEventLimitValues
{
    bool enabled = true;
    uint32_t maxNameSize = 100;
    uint32_t maxEventPerHour = 100;
    uint32_t maxNumOfItems = 10;
    uint32_t maxTotalItemsSize = 500;
};

// Takes the members of the root's "analytics" object that are present with
// their expected JSON kinds; anything else changes nothing.
void ReadAnalyticsSection(const JsonValue& root, CustomEventLimitValues& limits);

// The handler's copy of the "analytics" section with its listener.
class CustomEventLimits
{
public:
    static constexpr char kSectionName[] = "analytics";

    // Once per registered flag.
    void Register(ConfigListenerMap& map);
    void Unregister(ConfigListenerMap& map);
    bool IsRegistered() const { return m_Registered; }

    CustomEventLimitValues Get() const;
    void Set(const CustomEventLimitValues& values);

    static void OnSection(const void* self, const CoreString& name, const JsonValue& root);

private:
    mutable Mutex m_Lock;
    CustomEventLimitValues m_Values;
    bool m_Registered = false;
};

class AnalyticsHandler
{
public:
    typedef uint64_t (*Clock)();

    // Made with a reference count of 1 and enabled, which adds one enabled
    // event source to the session; registers the limits' listener on the
    // session's configuration map (holding a reference on it).
    explicit AnalyticsHandler(AnalyticsSession* session);
    AnalyticsHandler(const AnalyticsHandler&) = delete;
    AnalyticsHandler& operator=(const AnalyticsHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1); }
    // The last one destroys the handler.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(); }

    // The handler's flag and the limits' flag.
    virtual bool IsEnabled() const;
    void SetEnabled(bool enabled);
    bool GetEnabledFlag() const { return m_Enabled; }

    int32_t SetUserId(const CoreString& userId);
    // 0 "M", 1 "F", anything else "U".
    int32_t SetUserGender(int32_t gender);
    int32_t SetUserBirthYear(int32_t year);
    int32_t Transaction(const CoreString& productId, double amount, const CoreString& currency,
                        const CoreString& receiptData, const CoreString& receiptSignature, bool iapService);
    int32_t SendCustomEvent(CustomEvent& event);
    int32_t SendCustomEventName(const CoreString& name);
    // Asks the session's container to upload now: 0, or 1 when the session
    // has no container yet.
    int32_t FlushEvents();

    // The per-hour window over the session's stored values.
    bool CheckRateLimit(uint32_t limit);
    // "orvex.sceneLoad" of a built scene, past every limit: nothing when the
    // handler is not enabled, the name is empty or the build index negative.
    void OnSceneActivated(const CoreString& sceneName, int32_t buildIndex, uint32_t sceneCount);
    // Listens to the scene manager's load timings (until destroyed).
    void RegisterSceneListener();

    CustomEventLimits& GetLimits() { return m_Limits; }
    AnalyticsSession* GetSession() const { return m_Session; }
    // Null restores GetUnixTimeMs.
    void SetClock(Clock clock);

    // Through Release only.
    virtual ~AnalyticsHandler();

private:
    int32_t SendUserInfo(class UserInfoEvent& event);
    static void SceneLoaded(const void* self, const SceneLoadTimings& timings, const char* sceneName);

    AnalyticsSession* m_Session;
    std::atomic<int32_t> m_RefCount;
    bool m_Enabled;
    ConfigListenerMap* m_ConfigListeners;
    CustomEventLimits m_Limits;
    Clock m_Clock;
    bool m_SceneListenerRegistered;
};

// The global manager of analytics: it owns the one handler, made at the
// first started player session or when a script asks for it.
class OrvexAnalyticsManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    OrvexAnalyticsManager(MemoryLabel label, ObjectCreationMode mode);
    ~OrvexAnalyticsManager() override;

    ORVEX_DECLARE_CLASS(OrvexAnalyticsManager, GlobalGameManager)

    // Made when there is none.
    AnalyticsHandler* GetHandler();
    AnalyticsHandler* GetHandlerIfExists() const { return m_Handler; }
    void OnPlayerSessionChanged(int32_t state);

private:
    static void SessionCallback(const void* self, int32_t state, uint64_t sessionId, uint64_t elapsedMs);
    void CreateHandler();

    AnalyticsHandler* m_Handler;
    bool m_Registered;
};

OrvexAnalyticsManager* GetOrvexAnalyticsManager();
