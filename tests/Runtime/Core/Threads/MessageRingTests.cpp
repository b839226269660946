/*
 * Checks a ring buffer that carries messages of varying length from producers to one consumer. A
 * writer gets space from Reserve, may fill it in pieces with Write and publishes it with Commit;
 * Read then copies out the oldest message and frees its space. A message takes a four-byte length
 * word plus its payload, in steps of four bytes, and positions wrap at the ring's size. The
 * fixture's ring has 64 bytes, small enough to work out offsets by hand. Two further tests add
 * threads, for the order of commits and for several producers at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/MessageRing.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Support/LogCapture.h"

namespace
{
// Neighbouring bytes differ by 7, modulo 256, so a shifted copy shows. Seed 1 gives 1, 8, 15.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class MessageRingTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ring.Create(64)); }

    // Meaningful only after the test has set base to its first reservation, which lies at the
    // start of the ring.
    uint32_t OffsetOf(const void* message) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(message) - base);
    }
    // Posts a message and reads it back, moving both positions on.
    void PostAndRead(uint32_t length)
    {
        void* message = ring.Reserve(length);
        ASSERT_NE(nullptr, message);
        // Null data with zero bytes writes no payload and just publishes the message.
        ring.Commit(message, nullptr, 0, 0);
        uint8_t buffer[64];
        ASSERT_TRUE(ring.Read(buffer));
    }

    MessageRing ring;
    const uint8_t* base = nullptr;
};

TEST_F(MessageRingTest, TwentyByteMessageTakesTwentyFourBytesAndReadsBack)
{
    std::vector<uint8_t> payload = Pattern(20, 1);
    void* first = ring.Reserve(20);
    ASSERT_NE(nullptr, first);
    base = static_cast<const uint8_t*>(first);
    // Reserve returns the address of the length word, already filled in. The offsets given to
    // Write and Commit count from the payload behind it.
    EXPECT_EQ(20u, *static_cast<uint32_t*>(first));
    ring.Commit(first, payload.data(), 0, 20);

    void* second = ring.Reserve(4);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(24u, OffsetOf(second));
    ring.Commit(second, nullptr, 0, 0);

    uint8_t buffer[64] = {};
    ASSERT_TRUE(ring.Read(buffer));
    EXPECT_EQ(0, std::memcmp(buffer, payload.data(), 20));
    EXPECT_TRUE(ring.Read(buffer));
    EXPECT_FALSE(ring.Read(buffer));
}

TEST_F(MessageRingTest, ReservationThatWouldOvertakeTheReaderIsRefused)
{
    void* a = ring.Reserve(20); // 0..24
    void* b = ring.Reserve(28); // 24..56
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    base = static_cast<const uint8_t*>(a);
    ring.Commit(a, nullptr, 0, 0);
    ring.Commit(b, nullptr, 0, 0);
    uint8_t buffer[64];
    // Frees 0..24. Without this read only 8 of the 64 bytes would be left, too few for the next
    // reservation.
    ASSERT_TRUE(ring.Read(buffer)); // reader at 24

    void* c = ring.Reserve(20); // 56 wraps to 16
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(56u, OffsetOf(c));
    EXPECT_EQ(nullptr, ring.Reserve(4)); // 16..24 would reach the reader
    void* d = ring.Reserve(0);           // 16..20 stays behind it
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(16u, OffsetOf(d));
}

struct ReserveCase
{
    uint32_t length;
    bool accepted;
};

// GoogleTest finds this overload through the argument's namespace; without it a failing case would
// be printed as raw bytes.
void PrintTo(const ReserveCase& value, std::ostream* out)
{
    *out << value.length << (value.accepted ? " accepted" : " refused");
}

class MessageRingSizeTest : public MessageRingTest, public testing::WithParamInterface<ReserveCase>
{
};

// An empty ring never hands out all of itself: a full ring would look empty.
TEST_P(MessageRingSizeTest, EmptyRingAcceptsOnlyMessagesThatLeaveRoom)
{
    EXPECT_EQ(GetParam().accepted, ring.Reserve(GetParam().length) != nullptr);
}

// 56 plus the length word takes 60 bytes and fits; 57 takes 61, which rounds up to the full 64.
// Adding 4 to 0xFFFFFFFF in 32 bits would wrap to 3 and look tiny, so that length has to be
// refused as well.
INSTANTIATE_TEST_SUITE_P(Lengths, MessageRingSizeTest,
                         testing::Values(ReserveCase{0, true}, ReserveCase{56, true}, ReserveCase{57, false},
                                         ReserveCase{60, false}, ReserveCase{64, false}, ReserveCase{100, false},
                                         ReserveCase{0xFFFFFFFFu, false}));

TEST_F(MessageRingTest, MessageLongerThanTheRingIsRefusedWhenReaderAndWriterMeetMidRing)
{
    PostAndRead(28); // both positions at 32
    // Needs 104 bytes, which from 32 ends at 136 and wraps to 8. The wrapped position alone does
    // not tell that the message is too long.
    EXPECT_EQ(nullptr, ring.Reserve(100));
    // Takes 64 bytes and would end at 32 again, right on the reader, as if the ring were empty.
    // The 56 below ends at 28, just short of it.
    EXPECT_EQ(nullptr, ring.Reserve(60));
    EXPECT_NE(nullptr, ring.Reserve(56));
}

TEST_F(MessageRingTest, PayloadThatCrossesTheEndIsReadBackIntact)
{
    PostAndRead(28); // both positions at 32
    std::vector<uint8_t> payload = Pattern(40, 9);
    void* message = ring.Reserve(40); // length word at 32, payload 36..64 and 0..12
    ASSERT_NE(nullptr, message);
    ring.Commit(message, payload.data(), 0, 40);
    uint8_t buffer[64] = {};
    uint32_t length = 0;
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer), &length));
    EXPECT_EQ(40u, length);
    EXPECT_EQ(0, std::memcmp(buffer, payload.data(), 40));
}

TEST_F(MessageRingTest, WritesAtOffsetsBeforeAndPastTheEndLandInThePayload)
{
    PostAndRead(28);
    void* message = ring.Reserve(40);
    ASSERT_NE(nullptr, message);
    std::vector<uint8_t> payload = Pattern(40, 3);
    // The payload starts at 36, so the three pieces land in 36..52, then 52..64 and 0..4, then
    // 4..12. The last one goes through Commit because the message may be read from then on and
    // must be complete.
    ring.Write(message, payload.data(), 0, 16);       // before the end
    ring.Write(message, payload.data() + 16, 16, 16); // crosses the end
    ring.Commit(message, payload.data() + 32, 32, 8); // wholly past the end
    uint8_t buffer[40] = {};
    ASSERT_TRUE(ring.Read(buffer));
    EXPECT_EQ(0, std::memcmp(buffer, payload.data(), 40));
}

TEST_F(MessageRingTest, WriteBeyondTheReservedLengthIsRefused)
{
    LogCapture log;
    void* message = ring.Reserve(8);
    ASSERT_NE(nullptr, message);
    void* next = ring.Reserve(8);
    ASSERT_NE(nullptr, next);
    uint32_t zeros[2] = {0, 0};
    ring.Write(next, zeros, 0, 8);
    std::vector<uint8_t> payload = Pattern(16, 5);
    // message takes 0..12 and the length word of next 12..16. This write would cover 8..16 and so
    // replace that word.
    ring.Write(message, payload.data(), 4, 8);
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(1, log.Count("MessageRing::Write of 8 bytes at offset 4 exceeds the message length 8"));
    EXPECT_EQ(8u, *static_cast<uint32_t*>(next));
}

TEST_F(MessageRingTest, ReadIntoASmallBufferCopiesWhatFitsAndConsumesTheMessage)
{
    std::vector<uint8_t> payload = Pattern(20, 2);
    void* message = ring.Reserve(20);
    ring.Commit(message, payload.data(), 0, 20);
    void* after = ring.Reserve(4);
    uint32_t word = 0xA5A5A5A5u;
    ring.Commit(after, &word, 0, 4);

    uint8_t buffer[12] = {};
    uint32_t length = 0;
    ASSERT_TRUE(ring.Read(buffer, 8, &length));
    // The length is the full 20 although 8 bytes were copied, so a caller can tell that the
    // message was cut. The other 12 bytes are gone: the next read delivers the message after it.
    EXPECT_EQ(20u, length);
    EXPECT_EQ(0, std::memcmp(buffer, payload.data(), 8));
    EXPECT_EQ(0, buffer[8]);
    uint32_t read = 0;
    ASSERT_TRUE(ring.Read(&read));
    EXPECT_EQ(word, read);
}

TEST(MessageRingCreate, RefusesSizesThatAreNotPowersOfTwo)
{
    LogCapture log;
    MessageRing ring;
    EXPECT_FALSE(ring.Create(100));
    EXPECT_FALSE(ring.Create(0));
    EXPECT_EQ(2u, log.Get().size());
    // After a refused Create, Reserve and Read fail in the ordinary way, and a later Create with a
    // valid size still works.
    EXPECT_EQ(nullptr, ring.Reserve(4));
    uint8_t buffer[4];
    EXPECT_FALSE(ring.Read(buffer));
    EXPECT_TRUE(ring.Create(4096));
    EXPECT_EQ(4096u, ring.GetSize());
}

// A commit that runs ahead of an earlier reservation yields through the sleep
// hook; the hook tells the test that the late commit is waiting.
std::atomic<bool> g_CommitWaiting{false};
Semaphore* g_CommitWaitingSignal = nullptr;

void NoteCommitWaiting(uint32_t)
{
    // The hook can run many times during one wait; exchange lets only the first call signal.
    if (!g_CommitWaiting.exchange(true))
        g_CommitWaitingSignal->Signal();
    std::this_thread::yield();
}

TEST(MessageRingOrder, CommitOfALaterReservationWaitsForTheEarlierOne)
{
    MessageRing ring;
    ASSERT_TRUE(ring.Create(256));
    Semaphore waiting;
    g_CommitWaiting = false;
    // Set before the hook is installed, since the hook dereferences it.
    g_CommitWaitingSignal = &waiting;
    ThreadSleepHook previous = SetThreadSleepHook(&NoteCommitWaiting);

    uint32_t a = 0xAAAA, b = 0xBBBB;
    void* first = ring.Reserve(4);
    void* second = ring.Reserve(4);
    std::thread late([&] { ring.Commit(second, &b, 0, 4); });
    // Returns once the late commit is held up, so the read that follows meets a ring whose second
    // message is waiting behind the first.
    waiting.WaitForSignal();
    uint32_t read = 0;
    EXPECT_FALSE(ring.Read(&read));
    ring.Commit(first, &a, 0, 4);
    late.join();
    // Restored after the join, when late can no longer call the hook, and while the semaphore it
    // signals still exists.
    SetThreadSleepHook(previous);

    ASSERT_TRUE(ring.Read(&read));
    EXPECT_EQ(a, read);
    ASSERT_TRUE(ring.Read(&read));
    EXPECT_EQ(b, read);
    EXPECT_FALSE(ring.Read(&read));
}

// Several producers post messages of many lengths through a small ring while
// one consumer drains it: each producer's messages arrive whole and in order.
TEST(MessageRingConcurrency, ProducersPostThroughASmallRingToOneConsumer)
{
    const int kProducers = 4;
    const int kMessagesPerProducer = 2000;
    MessageRing ring;
    ASSERT_TRUE(ring.Create(512));

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back(
            [&ring, p]
            {
                for (int seq = 0; seq < kMessagesPerProducer; ++seq)
                {
                    // Lengths run from 8, the size of the header, to 48. Producer 2 at seq 10
                    // gives 132 % 41 = 9 and so 17 bytes.
                    uint32_t length = 8 + static_cast<uint32_t>((seq * 13 + p) % 41);
                    uint8_t message[64];
                    uint32_t header[2] = {static_cast<uint32_t>(p), static_cast<uint32_t>(seq)};
                    std::memcpy(message, header, 8);
                    for (uint32_t i = 8; i < length; ++i)
                        message[i] = static_cast<uint8_t>(p * 31 + seq + i);
                    void* reserved;
                    while ((reserved = ring.Reserve(length)) == nullptr)
                        ThreadSleep(0);
                    ring.Write(reserved, message, 0, 8);
                    // For a message of length 8 this passes zero bytes and only publishes the
                    // header.
                    ring.Commit(reserved, message + 8, 8, length - 8);
                }
            });
    }

    std::vector<int> next(kProducers, 0);
    int bad = 0;
    for (int received = 0; received < kProducers * kMessagesPerProducer;)
    {
        uint8_t buffer[64];
        uint32_t length = 0;
        if (!ring.Read(buffer, sizeof(buffer), &length))
        {
            ThreadSleep(0);
            continue;
        }
        // Counted before the checks, so a damaged message still brings the loop to its end.
        ++received;
        uint32_t header[2];
        std::memcpy(header, buffer, 8);
        uint32_t p = header[0], seq = header[1];
        // p is tested first because it indexes next.
        if (p >= kProducers || static_cast<int>(seq) != next[p])
        {
            ++bad;
            continue;
        }
        ++next[p];
        if (length != 8 + (seq * 13 + p) % 41)
            ++bad;
        for (uint32_t i = 8; i < length; ++i)
            bad += buffer[i] != static_cast<uint8_t>(p * 31 + seq + i);
    }
    // Joined only after the ring is drained: a producer waiting for room depends on the reads
    // above.
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(0, bad);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(kMessagesPerProducer, next[p]);
}
} // namespace
