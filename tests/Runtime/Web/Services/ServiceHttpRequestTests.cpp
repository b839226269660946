// The services' HTTP transport: the response parse, requests against a
// loopback collector, the file writer and the configuration download's
// entity-tag check.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Web/Services/ServiceHttpRequest.h"
#include "Runtime/Web/WWW.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::HttpRoute;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServiceHttpRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ClearProxyEnvironment();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("service-http");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        WWW::AbortAllDownloads();
        testsupport::RemoveTree(m_Folder);
    }
    // Polls as the frame does until the handler has the outcome.
    static bool Run(ServiceHttpRequest& request, const HttpResultHandler& handler)
    {
        for (int i = 0; i < 5000 && !handler.IsDone(); ++i)
        {
            request.Update();
            if (!handler.IsDone())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return handler.IsDone();
    }
    static bool Run(ConfigFetchRequest& fetch)
    {
        for (int i = 0; i < 5000 && !fetch.IsDone(); ++i)
        {
            fetch.Update();
            if (!fetch.IsDone())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return fetch.IsDone();
    }
    testsupport::LoopbackHttpServer m_Server;
    std::string m_Folder;
};
} // namespace

TEST(ServiceResponseParse, StatusOutcomeAndUpperCasedHeaders)
{
    struct Case
    {
        const char* error;
        const char* headers;
        int32_t status;
        ServiceRequestOutcome outcome;
        const char* etag; // nullptr: none
    };
    const Case cases[] = {
        {"", "HTTP/1.1 304 Not Modified\r\n\r\nETag: \"v7\"\r\n\r\n", 304, kServiceOutcomeFailure, "\"v7\""},
        {"404 Not Found\r", "", 404, kServiceOutcomeFailure, nullptr},
        {"Couldn't connect to server", "", 0, kServiceOutcomeFailure, nullptr},
        {"", "", 200, kServiceOutcomeSuccess, nullptr},
        {"", "HTTP/1.1 204 No Content\nEtag: x\n", 204, kServiceOutcomeSuccess, "x"},
        // After the first header line an "HTTP" line is no status line.
        {"", "HTTP/1.1 201 Created\nA: b\nHTTP/1.1 500 Oops\n", 201, kServiceOutcomeSuccess, nullptr},
        {"", "HTTP/1.1 205 Reset\n", 205, kServiceOutcomeFailure, nullptr},
    };
    for (const Case& c : cases)
    {
        int32_t status = -1;
        ServiceHeaderMap headers;
        EXPECT_EQ(ParseServiceResponse(CoreString(c.error), CoreString(c.headers), status, headers), c.outcome)
            << c.headers;
        EXPECT_EQ(status, c.status) << c.headers << c.error;
        ServiceHeaderMap::const_iterator etag = headers.find(CoreString("ETAG"));
        if (c.etag == nullptr)
            EXPECT_TRUE(etag == headers.end()) << c.headers;
        else if (etag == headers.end())
            ADD_FAILURE() << "no ETag in " << c.headers;
        else
            EXPECT_STREQ(etag->second.c_str(), c.etag);
    }
}

TEST_F(ServiceHttpRequestTest, PostCarriesBodyAndHeadersGetHasNone)
{
    HttpRoute answer;
    answer.body = "fine";
    answer.headers.push_back("X-Answer: yes");
    m_Server.SetRoute("/collect", answer);
    RequestStatus status;
    ServiceHttpRequest request;
    request.SetResultHandler(&status);
    request.SetUrl(CoreString(m_Server.Url("/collect").c_str()));
    request.SetRequestHeader(CoreString("event_count"), CoreString("2"));
    request.SetRequestHeader(CoreString("event_count"), CoreString("3"));
    const std::string body = "{\"events\":[]}";
    request.SetPostData(body.data(), body.size());
    ASSERT_TRUE(request.Send());
    ASSERT_TRUE(Run(request, status));
    EXPECT_FALSE(status.IsError());
    EXPECT_EQ(request.StatusCode(), 200);
    CoreString value;
    ASSERT_TRUE(request.GetResponseHeader(CoreString("x-answer"), value));
    EXPECT_STREQ(value.c_str(), "yes");
    ASSERT_TRUE(request.GetRequestHeader(CoreString("event_count"), value));
    EXPECT_STREQ(value.c_str(), "3");
    EXPECT_FALSE(request.GetRequestHeader(CoreString("EVENT_COUNT"), value)) << "request names compare exactly";

    request.SetPostData(nullptr, 0);
    ASSERT_TRUE(request.Send());
    ASSERT_TRUE(Run(request, status));
    const std::vector<testsupport::HttpRecordedRequest> seen = m_Server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].Header("event_count"), "3");
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].body, "");
}

TEST_F(ServiceHttpRequestTest, FailuresReachTheHandler)
{
    HttpRoute unavailable;
    unavailable.status = 503;
    m_Server.SetRoute("/busy", unavailable);
    struct Case
    {
        std::string url;
        bool sent;
        int32_t status;
    };
    const Case cases[] = {
        {m_Server.Url("/busy"), true, 503},
        {m_Server.Url("/missing"), true, 404},
        // No endpoint: nothing is sent, and the next poll reports the failure.
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        RequestStatus status;
        ServiceHttpRequest request;
        request.SetResultHandler(&status);
        request.SetUrl(CoreString(c.url.c_str()));
        EXPECT_EQ(request.Send(), c.sent) << c.url;
        ASSERT_TRUE(Run(request, status)) << c.url;
        EXPECT_TRUE(status.IsError()) << c.url;
        EXPECT_EQ(request.StatusCode(), c.status) << c.url;
    }
}

TEST_F(ServiceHttpRequestTest, WriterStreamsALargeBodyAndAnEmptySuccessTruncates)
{
    const std::string large(1u << 20, 'z');
    HttpRoute big;
    big.body = large;
    m_Server.SetRoute("/big", big);
    m_Server.SetRoute("/empty", HttpRoute());
    const std::string path = m_Folder + "/nested/folder/file.bin";
    for (const char* route : {"/big", "/empty"})
    {
        FileDownloadWriter writer;
        ASSERT_TRUE(writer.SetPath(CoreString(path.c_str())));
        ServiceHttpRequest request;
        request.SetResultHandler(&writer);
        request.SetUrl(CoreString(m_Server.Url(route).c_str()));
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(Run(request, writer));
        EXPECT_FALSE(writer.IsError());
        EXPECT_EQ(ReadText(path), std::string(route) == "/big" ? large : std::string()) << route;
    }
    // A folder in the file's place is refused; a writer that cannot open its
    // file fails instead of reporting done.
    FileDownloadWriter writer;
    EXPECT_FALSE(writer.SetPath(CoreString((m_Folder + "/nested").c_str())));
    EXPECT_EQ(writer.ReceiveData("abc", 3), 0u);
    writer.Done();
    EXPECT_TRUE(writer.IsError());
}

TEST_F(ServiceHttpRequestTest, ConfigFetchComparesEntityTags)
{
    HttpRoute unchanged;
    unchanged.status = 304;
    unchanged.headers.push_back("ETag: \"abc\"");
    m_Server.SetRoute("/same", unchanged);
    HttpRoute fresh;
    fresh.body = "{\"new\":1}";
    fresh.headers.push_back("ETag: \"def\"");
    m_Server.SetRoute("/fresh", fresh);
    HttpRoute untagged;
    untagged.body = "{}";
    m_Server.SetRoute("/untagged", untagged);
    struct Case
    {
        const char* route;
        const char* etag;
        bool changed;
        int32_t status;
        const char* file;
    };
    const Case cases[] = {
        {"/same", "\"abc\"", false, 304, "old"},
        {"/fresh", "\"def\"", true, 200, "{\"new\":1}"},
        {"/untagged", "", true, 200, "{}"},
    };
    const std::string path = m_Folder + "/config";
    for (const Case& c : cases)
    {
        std::ofstream(path, std::ios::binary) << "old";
        ServiceHeaderMap headers;
        headers[CoreString("If-None-Match")] = CoreString("\"abc\"");
        ConfigFetchRequest fetch(CoreString("config"), CoreString(m_Server.Url(c.route).c_str()),
                                 CoreString(path.c_str()), &headers);
        ASSERT_TRUE(fetch.Send());
        ASSERT_TRUE(Run(fetch)) << c.route;
        fetch.CheckETag();
        EXPECT_STREQ(fetch.GetETag().c_str(), c.etag) << c.route;
        EXPECT_EQ(fetch.IsChanged(), c.changed) << c.route;
        EXPECT_EQ(fetch.StatusCode(), c.status) << c.route;
        EXPECT_EQ(ReadText(path), c.file) << c.route;
        EXPECT_EQ(m_Server.Requests().back().Header("If-None-Match"), "\"abc\"");
    }
}
