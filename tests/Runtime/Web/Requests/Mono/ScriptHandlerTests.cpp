// The script download handler: the ring between the transfer's worker and
// the main thread's poll, the script's ReceiveData deliveries through its
// preallocated array, its refusal, and the main-thread completion.

#include <gtest/gtest.h>

#include "MonoWebRequestSupport.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Support/LogCapture.h"

namespace
{
using EngineAssemblyCalls::Call;

// Each test gets one managed RecordingHandler and the native handler bound to it. The script side
// records what it is given, and the helpers below read those records back through Mono calls.
class ScriptHandlerTest : public MonoWebRequestFixture
{
protected:
    void SetUp() override
    {
        MonoWebRequestFixture::SetUp();
        m_Class = FixtureClass("RecordingHandler");
        ASSERT_NE(m_Class, nullptr);
        m_Object = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), m_Class);
        g_MonoFunctions.mono_runtime_object_init(m_Object);
        // The fixture stores only a bare pointer, which does not keep a managed object alive, so
        // the strong handle must be taken before any further managed call can start a collection.
        m_Hold.AcquireStrong(m_Object);
        // The native handler the script object's constructor made and bound.
        m_Handler = static_cast<DownloadHandlerScript*>(
            static_cast<DownloadHandler*>(Scripting::GetCachedNativePointer(m_Object)));
        ASSERT_NE(m_Handler, nullptr);
        // The fixture's own reference keeps m_Handler usable for checks, and in TearDown until
        // after the script's Dispose has run.
        m_Handler->Retain();
    }
    void TearDown() override
    {
        // Dispose needs the managed object, so it runs while m_Hold still holds it and before the
        // base fixture is torn down.
        Call(m_Class, "Dispose", {}, m_Object);
        m_Handler->Release();
        m_Hold.Release();
        MonoWebRequestFixture::TearDown();
    }

    std::vector<int32_t> Lengths()
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Call(m_Class, "Lengths", {}, m_Object).value);
        std::vector<int32_t> lengths(Scripting::GetArrayLength(array));
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = *reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(array, i, 4));
        return lengths;
    }
    std::string Bytes()
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Call(m_Class, "Bytes", {}, m_Object).value);
        // The length is passed explicitly because a body may contain zero bytes, at which a plain
        // C string would end.
        return std::string(Scripting::GetArrayElementPtr(array, 0, 1), Scripting::GetArrayLength(array));
    }
    int32_t Int(const char* method)
    {
        // An int returned through a runtime invoke arrives boxed; unboxing gives a pointer to the
        // value inside the object.
        MonoObject* boxed = Call(m_Class, method, {}, m_Object).value;
        return *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(boxed));
    }

    MonoClass* m_Class = nullptr;
    MonoObject* m_Object = nullptr;
    ManagedObjectHandle m_Hold;
    DownloadHandlerScript* m_Handler = nullptr;
};

TEST_F(ScriptHandlerTest, APreallocatedArrayOf16TakesAHundredRingBytesInSevenCalls)
{
    MonoArray* array = Scripting::NewArray(Scripting::FindCorlibClass("Byte", "System"), 16);
    m_Handler->SetPreallocatedBuffer(array);
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>('a' + i % 26);
    m_Handler->ReceiveContentLength(100);
    // Taking the bytes only queues them: the handler stays busy until the Poll below, which makes
    // the script calls on this thread.
    ASSERT_EQ(m_Handler->ReceiveData(bytes.data(), bytes.size()), 100u);
    EXPECT_TRUE(m_Handler->IsBusy());
    EXPECT_FALSE(m_Handler->Poll());
    // 100 bytes through a 16-byte array make six full calls (96 bytes) and one of 4.
    EXPECT_EQ(Lengths(), (std::vector<int32_t>{16, 16, 16, 16, 16, 16, 4}));
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_EQ(Int("ContentLength"), 100);
    EXPECT_FALSE(m_Handler->IsBusy());
    EXPECT_FLOAT_EQ(m_Handler->GetProgress(), 1.0f);
}

TEST_F(ScriptHandlerTest, ABodyLargerThanTheRingArrivesWholeInOrderAndCompletesOnceOnTheMainThread)
{
    std::string body(1 << 20, '\0');
    // The low byte of i * 7 repeats every 256 bytes, so i >> 9 changes the pattern every 512
    // bytes. Swapped or repeated blocks then show up in the comparison.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7) ^ (i >> 9));
    testsupport::HttpRoute route;
    route.body = body;
    m_Server.SetRoute("/big", route);
    OrvexWebRequest* request = Make(m_Server.Url("/big"));
    request->SetDownloadHandler(m_Handler);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    WaitUntilDoneWithPoll(request);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    // Comparing to a bool keeps a failure from printing two bodies of 1 MiB each.
    EXPECT_EQ(Bytes() == body, true);
    EXPECT_EQ(Int("Completes"), 1);
    MonoObject* current = Call(m_Class, "CurrentThread").value;
    EXPECT_EQ(Int("CompleteThread"), *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(current)));
    // Completed: the next poll lets it go.
    PollDownloadHandlerScripts();
    EXPECT_EQ(GetPolledDownloadHandlerScriptCount(), 0);
}

TEST_F(ScriptHandlerTest, ARefusalClosesTheHandlerAndTheRequestFailsAtTheNextWrite)
{
    testsupport::HttpRoute route;
    // The body is 1 MiB so that writes are still to come after the script has refused its first
    // delivery.
    route.body = std::string(1 << 20, 'r');
    m_Server.SetRoute("/refused", route);
    Call(m_Class, "Refuse", {}, m_Object);
    OrvexWebRequest* request = Make(m_Server.Url("/refused"));
    request->SetDownloadHandler(m_Handler);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    WaitUntilDoneWithPoll(request);
    EXPECT_EQ(request->GetResult(), kWebErrorWriteError);
    EXPECT_TRUE(m_Handler->IsClosed());
    // Closed: never busy, though bytes may be left in its ring.
    EXPECT_FALSE(m_Handler->IsBusy());
    // The refused delivery itself is recorded, and no other follows it; the completion call is
    // left out too.
    EXPECT_EQ(Lengths().size(), 1u);
    EXPECT_EQ(Int("Completes"), 0);
    EXPECT_EQ(GetPolledDownloadHandlerScriptCount(), 0);
}

TEST_F(ScriptHandlerTest, BindingToNoObjectWarnsAndClosesTheHandler)
{
    LogCapture log;
    DownloadHandlerScript* unbound = DownloadHandlerScript::Create();
    unbound->OnBindScriptingObject(nullptr);
    EXPECT_EQ(log.Count("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object"), 1);
    EXPECT_TRUE(unbound->IsClosed());
    // A closed handler takes 0 of the 1 byte offered, which a transfer sees as a failed write.
    EXPECT_EQ(unbound->ReceiveData("x", 1), 0u);
    unbound->Release();
}
} // namespace
