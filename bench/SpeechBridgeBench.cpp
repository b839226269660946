// The speech bridge: 100,000 payloads of three words posted from a second
// thread and delivered on this one by the plug-in event queue's dispatch,
// through a SpeechEventHandler (owner check, then the handler), beside the
// same posts and deliveries to a plain handler of the queue (the floor).
// Target: within 1.2x of the floor.
//
// The step queue: Enqueue and the completion's Advance of one step, beside
// a std::mutex and std::deque doing the same hand-over (the floor).
// Target: within 1.5x.
//
// Dictation hypotheses: 10,000 hypothesis events from a second thread
// through a dictation recognizer's event sink (the hypothesis read, its text
// as a new string, the post), the queue and OnHypothesisGenerated with a
// native receiver in place of the managed call, over the stand-in runtime
// (its source linked in); the floor is the same 10,000 posts and deliveries
// through the queue with a plain handler. Target: within 1.3x. The string's
// duplicate and its deletion after delivery, which every hypothesis needs,
// are measured for their share: alone on one thread, and as the floor's
// posts carrying a string made on the posting thread and deleted after
// delivery.

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/VR/Speech/AsyncStepQueue.h"
#include "Runtime/VR/Speech/DictationRecognizer.h"
#include "Runtime/VR/Speech/SpeechEvents.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "tests/Support/LinkedWinRTStandIn.h"

namespace
{
constexpr PluginGUID kBenchEvent = {0xB3B3B3B300000001ull, 0x0000000000000017ull};
constexpr int kPayloads = 100000;

int g_Owner = 0;
uint64_t g_Handled = 0;
uint64_t g_Sum = 0;

void StartCore()
{
    static const bool started = []
    {
        InitializeCore();
        return true;
    }();
    (void)started;
}

PluginEventQueue* Queue()
{
    static PluginEventQueue* queue = []
    {
        StartCore();
        if (GetPluginEventQueue() == nullptr)
            CreatePluginEventQueue(kMemSpeech);
        return GetPluginEventQueue();
    }();
    return queue;
}

void OnSpeechEvent(void*, const void* payload)
{
    ++g_Handled;
    g_Sum += SpeechPayloadWord(payload, 2);
}

void OnPlainEvent(PluginEventHandler*, const PluginGUID*, void* payload)
{
    const uintptr_t* words = static_cast<const uintptr_t*>(payload);
    if (words[0] != reinterpret_cast<uintptr_t>(&g_Owner))
        return;
    ++g_Handled;
    g_Sum += words[2];
}

const PluginEventHandlerFunctions kPlainFunctions = {
    [](PluginEventHandler*) {},
    &OnPlainEvent,
    [](PluginEventHandler*, PluginGUID* key) { *key = kBenchEvent; },
    [](PluginEventHandler*) -> PluginEventHandler* { return nullptr; },
};

// Posts from a second thread while this one dispatches until all arrived.
void PostAndDeliver(PluginEventQueue* queue, int payloads = kPayloads)
{
    g_Handled = 0;
    std::thread poster(
        [queue, payloads]
        {
            for (int i = 0; i < payloads; ++i)
            {
                const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(&g_Owner), 1, static_cast<uintptr_t>(i)};
                queue->SendEvent(kBenchEvent, payload, sizeof(payload));
            }
        });
    while (g_Handled < static_cast<uint64_t>(payloads))
        queue->Dispatch();
    poster.join();
}

void BM_SpeechBridge(benchmark::State& state)
{
    PluginEventQueue* queue = Queue();
    SpeechEventHandler handler(kBenchEvent, &OnSpeechEvent);
    handler.Register(queue, &g_Owner);
    for (auto _ : state)
        PostAndDeliver(queue);
    handler.Unregister(queue);
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kPayloads);
}
BENCHMARK(BM_SpeechBridge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpeechBridgePlain(benchmark::State& state)
{
    PluginEventQueue* queue = Queue();
    PluginEventHandler handler = {&kPlainFunctions, nullptr};
    queue->RegisterEventHandler(&handler);
    for (auto _ : state)
        PostAndDeliver(queue);
    queue->UnregisterEventHandler(&handler);
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kPayloads);
}
BENCHMARK(BM_SpeechBridgePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

struct StepOwner
{
    uint64_t steps = 0;
};

void CountStep(void* owner)
{
    ++static_cast<StepOwner*>(owner)->steps;
}

void BM_StepQueueEnqueueAdvance(benchmark::State& state)
{
    StartCore();
    StepOwner owner;
    AsyncStepQueue queue(&owner);
    for (auto _ : state)
    {
        queue.Enqueue(&CountStep);
        queue.Advance(true);
    }
    benchmark::DoNotOptimize(owner.steps);
}
BENCHMARK(BM_StepQueueEnqueueAdvance);

void BM_StepQueueEnqueueAdvanceFloor(benchmark::State& state)
{
    StepOwner owner;
    std::mutex lock;
    std::deque<void (*)(void*)> pending;
    bool running = false;
    for (auto _ : state)
    {
        void (*step)(void*) = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            pending.push_back(&CountStep);
            if (!running)
            {
                running = true;
                step = pending.front();
                pending.pop_front();
            }
        }
        if (step != nullptr)
            step(&owner);
        // The completion: the next step, or idle.
        std::lock_guard<std::mutex> hold(lock);
        if (pending.empty())
            running = false;
    }
    benchmark::DoNotOptimize(owner.steps);
}
BENCHMARK(BM_StepQueueEnqueueAdvanceFloor);

constexpr int kHypotheses = 10000;
constexpr char16_t kHypothesisText[] = u"this is a test";

// The platform's side of a hypothesis: its text as a new string each read,
// as the runtime hands it out.
class BenchHypothesis final : public ISpeechRecognitionHypothesis, public ISpeechRecognitionHypothesisGeneratedEventArgs
{
public:
    HRESULT QueryInterface(const IID&, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetIids(uint32_t* count, IID** iids) override
    {
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT GetRuntimeClassName(HSTRING* name) override
    {
        *name = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetTrustLevel(TrustLevel* level) override
    {
        *level = BaseTrust;
        return S_OK;
    }
    HRESULT get_Text(HSTRING* text) override { return Duplicate(text); }
    HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** hypothesis) override
    {
        *hypothesis = this;
        return S_OK;
    }

    static HRESULT Duplicate(HSTRING* text)
    {
        HStringReference reference(kHypothesisText);
        return WindowsDuplicateString(reference.Get(), text);
    }
};

void StartStandIn()
{
    static const bool started = []
    {
        StartCore();
        BindLinkedWinRTStandIn();
        return true;
    }();
    (void)started;
}

MonoObject* Script()
{
    static int object;
    return reinterpret_cast<MonoObject*>(&object);
}

const SpeechScriptOverrides kHypothesisReceiver = {
    nullptr, nullptr, nullptr, nullptr, nullptr,
    [](DictationRecognizer*, const char16_t*, uint32_t length)
    {
        ++g_Handled;
        g_Sum += length;
    },
    nullptr, nullptr,
};

void BM_DictationHypotheses(benchmark::State& state)
{
    PluginEventQueue* queue = Queue();
    StartStandIn();
    SetSpeechScriptOverrides(&kHypothesisReceiver);
    CoreString error;
    DictationRecognizer* dictation = CreateDictationRecognizer(Script(), 1, 2, error);
    winrtStandIn_DrainKitThread();
    queue->Dispatch();
    IHypothesisGeneratedHandler* sink = dictation->GetSink()->AsHypothesisHandler();
    static BenchHypothesis hypothesis;
    for (auto _ : state)
    {
        g_Handled = 0;
        std::thread poster(
            [sink]
            {
                for (int i = 0; i < kHypotheses; ++i)
                    sink->Invoke(nullptr, &hypothesis);
            });
        while (g_Handled < static_cast<uint64_t>(kHypotheses))
            queue->Dispatch();
        poster.join();
    }
    dictation->Destroy();
    winrtStandIn_DrainKitThread();
    queue->Dispatch();
    SetSpeechScriptOverrides(nullptr);
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kHypotheses);
}
BENCHMARK(BM_DictationHypotheses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DictationHypothesesFloor(benchmark::State& state)
{
    PluginEventQueue* queue = Queue();
    PluginEventHandler handler = {&kPlainFunctions, nullptr};
    queue->RegisterEventHandler(&handler);
    for (auto _ : state)
        PostAndDeliver(queue, kHypotheses);
    queue->UnregisterEventHandler(&handler);
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kHypotheses);
}
BENCHMARK(BM_DictationHypothesesFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor with the strings the rule asks for: each post carries a new
// string made on the posting thread, deleted after its delivery on this one.
void OnPlainStringEvent(PluginEventHandler*, const PluginGUID*, void* payload)
{
    const uintptr_t* words = static_cast<const uintptr_t*>(payload);
    if (words[0] != reinterpret_cast<uintptr_t>(&g_Owner))
        return;
    ++g_Handled;
    uint32_t length = 0;
    WindowsGetStringRawBuffer(reinterpret_cast<HSTRING>(words[1]), &length);
    g_Sum += length;
    WindowsDeleteString(reinterpret_cast<HSTRING>(words[1]));
}

const PluginEventHandlerFunctions kPlainStringFunctions = {
    [](PluginEventHandler*) {},
    &OnPlainStringEvent,
    [](PluginEventHandler*, PluginGUID* key) { *key = kBenchEvent; },
    [](PluginEventHandler*) -> PluginEventHandler* { return nullptr; },
};

void BM_DictationHypothesesFloorWithStrings(benchmark::State& state)
{
    PluginEventQueue* queue = Queue();
    StartStandIn();
    PluginEventHandler handler = {&kPlainStringFunctions, nullptr};
    queue->RegisterEventHandler(&handler);
    for (auto _ : state)
    {
        g_Handled = 0;
        std::thread poster(
            [queue]
            {
                for (int i = 0; i < kHypotheses; ++i)
                {
                    HSTRING text = nullptr;
                    BenchHypothesis::Duplicate(&text);
                    const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(&g_Owner),
                                                  reinterpret_cast<uintptr_t>(text), 0};
                    queue->SendEvent(kBenchEvent, payload, sizeof(payload));
                }
            });
        while (g_Handled < static_cast<uint64_t>(kHypotheses))
            queue->Dispatch();
        poster.join();
    }
    queue->UnregisterEventHandler(&handler);
    benchmark::DoNotOptimize(g_Sum);
    state.SetItemsProcessed(state.iterations() * kHypotheses);
}
BENCHMARK(BM_DictationHypothesesFloorWithStrings)->Unit(benchmark::kMillisecond)->UseRealTime();

// The strings alone on one thread: each hypothesis's duplicate and its
// deletion.
void BM_DictationHypothesisStrings(benchmark::State& state)
{
    StartStandIn();
    for (auto _ : state)
    {
        for (int i = 0; i < kHypotheses; ++i)
        {
            HSTRING text = nullptr;
            BenchHypothesis::Duplicate(&text);
            benchmark::DoNotOptimize(text);
            WindowsDeleteString(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHypotheses);
}
BENCHMARK(BM_DictationHypothesisStrings)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
