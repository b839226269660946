#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/AdvertisingIdentifierRequests.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
double g_Now = 0.0;

double FakeNow()
{
    return g_Now;
}

class RecordingListener : public AdvertisingIdentifierListener
{
public:
    void OnAdvertisingIdentifier(const char* identifier, bool trackingEnabled, const char* error) override
    {
        answers.push_back(std::string(identifier) + "|" + (trackingEnabled ? "on" : "off") + "|" + error);
    }
    std::vector<std::string> answers;
};

MonoObject* CallStatic(const char* method)
{
    MonoMethod* found =
        MonoTestSupport::FindMethod(MonoTestSupport::GameImage(), "OrvexGame", "AdvertisingProbe", method, 0);
    return found != nullptr ? g_MonoFunctions.mono_runtime_invoke(found, nullptr, nullptr, nullptr) : nullptr;
}

std::string LastManagedAnswer()
{
    return MonoTestSupport::Text(CallStatic("LastAnswer"));
}
} // namespace

class AdvertisingIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 0.0;
        SetAdvertisingTimeSource(FakeNow);
        InstallScriptingRuntimeHooks();
        CreateAdvertisingIdentifierRequests();
        ASSERT_NE(GetAdvertisingIdentifierRequests(), nullptr);
    }
    void TearDown() override
    {
        DestroyAdvertisingIdentifierRequests();
        SetScriptingRuntimeHooks(nullptr);
        SetAdvertisingTimeSource(nullptr);
    }
    AdvertisingIdentifierRequests& Requests() { return *GetAdvertisingIdentifierRequests(); }
};

TEST_F(AdvertisingIdentifierTest, WithoutIdentifierDataEverythingWaits)
{
    RecordingListener listener;
    EXPECT_FALSE(Requests().AddListener(&listener));
    EXPECT_EQ(Requests().GetStatus(), 1);
    MonoObject* callback = CallStatic("MakeCallback");
    ASSERT_NE(callback, nullptr);
    EXPECT_FALSE(Requests().AddRequest(callback));
    EXPECT_EQ(Requests().GetRequestCount(), 1u);
    EXPECT_EQ(Requests().GetListenerCount(), 1u);
    EXPECT_TRUE(listener.answers.empty());
}

struct AgeCase
{
    float stampedAt;
    double now;
    bool answered;
};

class AdvertisingIdentifierAgeTest : public AdvertisingIdentifierTest, public testing::WithParamInterface<AgeCase>
{
};

TEST_P(AdvertisingIdentifierAgeTest, DataOlderThan120SecondsIsStale)
{
    const AgeCase& age = GetParam();
    Requests().SetIdentifierData("id-7", true, "", age.stampedAt);
    g_Now = age.now;
    RecordingListener listener;
    EXPECT_EQ(Requests().AddListener(&listener), age.answered);
    EXPECT_EQ(Requests().IsValid(), age.answered);
    if (age.answered)
    {
        EXPECT_EQ(listener.answers, std::vector<std::string>{"id-7|on|"});
        EXPECT_EQ(Requests().GetListenerCount(), 0u);
    }
    else
    {
        EXPECT_TRUE(listener.answers.empty());
        EXPECT_EQ(Requests().GetListenerCount(), 1u);
        EXPECT_EQ(Requests().GetStatus(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ages, AdvertisingIdentifierAgeTest,
                         testing::Values(AgeCase{0.0f, 0.0, true}, AgeCase{10.0f, 130.0, true},
                                         AgeCase{10.0f, 130.5, false}, AgeCase{0.0f, 121.0, false},
                                         AgeCase{50.0f, 1000.0, false}));

TEST_F(AdvertisingIdentifierTest, ValidDataAnswersTheManagedDelegateAndEmptiesTheQueue)
{
    Requests().SetIdentifierData("abc", false, "no tracking", 5.0f);
    g_Now = 20.0;
    MonoObject* callback = CallStatic("MakeCallback");
    ASSERT_NE(callback, nullptr);
    EXPECT_TRUE(Requests().AddRequest(callback));
    EXPECT_EQ(Requests().GetRequestCount(), 0u);
    EXPECT_EQ(LastManagedAnswer(), "abc|False|no tracking");
}

TEST_F(AdvertisingIdentifierTest, StaleRequestStaysQueuedAndIsAnsweredWithTheNextValidOne)
{
    Requests().SetIdentifierData("old", true, "", 0.0f);
    g_Now = 200.0;
    MonoObject* callback = CallStatic("MakeCallback");
    ASSERT_NE(callback, nullptr);
    EXPECT_FALSE(Requests().AddRequest(callback));
    EXPECT_EQ(Requests().GetRequestCount(), 1u);

    Requests().SetIdentifierData("fresh", true, "", 199.0f);
    // Answered now, but the earlier wait keeps the status and the result false.
    EXPECT_FALSE(Requests().AddRequest(callback));
    EXPECT_EQ(Requests().GetRequestCount(), 0u);
    EXPECT_EQ(LastManagedAnswer(), "fresh|True|");
}

TEST_F(AdvertisingIdentifierTest, ARequestWaitingMoreThan120SecondsIsDroppedByTheNextOne)
{
    MonoObject* callback = CallStatic("MakeCallback");
    ASSERT_NE(callback, nullptr);
    const struct
    {
        double now;
        uint32_t waiting;
    } steps[] = {{0.0, 1}, {60.0, 2}, {120.0, 3}, {120.5, 3}, {181.0, 3}};
    for (const auto& step : steps)
    {
        g_Now = step.now;
        EXPECT_FALSE(Requests().AddRequest(callback));
        EXPECT_EQ(Requests().GetRequestCount(), step.waiting) << step.now;
    }
    // The ones left are still answered once the data comes.
    Requests().SetIdentifierData("late", false, "", 181.0f);
    Requests().AddRequest(callback);
    EXPECT_EQ(Requests().GetRequestCount(), 0u);
    EXPECT_EQ(LastManagedAnswer(), "late|False|");
}
