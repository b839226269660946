// The legacy download over libcurl against a loopback server: the headers it
// sends, its refusals at creation, the status test and the error texts, the
// body's growth, cancelling and the clean-up, and the header and growth rules
// as pure functions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Web/CurlSetup.h"
#include "Runtime/Web/WWWCurl.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackHttpServer.h"

namespace
{
using testsupport::HttpRoute;

// Fixture for downloads against a private server: each test gets a fresh one with a quick route,
// "/plain", and a lasting one, "/slow". A test calls Start, waits, checks the download and what
// the server recorded, then releases its reference. TearDown runs before the members are
// destroyed, so downloads still running are aborted while m_Server exists.
class WWWCurlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ClearProxyEnvironment();
        HttpRoute plain;
        plain.body = "plain body";
        m_Server.SetRoute("/plain", plain);
        HttpRoute slow;
        slow.kind = HttpRoute::kSlow;
        // 20000 bytes in pieces of 100 make 200 pieces; at 20 ms each the body lasts about 4
        // seconds, long enough to be caught halfway.
        slow.body = std::string(20000, 's');
        slow.pieceSize = 100;
        slow.pieceDelayMs = 20;
        m_Server.SetRoute("/slow", slow);
    }
    void TearDown() override
    {
        // The limit is static and outlives a test: the 4096 set by the out-of-memory test would
        // otherwise hold for the tests after it.
        WWWCurl::SetAllocationLimitForTests(SIZE_MAX);
        // A failed ASSERT leaves the test before its Release, so a download can still be running
        // here.
        WWW::AbortAllDownloads();
    }

    // The caller owns the reference returned and has to Release it. A null `post` with length 0
    // means no POST; a non-null pointer with length 0 is a POST with an empty buffer, which
    // creation refuses.
    WWWCurl* Start(const std::string& url, const char* post = nullptr, size_t postLength = 0,
                   const WWWHeaders& headers = WWWHeaders(kMemWebRequest))
    {
        return static_cast<WWWCurl*>(WWW::Create(url.c_str(), post, postLength, headers, false, Hash128(), 0));
    }
    static std::string Body(WWW* download)
    {
        // Some tests call this straight after Start, without BlockUntilDone, so they count on
        // GetData to wait for the end of the body. The size is read after it for the same reason.
        const uint8_t* data = download->GetData();
        return data != nullptr ? std::string(reinterpret_cast<const char*>(data), download->GetSize()) : "";
    }
    const testsupport::HttpRecordedRequest* LastRequest()
    {
        // The copy is kept in a member so that the pointer returned stays valid after the call;
        // the next LastRequest replaces the copy and ends that pointer's life.
        m_Requests = m_Server.Requests();
        return m_Requests.empty() ? nullptr : &m_Requests.back();
    }

    testsupport::LoopbackHttpServer m_Server;
    std::vector<testsupport::HttpRecordedRequest> m_Requests;
};

TEST_F(WWWCurlTest, OnlyURLsBeginningWithLowerCaseHttpSendTheVersionAndEverySendsTheLegacyAgent)
{
    struct Case
    {
        std::string url;
        bool reachesServer;
        bool version;
    } cases[] = {
        {m_Server.Url("/plain"), true, true},
        {"HTTP://127.0.0.1:" + std::to_string(m_Server.Port()) + "/plain", true, false},
        {"ftp://127.0.0.1:" + std::to_string(m_Server.Port()) + "/plain", false, false},
        {"htt", false, false},
    };
    for (const Case& c : cases)
    {
        // The server counts over the whole loop, so each case compares with the count just before
        // its own start.
        const size_t before = m_Server.RequestCount();
        WWW* download = Start(c.url);
        download->BlockUntilDone();
        // This reads the download's own header list, which can be checked even for the URLs that
        // send no request; what went over the wire is checked further down.
        bool listed = false;
        for (const WWWHeader& header : download->GetRequestHeaders())
            listed = listed || header.name == CoreString("X-Orvex-Version");
        EXPECT_EQ(listed, c.version) << c.url;
        EXPECT_EQ(m_Server.RequestCount(), before + (c.reachesServer ? 1 : 0)) << c.url;
        if (c.reachesServer)
        {
            const testsupport::HttpRecordedRequest* request = LastRequest();
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(request->Header("X-Orvex-Version"), c.version ? kPlayerEngineVersion : "<none>") << c.url;
            EXPECT_EQ(request->Header("User-Agent"), std::string("OrvexPlayer/") + kPlayerEngineVersion +
                                                         " (www.orvex.invalid)");
            EXPECT_EQ(request->Header("Accept-Encoding"), "identity");
            EXPECT_EQ(Body(download), "plain body");
        }
        download->Release();
    }
}

// Neither case waits before its checks: a refused download has to be finished when Create returns.
TEST_F(WWWCurlTest, RefusedPostsAreDoneAtOnceWithProgressOneAndNoThread)
{
    struct Case
    {
        const char* post;
        size_t length;
        const char* error;
    } cases[] = {
        {"", 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {nullptr, 5, "Internal error when creating request. Post data is NULL but length is larger than 0"},
    };
    for (const Case& c : cases)
    {
        const size_t running = WWW::GetActiveDownloadCount();
        WWWCurl* download = Start(m_Server.Url("/plain"), c.post, c.length);
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(WWW::GetActiveDownloadCount(), running) << "no thread started";
        EXPECT_FLOAT_EQ(download->GetProgress(), 1.0f);
        // libcurl's result codes start at 0, so -1 cannot be mistaken for the outcome of a
        // transfer.
        EXPECT_EQ(download->GetResult(), -1);
        EXPECT_STREQ(download->GetError().c_str(), c.error);
        download->Release();
    }
    EXPECT_EQ(m_Server.RequestCount(), 0u);
}

// libcurl can add "Expect: 100-continue" to a larger HTTP/1.1 POST by itself, and then holds the
// body back for a while to wait for the server's answer.
TEST_F(WWWCurlTest, APostSendsItsBodyWithTheDecimalLengthAndAnEmptyExpect)
{
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    m_Server.SetRoute("/echo", echo);
    const std::string body(1500, 'p');
    WWW* download = Start(m_Server.Url("/echo"), body.data(), body.size());
    download->BlockUntilDone();
    const testsupport::HttpRecordedRequest* request = LastRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->Header("Content-Length"), "1500");
    EXPECT_EQ(request->Header("Expect"), "<none>") << "\"Expect:\" with nothing after it stops the 100-continue";
    EXPECT_EQ(request->body, body);
    EXPECT_EQ(download->GetError(), CoreString());
    EXPECT_FLOAT_EQ(download->GetUploadProgress(), 1.0f);
    download->Release();
}

// The error is the first line's text from the code up to the line feed, so the carriage return
// stays: "HTTP/1.1 404 Not Found\r\n" gives "404 Not Found\r". "/moved" ends at a 404 too, but its
// first line says 301, which is below 400, and the error stays empty.
TEST_F(WWWCurlTest, TheFirstStatusLineDecidesTheErrorAndLibcurlsTextFillsIn)
{
    m_Server.SetRedirect("/moved", 301, "/missing");
    // A port nobody listens on: bound, then closed.
    int closedPort = 0;
    {
        testsupport::LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    struct Case
    {
        std::string url;
        std::string error;
    } cases[] = {
        {m_Server.Url("/missing"), "404 Not Found\r"},
        {m_Server.Url("/moved"), ""},
        {m_Server.Url("/plain"), ""},
    };
    for (const Case& c : cases)
    {
        WWW* download = Start(c.url);
        download->BlockUntilDone();
        EXPECT_EQ(std::string(download->GetError().c_str()), c.error) << c.url;
        download->Release();
    }
    // With no connection there is no status line to read, so the text has to come from libcurl.
    // Its wording is left open here.
    WWWCurl* refused = Start("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    refused->BlockUntilDone();
    EXPECT_EQ(refused->GetResult(), 7) << "could not connect";
    EXPECT_FALSE(refused->GetError().empty()) << "libcurl's error buffer";
    refused->Release();
    WWW* moved = Start(m_Server.Url("/moved"));
    moved->BlockUntilDone();
    const std::string headers = moved->GetResponseHeaders().c_str();
    // rfind with position 0 matches at the very start only. The stored line keeps its own CR LF
    // and gets another, so a blank line follows the status line and does not mark the end of the
    // headers.
    EXPECT_EQ(headers.rfind("HTTP/1.1 301 Status\r\n\r\n", 0), 0u) << "each line as received, then CR LF";
    EXPECT_NE(headers.find("HTTP/1.1 404 Not Found\r\n\r\n"), std::string::npos);
    moved->Release();
}

TEST_F(WWWCurlTest, CancellingASlowBodyEndsTheThreadWithItsText)
{
    WWWCurl* download = Start(m_Server.Url("/slow"));
    // The transfer may already have begun. The estimate is read first: it is infinite while no
    // byte has come, and if it is finite, the byte count read after it is above 0.
    EXPECT_TRUE(std::isinf(download->GetEstimatedTimeRemaining()) || download->GetDownloadedBytes() > 0);
    // Waits for the first bytes so that the abort falls inside the body; IsDone ends the loop if
    // the download fails before any arrive.
    while (download->GetDownloadedBytes() == 0 && !download->IsDone())
        ThreadSleep(0.002);
    download->Abort();
    download->BlockUntilDone();
    EXPECT_TRUE(download->IsThreadFinished());
    EXPECT_STREQ(download->GetError().c_str(), WWWCurl::kCancelled);
    EXPECT_LT(download->GetSizeNoWait(), 20000u);
    EXPECT_EQ(download->GetEstimatedTimeRemaining(), 0.0);
    download->Release();
}

TEST_F(WWWCurlTest, DroppingTheLastReferenceOrTheCleanUpEndsARunningDownload)
{
    const size_t before = WWW::GetActiveDownloadCount();
    WWW* dropped = Start(m_Server.Url("/slow"));
    WWW* aborted = Start(m_Server.Url("/slow"));
    EXPECT_EQ(WWW::GetActiveDownloadCount(), before + 2);
    // This is the last reference, so the object must not be touched afterwards. Release has to
    // join the running thread before it returns, or the count below would depend on timing.
    dropped->Release();
    EXPECT_EQ(WWW::GetActiveDownloadCount(), before + 1) << "the release joined its thread";
    // Aborting ends the thread but leaves the owner's reference alone, so `aborted` can still be
    // read and must still be released.
    WWW::AbortAllDownloads();
    EXPECT_EQ(WWW::GetActiveDownloadCount(), before);
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->GetReferenceCount(), 1) << "the owner's reference stays";
    aborted->Release();
    EXPECT_EQ(GetCurlUserCount(), 0) << "no thread counts as a libcurl user any more";
}

TEST_F(WWWCurlTest, AContentLengthReservesOnceAndTheOthersGrowByTheRule)
{
    const std::string million(1000000, 'm');
    HttpRoute fixed;
    fixed.body = million;
    m_Server.SetRoute("/fixed", fixed);
    HttpRoute open;
    open.kind = HttpRoute::kNoLength;
    open.body = million;
    m_Server.SetRoute("/open", open);
    // The route sends no length of its own, so the header given by hand is the one the download
    // sees: 200000000 announced, 5 bytes sent.
    HttpRoute liar;
    liar.kind = HttpRoute::kNoLength;
    liar.headers = {"Content-Length: 200000000"};
    liar.body = "short";
    m_Server.SetRoute("/liar", liar);

    WWWCurl* reserved = Start(m_Server.Url("/fixed"));
    EXPECT_EQ(Body(reserved), million);
    EXPECT_EQ(reserved->GetCapacity(), million.size()) << "one reservation of the length";
    EXPECT_EQ(reserved->GetTotalBytes(), million.size());
    reserved->Release();

    WWWCurl* grown = Start(m_Server.Url("/open"));
    EXPECT_EQ(Body(grown), million);
    EXPECT_GE(grown->GetCapacity(), million.size());
    // A buffer grows only when the bytes do not fit, so the capacity before the last growth is
    // below 1000000. The new one is then below 1500000 + n, and n is at most 1000000, which keeps
    // it under 2500000.
    EXPECT_LT(grown->GetCapacity(), million.size() * 5 / 2) << "at most 1.5 x capacity + n past the length";
    grown->Release();

    WWWCurl* claimed = Start(m_Server.Url("/liar"));
    claimed->BlockUntilDone();
    EXPECT_LT(claimed->GetCapacity(), WWWRules::kMaxReserve) << "a length past the cap reserves nothing";
    claimed->Release();
}

TEST_F(WWWCurlTest, AGrowthThatCannotBeAllocatedStopsTheTransferWithItsText)
{
    HttpRoute big;
    big.kind = HttpRoute::kNoLength;
    big.body = std::string(50000, 'b');
    m_Server.SetRoute("/big", big);
    // Set before Start so that it holds from the first allocation. The route announces no length,
    // so the buffer grows as data arrives and 50000 bytes cannot fit in 4096.
    WWWCurl::SetAllocationLimitForTests(4096);
    LogCapture log;
    WWWCurl* download = Start(m_Server.Url("/big"));
    download->BlockUntilDone();
    EXPECT_STREQ(download->GetError().c_str(), WWWCurl::kOutOfMemory);
    EXPECT_EQ(log.Count(WWWCurl::kOutOfMemory), 1);
    // 23 is libcurl's write error, reported when the write callback accepts fewer bytes than it
    // was handed.
    EXPECT_EQ(download->GetResult(), 23) << "libcurl stopped at the write";
    download->Release();
}

TEST(WWWRules, HeaderLinesGrowthProgressAndStatus)
{
    // The name must match in case, blanks around the number are skipped, and anything else beside
    // the digits refuses the line. The largest 64-bit value still parses; a number past it is
    // refused, not wrapped. Refused lines leave the length at 0.
    struct LengthCase
    {
        const char* line;
        bool parsed;
        uint64_t length;
    } lengths[] = {
        {"Content-Length: 1000\r\n", true, 1000},
        {"Content-Length:7", true, 7},
        {"Content-Length: \t42 \r\n", true, 42},
        {"content-length: 5\r\n", false, 0},
        {"Content-Length: -5\r\n", false, 0},
        {"Content-Length: 5x\r\n", false, 0},
        {"Content-Length: \r\n", false, 0},
        {"Content-Length: 99999999999999999999999\r\n", false, 0},
        {"Content-Length: 18446744073709551615", true, UINT64_MAX},
    };
    for (const LengthCase& c : lengths)
    {
        uint64_t length = 0;
        EXPECT_EQ(WWWRules::ParseContentLength(c.line, length), c.parsed) << c.line;
        EXPECT_EQ(length, c.length) << c.line;
    }

    const size_t cap = WWWRules::kMaxReserve;
    struct GrowCase
    {
        // `count` bytes are to be added after `length`; `expected` is the announced size, 0 if
        // unknown. A result of 0 means the body would be too large. For 100, 100, 10 the rule
        // gives 150 + 10 = 160; just below kMaxBody the result is held at kMaxBody as long as the
        // bytes themselves fit.
        size_t capacity, length, count;
        uint64_t expected;
        size_t grown;
    } growths[] = {
        {100, 50, 50, 0, 100},            // fits
        {100, 100, 10, 0, 160},           // 1.5 x capacity + n
        {0, 0, 10, 1000, 1000},           // the expected size
        {100, 100, 10, 105, 160},         // an expectation too small for n + capacity
        {100, 100, 10, cap + 1, 160},     // an expectation past the cap
        {size_t(WWWRules::kMaxBody) - 5, size_t(WWWRules::kMaxBody) - 5, 5, 0, size_t(WWWRules::kMaxBody)},
        {size_t(WWWRules::kMaxBody) - 5, size_t(WWWRules::kMaxBody) - 5, 6, 0, 0}, // past 2^31 - 1
    };
    for (const GrowCase& c : growths)
        EXPECT_EQ(WWWRules::GrowCapacity(c.capacity, c.length, c.count, c.expected), c.grown) << c.capacity;
    EXPECT_EQ(WWWRules::ReserveForContentLength(1000000, 0), 1000000u);
    EXPECT_EQ(WWWRules::ReserveForContentLength(cap + 1, 0), 0u);
    // The second argument is the capacity already there: a shorter length does not shrink it.
    EXPECT_EQ(WWWRules::ReserveForContentLength(10, 100), 100u);

    struct ProgressCase
    {
        // The two flags tell which progress value is known. In the 0.1 s floor case the rate is
        // 250 / 0.1 = 2500 a second, so the 750 bytes left take 0.3 s. 1200 of 1000 gives 1.2: the
        // download value is not clamped to 1.
        int64_t dltotal, dlnow, ultotal, ulnow;
        double elapsed;
        bool download, upload;
        float downloadProgress, uploadProgress;
        double remaining;
    } progresses[] = {
        {1000, 250, 0, 0, 1.0, true, true, 0.25f, 1.0f, 3.0},            // 750 left at 250 a second
        {1000, 250, 0, 0, 0.0, true, true, 0.25f, 1.0f, 0.3},            // the 0.1 s floor
        {1000, 1200, 0, 0, 1.0, true, true, 1.2f, 1.0f, 0.0},            // nothing left
        {1000, 0, 0, 0, 1.0, true, true, 0.0f, 1.0f, HUGE_VAL},          // no byte yet
        {0, 500, 200, 50, 1.0, false, true, 0.0f, 0.25f, 0.0},           // uploading
        {0, 0, 0, 0, 1.0, false, false, 0.0f, 0.0f, 0.0},                // nothing known
    };
    for (const ProgressCase& c : progresses)
    {
        const WWWRules::Progress p = WWWRules::ReadProgress(c.dltotal, c.dlnow, c.ultotal, c.ulnow, c.elapsed);
        EXPECT_EQ(p.download, c.download) << c.dltotal << " " << c.dlnow;
        EXPECT_EQ(p.upload, c.upload) << c.ultotal;
        EXPECT_FLOAT_EQ(p.downloadProgress, c.downloadProgress);
        EXPECT_FLOAT_EQ(p.uploadProgress, c.uploadProgress);
        // Expected size and remaining time are compared only when the download total is known; the
        // 0.0 in the other rows is a filler.
        if (c.download)
        {
            EXPECT_EQ(p.expected, uint64_t(c.dltotal));
            EXPECT_DOUBLE_EQ(p.remaining, c.remaining) << c.dlnow << " " << c.elapsed;
        }
    }

    struct StatusCase
    {
        // The code must be a number of at least 400 in the first line, after an upper-case "HTTP":
        // 399 gives no error, and neither does a 404 in a later line. A line without a line feed
        // is taken to its end, as in "500".
        const char* headers;
        const char* error;
    } statuses[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n", "404 Not Found\r"},
        {"HTTP/1.1 400 Bad\r\n", "400 Bad\r"},
        {"HTTP/1.1 399 Odd\r\n", ""},
        {"HTTP/1.1 500", "500"},
        {"HTTP/1.1 301 Moved\r\n\r\nHTTP/1.1 404 Not Found\r\n", ""},
        {"http/1.1 404 x\r\n", ""},
        {"HTTP/1.1 x404\r\n", ""},
        {"HTTP/1.1\r\n404 x", ""},
        {"HTTP", ""},
    };
    for (const StatusCase& c : statuses)
        EXPECT_STREQ(WWWRules::StatusError(c.headers, std::strlen(c.headers)).c_str(), c.error) << c.headers;
}
} // namespace
