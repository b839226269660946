// The speech bridge: 100,000 payloads of three words posted from a second
// thread and delivered on this one by the plug-in event queue's dispatch,
// through a SpeechEventHandler (owner check, then the handler), beside the
// same posts and deliveries to a plain handler of the queue (the floor).
// Target: within 1.2x of the floor.
//
// The step queue: Enqueue and the completion's Advance of one step, beside
// a std::mutex and std::deque doing the same hand-over (the floor).
// Target: within 1.5x.

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/VR/Speech/AsyncStepQueue.h"
#include "Runtime/VR/Speech/SpeechEvents.h"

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
void PostAndDeliver(PluginEventQueue* queue)
{
    g_Handled = 0;
    std::thread poster(
        [queue]
        {
            for (int i = 0; i < kPayloads; ++i)
            {
                const uintptr_t payload[3] = {reinterpret_cast<uintptr_t>(&g_Owner), 1, static_cast<uintptr_t>(i)};
                queue->SendEvent(kBenchEvent, payload, sizeof(payload));
            }
        });
    while (g_Handled < static_cast<uint64_t>(kPayloads))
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
} // namespace
