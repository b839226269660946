#pragma once

// The transport's configuration records. The scripting layer fills a
// GlobalConfig for the library, a ConnectionConfig per kind of connection
// (with its channels, one QosType each; the channel id is the index) and a
// HostTopology per host. When a host is made each configuration it uses is
// copied into a NormalizedConnectionConfig: channels validated, derived
// defaults filled in, and the CRC that both ends compare in the handshake.
// Refusals are logged and leave the record unchanged; a QoS value beyond the
// table reads as Unreliable. Plain records: one thread at a time.

#include <cstdint>
#include <vector>

enum class QosType : uint8_t
{
    Unreliable = 0,
    UnreliableFragmented = 1,
    UnreliableSequenced = 2,
    Reliable = 3,
    ReliableFragmented = 4,
    ReliableSequenced = 5,
    StateUpdate = 6,
    ReliableStateUpdate = 7,
    AllCostDelivery = 8,
    UnreliableFragmentedSequenced = 9,
    ReliableFragmentedSequenced = 10,
};

enum QosFlags : uint8_t
{
    kQosReliable = 1,
    kQosFragmented = 2,
    kQosStateUpdate = 4,
    kQosSequenced = 8,
    kQosAllCost = 16,
};

enum
{
    kQosTypeCount = 11,
    kMinPacketSize = 38,
    kMaxChannels = 254,
    kMaxSpecialConfigs = 65535,
};

struct QosEntry
{
    uint8_t flags;
    // The per-message header of the layout-A message format.
    uint8_t headerSize;
};

// The entry of a QoS byte; a value above 10 logs its error and gives
// Unreliable's.
const QosEntry& GetQosEntry(uint8_t qos);

class ConnectionConfig
{
public:
    ConnectionConfig();

    // Refuses 37 or less with its log; the field keeps its value.
    bool SetPacketSize(uint16_t size);
    // The new channel id; 0 with its log when 254 channels exist. A reliable
    // channel turns AcksType 0 into 1.
    uint8_t AddChannel(uint8_t qos);
    // The QoS byte of a channel; 0 with its log beyond the channel count.
    uint8_t GetChannel(uint32_t id) const;
    uint8_t GetChannelCount() const { return static_cast<uint8_t>(m_Channels.size()); }
    const std::vector<uint8_t>& GetChannels() const { return m_Channels; }

    // Looks every channel up (logging values beyond the table); sets the
    // has-reliable flag and AcksType 0 to 1 when a channel is reliable.
    void ValidateChannels();
    // A copy with validated channels and InitialBandwidth 0 replaced by
    // PacketSize * 1000 / MinUpdateTimeout.
    ConnectionConfig MakeCopy() const;
    // The CRC-32 over the handshake fields, in host order. Clears AcksType
    // when no channel is reliable.
    uint32_t ComputeCRC();

    uint16_t m_PacketSize;
    uint16_t m_FragmentSize;
    uint32_t m_ResendTimeout;
    uint32_t m_DisconnectTimeout;
    uint32_t m_ConnectTimeout;
    uint32_t m_PingTimeout;
    uint32_t m_ReducedPingTimeout;
    uint32_t m_RelayRequestTimeout;
    uint32_t m_RelayKeepAliveTimeout;
    uint32_t m_AllCostTimeout;
    uint32_t m_AcksType;
    uint8_t m_HasReliable;
    uint8_t m_UsePlatformSpecificProtocols;
    uint8_t m_NetworkDropThreshold;
    uint8_t m_OverflowDropThreshold;
    uint8_t m_MaxConnectionAttempt;
    uint32_t m_AckDelay;
    uint32_t m_SendDelay;
    uint32_t m_MinUpdateTimeout;
    uint16_t m_MaxCombinedReliableMessageSize;
    uint16_t m_MaxCombinedReliableMessageCount;
    uint16_t m_MaxSentMessageQueueSize;
    uint32_t m_InitialBandwidth;
    float m_BandwidthPeakFactor;
    uint16_t m_WebSocketReceiveBufferMaxSize;
    uint32_t m_UdpSocketReceiveBufferMaxSize;
    char m_SSLCertFilePath[1024];
    char m_SSLPrivateKeyFilePath[1024];
    char m_SSLCAFilePath[1024];

private:
    std::vector<uint8_t> m_Channels;
};

typedef void (*TransportEventAvailableCallback)(int hostId);
typedef void (*TransportConnectionSendableCallback)(int hostId, int connectionId);

struct GlobalConfig
{
    GlobalConfig();
    // A copy never holds a missing callback: the no-op stands in.
    GlobalConfig(const GlobalConfig& other);
    GlobalConfig& operator=(const GlobalConfig& other);

    // ReactorModel with values above 2 taken as 0.
    uint8_t GetReactorModel() const { return m_ReactorModel > 2 ? 0 : m_ReactorModel; }

    uint32_t m_ThreadAwakeTimeout;
    uint8_t m_ReactorModel;
    uint16_t m_ReactorMaximumReceivedMessages;
    uint16_t m_ReactorMaximumSentMessages;
    uint16_t m_MaxPacketSize;
    uint16_t m_MaxHosts;
    uint8_t m_ThreadPoolSize;
    uint32_t m_MinTimerTimeout;
    uint32_t m_MaxTimerTimeout;
    uint32_t m_MinNetSimulatorTimeout;
    uint32_t m_MaxNetSimulatorTimeout;
    TransportEventAvailableCallback m_EventAvailable;
    TransportConnectionSendableCallback m_ConnectionSendable;
};

class HostTopology
{
public:
    // Copies and validates the default configuration.
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t defaultConnectionCount);

    // The new number of special configurations, which is the connection id
    // that uses it; beyond 65535 logs its refusal and adds nothing.
    int AddSpecialConnectionConfig(const ConnectionConfig& config);
    const ConnectionConfig& GetDefaultConfig() const { return m_DefaultConfig; }
    const std::vector<ConnectionConfig>& GetSpecialConfigs() const { return m_SpecialConfigs; }
    uint16_t GetDefaultConnectionCount() const { return m_DefaultConnectionCount; }

    uint16_t m_ReceivedPoolSize;
    uint16_t m_SentMessagePoolSize;
    float m_MessagePoolSizeGrowthFactor;

private:
    uint16_t m_DefaultConnectionCount;
    ConnectionConfig m_DefaultConfig;
    std::vector<ConnectionConfig> m_SpecialConfigs;
};

struct NormalizedConnectionConfig
{
    explicit NormalizedConnectionConfig(const ConnectionConfig& source);

    ConnectionConfig m_Config;
    uint8_t m_Channels[kMaxChannels];
    uint8_t m_ChannelCount;
    // In network byte order, as the connect request carries it.
    uint32_t m_CRC;
    // The largest time-out of the configuration plus MinUpdateTimeout.
    uint32_t m_LargestTimeout;
};

// What a host derives from its topology: configuration 0 is the default,
// configuration k the special one of connection id k.
struct HostConfigs
{
    std::vector<NormalizedConnectionConfig> m_Configs;
    // Default count + special count + 1 (slot 0 is the host itself).
    uint32_t m_SlotCount;
    // The longest datagram the host accepts.
    uint16_t m_LargestPacketSize;
    // The channels of every connection slot (1 ..).
    uint32_t m_ChannelTotal;
    uint32_t m_SmallestMinUpdateTimeout;

    const NormalizedConnectionConfig& ForConnection(uint32_t connectionId) const;
};

HostConfigs NormalizeTopology(const HostTopology& topology);

// False when the default or a special configuration has a PacketSize above
// the library's MaxPacketSize, after a warning for each; the host is then
// refused.
bool CheckTopology(const HostTopology& topology, const GlobalConfig& global);
