#pragma once

// The networking kit's plain types: the kit clock, system addresses, peer
// identifiers (GUIDs), socket descriptors, send priorities and
// reliabilities, delivered packets and the parameters a registered remote
// procedure call handler receives.
//
// A SystemAddress is an IPv4 address and a port. binaryAddress holds the
// address in network byte order (as the socket layer keeps it), port in host
// order. Its text form is "a.b.c.d|port" (or "a.b.c.d" without the port);
// on a bit stream it is the bitwise-inverted address word (most significant
// byte first) followed by the 16-bit port (BitStream.h).

#include <cstddef>
#include <cstdint>

namespace orvexrak
{
typedef uint32_t BitSize_t;
// Milliseconds of the kit clock.
typedef uint64_t RakNetTime;

// The kit clock in milliseconds: a steady clock whose zero is the first call
// in this process, so two processes have clocks of their own. Any thread.
RakNetTime GetTime();

struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    SystemAddress() = default;
    SystemAddress(uint32_t address, uint16_t portNumber) : binaryAddress(address), port(portNumber) {}
    // Dotted IPv4 text (no host names); an unreadable text leaves the
    // address unassigned.
    SystemAddress(const char* dottedText, uint16_t portNumber);

    // False for a text that is not a dotted IPv4 address.
    bool SetBinaryAddress(const char* dottedText);
    // "a.b.c.d|port" or "a.b.c.d" into a static buffer of the calling thread.
    const char* ToString(bool writePort = true) const;
    // The same into dest (at least 22 bytes).
    void ToString(bool writePort, char* dest) const;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress < other.binaryAddress || (binaryAddress == other.binaryAddress && port < other.port);
    }
};

// The 64-bit identifier a peer draws at creation.
struct RakNetGUID
{
    uint64_t g = ~uint64_t(0);
    // Which of the peer's connections (not used by this kit; kept for the
    // punch-through target record).
    uint16_t systemIndex = 0xFFFF;

    RakNetGUID() = default;
    explicit RakNetGUID(uint64_t value) : g(value) {}
    // The decimal text of g, into a static buffer of the calling thread.
    const char* ToString() const;
    // The same into dest (at least 21 bytes).
    void ToString(char* dest) const;
    // Reads a decimal text; false (and unchanged) for anything else.
    bool FromString(const char* text);

    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// Where a peer's socket binds: port 0 takes any free port; an empty host
// address binds every local address.
struct SocketDescriptor
{
    uint16_t port = 0;
    char hostAddress[32] = {};

    SocketDescriptor() = default;
    SocketDescriptor(uint16_t portNumber, const char* host);
};

// Higher priorities leave first within one update of the kit's thread.
enum PacketPriority
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
    NUMBER_OF_PRIORITIES = 4,
};

enum PacketReliability
{
    // May be lost, duplicated or reordered away.
    UNRELIABLE = 0,
    // May be lost; an older one arriving after a newer one on its channel is
    // dropped.
    UNRELIABLE_SEQUENCED = 1,
    // Arrives once, in any order.
    RELIABLE = 2,
    // Arrives once, in send order on its channel.
    RELIABLE_ORDERED = 3,
    // Arrives, newer ones replacing older ones on its channel.
    RELIABLE_SEQUENCED = 4,
};

// Ordering channels 0 to 31.
const int kNumberOfOrderedStreams = 32;

// One message the peer delivers: data[0] is its identifier
// (MessageIdentifiers.h). Owned by the peer; handed back with
// RakPeerInterface::DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    // Length in bytes and in bits.
    uint32_t length = 0;
    BitSize_t bitSize = 0;
    unsigned char* data = nullptr;
};

class RakPeerInterface;

// What a remote procedure call handler receives. input holds the call's
// bits (null for none); remoteTimestamp is the sender's time stamp in this
// peer's clock, 0 when the call carried none.
struct RPCParameters
{
    unsigned char* input = nullptr;
    BitSize_t numberOfBitsOfData = 0;
    SystemAddress sender;
    RakPeerInterface* recipient = nullptr;
    RakNetTime remoteTimestamp = 0;
    const char* functionName = nullptr;
};

typedef void (*RPCFunction)(RPCParameters* parameters);
} // namespace orvexrak
