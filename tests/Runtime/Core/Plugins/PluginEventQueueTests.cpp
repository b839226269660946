#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Plugins/PluginTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
constexpr PluginGUID kKeyA = {0x1111, 0x2222};
constexpr PluginGUID kKeyB = {0x1111, 0x2223};

// A handler that records what it receives into a shared journal.
struct RecordingHandler
{
    PluginEventHandler base;
    PluginGUID key;
    const char* name;
    std::vector<std::string>* journal;
    PluginEventHandler* finalHandler;
    const void* lastPayload;
    uint32_t lastValue;

    static void Destroy(PluginEventHandler*) {}
    static void Handle(PluginEventHandler* handler, const PluginGUID*, void* payload)
    {
        RecordingHandler* self = reinterpret_cast<RecordingHandler*>(handler);
        self->journal->push_back(self->name);
        self->lastPayload = payload;
        std::memcpy(&self->lastValue, payload, sizeof(self->lastValue));
    }
    static void Key(PluginEventHandler* handler, PluginGUID* key)
    {
        *key = reinterpret_cast<RecordingHandler*>(handler)->key;
    }
    static PluginEventHandler* Final(PluginEventHandler* handler)
    {
        return reinterpret_cast<RecordingHandler*>(handler)->finalHandler;
    }
    static const PluginEventHandlerFunctions kFunctions;

    RecordingHandler(PluginGUID k, const char* n, std::vector<std::string>* j, PluginEventHandler* f = nullptr)
        : base{&kFunctions, nullptr}, key(k), name(n), journal(j), finalHandler(f), lastPayload(nullptr), lastValue(0)
    {
    }
    PluginEventHandler* Handler() { return &base; }
};
const PluginEventHandlerFunctions RecordingHandler::kFunctions = {&Destroy, &Handle, &Key, &Final};

class PluginEventQueueTest : public PluginRegistryFixture
{
protected:
    bool Send(PluginGUID key, uint32_t value) { return queue->functions->SendEvent(queue, key, &value, 4); }
    std::vector<std::string> journal;
};

TEST_F(PluginEventQueueTest, HandlersRunNewestFirstThenTheFinalHandler)
{
    RecordingHandler finalHandler(kKeyA, "final", &journal);
    RecordingHandler older(kKeyA, "older", &journal, finalHandler.Handler());
    RecordingHandler newer(kKeyA, "newer", &journal);
    RecordingHandler other(kKeyB, "other", &journal);
    queue->functions->RegisterEventHandler(queue, older.Handler());
    queue->functions->RegisterEventHandler(queue, newer.Handler());
    queue->functions->RegisterEventHandler(queue, other.Handler());

    ASSERT_TRUE(Send(kKeyA, 7));
    EXPECT_TRUE(journal.empty()); // nothing runs before the dispatch
    queue->Dispatch();
    EXPECT_EQ((std::vector<std::string>{"newer", "older", "final"}), journal);
    EXPECT_EQ(7u, newer.lastValue);
    EXPECT_EQ(7u, finalHandler.lastValue);

    journal.clear();
    queue->functions->UnregisterEventHandler(queue, newer.Handler());
    EXPECT_EQ(nullptr, newer.base.next);
    Send(kKeyB, 1);
    Send(kKeyA, 2);
    Send(PluginGUID{9, 9}, 3); // no handlers: dropped
    queue->Dispatch();
    EXPECT_EQ((std::vector<std::string>{"other", "older", "final"}), journal);

    // A handler that is not registered is left alone by unregistering.
    queue->functions->UnregisterEventHandler(queue, newer.Handler());
    journal.clear();
    Send(kKeyA, 4);
    queue->Dispatch();
    EXPECT_EQ((std::vector<std::string>{"older", "final"}), journal);
}

TEST_F(PluginEventQueueTest, SetFinalEventHandlerReplacesTheEarlierOne)
{
    RecordingHandler first(kKeyA, "first", &journal);
    RecordingHandler second(kKeyA, "second", &journal);
    queue->functions->SetFinalEventHandler(queue, first.Handler());
    queue->functions->SetFinalEventHandler(queue, second.Handler());
    Send(kKeyA, 1);
    queue->Dispatch();
    EXPECT_EQ((std::vector<std::string>{"second"}), journal);
}

TEST_F(PluginEventQueueTest, PayloadLiesJustAfterTheKeyInTheDispatchBuffer)
{
    RecordingHandler handler(kKeyA, "h", &journal);
    queue->RegisterEventHandler(handler.Handler());
    ASSERT_TRUE(queue->SendEvent(kKeyA, nullptr, 0));
    queue->Dispatch();
    ASSERT_EQ(1u, journal.size());
    EXPECT_EQ(queue->dispatchBuffer + sizeof(PluginGUID), handler.lastPayload);

    // The largest payload that fits the dispatch buffer arrives whole.
    std::vector<uint8_t> big(kPluginEventMaxPayloadSize);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 13);
    ASSERT_TRUE(queue->SendEvent(kKeyA, big.data(), static_cast<uint32_t>(big.size())));
    queue->Dispatch();
    EXPECT_EQ(0, std::memcmp(big.data(), queue->dispatchBuffer + sizeof(PluginGUID), big.size()));
}

TEST_F(PluginEventQueueTest, PayloadsLargerThanTheDispatchBufferAreRefused)
{
    LogCapture log;
    RecordingHandler handler(kKeyA, "h", &journal);
    queue->RegisterEventHandler(handler.Handler());
    std::vector<uint8_t> big(kPluginEventMaxPayloadSize + 1);
    EXPECT_FALSE(queue->SendEvent(kKeyA, big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(1u, log.Get().size());
    queue->Dispatch();
    EXPECT_TRUE(journal.empty());
}

TEST_F(PluginEventQueueTest, AFullRingPostedFromTheOwnerDispatchesItself)
{
    RecordingHandler handler(kKeyA, "h", &journal);
    queue->RegisterEventHandler(handler.Handler());
    std::vector<uint8_t> payload(8000);
    // Each message takes 8,020 bytes of the 4 MB ring: 600 cannot all fit.
    const uint32_t kEvents = 600;
    for (uint32_t i = 0; i < kEvents; ++i)
    {
        std::memcpy(payload.data(), &i, sizeof(i));
        ASSERT_TRUE(queue->SendEvent(kKeyA, payload.data(), static_cast<uint32_t>(payload.size())));
    }
    EXPECT_FALSE(journal.empty());
    EXPECT_LT(journal.size(), kEvents);
    queue->Dispatch();
    EXPECT_EQ(kEvents, journal.size());
    EXPECT_EQ(kEvents - 1, handler.lastValue);
}

TEST_F(PluginEventQueueTest, BuiltInEventsRegisterAndUnregisterInOrderWithOtherEvents)
{
    RecordingHandler handler(kKeyA, "h", &journal);
    PluginEventHandler* pointer = handler.Handler();
    Send(kKeyA, 1); // before registration: dropped
    queue->SendEvent(kRegisterEventHandlerKey, &pointer, sizeof(pointer));
    Send(kKeyA, 2);
    queue->SendEvent(kUnregisterEventHandlerKey, &pointer, sizeof(pointer));
    Send(kKeyA, 3);
    queue->Dispatch();
    EXPECT_EQ(1u, journal.size());
    EXPECT_EQ(2u, handler.lastValue);
}

TEST_F(PluginEventQueueTest, APluginLookingTheQueueUpCallsThroughItsTable)
{
    auto* found = static_cast<PluginEventQueue*>(registry->GetInterface(kEventQueueInterfaceGUID));
    ASSERT_EQ(queue, found);
    RecordingHandler handler(kKeyB, "h", &journal);
    found->functions->RegisterEventHandler(found, handler.Handler());
    found->functions->SendEvent(found, kKeyB, "abc", 4);
    found->functions->Destroy(found); // the engine's queue survives a plug-in's destructor call
    queue->Dispatch();
    EXPECT_EQ(1u, journal.size());
}

class PluginEventQueueThreadTest : public PluginEventQueueTest
{
};

TEST_F(PluginEventQueueThreadTest, HandlerRegisteredFromAWorkerGetsTheEventsPostedAfterIt)
{
    RecordingHandler handler(kKeyA, "h", &journal);
    PluginEventHandler* pointer = handler.Handler();
    std::thread worker(
        [this, pointer]
        {
            Send(kKeyA, 1);
            queue->SendEvent(kRegisterEventHandlerKey, &pointer, sizeof(pointer));
            Send(kKeyA, 2);
            Send(kKeyA, 3);
        });
    worker.join();
    queue->Dispatch();
    EXPECT_EQ(2u, journal.size());
    EXPECT_EQ(3u, handler.lastValue);
}

struct CountingHandler
{
    PluginEventHandler base;
    uint32_t count;
    uint32_t lastPerProducer[4];
    bool ordered;

    static void Destroy(PluginEventHandler*) {}
    static void Handle(PluginEventHandler* handler, const PluginGUID*, void* payload)
    {
        CountingHandler* self = reinterpret_cast<CountingHandler*>(handler);
        uint32_t words[2];
        std::memcpy(words, payload, sizeof(words));
        if (words[1] != self->lastPerProducer[words[0]] + 1)
            self->ordered = false;
        self->lastPerProducer[words[0]] = words[1];
        ++self->count;
    }
    static void Key(PluginEventHandler*, PluginGUID* key) { *key = kKeyB; }
    static PluginEventHandler* Final(PluginEventHandler*) { return nullptr; }
};
const PluginEventHandlerFunctions kCountingFunctions = {&CountingHandler::Destroy, &CountingHandler::Handle,
                                                        &CountingHandler::Key, &CountingHandler::Final};

TEST_F(PluginEventQueueThreadTest, WorkersBlockedOnAFullRingResumeWhileTheOwnerDispatches)
{
    CountingHandler handler{{&kCountingFunctions, nullptr}, 0, {0, 0, 0, 0}, true};
    queue->RegisterEventHandler(&handler.base);
    const uint32_t kProducers = 4, kEvents = 400;
    std::atomic<uint32_t> done{0};
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [this, p, &done]
            {
                std::vector<uint32_t> payload(2000, 0);
                payload[0] = p;
                for (uint32_t i = 1; i <= kEvents; ++i)
                {
                    payload[1] = i;
                    queue->SendEvent(kKeyB, payload.data(), static_cast<uint32_t>(payload.size() * 4));
                }
                done.fetch_add(1);
            });
    while (done.load() < kProducers)
        queue->Dispatch();
    for (std::thread& producer : producers)
        producer.join();
    queue->Dispatch();
    EXPECT_EQ(kProducers * kEvents, handler.count);
    EXPECT_TRUE(handler.ordered);
}
} // namespace
