// The response and progress queries of the main thread while a worker
// receives the same response (run under the thread sanitizer too).

#include <gtest/gtest.h>

#include "WebRequestSupport.h"

namespace
{
// The empty subclass only gives the tests of this group their own name; the server, Make, Drain
// and WaitUntilDone come from the shared fixture.
class WebRequestThreadTest : public WebRequestFixture
{
};

TEST_F(WebRequestThreadTest, QueriesReadTheResponseWhileTheWorkerWritesIt)
{
    testsupport::HttpRoute slow;
    slow.kind = testsupport::HttpRoute::kSlow;
    // The 3000 bytes leave in ten pieces of 300 with a 5 ms delay, so the transfer lasts some 50
    // ms and the query loop below overlaps the worker's writes.
    slow.body = std::string(3000, 'q');
    slow.pieceSize = 300;
    slow.pieceDelayMs = 5;
    slow.headers = {"X-One: 1", "X-Two: 2"};
    m_Server.SetRoute("/slow", slow);
    OrvexWebRequest* request = Make(m_Server.Url("/slow"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(buffer);
    buffer->Release();
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    float last = 0.0f;
    // The loop is bounded so that a stuck transfer cannot spin here for ever; WaitUntilDone then
    // takes over.
    for (int i = 0; i < 5000 && !request->IsDone(); ++i)
    {
        CoreString value;
        // The results are ignored, because the header may not have arrived yet; the calls matter
        // only as reads beside the worker's writes.
        request->GetResponseHeader(CoreString("X-One"), value);
        request->GetResponseHeaderNames();
        request->GetResponseCode();
        last = request->GetDownloadProgress();
        EXPECT_GE(last, 0.0f);
        EXPECT_LE(last, 1.0f);
        Drain();
    }
    WaitUntilDone(request);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(request->GetDownloadedBytes(), 3000u);
    // The route sets two headers, so two of the four names come from the server itself.
    EXPECT_EQ(request->GetResponseHeaderNames().size(), 4u);
}
} // namespace
