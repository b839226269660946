#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportConfig.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

uint8_t Q(QosType type)
{
    return static_cast<uint8_t>(type);
}

// Channels 0..4: Unreliable, Reliable, ReliableFragmented, UnreliableSequenced, AllCostDelivery.
const uint8_t kChannels[] = {Q(QosType::Unreliable), Q(QosType::Reliable), Q(QosType::ReliableFragmented),
                             Q(QosType::UnreliableSequenced), Q(QosType::AllCostDelivery)};
const ChannelTable kTable = {kChannels, 5};

SystemHeader Header(uint8_t type)
{
    return SystemHeader{type, 7, 0x1235, 2, 5};
}
} // namespace

TEST(PacketFormats, ConnectRequestsInBothLayouts)
{
    const Bytes layoutB = {0, 0, 1, 0, 7, 0x12, 0x35, 0, 2, 0, 5, 0x01, 0x00, 0x02, 0x00, 0xDB, 0x79, 0x56, 0xAD};
    const Bytes layoutA = {0, 0, 1, 0, 7, 0x12, 0x35, 0, 2, 0, 5, 0x00, 0x01, 0x00, 0x01, 0xAD, 0x56, 0x79, 0xDB};
    for (const Bytes* golden : {&layoutB, &layoutA})
    {
        ConnectRequest request = {};
        request.header = Header(kSystemConnect);
        request.layout = golden == &layoutB ? kLayoutB : kLayoutA;
        request.crc = 0xDB7956ADu;
        uint8_t out[64];
        ASSERT_EQ(WriteConnectRequest(request, out, sizeof(out)), 19u);
        EXPECT_EQ(Bytes(out, out + 19), *golden);
        ConnectRequest read;
        ASSERT_TRUE(ReadConnectRequest(golden->data(), golden->size(), &read));
        EXPECT_EQ(read.layout, request.layout);
        EXPECT_EQ(read.header.sessionId, 0x1235);
        EXPECT_EQ(read.header.receiverConnectionId, 5);
        EXPECT_TRUE(ConnectRequestMatchesCRC(read, 0xDB7956ADu));
    }
    // Either byte order of the version, and of a layout-A sender's CRC.
    Bytes swapped = layoutA;
    const uint8_t littleA[] = {0x01, 0x00, 0x01, 0x00, 0xDB, 0x79, 0x56, 0xAD};
    std::memcpy(swapped.data() + 11, littleA, 8);
    ConnectRequest read;
    ASSERT_TRUE(ReadConnectRequest(swapped.data(), swapped.size(), &read));
    EXPECT_EQ(read.layout, kLayoutA);
    EXPECT_TRUE(ConnectRequestMatchesCRC(read, 0xDB7956ADu));
    Bytes bigB = layoutB;
    const uint8_t bigVersion[] = {0x00, 0x02, 0x00, 0x01};
    std::memcpy(bigB.data() + 11, bigVersion, 4);
    ASSERT_TRUE(ReadConnectRequest(bigB.data(), bigB.size(), &read));
    EXPECT_EQ(read.layout, kLayoutB);
    EXPECT_FALSE(ConnectRequestMatchesCRC(read, 0xAD5679DBu));

    Bytes unknown = layoutB;
    unknown[12] = 0x07;
    EXPECT_FALSE(ReadConnectRequest(unknown.data(), unknown.size(), &read));
    EXPECT_FALSE(ReadConnectRequest(layoutB.data(), 18, &read));

    ConnectRequest relay = {};
    relay.header = Header(kSystemRelayConnect);
    relay.layout = kLayoutB;
    relay.peerRelayNodeId = 0x0102;
    relay.ownRelayNodeId = 0x0304;
    std::memcpy(relay.networkId, "netid-8b", 8);
    uint8_t out[64];
    ASSERT_EQ(WriteConnectRequest(relay, out, sizeof(out)), 31u);
    EXPECT_EQ(Bytes(out + 19, out + 23), (Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(ReadConnectRequest(out, 31, &read));
    EXPECT_EQ(std::memcmp(read.networkId, "netid-8b", 8), 0);
}

TEST(PacketFormats, PingAndDisconnect)
{
    const Bytes ping = {0, 0, 4, 0, 7, 0x12, 0x35, 0, 2, 0, 5, 0, 0, 0x10, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0x0A, 3, 7,
                        0x21, 0x43};
    PingPacket packet = {Header(kSystemPing), 0x1000, 0x0F00, 10, 3, 7, 0x4321};
    uint8_t out[64];
    ASSERT_EQ(WritePing(packet, out, sizeof(out)), 27u);
    EXPECT_EQ(Bytes(out, out + 27), ping);
    PingPacket read;
    ASSERT_TRUE(ReadPing(ping.data(), ping.size(), &read));
    EXPECT_EQ(read.receiverSessionId, 0x4321);
    EXPECT_EQ(read.sentTime, 0x1000u);
    EXPECT_EQ(read.lossPercent, 7);

    const Bytes disconnect = {0, 0, 3, 0, 7, 0x12, 0x35, 0, 2, 0, 5, 0x01, 0x00, 0x02, 0x00, 10};
    ASSERT_EQ(WriteDisconnect(DisconnectPacket{Header(kSystemDisconnect), 10, kLayoutB}, out, sizeof(out)), 16u);
    EXPECT_EQ(Bytes(out, out + 16), disconnect);
    DisconnectPacket reason;
    ASSERT_TRUE(ReadDisconnect(disconnect.data(), disconnect.size(), &reason));
    EXPECT_EQ(reason.reason, 10);
    EXPECT_EQ(reason.version, kLayoutB);

    NetworkLogCapture log;
    EXPECT_FALSE(ReadPing(ping.data(), 26, &read));
    EXPECT_TRUE(ReportDisconnectReason(reason.reason));
    EXPECT_TRUE(ReportDisconnectReason(0));
    EXPECT_FALSE(ReportDisconnectReason(0x33));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Warning: malformed ping received\n",
                                                   "Log: Channel configuration mismatch\n",
                                                   "Error: Hack attack in disconnect packet\n"}));
}

TEST(PacketFormats, UserPacketHeadersAndTheirAcknowledgementBits)
{
    struct Case
    {
        uint32_t acksType;
        Bytes bits;
    };
    const Case cases[] = {
        {0, {}},
        {1, {0x11, 0x11, 0x11, 0x11}},
        {2, {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x80}},
        {3, {0x33, 0x33, 0x33, 0x33, 0x80, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11}},
        {4, {0x44, 0x44, 0x44, 0x44, 0x33, 0x33, 0x33, 0x33, 0x80, 0x22, 0x22, 0x22, 0x11, 0x11, 0x11, 0x11}},
    };
    for (const Case& c : cases)
    {
        UserPacketHeader header = {0x0102, 0x0304, 0x0506, 0x0708, {0x11111111u, 0x80222222u, 0x33333333u, 0x44444444u}};
        if (c.acksType == 2)
            header.ackBits[1] = 0x80222222u;
        Bytes golden = {1, 2, 3, 4, 5, 6};
        if (c.acksType != 0)
        {
            golden.push_back(7);
            golden.push_back(8);
        }
        golden.insert(golden.end(), c.bits.begin(), c.bits.end());
        uint8_t out[32];
        size_t size = WriteUserPacketHeader(header, c.acksType, out, sizeof(out));
        ASSERT_EQ(size, GetUserPacketHeaderSize(c.acksType));
        EXPECT_EQ(Bytes(out, out + size), golden) << c.acksType;

        UserPacketHeader read;
        ASSERT_EQ(ReadUserPacketHeader(golden.data(), golden.size(), c.acksType, &read), golden.size());
        for (uint32_t word = 0; word < c.acksType; ++word)
            EXPECT_EQ(read.ackBits[word], header.ackBits[word]) << c.acksType << " " << word;
        if (c.acksType == 0)
            continue;
        NetworkLogCapture log;
        EXPECT_EQ(ReadUserPacketHeader(golden.data(), golden.size() - 1, c.acksType, &read), 0u);
        EXPECT_EQ(log.Get(), std::vector<std::string>{"Warning: received packet too short to hold regular acks, "
                                                      "connection {258} will be closed\n"});
    }
    EXPECT_EQ(GetUserPacketHeaderSize(4), 24u);

    NetworkLogCapture log;
    const uint8_t five[] = {0, 1, 2, 3, 4};
    EXPECT_EQ(ClassifyDatagram(five, 5), DatagramKind::Dropped);
    EXPECT_EQ(ClassifyDatagram(Bytes{0, 1, 0, 0, 0, 0}.data(), 6), DatagramKind::User);
    EXPECT_EQ(ClassifyDatagram(Bytes{0, 0, 4, 0, 0, 0}.data(), 6), DatagramKind::System);
    EXPECT_EQ(log.Get(), std::vector<std::string>{
                             "Warning: Received packet has size less than Packet header, possible hack attack\n"});
    EXPECT_EQ(NextFragmentedMessageId(255), 1);
    EXPECT_EQ(NextFragmentedMessageId(1), 2);
}

TEST(PacketFormats, LayoutAMessagesAndCombinedEntries)
{
    // Reliable "hi" id 42; a fragment 3 of 5 of message 9; sequence 200; combined "ab" + "c".
    const Bytes golden = {1, 0x00, 0x07, 0x00, 0x2A, 'h', 'i',
                          2, 0x00, 0x09, 0x00, 0x2B, 9, 3, 5, 'x',
                          3, 0x00, 0x05, 200, 'y',
                          1, 0x80, 0x0A, 0x00, 0x2C, 2, 'a', 'b', 1, 'c'};
    LayoutAReader reader(golden.data(), golden.size(), kTable);
    std::vector<TransportMessage> messages;
    TransportMessage message;
    while (reader.Next(&message))
        messages.push_back(message);
    ASSERT_EQ(reader.GetResult(), PacketReadResult::Ok);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].reliableId, 42);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[0].payload), messages[0].payloadSize), "hi");
    EXPECT_EQ(messages[1].fragmentId, 9);
    EXPECT_EQ(messages[1].fragmentIndex, 3);
    EXPECT_EQ(messages[1].fragmentCount, 5);
    EXPECT_EQ(messages[2].sequence, 200);
    EXPECT_TRUE(messages[3].combined);
    CombinedEntryReader entries(messages[3].payload, messages[3].payloadSize, false, false);
    const uint8_t* entry;
    size_t size;
    std::string joined;
    while (entries.Next(&entry, &size))
        joined += std::string(reinterpret_cast<const char*>(entry), size) + "|";
    EXPECT_FALSE(entries.IsMalformed());
    EXPECT_EQ(joined, "ab|c|");

    Bytes written(golden.size());
    size_t at = 0;
    for (const TransportMessage& m : messages)
        at += WriteLayoutAMessage(m, kChannels[m.channel], written.data() + at, written.size() - at);
    EXPECT_EQ(written, golden);

    // Two-byte entry lengths when MaxCombinedReliableMessageSize is 256 or more.
    uint8_t two[8];
    const uint8_t text[] = {'a', 'b', 'c'};
    ASSERT_EQ(WriteCombinedEntry(text, 3, false, true, two, sizeof(two)), 5u);
    EXPECT_EQ(Bytes(two, two + 5), (Bytes{0, 3, 'a', 'b', 'c'}));
}

TEST(PacketFormats, LayoutBLengthsBlocksAndCombinedMessages)
{
    struct LengthCase
    {
        size_t length;
        Bytes bytes;
    };
    const LengthCase lengths[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}},
                                  {32767, {0xFF, 0xFF}}, {32768, {}}};
    for (const LengthCase& c : lengths)
    {
        uint8_t out[2];
        size_t size = WriteLayoutBLength(c.length, out, sizeof(out));
        EXPECT_EQ(Bytes(out, out + size), c.bytes) << c.length;
        size_t read = 0;
        if (size != 0)
        {
            EXPECT_EQ(ReadLayoutBLength(out, size, &read), size);
            EXPECT_EQ(read, c.length);
        }
    }

    // Unreliable "u"; a block id 0x0506 holding reliable "r" and a combined
    // reliable message ("ab", "c"); an all-cost message id 0x0708; sequenced 9.
    const Bytes golden = {0, 1, 'u',
                          255, 13, 0x05, 0x06, 1, 1, 'r', 254, 1, 5, 2, 'a', 'b', 1, 'c',
                          4, 3, 0x07, 0x08, 'z',
                          3, 2, 9, 's'};
    for (bool skip : {false, true})
    {
        LayoutBReader reader(golden.data(), golden.size(), kTable);
        std::string seen;
        TransportMessage m;
        LayoutBReader::Item item;
        while ((item = reader.Next(&m)) != LayoutBReader::kEnd && item != LayoutBReader::kRefused)
        {
            if (item == LayoutBReader::kBlockStart)
            {
                EXPECT_EQ(m.blockId, 0x0506);
                EXPECT_EQ(m.payloadSize, 11u);
                seen += "[";
                if (skip)
                    reader.SkipBlock();
                continue;
            }
            seen += std::to_string(m.channel) + (m.combined ? "c" : "") + (m.inBlock ? "b" : "") + ":" +
                    std::string(reinterpret_cast<const char*>(m.payload), m.payloadSize) + " ";
            EXPECT_EQ(m.reliableId, m.channel == 4 ? 0x0708 : 0);
            EXPECT_EQ(m.sequence, m.channel == 3 ? 9 : 0);
        }
        ASSERT_EQ(item, LayoutBReader::kEnd);
        EXPECT_EQ(seen, skip ? "0:u [4:z 3:s " : "0:u [1b:r 1cb:\002ab\001c 4:z 3:s ");
    }

    // The same datagram from the writers.
    uint8_t out[64];
    size_t at = 0;
    const uint8_t u[] = {'u'}, r[] = {'r'}, entries[] = {2, 'a', 'b', 1, 'c'}, z[] = {'z'}, s[] = {'s'};
    at += WriteLayoutBMessage(TransportMessage{0, false, false, 0, 0, 0, 0, 0, 0, u, 1}, kChannels[0], out + at, 64 - at);
    uint8_t block[32];
    size_t content = WriteLayoutBMessage(TransportMessage{1, false, true, 0, 0, 0, 0, 0, 0, r, 1}, kChannels[1], block, 32);
    content += WriteLayoutBMessage(TransportMessage{1, true, true, 0, 0, 0, 0, 0, 0, entries, 5}, kChannels[1],
                                   block + content, 32 - content);
    at += WriteLayoutBBlockHeader(0x0506, content, out + at, 64 - at);
    std::memcpy(out + at, block, content);
    at += content;
    at += WriteLayoutBMessage(TransportMessage{4, false, false, 0, 0x0708, 0, 0, 0, 0, z, 1}, kChannels[4], out + at,
                              64 - at);
    at += WriteLayoutBMessage(TransportMessage{3, false, false, 0, 0, 9, 0, 0, 0, s, 1}, kChannels[3], out + at, 64 - at);
    EXPECT_EQ(Bytes(out, out + at), golden);
}

TEST(PacketFormats, ReadersRefuseWhatDoesNotFit)
{
    struct Case
    {
        const char* name;
        bool layoutB;
        Bytes bytes;
        PacketReadResult result;
    };
    const Case cases[] = {
        {"A length beyond the datagram", false, {0, 0x00, 0x05, 'x'}, PacketReadResult::Malformed},
        {"A length below the reliable header", false, {1, 0x00, 0x04, 0, 1}, PacketReadResult::Malformed},
        {"A remainder shorter than a header", false, {0, 0x00}, PacketReadResult::Malformed},
        {"A fragment index at its count", false, {2, 0x00, 0x08, 0, 1, 9, 5, 5}, PacketReadResult::Malformed},
        {"A fragment count of 0", false, {2, 0x00, 0x08, 0, 1, 9, 0, 0}, PacketReadResult::Malformed},
        {"A fragment count above 128", false, {2, 0x00, 0x08, 0, 1, 9, 0, 129}, PacketReadResult::Malformed},
        {"A combined unreliable message", false, {0, 0x80, 0x03}, PacketReadResult::Malformed},
        {"A channel beyond the table", false, {5, 0x00, 0x03}, PacketReadResult::UnknownChannel},
        {"B length beyond the datagram", true, {0, 3, 'x'}, PacketReadResult::Malformed},
        {"B length below the QoS fields", true, {4, 1, 0}, PacketReadResult::Malformed},
        {"B two-byte length cut", true, {0, 0x80}, PacketReadResult::Malformed},
        {"B block shorter than its id", true, {255, 1, 0}, PacketReadResult::Malformed},
        {"B block beyond the datagram", true, {255, 5, 0, 1, 0, 0}, PacketReadResult::Malformed},
        {"B message running past its block", true, {255, 4, 0, 1, 0, 3, 'a', 'b'}, PacketReadResult::Malformed},
        {"B block inside a block", true, {255, 5, 0, 1, 255, 1, 0}, PacketReadResult::Malformed},
        {"B combined marker before a marker", true, {254, 255, 0}, PacketReadResult::Malformed},
        {"B fragment index at its count", true, {2, 4, 9, 2, 2, 'x'}, PacketReadResult::Malformed},
        {"B fragment count above 128", true, {2, 4, 9, 0, 200, 'x'}, PacketReadResult::Malformed},
        {"B a channel beyond the table", true, {7, 0}, PacketReadResult::UnknownChannel},
    };
    for (const Case& c : cases)
    {
        PacketReadResult result;
        if (c.layoutB)
        {
            LayoutBReader reader(c.bytes.data(), c.bytes.size(), kTable);
            TransportMessage m;
            LayoutBReader::Item item;
            while ((item = reader.Next(&m)) == LayoutBReader::kMessage || item == LayoutBReader::kBlockStart)
            {
            }
            result = reader.GetResult();
        }
        else
        {
            LayoutAReader reader(c.bytes.data(), c.bytes.size(), kTable);
            TransportMessage m;
            while (reader.Next(&m))
            {
            }
            result = reader.GetResult();
        }
        EXPECT_EQ(result, c.result) << c.name;
    }

    // A combined entry running past its message.
    const uint8_t entries[] = {2, 'a', 'b', 3, 'c'};
    CombinedEntryReader reader(entries, sizeof(entries), true, false);
    const uint8_t* entry;
    size_t size;
    EXPECT_TRUE(reader.Next(&entry, &size));
    EXPECT_FALSE(reader.Next(&entry, &size));
    EXPECT_TRUE(reader.IsMalformed());

    NetworkLogCapture log;
    ReportPacketReadResult(PacketReadResult::Malformed);
    ReportPacketReadResult(PacketReadResult::UnknownChannel);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n",
                             "Warning: Received packet contains message for non-existing channel. Possible hack attack, "
                             "connection will be closed.\n"}));
    EXPECT_EQ(ReadSystemType(Bytes{0, 0, 8}.data(), 3), 0);
    EXPECT_EQ(ReadSystemType(Bytes{0, 0, 9}.data(), 3), 9);
}

TEST(PacketFormats, RelayMessagesAndBroadcasts)
{
    RelayConnectionRequest request = {};
    std::memcpy(request.networkId, "NNNNNNNN", 8);
    std::memcpy(request.sourceId, "SSSSSSSS", 8);
    request.nodeId = 0x0A0B;
    request.connectionId = 3;
    uint8_t out[128];
    ASSERT_EQ(WriteRelayConnectionRequest(request, out, sizeof(out)), 27u);
    Bytes golden = {0, 0, 5, 0x00, 0x01, 0x01, 0x00};
    golden.insert(golden.end(), 8, 'N');
    golden.insert(golden.end(), 8, 'S');
    golden.insert(golden.end(), {0x0A, 0x0B, 0, 3});
    EXPECT_EQ(Bytes(out, out + 27), golden);

    const Bytes answer = {0, 0, 5, 0, 0, 3, 0, 4, 0, 9};
    RelayConnectionAnswer read;
    ASSERT_TRUE(ReadRelayConnectionAnswer(answer.data(), answer.size(), &read));
    EXPECT_EQ(read.connectionId, 3);
    EXPECT_EQ(read.hostNodeId, 4);
    EXPECT_EQ(read.peerNodeId, 9);
    uint16_t node = 0;
    ASSERT_EQ(WriteRelayNodeMessage(kSystemRelayKeepAlive, 0x0102, out, sizeof(out)), 5u);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 0, 7, 1, 2}));
    EXPECT_TRUE(ReadRelayNodeMessage(out, 5, kSystemRelayKeepAlive, &node));
    EXPECT_EQ(node, 0x0102);
    uint16_t destination = 0, sender = 0;
    ASSERT_EQ(WriteRelayPrefix(0x0304, 0x0506, out, sizeof(out)), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 5, 6}));
    EXPECT_TRUE(ReadRelayPrefix(out, 4, &destination, &sender));
    EXPECT_EQ(sender, 0x0506);

    BroadcastPacket broadcast = {4000, 0x01020304, 7, 8, nullptr, 0};
    ASSERT_EQ(WriteBroadcast(broadcast, out, sizeof(out)), 49u);
    EXPECT_EQ(Bytes(out, out + 9), (Bytes{0, 0, 9, 0x0F, 0xA0, 1, 2, 3, 4}));
    BroadcastPacket back;
    ASSERT_TRUE(ReadBroadcast(out, 49, &back));
    EXPECT_EQ(back.payloadSize, 0u);
    EXPECT_EQ(back.subversion, 8u);
    EXPECT_FALSE(ReadBroadcast(out, 48, &back));

    NetworkLogCapture log;
    uint8_t networkId[8];
    EXPECT_FALSE(ReadRelayConnectionAnswer(answer.data(), 9, &read));
    EXPECT_FALSE(ReadRelayDisconnectionFromServer(answer.data(), 10, networkId));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"Log: malformed connection packet from relay come in\n",
                                                   "Log: malformed disconnection packet from relay come in\n"}));
}
