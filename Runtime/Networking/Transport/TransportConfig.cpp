#include "Runtime/Networking/Transport/TransportConfig.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Networking/NetworkLog.h"

namespace
{
const QosEntry kQosTable[kQosTypeCount] = {
    {0, 3}, {kQosFragmented, 6}, {kQosSequenced, 4}, {kQosReliable, 5}, {kQosReliable | kQosFragmented, 8},
    {kQosReliable | kQosSequenced, 6}, {kQosStateUpdate, 4}, {kQosReliable | kQosStateUpdate, 6},
    {kQosReliable | kQosAllCost, 5}, {kQosFragmented | kQosSequenced, 6},
    {kQosReliable | kQosFragmented | kQosSequenced, 8},
};

void NoEventAvailable(int)
{
}
void NoConnectionSendable(int, int)
{
}

void FeedBigEndian(uint32_t& crc, uint32_t value, int bytes)
{
    uint8_t buffer[4];
    for (int i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    crc = Crc32Update(crc, buffer, static_cast<size_t>(bytes));
}
} // namespace

const QosEntry& GetQosEntry(uint8_t qos)
{
    if (qos >= kQosTypeCount)
    {
        NetworkLog(kLogModeError, "Error: wrong qos type: {%d} Unreliable will use instead", qos);
        return kQosTable[0];
    }
    return kQosTable[qos];
}

ConnectionConfig::ConnectionConfig()
    : m_PacketSize(1500), m_FragmentSize(500), m_ResendTimeout(1200), m_DisconnectTimeout(2000),
      m_ConnectTimeout(2000), m_PingTimeout(500), m_ReducedPingTimeout(100), m_RelayRequestTimeout(5000),
      m_RelayKeepAliveTimeout(5000), m_AllCostTimeout(20), m_AcksType(0), m_HasReliable(0),
      m_UsePlatformSpecificProtocols(0), m_NetworkDropThreshold(5), m_OverflowDropThreshold(5),
      m_MaxConnectionAttempt(10), m_AckDelay(33), m_SendDelay(10), m_MinUpdateTimeout(10),
      m_MaxCombinedReliableMessageSize(100), m_MaxCombinedReliableMessageCount(10), m_MaxSentMessageQueueSize(1024),
      m_InitialBandwidth(150000), m_BandwidthPeakFactor(2.0f), m_WebSocketReceiveBufferMaxSize(0),
      m_UdpSocketReceiveBufferMaxSize(0)
{
    m_SSLCertFilePath[0] = 0;
    m_SSLPrivateKeyFilePath[0] = 0;
    m_SSLCAFilePath[0] = 0;
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kMinPacketSize)
    {
        NetworkLog(kLogModeError, "Packet size {%d} is too small, min MTU {%d}", size, kMinPacketSize);
        return false;
    }
    m_PacketSize = size;
    return true;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qos)
{
    if (m_Channels.size() >= kMaxChannels)
    {
        NetworkLog(kLogModeError, "exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    m_Channels.push_back(qos);
    if ((GetQosEntry(qos).flags & kQosReliable) != 0)
    {
        m_HasReliable = 1;
        if (m_AcksType == 0)
            m_AcksType = 1;
    }
    return static_cast<uint8_t>(m_Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint32_t id) const
{
    if (id >= m_Channels.size())
    {
        NetworkLog(kLogModeError, "Channel num out of range max channel {%d} requested channel {%d}",
                   static_cast<int>(m_Channels.size()) - 1, static_cast<int>(id));
        return 0;
    }
    return m_Channels[id];
}

void ConnectionConfig::ValidateChannels()
{
    for (uint8_t qos : m_Channels)
    {
        if ((GetQosEntry(qos).flags & kQosReliable) != 0)
            m_HasReliable = 1;
    }
    if (m_HasReliable && m_AcksType == 0)
        m_AcksType = 1;
}

ConnectionConfig ConnectionConfig::MakeCopy() const
{
    ConnectionConfig copy(*this);
    copy.ValidateChannels();
    if (copy.m_InitialBandwidth == 0 && copy.m_MinUpdateTimeout != 0)
        copy.m_InitialBandwidth = copy.m_PacketSize * 1000u / copy.m_MinUpdateTimeout;
    return copy;
}

uint32_t ConnectionConfig::ComputeCRC()
{
    uint32_t crc = Crc32Begin();
    if (!m_Channels.empty())
        crc = Crc32Update(crc, m_Channels.data(), m_Channels.size());
    FeedBigEndian(crc, m_PacketSize, 2);
    FeedBigEndian(crc, m_FragmentSize, 2);
    const uint32_t timeouts[] = {m_ResendTimeout,      m_DisconnectTimeout,   m_ConnectTimeout,
                                 m_PingTimeout,        m_ReducedPingTimeout,  m_RelayRequestTimeout,
                                 m_RelayKeepAliveTimeout, m_AllCostTimeout};
    for (uint32_t timeout : timeouts)
        FeedBigEndian(crc, timeout, 4);
    FeedBigEndian(crc, m_HasReliable ? m_AcksType & 0xFF : 0, 1);
    FeedBigEndian(crc, m_AcksType == 2 ? 1 : 0, 1);
    if (!m_HasReliable)
        m_AcksType = 0;
    FeedBigEndian(crc, m_UsePlatformSpecificProtocols, 1);
    return Crc32Finish(crc);
}

GlobalConfig::GlobalConfig()
    : m_ThreadAwakeTimeout(10), m_ReactorModel(0), m_ReactorMaximumReceivedMessages(1024),
      m_ReactorMaximumSentMessages(1024), m_MaxPacketSize(2000), m_MaxHosts(16), m_ThreadPoolSize(1),
      m_MinTimerTimeout(1), m_MaxTimerTimeout(12000), m_MinNetSimulatorTimeout(1), m_MaxNetSimulatorTimeout(12000),
      m_EventAvailable(&NoEventAvailable), m_ConnectionSendable(&NoConnectionSendable)
{
}

GlobalConfig::GlobalConfig(const GlobalConfig& other)
{
    *this = other;
}

GlobalConfig& GlobalConfig::operator=(const GlobalConfig& other)
{
    std::memcpy(static_cast<void*>(this), &other, sizeof(GlobalConfig));
    if (m_EventAvailable == nullptr)
        m_EventAvailable = &NoEventAvailable;
    if (m_ConnectionSendable == nullptr)
        m_ConnectionSendable = &NoConnectionSendable;
    return *this;
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t defaultConnectionCount)
    : m_ReceivedPoolSize(1024), m_SentMessagePoolSize(1024), m_MessagePoolSizeGrowthFactor(0.75f),
      m_DefaultConnectionCount(defaultConnectionCount), m_DefaultConfig(defaultConfig.MakeCopy())
{
}

int HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (m_SpecialConfigs.size() >= kMaxSpecialConfigs)
    {
        NetworkLog(kLogModeError, "exceeded special config limit, maximum allowed channels is 65535");
        return static_cast<int>(m_SpecialConfigs.size());
    }
    m_SpecialConfigs.push_back(config.MakeCopy());
    return static_cast<int>(m_SpecialConfigs.size());
}

NormalizedConnectionConfig::NormalizedConnectionConfig(const ConnectionConfig& source) : m_Config(source)
{
    m_Config.ValidateChannels();
    const std::vector<uint8_t>& channels = m_Config.GetChannels();
    m_ChannelCount = static_cast<uint8_t>(channels.size());
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::copy(channels.begin(), channels.end(), m_Channels);
    m_CRC = __builtin_bswap32(m_Config.ComputeCRC());
    const ConnectionConfig& c = m_Config;
    m_LargestTimeout = std::max({c.m_ConnectTimeout, c.m_ResendTimeout, c.m_PingTimeout, c.m_ReducedPingTimeout,
                                 c.m_RelayRequestTimeout, c.m_RelayKeepAliveTimeout, c.m_AllCostTimeout,
                                 c.m_DisconnectTimeout}) +
                       c.m_MinUpdateTimeout;
}

const NormalizedConnectionConfig& HostConfigs::ForConnection(uint32_t connectionId) const
{
    return connectionId >= 1 && connectionId < m_Configs.size() ? m_Configs[connectionId] : m_Configs[0];
}

HostConfigs NormalizeTopology(const HostTopology& topology)
{
    HostConfigs host;
    host.m_Configs.emplace_back(topology.GetDefaultConfig());
    for (const ConnectionConfig& special : topology.GetSpecialConfigs())
        host.m_Configs.emplace_back(special);
    uint32_t specialCount = static_cast<uint32_t>(topology.GetSpecialConfigs().size());
    host.m_SlotCount = topology.GetDefaultConnectionCount() + specialCount + 1;
    host.m_LargestPacketSize = 0;
    host.m_SmallestMinUpdateTimeout = UINT32_MAX;
    for (const NormalizedConnectionConfig& config : host.m_Configs)
    {
        host.m_LargestPacketSize = std::max(host.m_LargestPacketSize, config.m_Config.m_PacketSize);
        host.m_SmallestMinUpdateTimeout = std::min(host.m_SmallestMinUpdateTimeout, config.m_Config.m_MinUpdateTimeout);
    }
    host.m_ChannelTotal = 0;
    for (uint32_t id = 1; id < host.m_SlotCount; ++id)
        host.m_ChannelTotal += host.ForConnection(id).m_ChannelCount;
    return host;
}

bool CheckTopology(const HostTopology& topology, const GlobalConfig& global)
{
    bool accepted = true;
    uint16_t limit = global.m_MaxPacketSize;
    if (topology.GetDefaultConfig().m_PacketSize > limit)
    {
        NetworkLog(kLogModeWarning,
                   "Topology default config PacketSize {%d} is greater than global config MaxPacketSize {%d} and will "
                   "be decreased to {%d}",
                   topology.GetDefaultConfig().m_PacketSize, limit, limit);
        accepted = false;
    }
    const std::vector<ConnectionConfig>& specials = topology.GetSpecialConfigs();
    for (size_t i = 0; i < specials.size(); ++i)
    {
        if (specials[i].m_PacketSize <= limit)
            continue;
        NetworkLog(kLogModeWarning,
                   "Topology exception config {%d} PacketSize {%d} is greater than global config MaxPacketSize {%d} "
                   "and will be decreased to {%d}",
                   static_cast<int>(i + 1), specials[i].m_PacketSize, limit, limit);
        accepted = false;
    }
    return accepted;
}
