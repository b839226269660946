// Remote procedure calls: the views' calls, the manager's delivery, relay
// and buffer, and the handler of every arriving scripted call.

#include "Runtime/Networking/Legacy/NetworkRPC.h"

#include <algorithm>
#include <vector>

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakPeerInterface.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/ObjectModel/GameObject.h"

using orvexrak::BitStream;
using orvexrak::RakNetTime;
using orvexrak::SystemAddress;

namespace
{
// Carries scripted calls from a network view to other peers and back into scripts. A sending view
// writes one bit stream, header first and arguments after, and hands it to the manager, which
// picks the route and broadcasts, relays or buffers it. An arriving call is parsed by the same
// layout, relayed by a server, and then run on the local view. Finding methods and coding
// arguments is left to the object behind gScripting, so the arguments are opaque bits here. RPC,
// RPCToPlayer and ReceiveRPC share the header's field order, which has to change in all of them
// together.
NetworkRPCScripting* gScripting = nullptr;

// The last argument makes the kit take the low bits of the byte, so mode 6 (all, buffered) goes
// out as 110. ReadMode must use the same width and alignment.
void WriteMode(BitStream& stream, uint8_t mode)
{
    stream.WriteBits(&mode, kRPCModeBits, true);
}

bool ReadMode(BitStream& stream, uint8_t& mode)
{
    // Starts from zero, so the five bits above the mode stay clear and the result can be tested
    // against the masks directly.
    mode = 0;
    return stream.ReadBits(&mode, kRPCModeBits, true);
}

// The bits of `from` past its read offset, appended to `to`.
void CopyRemainingBits(BitStream& from, BitStream& to)
{
    // Rounds up to whole bytes: 13 unread bits need (13 + 7) / 8 = 2.
    std::vector<uint8_t> bits((from.GetNumberOfUnreadBits() + 7) / 8);
    const uint32_t count = from.GetNumberOfUnreadBits();
    // Both calls pass false, so a partly filled last byte keeps the same alignment through the
    // copy. With nothing unread, as for a call without arguments, `to` stays as it is.
    if (count > 0 && from.ReadBits(bits.data(), count, false))
        to.WriteBits(bits.data(), count, false);
}

const char* GameObjectName(NetworkView& view)
{
    // A view may have no game object; the empty name keeps a null pointer out of the %s of the
    // error messages.
    GameObject* gameObject = view.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

void ReportNoMethod(NetworkView& view, const char* name)
{
    NetworkLog(kLogModeError, "RPC call failed because the function '%s' does not exist in the any script attached to'%s'",
               name, GameObjectName(view));
}

bool PackCall(NetworkView& view, const char* name, BitStream& stream, void* arguments)
{
    // Without a binding this fails like a missing method, and the false result makes the view drop
    // the call before anything is sent.
    if (gScripting == nullptr)
    {
        ReportNoMethod(view, name);
        return false;
    }
    return gScripting->PackCall(view, name, stream, arguments);
}

void InvokeCall(NetworkView& view, const char* name, BitStream& stream, const NetworkMessageInfo& info)
{
    if (gScripting == nullptr)
        NetworkLog(kLogModeError, "RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                   name, GameObjectName(view));
    else
        gScripting->InvokeCall(view, name, stream, info);
}

RakNetTime Now()
{
    return orvexrak::GetTime();
}
} // namespace

void SetNetworkRPCScripting(NetworkRPCScripting* scripting)
{
    // Stores the bare pointer without taking ownership, so the object must stay alive while it is
    // installed. Null uninstalls it.
    gScripting = scripting;
}

NetworkRPCScripting* GetNetworkRPCScripting()
{
    return gScripting;
}

// --- The view's calls ----------------------------------------------------------

void NetworkView::RPC(const char* name, uint8_t mode, void* arguments)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr || manager->GetPeerType() == NetworkViewIDHost::kDisconnected)
    {
        NetworkLog(kLogModeError, "Can't send RPC function since no connection was started.");
        return;
    }
    // One bit stands for each group: group 3 is tested against 1u << 3 = 8. A disabled group is
    // logged as information, not as an error.
    if ((manager->GetSendingGroups() & (1u << m_Group)) == 0)
    {
        LegacyNetworkLog(manager->GetDebugLevel(), kLegacyLogInfo,
                         "RPC %s is ignored since the group of its network view is disabled.", name);
        return;
    }
    // Drops bits beyond the three that WriteMode sends, so the tests below and the receiver see
    // the same mode.
    mode &= kRPCAudienceMask | kRPCBuffered;
    BitStream stream;
    m_ViewID.Write(stream);
    WriteMode(stream, mode);
    // Remembers where the header ends, because the local run below must start reading at the first
    // argument.
    const uint32_t arguments0 = stream.GetNumberOfBitsUsed();
    // Packing comes before both the local run and the send, so a call whose arguments don't fit
    // neither runs here nor leaves this peer.
    if (!PackCall(*this, name, stream, arguments))
        return;
    // "All" includes this peer, but nobody sends the call back to it, since RelayRPC leaves the
    // sender out. The method therefore runs here, before the call is sent.
    if ((mode & kRPCAudienceMask) == kRPCAll)
    {
        NetworkMessageInfo info;
        // Milliseconds become seconds, 2500 giving 2.5, as ReceiveRPC does for arriving calls.
        info.timeStamp = double(Now()) / 1000.0;
        info.sender = manager->GetPlayerIDFromAddress(manager->GetInternalAddress());
        info.viewID = m_ViewID;
        stream.SetReadOffset(arguments0);
        InvokeCall(*this, name, stream, info);
    }
    manager->SendRPCByMode(name, mode, stream, m_ViewID, uint32_t(m_Group));
}

void NetworkView::RPCToPlayer(const char* name, int32_t player, void* arguments)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr || manager->GetPeerType() == NetworkViewIDHost::kDisconnected)
    {
        NetworkLog(kLogModeError, "Can't send RPC function since no connection was started.");
        return;
    }
    if ((manager->GetSendingGroups() & (1u << m_Group)) == 0)
    {
        LegacyNetworkLog(manager->GetDebugLevel(), kLegacyLogInfo,
                         "RPC %s is ignored since the group of its network view is disabled.", name);
        return;
    }
    BitStream stream;
    m_ViewID.Write(stream);
    WriteMode(stream, kRPCTarget);
    int32_t target = player;
    // A false flag tells the receiver that it is the target itself. A client that doesn't know the
    // player writes true and the id, then addresses the call to the first player in its list,
    // whose ReceiveRPC strips the id and passes the call on.
    if (manager->FindPlayer(player) != nullptr)
        stream.Write(false);
    else if (manager->GetPeerType() == NetworkViewIDHost::kClient)
    {
        stream.Write(true);
        stream.Write(player);
        // With an empty list the target becomes 0, and SendRPCToPlayer drops the call if no player
        // has that id.
        target = manager->GetPlayers().empty() ? 0 : manager->GetPlayers()[0].playerID;
    }
    else
    {
        // Only a client can ask for a relay, so on other peers an unknown id ends the call.
        NetworkLog(kLogModeError, "Can't send RPC function because the target is not connected to the server.");
        return;
    }
    if (!PackCall(*this, name, stream, arguments))
        return;
    manager->SendRPCToPlayer(name, target, stream, uint32_t(m_Group));
}

// --- Delivery --------------------------------------------------------------------

bool NetworkManager::SendCall(const char* name, const BitStream& stream, const SystemAddress& to,
                              const RakNetTime* stamp, bool proxied)
{
    // A client behind the proxy prefixes its calls with 133; a call to a
    // proxied player goes to the proxy wrapped in 134 with its address.
    const bool prefixed = !proxied && m_PeerType == kClient && m_UseProxy;
    // On the plain route the kit builds the packet itself. In the other cases the bytes are put
    // together here, because a proxy header must precede the call or an observer takes the
    // finished packet.
    if (GetOutgoingObserver() == nullptr && !prefixed && !proxied)
        return m_Peer->RPC(name, &stream, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, to, false,
                           const_cast<RakNetTime*>(stamp));
    BitStream packet;
    SystemAddress destination = to;
    if (proxied)
    {
        packet.Write(uint8_t(kNetworkProxyRelay));
        packet.Write(to);
        destination = m_ProxyAddress;
    }
    else if (prefixed)
    {
        packet.Write(uint8_t(kNetworkProxyClientPrefix));
        destination = m_ProxyAddress;
    }
    // The call packet follows whatever proxy header was written above, so this must come after
    // those writes.
    orvexrak::WriteRPCPacket(packet, name, &stream, stamp);
    // An installed observer takes the place of the kit's send, and its result is returned as the
    // success of the call.
    if (GetOutgoingObserver() != nullptr)
        return GetOutgoingObserver()(*this, destination, packet.GetData(), packet.GetNumberOfBytesUsed(),
                                     orvexrak::RELIABLE_ORDERED);
    return m_Peer->Send(&packet, orvexrak::HIGH_PRIORITY, orvexrak::RELIABLE_ORDERED, 0, destination, false);
}

void NetworkManager::SendRPCByMode(const char* name, uint8_t mode, const BitStream& stream, const NetworkViewID& view,
                                   uint32_t group)
{
    // Taken once, so every recipient of a broadcast gets the same time stamp.
    const RakNetTime now = Now();
    if (m_PeerType == kClient)
    {
        // A client sends to the server alone, whatever the audience. The mode inside the stream
        // lets RelayRPC on the server decide who else gets the call and whether it is buffered.
        if (!SendCall(name, stream, m_ServerAddress, &now))
            Log(kLegacyLogError, "Couldn't send RPC function '%s' to server\n", name);
    }
    else if (m_PeerType == kServer)
    {
        // The call starts here, so there is no sender to leave out, and the unassigned address is
        // passed as the excluded one.
        BroadcastRPC(name, stream, orvexrak::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        Log(kLegacyLogInfo, "Sent RPC call '%s' to all connected clients\n", name);
        // The stored stream includes the header, so a replay parses like the first delivery. The
        // server's own id is recorded as the caller for later removal by player.
        if ((mode & kRPCBuffered) != 0)
            BufferRPC(name, m_PlayerID, view, group, stream);
    }
}

void NetworkManager::BroadcastRPC(const char* name, const BitStream& stream, const SystemAddress& excluded,
                                  const RakNetTime* stamp, uint32_t group)
{
    // Walks a copy, so a change to m_Players during the sends can't invalidate the loop.
    const dynamic_array<ConnectedPlayer> players(m_Players);
    for (const ConnectedPlayer& player : players)
    {
        // Passes over the sender of a relayed call, players whose send mask lacks the group, and
        // those marked as leaving. For group 2 a mask of 3 fails, since 3 & 4 is 0.
        if (player.address == excluded || (player.sendGroups & (1u << group)) == 0 || player.leaving)
            continue;
        if (!SendCall(name, stream, player.address, stamp, player.proxied))
            Log(kLegacyLogError, player.proxied ? "Couldn't send RPC function '%s' through proxy\n"
                                                : "Couldn't send RPC function '%s'\n",
                name);
    }
}

void NetworkManager::SendRPCToPlayer(const char* name, int32_t player, const BitStream& stream, uint32_t group)
{
    const ConnectedPlayer* target = FindPlayer(player);
    // An unknown player or a disabled group ends the call without a log entry, unlike a failed
    // send.
    if (target == nullptr || (target->sendGroups & (1u << group)) == 0)
        return;
    const RakNetTime now = Now();
    if (!SendCall(name, stream, target->address, &now, target->proxied))
        Log(kLegacyLogError, "Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::RelayRPC(const char* name, uint8_t mode, const NetworkViewID& view, uint32_t group,
                              const RakNetTime* stamp, const SystemAddress& sender, const BitStream& stream)
{
    Log(kLegacyLogFull, "Relay RPC - name: %s - mode %d - sender %s", name, int(mode & kRPCAudienceMask),
        sender.ToString());
    if (m_PeerType != kServer)
        return;
    const uint8_t audience = mode & kRPCAudienceMask;
    // A call for the server alone (0) has already reached its audience, and a targeted one (3)
    // goes through RelayRPCToPlayer. "All" is treated like "others" because the sender ran its own
    // copy in NetworkView::RPC. The buffered bit counts only inside this branch, so mode 4 is not
    // kept.
    if (audience == kRPCOthers || audience == kRPCAll)
    {
        BroadcastRPC(name, stream, sender, stamp, group);
        // Filed under the sender's id rather than the server's, so a removal by that player's id
        // finds it.
        if ((mode & kRPCBuffered) != 0)
            BufferRPC(name, GetPlayerIDFromAddress(sender), view, group, stream);
    }
}

void NetworkManager::RelayRPCToPlayer(const char* name, const BitStream& stream, int32_t target)
{
    const ConnectedPlayer* player = FindPlayer(target);
    if (player == nullptr)
    {
        Log(kLegacyLogError, "Couldn't relay RPC call '%s' because the player %d is not connected", name, int(target));
        return;
    }
    const RakNetTime now = Now();
    if (!SendCall(name, stream, player->address, &now, player->proxied))
        Log(kLegacyLogError, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::BufferRPC(const char* name, int32_t player, const NetworkViewID& view, uint32_t group,
                               const BitStream& stream)
{
    BufferedRPC& call = m_BufferedRPCs.emplace_back();
    call.name = name;
    call.playerID = player;
    call.viewID = view;
    call.group = group;
    // Whole bytes are copied and the exact bit count is kept beside them: 35 bits take 5 bytes,
    // and SendBufferedRPCs writes back 35 bits, not 40.
    call.bytes.resize_uninitialized(stream.GetNumberOfBytesUsed());
    std::copy(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed(), call.bytes.data());
    call.bitCount = stream.GetNumberOfBitsUsed();
    Log(kLegacyLogInfo, "Added RPC '%s' to buffer.", name);
}

void NetworkManager::SendBufferedRPCs(const ConnectedPlayer& player)
{
    const RakNetTime now = Now();
    // Replays in buffer order, so a later call still finds the effects of the earlier ones. A
    // failed send is logged and the loop goes on.
    for (const BufferedRPC& call : m_BufferedRPCs)
    {
        BitStream stream;
        stream.WriteBits(call.bytes.data(), call.bitCount, false);
        if (!SendCall(call.name.c_str(), stream, player.address, &now, player.proxied))
            Log(kLegacyLogError, player.proxied ? "Couldn't send buffered RPCs to proxied client"
                                                : "Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask)
{
    // The buffer that counts is the server's, so a client sends the request there and returns
    // without touching its own list.
    if (m_PeerType == kClient)
    {
        BitStream message;
        // Behind the proxy it goes prefixed, as the states and calls do.
        if (m_UseProxy)
            message.Write(uint8_t(kNetworkProxyClientPrefix));
        message.Write(uint8_t(kNetworkRemoveRPCs));
        message.Write(player);
        view.Write(message);
        message.Write(groupMask);
        // SendViewMessage takes a player, so a temporary one with just the server's address filled
        // in serves as the destination.
        ConnectedPlayer server;
        server.address = m_ServerAddress;
        if (SendViewMessage(message, orvexrak::RELIABLE_ORDERED, server, "Failed to send remove RPCs command to network",
                            "Failed to send remove RPCs command to network", "%s"))
            Log(kLegacyLogInfo, "Sent remove RPCs player command to server");
        return;
    }
    RemoveBufferedRPCs(player, view, groupMask);
}

void NetworkManager::RemoveBufferedRPCs(int32_t player, const NetworkViewID& view, uint32_t groupMask)
{
    char text[NetworkViewID::kTextCapacity];
    size_t kept = 0;
    int32_t removed = 0;
    for (size_t i = 0; i < m_BufferedRPCs.size(); ++i)
    {
        BufferedRPC& call = m_BufferedRPCs[i];
        // All three tests must hold. An unassigned view and player -1 match anything, while the
        // group mask has to contain the call's group, so a mask of 0 removes nothing.
        const bool matches = (groupMask & (1u << call.group)) != 0 && (view.IsUnassigned() || call.viewID == view) &&
                             (player == -1 || call.playerID == player);
        if (matches)
        {
            Log(kLegacyLogInfo, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.",
                call.name.c_str(), call.viewID.ToString(text), int(call.playerID), int(call.group));
            ++removed;
            continue;
        }
        // Closes the gaps in place and keeps the order. With A, B, C and B matching, A stays at 0,
        // C moves from 2 to 1 and kept ends at 2. The test avoids moving an entry onto itself.
        if (kept != i)
            m_BufferedRPCs[kept] = std::move(call);
        ++kept;
    }
    // Cuts off the tail, whose entries were either removed or moved forward.
    m_BufferedRPCs.resize_initialized(kept);
    Log(kLegacyLogInfo, "%d RPC function were removed with RemoveRPC", int(removed));
}

// --- Arrival -----------------------------------------------------------------------

void NetworkManager::ReceiveRPC(orvexrak::RPCParameters* parameters)
{
    // There is no `this` here: the kit passes its peer along, and the manager is looked up from
    // it. Without one the call is dropped silently.
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    const char* name = parameters->functionName != nullptr ? parameters->functionName : "";
    // A copy holding exactly the call's bits, so no read passes them.
    BitStream in;
    if (parameters->numberOfBitsOfData > 0)
        in.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    NetworkMessageInfo info;
    uint8_t mode = 0;
    if (!info.viewID.Read(in) || !ReadMode(in, mode))
    {
        manager->Log(kLegacyLogError, "Failed to read the header of the RPC '%s' from %s", name,
                     parameters->sender.ToString());
        return;
    }
    const uint8_t audience = mode & kRPCAudienceMask;
    manager->Log(kLegacyLogFull, "Received RPC '%s'- mode %d - sender %s", name, int(audience),
                 parameters->sender.ToString());
    if (audience == kRPCTarget)
    {
        bool relay = false;
        if (!in.Read(relay))
            return;
        if (relay)
        {
            int32_t target = 0;
            if (!in.Read(target))
                return;
            // The rebuilt header has a false relay flag and no target id, so the receiver runs the
            // call instead of passing it on again. This branch returns before the view lookup, so
            // the relaying peer needs no copy of the view.
            BitStream out;
            info.viewID.Write(out);
            WriteMode(out, mode);
            out.Write(false);
            CopyRemainingBits(in, out);
            manager->RelayRPCToPlayer(name, out, target);
            return;
        }
    }
    char text[NetworkViewID::kTextCapacity];
    // An unknown view ends the call before the relay below, so a server broadcasts and buffers
    // only calls for views it has itself.
    NetworkView* view = manager->FindNetworkView(info.viewID);
    if (view == nullptr)
    {
        manager->Log(kLegacyLogError, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                     name, info.viewID.ToString(text));
        return;
    }
    const int32_t sender = manager->GetPlayerIDFromAddress(parameters->sender);
    const ConnectedPlayer* player = manager->FindPlayer(sender);
    if (player != nullptr && (player->receiveGroups & (1u << view->GetGroup())) == 0)
    {
        manager->Log(kLegacyLogInfo, "RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // Marks the first argument, since the relay below moves the read offset.
    const uint32_t arguments = in.GetReadOffset();
    const RakNetTime stamp = parameters->remoteTimestamp;
    if (manager->GetPeerType() == kServer)
    {
        // The relay forwards and buffers the call with its header, so the stream is handed over
        // from its first bit. It runs before the local method, so calls which that method makes
        // are sent after this one.
        in.SetReadOffset(0);
        manager->RelayRPC(name, mode, info.viewID, uint32_t(view->GetGroup()), &stamp, parameters->sender, in);
    }
    info.timeStamp = double(stamp) / 1000.0;
    info.sender = sender;
    // InvokeCall expects the stream to stand at the arguments, so the saved offset has to be
    // restored after the relay.
    in.SetReadOffset(arguments);
    InvokeCall(*view, name, in, info);
}
