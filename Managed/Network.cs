// The legacy networking's script types: the attribute that marks a method
// as callable from other peers, the value types the calls and the state
// synchronisation carry (their fields lie as the native side writes them),
// the stream a script serializes its state through, the network view and
// the enumerations of modes, results and disconnections. The calls on them
// are added where the scripts' networking calls are bound.
using System;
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

    // A player by its id (0 the server, -1 no player).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(int index) { this.index = index; }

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

        public static NetworkViewID unassigned { get { return new NetworkViewID(); } }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs)
        {
            return lhs.m_LevelPrefix == rhs.m_LevelPrefix && lhs.m_ID == rhs.m_ID && lhs.m_Type == rhs.m_Type;
        }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !(lhs == rhs); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public override int GetHashCode() { return m_LevelPrefix ^ m_ID ^ m_Type; }
        public override string ToString()
        {
            return m_Type == 1 ? "SceneID: " + m_ID + " Level Prefix: " + m_LevelPrefix : "AllocatedID: " + m_ID;
        }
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
    }

    // The stream of one state serialization, bound to the native packer for
    // the call only.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class BitStream
    {
        internal IntPtr m_Ptr;
    }

    public sealed partial class NetworkView : Behaviour
    {
    }
}
