// The web request script classes over the request runtime: the checks every
// call makes (destroyed, sent, the runtime's refusals), what the queries
// answer over real exchanges with a loopback server, the handlers' script
// objects, and the order in which the module registers its calls.

#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bindings/WebRequestBindings.h"
#include "EngineAssemblyCalls.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Support/EngineFixture.h"
#include "../Runtime/Web/Requests/WebRequestSupport.h"

namespace
{
using EngineAssemblyCalls::Call;
using EngineAssemblyCalls::CallResult;
using EngineAssemblyCalls::Text;
using EngineAssemblyCalls::Unbox;

constexpr const char* kRequestDestroyed = "NullReferenceException: OrvexWebRequest has already been destroyed";

// Record is called through a plain function pointer and cannot carry state, so the list lives in a
// static that both it and NamesRegisteredBy reach.
std::vector<std::string>& Recorded()
{
    static std::vector<std::string> names;
    return names;
}

// Has the shape of mono_add_internal_call, a name and a function pointer. The pointer is ignored,
// so a recorded call is not registered with Mono.
void Record(const char* name, const void*)
{
    Recorded().push_back(name);
}

// Runs a registration function with the table's entry swapped for Record and gives back the names
// in call order. The list is returned as a copy, so a later run, which clears the shared one, does
// not change an earlier result.
std::vector<std::string> NamesRegisteredBy(void (*registerCalls)())
{
    Recorded().clear();
    auto* const runtimeEntry = g_MonoFunctions.mono_add_internal_call;
    g_MonoFunctions.mono_add_internal_call = &Record;
    registerCalls();
    // Must be put back before returning, or later registrations in this process would only be
    // recorded and their script calls would stay unbound.
    g_MonoFunctions.mono_add_internal_call = runtimeEntry;
    return Recorded();
}

// Tests call the managed members through Invoke and step the native runtime with Drain or
// WaitUntilDone. Requests made by Get and operations returned by a send are listed, because
// TearDown has to let go of both before the request runtime stops.
class WebRequestBindingsTest : public EngineFixture, protected WebRequestRig
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        InstallScriptingRuntimeHooks();
        StartWebRequests();
        m_Request = Class("OrvexWebRequest");
        ASSERT_NE(m_Request, nullptr);
        testsupport::HttpRoute slow;
        slow.kind = testsupport::HttpRoute::kSlow;
        slow.headers = {"X-Second: 2", "A-First: 1"};
        // 4000 bytes in pieces of 100 are 40 pieces, and at 10 ms each the body takes some 400 ms.
        // That leaves a test time to act while the request is still running.
        slow.body = std::string(4000, 's');
        slow.pieceSize = 100;
        slow.pieceDelayMs = 10;
        m_Server.SetRoute("/slow", slow);
        testsupport::HttpRoute plain;
        plain.body = "plain body";
        m_Server.SetRoute("/plain", plain);
    }
    void TearDown() override
    {
        // A test may have disposed its request already. That is fine, since a second Dispose does
        // nothing.
        for (MonoObject* request : m_Objects)
            Call(m_Request, "Dispose", {}, request);
        m_Objects.clear();
        // The operations' script objects hold their requests until finalised.
        MonoClass* operation = EngineAssemblyCalls::EngineClass("OrvexEngine", "AsyncOperation");
        // Does by hand what finalising would do at a time the collector picks, so the requests are
        // let go before the runtime stops.
        for (MonoObject* sent : m_Operations)
            Call(operation, "InternalDestroy", {}, sent);
        m_Operations.clear();
        StopWebRequests();
        EngineFixture::TearDown();
    }

    static MonoClass* Class(const char* name) { return EngineAssemblyCalls::EngineClass("OrvexEngine.Networking", name); }
    static MonoString* Str(const std::string& text) { return Scripting::NewStringUTF8(text.c_str()); }

    // OrvexWebRequest.Get(url): a GET with a buffer handler.
    MonoObject* Get(const std::string& path)
    {
        // Get is static, so no object is passed. Callers give the route's path, and the server
        // turns it into a full URL.
        CallResult made = Call(m_Request, "Get", {Str(m_Server.Url(path))});
        EXPECT_EQ(made.exception, "");
        m_Objects.push_back(made.value);
        return made.value;
    }
    // Calls a member of the request class on the object and files the operation a successful send
    // returns. A refused send returns null and adds nothing to the list.
    CallResult Invoke(MonoObject* self, const char* name, std::vector<void*> arguments = {})
    {
        CallResult result = Call(m_Request, name, std::move(arguments), self);
        if (std::string(name) == "SendWebRequest" && result.value != nullptr)
            m_Operations.push_back(result.value);
        return result;
    }
    // Borrows the native request without taking a reference, so the pointer is good only while
    // something else keeps the request alive.
    OrvexWebRequest* Native(MonoObject* self)
    {
        return static_cast<OrvexWebRequest*>(Scripting::GetCachedNativePointer(self));
    }
    void SendAndWait(MonoObject* self)
    {
        // A fatal check leaves only this helper, not the test that called it, so after a refused
        // send the wait is skipped and the test carries on.
        ASSERT_EQ(Invoke(self, "SendWebRequest").exception, "");
        WaitUntilDone(Native(self), 2);
    }

    MonoClass* m_Request = nullptr;
    std::vector<MonoObject*> m_Objects;
    std::vector<MonoObject*> m_Operations;
};

TEST_F(WebRequestBindingsTest, TheModuleRegistersTheHandlerTablesThenTheRequestTableInOrder)
{
    const std::string ns = "OrvexEngine.Networking.";
    std::vector<std::string> expected;
    // The comparison covers order as well as content: a call that is added, dropped, renamed or
    // moved in the module's tables fails until this list is changed to match. The handlers' names
    // come first and the request's after them.
    for (const char* name :
         {"DownloadHandler::InternalCreateBuffer", "DownloadHandler::InternalCreateScript",
          "DownloadHandler::InternalCreateTexture", "DownloadHandler::InternalCreateAssetBundle",
          "DownloadHandler::INTERNAL_CALL_InternalCreateAssetBundle", "DownloadHandler::InternalDestroy",
          "DownloadHandler::get_isDone", "DownloadHandlerBuffer::InternalGetData",
          "DownloadHandlerBuffer::InternalGetText", "DownloadHandlerScript::InternalSetPreallocatedBuffer",
          "DownloadHandlerTexture::InternalGetTexture", "DownloadHandlerTexture::InternalGetData",
          "DownloadHandlerAssetBundle::get_assetBundle", "UploadHandler::InternalCreateRaw",
          "UploadHandler::InternalDestroy", "UploadHandlerRaw::InternalGetContentType",
          "UploadHandlerRaw::InternalSetContentType", "UploadHandlerRaw::InternalGetData",
          "UploadHandlerRaw::InternalGetProgress", "OrvexWebRequest::InternalCreate",
          "OrvexWebRequest::InternalDestroy", "OrvexWebRequest::InternalBegin", "OrvexWebRequest::InternalAbort",
          "OrvexWebRequest::InternalSetMethod", "OrvexWebRequest::InternalSetCustomMethod",
          "OrvexWebRequest::InternalGetMethod", "OrvexWebRequest::InternalGetCustomMethod",
          "OrvexWebRequest::InternalGetError", "OrvexWebRequest::get_error", "OrvexWebRequest::get_useHttpContinue",
          "OrvexWebRequest::set_useHttpContinue", "OrvexWebRequest::InternalGetUrl", "OrvexWebRequest::InternalSetUrl",
          "OrvexWebRequest::get_responseCode", "OrvexWebRequest::get_uploadProgress",
          "OrvexWebRequest::get_isModifiable", "OrvexWebRequest::get_isDone", "OrvexWebRequest::get_isError",
          "OrvexWebRequest::get_downloadProgress", "OrvexWebRequest::get_uploadedBytes",
          "OrvexWebRequest::get_downloadedBytes", "OrvexWebRequest::get_redirectLimit",
          "OrvexWebRequest::set_redirectLimit", "OrvexWebRequest::get_chunkedTransfer",
          "OrvexWebRequest::set_chunkedTransfer", "OrvexWebRequest::GetRequestHeader",
          "OrvexWebRequest::InternalSetRequestHeader", "OrvexWebRequest::GetResponseHeader",
          "OrvexWebRequest::InternalGetResponseHeaderKeys", "OrvexWebRequest::get_uploadHandler",
          "OrvexWebRequest::set_uploadHandler", "OrvexWebRequest::get_downloadHandler",
          "OrvexWebRequest::set_downloadHandler"})
        expected.push_back(ns + name);
    // Runs the module's real registration function against the recorder, so the bindings the
    // fixture already uses are not registered again.
    EXPECT_EQ(NamesRegisteredBy(&RegisterWebRequestInternalCalls), expected);
    EXPECT_EQ(NamesRegisteredBy(&RegisterWebRequestAudioInternalCalls),
              (std::vector<std::string>{ns + "DownloadHandlerAudioClip::InternalCreateAudioClip",
                                        ns + "DownloadHandlerAudioClip::InternalGetData",
                                        ns + "DownloadHandlerAudioClip::get_audioClip"}))
        << "the audio-clip table registers only under its own module";
}

TEST_F(WebRequestBindingsTest, EveryCallOnADisposedRequestRaisesButItsDestroy)
{
    MonoObject* self = Get("/plain");
    ASSERT_EQ(Invoke(self, "Dispose").exception, "");
    ASSERT_EQ(Invoke(self, "Dispose").exception, "") << "a second destroy does nothing";
    // These two are passed by address in the table below, so they have to outlive the loop that
    // makes the calls.
    int32_t limit = 3;
    bool flag = true;
    struct Case
    {
        const char* name;
        std::vector<void*> arguments;
    };
    // The arguments are ones a live request would not refuse for their value, such as a limit of 3
    // where 128 is allowed. The disposed request is then the reason for each exception.
    const std::vector<Case> cases = {
        {"SendWebRequest", {}},      {"Abort", {}},
        {"get_method", {}},          {"set_method", {Str("PUT")}},
        {"get_url", {}},             {"set_url", {Str("http://127.0.0.1/")}},
        {"get_error", {}},           {"get_isDone", {}},
        {"get_isError", {}},         {"get_isModifiable", {}},
        {"get_responseCode", {}},    {"get_uploadProgress", {}},
        {"get_downloadProgress", {}}, {"get_uploadedBytes", {}},
        {"get_downloadedBytes", {}}, {"get_redirectLimit", {}},
        {"set_redirectLimit", {&limit}}, {"get_chunkedTransfer", {}},
        {"set_chunkedTransfer", {&flag}}, {"get_useHttpContinue", {}},
        {"set_useHttpContinue", {&flag}}, {"GetRequestHeader", {Str("A")}},
        {"SetRequestHeader", {Str("A"), Str("b")}}, {"GetResponseHeader", {Str("A")}},
        {"GetResponseHeaders", {}},  {"get_uploadHandler", {}},
        {"set_uploadHandler", {nullptr}}, {"get_downloadHandler", {}},
        {"set_downloadHandler", {nullptr}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Invoke(self, c.name, c.arguments).exception, kRequestDestroyed) << c.name;
}

TEST_F(WebRequestBindingsTest, ARedirectLimitAbove128IsRefusedAndLeavesTheLimit)
{
    MonoObject* self = Get("/plain");
    // The bound itself is allowed: 200 raises and leaves the default limit in place, while 128 is
    // taken. The same variable is passed by address both times, so changing it changes the
    // argument.
    int32_t limit = 200;
    EXPECT_EQ(Invoke(self, "set_redirectLimit", {&limit}).exception,
              "ArgumentException: Cannot set a redirect limit higher than 128 redirects");
    EXPECT_EQ(Unbox<int32_t>(Invoke(self, "get_redirectLimit")), OrvexWebRequest::kDefaultRedirectLimit);
    limit = 128;
    EXPECT_EQ(Invoke(self, "set_redirectLimit", {&limit}).exception, "");
    EXPECT_EQ(Unbox<int32_t>(Invoke(self, "get_redirectLimit")), 128);
}

TEST_F(WebRequestBindingsTest, OnceSentEverySetterRaisesItsOwnText)
{
    MonoObject* self = Get("/plain");
    // Both progress values are -1 before sending, which tells a request that has not started from
    // one at 0.
    EXPECT_FLOAT_EQ(Unbox<float>(Invoke(self, "get_uploadProgress")), -1.0f) << "before sending";
    EXPECT_FLOAT_EQ(Unbox<float>(Invoke(self, "get_downloadProgress")), -1.0f);
    ASSERT_EQ(Invoke(self, "SendWebRequest").exception, "");
    int32_t limit = 4;
    bool flag = false;
    // The refusals share this opening and differ in their ending, so each row of the table holds
    // just the part that names its setting.
    const std::string prefix = "InvalidOperationException: OrvexWebRequest has already been sent";
    struct Case
    {
        const char* name;
        std::vector<void*> arguments;
        std::string text;
    };
    // The method is set twice because the module registers separate calls for setting a method and
    // a custom method. Both must refuse with the same text.
    const std::vector<Case> cases = {
        {"SendWebRequest", {}, "; cannot begin sending the request again"},
        {"set_method", {Str("POST")}, " and its request method can no longer be altered"},
        {"set_method", {Str("PATCH")}, " and its request method can no longer be altered"},
        {"set_useHttpContinue", {&flag}, " and its 100-Continue setting cannot be altered"},
        {"set_url", {Str("http://127.0.0.1/other")}, " and its URL cannot be altered"},
        {"set_redirectLimit", {&limit}, " and its redirect limit cannot be altered"},
        {"set_chunkedTransfer", {&flag}, " and its chunked transfer encoding setting cannot be altered"},
        {"SetRequestHeader", {Str("A"), Str("b")}, " and its request headers cannot be altered"},
        {"set_uploadHandler", {nullptr}, "; cannot modify the upload handler"},
        {"set_downloadHandler", {nullptr}, "; cannot modify the download handler"},
    };
    // Nothing has waited for the request yet, so the refusals must come from its having been sent
    // and not from its having ended.
    for (const Case& c : cases)
        EXPECT_EQ(Invoke(self, c.name, c.arguments).exception, prefix + c.text) << c.name;
    WaitUntilDone(Native(self), 2);
    EXPECT_TRUE(Unbox<bool>(Invoke(self, "get_isDone")));
    // The refused setters must leave no mark on the running request: it still ends without an
    // error, which the script sees as null.
    EXPECT_EQ(Text(Invoke(self, "get_error").value), "<null>");
}

TEST_F(WebRequestBindingsTest, RefusalsOfTheRuntimeRaiseWithTheCodesText)
{
    MonoObject* self = Get("/plain");
    // The expected text is taken from the runtime's own table, so rewording that message needs no
    // change here. The other messages in this test are spelled out.
    EXPECT_EQ(Invoke(self, "SetRequestHeader", {Str("Bad:Name"), Str("v")}).exception,
              std::string("InvalidOperationException: ") +
                  GetWebRequestErrorText(kWebErrorHeaderNameContainsInvalidCharacters));
    MonoClass* raw = Class("UploadHandlerRaw");
    MonoObject* upload = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), raw);
    // An array of length 0 and not null: having no bytes is what the constructor refuses.
    MonoArray* empty = Scripting::NewArray(Scripting::FindCorlibClass("Byte", "System"), 0);
    // The object is allocated first and its constructor called by hand, so that the exception can
    // be read as a result.
    EXPECT_EQ(Call(raw, ".ctor", {empty}, upload).exception,
              "ArgumentException: Cannot create a data handler without payload data");
    MonoClass* texture = Class("DownloadHandlerTexture");
    MonoObject* handler = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), texture);
    // The handler is never given to a request, so it stays unfinished and the outcome of the next
    // call does not depend on timing.
    ASSERT_EQ(Call(texture, ".ctor", {}, handler).exception, "");
    EXPECT_EQ(Call(texture, "get_texture", {}, handler).exception,
              "InvalidOperationException: Texture has not yet finished downloading");
    // The handler is still unfinished after this, yet the text changes, so the check for a
    // destroyed handler comes before the one for a finished download.
    Call(texture, "Dispose", {}, handler);
    EXPECT_EQ(Call(texture, "get_texture", {}, handler).exception,
              "NullReferenceException: DownloadHandlerTexture has already been destroyed");
}

TEST_F(WebRequestBindingsTest, A404AnswersItsCodeAsALongAndAPostSendsTheRawBody)
{
    // No route is set for this path. The 404 is still a completed exchange, so the wait ends and
    // the code can be read.
    MonoObject* missing = Get("/missing");
    SendAndWait(missing);
    // The property is a 64-bit integer in the script class and must be unboxed at that width. The
    // byte count further down is unsigned and 64 bits wide.
    EXPECT_EQ(Unbox<int64_t>(Invoke(missing, "get_responseCode")), 404);
    MonoArray* body = Scripting::NewArray(Scripting::FindCorlibClass("Byte", "System"), 5);
    // Copies the five letters without the terminating zero, so the body and the uploaded count
    // must both come out as exactly 5 bytes.
    std::memcpy(Scripting::GetArrayElementPtr(body, 0, 1), "hello", 5);
    testsupport::HttpRoute echo;
    echo.kind = testsupport::HttpRoute::kEcho;
    m_Server.SetRoute("/echo", echo);
    CallResult post = Call(m_Request, "Post", {Str(m_Server.Url("/echo")), body});
    ASSERT_EQ(post.exception, "");
    // This request was not made by Get, so it is listed by hand for TearDown to dispose.
    m_Objects.push_back(post.value);
    SendAndWait(post.value);
    // Fatal, because back() on an empty list is undefined. The 404 exchange ended before the POST
    // was sent, so the last request recorded is the POST.
    ASSERT_FALSE(m_Server.Requests().empty());
    EXPECT_EQ(m_Server.Requests().back().body, "hello");
    EXPECT_EQ(Unbox<int64_t>(Invoke(post.value, "get_responseCode")), 200);
    EXPECT_EQ(Unbox<uint64_t>(Invoke(post.value, "get_uploadedBytes")), 5u);
}

TEST_F(WebRequestBindingsTest, ResponseHeaderKeysAreNullUntilTheFirstBodyBytesThenInMapOrder)
{
    // The server holds the body after the head until the keys were read.
    testsupport::HttpRoute held;
    held.kind = testsupport::HttpRoute::kSlow;
    // Sent in reverse alphabetical order on purpose of the check below: sorted by name, A-First
    // comes first, while in the server's order X-Second would.
    held.headers = {"X-Second: 2", "A-First: 1"};
    held.body = std::string(400, 's');
    held.pieceSize = 100;
    held.pieceDelayMs = 1;
    // The route given to the server shares this flag through the pointer, so a store made here
    // reaches the server's side. It is atomic because the two may run on different threads.
    held.holdBody = std::make_shared<std::atomic<bool>>(true);
    m_Server.SetRoute("/held", held);
    MonoObject* self = Get("/held");
    EXPECT_EQ(Invoke(self, "InternalGetResponseHeaderKeys").value, nullptr) << "not sent";
    ASSERT_EQ(Invoke(self, "SendWebRequest").exception, "");
    OrvexWebRequest* request = Native(self);
    // The native handler is watched directly, since its first received bytes are the moment the
    // script's answer turns from null to an array.
    DownloadHandler* handler = request->GetDownloadHandler();
    ASSERT_NE(handler, nullptr);
    // Null before the first body bytes, whatever the headers' progress.
    for (int i = 0; i < 20; ++i)
    {
        // Makes sure the hold works: had bytes come through, a null answer would no longer be the
        // right one to expect. The twenty rounds give the headers time to arrive.
        ASSERT_FALSE(handler->HasReceivedData());
        EXPECT_EQ(Invoke(self, "InternalGetResponseHeaderKeys").value, nullptr) << i;
        Drain();
    }
    held.holdBody->store(false);
    // The count bounds the wait, so a server that never sends makes the next check fail instead of
    // hanging the test.
    for (int i = 0; i < 5000 && !handler->HasReceivedData(); ++i)
        Drain();
    ASSERT_TRUE(handler->HasReceivedData());
    MonoArray* keys = reinterpret_cast<MonoArray*>(Invoke(self, "InternalGetResponseHeaderKeys").value);
    ASSERT_NE(keys, nullptr) << "bytes reached the handler";
    std::vector<std::string> names;
    for (uintptr_t i = 0; i < Scripting::GetArrayLength(keys); ++i)
        names.push_back(Text(Scripting::GetArrayElementObject(keys, i)));
    // At least two and not exactly two, as a server may add headers of its own, such as
    // Content-Length. That name would sort after A-First and so not disturb the next check.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "A-First") << "map order, not the server's";
    WaitUntilDone(request, 2);
}

TEST_F(WebRequestBindingsTest, AHandlerDisposedWhileItsRequestRunsLivesUntilTheRequestEnds)
{
    // The slow route is needed here: with a short body the request could end before the handler is
    // disposed.
    MonoObject* self = Get("/slow");
    MonoObject* handler = Invoke(self, "get_downloadHandler").value;
    ASSERT_NE(handler, nullptr) << "the bound script object";
    MonoClass* buffer = Class("DownloadHandlerBuffer");
    ASSERT_EQ(Invoke(self, "SendWebRequest").exception, "");
    // Disposes the script object while the native request goes on using the handler, so this may
    // give up only the script's hold on it.
    ASSERT_EQ(Call(buffer, "Dispose", {}, handler).exception, "");
    // The request itself is still valid. It is the handler's script object that is gone, so the
    // exception names the handler and not the request.
    EXPECT_EQ(Invoke(self, "get_downloadHandler").exception,
              "NullReferenceException: DownloadHandler has already been destroyed");
    OrvexWebRequest* request = Native(self);
    WaitUntilDone(request, 2);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    // The full 4000 bytes of the route's body show that the handler went on collecting after its
    // script object was disposed. It is read through the native request, as the script getter now
    // raises.
    EXPECT_EQ(request->GetDownloadHandler()->GetDataLength(), 4000u) << "the native handler kept every byte";
}
} // namespace
