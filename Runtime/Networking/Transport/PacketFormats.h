#pragma once

// The transport's datagrams, byte for byte: the user packet header with its
// acknowledgement bits, the messages of both layouts (A: a 3-byte header
// with a 16-bit length; B: variable-length headers, combined messages and
// reliable blocks), the system packets (connect, connect through a relay,
// disconnect, ping), the messages to and from a relay server, broadcast
// discovery packets and the relay prefix.
//
// Every reader is a pure function over (pointer, length): it never reads past
// the datagram, and refuses what does not fit (a length below the header for
// its kind, beyond the datagram or its block, a fragment index at or beyond
// its count, a count of 0 or above 128, an unknown type or version). Readers
// log the warnings the receiving host prints; writers take the field values
// and return the bytes written, 0 when the room is too small. Multi-byte
// fields are big-endian unless a field is documented otherwise.

#include <cstddef>
#include <cstdint>

enum : uint32_t
{
    kLibraryVersionLayoutA = 0x10001,
    kLibraryVersionLayoutB = 0x20001,
};

enum LibraryVersionIndex
{
    kLayoutA = 0,
    kLayoutB = 1,
    kNoLibraryVersion = 2,
};

enum
{
    kMinDatagramSize = 6,
    kSystemHeaderSize = 11,
    kConnectRequestSize = 19,
    kRelayConnectRequestSize = 31,
    kDisconnectSize = 16,
    kPingSize = 27,
    kRelayConnectionRequestSize = 27,
    kRelayConnectionAnswerSize = 10,
    kRelayDisconnectionFromServerSize = 11,
    kRelayNodeMessageSize = 5,
    kBroadcastHeaderSize = 49,
    kRelayPrefixSize = 4,
    kMaxFragmentCount = 128,
    kMaxLayoutBLength = 32767,
    kLayoutBCombinedMarker = 254,
    kLayoutBBlockMarker = 255,
};

enum SystemPacketType : uint8_t
{
    kSystemConnect = 1,
    kSystemRelayConnect = 2,
    kSystemDisconnect = 3,
    kSystemPing = 4,
    kSystemRelayConnection = 5,
    kSystemRelayDisconnection = 6,
    kSystemRelayKeepAlive = 7,
    kSystemBroadcast = 9,
};

enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoResources = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectCRCMismatch = 10,
};

// The index of a version value read from 4 bytes in either byte order.
LibraryVersionIndex FindLibraryVersion(const uint8_t* bytes);

enum class DatagramKind
{
    Dropped,
    System,
    User,
};
// A system packet when the first two bytes are 0, else a user packet; 5 bytes
// or fewer are dropped with their warning.
DatagramKind ClassifyDatagram(const uint8_t* data, size_t size);

// ---- User packets

struct UserPacketHeader
{
    uint16_t connectionId;
    uint16_t packetId;
    uint16_t sessionId;
    uint16_t ackBase;
    // Bit i of the set (word i / 32) acknowledges reliable message base - i.
    uint32_t ackBits[4];
};

// 6 without acknowledgements, else 12, 16, 20 or 24 for AcksType 1 to 4.
size_t GetUserPacketHeaderSize(uint32_t acksType);
size_t WriteUserPacketHeader(const UserPacketHeader& header, uint32_t acksType, uint8_t* out, size_t room);
// The header's size, or 0 (a packet too short for its acknowledgements logs
// its warning with the connection id).
size_t ReadUserPacketHeader(const uint8_t* data, size_t size, uint32_t acksType, UserPacketHeader* header);

// The fragmented-message id that follows `id` (1 .. 255, never 0).
uint8_t NextFragmentedMessageId(uint8_t id);

enum class PacketReadResult
{
    Ok,
    Malformed,
    UnknownChannel,
};
// Logs the warning of a refused packet.
void ReportPacketReadResult(PacketReadResult result);

// One message of either layout. The QoS fields are those of its channel.
struct TransportMessage
{
    uint8_t channel;
    // Layout A: the length field's top bit; layout B: the message came after
    // the combined marker.
    bool combined;
    // Layout B: the message lies in a reliable block.
    bool inBlock;
    uint16_t blockId;
    uint16_t reliableId;
    uint8_t sequence;
    uint8_t fragmentId;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    const uint8_t* payload;
    size_t payloadSize;
};

// The channel table a reader checks messages against: QoS bytes by channel id.
struct ChannelTable
{
    const uint8_t* qos;
    uint32_t count;
};

// Layout A: channel, 16-bit (combined flag | whole length), the QoS fields,
// payload.
class LayoutAReader
{
public:
    LayoutAReader(const uint8_t* messages, size_t size, ChannelTable channels);
    // False at the end or on a refusal (GetResult tells which).
    bool Next(TransportMessage* message);
    PacketReadResult GetResult() const { return m_Result; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    ChannelTable m_Channels;
    PacketReadResult m_Result;
};

// Size of a layout-A message with the channel's QoS and payload size.
size_t GetLayoutAMessageSize(uint8_t qos, size_t payloadSize);
// Writes channel, length with the combined flag, the QoS fields by the
// channel's QoS, and the payload.
size_t WriteLayoutAMessage(const TransportMessage& message, uint8_t qos, uint8_t* out, size_t room);

// The entries of a combined message: each a length (1 byte, or 2 bytes
// big-endian in layout A when `twoByteLengths`; layout B: 1 byte below 128,
// else 2 bytes with the top bit set) and that many bytes.
class CombinedEntryReader
{
public:
    CombinedEntryReader(const uint8_t* payload, size_t size, bool layoutB, bool twoByteLengths);
    bool Next(const uint8_t** entry, size_t* size);
    bool IsMalformed() const { return m_Malformed; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    bool m_LayoutB;
    bool m_TwoByteLengths;
    bool m_Malformed;
};
size_t WriteCombinedEntry(const uint8_t* entry, size_t size, bool layoutB, bool twoByteLengths, uint8_t* out,
                          size_t room);

// Layout-B lengths: 1 byte for up to 127, else 0x80 | (L >> 8), L & 0xFF.
size_t GetLayoutBLengthSize(size_t length);
size_t WriteLayoutBLength(size_t length, uint8_t* out, size_t room);
// The bytes the length took, 0 when it does not fit.
size_t ReadLayoutBLength(const uint8_t* data, size_t size, size_t* length);

// Layout B: markers, messages and reliable blocks. A block is reported once
// (Next gives BlockStart with its id and length); SkipBlock then passes
// over all of it, as a receiver that refuses the id does.
class LayoutBReader
{
public:
    enum Item
    {
        kMessage,
        kBlockStart,
        kEnd,
        kRefused,
    };
    LayoutBReader(const uint8_t* messages, size_t size, ChannelTable channels);
    Item Next(TransportMessage* message);
    void SkipBlock();
    PacketReadResult GetResult() const { return m_Result; }

private:
    Item Refuse(PacketReadResult result);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    size_t m_BlockEnd;
    uint16_t m_BlockId;
    bool m_InBlock;
    ChannelTable m_Channels;
    PacketReadResult m_Result;
};

size_t GetLayoutBFieldsSize(uint8_t qos, bool combined);
// Channel, length and QoS fields, then the payload; with `combined` the
// combined marker first.
size_t WriteLayoutBMessage(const TransportMessage& message, uint8_t qos, uint8_t* out, size_t room);
// The block marker, the length (2 + contentSize) and the id.
size_t WriteLayoutBBlockHeader(uint16_t blockId, size_t contentSize, uint8_t* out, size_t room);

// ---- System packets

struct SystemHeader
{
    uint8_t type;
    uint16_t packetId;
    uint16_t sessionId;
    uint16_t senderConnectionId;
    uint16_t receiverConnectionId;
};

// Types 1 to 7 and 9; 0 for a datagram that is no system packet of a known
// type.
uint8_t ReadSystemType(const uint8_t* data, size_t size);
size_t WriteSystemHeader(const SystemHeader& header, uint8_t* out, size_t room);
bool ReadSystemHeader(const uint8_t* data, size_t size, SystemHeader* header);

struct ConnectRequest
{
    SystemHeader header;
    LibraryVersionIndex layout;
    // The CRC as a host-order value, read by the layout's byte order.
    uint32_t crc;
    // Layout A: the CRC read in the other byte order, accepted too.
    uint32_t crcSwapped;
    // Type 2 only.
    uint16_t peerRelayNodeId;
    uint16_t ownRelayNodeId;
    uint8_t networkId[8];
};
// Types 1 (19 bytes) and 2 (31 bytes): the version little-endian and the CRC
// big-endian for layout B, the other way round for layout A.
size_t WriteConnectRequest(const ConnectRequest& request, uint8_t* out, size_t room);
bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest* request);
bool ConnectRequestMatchesCRC(const ConnectRequest& request, uint32_t crc);

struct DisconnectPacket
{
    SystemHeader header;
    uint8_t reason;
    // The version value the sender named, found in either byte order
    // (kNoLibraryVersion when it is none of the table's); the writer always
    // names the current version.
    LibraryVersionIndex version;
};
size_t WriteDisconnect(const DisconnectPacket& packet, uint8_t* out, size_t room);
bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectPacket* packet);
// Logs the reason's text; false (with its error) for an unknown reason.
bool ReportDisconnectReason(uint8_t reason);

struct PingPacket
{
    SystemHeader header;
    uint32_t sentTime;
    uint32_t echoedTime;
    uint32_t delay;
    uint8_t overflowPercent;
    uint8_t lossPercent;
    // Written little-endian at offset 25.
    uint16_t receiverSessionId;
};
size_t WritePing(const PingPacket& packet, uint8_t* out, size_t room);
// Exactly 27 bytes, else "Warning: malformed ping received\n".
bool ReadPing(const uint8_t* data, size_t size, PingPacket* packet);

// ---- Relay server messages and the relay prefix

struct RelayConnectionRequest
{
    uint8_t networkId[8];
    uint8_t sourceId[8];
    uint16_t nodeId;
    uint16_t connectionId;
};
size_t WriteRelayConnectionRequest(const RelayConnectionRequest& request, uint8_t* out, size_t room);
bool ReadRelayConnectionRequest(const uint8_t* data, size_t size, RelayConnectionRequest* request);

struct RelayConnectionAnswer
{
    uint8_t error;
    uint16_t connectionId;
    uint16_t hostNodeId;
    uint16_t peerNodeId;
};
size_t WriteRelayConnectionAnswer(const RelayConnectionAnswer& answer, uint8_t* out, size_t room);
// Exactly 10 bytes, else its log.
bool ReadRelayConnectionAnswer(const uint8_t* data, size_t size, RelayConnectionAnswer* answer);

// From the server: 11 bytes with the network id.
size_t WriteRelayDisconnectionFromServer(const uint8_t* networkId, uint8_t* out, size_t room);
bool ReadRelayDisconnectionFromServer(const uint8_t* data, size_t size, uint8_t* networkId);
// To the server, type 6 or 7: 5 bytes with the host's node id.
size_t WriteRelayNodeMessage(uint8_t type, uint16_t nodeId, uint8_t* out, size_t room);
bool ReadRelayNodeMessage(const uint8_t* data, size_t size, uint8_t type, uint16_t* nodeId);

size_t WriteRelayPrefix(uint16_t destinationNodeId, uint16_t senderNodeId, uint8_t* out, size_t room);
bool ReadRelayPrefix(const uint8_t* data, size_t size, uint16_t* destinationNodeId, uint16_t* senderNodeId);

// ---- Broadcast discovery

struct BroadcastPacket
{
    uint16_t port;
    uint32_t key;
    uint32_t version;
    uint32_t subversion;
    const uint8_t* payload;
    size_t payloadSize;
};
size_t WriteBroadcast(const BroadcastPacket& packet, uint8_t* out, size_t room);
// False for 48 bytes or fewer (the packet is ignored).
bool ReadBroadcast(const uint8_t* data, size_t size, BroadcastPacket* packet);
