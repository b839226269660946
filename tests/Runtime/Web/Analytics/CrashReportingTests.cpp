// Crash reports: the fold of repeated exceptions with its counters, the key
// cut at 255 bytes of message and 4096 of stack trace, only exceptions
// reporting, the 101st distinct report deactivating with one flush, the
// golden member order, valid JSON from hostile texts, UTF-8-safe cuts, the
// fold running on the main thread for a worker's exception, and the POST
// against the loopback collector.

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Web/Services/CrashReporting.h"
#include "Support/LogCapture.h"
#include "../Requests/WebRequestSupport.h"

namespace
{
struct Sent
{
    std::string url;
    std::string json;
    std::thread::id thread;
};
std::vector<Sent> s_Sent;
bool s_SendOk = true;
std::vector<std::pair<void (*)(void*), void*>> s_Posted;

bool FakeSender(const CoreString& url, const CoreString& json)
{
    s_Sent.push_back({url.c_str(), json.c_str(), std::this_thread::get_id()});
    return s_SendOk;
}

void FakePoster(void (*function)(void*), void* userData)
{
    s_Posted.emplace_back(function, userData);
}

// The main thread's drain of what was posted.
void RunPosted()
{
    std::vector<std::pair<void (*)(void*), void*>> posted;
    posted.swap(s_Posted);
    for (auto& entry : posted)
        entry.first(entry.second);
}

CrashReportContext Context()
{
    CrashReportContext context;
    context.projectId.assign("proj");
    context.sessionId = 42;
    context.version.assign("1.2");
    context.buildGuid.assign("0123456789abcdef0123456789abcdef");
    context.os.assign("Linux");
    context.cpu.assign("Test CPU");
    context.gfx.assign("Test GPU");
    return context;
}

std::string Member(const std::string& json, const char* name)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(name))
        return "<invalid>";
    const rapidjson::Value& value = document[name];
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    return std::to_string(value.GetUint64());
}

class CrashReportingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Sent.clear();
        s_Posted.clear();
        s_SendOk = true;
    }
    CrashReportUploader* Make(bool registerCallbacks = false)
    {
        m_Uploader.reset(new CrashReportUploader(CoreString("http://127.0.0.1:9/crash"), Context(), registerCallbacks,
                                                 &FakeSender, &FakePoster));
        return m_Uploader.get();
    }
    void Log(const std::string& message, const std::string& stack = "at Main()", LogType type = kLogTypeException)
    {
        m_Uploader->OnLogMessage(message.c_str(), stack.c_str(), type);
    }
    std::unique_ptr<CrashReportUploader> m_Uploader;
};

TEST_F(CrashReportingTest, RepeatsFoldIntoOneReportPostedAtOnceAndAtTheFlush)
{
    Make();
    for (int i = 0; i < 3; ++i)
        Log("NullReferenceException: boom");
    // Nothing is posted on the logging call itself; one drain was posted.
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_EQ(s_Posted.size(), 1u);
    RunPosted();
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0].url, "http://127.0.0.1:9/crash/proj");
    EXPECT_EQ(Member(s_Sent[0].json, "counter"), "1");
    EXPECT_EQ(m_Uploader->Flush(), 1u);
    ASSERT_EQ(s_Sent.size(), 2u);
    EXPECT_EQ(Member(s_Sent[1].json, "counter"), "2");
    // After the flush a repeat starts a new report, posted at once.
    Log("NullReferenceException: boom");
    RunPosted();
    ASSERT_EQ(s_Sent.size(), 3u);
    EXPECT_EQ(Member(s_Sent[2].json, "counter"), "1");
    EXPECT_EQ(m_Uploader->Flush(), 0u);
}

TEST_F(CrashReportingTest, TheKeyIgnoresBytesBeyondItsLimitsAndOnlyExceptionsReport)
{
    Make();
    std::string message(255, 'm');
    std::string stack(4096, 's');
    Log(message + "first", stack + "one");
    Log(message + "second", stack + "two");
    for (LogType type : {kLogTypeError, kLogTypeAssert, kLogTypeWarning, kLogTypeLog})
        Log("other", "at X()", type);
    RunPosted();
    EXPECT_EQ(m_Uploader->GetReportCount(), 1u);
    ASSERT_EQ(s_Sent.size(), 1u);
    // The message is sent cut; the stack trace keeps its bytes up to its own limit.
    EXPECT_EQ(Member(s_Sent[0].json, "message"), message);
    EXPECT_EQ(Member(s_Sent[0].json, "stack_trace"), stack + "one");
    EXPECT_EQ(m_Uploader->Flush(), 1u);
}

TEST_F(CrashReportingTest, The101stDistinctReportDeactivatesAfterOneFlush)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    uint32_t logListeners = callbacks.logMessageReceived.GetCount();
    uint32_t quitListeners = callbacks.playerQuitting.GetCount();
    Make(true);
    EXPECT_EQ(callbacks.logMessageReceived.GetCount(), logListeners + 1);
    Log("repeated");
    Log("repeated");
    for (int i = 0; i < 100; ++i)
        Log("distinct " + std::to_string(i));
    RunPosted();
    EXPECT_FALSE(m_Uploader->IsActive());
    // 101 first posts, then the flush of the one repeat.
    ASSERT_EQ(s_Sent.size(), 102u);
    EXPECT_EQ(Member(s_Sent.back().json, "message"), "repeated");
    EXPECT_EQ(Member(s_Sent.back().json, "counter"), "1");
    EXPECT_EQ(m_Uploader->GetReportCount(), 0u);
    // The engine lists no longer hold the uploader.
    EXPECT_EQ(callbacks.logMessageReceived.GetCount(), logListeners);
    EXPECT_EQ(callbacks.playerQuitting.GetCount(), quitListeners);
    Log("after");
    RunPosted();
    EXPECT_EQ(s_Sent.size(), 102u);
}

TEST_F(CrashReportingTest, TheBodyFollowsTheGoldenMemberOrder)
{
    CrashReport report;
    report.context = Context();
    report.message.assign("Exception: \"quoted\"\n");
    report.stackTrace.assign("at A()\tat B()");
    report.counter = 3;
    EXPECT_STREQ(report.ToJson().c_str(),
                 R"j({"project_id":"proj","session_id":42,"message":"Exception: \"quoted\"\n",)j"
                 R"j("stack_trace":"at A()\tat B()","version":"1.2","build_guid":"0123456789abcdef0123456789abcdef",)j"
                 R"j("os":"Linux","cpu":"Test CPU","gfx":"Test GPU","counter":3})j");
}

TEST_F(CrashReportingTest, HostileTextsGiveValidJsonAndCutsKeepWholeCharacters)
{
    Make();
    const std::string cases[] = {
        std::string("ctl\x01\x1f\x7f", 6),
        "quote\" back\\slash",
        "bad \xff\xfe lead",
        "lone \x80 continuation",
        "overlong \xc0\xaf",
        "surrogate \xed\xa0\x80",
        "short \xe2\x82",
        std::string(254, 'a') + "\xc3\xa9" + "tail",  // the limit splits the two-byte character
        std::string(253, 'a') + "\xe2\x82\xac" + "x", // ... and a three-byte one
    };
    for (const std::string& message : cases)
        Log(message, "at " + message);
    RunPosted();
    ASSERT_EQ(s_Sent.size(), std::size(cases));
    for (size_t i = 0; i < s_Sent.size(); ++i)
    {
        std::string text = Member(s_Sent[i].json, "message");
        EXPECT_NE(text, "<invalid>") << s_Sent[i].json;
        EXPECT_LE(text.size(), kCrashReportMessageLimit);
    }
    EXPECT_EQ(Member(s_Sent[7].json, "message"), std::string(254, 'a'));
    EXPECT_EQ(Member(s_Sent[8].json, "message"), std::string(253, 'a'));
    EXPECT_EQ(Member(s_Sent[2].json, "message"), "bad \xef\xbf\xbd\xef\xbf\xbd lead");
}

TEST_F(CrashReportingTest, AWorkersExceptionIsPostedFromTheMainThread)
{
    Make();
    std::thread worker([this] { Log("from a worker"); });
    worker.join();
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_EQ(m_Uploader->GetPendingCount(), 1u);
    RunPosted();
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0].thread, std::this_thread::get_id());
}

TEST_F(CrashReportingTest, TheScriptSwitchAndTheLogListReachTheUploader)
{
    Make(true);
    m_Uploader->SetCaptureExceptions(false);
    GetGlobalCallbacks().logMessageReceived.Invoke("off", "at X()", kLogTypeException, true);
    m_Uploader->SetCaptureExceptions(true);
    GetGlobalCallbacks().logMessageReceived.Invoke("on", "at X()", kLogTypeException, true);
    GetGlobalCallbacks().logMessageReceived.Invoke("on", "at X()", kLogTypeException, true);
    RunPosted();
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(Member(s_Sent[0].json, "message"), "on");
    // Quitting flushes the repeat.
    GetGlobalCallbacks().playerQuitting.Invoke();
    ASSERT_EQ(s_Sent.size(), 2u);
    EXPECT_EQ(Member(s_Sent[1].json, "counter"), "1");
}

class CrashReportPostTest : public WebRequestFixture
{
};

TEST_F(CrashReportPostTest, AReportIsPostedAsJsonToTheCollector)
{
    testsupport::HttpRoute ok;
    ok.body = "ok";
    m_Server.SetRoute("/crash/proj", ok);
    {
        CrashReportUploader uploader(CoreString(m_Server.Url("/crash").c_str()), Context(), false, nullptr,
                                     &FakePoster);
        uploader.OnLogMessage("Exception: once", "at Main()", kLogTypeException);
        RunPosted();
        for (int i = 0; i < 5000 && m_Server.RequestCount() == 0; ++i)
            Drain();
    }
    for (int i = 0; i < 5000 && GetLiveWebRequestCount() > 0; ++i)
        Drain();
    std::vector<testsupport::HttpRecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine.substr(0, 17), "POST /crash/proj ");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(Member(requests[0].body, "message"), "Exception: once");
    EXPECT_EQ(Member(requests[0].body, "counter"), "1");
    // An empty event URL sends nothing, nor does a post after the runtime
    // shut down.
    EXPECT_FALSE(PostJsonReport(CoreString(), CoreString("{}")));
    ShutdownWebRequests();
    {
        LogCapture log;
        EXPECT_FALSE(PostJsonReport(CoreString(m_Server.Url("/crash/proj").c_str()), CoreString("{}")));
        EXPECT_TRUE(log.Logs().empty());
    }
    InitializeWebRequests();
}
} // namespace
