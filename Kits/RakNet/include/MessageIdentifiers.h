#pragma once

// The first byte of every packet the networking kit delivers. The kit's own
// events use the numbers below; the engine's messages use 127 and above and
// pass through the kit untouched. Messages between the kits' own peers
// (acknowledgements, pings, connection set-up) never reach Receive.

namespace orvexrak
{
enum DefaultMessageIDTypes : unsigned char
{
    // A kit message of no meaning to the engine.
    ID_KIT_MESSAGE = 1,
    // A remote procedure call: hand it to RakPeerInterface::HandleRPCPacket.
    ID_RPC = 11,
    // Our connection request was accepted.
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    // Every connection attempt went unanswered.
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    // The remote system holds another connection from our address.
    ID_ALREADY_CONNECTED = 16,
    // A remote system connected to us.
    ID_NEW_INCOMING_CONNECTION = 17,
    // The remote system accepts no more connections.
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    // The remote system closed the connection with notice.
    ID_DISCONNECTION_NOTIFICATION = 19,
    // The remote system stopped answering.
    ID_CONNECTION_LOST = 20,
    // Kept for the engine's dispatch; this kit never sends it.
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    // Kept for the engine's dispatch; this kit never sends it.
    ID_CONNECTION_BANNED = 22,
    // Our connection request carried the wrong password.
    ID_INVALID_PASSWORD = 23,
    // Kept for the engine's dispatch; this kit never sends it.
    ID_MODIFIED_PACKET = 26,
    // A time stamp: 27, then the sender's kit time (64 bits); the receiver
    // rewrites it into its own clock.
    ID_TIMESTAMP = 27,
    // The answer to an unconnected ping: 28, the ping's time in this peer's
    // clock (64 bits), then the answering peer's reply data.
    ID_PONG = 28,
    // The NAT punch-through plug-in's request to its facilitator
    // (NatPunchthroughClient.h).
    ID_NAT_PUNCHTHROUGH_REQUEST = 64,
    // Results of the NAT punch-through plug-in.
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_UNRESPONSIVE = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    // Requests of the table plug-in to its table service
    // (LightweightDatabaseClient.h).
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    // Replies of the table plug-in.
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    // The NAT type detection plug-in's request to its tester
    // (NatTypeDetectionClient.h).
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    // The NAT type detection plug-in's result.
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    // The first identifier the engine may use.
    ID_USER_PACKET_ENUM = 127,
};
} // namespace orvexrak
