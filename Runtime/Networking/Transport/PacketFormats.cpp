/*
 * Converts transport datagrams between raw bytes and plain structs, with a writer and a reader for
 * each kind of packet. ClassifyDatagram splits incoming data into system and user packets; a user
 * packet's header is read first and the bytes after it go to LayoutAReader or LayoutBReader, whose
 * combined messages are then split by CombinedEntryReader. These three readers keep a cursor and
 * stop for good at the first bad item, while the other functions hold no state. Payload pointers
 * handed out by readers point into the caller's buffer, so that buffer must outlive them. The QoS
 * flags from GetQosEntry decide which optional fields a message carries, so writer and reader must
 * be given the same QoS for a channel.
 */
#include "Runtime/Networking/Transport/PacketFormats.h"

#include <cstring>

#include "Runtime/Networking/NetworkLog.h"
#include "Runtime/Networking/Transport/TransportConfig.h"

namespace
{
uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before the shift: as a promoted int, a first byte of 0x80
    // or more shifted by 24 would not fit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// High half first, so 0x01020304 becomes 01 02 03 04.
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, static_cast<uint16_t>(v >> 16));
    Put16(p + 2, static_cast<uint16_t>(v));
}
uint32_t Get32LE(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// Lowest byte first, so 0x01020304 becomes 04 03 02 01.
void Put32LE(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsFragmented(uint8_t flags)
{
    return (flags & kQosFragmented) != 0;
}
// Fragmented wins over sequenced: a QoS with both flags carries the three fragment bytes and no
// sequence byte. The readers, the writers and GetLayoutBFieldsSize all test in this order and must
// stay in step.
bool HasSequence(uint8_t flags)
{
    return !IsFragmented(flags) && (flags & (kQosSequenced | kQosStateUpdate)) != 0;
}
// Index 2 of 3 passes, index 3 of 3 does not. The count test against 0 is implied by the index
// test but states the rule outright.
bool ValidFragment(uint8_t index, uint8_t count)
{
    return count != 0 && count <= kMaxFragmentCount && index < count;
}
} // namespace

LibraryVersionIndex FindLibraryVersion(const uint8_t* bytes)
{
    // Tries both byte orders because the layouts store the version differently and the layout is
    // not known before this match. The two constants give four distinct byte patterns (00 01 00
    // 01, 01 00 01 00, 00 02 00 01 and 01 00 02 00), so at most one layout can match.
    uint32_t big = Get32(bytes);
    uint32_t little = Get32LE(bytes);
    if (big == kLibraryVersionLayoutA || little == kLibraryVersionLayoutA)
        return kLayoutA;
    if (big == kLibraryVersionLayoutB || little == kLibraryVersionLayoutB)
        return kLayoutB;
    return kNoLibraryVersion;
}

DatagramKind ClassifyDatagram(const uint8_t* data, size_t size)
{
    if (size < kMinDatagramSize)
    {
        NetworkLog(kLogModeWarning, "Warning: Received packet has size less than Packet header, possible hack attack\n");
        return DatagramKind::Dropped;
    }
    // The first two bytes of a user packet are its connection id, so id 0 is taken by system
    // packets: a user packet written with it would be classed as System here.
    return data[0] == 0 && data[1] == 0 ? DatagramKind::System : DatagramKind::User;
}

// ---- User packets

size_t GetUserPacketHeaderSize(uint32_t acksType)
{
    // The base header is three 16-bit fields. Acknowledgements add a 16-bit base and one 32-bit
    // word per step, so type 3 gives 8 + 12 = 20. A type above 4 counts as none, which also keeps
    // the word loops inside ackBits[4].
    return acksType == 0 || acksType > 4 ? 6 : 8 + 4 * acksType;
}

size_t WriteUserPacketHeader(const UserPacketHeader& header, uint32_t acksType, uint8_t* out, size_t room)
{
    // The room is checked for the full header before the first byte is written, so a return of 0
    // leaves the buffer untouched.
    size_t size = GetUserPacketHeaderSize(acksType);
    if (room < size)
        return 0;
    Put16(out, header.connectionId);
    Put16(out + 2, header.packetId);
    Put16(out + 4, header.sessionId);
    if (size == 6)
        return size;
    Put16(out + 6, header.ackBase);
    // The type is also the number of 32-bit words; it is 1 to 4 here because the 6-byte case has
    // returned.
    uint32_t words = acksType;
    if (words == 2)
    {
        // One little-endian 64-bit number.
        Put32LE(out + 8, header.ackBits[0]);
        Put32LE(out + 12, header.ackBits[1]);
    }
    else
    {
        // One big-endian number: the highest word first.
        for (uint32_t i = 0; i < words; ++i)
            Put32(out + 8 + 4 * i, header.ackBits[words - 1 - i]);
    }
    // With three words the loop above puts ackBits[2] at offset 8, ackBits[1] at 12 and ackBits[0]
    // at 16. ReadUserPacketHeader has to mirror this, including the separate two-word case.
    return size;
}

size_t ReadUserPacketHeader(const uint8_t* data, size_t size, uint32_t acksType, UserPacketHeader* header)
{
    size_t headerSize = GetUserPacketHeaderSize(acksType);
    // Below 6 bytes the output header is left as it was; past this point it is cleared first.
    if (size < kMinDatagramSize)
        return 0;
    std::memset(header, 0, sizeof(*header));
    // Read before the size test so that the warning can name the connection. The id stays in the
    // header even when 0 is returned for missing acknowledgements.
    header->connectionId = Get16(data);
    if (size < headerSize)
    {
        NetworkLog(kLogModeWarning,
                   "Warning: received packet too short to hold regular acks, connection {%d} will be closed\n",
                   header->connectionId);
        return 0;
    }
    header->packetId = Get16(data + 2);
    header->sessionId = Get16(data + 4);
    if (headerSize == 6)
        return headerSize;
    header->ackBase = Get16(data + 6);
    uint32_t words = acksType;
    if (words == 2)
    {
        // Two words are stored low word first, each little-endian.
        header->ackBits[0] = Get32LE(data + 8);
        header->ackBits[1] = Get32LE(data + 12);
    }
    else
    {
        // The highest word comes first on the wire, so the first four bytes land in ackBits[words
        // - 1].
        for (uint32_t i = 0; i < words; ++i)
            header->ackBits[words - 1 - i] = Get32(data + 8 + 4 * i);
    }
    return headerSize;
}

uint8_t NextFragmentedMessageId(uint8_t id)
{
    // Skips 0 when the byte wraps: 254 gives 255, and 255 gives 1. An id of 0 also gives 1, so a
    // counter may start from 0.
    return id == 255 ? 1 : static_cast<uint8_t>(id + 1);
}

void ReportPacketReadResult(PacketReadResult result)
{
    if (result == PacketReadResult::Malformed)
        NetworkLog(kLogModeWarning,
                   "Warning: this packet is not well formed. Possible hack attack, connection will be closed. \n");
    else if (result == PacketReadResult::UnknownChannel)
        NetworkLog(kLogModeWarning, "Warning: Received packet contains message for non-existing channel. Possible "
                                    "hack attack, connection will be closed.\n");
}

// ---- Layout A

LayoutAReader::LayoutAReader(const uint8_t* messages, size_t size, ChannelTable channels)
    : m_Data(messages), m_Size(size), m_Position(0), m_Channels(channels), m_Result(PacketReadResult::Ok)
{
}

// Decodes the message at the cursor and moves past it. The cursor moves only on success, and a
// refusal is stored in m_Result, so later calls return false without reading again. After a
// refusal the output may be partly filled and must not be used.
bool LayoutAReader::Next(TransportMessage* message)
{
    if (m_Result != PacketReadResult::Ok || m_Position == m_Size)
        return false;
    size_t left = m_Size - m_Position;
    const uint8_t* p = m_Data + m_Position;
    // The channel byte and the length field must both be present before either is read.
    if (left < 3)
    {
        m_Result = PacketReadResult::Malformed;
        return false;
    }
    std::memset(message, 0, sizeof(*message));
    message->channel = p[0];
    // Must come before the lookup below, which indexes the QoS table with this byte.
    if (message->channel >= m_Channels.count)
    {
        m_Result = PacketReadResult::UnknownChannel;
        return false;
    }
    uint8_t qos = m_Channels.qos[message->channel];
    const QosEntry& entry = GetQosEntry(qos);
    uint16_t field = Get16(p + 1);
    message->combined = (field & 0x8000) != 0;
    // The length covers the whole message, its 3 header bytes included. A field of 0x8007 means
    // combined and 7 bytes in all; on a channel whose only extra field is the reliable id, that
    // leaves 7 - 5 = 2 bytes of payload.
    size_t length = field & 0x7FFF;
    // A combined message is a Reliable channel's only.
    bool combinedAllowed = qos == static_cast<uint8_t>(QosType::Reliable);
    // These tests bound all the reads below. They rely on headerSize being 3 plus the fields that
    // the flags select; with a smaller table value, length - at could wrap around.
    if (length < entry.headerSize || length > left || (message->combined && !combinedAllowed))
    {
        m_Result = PacketReadResult::Malformed;
        return false;
    }
    // The optional fields follow in a fixed order: reliable id, then either the fragment bytes or
    // the sequence byte.
    size_t at = 3;
    if (entry.flags & kQosReliable)
    {
        message->reliableId = Get16(p + at);
        at += 2;
    }
    if (IsFragmented(entry.flags))
    {
        message->fragmentId = p[at];
        message->fragmentIndex = p[at + 1];
        message->fragmentCount = p[at + 2];
        at += 3;
        if (!ValidFragment(message->fragmentIndex, message->fragmentCount))
        {
            m_Result = PacketReadResult::Malformed;
            return false;
        }
    }
    else if (HasSequence(entry.flags))
        message->sequence = p[at++];
    message->payload = p + at;
    message->payloadSize = length - at;
    m_Position += length;
    return true;
}

// Counts all the bytes WriteLayoutAMessage will produce, so a caller can test the space left in a
// packet. It does not apply the 0x7FFF limit that the writer enforces.
size_t GetLayoutAMessageSize(uint8_t qos, size_t payloadSize)
{
    return GetQosEntry(qos).headerSize + payloadSize;
}

size_t WriteLayoutAMessage(const TransportMessage& message, uint8_t qos, uint8_t* out, size_t room)
{
    const QosEntry& entry = GetQosEntry(qos);
    size_t length = entry.headerSize + message.payloadSize;
    // The top bit of the length field is the combined flag, so a length above 0x7FFF would be read
    // back as a different message.
    if (length > 0x7FFF || length > room)
        return 0;
    out[0] = message.channel;
    // The combined flag is written as given, whatever the QoS. LayoutAReader refuses it outside a
    // Reliable channel, so the caller must set it only there.
    Put16(out + 1, static_cast<uint16_t>(length | (message.combined ? 0x8000 : 0)));
    size_t at = 3;
    if (entry.flags & kQosReliable)
    {
        Put16(out + at, message.reliableId);
        at += 2;
    }
    if (IsFragmented(entry.flags))
    {
        out[at] = message.fragmentId;
        out[at + 1] = message.fragmentIndex;
        out[at + 2] = message.fragmentCount;
        at += 3;
    }
    else if (HasSequence(entry.flags))
        out[at++] = message.sequence;
    // An empty message may have a null payload, and memcpy must not be given a null pointer even
    // for 0 bytes.
    if (message.payloadSize != 0)
        std::memcpy(out + at, message.payload, message.payloadSize);
    return length;
}

// ---- Combined entries

CombinedEntryReader::CombinedEntryReader(const uint8_t* payload, size_t size, bool layoutB, bool twoByteLengths)
    : m_Data(payload), m_Size(size), m_Position(0), m_LayoutB(layoutB), m_TwoByteLengths(twoByteLengths),
      m_Malformed(false)
{
}

// Steps through the payload one entry at a time. False means either the end or a broken entry, and
// IsMalformed tells them apart. An empty entry is valid and returns true with size 0: the bytes 02
// 61 62 00 with 1-byte lengths give a 2-byte entry, then an empty one, then the end.
bool CombinedEntryReader::Next(const uint8_t** entry, size_t* size)
{
    if (m_Malformed || m_Position == m_Size)
        return false;
    const uint8_t* p = m_Data + m_Position;
    size_t left = m_Size - m_Position;
    size_t length = 0;
    // Stays 0 when the length itself is cut off, which the check after the branches treats as
    // malformed.
    size_t lengthSize = 0;
    if (m_LayoutB)
        lengthSize = ReadLayoutBLength(p, left, &length);
    else if (m_TwoByteLengths)
    {
        if (left >= 2)
        {
            length = Get16(p);
            lengthSize = 2;
        }
    }
    else
    {
        // At least one byte is left here because the end was ruled out above.
        length = p[0];
        lengthSize = 1;
    }
    // Subtracting from what is left, rather than adding to the length, cannot wrap: lengthSize is
    // never more than left.
    if (lengthSize == 0 || length > left - lengthSize)
    {
        m_Malformed = true;
        return false;
    }
    *entry = p + lengthSize;
    *size = length;
    m_Position += lengthSize + length;
    return true;
}

// Appends one entry in the form CombinedEntryReader expects, so both must be given the same two
// flags. An entry too long for the chosen length form (above 255 for one byte, 65535 for two,
// kMaxLayoutBLength for layout B) gives 0 rather than being cut.
size_t WriteCombinedEntry(const uint8_t* entry, size_t size, bool layoutB, bool twoByteLengths, uint8_t* out,
                          size_t room)
{
    size_t lengthSize;
    if (layoutB)
        lengthSize = WriteLayoutBLength(size, out, room);
    else if (twoByteLengths)
    {
        lengthSize = size <= 0xFFFF && room >= 2 ? 2 : 0;
        if (lengthSize)
            Put16(out, static_cast<uint16_t>(size));
    }
    else
    {
        lengthSize = size <= 0xFF && room >= 1 ? 1 : 0;
        if (lengthSize)
            out[0] = static_cast<uint8_t>(size);
    }
    // The length bytes may already be in the buffer when this returns 0, so the caller must go by
    // the return value and not count them as output.
    if (lengthSize == 0 || room - lengthSize < size)
        return 0;
    if (size != 0)
        std::memcpy(out + lengthSize, entry, size);
    return lengthSize + size;
}

// ---- Layout B

size_t GetLayoutBLengthSize(size_t length)
{
    // Must agree with the switch at 127 in WriteLayoutBLength. It does not check the upper limit,
    // so it returns 2 even for a length the writer would refuse.
    return length <= 127 ? 1 : 2;
}

size_t WriteLayoutBLength(size_t length, uint8_t* out, size_t room)
{
    if (length > kMaxLayoutBLength)
        return 0;
    if (length <= 127)
    {
        if (room < 1)
            return 0;
        out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    if (room < 2)
        return 0;
    // The top bit marks the two-byte form and leaves 15 bits for the value. A length of 300
    // (0x12C) becomes 81 2C.
    out[0] = static_cast<uint8_t>(0x80 | (length >> 8));
    out[1] = static_cast<uint8_t>(length & 0xFF);
    return 2;
}

size_t ReadLayoutBLength(const uint8_t* data, size_t size, size_t* length)
{
    if (size < 1)
        return 0;
    // The form is chosen by the top bit alone, so a small value in two bytes is accepted as well:
    // 80 05 reads as 5.
    if ((data[0] & 0x80) == 0)
    {
        *length = data[0];
        return 1;
    }
    if (size < 2)
        return 0;
    *length = static_cast<size_t>(data[0] & 0x7F) << 8 | data[1];
    return 2;
}

size_t GetLayoutBFieldsSize(uint8_t qos, bool combined)
{
    const QosEntry& entry = GetQosEntry(qos);
    size_t size = (entry.flags & kQosAllCost) ? 2 : 0;
    // A combined message on a fragmented channel carries just the fragment id; its index and count
    // are implied, as LayoutBReader::Next fills them in with 0 and 1.
    if (IsFragmented(entry.flags))
        size += combined ? 1 : 3;
    else if (HasSequence(entry.flags))
        size += 1;
    return size;
}

LayoutBReader::LayoutBReader(const uint8_t* messages, size_t size, ChannelTable channels)
    : m_Data(messages), m_Size(size), m_Position(0), m_BlockEnd(0), m_BlockId(0), m_InBlock(false),
      m_Channels(channels), m_Result(PacketReadResult::Ok)
{
}

// Stores the refusal and returns it, so that Next can leave in one statement. Once set, the result
// is never cleared and all later calls to Next refuse.
LayoutBReader::Item LayoutBReader::Refuse(PacketReadResult result)
{
    m_Result = result;
    return kRefused;
}

// Returns the next message or block start. After kBlockStart the following calls yield the
// messages inside that block, marked with its id, unless the caller uses SkipBlock first. When
// kRefused comes back the output may be partly filled.
LayoutBReader::Item LayoutBReader::Next(TransportMessage* message)
{
    if (m_Result != PacketReadResult::Ok)
        return kRefused;
    // The block is left at the start of the next call, not after its last message. Doing it before
    // the end test lets a block that closes the packet end cleanly, and an empty block pass
    // without yielding a message.
    if (m_InBlock && m_Position == m_BlockEnd)
        m_InBlock = false;
    if (m_Position == m_Size)
        return kEnd;
    // Inside a block nothing may pass the block's end.
    size_t end = m_InBlock ? m_BlockEnd : m_Size;
    const uint8_t* p = m_Data + m_Position;
    size_t left = end - m_Position;
    std::memset(message, 0, sizeof(*message));
    if (p[0] == kLayoutBBlockMarker)
    {
        size_t length = 0;
        size_t lengthSize = ReadLayoutBLength(p + 1, left - 1, &length);
        // Blocks do not nest, so a marker inside a block is refused. The length must cover the
        // 2-byte id, and the block must fit in what remains.
        if (m_InBlock || lengthSize == 0 || length < 2 || length > left - 1 - lengthSize)
            return Refuse(PacketReadResult::Malformed);
        m_BlockId = Get16(p + 1 + lengthSize);
        m_InBlock = true;
        // The block's length counts the id and the contents. For FF 0A 00 07 and 8 more bytes the
        // length is 10 and the id 7; the end lies 1 + 1 + 10 = 12 bytes after the marker, and
        // reading goes on 4 bytes after it.
        m_BlockEnd = m_Position + 1 + lengthSize + length;
        m_Position += 1 + lengthSize + 2;
        message->inBlock = true;
        message->blockId = m_BlockId;
        // The payload of a block start is the block's whole contents, still encoded as messages.
        // The cursor stands at their first byte, so they are read again one by one.
        message->payload = m_Data + m_Position;
        message->payloadSize = length - 2;
        return kBlockStart;
    }
    size_t at = 0;
    if (p[0] == kLayoutBCombinedMarker)
    {
        message->combined = true;
        at = 1;
    }
    // A combined marker as the last byte has no channel after it.
    if (at >= left)
        return Refuse(PacketReadResult::Malformed);
    message->channel = p[at++];
    // Marker values can't be channel ids, so a second marker here (254 254) is a malformed packet
    // and not an unknown channel.
    if (message->channel >= kLayoutBCombinedMarker)
        return Refuse(PacketReadResult::Malformed);
    if (message->channel >= m_Channels.count)
        return Refuse(PacketReadResult::UnknownChannel);
    uint8_t qos = m_Channels.qos[message->channel];
    size_t length = 0;
    size_t lengthSize = ReadLayoutBLength(p + at, left - at, &length);
    if (lengthSize == 0)
        return Refuse(PacketReadResult::Malformed);
    at += lengthSize;
    size_t fields = GetLayoutBFieldsSize(qos, message->combined);
    // Unlike layout A, the length counts only the QoS fields and the payload, not the channel and
    // length bytes. Requiring room for the fields lets the reads below go without checks of their
    // own.
    if (length > left - at || length < fields)
        return Refuse(PacketReadResult::Malformed);
    const QosEntry& entry = GetQosEntry(qos);
    size_t start = at;
    if (entry.flags & kQosAllCost)
    {
        message->reliableId = Get16(p + at);
        at += 2;
    }
    if (IsFragmented(entry.flags))
    {
        message->fragmentId = p[at++];
        if (message->combined)
        {
            // The wire has no index and count for this case, so the message is presented as a
            // complete single fragment that passes the same rule as the others.
            message->fragmentIndex = 0;
            message->fragmentCount = 1;
        }
        else
        {
            message->fragmentIndex = p[at];
            message->fragmentCount = p[at + 1];
            at += 2;
            if (!ValidFragment(message->fragmentIndex, message->fragmentCount))
                return Refuse(PacketReadResult::Malformed);
        }
    }
    else if (HasSequence(entry.flags))
        message->sequence = p[at++];
    message->inBlock = m_InBlock;
    message->blockId = m_InBlock ? m_BlockId : 0;
    message->payload = p + at;
    // For channel 3 with length 5 and a 2-byte reliable id, the payload is 3 bytes and the cursor
    // moves 2 + 5 = 7.
    message->payloadSize = length - (at - start);
    m_Position += start + length;
    return kMessage;
}

// Works right after kBlockStart or partway through the block, and does nothing outside one. It
// does not check the messages it passes over.
void LayoutBReader::SkipBlock()
{
    if (!m_InBlock)
        return;
    m_Position = m_BlockEnd;
    m_InBlock = false;
}

size_t WriteLayoutBMessage(const TransportMessage& message, uint8_t qos, uint8_t* out, size_t room)
{
    // Channels 254 and 255 would be read back as markers.
    if (message.channel >= kLayoutBCombinedMarker)
        return 0;
    size_t fields = GetLayoutBFieldsSize(qos, message.combined);
    size_t length = fields + message.payloadSize;
    size_t at = 0;
    if (message.combined)
    {
        if (room < 1)
            return 0;
        out[at++] = kLayoutBCombinedMarker;
    }
    // Cannot wrap: when the marker was written, room was at least 1.
    if (room - at < 1)
        return 0;
    out[at++] = message.channel;
    size_t lengthSize = WriteLayoutBLength(length, out + at, room - at);
    // From here the fields and the payload are known to fit, so the writes below need no further
    // checks. Earlier bytes may already be written when this returns 0.
    if (lengthSize == 0 || room - at - lengthSize < length)
        return 0;
    at += lengthSize;
    const QosEntry& entry = GetQosEntry(qos);
    if (entry.flags & kQosAllCost)
    {
        Put16(out + at, message.reliableId);
        at += 2;
    }
    if (IsFragmented(entry.flags))
    {
        out[at++] = message.fragmentId;
        if (!message.combined)
        {
            out[at++] = message.fragmentIndex;
            out[at++] = message.fragmentCount;
        }
    }
    else if (HasSequence(entry.flags))
        out[at++] = message.sequence;
    if (message.payloadSize != 0)
        std::memcpy(out + at, message.payload, message.payloadSize);
    return at + message.payloadSize;
}

// Writes just the header; the caller must append exactly contentSize bytes of messages, whose
// space is not checked here. The id counts toward the length, so the contents can be at most 32765
// bytes. With 126 bytes of contents the length is 128 and the header grows from 4 to 5 bytes.
size_t WriteLayoutBBlockHeader(uint16_t blockId, size_t contentSize, uint8_t* out, size_t room)
{
    if (room < 1)
        return 0;
    out[0] = kLayoutBBlockMarker;
    size_t lengthSize = WriteLayoutBLength(contentSize + 2, out + 1, room - 1);
    if (lengthSize == 0 || room - 1 - lengthSize < 2)
        return 0;
    Put16(out + 1 + lengthSize, blockId);
    return 1 + lengthSize + 2;
}

// ---- System packets

uint8_t ReadSystemType(const uint8_t* data, size_t size)
{
    // 0 is no valid type, so it can stand for "not a system packet". The range test below leaves
    // out type 8, the gap before kSystemBroadcast.
    if (size < 3 || data[0] != 0 || data[1] != 0)
        return 0;
    uint8_t type = data[2];
    return (type >= kSystemConnect && type <= kSystemRelayKeepAlive) || type == kSystemBroadcast ? type : 0;
}

size_t WriteSystemHeader(const SystemHeader& header, uint8_t* out, size_t room)
{
    if (room < kSystemHeaderSize)
        return 0;
    out[0] = 0;
    out[1] = 0;
    out[2] = header.type;
    Put16(out + 3, header.packetId);
    Put16(out + 5, header.sessionId);
    Put16(out + 7, header.senderConnectionId);
    Put16(out + 9, header.receiverConnectionId);
    return kSystemHeaderSize;
}

// Relay server and broadcast messages can pass this check too, although their bytes after the type
// mean something else. Callers therefore have to test header.type before using the other fields.
bool ReadSystemHeader(const uint8_t* data, size_t size, SystemHeader* header)
{
    if (size < kSystemHeaderSize || ReadSystemType(data, size) == 0)
        return false;
    header->type = data[2];
    header->packetId = Get16(data + 3);
    header->sessionId = Get16(data + 5);
    header->senderConnectionId = Get16(data + 7);
    header->receiverConnectionId = Get16(data + 9);
    return true;
}

size_t WriteConnectRequest(const ConnectRequest& request, uint8_t* out, size_t room)
{
    bool relay = request.header.type == kSystemRelayConnect;
    size_t size = relay ? kRelayConnectRequestSize : kConnectRequestSize;
    // WriteSystemHeader comes last in the chain, so nothing is written unless the room, layout and
    // type are all acceptable.
    if (room < size || (request.layout != kLayoutA && request.layout != kLayoutB) ||
        (!relay && request.header.type != kSystemConnect) || WriteSystemHeader(request.header, out, room) == 0)
        return 0;
    if (request.layout == kLayoutB)
    {
        Put32LE(out + 11, kLibraryVersionLayoutB);
        Put32(out + 15, request.crc);
    }
    else
    {
        Put32(out + 11, kLibraryVersionLayoutA);
        Put32LE(out + 15, request.crc);
    }
    if (relay)
    {
        Put16(out + 19, request.peerRelayNodeId);
        Put16(out + 21, request.ownRelayNodeId);
        std::memcpy(out + 23, request.networkId, 8);
    }
    return size;
}

bool ReadConnectRequest(const uint8_t* data, size_t size, ConnectRequest* request)
{
    std::memset(request, 0, sizeof(*request));
    if (!ReadSystemHeader(data, size, &request->header))
        return false;
    uint8_t type = request->header.type;
    // Each type must have its exact size, so the relay fields at offsets 19 to 30 are read only
    // when they are present.
    if (!(type == kSystemConnect && size == kConnectRequestSize) &&
        !(type == kSystemRelayConnect && size == kRelayConnectRequestSize))
        return false;
    // Has to come before the CRC, whose byte order depends on the layout found here.
    request->layout = FindLibraryVersion(data + 11);
    if (request->layout == kNoLibraryVersion)
        return false;
    if (request->layout == kLayoutB)
    {
        request->crc = Get32(data + 15);
        // Layout B accepts one byte order; repeating the value lets ConnectRequestMatchesCRC
        // compare both fields without knowing the layout.
        request->crcSwapped = request->crc;
    }
    else
    {
        request->crc = Get32LE(data + 15);
        request->crcSwapped = Get32(data + 15);
    }
    if (type == kSystemRelayConnect)
    {
        request->peerRelayNodeId = Get16(data + 19);
        request->ownRelayNodeId = Get16(data + 21);
        std::memcpy(request->networkId, data + 23, 8);
    }
    return true;
}

bool ConnectRequestMatchesCRC(const ConnectRequest& request, uint32_t crc)
{
    return request.crc == crc || request.crcSwapped == crc;
}

size_t WriteDisconnect(const DisconnectPacket& packet, uint8_t* out, size_t room)
{
    if (room < kDisconnectSize || packet.header.type != kSystemDisconnect ||
        WriteSystemHeader(packet.header, out, room) == 0)
        return 0;
    Put32LE(out + 11, kLibraryVersionLayoutB);
    out[15] = packet.reason;
    return kDisconnectSize;
}

bool ReadDisconnect(const uint8_t* data, size_t size, DisconnectPacket* packet)
{
    if (size != kDisconnectSize || !ReadSystemHeader(data, size, &packet->header) ||
        packet->header.type != kSystemDisconnect)
        return false;
    packet->reason = data[15];
    // An unknown version does not fail the read; it is reported as kNoLibraryVersion, and the
    // reason is still delivered.
    packet->version = FindLibraryVersion(data + 11);
    return true;
}

bool ReportDisconnectReason(uint8_t reason)
{
    switch (reason)
    {
    // A normal disconnect is accepted without a log line.
    case kDisconnectNormal:
        return true;
    case kDisconnectNoResources:
        NetworkLog(kLogModeLog, "Log: Connected peer has not got free resources\n");
        return true;
    case kDisconnectVersionMismatch:
        NetworkLog(kLogModeLog, "Log: Library version mismatch\n");
        return true;
    case kDisconnectCRCMismatch:
        NetworkLog(kLogModeLog, "Log: Channel configuration mismatch\n");
        return true;
    default:
        NetworkLog(kLogModeError, "Error: Hack attack in disconnect packet\n");
        return false;
    }
}

size_t WritePing(const PingPacket& packet, uint8_t* out, size_t room)
{
    if (room < kPingSize || packet.header.type != kSystemPing || WriteSystemHeader(packet.header, out, room) == 0)
        return 0;
    Put32(out + 11, packet.sentTime);
    Put32(out + 15, packet.echoedTime);
    Put32(out + 19, packet.delay);
    out[23] = packet.overflowPercent;
    out[24] = packet.lossPercent;
    // The one field here stored low byte first, so it is written by hand instead of with Put16.
    // ReadPing assembles it the same way.
    out[25] = static_cast<uint8_t>(packet.receiverSessionId);
    out[26] = static_cast<uint8_t>(packet.receiverSessionId >> 8);
    return kPingSize;
}

bool ReadPing(const uint8_t* data, size_t size, PingPacket* packet)
{
    if (size != kPingSize)
    {
        NetworkLog(kLogModeWarning, "Warning: malformed ping received\n");
        return false;
    }
    // A packet of the right size but another type fails without a log line. The size alone does
    // not identify a ping, because a relay connection request is 27 bytes as well.
    if (!ReadSystemHeader(data, size, &packet->header) || packet->header.type != kSystemPing)
        return false;
    packet->sentTime = Get32(data + 11);
    packet->echoedTime = Get32(data + 15);
    packet->delay = Get32(data + 19);
    packet->overflowPercent = data[23];
    packet->lossPercent = data[24];
    packet->receiverSessionId = static_cast<uint16_t>(data[25] | data[26] << 8);
    return true;
}

// ---- Relay server messages and the relay prefix

namespace
{
// Written after the type byte of a relay connection request and compared when one is read, so both
// sides must use the same bytes.
const uint8_t kRelayRequestTag[4] = {0x00, 0x01, 0x01, 0x00};

// Relay server and broadcast messages share just these three bytes with the system header; their
// own fields start at offset 3, where SystemHeader would have its packet id.
void PutSystemType(uint8_t* out, uint8_t type)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = type;
}
} // namespace

size_t WriteRelayConnectionRequest(const RelayConnectionRequest& request, uint8_t* out, size_t room)
{
    if (room < kRelayConnectionRequestSize)
        return 0;
    PutSystemType(out, kSystemRelayConnection);
    std::memcpy(out + 3, kRelayRequestTag, 4);
    std::memcpy(out + 7, request.networkId, 8);
    std::memcpy(out + 15, request.sourceId, 8);
    Put16(out + 23, request.nodeId);
    Put16(out + 25, request.connectionId);
    return kRelayConnectionRequestSize;
}

bool ReadRelayConnectionRequest(const uint8_t* data, size_t size, RelayConnectionRequest* request)
{
    // The answer uses the same type, so the exact size (27 against 10 bytes) is what separates the
    // two directions.
    if (size != kRelayConnectionRequestSize || ReadSystemType(data, size) != kSystemRelayConnection ||
        std::memcmp(data + 3, kRelayRequestTag, 4) != 0)
        return false;
    std::memcpy(request->networkId, data + 7, 8);
    std::memcpy(request->sourceId, data + 15, 8);
    request->nodeId = Get16(data + 23);
    request->connectionId = Get16(data + 25);
    return true;
}

size_t WriteRelayConnectionAnswer(const RelayConnectionAnswer& answer, uint8_t* out, size_t room)
{
    if (room < kRelayConnectionAnswerSize)
        return 0;
    PutSystemType(out, kSystemRelayConnection);
    out[3] = answer.error;
    Put16(out + 4, answer.connectionId);
    Put16(out + 6, answer.hostNodeId);
    Put16(out + 8, answer.peerNodeId);
    return kRelayConnectionAnswerSize;
}

bool ReadRelayConnectionAnswer(const uint8_t* data, size_t size, RelayConnectionAnswer* answer)
{
    if (size != kRelayConnectionAnswerSize || ReadSystemType(data, size) != kSystemRelayConnection)
    {
        NetworkLog(kLogModeLog, "Log: malformed connection packet from relay come in\n");
        return false;
    }
    answer->error = data[3];
    answer->connectionId = Get16(data + 4);
    answer->hostNodeId = Get16(data + 6);
    answer->peerNodeId = Get16(data + 8);
    return true;
}

size_t WriteRelayDisconnectionFromServer(const uint8_t* networkId, uint8_t* out, size_t room)
{
    if (room < kRelayDisconnectionFromServerSize)
        return 0;
    PutSystemType(out, kSystemRelayDisconnection);
    std::memcpy(out + 3, networkId, 8);
    return kRelayDisconnectionFromServerSize;
}

bool ReadRelayDisconnectionFromServer(const uint8_t* data, size_t size, uint8_t* networkId)
{
    // A node message can have this type too, but is 5 bytes long, so the size test must stay
    // exact.
    if (size != kRelayDisconnectionFromServerSize || ReadSystemType(data, size) != kSystemRelayDisconnection)
    {
        NetworkLog(kLogModeLog, "Log: malformed disconnection packet from relay come in\n");
        return false;
    }
    std::memcpy(networkId, data + 3, 8);
    return true;
}

size_t WriteRelayNodeMessage(uint8_t type, uint16_t nodeId, uint8_t* out, size_t room)
{
    // The two accepted types share one body, and any other type is refused before anything is
    // written.
    if (room < kRelayNodeMessageSize || (type != kSystemRelayDisconnection && type != kSystemRelayKeepAlive))
        return 0;
    PutSystemType(out, type);
    Put16(out + 3, nodeId);
    return kRelayNodeMessageSize;
}

bool ReadRelayNodeMessage(const uint8_t* data, size_t size, uint8_t type, uint16_t* nodeId)
{
    if (size != kRelayNodeMessageSize || ReadSystemType(data, size) != type)
        return false;
    *nodeId = Get16(data + 3);
    return true;
}

size_t WriteRelayPrefix(uint16_t destinationNodeId, uint16_t senderNodeId, uint8_t* out, size_t room)
{
    if (room < kRelayPrefixSize)
        return 0;
    // The prefix has no marker or type of its own: its first two bytes are the destination node
    // id. It must be taken off before ClassifyDatagram looks at the packet behind it.
    Put16(out, destinationNodeId);
    Put16(out + 2, senderNodeId);
    return kRelayPrefixSize;
}

bool ReadRelayPrefix(const uint8_t* data, size_t size, uint16_t* destinationNodeId, uint16_t* senderNodeId)
{
    // More bytes may follow, so this is a minimum and not an exact size. The caller has to step
    // over the 4 bytes itself to reach the packet.
    if (size < kRelayPrefixSize)
        return false;
    *destinationNodeId = Get16(data);
    *senderNodeId = Get16(data + 2);
    return true;
}

// ---- Broadcast discovery

size_t WriteBroadcast(const BroadcastPacket& packet, uint8_t* out, size_t room)
{
    size_t size = kBroadcastHeaderSize + packet.payloadSize;
    if (room < size)
        return 0;
    PutSystemType(out, kSystemBroadcast);
    Put16(out + 3, packet.port);
    Put32(out + 5, packet.key);
    // Offsets 9 to 40 are sent as zeros, and ReadBroadcast does not look at them. They keep the
    // version at 41, the subversion at 45 and the payload at 49.
    std::memset(out + 9, 0, 32);
    Put32(out + 41, packet.version);
    Put32(out + 45, packet.subversion);
    if (packet.payloadSize != 0)
        std::memcpy(out + kBroadcastHeaderSize, packet.payload, packet.payloadSize);
    return size;
}

bool ReadBroadcast(const uint8_t* data, size_t size, BroadcastPacket* packet)
{
    if (size < kBroadcastHeaderSize || ReadSystemType(data, size) != kSystemBroadcast)
        return false;
    packet->port = Get16(data + 3);
    packet->key = Get32(data + 5);
    packet->version = Get32(data + 41);
    packet->subversion = Get32(data + 45);
    packet->payload = data + kBroadcastHeaderSize;
    // A packet of exactly 49 bytes is valid and gives an empty payload.
    packet->payloadSize = size - kBroadcastHeaderSize;
    return true;
}
