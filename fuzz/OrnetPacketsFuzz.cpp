// The transport's datagram readers on bytes from anywhere. The first byte
// picks the message layout (bit 0: B) and the AcksType ((byte >> 1) % 5);
// the rest is read as a user packet (header and messages over a channel of
// every QoS), a system packet of each kind, a relay-prefixed datagram and a
// broadcast packet. Every accepted field lies inside the datagram, and an
// accepted packet written again reads back to the same fields.

#include <cstring>
#include <vector>

#include "Runtime/Networking/Transport/PacketFormats.h"
#include "Runtime/Networking/Transport/TransportConfig.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Channel i has QoS i, so a channel number read from a packet doubles as its QoS value, and kTable
// gives the readers a channel of every kind.
const uint8_t kEveryQos[kQosTypeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const ChannelTable kTable = {kEveryQos, kQosTypeCount};

// One step of a packet's message part. With block set it marks a layout-B block start, of which
// only message.blockId is written and compared later; the messages that belong to the block follow
// as items of their own with inBlock set.
struct Item
{
    bool block;
    TransportMessage message;
};

// True when the part lies wholly inside the buffer. partSize <= size is tested before the
// subtraction, so size - partSize can't wrap. With size 10 and partSize 4, offset 6 passes and
// offset 7 fails; an empty part may sit right at the end.
bool Inside(const uint8_t* begin, size_t size, const uint8_t* part, size_t partSize)
{
    return part >= begin && partSize <= size && static_cast<size_t>(part - begin) <= size - partSize;
}

// Payloads are compared by content because the two messages point into different buffers. The size
// test comes before memcmp, which must not get an invalid pointer even for zero bytes.
bool SameMessage(const TransportMessage& a, const TransportMessage& b)
{
    return a.channel == b.channel && a.combined == b.combined && a.inBlock == b.inBlock && a.blockId == b.blockId &&
           a.reliableId == b.reliableId && a.sequence == b.sequence && a.fragmentId == b.fragmentId &&
           a.fragmentIndex == b.fragmentIndex && a.fragmentCount == b.fragmentCount && a.payloadSize == b.payloadSize &&
           (a.payloadSize == 0 || std::memcmp(a.payload, b.payload, a.payloadSize) == 0);
}

// The messages of a layout, or false when the reader refused them.
bool ReadMessages(bool layoutB, const uint8_t* data, size_t size, std::vector<Item>& items)
{
    TransportMessage message;
    if (!layoutB)
    {
        LayoutAReader reader(data, size, kTable);
        while (reader.Next(&message))
        {
            // A payload of zero bytes must still point into the data or at its end. The copy
            // pushed below keeps that pointer, so the items are usable only while data stays alive
            // and unchanged.
            FUZZ_CHECK(Inside(data, size, message.payload, message.payloadSize));
            items.push_back({false, message});
        }
        // Next returns false both at the end and on a refused message; the result tells the two
        // apart. After a refusal, items still holds the messages read before it, and the caller
        // has to drop them.
        return reader.GetResult() == PacketReadResult::Ok;
    }
    LayoutBReader reader(data, size, kTable);
    LayoutBReader::Item item;
    // Two item kinds carry something to store and keep the loop going. Whatever else comes back
    // stops it, and the return below accepts kEnd alone.
    while ((item = reader.Next(&message)) == LayoutBReader::kMessage || item == LayoutBReader::kBlockStart)
    {
        FUZZ_CHECK(Inside(data, size, message.payload, message.payloadSize));
        items.push_back({item == LayoutBReader::kBlockStart, message});
    }
    return item == LayoutBReader::kEnd;
}

// Walks the entries with both values of twoBytes, though the packet was written for at most one of
// them. Entries that make no sense are fine here; the one demand is that each entry handed out
// lies inside the payload.
void CheckCombined(const TransportMessage& message, bool layoutB)
{
    for (bool twoBytes : {false, true})
    {
        CombinedEntryReader entries(message.payload, message.payloadSize, layoutB, twoBytes);
        const uint8_t* entry;
        size_t size;
        while (entries.Next(&entry, &size))
            FUZZ_CHECK(Inside(message.payload, message.payloadSize, entry, size));
    }
}

// Writes the items back in order and returns the bytes used. A writer answering 0 fails the run,
// since each item came from a packet the reader accepted and must therefore be writable.
size_t WriteMessages(bool layoutB, const std::vector<Item>& items, uint8_t* out, size_t room)
{
    size_t at = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Indexing kEveryQos with the channel relies on the readers accepting only channels that
        // kTable has.
        const TransportMessage& m = items[i].message;
        if (!layoutB)
        {
            size_t written = WriteLayoutAMessage(m, kEveryQos[m.channel], out + at, room - at);
            FUZZ_CHECK(written != 0);
            at += written;
            continue;
        }
        if (!items[i].block)
        {
            size_t written = WriteLayoutBMessage(m, kEveryQos[m.channel], out + at, room - at);
            FUZZ_CHECK(written != 0);
            at += written;
            continue;
        }
        // The block's messages first, behind room for its header.
        std::vector<uint8_t> content(room);
        size_t contentSize = 0;
        // The block takes the following items until one is outside a block or starts a new one.
        // For a block start at 0, inner messages at 1 and 2 and a plain message at 3, i ends at 2
        // and the outer loop goes on with 3. A block without messages leaves contentSize at 0.
        while (i + 1 < items.size() && !items[i + 1].block && items[i + 1].message.inBlock)
        {
            // Moving i here doesn't disturb m, which was bound to the block start and still
            // supplies the block id below.
            const TransportMessage& inner = items[++i].message;
            size_t written = WriteLayoutBMessage(inner, kEveryQos[inner.channel], content.data() + contentSize,
                                                 content.size() - contentSize);
            FUZZ_CHECK(written != 0);
            contentSize += written;
        }
        // The header records the content size, so it can be written only after the inner messages
        // have been.
        size_t header = WriteLayoutBBlockHeader(m.blockId, contentSize, out + at, room - at);
        // The room is checked before the copy: header fits in room - at, so the second subtraction
        // doesn't wrap.
        FUZZ_CHECK(header != 0 && room - at - header >= contentSize);
        std::memcpy(out + at + header, content.data(), contentSize);
        at += header + contentSize;
    }
    return at;
}

// Reads a packet, writes it and reads it again. A refusal by either reader ends the check quietly;
// once both accept, each later step must succeed. The message part is compared by its fields, not
// its bytes, so another encoding of the same messages passes.
void CheckUserPacket(bool layoutB, uint32_t acksType, const uint8_t* data, size_t size)
{
    UserPacketHeader header;
    size_t headerSize = ReadUserPacketHeader(data, size, acksType, &header);
    if (headerSize == 0)
        return;
    FUZZ_CHECK(headerSize <= size);
    std::vector<Item> items;
    if (!ReadMessages(layoutB, data + headerSize, size - headerSize, items))
        return;
    for (const Item& item : items)
    {
        if (!item.block && item.message.combined)
            CheckCombined(item.message, layoutB);
    }
    // Sixteen spare bytes let the rewritten packet be somewhat longer than the input: 20 bytes
    // read give 36 to write into.
    std::vector<uint8_t> again(size + 16);
    FUZZ_CHECK(WriteUserPacketHeader(header, acksType, again.data(), again.size()) == headerSize);
    size_t written = WriteMessages(layoutB, items, again.data() + headerSize, again.size() - headerSize);
    UserPacketHeader back;
    FUZZ_CHECK(ReadUserPacketHeader(again.data(), headerSize + written, acksType, &back) == headerSize);
    // This compares the struct's whole memory, so the reader has to fill every field, whatever the
    // AcksType.
    FUZZ_CHECK(std::memcmp(&back, &header, sizeof(header)) == 0);
    std::vector<Item> reread;
    FUZZ_CHECK(ReadMessages(layoutB, again.data() + headerSize, written, reread));
    // Equal counts have to be established before the loop indexes both vectors.
    FUZZ_CHECK(reread.size() == items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        FUZZ_CHECK(reread[i].block == items[i].block);
        if (items[i].block)
            FUZZ_CHECK(reread[i].message.blockId == items[i].message.blockId);
        else
            FUZZ_CHECK(SameMessage(reread[i].message, items[i].message));
    }
}

// Offers the same bytes to each system reader in turn, so a reader must refuse the kinds that
// aren't its own. Writers must return exactly the size read, which also means that an accepted
// packet written to out has at most 64 bytes.
void CheckSystemPacket(const uint8_t* data, size_t size)
{
    uint8_t out[64];
    ConnectRequest request;
    if (ReadConnectRequest(data, size, &request))
    {
        FUZZ_CHECK(request.layout == kLayoutA || request.layout == kLayoutB);
        FUZZ_CHECK(WriteConnectRequest(request, out, sizeof(out)) == size);
        ConnectRequest back;
        // Reading size bytes from out is valid because the check above showed that the writer
        // produced that many.
        FUZZ_CHECK(ReadConnectRequest(out, size, &back));
        FUZZ_CHECK(back.layout == request.layout && back.crc == request.crc &&
                   std::memcmp(&back.header, &request.header, sizeof(SystemHeader)) == 0 &&
                   back.peerRelayNodeId == request.peerRelayNodeId && back.ownRelayNodeId == request.ownRelayNodeId);
    }
    DisconnectPacket disconnect;
    if (ReadDisconnect(data, size, &disconnect))
    {
        FUZZ_CHECK(WriteDisconnect(disconnect, out, sizeof(out)) == size);
        // The reason comes from the input, so the report has to cope with whatever value
        // ReadDisconnect lets through.
        ReportDisconnectReason(disconnect.reason);
    }
    PingPacket ping;
    if (ReadSystemType(data, size) == kSystemPing && ReadPing(data, size, &ping))
    {
        FUZZ_CHECK(WritePing(ping, out, sizeof(out)) == size && std::memcmp(out, data, size) == 0);
    }
    RelayConnectionRequest relay;
    if (ReadRelayConnectionRequest(data, size, &relay))
        FUZZ_CHECK(WriteRelayConnectionRequest(relay, out, sizeof(out)) == size && std::memcmp(out, data, size) == 0);
    RelayConnectionAnswer answer;
    // Type and exact size together select the answer; the request reader has already been tried on
    // the same bytes.
    if (ReadSystemType(data, size) == kSystemRelayConnection && size == kRelayConnectionAnswerSize &&
        ReadRelayConnectionAnswer(data, size, &answer))
        FUZZ_CHECK(WriteRelayConnectionAnswer(answer, out, sizeof(out)) == size && std::memcmp(out, data, size) == 0);
    uint8_t networkId[8];
    // The server's form, with an 8-byte network id, shares its type with the node message tried
    // below, so the size is needed to tell them apart.
    if (ReadSystemType(data, size) == kSystemRelayDisconnection && size == kRelayDisconnectionFromServerSize &&
        ReadRelayDisconnectionFromServer(data, size, networkId))
        FUZZ_CHECK(WriteRelayDisconnectionFromServer(networkId, out, sizeof(out)) == size &&
                   std::memcmp(out, data, size) == 0);
    uint16_t node;
    for (uint8_t type : {uint8_t(kSystemRelayDisconnection), uint8_t(kSystemRelayKeepAlive)})
    {
        if (ReadRelayNodeMessage(data, size, type, &node))
            FUZZ_CHECK(WriteRelayNodeMessage(type, node, out, sizeof(out)) == size && std::memcmp(out, data, size) == 0);
    }
    BroadcastPacket broadcast;
    if (ReadBroadcast(data, size, &broadcast))
    {
        FUZZ_CHECK(Inside(data, size, broadcast.payload, broadcast.payloadSize));
        // A broadcast payload varies in length and can outgrow out, so the copy gets a buffer of
        // the datagram's own size.
        std::vector<uint8_t> again(size);
        FUZZ_CHECK(WriteBroadcast(broadcast, again.data(), again.size()) == size);
        BroadcastPacket back;
        FUZZ_CHECK(ReadBroadcast(again.data(), size, &back) && back.key == broadcast.key &&
                   back.version == broadcast.version && back.subversion == broadcast.subversion &&
                   back.port == broadcast.port && back.payloadSize == broadcast.payloadSize);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool layoutB = (data[0] & 1) != 0;
    // AcksType runs from 0 to 4. Byte 3 gives layout B and AcksType 1, byte 4 gives layout A and
    // 2, and byte 10 gives layout A and 0.
    const uint32_t acksType = (data[0] >> 1) % 5;
    // The datagram gets an allocation of its own, without the leading byte. When that byte was the
    // whole input, count is 0 and bytes may be null, which the readers have to accept.
    std::vector<uint8_t> rest(data + 1, data + size);
    const uint8_t* bytes = rest.data();
    size_t count = rest.size();
    if (ClassifyDatagram(bytes, count) == DatagramKind::User)
        CheckUserPacket(layoutB, acksType, bytes, count);
    // This runs for user datagrams too, so the system readers can't count on ClassifyDatagram
    // having sorted the input.
    CheckSystemPacket(bytes, count);
    uint16_t destination, sender;
    // The prefix must be read successfully first: only then is count known to cover
    // kRelayPrefixSize and the subtraction can't wrap.
    if (ReadRelayPrefix(bytes, count, &destination, &sender) &&
        ClassifyDatagram(bytes + kRelayPrefixSize, count - kRelayPrefixSize) == DatagramKind::System)
        CheckSystemPacket(bytes + kRelayPrefixSize, count - kRelayPrefixSize);
    return 0;
}

// The seeds (SeedSupport.h): datagrams from the writers.
void SeedOrnetPackets(const std::filesystem::path& folder)
{
    const char* target = "ornet_packets";
    uint8_t out[128];
    ConnectRequest request = {};
    request.header = SystemHeader{kSystemConnect, 7, 0x1235, 2, 0};
    request.layout = kLayoutB;
    request.crc = 0xDB7956ADu;
    // The write call is an argument of the vector's constructor, so out is filled before the bytes
    // are copied from it. Each seed gets its own copy, and out can be reused for the next one.
    FuzzSeed(folder, target, "connect-layout-b",
             FuzzWith(1, std::vector<uint8_t>(out, out + WriteConnectRequest(request, out, sizeof(out)))));
    request.layout = kLayoutA;
    FuzzSeed(folder, target, "connect-layout-a",
             FuzzWith(0, std::vector<uint8_t>(out, out + WriteConnectRequest(request, out, sizeof(out)))));
    PingPacket ping = {SystemHeader{kSystemPing, 9, 0x1235, 2, 5}, 0x1000, 0x0F00, 10, 3, 7, 0x4321};
    FuzzSeed(folder, target, "ping", FuzzWith(1, std::vector<uint8_t>(out, out + WritePing(ping, out, sizeof(out)))));
    DisconnectPacket disconnect = {SystemHeader{kSystemDisconnect, 0, 0x1235, 2, 5}, kDisconnectCRCMismatch};
    FuzzSeed(folder, target, "disconnect",
             FuzzWith(1, std::vector<uint8_t>(out, out + WriteDisconnect(disconnect, out, sizeof(out)))));
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    BroadcastPacket broadcast = {4000, 0x01020304, 1, 2, hello, sizeof(hello)};
    FuzzSeed(folder, target, "broadcast",
             FuzzWith(0, std::vector<uint8_t>(out, out + WriteBroadcast(broadcast, out, sizeof(out)))));
    // Covers the zero-length payload, given to the writer as a null pointer.
    BroadcastPacket empty = {4000, 0, 0, 0, nullptr, 0};
    FuzzSeed(folder, target, "broadcast-empty",
             FuzzWith(0, std::vector<uint8_t>(out, out + WriteBroadcast(empty, out, sizeof(out)))));
    const uint8_t network[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FuzzSeed(folder, target, "relay-close",
             FuzzWith(0, std::vector<uint8_t>(out, out + WriteRelayDisconnectionFromServer(network, out, sizeof(out)))));
    FuzzSeed(folder, target, "relay-keep-alive",
             FuzzWith(0, std::vector<uint8_t>(out, out + WriteRelayNodeMessage(kSystemRelayKeepAlive, 42, out,
                                                                                sizeof(out)))));
    RelayConnectionAnswer answer = {0, 3, 4, 9};
    // The four bytes in front take the answer through the ReadRelayPrefix branch instead of the
    // direct system check.
    std::vector<uint8_t> relayed = {0, 4, 0, 9};
    relayed.insert(relayed.end(), out, out + WriteRelayConnectionAnswer(answer, out, sizeof(out)));
    FuzzSeed(folder, target, "relay-answer", FuzzWith(0, relayed));

    // User packets: AcksType 2 with layout-A messages, AcksType 1 with a
    // layout-B block, a combined message and an all-cost message.
    UserPacketHeader header = {1, 2, 0x1235, 40, {0x80000001u, 0x3u, 0, 0}};
    size_t at = WriteUserPacketHeader(header, 2, out, sizeof(out));
    const uint8_t text[] = {'a', 'b', 'c'};
    at += WriteLayoutAMessage(TransportMessage{3, false, false, 0, 42, 0, 0, 0, 0, text, 3}, 3, out + at, 128 - at);
    at += WriteLayoutAMessage(TransportMessage{4, false, false, 0, 43, 0, 9, 1, 4, text, 2}, 4, out + at, 128 - at);
    // Two entries, each a length byte and its bytes: x, then yz. That makes 1 + 1 + 1 + 2 = 5
    // bytes, the payload size passed below.
    const uint8_t entries[] = {1, 'x', 2, 'y', 'z'};
    at += WriteLayoutAMessage(TransportMessage{3, true, false, 0, 44, 0, 0, 0, 0, entries, 5}, 3, out + at, 128 - at);
    // The leading byte must match the writers used: 2 << 1 is 4, so bit 0 picks layout A and 4 >>
    // 1 gives AcksType 2, as in the header.
    FuzzSeed(folder, target, "user-layout-a", FuzzWith(2 << 1, std::vector<uint8_t>(out, out + at)));

    at = WriteUserPacketHeader(header, 1, out, sizeof(out));
    uint8_t block[64];
    // Messages inside a block carry no reliable id of their own here; the block header written
    // afterwards holds the id, 77.
    size_t content = WriteLayoutBMessage(TransportMessage{3, false, true, 0, 0, 0, 0, 0, 0, text, 3}, 3, block, 64);
    content += WriteLayoutBMessage(TransportMessage{3, true, true, 0, 0, 0, 0, 0, 0, entries, 5}, 3, block + content,
                                   64 - content);
    at += WriteLayoutBBlockHeader(77, content, out + at, 128 - at);
    std::memcpy(out + at, block, content);
    at += content;
    at += WriteLayoutBMessage(TransportMessage{8, false, false, 0, 5, 0, 0, 0, 0, text, 1}, 8, out + at, 128 - at);
    at += WriteLayoutBMessage(TransportMessage{9, false, false, 0, 0, 0, 3, 0, 2, text, 2}, 9, out + at, 128 - at);
    // The shift binds first, so the byte is 1 | 2 = 3: layout B and AcksType 1, matching the
    // header written above.
    FuzzSeed(folder, target, "user-layout-b", FuzzWith(1 | 1 << 1, std::vector<uint8_t>(out, out + at)));
}
FUZZ_SEEDS(SeedOrnetPackets)
