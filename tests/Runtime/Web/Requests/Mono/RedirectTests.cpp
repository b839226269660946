// Redirects against the loopback server: the target computed by the managed
// WebRequestUtils.RedirectTo, the method and body rules of each code, the
// limit, the schemes a server may not steer to, and the credentials that stay
// with their host.

#include <gtest/gtest.h>

#include "MonoWebRequestSupport.h"
#include "Support/LogCapture.h"

namespace
{
using testsupport::HttpRoute;

class RedirectTest : public MonoWebRequestFixture
{
protected:
    void SetUp() override
    {
        MonoWebRequestFixture::SetUp();
        HttpRoute echo;
        echo.kind = HttpRoute::kEcho;
        echo.headers = {"X-Final: yes"};
        m_Server.SetRoute("/final", echo);
    }

    OrvexWebRequest* Post(const std::string& path, const char* body)
    {
        OrvexWebRequest* request = Make(m_Server.Url(path), kWebRequestPost);
        request->SetChunkedTransfer(false);
        UploadHandlerRaw* upload = UploadHandlerRaw::Create(body, static_cast<uint32_t>(strlen(body)));
        request->SetUploadHandler(upload);
        upload->Release();
        return request;
    }

    DownloadHandlerBuffer* Buffer(OrvexWebRequest* request)
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        buffer->Release();
        return buffer;
    }
};

TEST_F(RedirectTest, ManagedRedirectResolvesRelativeAndKeepsAbsoluteLocations)
{
    EXPECT_STREQ(OrvexWebRequest::Redirect(CoreString("http://h:1/a/b?q"), CoreString("/c")).c_str(), "http://h:1/c");
    EXPECT_STREQ(OrvexWebRequest::Redirect(CoreString("http://h:1/a/b"), CoreString("c")).c_str(), "http://h:1/a/c");
    EXPECT_STREQ(OrvexWebRequest::Redirect(CoreString("http://h/a"), CoreString("https://o/x")).c_str(), "https://o/x");
    LogCapture log;
    EXPECT_STREQ(OrvexWebRequest::Redirect(CoreString("not a uri"), CoreString("/c")).c_str(), "");
    EXPECT_EQ(log.Count("OrvexWebRequest redirect failed: "), 1);
}

TEST_F(RedirectTest, EachCodeKeepsOrChangesTheMethodAndBodyAsItShould)
{
    struct Case
    {
        int code;
        const char* method;
        std::string body;
        int bodies;
    } cases[] = {
        {302, "GET", "", 1},
        {303, "GET", "", 1},
        {301, "POST", "", 1},
        {307, "POST", "payload", 2},
    };
    for (const Case& c : cases)
    {
        const std::string path = "/r" + std::to_string(c.code);
        m_Server.SetRedirect(path, c.code, "/final");
        const size_t before = m_Server.RequestCount();
        OrvexWebRequest* request = Post(path, "payload");
        DownloadHandlerBuffer* buffer = Buffer(request);
        EXPECT_EQ(Send(request), kWebErrorOK) << c.code;
        std::vector<testsupport::HttpRecordedRequest> seen = m_Server.Requests();
        ASSERT_EQ(seen.size(), before + 2) << c.code;
        EXPECT_EQ(seen[before].body, "payload");
        EXPECT_EQ(seen[before + 1].method, c.method) << c.code;
        EXPECT_EQ(seen[before + 1].body, c.body) << c.code;
        EXPECT_EQ(seen[before + 1].path, "/final");
        // The redirect's own body never reaches the handler.
        EXPECT_EQ(Body(buffer).find("redirect body"), std::string::npos) << c.code;
        EXPECT_EQ(Body(buffer).find(c.method), 0u) << c.code;
        EXPECT_EQ(request->GetResponseCode(), 200);
        CoreString value;
        EXPECT_TRUE(request->GetResponseHeader(CoreString("X-Final"), value));
        EXPECT_FALSE(request->GetResponseHeader(CoreString("Location"), value)) << "headers of the last hop only";
        EXPECT_EQ(request->GetRedirectCount(), 1);
    }
}

TEST_F(RedirectTest, A302WithoutDownloadHandlerWarnsOfTheGet)
{
    m_Server.SetRedirect("/warn", 302, "/final");
    LogCapture log;
    OrvexWebRequest* request = Post("/warn", "x");
    EXPECT_EQ(Send(request), kWebErrorOK);
    EXPECT_EQ(log.Count("expects a GET, but DownloadHandler is not set"), 1);
    EXPECT_EQ(request->GetMethod(), kWebRequestGet);
}

TEST_F(RedirectTest, AnUnlimitedRequestFollowsTenRedirects)
{
    for (int i = 0; i < 10; ++i)
        m_Server.SetRedirect("/hop" + std::to_string(i), 302, i == 9 ? "/final" : "/hop" + std::to_string(i + 1));
    OrvexWebRequest* request = Make(m_Server.Url("/hop0"));
    request->SetRedirectLimit(-5);
    EXPECT_EQ(Send(request), kWebErrorOK);
    EXPECT_EQ(request->GetRedirectCount(), 10);
    EXPECT_EQ(request->GetResponseCount(), 11);
    OrvexWebRequest* limited = Make(m_Server.Url("/hop0"));
    limited->SetRedirectLimit(3);
    EXPECT_EQ(Send(limited), kWebErrorTooManyRedirects);
}

TEST_F(RedirectTest, AServerCannotSteerANetworkRequestOntoAnotherScheme)
{
    m_Server.SetRedirect("/file", 302, "file:///etc/hostname");
    m_Server.SetRedirect("/ftp", 301, "ftp://127.0.0.1/x");
    for (const char* path : {"/file", "/ftp"})
    {
        const size_t before = m_Server.RequestCount();
        OrvexWebRequest* request = Make(m_Server.Url(path));
        DownloadHandlerBuffer* buffer = Buffer(request);
        EXPECT_EQ(Send(request), kWebErrorInvalidRedirect) << path;
        EXPECT_EQ(buffer->GetDataLength(), 0u) << path;
        EXPECT_EQ(m_Server.RequestCount(), before + 1);
    }
}

TEST_F(RedirectTest, CredentialsAreSentOnlyToTheHostAndPortTheyWereSetFor)
{
    testsupport::LoopbackHttpServer other;
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    other.SetRoute("/final", echo);
    m_Server.SetRedirect("/same", 302, "/final");
    m_Server.SetRedirect("/away", 302, other.Url("/final"));
    for (const char* path : {"/same", "/away"})
    {
        OrvexWebRequest* request = Make(m_Server.Url(path));
        request->SetRequestHeader(CoreString("Authorization"), CoreString("Bearer t"));
        request->SetRequestHeader(CoreString("Cookie"), CoreString("c=1"));
        request->SetRequestHeader(CoreString("X-Kept"), CoreString("k"));
        EXPECT_EQ(Send(request), kWebErrorOK) << path;
    }
    std::vector<testsupport::HttpRecordedRequest> mine = m_Server.Requests();
    ASSERT_EQ(mine.size(), 3u);
    const testsupport::HttpRecordedRequest same = mine[1];
    EXPECT_EQ(same.path, "/final");
    EXPECT_EQ(same.Header("Authorization"), "Bearer t");
    EXPECT_EQ(same.Header("Cookie"), "c=1");
    ASSERT_EQ(other.RequestCount(), 1u);
    const testsupport::HttpRecordedRequest away = other.Requests()[0];
    EXPECT_EQ(away.Header("Authorization"), "<none>");
    EXPECT_EQ(away.Header("Cookie"), "<none>");
    EXPECT_EQ(away.Header("X-Kept"), "k");
    EXPECT_EQ(mine[2].Header("Authorization"), "Bearer t");
}
} // namespace
