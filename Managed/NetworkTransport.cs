// The transport as scripts drive it: NetworkTransport's static calls over
// the native library (hosts, connections, messages, discovery, multicast,
// the relay network host and the WebSocket host), the configuration classes
// scripts fill (ConnectionConfig, HostTopology, GlobalConfig) and the
// internal wrappers that copy them into native records for one call.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Networking
{
    public enum QosType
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
    }

    public enum NetworkError
    {
        Ok = 0,
        BadHost = 1,
        BadConnection = 2,
        BadChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageTooLong = 7,
        BadOperation = 8,
        VersionMismatch = 9,
        ConfigMismatch = 10,
    }

    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    public class ChannelQOS
    {
        internal QosType m_Type;
        public ChannelQOS(QosType value) { m_Type = value; }
        public ChannelQOS() { m_Type = QosType.Unreliable; }
        public QosType QOS { get { return m_Type; } }
    }

    // What a connection is configured with; the defaults are the library's.
    public class ConnectionConfig
    {
        public ushort PacketSize = 1500;
        public ushort FragmentSize = 500;
        public uint ResendTimeout = 1200;
        public uint DisconnectTimeout = 2000;
        public uint ConnectTimeout = 2000;
        public uint MinUpdateTimeout = 10;
        public uint PingTimeout = 500;
        public uint ReducedPingTimeout = 100;
        public uint AllCostTimeout = 20;
        public byte NetworkDropThreshold = 5;
        public byte OverflowDropThreshold = 5;
        public byte MaxConnectionAttempt = 10;
        public uint AckDelay = 33;
        public uint SendDelay = 10;
        public ushort MaxCombinedReliableMessageSize = 100;
        public ushort MaxCombinedReliableMessageCount = 10;
        public ushort MaxSentMessageQueueSize = 1024;
        public int AcksType = 0;
        public bool UsePlatformSpecificProtocols = false;
        public uint InitialBandwidth = 0;
        public float BandwidthPeakFactor = 2.0f;
        public ushort WebSocketReceiveBufferMaxSize = 0;
        public uint UdpSocketReceiveBufferMaxSize = 0;
        public string SSLCertFilePath = null;
        public string SSLPrivateKeyFilePath = null;
        public string SSLCAFilePath = null;
        internal List<ChannelQOS> m_Channels = new List<ChannelQOS>();

        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count > 255)
                throw new ArgumentOutOfRangeException("Channels Count should be less than 256");
            m_Channels.Add(new ChannelQOS(value));
            return (byte)(m_Channels.Count - 1);
        }
        public QosType GetChannel(byte idx)
        {
            if (idx >= m_Channels.Count)
                throw new ArgumentOutOfRangeException("requested index greater than maximum channels count");
            return m_Channels[idx].QOS;
        }
        public int ChannelCount { get { return m_Channels.Count; } }
        public List<ChannelQOS> Channels { get { return m_Channels; } }
    }

    public class HostTopology
    {
        ConnectionConfig m_DefConfig;
        int m_MaxDefConnections;
        List<ConnectionConfig> m_SpecialConnections = new List<ConnectionConfig>();
        public ushort ReceivedMessagePoolSize = 1024;
        public ushort SentMessagePoolSize = 1024;
        public float MessagePoolSizeGrowthFactor = 0.75f;

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            if (maxDefaultConnections <= 0 || maxDefaultConnections >= 65535)
                throw new ArgumentOutOfRangeException("maxConnections", "Number of connections should be > 0 and < 65535");
            m_DefConfig = defaultConfig;
            m_MaxDefConnections = maxDefaultConnections;
        }
        public ConnectionConfig DefaultConfig { get { return m_DefConfig; } }
        public int MaxDefaultConnections { get { return m_MaxDefConnections; } }
        public int SpecialConnectionConfigsCount { get { return m_SpecialConnections.Count; } }
        public List<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConnections; } }
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            m_SpecialConnections.Add(config);
            return m_SpecialConnections.Count;
        }
    }

    public class GlobalConfig
    {
        public uint ThreadAwakeTimeout = 10;
        public byte ReactorModel = 0;
        public ushort ReactorMaximumReceivedMessages = 1024;
        public ushort ReactorMaximumSentMessages = 1024;
        public ushort MaxPacketSize = 2000;
        public ushort MaxHosts = 16;
        public byte ThreadPoolSize = 1;
        public uint MinTimerTimeout = 1;
        public uint MaxTimerTimeout = 12000;
        public uint MinNetSimulatorTimeout = 1;
        public uint MaxNetSimulatorTimeout = 12000;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay,
                                                float packetLossPercentage);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        ~ConnectionSimulatorConfig() { Dispose(); }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        private ConnectionConfigInternal() {}
        public ConnectionConfigInternal(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            InitWrapper();
            InitPacketSize(config.PacketSize);
            InitFragmentSize(config.FragmentSize);
            InitResendTimeout(config.ResendTimeout);
            InitDisconnectTimeout(config.DisconnectTimeout);
            InitConnectTimeout(config.ConnectTimeout);
            InitMinUpdateTimeout(config.MinUpdateTimeout);
            InitPingTimeout(config.PingTimeout);
            InitReducedPingTimeout(config.ReducedPingTimeout);
            InitAllCostTimeout(config.AllCostTimeout);
            InitNetworkDropThreshold(config.NetworkDropThreshold);
            InitOverflowDropThreshold(config.OverflowDropThreshold);
            InitMaxConnectionAttempt(config.MaxConnectionAttempt);
            InitAckDelay(config.AckDelay);
            InitSendDelay(config.SendDelay);
            InitMaxCombinedReliableMessageSize(config.MaxCombinedReliableMessageSize);
            InitMaxCombinedReliableMessageCount(config.MaxCombinedReliableMessageCount);
            InitMaxSentMessageQueueSize(config.MaxSentMessageQueueSize);
            InitAcksType(config.AcksType);
            InitUsePlatformSpecificProtocols(config.UsePlatformSpecificProtocols);
            InitInitialBandwidth(config.InitialBandwidth);
            InitBandwidthPeakFactor(config.BandwidthPeakFactor);
            InitWebSocketReceiveBufferMaxSize(config.WebSocketReceiveBufferMaxSize);
            InitUdpSocketReceiveBufferMaxSize(config.UdpSocketReceiveBufferMaxSize);
            if (config.SSLCertFilePath != null && InitSSLCertFilePath(config.SSLCertFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLCertFilePath cannot be > than 1024");
            if (config.SSLPrivateKeyFilePath != null && InitSSLPrivateKeyFilePath(config.SSLPrivateKeyFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLPrivateKeyFilePath cannot be > than 1024");
            if (config.SSLCAFilePath != null && InitSSLCAFilePath(config.SSLCAFilePath) != 0)
                throw new ArgumentOutOfRangeException("SSLCAFilePath cannot be > than 1024");
            for (int i = 0; i < config.ChannelCount; ++i)
                AddChannel(config.GetChannel((byte)i));
        }
        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(QosType value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern QosType GetChannel(int i);
        public extern int ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSendDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAcksType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUsePlatformSpecificProtocols(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitInitialBandwidth(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitBandwidthPeakFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWebSocketReceiveBufferMaxSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUdpSocketReceiveBufferMaxSize(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLCertFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLPrivateKeyFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int InitSSLCAFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(HostTopology topology)
        {
            ConnectionConfigInternal config = new ConnectionConfigInternal(topology.DefaultConfig);
            InitWrapper(config, topology.MaxDefaultConnections);
            for (int i = 0; i < topology.SpecialConnectionConfigsCount; ++i)
            {
                ConnectionConfigInternal special = new ConnectionConfigInternal(topology.SpecialConnectionConfigs[i]);
                AddSpecialConnectionConfigWrapper(special);
                special.Dispose();
            }
            config.Dispose();
            InitReceivedPoolSize(topology.ReceivedMessagePoolSize);
            InitSentMessagePoolSize(topology.SentMessagePoolSize);
            InitMessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor);
        }
        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ushort AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float factor);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal(GlobalConfig config)
        {
            InitWrapper();
            InitThreadAwakeTimeout(config.ThreadAwakeTimeout);
            InitReactorModel(config.ReactorModel);
            InitReactorMaximumReceivedMessages(config.ReactorMaximumReceivedMessages);
            InitReactorMaximumSentMessages(config.ReactorMaximumSentMessages);
            InitMaxPacketSize(config.MaxPacketSize);
            InitMaxHosts(config.MaxHosts);
            InitThreadPoolSize(config.ThreadPoolSize);
            InitMinTimerTimeout(config.MinTimerTimeout);
            InitMaxTimerTimeout(config.MaxTimerTimeout);
            InitMinNetSimulatorTimeout(config.MinNetSimulatorTimeout);
            InitMaxNetSimulatorTimeout(config.MaxNetSimulatorTimeout);
        }
        ~GlobalConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxHosts(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadPoolSize(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinNetSimulatorTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxNetSimulatorTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    public sealed class NetworkTransport
    {
        private NetworkTransport() {}

        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfig config)
        {
            GlobalConfigInternal native = new GlobalConfigInternal(config);
            InitWithParameters(native);
            native.Dispose();
        }
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static int AddHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal native = new HostTopologyInternal(topology);
            int id = ip == null ? AddHostWrapperWithoutIp(native, port, 0, 0) : AddHostWrapper(native, ip, port, 0, 0);
            native.Dispose();
            return id;
        }
        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }
        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal native = topology != null ? new HostTopologyInternal(topology) : null;
            int id = ip == null ? AddWsHostWrapperWithoutIp(native, port) : AddWsHostWrapper(native, ip, port);
            if (native != null)
                native.Dispose();
            return id;
        }
        public static int AddWebsocketHost(HostTopology topology, int port) { return AddWebsocketHost(topology, port, null); }

        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        public static bool QueueMessageForSending(int hostId, int connectionId, int channelId, byte[] buffer, int size,
                                                  out byte error)
        {
            return QueueMessageForSendingWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        public static bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                                   byte[] buffer, int size, int timeout, out byte error)
        {
            if (buffer == null)
                return StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, out error);
            return StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout,
                                                   out error);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source,
                                                       ushort node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId,
                                                      int relaySlotId, ulong network, ulong source, ushort node,
                                                      int bytesPerSec, float bucketSizeFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRTT(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetIncomingPacketLossCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetIncomingPacketCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetOutgoingPacketNetworkLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetOutgoingPacketOverflowLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetMaxAllowedBandwidth(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAckBufferCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketDropCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network,
                                                      out ushort dstNode, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxPacketSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddWsHostWrapper(HostTopologyInternal topologyInt, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddHostWrapper(HostTopologyInternal topologyInt, string ip, int port, int minTimeout,
                                         int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port, int minTimeout,
                                                  int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_ConnectEndPoint(int hostId, IntPtr sockAddrStorage, int sockAddrStorageLen,
                                                   int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId,
                                                      out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SendQueuedMessages(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size,
                                       out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool QueueMessageForSendingWrapper(int hostId, int connectionId, int channelId, byte[] buffer,
                                                         int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NotifyConnectionSendable(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId,
                                                      byte[] buffer, int bufferSize, out int receivedSize,
                                                      out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId,
                                                              byte[] buffer, int bufferSize, out int receivedSize,
                                                              out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool StartBroadcastDiscoveryWithoutData(int hostId, int broadcastPort, int key, int version,
                                                              int subversion, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool StartBroadcastDiscoveryWithData(int hostId, int broadcastPort, int key, int version,
                                                           int subversion, byte[] buffer, int size, int timeout,
                                                           out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize,
                                                                out int receivedSize, out byte error);
    }
}
