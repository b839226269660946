/*
 * Sends events through the shared plug-in event queue and checks who receives them, in what order
 * and on which thread. Post puts an owner address and a value in a payload, Dispatch hands it to
 * the handlers registered for that owner, and handlers and cleanup append to a log that the test
 * compares as a whole. The cleanup reaches its log through a global pointer. A test that registers
 * handlers unregisters them before it ends, because the queue lives on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "tests/Runtime/VR/Speech/StandInRuntime.h"

namespace
{
// The first event kind has a cleanup (which stays installed with the queue),
// the second none.
constexpr PluginGUID kTestEvent = {0x5D1A0B7E00C0FFEEull, 0x0123456789ABCDEFull};
constexpr PluginGUID kPlainEvent = {0x5D1A0B7E00C0FFEFull, 0x0123456789ABCDEFull};

PluginEventQueue* Queue()
{
    // The null check lets the tests run in any order or alone: whichever needs the queue first
    // creates it, and later calls reuse it.
    if (GetPluginEventQueue() == nullptr)
        CreatePluginEventQueue(kMemSpeech);
    return GetPluginEventQueue();
}

struct Recognizer
{
    std::string name;
    std::vector<std::string>* log;
    ThreadId handledOn = 0;
};

void OnEvent(void* owner, const void* payload)
{
    Recognizer* recognizer = static_cast<Recognizer*>(owner);
    // Word 0 of the payload is the owner and word 1 the value, so {&first, 1} is logged as
    // "first:1".
    recognizer->log->push_back(recognizer->name + ":" + std::to_string(SpeechPayloadWord(payload, 1)));
    recognizer->handledOn = CurrentThreadId();
}

std::vector<std::string>* g_CleanupLog = nullptr;

void LogCleanup(const void* payload)
{
    // The cleanup can outlive the log it writes to, so a null pointer means nobody is listening.
    if (g_CleanupLog != nullptr)
        g_CleanupLog->push_back("cleanup:" + std::to_string(SpeechPayloadWord(payload, 1)));
}

void Post(void* owner, uintptr_t value, PluginGUID key = kTestEvent)
{
    // This array is gone before Dispatch runs, so the tests rely on the queue keeping the bytes
    // rather than the address.
    const uintptr_t payload[2] = {reinterpret_cast<uintptr_t>(owner), value};
    ASSERT_TRUE(PostSpeechEvent(Queue(), key, payload, sizeof(payload)));
}

TEST(SpeechEvents, HandlersOfTheOwnerTakeTheEventNewestFirstAndTheCleanupRunsOnce)
{
    std::vector<std::string> log;
    g_CleanupLog = &log;
    // Built on first use and kept, as the layer's own cleanups are.
    static SpeechEventCleanup cleanup(kTestEvent, &LogCleanup);
    Recognizer first{"first", &log};
    Recognizer second{"second", &log};
    SpeechEventHandler firstHandler(kTestEvent, &OnEvent, &cleanup);
    SpeechEventHandler secondHandler(kTestEvent, &OnEvent, &cleanup);
    // A second handler for the owner of the first: the single post of 1 must give "first:1" twice.
    SpeechEventHandler sameOwner(kTestEvent, &OnEvent, &cleanup);
    firstHandler.Register(Queue(), &first);
    secondHandler.Register(Queue(), &second);
    sameOwner.Register(Queue(), &first);
    Post(&first, 1);
    Post(&second, 2);
    // Another owner's event: nobody takes it, the cleanup still runs.
    Post(&log, 3);
    Queue()->Dispatch();
    const std::vector<std::string> expected = {"first:1", "first:1", "cleanup:1", "second:2",
                                               "cleanup:2", "cleanup:3"};
    EXPECT_EQ(log, expected);

    log.clear();
    firstHandler.Unregister(Queue());
    EXPECT_EQ(firstHandler.GetOwner(), nullptr);
    // Unregistering twice is harmless.
    firstHandler.Unregister(Queue());
    secondHandler.Unregister(Queue());
    sameOwner.Unregister(Queue());
    Post(&first, 4);
    Queue()->Dispatch();
    EXPECT_EQ(log, std::vector<std::string>{"cleanup:4"});
    // The log is a local while the cleanup stays installed, so the pointer has to be cleared
    // before the test returns.
    g_CleanupLog = nullptr;
}

TEST(SpeechEvents, TheCleanupKindsReleaseWhatThePayloadOwns)
{
    StandInControls controls = BindLayer(StandInFolder());
    HStringReference text(u"hello");
    HSTRING copy = nullptr;
    ASSERT_EQ(WindowsDuplicateString(text.Get(), &copy), S_OK);
    // The cleanups are called directly here, without the queue. The resource sits in word 1, and
    // word 0 stays zero as no owner is matched.
    const uintptr_t stringPayload[2] = {0, reinterpret_cast<uintptr_t>(copy)};
    SpeechCleanupDeleteString(stringPayload);
    EXPECT_EQ(controls.liveStrings(), 0u);

    void* message = ORVEX_MALLOC(kMemSpeech, 64);
    const uintptr_t messagePayload[2] = {0, reinterpret_cast<uintptr_t>(message)};
    SpeechCleanupFreeMessage(messagePayload);

    void* statics = nullptr;
    HStringReference className(kRuntimeClassStorageFile);
    ASSERT_EQ(RoGetActivationFactory(className.Get(), IID_IStorageFileStatics, &statics), S_OK);
    const uintptr_t objectPayload[2] = {0, reinterpret_cast<uintptr_t>(statics)};
    SpeechCleanupReleaseObject(objectPayload);
    EXPECT_EQ(controls.liveObjects(), 0u);
    ForgetWinRTFunctionsForTests();
}

// The log and recognizer are globals because the kit thread calls a plain function and is given a
// null argument.
std::vector<std::string> g_ThreadLog;
Recognizer g_Posted{"kit", &g_ThreadLog};

void PostFromKitThread(void*)
{
    Post(&g_Posted, 7, kPlainEvent);
}

TEST(SpeechEventsThreads, APayloadPostedOnTheKitThreadIsHandledOnTheMainThread)
{
    StandInControls controls = BindLayer(StandInFolder());
    ASSERT_NE(controls.runOnKitThread, nullptr);
    SpeechEventHandler handler(kPlainEvent, &OnEvent);
    handler.Register(Queue(), &g_Posted);
    controls.runOnKitThread(&PostFromKitThread, nullptr);
    // Draining first gives the empty-log check its meaning: the event is posted by then, yet
    // nothing handles it until this thread dispatches.
    controls.drainKitThread();
    EXPECT_TRUE(g_ThreadLog.empty());
    Queue()->Dispatch();
    EXPECT_EQ(g_ThreadLog, std::vector<std::string>{"kit:7"});
    EXPECT_EQ(g_Posted.handledOn, CurrentThreadId());
    EXPECT_NE(g_Posted.handledOn, controls.kitThreadId());
    handler.Unregister(Queue());
    ForgetWinRTFunctionsForTests();
}
} // namespace
