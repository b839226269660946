// The web request object against the loopback server: lifecycle and
// refusals, headers, methods and bodies, libcurl's results, aborts, the
// buffer and raw handlers, and the completion order.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Web/CurlSetup.h"
#include "Support/LogCapture.h"
#include "WebRequestSupport.h"

#include <curl/curl.h>

namespace
{
using testsupport::HttpRoute;

// Sets only the body and leaves the route's other fields at their defaults; tests that need
// headers or a slow or cut-off reply change the returned copy before SetRoute.
HttpRoute Fixed(const std::string& body)
{
    HttpRoute route;
    route.body = body;
    return route;
}

class WebRequestTest : public WebRequestFixture
{
};

TEST_F(WebRequestTest, CreationBeforeStartUpIsRefusedWithTheLoggedError)
{
    // SetUp has already started the module, so it is stopped here first and started again at the
    // end, which leaves the state that TearDown expects.
    ShutdownWebRequests();
    LogCapture log;
    EXPECT_EQ(CreateWebRequest(), nullptr);
    EXPECT_EQ(log.Count("Cannot create web request without initializing the system"), 1);
    InitializeWebRequests();
}

TEST_F(WebRequestTest, DefaultsSettersAndTheirRefusalsOnceSent)
{
    m_Server.SetRoute("/a", Fixed("x"));
    OrvexWebRequest* request = Make(m_Server.Url("/a"));
    EXPECT_EQ(request->GetState(), kWebRequestModifiable);
    EXPECT_EQ(request->GetRedirectLimit(), 32);
    EXPECT_TRUE(request->GetChunkedTransfer());
    EXPECT_TRUE(request->GetUse100Continue());
    // Too high a limit is refused with an error, while a negative one is accepted and stored as
    // -1: -5 reads back as -1.
    EXPECT_EQ(request->SetRedirectLimit(129), kWebErrorRedirectLimitInvalid);
    EXPECT_EQ(request->SetRedirectLimit(-5), kWebErrorOK);
    EXPECT_EQ(request->GetRedirectLimit(), -1);
    // The custom name and the method kind move together: setting a name switches the method to
    // custom, and choosing a standard method clears the name again.
    EXPECT_EQ(request->SetCustomMethod(CoreString("PATCH")), kWebErrorOK);
    EXPECT_EQ(request->GetMethod(), kWebRequestCustom);
    EXPECT_EQ(request->SetMethod(kWebRequestGet), kWebErrorOK);
    EXPECT_TRUE(request->GetCustomMethod().empty());
    // The engine sends this header itself, so a script may not set it even while the request is
    // still modifiable.
    EXPECT_EQ(request->SetRequestHeader(CoreString("X-Orvex-Version"), CoreString("1")),
              kWebErrorCannotOverrideSystemHeaders);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    // A second Begin has its own error, unlike the setters. These checks run before the queue is
    // drained for the request, and Begin is tried once more after it is done, since a finished
    // request cannot be sent again.
    EXPECT_EQ(request->Begin(), kWebErrorAlreadySent);
    EXPECT_EQ(request->SetUrl(CoreString("http://127.0.0.1/")), kWebErrorCannotModifyRequest);
    EXPECT_EQ(request->SetMethod(kWebRequestPost), kWebErrorCannotModifyRequest);
    EXPECT_EQ(request->SetCustomMethod(CoreString("X")), kWebErrorCannotModifyRequest);
    EXPECT_EQ(request->SetRequestHeader(CoreString("A"), CoreString("b")), kWebErrorCannotModifyRequest);
    EXPECT_EQ(request->SetRedirectLimit(3), kWebErrorCannotModifyRequest);
    // Even clearing the handler with null is refused once the request has been sent.
    EXPECT_EQ(request->SetDownloadHandler(nullptr), kWebErrorCannotModifyRequest);
    EXPECT_EQ(request->SetChunkedTransfer(false), kWebErrorCannotModifyRequest);
    WaitUntilDone(request);
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_EQ(request->Begin(), kWebErrorAlreadySent);
}

TEST_F(WebRequestTest, AGetDeliversTheBodyHeadersAndTheEnginesOwnHeaders)
{
    HttpRoute route = Fixed("hello body");
    // The two cookies check that repeated headers are joined with a comma, and X-Pad checks
    // trimming: spaces before the value are dropped and those after it stay.
    route.headers = {"Set-Cookie: x=1", "Set-Cookie: y=2", "X-Pad:   a  "};
    m_Server.SetRoute("/get", route);
    OrvexWebRequest* request = Make(m_Server.Url("/get"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(buffer);
    // The request holds its own reference from SetDownloadHandler, so the creator's can go at
    // once. The buffer stays readable below because the request lives until TearDown.
    buffer->Release();
    EXPECT_EQ(Send(request), kWebErrorOK);
    EXPECT_EQ(request->GetResponseCode(), 200);
    EXPECT_EQ(Body(buffer), "hello body");
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(request->GetDownloadProgress(), 1.0f);
    EXPECT_EQ(request->GetDownloadedBytes(), 10u);
    CoreString value;
    // Asked for in lower case although the server sent "Set-Cookie": the lookup ignores case.
    ASSERT_TRUE(request->GetResponseHeader(CoreString("set-cookie"), value));
    EXPECT_STREQ(value.c_str(), "x=1,y=2");
    ASSERT_TRUE(request->GetResponseHeader(CoreString("X-Pad"), value));
    EXPECT_STREQ(value.c_str(), "a  ");
    ASSERT_EQ(m_Server.RequestCount(), 1u);
    const testsupport::HttpRecordedRequest seen = m_Server.Requests()[0];
    EXPECT_EQ(seen.Header("User-Agent"), GetWebRequestUserAgent());
    EXPECT_EQ(seen.Header("X-Orvex-Version"), kPlayerEngineVersion);
    // A GET without an upload handler has no body to describe, so no content type is sent.
    EXPECT_EQ(seen.Header("Content-Type"), "<none>");
}

TEST_F(WebRequestTest, ContentTypeComesFromTheUploadHandlerUnlessTheScriptSetOne)
{
    m_Server.SetRoute("/up", Fixed("ok"));
    struct Case
    {
        // An empty handlerType falls back to application/octet-stream, and a null scriptType means
        // that the script sets no header. When both are given, the script's value wins.
        const char* handlerType;
        const char* scriptType;
        const char* sent;
    } cases[] = {
        {"text/plain", nullptr, "text/plain"},
        {"", nullptr, "application/octet-stream"},
        {"text/plain", "application/json", "application/json"},
    };
    for (const Case& c : cases)
    {
        OrvexWebRequest* request = Make(m_Server.Url("/up"), kWebRequestPost);
        UploadHandlerRaw* upload = UploadHandlerRaw::Create("abc", 3);
        upload->SetContentType(CoreString(c.handlerType));
        request->SetUploadHandler(upload);
        upload->Release();
        if (c.scriptType != nullptr)
            request->SetRequestHeader(CoreString("Content-Type"), CoreString(c.scriptType));
        EXPECT_EQ(Send(request), kWebErrorOK);
        // The server keeps the requests of all cases, so the last entry is the one just sent.
        EXPECT_EQ(m_Server.Requests().back().Header("Content-Type"), c.sent);
        EXPECT_EQ(m_Server.Requests().back().body, "abc");
    }
}

TEST_F(WebRequestTest, MethodsSendTheirBodiesAndBadMethodsNeverConnect)
{
    m_Server.SetRoute("/m", Fixed("ok"));
    struct Case
    {
        // A null custom leaves SetCustomMethod uncalled, and a null body means no upload handler.
        // A null sentMethod marks a case that must fail before anything reaches the server, as
        // with the empty custom name and the method value 7.
        int32_t method;
        const char* custom;
        const char* body;
        WebRequestError result;
        const char* sentMethod;
        const char* sentBody;
    } cases[] = {
        {kWebRequestCustom, "", "abc", kWebErrorInvalidMethod, nullptr, nullptr},
        {7, nullptr, nullptr, kWebErrorInvalidMethod, nullptr, nullptr},
        {kWebRequestHead, nullptr, "abc", kWebErrorOK, "HEAD", ""},
        {kWebRequestPut, nullptr, "put body", kWebErrorOK, "PUT", "put body"},
        {kWebRequestCustom, "PATCH", "patch body", kWebErrorOK, "PATCH", "patch body"},
    };
    for (const Case& c : cases)
    {
        // The server is shared by all cases, so each one compares against the count from before
        // its own send.
        const size_t before = m_Server.RequestCount();
        OrvexWebRequest* request = Make(m_Server.Url("/m"), c.method);
        if (c.custom != nullptr)
            request->SetCustomMethod(CoreString(c.custom));
        if (c.body != nullptr)
        {
            UploadHandlerRaw* upload = UploadHandlerRaw::Create(c.body, static_cast<uint32_t>(strlen(c.body)));
            request->SetUploadHandler(upload);
            upload->Release();
        }
        // Send also expects Begin to return kWebErrorOK, so a bad method is reported as the
        // request's result and not by Begin.
        EXPECT_EQ(Send(request), c.result) << c.method;
        if (c.sentMethod == nullptr)
        {
            EXPECT_EQ(m_Server.RequestCount(), before) << c.method;
            EXPECT_EQ(request->GetState(), kWebRequestFailed);
            continue;
        }
        ASSERT_EQ(m_Server.RequestCount(), before + 1) << c.method;
        const testsupport::HttpRecordedRequest seen = m_Server.Requests().back();
        EXPECT_EQ(seen.method, c.sentMethod);
        EXPECT_EQ(seen.body, c.sentBody);
        // HEAD drops the body it was given, so there is no length to compare. The others send a
        // Content-Length although chunked transfer is on by default: "put body" gives 8.
        if (c.method != kWebRequestHead)
        {
            EXPECT_EQ(seen.Header("Content-Length"), std::to_string(strlen(c.body)));
        }
    }
}

TEST_F(WebRequestTest, APostWithoutABodySendsAnEmptyBodyWithItsTransferEncoding)
{
    m_Server.SetRoute("/p", Fixed("ok"));
    for (bool chunked : {false, true})
    {
        // No upload handler is set, so the empty body comes from the request itself.
        OrvexWebRequest* request = Make(m_Server.Url("/p"), kWebRequestPost);
        request->SetChunkedTransfer(chunked);
        EXPECT_EQ(Send(request), kWebErrorOK) << chunked;
        const testsupport::HttpRecordedRequest seen = m_Server.Requests().back();
        EXPECT_EQ(seen.method, "POST");
        // Use of 100-continue is on by default, yet no Expect header goes out with this empty
        // POST.
        EXPECT_EQ(seen.Header("Expect"), "<none>");
        EXPECT_EQ(seen.body, "");
        if (chunked)
        {
            EXPECT_EQ(seen.Header("Transfer-Encoding"), "chunked");
        }
        else
        {
            // Without chunking, the empty body is announced by a zero length and an explicit
            // identity encoding.
            EXPECT_EQ(seen.Header("Content-Length"), "0");
            EXPECT_EQ(seen.Header("Transfer-Encoding"), "identity");
        }
    }
}

TEST_F(WebRequestTest, LibcurlResultsMapToTheTable)
{
    // Several libcurl codes share one engine error, so the mapping cannot be reversed. Codes
    // without an error of their own, such as CURLE_PARTIAL_FILE, and values that libcurl does not
    // define, such as 9999, end as kWebErrorUnknown.
    struct Case
    {
        int32_t curl;
        WebRequestError error;
    } cases[] = {
        {CURLE_OK, kWebErrorOK}, {CURLE_UNSUPPORTED_PROTOCOL, kWebErrorUnknown},
        {CURLE_FAILED_INIT, kWebErrorSDKError}, {CURLE_URL_MALFORMAT, kWebErrorMalformattedUrl},
        {CURLE_COULDNT_RESOLVE_PROXY, kWebErrorCannotResolveProxy},
        {CURLE_COULDNT_RESOLVE_HOST, kWebErrorCannotResolveHost},
        {CURLE_COULDNT_CONNECT, kWebErrorCannotConnectToHost}, {CURLE_REMOTE_ACCESS_DENIED, kWebErrorAccessDenied},
        {CURLE_HTTP_RETURNED_ERROR, kWebErrorGenericHttpError}, {CURLE_WRITE_ERROR, kWebErrorWriteError},
        {CURLE_READ_ERROR, kWebErrorReadError}, {CURLE_OUT_OF_MEMORY, kWebErrorOutOfMemory},
        {CURLE_OPERATION_TIMEDOUT, kWebErrorTimeout}, {CURLE_HTTP_POST_ERROR, kWebErrorHttpPostError},
        {CURLE_SSL_CONNECT_ERROR, kWebErrorSslCannotConnect}, {CURLE_ABORTED_BY_CALLBACK, kWebErrorAborted},
        {CURLE_TOO_MANY_REDIRECTS, kWebErrorTooManyRedirects}, {CURLE_GOT_NOTHING, kWebErrorReceivedNoData},
        {53, kWebErrorSslNotSupported}, {54, kWebErrorSslNotSupported}, {64, kWebErrorSslNotSupported},
        {66, kWebErrorSslNotSupported}, {CURLE_SEND_ERROR, kWebErrorFailedToSendData},
        {CURLE_RECV_ERROR, kWebErrorFailedToReceiveData}, {CURLE_SSL_CERTPROBLEM, kWebErrorSslCertificateError},
        {CURLE_SSL_CIPHER, kWebErrorSslCipherNotAvailable}, {60, kWebErrorSslCACertError},
        {CURLE_BAD_CONTENT_ENCODING, kWebErrorUnrecognizedContentEncoding}, {CURLE_LOGIN_DENIED, kWebErrorLoginFailed},
        {CURLE_SSL_SHUTDOWN_FAILED, kWebErrorSslShutdownFailed}, {CURLE_PARTIAL_FILE, kWebErrorUnknown},
        {9999, kWebErrorUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapCurlCode(c.curl), c.error) << c.curl;
}

TEST_F(WebRequestTest, ARefusedConnectionAndABodyCutOffFail)
{
    HttpRoute cut = Fixed(std::string(5000, 'c'));
    cut.kind = HttpRoute::kCutOff;
    m_Server.SetRoute("/cut", cut);
    // A port the kernel gave and took back: nobody listens there.
    int closedPort;
    {
        testsupport::LoopbackHttpServer gone;
        // The port is read before the inner scope ends, because the server's destructor then
        // closes its socket.
        closedPort = gone.Port();
    }
    OrvexWebRequest* refused = Make("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    EXPECT_EQ(Send(refused), kWebErrorCannotConnectToHost);
    EXPECT_EQ(refused->GetState(), kWebRequestFailed);
    OrvexWebRequest* partial = Make(m_Server.Url("/cut"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    partial->SetDownloadHandler(buffer);
    buffer->Release();
    // The status and headers arrive and only the body is short, yet the request must fail. The
    // result agrees with the mapping of CURLE_PARTIAL_FILE in the table above.
    EXPECT_EQ(Send(partial), kWebErrorUnknown);
}

TEST_F(WebRequestTest, RedirectsWithoutLocationOrBeyondTheLimitFail)
{
    m_Server.SetRedirect("/bare", 302, "");
    m_Server.SetRedirect("/moved", 301, "/elsewhere");
    OrvexWebRequest* bare = Make(m_Server.Url("/bare"));
    EXPECT_EQ(Send(bare), kWebErrorInvalidRedirect);
    // The code of the redirect response stays readable after the failure.
    EXPECT_EQ(bare->GetResponseCode(), 302);
    OrvexWebRequest* limited = Make(m_Server.Url("/moved"));
    // A limit of 0 makes the very first redirect one too many.
    limited->SetRedirectLimit(0);
    EXPECT_EQ(Send(limited), kWebErrorTooManyRedirects);
    // One request for each of the two paths: "/elsewhere" was never asked for.
    EXPECT_EQ(m_Server.RequestCount(), 2u);
}

// A handler that takes fewer bytes than it is given.
class RefusingHandler : public DownloadHandlerBuffer
{
public:
    // libcurl takes a count other than the one it offered as a failed write and ends the transfer;
    // half of any non-zero length is always such a count.
    size_t ReceiveData(const void*, size_t length) override { return length / 2; }
};

TEST_F(WebRequestTest, HandlersThatCannotTakeTheBodyEndTheTransfer)
{
    m_Server.SetRoute("/big", Fixed(std::string(100000, 'b')));
    OrvexWebRequest* refused = Make(m_Server.Url("/big"));
    RefusingHandler* refusing = ORVEX_NEW(RefusingHandler, kMemWebRequest);
    refused->SetDownloadHandler(refusing);
    refusing->Release();
    EXPECT_EQ(Send(refused), kWebErrorWriteError);

    // The limit is static and so applies to every buffer handler; 4096 bytes are far too few for
    // the body of 100000.
    DownloadHandlerBuffer::SetAllocationLimitForTests(4096);
    OrvexWebRequest* starved = Make(m_Server.Url("/big"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    starved->SetDownloadHandler(buffer);
    buffer->Release();
    // Running out of memory is told apart from a plain refusal, though in both cases the handler
    // fails to take the bytes.
    EXPECT_EQ(Send(starved), kWebErrorOutOfMemory);
    // Lifted again, or later tests in this process would run under the small limit. EXPECT checks
    // do not leave the function, so a failure above still reaches this line.
    DownloadHandlerBuffer::SetAllocationLimitForTests(SIZE_MAX);
    EXPECT_EQ(starved->GetState(), kWebRequestFailed);
}

// A handler that already holds its content (as a bundle in the download
// cache does).
class CachedHandler : public DownloadHandlerBuffer
{
public:
    // Called before any connection is made; this result ends the request there as a success.
    WebRequestError OnRequestBegin() override { return kWebErrorOKCached; }
};

TEST_F(WebRequestTest, AHandlerThatHasItsContentSkipsTheTransferAndEndsDoneWithResult1)
{
    m_Server.SetRoute("/never", Fixed("x"));
    OrvexWebRequest* request = Make(m_Server.Url("/never"));
    CachedHandler* cached = ORVEX_NEW(CachedHandler, kMemWebRequest);
    request->SetDownloadHandler(cached);
    cached->Release();
    EXPECT_EQ(Send(request), kWebErrorOKCached);
    // The result is not kWebErrorOK, yet the state is done and not failed. With no response there
    // is neither a count nor a status code, and the handler still counts as done.
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_EQ(request->GetResponseCount(), 0);
    EXPECT_EQ(request->GetResponseCode(), 0);
    EXPECT_EQ(m_Server.RequestCount(), 0u);
    EXPECT_TRUE(cached->IsDone());
}

TEST(DownloadHandlerBufferTest, ProgressFollowsTheContentLengthOrTheDoublingCapacity)
{
    DownloadHandlerBuffer* known = DownloadHandlerBuffer::Create();
    // With an announced length, progress is received over announced: 250 of 1000 gives 0.25.
    known->ReceiveContentLength(1000);
    std::string bytes(250, 'k');
    EXPECT_EQ(known->ReceiveData(bytes.data(), bytes.size()), 250u);
    EXPECT_FLOAT_EQ(known->GetProgress(), 0.25f);
    known->Release();

    DownloadHandlerBuffer* unknown = DownloadHandlerBuffer::Create();
    // Nothing received and no length known must give 0, not a division by an empty capacity.
    EXPECT_FLOAT_EQ(unknown->GetProgress(), 0.0f);
    std::string piece(300, 'u');
    unknown->ReceiveData(piece.data(), piece.size());
    // Without a length, progress is measured against the capacity. 300 bytes fit in 512; 600 do
    // not, so it doubles to 1024. Both give about 0.586, so progress need not rise as data
    // arrives, and only CompleteContent brings it to 1.
    EXPECT_EQ(unknown->GetCapacity(), 512u);
    EXPECT_FLOAT_EQ(unknown->GetProgress(), 300.0f / 512.0f);
    unknown->ReceiveData(piece.data(), piece.size());
    EXPECT_EQ(unknown->GetCapacity(), 1024u);
    EXPECT_FLOAT_EQ(unknown->GetProgress(), 600.0f / 1024.0f);
    unknown->CompleteContent();
    EXPECT_FLOAT_EQ(unknown->GetProgress(), 1.0f);
    unknown->Release();

    // A server's claim is not taken up front beyond the cap.
    DownloadHandlerBuffer* bogus = DownloadHandlerBuffer::Create();
    // The largest unsigned 32-bit value, close to 4 GiB. The reservation stops at kMaxReserve, so
    // a false header cannot make the handler allocate that much before any data has come.
    bogus->ReceiveContentLength(4294967295u);
    EXPECT_EQ(bogus->GetCapacityBytes(), DownloadHandlerBuffer::kMaxReserve);
    bogus->Release();
}

TEST(UploadHandlerRawTest, ReadsItsCopyFromTheStartAndHasNoBodyWithoutBytes)
{
    char source[] = "0123456789";
    UploadHandlerRaw* raw = UploadHandlerRaw::Create(source, 10);
    // Changing the source after Create shows that the handler reads from its own copy: the first
    // byte read is still '0'.
    source[0] = 'X';
    char out[8];
    EXPECT_EQ(raw->ReadData(out, 1, 4), 4);
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_EQ(raw->GetRemainingBytes(), 6u);
    EXPECT_FLOAT_EQ(raw->GetProgress(), 0.4f);
    // The arguments are an element size and a count, as in a libcurl read callback, but the result
    // is in bytes: 2 * 4 asks for 8, and the 6 left are returned.
    EXPECT_EQ(raw->ReadData(out, 2, 4), 6);
    // At the end of the data a read gives 0, while a handler that never had any bytes gives -1
    // below; callers can tell "finished" from "no body".
    EXPECT_EQ(raw->ReadData(out, 1, 8), 0);
    raw->Rewind();
    EXPECT_EQ(raw->GetRemainingBytes(), 10u);
    raw->Release();
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    EXPECT_EQ(empty->GetRemainingBytes(), 0u);
    EXPECT_EQ(empty->ReadData(out, 1, 8), -1);
    // Nothing to send counts as fully sent.
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
    empty->Release();
}

// What the completion callback saw at the moment it ran. The request must be set before Begin,
// because the callback reads through it, and the struct must outlive the callback.
struct CompletionSeen
{
    int calls = 0;
    WebRequestState state = kWebRequestConstructing;
    int32_t code = 0;
    OrvexWebRequest* request = nullptr;
};

int32_t NoContinuation(Object*, void*)
{
    return 0;
}

void RecordCompletion(void* userData)
{
    CompletionSeen& seen = *static_cast<CompletionSeen*>(userData);
    ++seen.calls;
    // Copied during the call, so a test can check that the final state was already set when the
    // completion ran, not merely later.
    seen.state = seen.request->GetState();
    seen.code = seen.request->GetResponseCode();
}

TEST_F(WebRequestTest, AbortsEndWith17OrAWriteErrorAndStillCompleteTheOperation)
{
    HttpRoute slow = Fixed(std::string(4000, 's'));
    slow.kind = HttpRoute::kSlow;
    // 4000 bytes in pieces of 100 make 40 pieces, which leaves time to stop the transfer in the
    // middle.
    slow.pieceSize = 100;
    m_Server.SetRoute("/slow", slow);

    OrvexWebRequest* early = Make(m_Server.Url("/slow"));
    // Aborting before Begin does not make Begin fail: Send still expects it to succeed, and the
    // request then ends as aborted without connecting.
    early->Abort();
    EXPECT_EQ(Send(early), kWebErrorAborted);
    EXPECT_EQ(m_Server.RequestCount(), 0u);

    OrvexWebRequest* during = Make(m_Server.Url("/slow"));
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    during->SetDownloadHandler(buffer);
    buffer->Release();
    CompletionSeen seen;
    seen.request = during;
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(*during);
    operation->SetWaitingCoroutine(&NoContinuation, nullptr, &seen, &RecordCompletion);
    during->SetAsyncOperation(operation);
    ASSERT_EQ(during->Begin(), kWebErrorOK);
    // Waits for the first bytes, so that the shutdown below hits a running transfer and not one
    // still connecting.
    for (int i = 0; i < 5000 && buffer->GetReceivedBytes() == 0; ++i)
        Drain();
    // No Abort call here: shutting the module down is what ends the running request. It is started
    // again only once the request is done, ready for TearDown.
    ShutdownWebRequests();
    WaitUntilDone(during);
    InitializeWebRequests();
    // The shutdown meets the transfer at no fixed point, so either result is accepted. The
    // completion must run exactly once in both cases.
    EXPECT_TRUE(during->GetResult() == kWebErrorAborted || during->GetResult() == kWebErrorWriteError)
        << during->GetResult();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.state, kWebRequestFailed);
}

TEST_F(WebRequestTest, TheCompletionRunsOnTheMainThreadAfterTheFinalStateAndTheRequestOutlivesItsCreator)
{
    m_Server.SetRoute("/done", Fixed("final"));
    // Not made with Make, whose requests are released in TearDown: this test gives up its only
    // reference itself, right after Begin.
    OrvexWebRequest* request = CreateWebRequest();
    request->SetUrl(CoreString(m_Server.Url("/done").c_str()));
    CompletionSeen seen;
    seen.request = request;
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(*request);
    // The test reads the operation after handing it to the request, which may be gone by then, so
    // it needs a reference of its own.
    operation->Retain();
    operation->SetWaitingCoroutine(&NoContinuation, nullptr, &seen, &RecordCompletion);
    request->SetAsyncOperation(operation);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    request->Release();
    // Sleeps without draining the queue, unlike the loops elsewhere. Draining here could run the
    // completion and spoil the check that it has not been called yet.
    for (int i = 0; i < 5000 && !operation->IsDone(); ++i)
        ThreadSleep(0.002);
    // Done, but the completion waits for the main thread's queue.
    EXPECT_EQ(seen.calls, 0);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    for (int i = 0; i < 5000 && seen.calls == 0; ++i)
        Drain();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.state, kWebRequestDone);
    // The callback read this through the request, which must therefore still exist although its
    // creator let go long before.
    EXPECT_EQ(seen.code, 200);
    operation->Release();
    // Drains until the last references are dropped; a count that stays above 0 means that
    // something still holds the request.
    for (int i = 0; i < 5000 && GetLiveWebRequestCount() > 0; ++i)
        Drain();
    EXPECT_EQ(GetLiveWebRequestCount(), 0);
}
} // namespace
