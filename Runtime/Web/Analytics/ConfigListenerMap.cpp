/*
 * Parses a remote configuration document and hands its sections to registered listeners, then
 * merges the "connect" section into a stored ConnectConfig. Dispatch parses the text,
 * DispatchDocument picks the lists whose section is present, and OnSection reads that section over
 * the values held so far. The small readers at the top share one rule: a missing member or one of
 * the wrong kind leaves the target as it was, so defaults and earlier values survive a partial
 * document. The map and the listener each have their own lock, and neither lock is held while a
 * section is being parsed into values.
 */
#include "Runtime/Web/Analytics/ConfigListenerMap.h"

#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Json/JSONRead.h"

namespace
{
// Null stands for both "not an object" and "no such member", so callers need a single test. The
// kind is checked first because a member lookup is valid on objects only.
const JsonValue* FindMember(const JsonValue& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    JsonValue::ConstMemberIterator it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

void ReadBool(const JsonValue& object, const char* name, bool& value)
{
    const JsonValue* member = FindMember(object, name);
    if (member != nullptr && member->IsBool())
        value = member->GetBool();
}

// An empty JSON string counts as present and replaces the old value.
void ReadString(const JsonValue& object, const char* name, CoreString& value)
{
    const JsonValue* member = FindMember(object, name);
    if (member != nullptr && member->IsString())
        value.assign(member->GetString(), member->GetStringLength());
}

void ReadInt(const JsonValue& object, const char* name, int32_t& value)
{
    const JsonValue* member = FindMember(object, name);
    if (member != nullptr && member->IsInt())
        value = member->GetInt();
}

// A negative number fails IsUint and so changes nothing, but 0 is accepted here; callers that
// treat 0 as unset must filter it themselves.
void ReadUnsigned(const JsonValue& object, const char* name, uint32_t& value)
{
    const JsonValue* member = FindMember(object, name);
    if (member != nullptr && member->IsUint())
        value = member->GetUint();
}

// The non-zero whole numbers of the first entries, when there is one;
// entries of another kind count as zeros.
void ReadVector(const JsonValue& object, const char* name, dynamic_array<uint32_t>& value)
{
    // The cut comes before the filter: of 25 entries only the first 20 are looked at, and if one
    // of those is 0, 19 are kept and entry 21 does not move up. [0, 60, "x", 120] gives 60, 120.
    const JsonValue* member = FindMember(object, name);
    if (member == nullptr || !member->IsArray())
        return;
    dynamic_array<uint32_t> entries(kMemCloudService);
    uint32_t count = member->Size() < kConnectConfigMaxVectorEntries ? member->Size() : kConnectConfigMaxVectorEntries;
    for (uint32_t i = 0; i < count; ++i)
    {
        const JsonValue& entry = (*member)[i];
        if (entry.IsUint() && entry.GetUint() != 0)
            entries.push_back(entry.GetUint());
    }
    // A list with nothing usable, such as [] or [0, 0], keeps the previous values, so a document
    // cannot empty a list.
    if (!entries.empty())
        value = entries;
}

void ReadGrouping(const JsonValue& object, GroupingConfig& grouping)
{
    ReadUnsigned(object, "max_num_in_queue", grouping.maxNumInQueue);
    ReadUnsigned(object, "max_num_in_group", grouping.maxNumInGroup);
    ReadUnsigned(object, "min_wait_num_in_group", grouping.minWaitNumInGroup);
    ReadUnsigned(object, "max_timeout_in_sec", grouping.maxTimeoutInSec);
    ReadUnsigned(object, "archived_session_expiry_time_in_sec", grouping.archivedSessionExpiryTimeInSec);
    ReadUnsigned(object, "max_continuous_request", grouping.maxContinuousRequest);
    ReadUnsigned(object, "max_continuous_request_timeout_in_sec", grouping.maxContinuousRequestTimeoutInSec);
}

void ReadSession(const JsonValue& object, SessionConfig& session)
{
    // The local starts at 0, so a missing member, a wrong kind and an explicit 0 all end the same
    // way: the timeout keeps its value, 1800 unless an earlier document changed it.
    int32_t resume = 0;
    ReadInt(object, "resume_timeout_in_sec", resume);
    if (resume != 0)
        session.resumeTimeoutInSec = resume;
    ReadVector(object, "dispatch_retry_in_sec", session.dispatchRetryInSec);
    const JsonValue* grouping = FindMember(object, "grouping");
    if (grouping != nullptr && grouping->IsObject())
        ReadGrouping(*grouping, session.grouping);
}

// Replaces the contents rather than appending, whatever the list held before.
void AssignList(dynamic_array<uint32_t>& list, std::initializer_list<uint32_t> values)
{
    list.clear();
    for (uint32_t value : values)
        list.push_back(value);
}
} // namespace

ConfigListenerMap::ConfigListenerMap() : m_RefCount(1)
{
}

ConfigListenerMap::~ConfigListenerMap() = default;

void ConfigListenerMap::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The decrement and the test are one atomic step, which lets only one caller reach
    // the delete. No member may be touched afterwards.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        ConfigListenerMap* self = this;
        ORVEX_DELETE(self, kMemCloudService);
    }
}

void ConfigListenerMap::Register(const CoreString& section, ConfigListener listener, const void* userData)
{
    // The index operator creates the section's list on first use. Unregister leaves an emptied
    // list in the map, which is why DispatchDocument also tests the count.
    Mutex::AutoLock lock(m_Lock);
    m_Lists[section].Register(nullptr, listener, userData);
}

void ConfigListenerMap::Unregister(const CoreString& section, ConfigListener listener, const void* userData)
{
    Mutex::AutoLock lock(m_Lock);
    std::map<CoreString, ConfigListenerList>::iterator found = m_Lists.find(section);
    if (found != m_Lists.end())
        found->second.Unregister(listener, userData);
}

uint32_t ConfigListenerMap::GetListenerCount(const CoreString& section) const
{
    Mutex::AutoLock lock(m_Lock);
    // Uses find rather than the index operator, so asking about an unknown section gives 0 without
    // adding an entry.
    std::map<CoreString, ConfigListenerList>::const_iterator found = m_Lists.find(section);
    return found != m_Lists.end() ? found->second.GetCount() : 0u;
}

bool ConfigListenerMap::Dispatch(const char* text, size_t length)
{
    // The text comes with a length while the reader takes a C string, so the copy supplies the
    // terminator. It is declared before the reader and therefore outlives it and the document
    // being dispatched.
    CoreString copy(text, length, kMemCloudService);
    JSONRead reader(copy.c_str(), 0, kMemCloudService);
    if (reader.HasParseError())
        return false;
    DispatchDocument(reader.GetRoot());
    return true;
}

void ConfigListenerMap::DispatchDocument(const JsonValue& root)
{
    if (!root.IsObject())
        return;
    // Only matching lists are copied, and the lock ends with the inner block, before any listener
    // runs. Holding it during Invoke would block a listener that calls Register or Unregister.
    // Such a change counts from the next document, as this pass works on the copies.
    std::vector<std::pair<CoreString, ConfigListenerList>> lists;
    {
        Mutex::AutoLock lock(m_Lock);
        for (const std::pair<const CoreString, ConfigListenerList>& entry : m_Lists)
            if (entry.second.GetCount() != 0 && root.HasMember(entry.first.c_str()))
                lists.push_back(entry);
    }
    for (std::pair<CoreString, ConfigListenerList>& entry : lists)
        entry.second.Invoke(entry.first, root);
}

SessionConfig::SessionConfig() : dispatchRetryInSec(kMemCloudService)
{
    AssignList(dispatchRetryInSec, {1, 2, 30, 60, 120, 300});
}

ConnectConfig::ConnectConfig() : appRunningTimeoutInSec(kMemCloudService)
{
    AssignList(appRunningTimeoutInSec, {60, 120, 120, 300, 600, 900});
}

// Merges into config instead of resetting it: {"connect": {"enabled": false}} changes that flag
// and nothing else. configUrl is not read from the document; it comes from SetEndpoints or
// SetConfigUrl.
void ReadConnectSection(const JsonValue& root, ConnectConfig& config)
{
    const JsonValue* connect = FindMember(root, ConnectConfigListener::kSectionName);
    if (connect == nullptr || !connect->IsObject())
        return;
    ReadBool(*connect, "enabled", config.enabled);
    ReadString(*connect, "events_end_point", config.eventsEndPoint);
    ReadString(*connect, "events_new_end_point", config.eventsNewEndPoint);
    ReadInt(*connect, "protocol_version", config.protocolVersion);
    ReadVector(*connect, "app_running_timeout_in_sec", config.appRunningTimeoutInSec);
    const JsonValue* session = FindMember(*connect, "session");
    if (session != nullptr && session->IsObject())
        ReadSession(*session, config.session);
}

void ConnectConfigListener::Register(ConfigListenerMap& map)
{
    if (m_Registered)
        return;
    // The map stores this object's address, so the listener must stay in place until Unregister,
    // which has to pass the same function and pointer to find the entry.
    map.Register(CoreString(kSectionName), &ConnectConfigListener::OnSection, this);
    m_Registered = true;
}

void ConnectConfigListener::Unregister(ConfigListenerMap& map)
{
    if (!m_Registered)
        return;
    map.Unregister(CoreString(kSectionName), &ConnectConfigListener::OnSection, this);
    m_Registered = false;
}

ConnectConfig ConnectConfigListener::GetConfig() const
{
    Mutex::AutoLock lock(m_Lock);
    return m_Config;
}

void ConnectConfigListener::SetEndpoints(const CoreString& eventsUrl, const CoreString& linesUrl,
                                         const CoreString& configUrl)
{
    // One lock covers the three addresses, so GetConfig cannot return a mix of old and new ones.
    Mutex::AutoLock lock(m_Lock);
    m_Config.eventsEndPoint = eventsUrl;
    m_Config.eventsNewEndPoint = linesUrl;
    m_Config.configUrl = configUrl;
}

void ConnectConfigListener::SetConfigUrl(const CoreString& configUrl)
{
    Mutex::AutoLock lock(m_Lock);
    m_Config.configUrl = configUrl;
}

void ConnectConfigListener::OnSection(const void* self, const CoreString&, const JsonValue& root)
{
    const ConnectConfigListener* listener = static_cast<const ConnectConfigListener*>(self);
    // Starting from the current values is what keeps members the document lacks. GetConfig
    // releases the lock before returning, so the parsing runs unlocked and the lock is taken again
    // just to store the result.
    ConnectConfig config = listener->GetConfig();
    ReadConnectSection(root, config);
    Mutex::AutoLock lock(listener->m_Lock);
    const_cast<ConnectConfigListener*>(listener)->m_Config = config;
}
