#pragma once

// The networking kit's peer: one non-blocking UDP socket and a network thread
// of its own (both made by Startup, ended by Shutdown) behind calls the main
// thread makes. It connects to and accepts other peers of this kit, sends
// messages with a priority and a reliability on an ordering channel, and
// queues what arrives (the engine's messages and the kit's connection events,
// MessageIdentifiers.h) for Receive.
//
// Reliable messages are numbered and resent after a round-trip time-out until
// acknowledged (cumulative acknowledgements plus ranges); at most a small
// window of them is unacknowledged at a time, the rest wait in the send
// queue. Messages larger than one datagram travel in pieces and are
// reassembled. A packet that begins with ID_TIMESTAMP and is at least 9 bytes
// long has its time rewritten on arrival: the sender's time plus the measured
// clock offset (this peer's clock minus the sender's), so a handler reads it
// as this peer's time.
//
// Remote procedure calls by name: RPC sends ID_RPC with the name (coded by
// StringCompressor), an optional time stamp and the call's bits; Receive
// delivers the packet and HandleRPCPacket runs the handler registered under
// the name.
//
// InitializeSecurity only sets a flag (logged once per process): the kit
// encrypts nothing. Passwords travel as the protocol carries them and are
// never logged.
//
// Threading: every call from one thread (the engine's main thread); the
// network thread works behind them under the peer's lock.

#include "Kits/RakNet/include/BitStream.h"
#include "Kits/RakNet/include/RakNetTypes.h"

namespace orvexrak
{
class PluginInterface;
}

namespace orvexrak
{
class RakPeerInterface
{
public:
    virtual ~RakPeerInterface() = default;

    // Opens the socket (the first descriptor's port and host) and starts the
    // network thread, which sleeps threadSleepTimer ms between its rounds.
    // False when the socket cannot be bound (a port in use) or no descriptor
    // is given; true at once when already active.
    virtual bool Startup(unsigned short maxConnections, int threadSleepTimer, SocketDescriptor* socketDescriptors,
                         unsigned socketDescriptorCount, int threadPriority = -99999) = 0;
    // A flag only ("no keys given"): the kit encrypts nothing.
    virtual void InitializeSecurity(const char* publicKeyE, const char* publicKeyN, const char* privateKeyP,
                                    const char* privateKeyQ) = 0;
    virtual void DisableSecurity() = 0;
    virtual bool IsSecurityInitialized() const = 0;
    // How many remote systems may connect to us (at most the Startup count).
    virtual void SetMaximumIncomingConnections(unsigned short numberAllowed) = 0;
    virtual unsigned short GetMaximumIncomingConnections() const = 0;
    virtual unsigned short GetMaximumNumberOfPeers() const = 0;
    virtual unsigned short NumberOfConnections() const = 0;
    // The password a connecting system must give (length 0 = none).
    virtual void SetIncomingPassword(const char* passwordData, int passwordDataLength) = 0;
    // Copies at most *passwordDataLength bytes and sets it to the length.
    virtual void GetIncomingPassword(char* passwordData, int* passwordDataLength) = 0;

    // Starts connecting to a dotted IPv4 host: the request goes out
    // sendConnectionAttemptCount times, timeBetweenSendConnectionAttemptsMS
    // apart; the answer is a packet of ID_CONNECTION_REQUEST_ACCEPTED,
    // ID_NO_FREE_INCOMING_CONNECTIONS, ID_INVALID_PASSWORD,
    // ID_ALREADY_CONNECTED or, when every attempt went unanswered,
    // ID_CONNECTION_ATTEMPT_FAILED. False when not active, the host is not an
    // address, or a connection or attempt to it exists.
    virtual bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                         unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                         unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0) = 0;
    // With a notice the other side gets ID_DISCONNECTION_NOTIFICATION (the
    // notice is resent until acknowledged); without, it gets
    // ID_CONNECTION_LOST when its time-out runs out.
    virtual void CloseConnection(SystemAddress target, bool sendDisconnectionNotification,
                                 unsigned char orderingChannel = 0,
                                 PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
    // With blockDuration > 0 sends every connection a notice and waits up to
    // that many ms for them to be acknowledged; then ends the thread, closes
    // the socket and drops every connection and queued packet.
    virtual void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0,
                          PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsConnected(SystemAddress target) const = 0;
    // The connected systems, at most *numberOfSystems of them; sets it to the count.
    virtual bool GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const = 0;
    // How long a silent connection lives (default 10 000 ms); for every
    // connection when target is unassigned.
    virtual void SetTimeoutTime(RakNetTime timeMS, SystemAddress target) = 0;

    // Sends length bytes to one system, or with broadcast to every connected
    // system except systemAddress. False for an empty message, one above
    // 4,505,600 bytes (4,096 pieces), an ordering channel outside 0-31 or no
    // such connection.
    virtual bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, SystemAddress systemAddress, bool broadcast) = 0;
    virtual bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, SystemAddress systemAddress, bool broadcast) = 0;
    // The next queued packet, or null; hand it back with DeallocatePacket.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;

    virtual void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer) = 0;
    virtual void UnregisterAsRemoteProcedureCall(const char* uniqueID) = 0;
    // Sends ID_RPC: the name, the time stamp when includedTimestamp is given,
    // the bit count and the bits of bitStream (null = none).
    virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
                     PacketReliability reliability, char orderingChannel, SystemAddress systemAddress, bool broadcast,
                     RakNetTime* includedTimestamp) = 0;
    // Runs the handler of an ID_RPC packet's name with its bits, sender and
    // time stamp (in this peer's clock). Null on success, else the error text.
    virtual const char* HandleRPCPacket(const char* data, int length, SystemAddress sender) = 0;

    // Pings every connected system every 5 s (a first ping goes out at
    // connection in any case).
    virtual void SetOccasionalPing(bool doPing) = 0;
    virtual void Ping(SystemAddress target) = 0;
    // An unconnected ping: the host answers with ID_PONG and its reply data
    // even when it accepts no connections (unless
    // onlyReplyOnAcceptingConnections). False when not active or the host is
    // not an address.
    virtual bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
                      unsigned connectionSocketIndex = 0) = 0;
    // The data that follows this peer's pongs (at most 400 bytes).
    virtual void SetOfflinePingResponse(const char* data, unsigned length) = 0;
    // Round trip in ms over the last pings; -1 before the first pong.
    virtual int GetAveragePing(SystemAddress target) = 0;
    virtual int GetLastPing(SystemAddress target) const = 0;

    // This peer's own bound address (127.0.0.1 for a socket on every address).
    virtual SystemAddress GetInternalID(SystemAddress systemAddress = UNASSIGNED_SYSTEM_ADDRESS) const = 0;
    // This peer's address as target saw it; unassigned when unknown.
    virtual SystemAddress GetExternalID(SystemAddress target) const = 0;
    // The GUID of a connected system; this peer's own for an unassigned address.
    virtual RakNetGUID GetGuidFromSystemAddress(SystemAddress systemAddress) const = 0;
    virtual SystemAddress GetSystemAddressFromGuid(RakNetGUID guid) const = 0;

    // Plug-ins (PluginInterface.h): attaching one already attached here does
    // nothing (false); one attached to another peer is moved here. Detaching
    // one not attached here does nothing (false). A destroyed peer detaches
    // every plug-in it holds.
    virtual bool AttachPlugin(PluginInterface* plugin) = 0;
    virtual bool DetachPlugin(PluginInterface* plugin) = 0;
    virtual bool HasPlugin(const PluginInterface* plugin) const = 0;
};

// Makes and releases peers.
class RakNetworkFactory
{
public:
    static RakPeerInterface* GetRakPeerInterface();
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};
// The ID_RPC packet RPC sends: the name, the time stamp when given, the bit
// count and the bits of bitStream (null = none).
void WriteRPCPacket(BitStream& out, const char* uniqueID, const BitStream* bitStream,
                    const RakNetTime* includedTimestamp);

} // namespace orvexrak
