// The networking kit's readers over datagrams from any sender. Byte 0 picks
// the reader:
//   0: the rest is a list of datagrams, each a sender byte (even: the
//      connected sender, odd: an unconnected one), a 16-bit length and the
//      bytes, fed to a peer's receive step (no socket, no thread), with an
//      update between them and the delivered packets drained;
//   1: bit stream reads of every kind over the rest, text decoding
//      included, driven by the first bytes.
// Properties: no crash or read past the input; every delivered packet has a
// length of at least one byte and its bit count fits it; every read that
// answers true stays within the stream; a decoded text fits its buffer and
// holds only bytes of the table.

#include <cstring>
#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/StringCompressor.h"
#include "Kits/RakNet/src/RakPeer.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace orvexrak;

namespace
{
const SystemAddress kOwn("127.0.0.1", 5000);
const SystemAddress kConnected("127.0.0.1", 5001);
const SystemAddress kStranger("127.0.0.1", 5002);

void Datagrams(const uint8_t* data, size_t size)
{
    RakPeer peer;
    peer.StartWithoutSocket(4, kOwn);
    peer.RegisterAsRemoteProcedureCall("Call", [](RPCParameters* p)
                                       { FUZZ_CHECK(p->numberOfBitsOfData == 0 || p->input != nullptr); });
    peer.AddConnection(kConnected, RakNetGUID(11), 0);
    RakNetTime now = 1;
    size_t at = 0;
    while (at + 3 <= size)
    {
        const SystemAddress from = (data[at] & 1) ? kStranger : kConnected;
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        // A copy of its exact size, so that a read past it is seen.
        std::vector<uint8_t> datagram(data + at, data + at + length);
        at += length;
        peer.ReceiveDatagram(datagram.data(), datagram.size(), from, now);
        now += 7;
        peer.Update(now);
        while (Packet* p = peer.Receive())
        {
            FUZZ_CHECK(p->length >= 1 && p->bitSize <= p->length * 8 && p->bitSize > (p->length - 1) * 8);
            if (p->data[0] == ID_RPC)
                peer.HandleRPCPacket(reinterpret_cast<const char*>(p->data), int(p->length), p->systemAddress);
            peer.DeallocatePacket(p);
        }
    }
    peer.Update(now + 60000);
}

void Reads(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint8_t ops = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    BitStream s(bytes.data(), unsigned(bytes.size()), false);
    for (int step = 0; step < 64 && s.GetNumberOfUnreadBits() > 0; ++step)
    {
        const BitSize_t before = s.GetReadOffset();
        const int kind = (ops + step * 7 + int(before)) % 12;
        bool ok = false;
        switch (kind)
        {
        case 0:
        {
            bool v;
            ok = s.Read(v);
            break;
        }
        case 1:
        {
            uint8_t v;
            ok = s.Read(v);
            break;
        }
        case 2:
        {
            uint16_t v;
            ok = s.Read(v);
            break;
        }
        case 3:
        {
            uint32_t v;
            ok = s.Read(v);
            break;
        }
        case 4:
        {
            uint64_t v;
            ok = s.Read(v);
            break;
        }
        case 5:
        {
            float v;
            ok = s.Read(v);
            break;
        }
        case 6:
        {
            SystemAddress v;
            ok = s.Read(v);
            break;
        }
        case 7:
        {
            unsigned char out[9];
            ok = s.ReadBits(out, 1 + before % 70, (before & 1) != 0);
            break;
        }
        case 8:
        {
            unsigned char out[4];
            ok = s.ReadAlignedBytes(out, 1 + before % 4);
            break;
        }
        case 9:
            s.IgnoreBits(before % 13);
            ok = true;
            break;
        case 10:
            s.AlignReadToByteBoundary();
            ok = true;
            break;
        default:
        {
            char text[64];
            ok = StringCompressor::Instance()->DecodeString(text, sizeof(text), &s);
            const size_t n = strnlen(text, sizeof(text));
            FUZZ_CHECK(n < sizeof(text));
            for (size_t i = 0; ok && i < n; ++i)
                FUZZ_CHECK(StringCompressor::InTable(uint8_t(text[i])));
            break;
        }
        }
        FUZZ_CHECK(s.GetReadOffset() <= s.GetNumberOfBitsUsed() || !ok);
        if (!ok)
            FUZZ_CHECK(s.GetReadOffset() == before || kind == 8);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] == 0)
        Datagrams(data + 1, size - 1);
    else
        Reads(data + 1, size - 1);
    return 0;
}

// The seeds: the datagrams of a real exchange between two peers joined
// through their sinks (no sockets): the connection, messages of every
// reliability, one in pieces, a time stamp and a call, acknowledgements and
// pings; and bit streams the kit writes.
namespace
{
struct Wire
{
    std::vector<std::vector<uint8_t>> toServer, toClient, recorded;
};
Wire* s_Wire = nullptr;

void ToServer(void*, const uint8_t* data, size_t length, SystemAddress)
{
    s_Wire->toServer.emplace_back(data, data + length);
    s_Wire->recorded.emplace_back(data, data + length);
}
void ToClient(void*, const uint8_t* data, size_t length, SystemAddress)
{
    s_Wire->toClient.emplace_back(data, data + length);
}
} // namespace

void SeedRakNetDatagrams(const std::filesystem::path& folder)
{
    Wire wire;
    s_Wire = &wire;
    RakPeer server, client;
    server.StartWithoutSocket(4, kOwn);
    client.StartWithoutSocket(2, kConnected);
    server.SetDatagramSink(&ToClient, nullptr);
    client.SetDatagramSink(&ToServer, nullptr);
    RakPeerInterface& api = client;
    api.Connect("127.0.0.1", kOwn.port, "", 0);
    RakNetTime now = 1;
    auto run = [&](int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            client.Update(now);
            server.Update(now);
            for (auto& d : wire.toServer)
                server.ReceiveDatagram(d.data(), d.size(), kConnected, now);
            for (auto& d : wire.toClient)
                client.ReceiveDatagram(d.data(), d.size(), kOwn, now);
            wire.toServer.clear();
            wire.toClient.clear();
            now += 5;
        }
    };
    run(4);
    const char small[3] = {char(130), 1, 2};
    for (int r = UNRELIABLE; r <= RELIABLE_SEQUENCED; ++r)
        api.Send(small, 3, HIGH_PRIORITY, PacketReliability(r), 0, kOwn, false);
    std::vector<char> big(2500, 'x');
    big[0] = char(131);
    api.Send(big.data(), int(big.size()), LOW_PRIORITY, RELIABLE_ORDERED, 0, kOwn, false);
    BitStream stamped;
    stamped.Write(uint8_t(ID_TIMESTAMP));
    stamped.Write(uint64_t(1234));
    stamped.Write(uint8_t(127));
    api.Send(&stamped, HIGH_PRIORITY, RELIABLE_ORDERED, 0, kOwn, false);
    BitStream args;
    args.Write(true);
    args.Write(uint32_t(77));
    RakNetTime when = 99;
    api.RPC("Call", &args, HIGH_PRIORITY, RELIABLE_ORDERED, 0, kOwn, false, &when);
    api.CloseConnection(kOwn, true);
    run(6);
    s_Wire = nullptr;

    std::vector<uint8_t> all = {0};
    int index = 0;
    for (const auto& d : wire.recorded)
    {
        const std::vector<uint8_t> framed = {0, uint8_t(d.size() >> 8), uint8_t(d.size())};
        std::vector<uint8_t> one = {0};
        one.insert(one.end(), framed.begin(), framed.end());
        one.insert(one.end(), d.begin(), d.end());
        FuzzSeed(folder, "raknet_datagrams", ("datagram-" + std::to_string(index++)).c_str(), one);
        all.insert(all.end(), framed.begin(), framed.end());
        all.insert(all.end(), d.begin(), d.end());
    }
    FuzzSeed(folder, "raknet_datagrams", "exchange", all);

    BitStream s;
    s.Write(true);
    s.Write(uint16_t(0x0102));
    s.Write(SystemAddress("127.0.0.1", 5000));
    StringCompressor::Instance()->EncodeString("Player joined \xC3\xA9", 4096, &s);
    s.Write(-1.5f);
    std::vector<uint8_t> reads = {1, 3};
    reads.insert(reads.end(), s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
    FuzzSeed(folder, "raknet_datagrams", "bit-stream", reads);
}
FUZZ_SEEDS(SeedRakNetDatagrams)
