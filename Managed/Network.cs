// The legacy networking's script types: the attribute that marks a method
// as callable from other peers, the value types the calls and the state
// synchronisation carry (their fields lie as the native side writes them),
// the stream a script serializes its state through, the network view and
// the enumerations of modes, results and disconnections, the static
// Network class over the network manager, and the scripts' ICMP Ping.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // A method other peers may call by name through NetworkView.RPC.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class RPC : Attribute
    {
    }

    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    }

    // The low two bits the audience, 4 buffered on the server.
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
    }

    // Connect and start results; the positive ones are the kit's event
    // identifiers.
    public enum NetworkConnectionError
    {
        InternalDirectConnectFailed = -5,
        EmptyConnectTarget = -4,
        IncorrectParameters = -3,
        CreateSocketOrThreadFailure = -2,
        AlreadyConnectedToAnotherServer = -1,
        NoError = 0,
        ConnectionFailed = 15,
        AlreadyConnectedToServer = 16,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    // What the connection tester found: -2 an error, -1 still testing, 2 to
    // 4 the public address tests, 5 to 8 the kinds of NAT router.
    public enum ConnectionTesterStatus
    {
        Error = -2,
        Undetermined = -1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
        LimitedNATPunchthroughPortRestricted = 5,
        LimitedNATPunchthroughSymmetric = 6,
        NATpunchthroughFullCone = 7,
        NATpunchthroughAddressRestrictedCone = 8,
    }

    // The master server's answers to a registration and a host list query.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // One server of a master server's host list, filled by PollHostList.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        bool m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected; } set { m_PasswordProtected = value; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    // Host registration and host lists at a master server.
    public static class MasterServer
    {
        public static extern string ipAddress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int port
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int updateRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern bool dedicatedServer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RequestHostList(string gameTypeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterHost(string gameTypeName, string gameName, string comment);
        public static void RegisterHost(string gameTypeName, string gameName)
        {
            RegisterHost(gameTypeName, gameName, "");
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterHost();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearHostList();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern HostData[] PollHostList();
    }

    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
    }

    // Errors always; informational entries above Off, full ones above
    // Informational.
    public enum NetworkLogLevel
    {
        Off = 0,
        Informational = 1,
        Full = 2,
    }

    // A player by its id (0 the server, -1 no player).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(int index) { this.index = index; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetGUID(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetExternalIP();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetLocalGUID();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPlayerIndex();

        // This peer's own values for its own player, the player's otherwise.
        bool IsSelf { get { return index == Internal_GetPlayerIndex(); } }
        public string ipAddress { get { return IsSelf ? Internal_GetLocalIP() : Internal_GetIPAddress(index); } }
        public int port { get { return IsSelf ? Internal_GetLocalPort() : Internal_GetPort(index); } }
        public string guid { get { return IsSelf ? Internal_GetLocalGUID() : Internal_GetGUID(index); } }
        public string externalIP { get { return Internal_GetExternalIP(); } }
        public int externalPort { get { return Internal_GetExternalPort(); } }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index == rhs.index; }
        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index != rhs.index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).index == index; }
        public override int GetHashCode() { return index.GetHashCode(); }
        public override string ToString() { return index.ToString(); }
    }

    // A network view's identifier: the level prefix, the id and its kind
    // (0 allocated, 1 scene), each 32 bits.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkViewID
    {
        int m_LevelPrefix;
        int m_ID;
        int m_Type;

        public static NetworkViewID unassigned
        {
            get
            {
                NetworkViewID id;
                INTERNAL_get_unassigned(out id);
                return id;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_unassigned(out NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID lhs, ref NetworkViewID rhs);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);

        public bool isMine { get { return INTERNAL_CALL_Internal_IsMine(ref this); } }
        public NetworkPlayer owner
        {
            get
            {
                NetworkPlayer player;
                INTERNAL_CALL_Internal_GetOwner(ref this, out player);
                return player;
            }
        }
        public bool Same(NetworkViewID other) { return INTERNAL_CALL_Internal_Compare(ref this, ref other); }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs)
        {
            return lhs.m_LevelPrefix == rhs.m_LevelPrefix && lhs.m_ID == rhs.m_ID && lhs.m_Type == rhs.m_Type;
        }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !(lhs == rhs); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public override int GetHashCode() { return m_LevelPrefix ^ m_ID ^ m_Type; }
        public override string ToString() { return INTERNAL_CALL_Internal_GetString(ref this); }
    }

    // What a receiver learns about a message: its time stamp in seconds,
    // the sending player and the view.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkViewID viewID { get { return m_ViewID; } }
        public NetworkView networkView
        {
            get { return m_ViewID == NetworkViewID.unassigned ? NullNetworkView() : NetworkView.Find(m_ViewID); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern NetworkView NullNetworkView();
    }

    // The stream of one state serialization, bound to the native packer for
    // the call only (a kept stream raises NullReferenceException).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializeb(ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializec(ref char value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializes(ref short value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Serializei(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Serializef(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializeq(BitStream self, ref Quaternion value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializev(BitStream self, ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Serializen(BitStream self, ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Serialize(ref string value);

        public extern bool isReading
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern bool isWriting
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public void Serialize(ref bool value) { Serializeb(ref value); }
        public void Serialize(ref char value) { Serializec(ref value); }
        public void Serialize(ref short value) { Serializes(ref value); }
        public void Serialize(ref int value) { Serializei(ref value); }
        public void Serialize(ref float value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(this, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { Serialize(ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(this, ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value)
        {
            int index = value.index;
            Serializei(ref index);
            value.index = index;
        }
        public void Serialize(ref NetworkViewID viewID) { INTERNAL_CALL_Serializen(this, ref viewID); }
    }

    public sealed partial class NetworkView : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_RPC(string name, int mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RPC_Target(NetworkView self, string name, ref NetworkPlayer target,
                                                             object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetViewID(out NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetViewID(NetworkView self, ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetScope(NetworkView self, ref NetworkPlayer player, bool relevancy);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID viewID);

        public void RPC(string name, RPCMode mode, params object[] args) { Internal_RPC(name, (int)mode, args); }
        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            INTERNAL_CALL_Internal_RPC_Target(this, name, ref target, args);
        }

        public extern Component observed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern NetworkStateSynchronization stateSynchronization
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern int group
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public NetworkViewID viewID
        {
            get
            {
                NetworkViewID id;
                Internal_GetViewID(out id);
                return id;
            }
            set { INTERNAL_CALL_Internal_SetViewID(this, ref value); }
        }
        public bool isMine { get { return viewID.isMine; } }
        public NetworkPlayer owner { get { return viewID.owner; } }

        public bool SetScope(NetworkPlayer player, bool relevancy)
        {
            return INTERNAL_CALL_SetScope(this, ref player, relevancy);
        }
        public static NetworkView Find(NetworkViewID viewID) { return INTERNAL_CALL_Find(ref viewID); }
    }

    // The legacy networking of this peer: server start, connects, players,
    // view ids, calls and the settings of the network manager.
    public static class Network
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_InitializeServerDeprecated(int connections, int listenPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InitializeSecurity();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToSingleIP(string IP, int remotePort, int localPort,
                                                                        string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToIPs(string[] IP, int remotePort, int localPort,
                                                                   string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToGuid(string guid, string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ConnectionTesterStatus TestConnection(bool forceTest);
        public static ConnectionTesterStatus TestConnection() { return TestConnection(false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ConnectionTesterStatus TestConnectionNAT(bool forceTest);
        public static ConnectionTesterStatus TestConnectionNAT() { return TestConnectionNAT(false); }
        public static extern string connectionTesterIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int connectionTesterPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Disconnect(int timeout);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CloseConnection(ref NetworkPlayer target, bool sendDisconnectionNotification);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPlayer();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_AllocateViewID(out NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DestroyPlayerObjects(ref NetworkPlayer playerID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RemoveRPCs(ref NetworkPlayer playerID, ref NetworkViewID viewID,
                                                             uint channelMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLevelPrefix(int prefix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetAveragePing(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetLastPing(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetReceivingEnabled(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetSendingGlobal(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetSendingSpecific(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetTime(out double t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HavePublicAddress();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation,
                                                       int group);

        public static NetworkConnectionError InitializeServer(int connections, int listenPort)
        {
            return Internal_InitializeServerDeprecated(connections, listenPort);
        }
        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Connect(IP, remotePort, "");
        }
        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }
        public static NetworkConnectionError Connect(string[] IPs, int remotePort)
        {
            return Connect(IPs, remotePort, "");
        }
        public static NetworkConnectionError Connect(string[] IPs, int remotePort, string password)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, password);
        }
        public static NetworkConnectionError Connect(string GUID)
        {
            return Connect(GUID, "");
        }
        public static NetworkConnectionError Connect(string GUID, string password)
        {
            return Internal_ConnectToGuid(GUID, password);
        }
        public static void Disconnect() { Disconnect(200); }
        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification)
        {
            INTERNAL_CALL_CloseConnection(ref target, sendDisconnectionNotification);
        }
        public static NetworkPlayer player { get { return new NetworkPlayer(Internal_GetPlayer()); } }
        public static extern NetworkPlayer[] connections
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static NetworkViewID AllocateViewID()
        {
            NetworkViewID id;
            Internal_AllocateViewID(out id);
            return id;
        }
        public static void Destroy(NetworkViewID viewID) { INTERNAL_CALL_Destroy(ref viewID); }
        public static void Destroy(Object target)
        {
            Component component = target as Component;
            GameObject gameObject = target as GameObject;
            NetworkView view = component != null ? component.GetComponent<NetworkView>()
                               : gameObject != null ? gameObject.GetComponent<NetworkView>() : null;
            if (view != null)
                Destroy(view.viewID);
            else
                Debug.LogError("Couldn't destroy object because the associate network view was not found");
        }
        public static void DestroyPlayerObjects(NetworkPlayer playerID) { INTERNAL_CALL_DestroyPlayerObjects(ref playerID); }
        public static void RemoveRPCs(NetworkPlayer playerID) { RemoveRPCs(playerID, NetworkViewID.unassigned, 0xFFFFFFFF); }
        public static void RemoveRPCs(NetworkPlayer playerID, int group)
        {
            RemoveRPCs(playerID, NetworkViewID.unassigned, 1u << group);
        }
        public static void RemoveRPCs(NetworkViewID viewID) { RemoveRPCs(new NetworkPlayer(-1), viewID, 0xFFFFFFFF); }
        public static void RemoveRPCsInGroup(int group)
        {
            RemoveRPCs(new NetworkPlayer(-1), NetworkViewID.unassigned, 1u << group);
        }
        static void RemoveRPCs(NetworkPlayer playerID, NetworkViewID viewID, uint channelMask)
        {
            INTERNAL_CALL_Internal_RemoveRPCs(ref playerID, ref viewID, channelMask);
        }
        public static extern bool isClient
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern bool isServer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static extern NetworkPeerType peerType
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public static int GetAveragePing(NetworkPlayer player) { return INTERNAL_CALL_GetAveragePing(ref player); }
        public static int GetLastPing(NetworkPlayer player) { return INTERNAL_CALL_GetLastPing(ref player); }
        public static extern float sendRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern bool isMessageQueueRunning
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_SetReceivingEnabled(ref player, group, enabled);
        }
        public static void SetSendingEnabled(int group, bool enabled) { Internal_SetSendingGlobal(group, enabled); }
        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_Internal_SetSendingSpecific(ref player, group, enabled);
        }
        public static double time
        {
            get
            {
                double t;
                Internal_GetTime(out t);
                return t;
            }
        }
        public static extern int minimumAllocatableViewIDs
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern NetworkLogLevel logLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern bool useNat
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern string natFacilitatorIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int natFacilitatorPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int maxConnections
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern string proxyIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern int proxyPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern bool useProxy
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern string proxyPassword
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static extern string incomingPassword
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }
    }

    // An ICMP echo of an IPv4 address, run by the network manager's ping
    // thread; the time is -1 until the answer came.
    public sealed class Ping
    {
        // The native record, set and cleared by the calls alone.
#pragma warning disable 169
        IntPtr m_Ptr;
#pragma warning restore 169

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Ping(string address);
        ~Ping() { DestroyPing(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DestroyPing();

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern int time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern string ip
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
