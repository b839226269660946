// Custom events and the analytics handler: parameter totals and their JSON,
// every limit of the "analytics" section with the hourly window on a fake
// clock, the scene-load event past the limits, the enabled-source count, the
// user attributes and transactions, and the section reader's shapes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Web/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/Analytics/AnalyticsHandler.h"
#include "Runtime/Web/Analytics/AnalyticsSession.h"

namespace
{
// The handler takes its clock as a plain function pointer, which cannot carry state, so the fake
// time lives at namespace scope where the tests can move it.
uint64_t s_Now = 0;
uint64_t FakeClock()
{
    return s_Now;
}

// Keeps the JSON of every event the handler sends.
class SendingSession : public AnalyticsSession
{
public:
    // Stands in for the real send: it stamps time 1 to keep the texts predictable and reports
    // success. Events the handler refuses do not get this far, so the length of the list is the
    // number of accepted sends.
    bool SendEvent(ServiceEvent& event, bool) override
    {
        event.SetTimeStamp(1);
        CoreString out;
        event.ToJson(out, 0, nullptr);
        sent.push_back(out.c_str());
        return true;
    }
    std::vector<std::string> sent;
};

// The handler holds a pointer to the session. TearDown releases it before the fixture's members
// are destroyed, so the session is still there when the handler goes.
class AnalyticsHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All tests share the clock variable and some move it, so it is reset here. The value lies
        // well past zero, at ten full windows.
        s_Now = 10 * kCustomEventWindowMs;
        m_Handler = ORVEX_NEW(AnalyticsHandler, kMemCloudService, &m_Session);
        m_Handler->SetClock(&FakeClock);
    }
    void TearDown() override { m_Handler->Release(); }

    int32_t SendNamed(const char* name) { return m_Handler->SendCustomEventName(CoreString(name)); }
    // Settings reach the handler through the session's config listeners, not through a direct
    // call. A failed assertion here leaves this helper only; the calling test goes on.
    void Dispatch(const char* text) { ASSERT_TRUE(m_Session.GetConfigListeners().Dispatch(text, strlen(text))); }

    SendingSession m_Session;
    AnalyticsHandler* m_Handler = nullptr;
};

TEST(CustomEventParams, TotalsCountKeyAndValueBytesAndJsonKeepsInsertionOrder)
{
    CustomEvent event(CoreString("shop"));
    EXPECT_TRUE(event.AddString(CoreString("k"), CoreString("abc")));
    // One byte for the key "k" and three for "abc".
    EXPECT_EQ(event.GetTotalBytes(), 4u);
    EXPECT_TRUE(event.AddInt32(CoreString("zz"), -3));
    // The key "zz" adds 2 bytes and the 32-bit value 4, so 4 becomes 10. The value counts by its
    // binary size, not by the length of its printed text.
    EXPECT_EQ(event.GetTotalBytes(), 10u);
    // A key already present changes nothing.
    EXPECT_FALSE(event.AddBool(CoreString("k"), true));
    EXPECT_EQ(event.GetTotalBytes(), 10u);
    // This value does not fit a signed 32-bit integer, so the JSON below also shows that it is
    // printed as unsigned.
    EXPECT_TRUE(event.AddUInt32(CoreString("b"), 4000000000u));
    EXPECT_TRUE(event.AddInt64(CoreString("a"), -5000000000ll));
    EXPECT_TRUE(event.AddDouble(CoreString("d"), 0.25));
    EXPECT_TRUE(event.AddBool(CoreString("on"), true));
    // Seven adds were made, but the refused duplicate does not count.
    EXPECT_EQ(event.GetParameterCount(), 6u);
    // Key plus value for the four later parameters: 1+4 for "b", 1+8 for "a", 1+8 for "d" and 2+1
    // for "on", for a total of 36.
    EXPECT_EQ(event.GetTotalBytes(), 10u + 5 + 9 + 9 + 3);
    event.SetTimeStamp(2);
    CoreString out;
    event.ToJson(out, 0, nullptr);
    EXPECT_STREQ(out.c_str(), R"({"type":"custom","ts":2,"name":"shop","custom_params":{"k":"abc","zz":-3,)"
                              R"("b":4000000000,"a":-5000000000,"d":0.25,"on":true}})");
}

TEST_F(AnalyticsHandlerTest, NameCountAndByteLimitsRefuseWithTheirCodes)
{
    // The name limit is inclusive: 100 characters pass and 101 do not.
    EXPECT_EQ(SendNamed(std::string(100, 'n').c_str()), kAnalyticsResultOk);
    EXPECT_EQ(SendNamed(std::string(101, 'n').c_str()), kAnalyticsResultSizeLimitReached);

    CustomEvent event(CoreString("items"));
    // Ten one-byte keys with one-byte values make only 20 bytes, far below the byte limit, so the
    // refusal after the eleventh add can come only from the item count.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(event.AddBool(CoreString(std::to_string(i).c_str()), true));
    EXPECT_EQ(m_Handler->SendCustomEvent(event), kAnalyticsResultOk);
    // The eleventh add succeeds; the send refuses.
    EXPECT_TRUE(event.AddBool(CoreString("10"), true));
    EXPECT_EQ(m_Handler->SendCustomEvent(event), kAnalyticsResultTooManyItems);

    CustomEvent big(CoreString("big"));
    // One key byte and 499 value bytes land exactly on the limit of 500, which is still accepted.
    // The bool added afterwards brings 2 more, and 502 is refused.
    big.AddString(CoreString("t"), CoreString(std::string(499, 'x').c_str()));
    EXPECT_EQ(m_Handler->SendCustomEvent(big), kAnalyticsResultOk); // 500 bytes
    big.AddBool(CoreString("u"), true);
    EXPECT_EQ(m_Handler->SendCustomEvent(big), kAnalyticsResultSizeLimitReached);
    // The three accepted sends are the 100-character name, the ten items and the 500 bytes;
    // refused events leave nothing behind.
    EXPECT_EQ(m_Session.sent.size(), 3u);
}

TEST_F(AnalyticsHandlerTest, TheHourlyWindowRefusesThe101stAndReopensAfterAnHour)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SendNamed("e"), kAnalyticsResultOk) << i;
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultTooManyRequests);
    // The refused send is not counted, so the count stays at the limit.
    EXPECT_EQ(m_Session.GetValues().custom_event_count, 100u);
    // The scene-load event is past every limit.
    m_Handler->OnSceneActivated(CoreString("Level"), 2, 5);
    EXPECT_EQ(m_Session.sent.back(), R"({"type":"custom","ts":1,"name":"orvex.sceneLoad","custom_params":)"
                                     R"({"level_name":"Level","level_num":2,"total_levels":5}})");
    // The window began with the first event, and the clock has not moved since. One millisecond
    // short of the full length still refuses; exactly the full length opens a new window.
    s_Now += kCustomEventWindowMs - 1;
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultTooManyRequests);
    s_Now += 1;
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultOk);
    // The new window starts at the time of the event that opened it, and that event is its first
    // count.
    EXPECT_EQ(m_Session.GetValues().custom_event_time, s_Now);
    EXPECT_EQ(m_Session.GetValues().custom_event_count, 1u);
    // A clock that went back before the window start opens a new one.
    s_Now -= 5;
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultOk);
    // The count was only 1, so acceptance alone would prove nothing; the moved start time shows
    // that a new window was opened.
    EXPECT_EQ(m_Session.GetValues().custom_event_time, s_Now);
}

TEST_F(AnalyticsHandlerTest, ALimitOfZeroAcceptsTheFirstEventOfEachWindow)
{
    // The event that opens a window is accepted without being held against the limit, so zero
    // means one event per window rather than none.
    Dispatch(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":0}}}})");
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultOk);
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultTooManyRequests);
    s_Now += kCustomEventWindowMs;
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultOk);
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultTooManyRequests);
}

TEST_F(AnalyticsHandlerTest, SceneLoadNeedsANameABuildIndexAndAnEnabledHandler)
{
    // Each call breaks one condition: an empty name, a negative build index, then a disabled
    // handler with otherwise valid arguments. Nothing is returned, so the empty list of sent
    // events is the evidence.
    m_Handler->OnSceneActivated(CoreString(), 0, 1);
    m_Handler->OnSceneActivated(CoreString("Loose"), -1, 1);
    m_Handler->SetEnabled(false);
    m_Handler->OnSceneActivated(CoreString("Level"), 0, 1);
    EXPECT_TRUE(m_Session.sent.empty());
}

TEST_F(AnalyticsHandlerTest, TheEnabledFlagCountsOneSourceAndDisabledSendsRefuseWith2)
{
    // The session's device statistics and the handler.
    EXPECT_EQ(m_Session.GetEnabledEventSources(), 2u);
    m_Handler->SetEnabled(false);
    // Disabling twice must take off one source, not two: the count follows changes of the flag,
    // not calls.
    m_Handler->SetEnabled(false);
    EXPECT_EQ(m_Session.GetEnabledEventSources(), 1u);
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultAnalyticsDisabled);
    EXPECT_EQ(m_Handler->SetUserId(CoreString("u")), kAnalyticsResultAnalyticsDisabled);
    // One call undoes both disables, since the flag is not a counter.
    m_Handler->SetEnabled(true);
    EXPECT_EQ(m_Session.GetEnabledEventSources(), 2u);
    // The section's switch refuses as well, with the handler's flag on.
    Dispatch(R"({"analytics":{"enabled":false}})");
    // The handler's own flag is on again here, so being enabled takes both that flag and the
    // section's switch.
    EXPECT_FALSE(m_Handler->IsEnabled());
    EXPECT_EQ(SendNamed("e"), kAnalyticsResultAnalyticsDisabled);
    EXPECT_EQ(m_Handler->SetUserGender(0), kAnalyticsResultAnalyticsDisabled);
    // Product, price and currency are valid, so the code returned can only come from the disabled
    // state.
    EXPECT_EQ(m_Handler->Transaction(CoreString("p"), 1.0, CoreString("EUR"), CoreString(), CoreString(), false),
              kAnalyticsResultAnalyticsDisabled);
    EXPECT_TRUE(m_Session.sent.empty());
}

TEST_F(AnalyticsHandlerTest, UserAttributesAndTransactions)
{
    struct Case
    {
        int32_t gender;
        // 0 gives "M" and 1 gives "F"; other numbers, negative ones included, give "U" and are
        // still accepted.
        const char* sex;
    } cases[] = {{0, "M"}, {1, "F"}, {7, "U"}, {-1, "U"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_Handler->SetUserGender(c.gender), kAnalyticsResultOk);
        EXPECT_EQ(m_Session.sent.back(), std::string(R"({"type":"userInfo","ts":1,"sex":")") + c.sex + "\"}");
    }
    EXPECT_EQ(m_Handler->SetUserId(CoreString("player")), kAnalyticsResultOk);
    // The gender set before is not repeated: a setter sends a fresh event that holds its own
    // attribute only.
    EXPECT_EQ(m_Session.sent.back(), R"({"type":"userInfo","ts":1,"custom_userid":"player"})");
    EXPECT_EQ(m_Handler->SetUserBirthYear(1990), kAnalyticsResultOk);
    EXPECT_EQ(m_Session.sent.back(), R"({"type":"userInfo","ts":1,"birth_year":1990})");
    // Remembered so that the two refused transactions, one without a currency and one without a
    // product, can be shown to send nothing.
    size_t sent = m_Session.sent.size();
    EXPECT_EQ(m_Handler->Transaction(CoreString("gem"), 2.5, CoreString(), CoreString(), CoreString(), false),
              kAnalyticsResultInvalidData);
    EXPECT_EQ(m_Handler->Transaction(CoreString(), 2.5, CoreString("EUR"), CoreString(), CoreString(), false),
              kAnalyticsResultInvalidData);
    EXPECT_EQ(m_Session.sent.size(), sent);
    EXPECT_EQ(m_Handler->Transaction(CoreString("gem"), 2.5, CoreString("EUR"), CoreString("r"), CoreString(), true),
              kAnalyticsResultOk);
    // The transaction id differs from run to run, so parts of the text are searched instead of
    // comparing the whole.
    EXPECT_NE(m_Session.sent.back().find(R"("productid":"gem","amount":2.5,"currency":"EUR")"), std::string::npos);
    EXPECT_NE(m_Session.sent.back().find(R"("iap_service":true,"receipt":{"data":"r"}})"), std::string::npos);
    // No container yet: nothing to flush.
    EXPECT_EQ(m_Handler->FlushEvents(), kAnalyticsResultNotInitialized);
}

TEST(AnalyticsSectionReader, OnlyObjectMembersOfTheExpectedKindsChangeTheLimits)
{
    struct Case
    {
        const char* text;
        bool enabled;
        // The defaults are 100, 100, 10 and 500. A value of the wrong kind leaves its default in
        // place: the number 0 for "enabled", a negative size, the string "3", or an array where an
        // object is expected. A valid member changes only its own limit, as 50 does for the hourly
        // count.
        uint32_t name, perHour, items, total;
    } cases[] = {
        {R"({"analytics":{"enabled":true,"events":{"custom_event":{"max_event_per_hour":50}}}})", true, 100, 50, 10,
         500},
        {R"({"analytics":[{"enabled":false}]})", true, 100, 100, 10, 500},
        {R"({"analytics":{"enabled":0,"events":[{"custom_event":{}}]}})", true, 100, 100, 10, 500},
        {R"({"analytics":{"events":{"custom_event":{"max_name_size":-1,"max_num_of_items":"3"}}}})", true, 100, 100,
         10, 500},
        {R"({"analytics":{"enabled":false,"events":{"custom_event":{"max_name_size":7,"max_num_of_items":2,)"
         R"("max_total_items_size":9}}}})",
         false, 7, 100, 2, 9},
        {R"([1,2])", true, 100, 100, 10, 500},
    };
    for (const Case& c : cases)
    {
        // The limits are built anew for each case because the reader writes only what it finds; a
        // reused struct would carry 7, 2 and 9 into the last case, which expects the defaults.
        CustomEventLimitValues limits;
        JSONRead reader(c.text, 0);
        ASSERT_FALSE(reader.HasParseError()) << c.text;
        ReadAnalyticsSection(reader.GetRoot(), limits);
        EXPECT_EQ(limits.enabled, c.enabled) << c.text;
        EXPECT_EQ(limits.maxNameSize, c.name) << c.text;
        EXPECT_EQ(limits.maxEventPerHour, c.perHour) << c.text;
        EXPECT_EQ(limits.maxNumOfItems, c.items) << c.text;
        EXPECT_EQ(limits.maxTotalItemsSize, c.total) << c.text;
    }
}
} // namespace
