#pragma once

// The remote configuration: one JSON document whose top-level members are
// sections ("connect", "prefs", "analytics", ...). Each interested part
// registers a listener under its section name; Dispatch parses a document
// and calls, section by section in name order, the listeners of every
// section the document's root object has, in registration order.
//
// The "connect" section belongs to the analytics session: ConnectConfig holds
// its values with their defaults, ReadConnectSection takes the members a
// document has (a member of another JSON kind than expected changes nothing,
// vectors are cut at kConnectConfigMaxVectorEntries and lose their zeros),
// and ConnectConfigListener keeps the values behind a lock for the main
// thread.
//
// Threading: registration on the main thread; Dispatch on whichever thread
// delivers the text (the container's worker). Dispatch works on a copy of the
// listener lists taken under the map's lock, so a listener may unregister
// itself (or another) while the dispatch runs.

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Json/JsonAllocator.h"

typedef CallbackArray<const CoreString&, const JsonValue&> ConfigListenerList;
typedef ConfigListenerList::FunctionWithUserData ConfigListener;

class ConfigListenerMap
{
public:
    // Made with a reference count of 1.
    ConfigListenerMap();
    ConfigListenerMap(const ConfigListenerMap&) = delete;
    ConfigListenerMap& operator=(const ConfigListenerMap&) = delete;

    void AddRef() { m_RefCount.fetch_add(1); }
    // The last one destroys the map with its lists.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(); }

    void Register(const CoreString& section, ConfigListener listener, const void* userData);
    void Unregister(const CoreString& section, ConfigListener listener, const void* userData);
    uint32_t GetListenerCount(const CoreString& section) const;

    // False when the text does not parse; a root that is no object calls
    // nobody but still counts as parsed.
    bool Dispatch(const char* text, size_t length);
    // The same over a parsed document.
    void DispatchDocument(const JsonValue& root);

    // Through Release only.
    ~ConfigListenerMap();

private:
    mutable Mutex m_Lock;
    std::map<CoreString, ConfigListenerList> m_Lists;
    std::atomic<int32_t> m_RefCount;
};

inline constexpr uint32_t kConnectConfigMaxVectorEntries = 20;

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
};

struct SessionConfig
{
    SessionConfig();
    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<uint32_t> dispatchRetryInSec;
    GroupingConfig grouping;
};

struct ConnectConfig
{
    ConnectConfig();
    bool enabled = true;
    CoreString eventsEndPoint;
    CoreString eventsNewEndPoint;
    CoreString configUrl;
    int32_t protocolVersion = -1;
    dynamic_array<uint32_t> appRunningTimeoutInSec;
    SessionConfig session;
};

// Takes the "connect" member of an object root, when it is an object.
void ReadConnectSection(const JsonValue& root, ConnectConfig& config);

// The session's "connect" listener: the values it last read.
class ConnectConfigListener
{
public:
    static constexpr char kSectionName[] = "connect";

    // Once per registered flag.
    void Register(ConfigListenerMap& map);
    void Unregister(ConfigListenerMap& map);
    bool IsRegistered() const { return m_Registered; }

    // A copy taken under the lock.
    ConnectConfig GetConfig() const;
    // The defaults' endpoints (the game's own addresses; none by default).
    void SetEndpoints(const CoreString& eventsUrl, const CoreString& linesUrl, const CoreString& configUrl);
    void SetConfigUrl(const CoreString& configUrl);

    // What the map calls.
    static void OnSection(const void* self, const CoreString& name, const JsonValue& root);

private:
    mutable Mutex m_Lock;
    ConnectConfig m_Config;
    bool m_Registered = false;
};
