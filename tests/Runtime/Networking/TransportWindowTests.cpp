/*
 * Checks the windows that decide which packet, message and fragment ids are accepted, without
 * sockets or threads. The tests feed ids in chosen orders, with gaps, repeats and jumps, and
 * compare each result with the exact one expected. Where a window hands out memory or stored
 * items, they also check who holds them afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Networking/Transport/TransportBuses.h"
#include "Runtime/Networking/Transport/TransportWindows.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

TEST(TransportWindow, ReliableAcceptanceFollowsTheWindowOfAcknowledgementBits)
{
    // Each case: ids accepted in order before the probe, the probe, and what
    // the probe gives with 32 bits.
    struct Case
    {
        std::vector<uint16_t> before;
        uint16_t probe;
        AckBits::Result expected;
    };
    // The window spans 32 ids. In the last case ids up to 8 are accepted one by one and then 40,
    // which leaves 9 to 40 inside. Id 8 has left the window, so it is refused and not reported as
    // a duplicate.
    const Case cases[] = {
        {{}, 1, AckBits::kAccepted},
        {{}, 32, AckBits::kAccepted},
        {{}, 33, AckBits::kRefused},
        {{1, 2, 3}, 2, AckBits::kDuplicate},
        {{1, 3}, 2, AckBits::kAccepted},
        // Id 2 is still missing when id 34 would push it out.
        {{1, 3}, 34, AckBits::kRefused},
        {{1, 2, 3}, 35, AckBits::kAccepted},
        {{40}, 8, AckBits::kRefused},
    };
    for (const Case& c : cases)
    {
        NetworkLogCapture log;
        AckBits bits;
        bits.Reset(1);
        // An id beyond the first window is reached through every id before it.
        for (uint16_t id : c.before)
        {
            // The differences are taken in 16 bits, so they hold across the wrap from 65535 to 0.
            // A difference of 32768 or more means that id lies behind the base, and then there is
            // nothing to step through.
            while (static_cast<uint16_t>(id - bits.GetBase()) > 32 &&
                   static_cast<uint16_t>(id - bits.GetBase()) < 32768)
                ASSERT_EQ(bits.Accept(static_cast<uint16_t>(bits.GetBase() + 1)), AckBits::kAccepted);
            ASSERT_NE(bits.Accept(id), AckBits::kRefused) << id;
        }
        EXPECT_EQ(bits.Accept(c.probe), c.expected) << c.probe;
        if (c.expected == AckBits::kDuplicate)
        {
            // Bit n stands for id base - n: with base 3 and probe 2 it is bit 1.
            EXPECT_TRUE(bits.GetBit(static_cast<uint16_t>(bits.GetBase() - c.probe)));
        }
    }
}

TEST(TransportWindow, PacketWindowCountsLostIdsAndRefusesJumpsBeyondIt)
{
    ReceivedPacketWindow window;
    window.Init(100);
    uint32_t lost = 0;
    EXPECT_EQ(window.Accept(105, &lost), ReceivedPacketWindow::kAccepted);
    // Ids skipped by the jump from 100 to 105 are not lost yet, since they may still arrive, as
    // 103 does next.
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(window.Accept(103, &lost), ReceivedPacketWindow::kAccepted);
    EXPECT_EQ(window.Accept(103, &lost), ReceivedPacketWindow::kDuplicate);
    // 101, 102 and 104 never came: they count once they leave the window.
    EXPECT_EQ(window.Accept(105 + 512, &lost), ReceivedPacketWindow::kAccepted);
    EXPECT_EQ(lost, 3u);
    // The newest id is 617, so this one, 1130, is 513 ahead. A jump of 512 was accepted above; one
    // more is too far.
    EXPECT_EQ(window.Accept(105 + 512 + 513, &lost), ReceivedPacketWindow::kTooFar);
    // In 16-bit order 65535 lies 618 behind 617. An id older than the window is reported as a
    // duplicate, because it can no longer be checked.
    EXPECT_EQ(window.Accept(65535, &lost), ReceivedPacketWindow::kDuplicate);
}

TEST(TransportWindow, SendWindowFreesAcknowledgedEntriesAndRetiresFromTheOldest)
{
    ReliableSendWindow window;
    window.Init(1, nullptr);
    for (uint16_t id = 1; id <= 32; ++id)
        ASSERT_NE(window.Push(id, nullptr), nullptr);
    // With 32 entries in flight the window is full, and Push gives null until the oldest is
    // retired.
    EXPECT_EQ(window.Push(33, nullptr), nullptr);
    uint32_t words[4] = {};
    // Base 31 with bits 0 and 30: ids 31 and 1.
    words[0] = 1u | 1u << 30;
    uint32_t acknowledged = 0;
    ASSERT_TRUE(window.Acknowledge(32, 31, words, 32, nullptr, &acknowledged));
    EXPECT_EQ(acknowledged, 2u);
    // Two ids are acknowledged, but only id 1 retires. Id 31 stays behind the unacknowledged id 2,
    // so ids 2 to 32 remain: 31 entries.
    EXPECT_EQ(window.GetInFlight(), 31u);
    // 32 - 600 wraps to 64968, a base far behind everything sent, and the acknowledgement is
    // refused.
    EXPECT_FALSE(window.Acknowledge(32, static_cast<uint16_t>(32 - 600), words, 32, nullptr, &acknowledged));
}

TEST(TransportWindow, FragmentsReassembleInAnyOrderAndViolationsAreRefused)
{
    TransportBlockPool pool("fragments", 128 * 500 + 168, 1, 4);
    FragmentWindow window;
    window.Init(34, true, false, 500, &pool);
    std::vector<uint8_t> message(1400);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(i * 7);
    // The last fragment comes first. It may be shorter than 500, and its place is index times 500:
    // byte 1000, which gives 1400 in total.
    EXPECT_EQ(window.Add(1, 2, 3, message.data() + 1000, 400), FragmentWindow::kStored);
    EXPECT_EQ(window.Add(1, 0, 3, message.data(), 500), FragmentWindow::kStored);
    // The count of one id may not change, nor an index pass it.
    EXPECT_EQ(window.Add(1, 1, 4, message.data() + 500, 500), FragmentWindow::kViolation);
    EXPECT_EQ(window.Add(2, 3, 3, message.data(), 10), FragmentWindow::kViolation);
    // A block has room for 128 fragments of 500 bytes, so a count of 129 and a piece of 501 bytes
    // are both refused.
    EXPECT_EQ(window.Add(2, 0, 129, message.data(), 10), FragmentWindow::kViolation);
    EXPECT_EQ(window.Add(2, 0, 2, message.data(), 501), FragmentWindow::kViolation);
    FragmentWindow::Complete complete;
    EXPECT_FALSE(window.TakeComplete(&complete));
    // The refused attempt at index 1 above must have left no trace, or this correct one could not
    // complete the message.
    EXPECT_EQ(window.Add(1, 1, 3, message.data() + 500, 500), FragmentWindow::kStored);
    ASSERT_TRUE(window.TakeComplete(&complete));
    ASSERT_EQ(complete.size, 1400u);
    EXPECT_EQ(std::vector<uint8_t>(complete.block, complete.block + complete.size), message);
    // A block taken from the window belongs to the caller, who returns it to the pool.
    pool.Deallocate(complete.block);
    // A late repeat of a finished message is ignored and not treated as a violation, as the
    // network may duplicate packets.
    EXPECT_EQ(window.Add(1, 0, 3, message.data(), 500), FragmentWindow::kIgnored);
    window.Clear();
    EXPECT_EQ(pool.GetInUse(), 0u);
}

TEST(TransportWindow, SequenceWindowReleasesItemsInOrder)
{
    SequenceWindow window;
    window.Init(34);
    int items[4] = {1, 2, 3, 4};
    EXPECT_EQ(window.Store(3, &items[2]), SequenceWindow::kStored);
    // Item 3 is stored, but 1 has not come yet, so nothing can be released.
    EXPECT_EQ(window.TakeNext(), nullptr);
    EXPECT_EQ(window.Store(1, &items[0]), SequenceWindow::kStored);
    EXPECT_EQ(window.Store(1, &items[0]), SequenceWindow::kDropped);
    // With 1 as the next id, a window of 34 reaches id 34; 40 is beyond it.
    EXPECT_EQ(window.Store(40, &items[3]), SequenceWindow::kDropped);
    EXPECT_EQ(window.TakeNext(), &items[0]);
    EXPECT_EQ(window.TakeNext(), nullptr);
    // Storing 2 closes the gap, so 2 and the waiting 3 come out one after the other.
    EXPECT_EQ(window.Store(2, &items[1]), SequenceWindow::kStored);
    EXPECT_EQ(window.TakeNext(), &items[1]);
    EXPECT_EQ(window.TakeNext(), &items[2]);
}
