/*
 * Checks the connection settings that both ends must agree on and the values a host derives from
 * them. A configuration is built channel by channel, then copied into normalised forms that fill
 * in defaults, correct the acknowledgement type and compute the handshake CRC. The tests cover
 * these steps along with the limits, the refusals and the log lines that go with them. Refused
 * values leave the configuration as it was.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Networking/Transport/TransportConfig.h"
#include "tests/Runtime/Networking/NetworkLogCapture.h"

namespace
{
// AddChannel and GetQosEntry take raw bytes, so values outside the enum can be tested too.
uint8_t Qos(QosType type)
{
    return static_cast<uint8_t>(type);
}
} // namespace

TEST(TransportConfig, PacketSizeRefusalKeepsTheOldValue)
{
    NetworkLogCapture log;
    ConnectionConfig config;
    EXPECT_FALSE(config.SetPacketSize(37));
    EXPECT_EQ(config.m_PacketSize, 1500);
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Packet size {37} is too small, min MTU {38}"});
    // 38 is the smallest size accepted; the refused 37 left the default of 1500 in place.
    EXPECT_TRUE(config.SetPacketSize(38));
    EXPECT_EQ(config.m_PacketSize, 38);
}

TEST(TransportConfig, ChannelLimitReadsAndReliableAcks)
{
    NetworkLogCapture log;
    ConnectionConfig config;
    EXPECT_EQ(config.AddChannel(Qos(QosType::Unreliable)), 0);
    EXPECT_EQ(config.m_AcksType, 0u);
    EXPECT_EQ(config.AddChannel(Qos(QosType::Reliable)), 1);
    // The first reliable channel raises the acknowledgement type from 0 to 1, as reliable delivery
    // cannot work without acknowledgements.
    EXPECT_EQ(config.m_AcksType, 1u);
    uint8_t last = 0;
    // Fills the configuration up to 254 channels; ids count from 0, so the last one is 253.
    while (config.GetChannelCount() < 254)
        last = config.AddChannel(Qos(QosType::StateUpdate));
    EXPECT_EQ(last, 253);
    EXPECT_TRUE(log.Get().empty());
    // A refused add returns 0, which is also the id of the first channel, so only the count shows
    // that nothing was added.
    EXPECT_EQ(config.AddChannel(Qos(QosType::Unreliable)), 0);
    EXPECT_EQ(config.GetChannelCount(), 254);
    EXPECT_EQ(config.GetChannel(1), Qos(QosType::Reliable));
    // An id past the end reads as 0, the unreliable type, and leaves a log line.
    EXPECT_EQ(config.GetChannel(254), 0);
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"exceeded channel limit, maximum allowed channels is 255",
                                                   "Channel num out of range max channel {253} requested channel {254}"}));
}

TEST(TransportConfig, QosTableFollowsItsHeaderRuleAndUnknownValuesReadAsUnreliable)
{
    for (uint8_t qos = 0; qos < kQosTypeCount; ++qos)
    {
        const QosEntry& entry = GetQosEntry(qos);
        // Three bytes for each type, two more for reliable, three more for fragmented, and one for
        // a sequence number when the message is not fragmented. ReliableFragmentedSequenced thus
        // takes 3 + 2 + 3 = 8.
        int expected = 3 + ((entry.flags & kQosReliable) ? 2 : 0) + ((entry.flags & kQosFragmented) ? 3 : 0) +
                       ((entry.flags & kQosFragmented) == 0 && (entry.flags & (kQosSequenced | kQosStateUpdate)) ? 1 : 0);
        EXPECT_EQ(entry.headerSize, expected) << int(qos);
    }
    EXPECT_EQ(GetQosEntry(Qos(QosType::AllCostDelivery)).flags, kQosReliable | kQosAllCost);
    EXPECT_EQ(GetQosEntry(Qos(QosType::ReliableFragmentedSequenced)).flags, 11);
    NetworkLogCapture log;
    // The addresses are compared, so the fallback has to be the table's own entry 0 and not a copy
    // of it.
    EXPECT_EQ(&GetQosEntry(11), &GetQosEntry(0));
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Error: wrong qos type: {11} Unreliable will use instead"});

    ConnectionConfig config;
    config.AddChannel(11);
    config.ValidateChannels();
    // AddChannel took the unknown value 11; validation then must not count it as reliable.
    EXPECT_EQ(config.m_HasReliable, 0);
}

// Golden values: python3's zlib.crc32 over the channel bytes, PacketSize and
// FragmentSize (2 bytes each, big-endian), the eight time-outs (4 bytes
// each, big-endian), the AcksType byte (0 without a reliable channel), the
// "AcksType is 2" byte and UsePlatformSpecificProtocols.
TEST(TransportConfig, CRCOfTheHandshakeFields)
{
    struct Case
    {
        std::vector<uint8_t> channels;
        uint32_t acksType;
        uint32_t pingTimeout;
        uint16_t packetSize;
        uint16_t fragmentSize;
        uint8_t platform;
        uint32_t crc;
        uint32_t acksAfter;
    };
    // The fourth and fifth rows differ only in the requested type, 3 or 2. Both end at 0 for lack
    // of a reliable channel, yet the CRCs differ, because the "is 2" byte comes from the requested
    // value. In the second row the reliable channel raises 0 to 1.
    const Case cases[] = {
        {{}, 0, 500, 1500, 500, 0, 0xdb7956adu, 0},
        {{3}, 0, 500, 1500, 500, 0, 0x99194583u, 1},
        {{0, 3}, 2, 500, 1500, 500, 0, 0x05257780u, 2},
        {{0}, 3, 500, 1500, 500, 0, 0xb2679f3cu, 0},
        {{0}, 2, 500, 1500, 500, 0, 0xab7cae7du, 0},
        {{}, 0, 501, 1500, 500, 0, 0xbe1e6debu, 0},
        {{8}, 4, 500, 38, 30, 1, 0x3fe2bb4du, 4},
    };
    for (const Case& c : cases)
    {
        ConnectionConfig config;
        for (uint8_t qos : c.channels)
            config.AddChannel(qos);
        // Set after the channels, because adding a reliable one changes this field itself and
        // would hide the normalisation under test.
        config.m_AcksType = c.acksType;
        config.m_PingTimeout = c.pingTimeout;
        config.SetPacketSize(c.packetSize);
        config.m_FragmentSize = c.fragmentSize;
        config.m_UsePlatformSpecificProtocols = c.platform;
        NormalizedConnectionConfig normalized(config);
        uint8_t stored[4];
        std::memcpy(stored, &normalized.m_CRC, 4);
        // The CRC is kept in memory in big-endian order. Reading it byte by byte gives the same
        // number on any machine.
        EXPECT_EQ(uint32_t(stored[0]) << 24 | stored[1] << 16 | stored[2] << 8 | stored[3], c.crc) << std::hex << c.crc;
        EXPECT_EQ(normalized.m_Config.m_AcksType, c.acksAfter);
    }

    // Fields outside the handshake leave the CRC as it is.
    ConnectionConfig base;
    uint32_t baseCRC = base.ComputeCRC();
    void (*const changes[])(ConnectionConfig&) = {
        [](ConnectionConfig& c) { c.m_SendDelay = 0; },         [](ConnectionConfig& c) { c.m_AckDelay = 1; },
        [](ConnectionConfig& c) { c.m_NetworkDropThreshold = 50; }, [](ConnectionConfig& c) { c.m_OverflowDropThreshold = 9; },
        [](ConnectionConfig& c) { c.m_InitialBandwidth = 7; },
    };
    for (auto change : changes)
    {
        // Each change is made to a fresh configuration, so no change can cancel another.
        ConnectionConfig other;
        change(other);
        EXPECT_EQ(other.ComputeCRC(), baseCRC);
    }
}

TEST(TransportConfig, CopiesNormalisationAndTheHostsDerivedValues)
{
    ConnectionConfig config;
    // 0 stands for "use the default"; a copy replaces it with 150000 while this object keeps the
    // 0.
    config.m_InitialBandwidth = 0;
    config.AddChannel(Qos(QosType::Unreliable));
    config.AddChannel(Qos(QosType::ReliableSequenced));
    EXPECT_EQ(config.MakeCopy().m_InitialBandwidth, 150000u);

    ConnectionConfig special;
    special.SetPacketSize(1400);
    special.m_MinUpdateTimeout = 4;
    special.m_DisconnectTimeout = 9000;
    special.AddChannel(Qos(QosType::Unreliable));
    HostTopology topology(config, 3);
    EXPECT_EQ(topology.GetDefaultConfig().m_InitialBandwidth, 150000u);
    // Special configurations are numbered from 1, as the default is 0, but are stored from index
    // 0.
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 1);
    EXPECT_EQ(topology.GetSpecialConfigs()[0].m_InitialBandwidth, 150000u);

    HostConfigs host = NormalizeTopology(topology);
    // Slot 0 is not a connection; one special and three default connections follow it, which makes
    // 5.
    EXPECT_EQ(host.m_SlotCount, 5u);
    // The host takes the largest packet size and the smallest update timeout over both
    // configurations, so that its buffers and its timer suit each connection.
    EXPECT_EQ(host.m_LargestPacketSize, 1500);
    EXPECT_EQ(host.m_SmallestMinUpdateTimeout, 4u);
    // Connection 1 has the special configuration's one channel, 2 to 4 the default's two.
    EXPECT_EQ(host.m_ChannelTotal, 7u);
    // 9000 for the disconnect timeout plus 4 for the update timeout of the special configuration.
    EXPECT_EQ(host.ForConnection(1).m_LargestTimeout, 9004u);
    EXPECT_EQ(host.ForConnection(2).m_LargestTimeout, 5010u);
    EXPECT_EQ(host.m_Configs[0].m_ChannelCount, 2);
    EXPECT_EQ(host.m_Configs[0].m_Channels[1], Qos(QosType::ReliableSequenced));
}

TEST(TransportConfig, TopologyAboveMaxPacketSizeIsRefusedWithAWarningPerConfiguration)
{
    NetworkLogCapture log;
    GlobalConfig global;
    ConnectionConfig config;
    HostTopology fits(config, 1);
    EXPECT_TRUE(CheckTopology(fits, global));
    global.m_MaxPacketSize = 1400;
    ConnectionConfig small;
    small.SetPacketSize(1000);
    HostTopology topology(config, 1);
    topology.AddSpecialConnectionConfig(small);
    topology.AddSpecialConnectionConfig(config);
    EXPECT_FALSE(CheckTopology(topology, global));
    // Each configuration over the limit gets its own line, so the check does not stop at the
    // first. The special one with 1000 bytes fits and stays silent, which is why the next is named
    // {2}.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Topology default config PacketSize {1500} is greater than global config MaxPacketSize "
                             "{1400} and will be decreased to {1400}",
                             "Topology exception config {2} PacketSize {1500} is greater than global config "
                             "MaxPacketSize {1400} and will be decreased to {1400}"}));
}

TEST(TransportConfig, GlobalDefaultsAndCopiesWithoutCallbacks)
{
    GlobalConfig global;
    EXPECT_EQ(global.m_ThreadAwakeTimeout, 10u);
    EXPECT_EQ(global.m_MaxTimerTimeout, 12000u);
    global.m_ReactorModel = 7;
    // An unknown reactor model reads as 0.
    EXPECT_EQ(global.GetReactorModel(), 0);
    global.m_EventAvailable = nullptr;
    global.m_ConnectionSendable = nullptr;
    GlobalConfig copy(global);
    // The copy puts callable functions in place of null, so code working on a copy can call them
    // without a test. The calls below would crash otherwise.
    ASSERT_NE(copy.m_EventAvailable, nullptr);
    ASSERT_NE(copy.m_ConnectionSendable, nullptr);
    copy.m_EventAvailable(1);
    copy.m_ConnectionSendable(1, 2);
}
