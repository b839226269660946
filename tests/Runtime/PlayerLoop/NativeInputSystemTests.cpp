// The native input queue: records handed over in one block per flush,
// devices delivered once bound, identifiers, record checks, the enabled
// flag, the four player-loop hooks, and producers on other threads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/PlayerLoop/NativeInputSystem.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
struct Handover
{
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int32_t> counts;
    std::vector<bool> nullBlocks;
    std::vector<std::string> devices;
};
Handover g_Seen;
bool g_QueueFromCallback = false;

void SeeUpdate(int32_t type)
{
    g_Seen.calls.push_back("update " + std::to_string(type));
}
void SeeEvents(int32_t count, const void* events)
{
    g_Seen.calls.push_back("events " + std::to_string(count));
    g_Seen.counts.push_back(count);
    g_Seen.nullBlocks.push_back(events == nullptr);
    size_t bytes = 0;
    const uint8_t* at = static_cast<const uint8_t*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        NativeInputEventHeader header;
        std::memcpy(&header, at + bytes, sizeof(header));
        bytes += static_cast<size_t>(header.size);
    }
    g_Seen.blocks.emplace_back(at, at + bytes);
    if (g_QueueFromCallback)
    {
        g_QueueFromCallback = false;
        QueueKeyEvent(kNativeInputKeyDown, 1, 0.0, 97, 0);
    }
}
void SeeDevice(int32_t id, const CoreString& name, const CoreString& descriptor)
{
    g_Seen.devices.push_back(std::to_string(id) + " " + name.c_str() + " " + descriptor.c_str());
}

NativeInputCallbacks Bound()
{
    NativeInputCallbacks callbacks;
    callbacks.notifyUpdate = &SeeUpdate;
    callbacks.notifyEvents = &SeeEvents;
    callbacks.notifyDeviceDiscovered = &SeeDevice;
    return callbacks;
}

class KeyNames : public NativeInputDeviceHandler
{
public:
    bool GetControlConfiguration(int32_t control, CoreString& out) override
    {
        if (control != 65)
            return false;
        out = "{ \"keyCode\" : \"65\" }";
        return true;
    }
};

class NativeInputSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetNativeInputSystem();
        g_Seen = Handover();
    }
    void TearDown() override { ResetNativeInputSystem(); }
};

TEST_F(NativeInputSystemTest, EventsFlushAsOneBlockAndTheBufferStartsAgain)
{
    QueueControlEvent(kNativeInputControl, 3, 1.5, 15, -120, -120.0);
    QueueTouchEvent(kNativeInputPointerMoved, 4, 2.5, 7, 10.0f, 20.0f, 1.5f, 2.5f);
    // Unbound: the events wait.
    FlushNativeInputEvents();
    EXPECT_TRUE(g_Seen.blocks.empty());

    SetNativeInputCallbacks(Bound());
    FlushNativeInputEvents();
    ASSERT_EQ(g_Seen.counts, std::vector<int32_t>({2}));
    const std::vector<uint8_t>& block = g_Seen.blocks[0];
    ASSERT_EQ(block.size(), 128u);
    NativeInputControlEvent control;
    std::memcpy(&control, block.data(), sizeof(control));
    EXPECT_EQ(control.header.type, kNativeInputControl);
    EXPECT_EQ(control.header.size, 40);
    EXPECT_EQ(control.header.deviceId, 3);
    EXPECT_EQ(control.header.time, 1.5);
    EXPECT_EQ(control.control, 15);
    EXPECT_EQ(control.integerValue, -120);
    EXPECT_EQ(control.value, -120.0);
    NativeInputPointerEvent touch;
    std::memcpy(&touch, block.data() + 40, sizeof(touch));
    EXPECT_EQ(touch.header.size, 88);
    EXPECT_EQ(touch.pointerId, 7);
    EXPECT_EQ(touch.y, 20.0f);
    EXPECT_EQ(touch.contactHeight, 2.5f);
    EXPECT_EQ(touch.header.reserved, 0);

    // Empty: count 0 and no address; a callback's own event waits for the
    // next flush.
    g_QueueFromCallback = true;
    FlushNativeInputEvents();
    FlushNativeInputEvents();
    EXPECT_EQ(g_Seen.counts, std::vector<int32_t>({2, 0, 1}));
    EXPECT_TRUE(g_Seen.nullBlocks[1]);
    EXPECT_FALSE(g_Seen.nullBlocks[2]);
}

TEST_F(NativeInputSystemTest, RecordsNeedTheirHeaderAndAreCutToWhatTheCallerHolds)
{
    SetNativeInputCallbacks(Bound());
    uint8_t record[64] = {};
    NativeInputEventHeader header;
    header.type = 99;
    const struct
    {
        const char* what;
        int32_t sizeField;
        size_t available;
        bool queued;
        int32_t storedSize;
    } cases[] = {
        {"a size field of 4", 4, 64, false, 0},
        {"a size field below the header", 23, 64, false, 0},
        {"fewer bytes than a header", 24, 16, false, 0},
        {"the header alone", 24, 24, true, 24},
        {"a size field past the record is capped", 4096, 40, true, 40},
        {"a script's own layout", 56, 64, true, 56},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        header.size = c.sizeField;
        std::memcpy(record, &header, sizeof(header));
        EXPECT_EQ(QueueNativeInputEvent(record, c.available), c.queued);
        g_Seen = Handover();
        FlushNativeInputEvents();
        ASSERT_EQ(g_Seen.counts.size(), 1u);
        EXPECT_EQ(g_Seen.counts[0], c.queued ? 1 : 0);
        EXPECT_EQ(g_Seen.blocks[0].size(), static_cast<size_t>(c.storedSize));
    }
}

TEST_F(NativeInputSystemTest, DevicesWaitForTheBindingAndKeepTheirIdentifiers)
{
    KeyNames keyboard;
    EXPECT_EQ(ReportNativeInputDevice("Keyboard", "", &keyboard), 1);
    EXPECT_EQ(ReportNativeInputDevice("Mouse", "", nullptr), 2);
    FlushDiscoveredDevices();
    SetNativeInputCallbacks(Bound());
    FlushNativeInput();
    EXPECT_EQ(g_Seen.devices, std::vector<std::string>({"1 Keyboard ", "2 Mouse "}));
    EXPECT_EQ(ReportNativeInputDevice("Pad", "{\"usage\":\"Gamepad\"}", nullptr), 3);
    FlushNativeInput();
    FlushNativeInput();
    EXPECT_EQ(g_Seen.devices.size(), 3u);
    EXPECT_EQ(g_Seen.devices[2], "3 Pad {\"usage\":\"Gamepad\"}");

    CoreString text;
    EXPECT_TRUE(GetDeviceControlConfiguration(1, 65, text));
    EXPECT_EQ(std::string(text.c_str()), "{ \"keyCode\" : \"65\" }");
    EXPECT_FALSE(GetDeviceControlConfiguration(1, 66, text)) << "the handler declines";
    EXPECT_FALSE(GetDeviceControlConfiguration(2, 65, text)) << "no handler";
}

TEST_F(NativeInputSystemTest, EnablingPrintsOnceAndHooksSendTheUpdateSteps)
{
    SetNativeInputCallbacks(Bound());
    testing::internal::CaptureStdout();
    EnableNativeInput();
    EnableNativeInput();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "New input system (experimental) enabled\n");
    EXPECT_TRUE(IsNativeInputEnabled());
    EXPECT_EQ(g_Seen.calls, std::vector<std::string>({"update 0"}));

    InstallNativeInputHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    g_Seen = Handover();
    for (PlayerLoopSlot slot : {PlayerLoopSlot::NativeInputBeforeFixed, PlayerLoopSlot::NativeInputFixed,
                                PlayerLoopSlot::NativeInputAfterFixed, PlayerLoopSlot::NativeInputUpdate})
    {
        ASSERT_NE(table[slot], nullptr);
        table[slot]();
    }
    EXPECT_EQ(g_Seen.calls,
              std::vector<std::string>({"update 2", "events 0", "update 1", "update 0", "events 0", "update 3"}));
    RemoveNativeInputHooks();
    EXPECT_EQ(table[PlayerLoopSlot::NativeInputUpdate], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::NativeInputBeforeFixed], nullptr);
}

TEST(NativeInputQueueThreadTest, ProducersOnOtherThreadsLoseNoRecord)
{
    ResetNativeInputSystem();
    g_Seen = Handover();
    SetNativeInputCallbacks(Bound());
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t)
        producers.emplace_back(
            [t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    QueueKeyEvent(kNativeInputKeyDown, t + 1, i, i % 500, 0);
                ReportNativeInputDevice("Device", "", nullptr);
            });
    for (int i = 0; i < 50; ++i)
        FlushNativeInput();
    for (std::thread& producer : producers)
        producer.join();
    FlushNativeInput();
    int32_t total = 0;
    for (size_t b = 0; b < g_Seen.blocks.size(); ++b)
    {
        total += g_Seen.counts[b];
        EXPECT_EQ(g_Seen.blocks[b].size(), static_cast<size_t>(g_Seen.counts[b]) * sizeof(NativeInputKeyEvent));
    }
    EXPECT_EQ(total, 3 * kPerThread);
    EXPECT_EQ(g_Seen.devices.size(), 3u);
    EXPECT_EQ(ReportNativeInputDevice("Late", "", nullptr), 4);
    ResetNativeInputSystem();
}
} // namespace
