// The remote configuration's listener map and the "connect" section reader:
// sections reach their listeners in order, a listener may leave during the
// dispatch, and the reader takes only members of the expected kinds within
// their limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Web/Analytics/ConfigListenerMap.h"

namespace
{
ConnectConfig ReadConnect(const char* text)
{
    ConnectConfig config;
    JSONRead reader(text, 0);
    EXPECT_FALSE(reader.HasParseError()) << text;
    ReadConnectSection(reader.GetRoot(), config);
    return config;
}

std::vector<uint32_t> List(const dynamic_array<uint32_t>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}

struct Calls
{
    std::vector<std::string> seen;
    ConfigListenerMap* map = nullptr;
};

void First(const void* user, const CoreString& name, const JsonValue&)
{
    static_cast<Calls*>(const_cast<void*>(user))->seen.push_back(std::string("first:") + name.c_str());
}

void Second(const void* user, const CoreString& name, const JsonValue&)
{
    static_cast<Calls*>(const_cast<void*>(user))->seen.push_back(std::string("second:") + name.c_str());
}

// Leaves the list of its section (and takes "first" off "prefs") while the
// dispatch runs.
void Leaving(const void* user, const CoreString& name, const JsonValue&)
{
    Calls* calls = static_cast<Calls*>(const_cast<void*>(user));
    calls->seen.push_back(std::string("leaving:") + name.c_str());
    calls->map->Unregister(name, &Leaving, user);
    calls->map->Unregister(CoreString("prefs"), &First, user);
}

TEST(ConnectConfigReader, DefaultsHoldUntilADocumentSetsAMember)
{
    ConnectConfig config;
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.protocolVersion, -1);
    EXPECT_EQ(List(config.appRunningTimeoutInSec), (std::vector<uint32_t>{60, 120, 120, 300, 600, 900}));
    EXPECT_EQ(config.session.resumeTimeoutInSec, 1800);
    EXPECT_EQ(List(config.session.dispatchRetryInSec), (std::vector<uint32_t>{1, 2, 30, 60, 120, 300}));
    EXPECT_EQ(config.session.grouping.maxNumInQueue, 300u);
    EXPECT_EQ(config.session.grouping.maxNumInGroup, 30u);
    EXPECT_EQ(config.session.grouping.archivedSessionExpiryTimeInSec, 2592000u);
    EXPECT_EQ(config.session.grouping.maxContinuousRequestTimeoutInSec, 60u);
}

TEST(ConnectConfigReader, VectorsLoseTheirZerosAndStopAtTwentyEntries)
{
    EXPECT_EQ(List(ReadConnect(R"({"connect":{"app_running_timeout_in_sec":[0,30,0,45]}})").appRunningTimeoutInSec),
              (std::vector<uint32_t>{30, 45}));
    std::string many = "[";
    std::vector<uint32_t> first20;
    for (uint32_t i = 1; i <= 25; ++i)
    {
        many += (i > 1 ? "," : "") + std::to_string(i * 10);
        if (i <= 20)
            first20.push_back(i * 10);
    }
    many += "]";
    std::string text = R"({"connect":{"session":{"dispatch_retry_in_sec":)" + many + "}}}";
    EXPECT_EQ(List(ReadConnect(text.c_str()).session.dispatchRetryInSec), first20);
    // All zeros, empty, or of another kind: the list stays.
    for (const char* kept : {R"({"connect":{"app_running_timeout_in_sec":[0,0]}})",
                             R"({"connect":{"app_running_timeout_in_sec":[]}})",
                             R"({"connect":{"app_running_timeout_in_sec":"30"}})",
                             R"({"connect":{"app_running_timeout_in_sec":["30",-4,1.5]}})"})
    {
        SCOPED_TRACE(kept);
        EXPECT_EQ(List(ReadConnect(kept).appRunningTimeoutInSec),
                  (std::vector<uint32_t>{60, 120, 120, 300, 600, 900}));
    }
}

TEST(ConnectConfigReader, MembersOfTheWrongKindOrShapeChangeNothing)
{
    const struct
    {
        const char* text;
        bool enabled;
        int32_t protocol;
        int32_t resume;
        uint32_t perGroup;
        const char* endpoint;
    } cases[] = {
        {R"({"connect":{"enabled":false,"protocol_version":3,"events_end_point":"http://127.0.0.1:1/e"}})", false, 3,
         1800, 30, "http://127.0.0.1:1/e"},
        {R"({"connect":{"session":{"resume_timeout_in_sec":0}}})", true, -1, 1800, 30, ""},
        {R"({"connect":{"session":{"resume_timeout_in_sec":60,"grouping":{"max_num_in_group":5}}}})", true, -1, 60, 5,
         ""},
        {R"({"connect":{"enabled":"no","protocol_version":"3","events_end_point":7}})", true, -1, 1800, 30, ""},
        {R"({"connect":{"session":[1,2],"protocol_version":4.5}})", true, -1, 1800, 30, ""},
        {R"({"connect":{"session":{"grouping":{"max_num_in_group":-1}}}})", true, -1, 1800, 30, ""},
        {R"({"connect":[{"enabled":false}]})", true, -1, 1800, 30, ""},
        {R"([{"connect":{"enabled":false}}])", true, -1, 1800, 30, ""},
        {R"({"connect":{"protocol_version":4294967296}})", true, -1, 1800, 30, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ConnectConfig config = ReadConnect(c.text);
        EXPECT_EQ(config.enabled, c.enabled);
        EXPECT_EQ(config.protocolVersion, c.protocol);
        EXPECT_EQ(config.session.resumeTimeoutInSec, c.resume);
        EXPECT_EQ(config.session.grouping.maxNumInGroup, c.perGroup);
        EXPECT_STREQ(config.eventsEndPoint.c_str(), c.endpoint);
    }
}

TEST(ConfigListenerMapDispatch, SectionsReachTheirListenersInNameThenRegistrationOrder)
{
    ConfigListenerMap* map = ORVEX_NEW(ConfigListenerMap, kMemCloudService);
    Calls calls;
    calls.map = map;
    map->Register(CoreString("prefs"), &Second, &calls);
    map->Register(CoreString("prefs"), &First, &calls);
    map->Register(CoreString("connect"), &First, &calls);
    map->Register(CoreString("absent"), &First, &calls);
    const char text[] = R"({"prefs":{},"connect":{},"other":1})";
    EXPECT_TRUE(map->Dispatch(text, sizeof(text) - 1));
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"first:connect", "second:prefs", "first:prefs"}));
    calls.seen.clear();
    EXPECT_FALSE(map->Dispatch("{\"connect\":", 11));
    EXPECT_TRUE(map->Dispatch("[1]", 3));
    EXPECT_TRUE(calls.seen.empty());
    map->Release();
}

TEST(ConfigListenerMapDispatch, AListenerThatUnregistersDuringTheDispatchDoesNotBreakIt)
{
    ConfigListenerMap* map = ORVEX_NEW(ConfigListenerMap, kMemCloudService);
    Calls calls;
    calls.map = map;
    map->Register(CoreString("connect"), &Leaving, &calls);
    map->Register(CoreString("connect"), &Second, &calls);
    map->Register(CoreString("prefs"), &First, &calls);
    const char text[] = R"({"connect":{},"prefs":{}})";
    map->Dispatch(text, sizeof(text) - 1);
    // The copy taken before the dispatch still calls everyone once.
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"leaving:connect", "second:connect", "first:prefs"}));
    EXPECT_EQ(map->GetListenerCount(CoreString("connect")), 1u);
    EXPECT_EQ(map->GetListenerCount(CoreString("prefs")), 0u);
    calls.seen.clear();
    map->Dispatch(text, sizeof(text) - 1);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"second:connect"}));
    map->Release();
}

TEST(ConfigListenerMapDispatch, TheConnectListenerKeepsWhatItReadForTheMainThread)
{
    ConfigListenerMap* map = ORVEX_NEW(ConfigListenerMap, kMemCloudService);
    ConnectConfigListener listener;
    listener.Register(*map);
    listener.Register(*map);
    EXPECT_EQ(map->GetListenerCount(CoreString("connect")), 1u);
    const char text[] = R"({"connect":{"protocol_version":3,"app_running_timeout_in_sec":[15]}})";
    map->Dispatch(text, sizeof(text) - 1);
    ConnectConfig config = listener.GetConfig();
    EXPECT_EQ(config.protocolVersion, 3);
    EXPECT_EQ(List(config.appRunningTimeoutInSec), (std::vector<uint32_t>{15}));
    listener.Unregister(*map);
    EXPECT_FALSE(listener.IsRegistered());
    EXPECT_EQ(map->GetListenerCount(CoreString("connect")), 0u);
    map->Release();
}
} // namespace
