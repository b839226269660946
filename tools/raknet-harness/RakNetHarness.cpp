// The networking kit's peers from outside: a command-line peer on 127.0.0.1
// that serves, or connects and sends reliable ordered messages and remote
// procedure calls, and prints counts and SHA-256 digests of what it sent or
// delivered, in order.
//
//   raknet-harness server [--port P]
//     prints "listening <port>", then, when the client says it is done,
//     "server messages <n> <digest> rpcs <n> <digest>" and exits 0 once the
//     client has left.
//   raknet-harness client --port P [--messages N] [--rpcs M] [--seed S]
//     connects to 127.0.0.1:P, sends N messages of pseudo-random lengths
//     and M calls with pseudo-random bits, prints
//     "client messages <n> <digest> rpcs <n> <digest>" and exits 0 when the
//     server has confirmed; 1 when the connection failed, 2 after 120 s.
//
// A message is the byte 130 and its payload (its digest covers the
// payloads); a call is "HarnessCall" with its bits (its digest covers the
// 32-bit bit count and the bytes of every call).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/evp.h>
#include <string>
#include <thread>
#include <vector>

#include "Kits/RakNet/include/MessageIdentifiers.h"
#include "Kits/RakNet/include/RakPeerInterface.h"

using namespace orvexrak;

namespace
{
// The first byte of each packet carries one of these or one of the library's ids such as ID_RPC,
// and both receive loops pick their branch by that byte alone, so a new value must not equal an id
// tested there.
const uint8_t kMessage = 130;
const uint8_t kDone = 131;
const uint8_t kConfirmed = 132;

// A running SHA-256 over everything passed to Add, in call order. The count is raised by the
// callers, not by Add, because one call feeds Add twice. The destructor frees the context, so pass
// a Digest by reference and don't copy it.
struct Digest
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned count = 0;
    Digest() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context); }
    void Add(const uint8_t* data, size_t length) { EVP_DigestUpdate(context, data, length); }
    // Finalizes the context, so it can run once and nothing may be added afterwards. Serve guards
    // this with its done flag; Run returns right after.
    std::string Hex()
    {
        unsigned char out[32];
        unsigned length = 0;
        EVP_DigestFinal_ex(context, out, &length);
        std::string text;
        char pair[3];
        for (unsigned i = 0; i < length; ++i)
        {
            snprintf(pair, sizeof(pair), "%02x", out[i]);
            text += pair;
        }
        return text;
    }
};

// The bit count goes in high byte first, so the digest doesn't depend on the machine's byte order,
// and it separates calls whose bytes agree but whose lengths differ. For 9 bits the header is 0 0
// 0 9 and (9 + 7) / 8 = 2 bytes follow; the unused bits of the last byte are hashed too.
void AddCall(Digest& d, const uint8_t* bits, uint32_t count)
{
    const uint8_t header[4] = {uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    d.Add(header, 4);
    d.Add(bits, (count + 7) / 8);
    ++d.count;
}

// The callback takes only the call's parameters, so it finds its digest here. It points to a local
// of Serve and is valid only while Serve runs.
Digest* s_Calls = nullptr;

void HarnessCall(RPCParameters* p)
{
    AddCall(*s_Calls, p->input, p->numberOfBitsOfData);
}

// A linear congruential step modulo 2^32; equal seeds give equal traffic. The low 8 bits are
// dropped because they repeat quickly (the lowest just alternates), and callers use the low bits
// of the result. From state 0 the first result is 1013904223 >> 8 = 3960563.
uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// The search starts after the mode word, and the first match wins. A name that is the last
// argument has no value and yields the fallback.
const char* Option(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

bool Started(RakPeerInterface* peer, uint16_t port, unsigned short connections)
{
    // Port 0 lets the system pick a free port, which is what the client asks for.
    SocketDescriptor socket(port, "127.0.0.1");
    if (!peer->Startup(connections, 1, &socket, 1))
        return false;
    peer->SetMaximumIncomingConnections(connections);
    return true;
}

int Serve(RakPeerInterface* peer, uint16_t port)
{
    if (!Started(peer, port, 4))
    {
        fprintf(stderr, "raknet-harness: cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    // Reports the port actually bound, which matters when 0 was requested. The flush is needed
    // because piped output is buffered, and a script waiting for this line would not see it.
    printf("listening %u\n", unsigned(peer->GetInternalID().port));
    fflush(stdout);
    Digest messages, calls;
    s_Calls = &calls;
    peer->RegisterAsRemoteProcedureCall("HarnessCall", &HarnessCall);
    bool done = false;
    // One limit for the whole session, not renewed by traffic; the steady clock ignores changes to
    // the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Packet* p = peer->Receive();
        if (p == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const uint8_t id = p->data[0];
        if (id == kMessage)
        {
            messages.Add(p->data + 1, p->length - 1);
            ++messages.count;
        }
        else if (id == ID_RPC)
        {
            if (const char* error =
                    peer->HandleRPCPacket(reinterpret_cast<const char*>(p->data), int(p->length), p->systemAddress))
                fprintf(stderr, "raknet-harness: %s\n", error);
        }
        else if (id == kDone && !done)
        {
            // The client sends this marker last, on the same ordered channel as its messages and
            // calls, so both digests are complete here. The flag keeps a second marker from
            // finalizing them again.
            done = true;
            const unsigned m = messages.count, c = calls.count;
            const std::string md = messages.Hex(), cd = calls.Hex();
            printf("server messages %u %s rpcs %u %s\n", m, md.c_str(), c, cd.c_str());
            fflush(stdout);
            const char reply = char(kConfirmed);
            peer->Send(&reply, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, p->systemAddress, false);
        }
        else if ((id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) && done)
        {
            // Returning skips the release at the end of the loop, so the packet is released here.
            // A disconnection before the marker doesn't end the server; it keeps waiting.
            peer->DeallocatePacket(p);
            peer->Shutdown(0);
            return 0;
        }
        peer->DeallocatePacket(p);
    }
    fprintf(stderr, "raknet-harness: the server timed out\n");
    return 2;
}

int Run(RakPeerInterface* peer, uint16_t port, unsigned count, unsigned rpcs, uint32_t seed)
{
    // Connect only starts the attempt; its outcome arrives later as a packet in the loop below.
    if (!Started(peer, 0, 2) || !peer->Connect("127.0.0.1", port, "", 0, 0, 24, 250))
    {
        fprintf(stderr, "raknet-harness: cannot connect\n");
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    SystemAddress server;
    bool sent = false;
    Digest messages, calls;
    while (std::chrono::steady_clock::now() < deadline)
    {
        Packet* p = peer->Receive();
        if (p == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const uint8_t id = p->data[0];
        // The id and address are copied out because the packet is released next and must not be
        // touched after that.
        const SystemAddress from = p->systemAddress;
        peer->DeallocatePacket(p);
        if (id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS || id == ID_INVALID_PASSWORD ||
            id == ID_CONNECTION_LOST || id == ID_DISCONNECTION_NOTIFICATION)
        {
            fprintf(stderr, "raknet-harness: connection ended with %u\n", unsigned(id));
            return 1;
        }
        if (id == ID_CONNECTION_REQUEST_ACCEPTED && !sent)
        {
            server = from;
            uint32_t state = seed;
            std::vector<uint8_t> buffer;
            // Messages and calls interleaved, every tenth message followed by a call.
            unsigned madeCalls = 0;
            // Runs past the last message while calls remain. With 20 messages and 5 calls, calls
            // go out at i = 9 and 19, then at 20, 21 and 22 without a message.
            for (unsigned i = 0; i < count || madeCalls < rpcs; ++i)
            {
                if (i < count)
                {
                    // Lengths run from 1 to 600, or up to 4000 when i is 5, 102, 199 and so on,
                    // which can exceed a usual 1500-byte Ethernet frame.
                    const size_t length = 1 + Next(state) % (i % 97 == 5 ? 4000 : 600);
                    buffer.resize(length + 1);
                    buffer[0] = kMessage;
                    for (size_t k = 1; k <= length; ++k)
                        buffer[k] = uint8_t(Next(state));
                    // Hashed in sending order; one reliable ordered channel for everything lets
                    // the server hash the same sequence.
                    messages.Add(buffer.data() + 1, length);
                    ++messages.count;
                    peer->Send(reinterpret_cast<const char*>(buffer.data()), int(buffer.size()), HIGH_PRIORITY,
                               RELIABLE_ORDERED, 0, server, false);
                }
                if (madeCalls < rpcs && (i % 10 == 9 || i >= count))
                {
                    BitStream bits;
                    // From 1 to 200 bits, so many calls end in a partly filled byte.
                    const uint32_t n = 1 + Next(state) % 200;
                    for (uint32_t k = 0; k < n; ++k)
                        bits.Write((Next(state) & 1) != 0);
                    AddCall(calls, bits.GetData(), n);
                    RakNetTime now = GetTime();
                    peer->RPC("HarnessCall", &bits, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false, &now);
                    ++madeCalls;
                }
            }
            const char done = char(kDone);
            peer->Send(&done, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
            sent = true;
        }
        else if (id == kConfirmed && sent)
        {
            const unsigned m = messages.count, c = calls.count;
            const std::string md = messages.Hex(), cd = calls.Hex();
            printf("client messages %u %s rpcs %u %s\n", m, md.c_str(), c, cd.c_str());
            fflush(stdout);
            // Waits up to half a second so the disconnection notice can go out; the server exits
            // only once it sees the client leave.
            peer->Shutdown(500);
            return 0;
        }
    }
    fprintf(stderr, "raknet-harness: the client timed out\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (strcmp(argv[1], "server") != 0 && strcmp(argv[1], "client") != 0))
    {
        fprintf(stderr, "usage: raknet-harness server [--port P] | client --port P [--messages N] [--rpcs M] "
                        "[--seed S]\n");
        return 64;
    }
    const uint16_t port = uint16_t(atoi(Option(argc, argv, "--port", "0")));
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    int result;
    if (strcmp(argv[1], "server") == 0)
        result = Serve(peer, port);
    else
        result = Run(peer, port, unsigned(atoi(Option(argc, argv, "--messages", "1000"))),
                     unsigned(atoi(Option(argc, argv, "--rpcs", "100"))),
                     uint32_t(strtoul(Option(argc, argv, "--seed", "1"), nullptr, 10)));
    // Both modes return through here, so the peer is also destroyed after a failure or a timeout,
    // where no Shutdown was called.
    RakNetworkFactory::DestroyRakPeerInterface(peer);
    return result;
}
