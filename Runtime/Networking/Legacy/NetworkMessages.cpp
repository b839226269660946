// The dispatch of the packets the manager's peer delivers, by message id.

#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/NatPunchthroughClient.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/ConnectionTester.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"

using orvexrak::BitStream;
using orvexrak::Packet;
using orvexrak::SystemAddress;

namespace
{
// The first argument is the address this peer has stored, the second the one a packet came from.
// The order matters, because only the first is tested for being assigned.
bool SameAddress(const SystemAddress& a, const SystemAddress& b)
{
    // Without the IsAssigned test, a proxy, facilitator or master server address that was never
    // set would equal an unassigned sender, and the packet would be taken for that service's.
    return IsAssigned(a) && a == b;
}
} // namespace

// Routes one packet by the id the caller has already extracted; the packet itself still begins
// with its own header, so the handlers skip or reread it. Role and sender checks are mostly left
// to the handlers, which makes their early returns part of the protocol rules.
void NetworkManager::ProcessPacket(uint8_t id, Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    switch (id)
    {
    case orvexrak::ID_KIT_MESSAGE:
        return;
    case orvexrak::ID_RPC:
    {
        // The whole packet is passed, id byte included. A null result means the call was handled;
        // anything else is the text to log.
        const char* error =
            m_Peer->HandleRPCPacket(reinterpret_cast<const char*>(packet.data), int(packet.length), sender);
        if (error != nullptr)
            Log(kLegacyLogError, "%s", error);
        return;
    }
    case orvexrak::ID_CONNECTION_REQUEST_ACCEPTED:
        // The proxy is tested before the facilitator, and both before the server, because the same
        // id arrives from each of them. If proxy and facilitator shared one address, the proxy
        // branch would win.
        if (SameAddress(m_ProxyAddress, sender))
        {
            HandleProxyPacket(id, packet);
            return;
        }
        if (SameAddress(m_FacilitatorAddress, sender))
        {
            HandleNatPacket(id, packet);
            return;
        }
        // The server accepted this peer: the client's init follows. The
        // facilitator's and proxy's acceptances are theirs.
        if (m_PeerType == kDisconnected && IsAssigned(m_ServerAddress) && sender == m_ServerAddress)
        {
            // m_MessageStream is shared by sending and receiving code, so it is emptied before
            // each use. Left-over bytes would otherwise precede the init id.
            m_MessageStream.Reset();
            m_MessageStream.Write(uint8_t(kNetworkClientInit));
            m_MessageStream.Write(kClientProtocolVersion);
            // The init goes out reliable and ordered on channel 0, to the sender alone: the last
            // argument turns broadcasting off.
            m_Peer->Send(&m_MessageStream, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, sender, false);
        }
        return;
    case orvexrak::ID_CONNECTION_ATTEMPT_FAILED:
        Log(kLegacyLogError, "The connection request to %s failed. Are you sure the server can be connected to?",
            sender.ToString());
        // The failed attempts follow one pattern: log the cause, then hand the RakNet id to
        // SendFailedToConnect as the reason.
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_ALREADY_CONNECTED:
        Log(kLegacyLogError,
            "Failed to connect to %s because this system is already connected. This can occur when the network "
            "connection is disconnected too quickly for the remote system to receive the disconnect notification, "
            "for example when using Network.Disconnect(0).",
            sender.ToString());
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_NEW_INCOMING_CONNECTION:
        // This test must precede the role check below. Otherwise the tester's probe would be
        // logged as an ordinary new connection, or closed if this peer is not a server.
        if (IsAssigned(m_ConnectionTesterAddress) && sender == m_ConnectionTesterAddress)
        {
            // The tester reached the running server: the public address
            // accepts connections.
            if (m_Tester != nullptr)
            {
                m_Tester->ReportServerReached();
                // The status is copied after the report, so that m_LastTestStatus reflects the
                // probe that just arrived.
                m_LastTestStatus = m_Tester->GetStatus();
            }
            return;
        }
        if (m_PeerType != kServer)
        {
            // Passing true notifies the remote system of the close, so it need not wait for a
            // timeout to learn that it was turned away.
            m_Peer->CloseConnection(sender, true, 0, orvexrak::LOW_PRIORITY);
            Log(kLegacyLogError, "New incoming connection but not a server.");
        }
        else
            Log(kLegacyLogInfo, "New connection established (%s)", sender.ToString());
        return;
    case orvexrak::ID_NO_FREE_INCOMING_CONNECTIONS:
        Log(kLegacyLogError, "The system we attempted to connect to is not accepting new connections.");
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_DISCONNECTION_NOTIFICATION:
    case orvexrak::ID_CONNECTION_LOST:
        HandleDisconnect(id, packet);
        return;
    case orvexrak::ID_RSA_PUBLIC_KEY_MISMATCH:
        Log(kLegacyLogError,
            "We preset an RSA public key which does not match what the system we connected to is using.");
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_CONNECTION_BANNED:
        Log(kLegacyLogError, "We are banned from the system we attempted to connect to.");
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_INVALID_PASSWORD:
        // Only the wording depends on the sender; a refusal by the proxy and one by the server
        // both end in SendFailedToConnect.
        if (IsAssigned(m_ProxyAddress) && sender == m_ProxyAddress)
            Log(kLegacyLogError, "The proxy server is using a password and has refused our connection because we did "
                                 "not set it correctly.");
        else
            Log(kLegacyLogError, "The remote system is using a password and has refused our connection because we "
                                 "did not set the correct password.");
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_MODIFIED_PACKET:
        // Logged only: the connection stays open and no failure is reported to scripts.
        Log(kLegacyLogError, "A packet has been tampered with in transit.");
        return;
    case orvexrak::ID_NAT_TARGET_NOT_CONNECTED:
    case orvexrak::ID_NAT_TARGET_UNRESPONSIVE:
    case orvexrak::ID_NAT_PUNCHTHROUGH_FAILED:
    case orvexrak::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        HandleNatPacket(id, packet);
        return;
    case orvexrak::ID_PONG:
        HandlePong(packet);
        return;
    case kNetworkProxyRelayed:
    case kNetworkProxyServerInit:
        HandleProxyPacket(id, packet);
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        m_MessageStream.Reset();
        // The packet is copied from its first byte, since ReceiveStateUpdate reads the id, and a
        // possible timestamp before it, from the shared stream by itself. The relayed path in
        // HandleRelayed prepares the stream the same way.
        m_MessageStream.Write(reinterpret_cast<const char*>(packet.data), packet.length);
        m_MessageStream.ResetReadPointer();
        ReceiveStateUpdate(sender);
        return;
    case kNetworkPlayerID:
        ReceivePlayerID(packet);
        return;
    case kNetworkRemoveRPCs:
        ReceiveRemoveRPCs(packet);
        return;
    case kNetworkClientInit:
        // The unassigned address says that this client connected directly. A client behind the
        // proxy is accepted through HandleRelayed, which passes its real address here instead.
        AcceptClient(packet, orvexrak::UNASSIGNED_SYSTEM_ADDRESS);
        return;
    default:
        Log(kLegacyLogError, "Unhandled message %d from %s", int(id), sender.ToString());
        return;
    }
}

// Serves two stages: first the proxy accepting the connection, on which a server asks for a relay
// and a client sends its init; then, on a server only, the proxy's reply and the messages it
// relays.
void NetworkManager::HandleProxyPacket(uint8_t id, Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    if (id == orvexrak::ID_CONNECTION_REQUEST_ACCEPTED)
    {
        if (!m_UseProxy)
        {
            Log(kLegacyLogError, "Connected to proxy server but proxy support not enabled.");
            return;
        }
        BitStream out;
        bool sent;
        if (m_PeerType == kServer)
        {
            // Keeps the proxy's GUID as text in the member buffer, for use after this packet is
            // gone.
            packet.guid.ToString(m_ProxyGuidText);
            out.Write(uint8_t(kNetworkProxyServerInit));
            out.Write(kClientProtocolVersion);
            sent = m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, sender, false);
            if (!sent)
                Log(kLegacyLogError, "Failed to send server init to proxy server.");
            Log(kLegacyLogInfo, "Sending init req. to proxy server at %s", sender.ToString());
            return;
        }
        WriteProxyClientInit(out);
        Log(kLegacyLogInfo, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString());
        // The init is meant for the game server but is sent to the proxy, the only system this
        // client is connected to on this path.
        if (!m_Peer->Send(&out, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, sender, false))
            Log(kLegacyLogError, "Failed to send client init to server.");
        Log(kLegacyLogInfo, "Connected to %s\n", sender.ToString());
        return;
    }
    // From here on the messages are the proxy's to send and a server's to receive. Any other
    // sender or role is logged like an unknown id, so nobody else can set the relay port or inject
    // relayed messages.
    if (!SameAddress(m_ProxyAddress, sender) || m_PeerType != kServer)
    {
        Log(kLegacyLogError, "Unhandled message %d from %s", int(id), sender.ToString());
        return;
    }
    if (id == kNetworkProxyRelayed)
    {
        HandleRelayed(packet);
        return;
    }
    BitStream in(packet.data, packet.length, false);
    // Skips the one-byte message id; the version and port follow it.
    in.IgnoreBits(8);
    uint32_t version = 0;
    uint16_t port = 0;
    // A truncated reply ends here with m_RelayPort unchanged and no script message sent.
    if (!in.Read(version) || !in.Read(port))
    {
        Log(kLegacyLogError, "Malformed relay reply from proxy server %s", sender.ToString());
        return;
    }
    Log(kLegacyLogFull, "Proxy version %d", int(version));
    // Port 0 means that the proxy had none to give. Scripts get kOnServerInitialized either way
    // and tell the cases apart by the argument: port 20000, say, is stored and yields -2, while 0
    // stores nothing and yields -1.
    if (port > 0)
    {
        m_RelayPort = port;
        Log(kLegacyLogInfo, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendScriptMessage(kOnServerInitialized, -2, true);
        return;
    }
    Log(kLegacyLogError, "Failed to initialize relay service from proxy server. No available ports reported.");
    SendScriptMessage(kOnServerInitialized, -1, true);
}

// Unwraps a message and treats it as if the client had sent it directly, with the client's address
// in place of the proxy's. It has its own switch rather than calling ProcessPacket, so only the
// ids listed here can be relayed; a relayed message nested in another ends in the default case.
void NetworkManager::HandleRelayed(Packet& packet)
{
    // 135: the sender behind the proxy, then its message.
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    SystemAddress behind;
    // The header takes 7 bytes: one for the id and six for the address. A packet of exactly 7
    // carries no inner message and is refused, so the inner buffer below has at least one byte for
    // its id.
    if (!in.Read(behind) || packet.length <= 7)
    {
        Log(kLegacyLogError, "Malformed relayed message from %s", packet.systemAddress.ToString());
        return;
    }
    // A 19-byte packet gives an inner message of 12 bytes, and so a bitSize of 96.
    std::vector<uint8_t> inner(packet.data + 7, packet.data + packet.length);
    Packet relayed;
    relayed.systemAddress = behind;
    // The GUID is that of the connection the packet came over, so clients behind one proxy share
    // it. Tell them apart by address.
    relayed.guid = packet.guid;
    // The relayed packet borrows this memory from the local vector, so it is valid only until this
    // method returns.
    relayed.data = inner.data();
    relayed.length = uint32_t(inner.size());
    relayed.bitSize = relayed.length * 8;
    const uint8_t id = GetPacketMessageID(relayed);
    switch (id)
    {
    case orvexrak::ID_RPC:
    {
        const char* error =
            m_Peer->HandleRPCPacket(reinterpret_cast<const char*>(relayed.data), int(relayed.length), behind);
        if (error != nullptr)
            Log(kLegacyLogError, "Error receiving proxy RPC: %s", error);
        return;
    }
    case orvexrak::ID_DISCONNECTION_NOTIFICATION:
        // The player ID is looked up before RemovePlayer, while the player is still registered.
        Log(kLegacyLogInfo, "A proxied client has disconnected from this server. Player ID %d, IP %s",
            int(GetPlayerIDFromAddress(behind)), behind.ToString());
        RemovePlayer(behind);
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        Log(kLegacyLogFull, "State update from client %s, through proxy", behind.ToString());
        m_MessageStream.Reset();
        m_MessageStream.Write(reinterpret_cast<const char*>(relayed.data), relayed.length);
        m_MessageStream.ResetReadPointer();
        ReceiveStateUpdate(behind);
        return;
    case kNetworkRemoveRPCs:
        ReceiveRemoveRPCs(relayed);
        return;
    case kNetworkClientInit:
    {
        // A separate stream reads the version for the log alone. AcceptClient receives the
        // untouched packet and is called even if this read fails.
        BitStream version(relayed.data, relayed.length, false);
        version.IgnoreBits(8);
        uint32_t number = 0;
        if (version.Read(number))
            Log(kLegacyLogFull, "Proxy version %d", int(number));
        AcceptClient(relayed, behind);
        return;
    }
    default:
        Log(kLegacyLogInfo, "Unhandled relayed message %d from %s", int(id), behind.ToString());
        return;
    }
}

// Handles the facilitator's acceptance and the punchthrough results. In the result cases a break
// means the packet could not be parsed and leads to the shared error at the end; handled packets
// return.
void NetworkManager::HandleNatPacket(uint8_t id, Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    char facilitator[24];
    m_FacilitatorAddress.ToString(true, facilitator);
    orvexrak::RakNetGUID target;
    bool asked = false;
    switch (id)
    {
    case orvexrak::ID_CONNECTION_REQUEST_ACCEPTED:
        Log(kLegacyLogInfo, "Connected to facilitator at %s\n", facilitator);
        // A server stays connected to the facilitator and waits to be reached. A peer without a
        // target GUID has nobody to punch through to.
        if (m_PeerType == kServer || m_TargetGuid == orvexrak::UNASSIGNED_RAKNET_GUID)
            return;
        Log(kLegacyLogInfo, "Doing NAT punch through to %s using %s\n", m_TargetGuid.ToString(), facilitator);
        m_NatClient->OpenNAT(m_TargetGuid, m_FacilitatorAddress);
        return;
    case orvexrak::ID_NAT_TARGET_NOT_CONNECTED:
        if (!orvexrak::NatPunchthroughClient::ReadTarget(packet.data, packet.length, target))
            break;
        Log(kLegacyLogError, "NAT target %s not connected to NAT facilitator %s\n", target.ToString(), facilitator);
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_NAT_TARGET_UNRESPONSIVE:
        if (!orvexrak::NatPunchthroughClient::ReadTarget(packet.data, packet.length, target))
            break;
        Log(kLegacyLogError, "Connection to target %s lost\n", target.ToString());
        SendFailedToConnect(id);
        return;
    case orvexrak::ID_NAT_PUNCHTHROUGH_FAILED:
        if (!orvexrak::NatPunchthroughClient::ReadAsked(packet.data, packet.length, asked))
            break;
        // Both ends of an attempt hear of its failure, but only the one that asked was trying to
        // connect, so only it reports a failed connection.
        if (asked)
        {
            Log(kLegacyLogError, "Initiating NAT punchthrough attempt to target %s failed\n", m_TargetGuid.ToString());
            SendFailedToConnect(id);
        }
        else
            Log(kLegacyLogError, "Receiving NAT punchthrough attempt from target %s failed\n", sender.ToString());
        return;
    case orvexrak::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
    {
        SystemAddress other;
        if (!orvexrak::NatPunchthroughClient::ReadSucceeded(packet.data, packet.length, sender, asked, other))
            break;
        // The accepting side has nothing more to do: the asking side opens the connection.
        if (!asked)
        {
            Log(kLegacyLogInfo, "Successfully accepted NAT punchthrough connection from %s\n", other.ToString());
            return;
        }
        Log(kLegacyLogInfo, "Successfully performed NAT punchthrough to %s\n", other.ToString());
        // Must be set before Connect: ProcessPacket sends the client init only when the acceptance
        // comes from m_ServerAddress, and the punched address may differ from the one known
        // before.
        m_ServerAddress = other;
        char host[24];
        // Written without the port, because Connect takes host and port separately.
        other.ToString(false, host);
        if (!m_Peer->Connect(host, other.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 0, 12, 500))
            Log(kLegacyLogError, "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                                 "many existing connections.");
        return;
    }
    default:
        return;
    }
    Log(kLegacyLogError, "Malformed NAT punchthrough result %d from %s", int(id), sender.ToString());
}

// The order of the tests matters. On a server, a sender that matches none of the services is taken
// for a player and removed, so the services must be recognised first.
void NetworkManager::HandleDisconnect(uint8_t id, Packet& packet)
{
    const SystemAddress& sender = packet.systemAddress;
    if (IsAssigned(m_ConnectionTesterAddress) && sender == m_ConnectionTesterAddress)
        return;
    if (m_PeerType == kServer && IsAssigned(m_FacilitatorAddress) && sender == m_FacilitatorAddress)
    {
        // A server keeps its facilitator: it connects again.
        NetworkLog(kLogModeLog, "Connection lost to NAT facilitator, reconnecting.\n");
        char host[24];
        sender.ToString(false, host);
        if (!m_Peer->Connect(host, sender.port, nullptr, 0, 0, 12, 500))
            Log(kLegacyLogError, "Failed to reconnect to NAT facilitator at %s\n", sender.ToString());
        return;
    }
    // After a redirect the old master server's and facilitator's notices
    // are no one's business.
    if (m_PeerType == kServer &&
        (SameAddress(m_PreviousMasterServerAddress, sender) || SameAddress(m_PreviousFacilitatorAddress, sender)))
        return;
    if (IsAssigned(m_ProxyAddress) && sender == m_ProxyAddress)
    {
        Log(kLegacyLogFull, "Lost connection to proxy server at %s", sender.ToString());
        // For a client the proxy is its path to the server, so losing it counts as losing the
        // server. A server only logs the loss.
        if (m_PeerType == kClient)
            SendScriptMessage(kOnDisconnectedFromServer, id, true);
        return;
    }
    if (m_PeerType == kServer)
    {
        Log(kLegacyLogInfo, "A client has disconnected from this server. Player ID %d, IP %s",
            int(GetPlayerIDFromAddress(sender)), sender.ToString());
        RemovePlayer(sender);
        return;
    }
    NetworkLog(kLogModeLog, "The server has disconnected from the client. Most likely the server has shut down.");
    ServerConnectionLost(id);
}

// Expects m_MessageStream to hold the whole packet with the read pointer at its start. The sender
// is passed separately because, for a relayed update, it is the client behind the proxy.
void NetworkManager::ReceiveStateUpdate(const SystemAddress& sender)
{
    // Every field is checked before the next is read: the packet is a
    // peer's.
    BitStream& in = m_MessageStream;
    uint8_t id = 0;
    NetworkMessageInfo info;
    bool ok = in.Read(id);
    // A timestamped update has the timestamp id first, then a 64-bit time in milliseconds, then
    // the real id, which replaces the first one. A time of 2500 becomes 2.5 seconds.
    if (ok && id == orvexrak::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        ok = in.Read(time) && in.Read(id);
        info.timeStamp = double(time) / 1000.0;
    }
    if (!ok || !info.viewID.Read(in))
    {
        Log(kLegacyLogError, "Failed to read the view id of a state update from %s", sender.ToString());
        return;
    }
    info.sender = GetPlayerIDFromAddress(sender);
    char text[NetworkViewID::kTextCapacity];
    NetworkView* view = FindNetworkView(info.viewID);
    if (view == nullptr)
    {
        Log(kLegacyLogError, "Received state update for view id' %s' but the NetworkView doesn't exist",
            info.viewID.ToString(text));
        return;
    }
    const ConnectedPlayer* player = FindPlayer(info.sender);
    // Each group has one bit in the mask. For group 3 the bit is 8, so a player whose
    // receiveGroups lacks 8 has the update dropped. A sender that is not a known player is not
    // filtered here but by the role checks below.
    if (player != nullptr && (player->receiveGroups & (1u << view->GetGroup())) == 0)
    {
        Log(kLegacyLogInfo, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
            info.viewID.ToString(text), int(view->GetGroup()));
        return;
    }
    if (m_PeerType == kClient)
    {
        const SystemAddress& owner = view->GetOwnerAddress();
        // On a client, a non-zero owner address or port marks the view as this player's own; its
        // state is sent from here and must not be overwritten by an incoming one.
        if (owner.binaryAddress != 0 || owner.port != 0)
        {
            Log(kLegacyLogError,
                "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // With a proxy in use, the server's updates arrive from the proxy's address, so that is
        // the one to compare with.
        const SystemAddress& server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != server)
        {
            Log(kLegacyLogError,
                "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                sender.ToString());
            return;
        }
    }
    else if (m_PeerType == kServer)
    {
        // Only the owner's states count; a sender that is no player owns
        // nothing.
        if (info.sender == -1 || m_ViewIDAllocator.GetOwner(info.viewID) != info.sender)
            return;
    }
    else
        return;
    // The stream now stands just past the view id, and id is the real message id even if a
    // timestamp came first, so Unpack starts directly at the state data.
    view->Unpack(in, info, id);
}

// Serves direct and relayed packets alike, because HandleRelayed puts the client's address into
// systemAddress. Returns true only when the removal was carried out; both callers in the dispatch
// ignore the result.
bool NetworkManager::ReceiveRemoveRPCs(Packet& packet)
{
    if (m_PeerType != kServer)
        return false;
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBits(8);
    int32_t player = 0;
    NetworkViewID view;
    uint32_t groups = 0;
    // The fields must be read in the order they were written: player, view id, group mask. A short
    // packet stops at the first missing one, and nothing is removed.
    if (!in.Read(player) || !view.Read(in) || !in.Read(groups))
    {
        Log(kLegacyLogError, "Failed to read the remove calls message from %s", packet.systemAddress.ToString());
        return false;
    }
    const int32_t senderID = GetPlayerIDFromAddress(packet.systemAddress);
    // Players may remove only their own calls: if player 2 names player 3, the request is refused.
    // The separate -1 test stops an unregistered sender from passing by writing -1 as the player.
    if (senderID == -1 || player != senderID)
    {
        Log(kLegacyLogError, "Refused to remove the calls of player %d for %s", int(player),
            packet.systemAddress.ToString());
        return false;
    }
    RemoveBufferedRPCs(player, view, groups);
    return true;
}
