/*
 * Measures the round trip of an ICMP echo on a worker thread, one request at a time.
 * PingService::Start runs a request at once or queues it, and Update must be called repeatedly to
 * start the queued ones. The worker and the caller share a PingRequest, whose lock covers the
 * result and whose reference count keeps it alive until both are done. The service takes its own
 * reference in Start and gives it up after the ping, on a failed thread start or on destruction.
 */
#include "Runtime/Networking/Ping.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Networking/NetworkLog.h"

PingRequest::PingRequest(const char* address) : m_Time(-1), m_Done(false), m_Address(address, kMemNetwork),
    m_References(1)
{
}

PingRequest* PingRequest::Create(const char* address)
{
    return ORVEX_NEW(PingRequest, kMemNetwork, address);
}

void PingRequest::Retain()
{
    m_References.fetch_add(1, std::memory_order_relaxed);
}

void PingRequest::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
    // Acquire-release ordering makes the other threads' earlier writes visible before the
    // deletion.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemNetwork);
}

int32_t PingRequest::GetTime()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Time;
}

bool PingRequest::IsDone()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Done;
}

CoreString PingRequest::GetAddress()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Address;
}

void PingRequest::Reset()
{
    Mutex::AutoLock lock(m_Lock);
    m_Time = -1;
    m_Done = false;
}

void PingRequest::SetReply(int32_t milliseconds)
{
    // Both fields change under one lock, so a caller that sees the request done also reads its
    // time.
    Mutex::AutoLock lock(m_Lock);
    m_Time = milliseconds;
    m_Done = true;
}

namespace
{
std::atomic<PingSendHook> g_SendHook{nullptr};

enum
{
    kEchoDataSize = 56,
    kReplyBufferSize = 84,
    kReplyTimeoutMs = 1000,
};

// The ones' complement sum of big-endian 16-bit words, with an odd last byte taken as the high
// half of a word.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size & 1)
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    // Folding can carry again, hence the loop: 0x2FFFF becomes 0x10001 and then 0x0002.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// An ICMP datagram socket when the group range admits us, else a raw one.
int OpenIcmpSocket(bool* raw)
{
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    *raw = false;
    if (handle >= 0)
        return handle;
    *raw = true;
    return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Whether the bytes are the reply to our echo (a raw socket sees every ICMP
// message of the host, behind the IP header).
bool IsOurReply(const uint8_t* bytes, ssize_t size, bool raw, uint16_t identifier, uint16_t sequence)
{
    if (raw)
    {
        if (size < 20)
            return false;
        // The low four bits give the IP header length in 4-byte words: 5 means 20 bytes, 15 means
        // 60. The echo header is looked for behind that many bytes.
        size_t header = static_cast<size_t>(bytes[0] & 0x0F) * 4;
        if (static_cast<size_t>(size) < header + 8)
            return false;
        bytes += header;
        size -= static_cast<ssize_t>(header);
    }
    if (size < 8 || bytes[0] != ICMP_ECHOREPLY)
        return false;
    uint16_t replySequence = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    uint16_t replyIdentifier = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    // The kernel sets the identifier of a datagram socket's echoes itself.
    return replySequence == sequence && (!raw || replyIdentifier == identifier);
}

void Ping(PingRequest* request)
{
    CoreString address = request->GetAddress();
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    bool raw = false;
    int handle = -1;
    // The socket is opened only once the address has parsed, so this error return has no handle to
    // close.
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 || (handle = OpenIcmpSocket(&raw)) < 0)
    {
        NetworkLog(kLogModeError, "Ping: Error creating icmp handle\n");
        return;
    }
    static std::atomic<uint16_t> s_Sequence{0};
    uint16_t sequence = static_cast<uint16_t>(s_Sequence.fetch_add(1) + 1);
    uint16_t identifier = static_cast<uint16_t>(getpid());
    uint8_t echo[8 + kEchoDataSize];
    // The checksum bytes must be zero while the sum is computed; they are filled in afterwards.
    std::memset(echo, 0, 8);
    std::memset(echo + 8, 'X', kEchoDataSize);
    echo[0] = ICMP_ECHO;
    echo[4] = static_cast<uint8_t>(identifier >> 8);
    echo[5] = static_cast<uint8_t>(identifier);
    echo[6] = static_cast<uint8_t>(sequence >> 8);
    echo[7] = static_cast<uint8_t>(sequence);
    uint16_t checksum = InternetChecksum(echo, sizeof(echo));
    echo[2] = static_cast<uint8_t>(checksum >> 8);
    echo[3] = static_cast<uint8_t>(checksum);

    uint32_t start = GetNetworkTimeMs();
    PingSendHook hook = g_SendHook.load();
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&target);
    ssize_t sent = hook != nullptr ? hook(handle, echo, sizeof(echo), to, sizeof(target))
                                   : sendto(handle, echo, sizeof(echo), 0, to, sizeof(target));
    bool replied = false;
    uint8_t reply[kReplyBufferSize];
    // A short or failed send skips the wait. Messages that are not our reply are read and dropped,
    // and the loop waits on for the rest of the time.
    while (sent == static_cast<ssize_t>(sizeof(echo)))
    {
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        int elapsed = static_cast<int>(GetNetworkTimeMs() - start);
        if (elapsed >= kReplyTimeoutMs)
            break;
        pollfd wait = {handle, POLLIN, 0};
        // Waits only for the time left, so unrelated messages cannot extend the limit: after 300
        // ms, at most 700 remain.
        if (poll(&wait, 1, kReplyTimeoutMs - elapsed) <= 0)
            break;
        ssize_t size = recv(handle, reply, sizeof(reply), 0);
        if (size > 0 && IsOurReply(reply, size, raw, identifier, sequence))
        {
            replied = true;
            break;
        }
    }
    // Without a reply the request keeps the values from Reset, so it stays not done with a time of
    // -1.
    if (replied)
        request->SetReply(static_cast<int32_t>(GetNetworkTimeMs() - start));
    else
        NetworkLog(kLogModeError, "Ping: Error performing ICMP transmission. Possibly because of a timeout\n");
    close(handle);
}
} // namespace

void* PingThreadMain(void* userData)
{
    PingRequest* request = static_cast<PingRequest*>(userData);
    request->Reset();
    Ping(request);
    // Gives back the reference taken in Start; the request must not be touched after this.
    request->Release();
    return nullptr;
}

PingSendHook SetPingSendHook(PingSendHook hook)
{
    return g_SendHook.exchange(hook);
}

PingService::PingService()
{
    m_Thread.SetName("Ping");
}

PingService::~PingService()
{
    // The worker releases its own request, so only the ones still queued are released below.
    m_Thread.WaitForExit();
    for (PingRequest* request : m_Queue)
        request->Release();
}

void PingService::Start(PingRequest* request)
{
    // Taken before the thread can start, so the caller may release its reference as soon as Start
    // returns.
    request->Retain();
    // A non-empty queue also makes a new request wait when the thread is idle, which keeps the
    // order of the calls.
    if (m_Thread.IsRunning() || !m_Queue.empty())
        m_Queue.push_back(request);
    else
        RunNext(request);
}

void PingService::Update()
{
    if (m_Queue.empty() || m_Thread.IsRunning())
        return;
    PingRequest* request = m_Queue.front();
    m_Queue.pop_front();
    RunNext(request);
}

void PingService::RunNext(PingRequest* request)
{
    // Finishes with the previous run before the same thread object is started again.
    m_Thread.WaitForExit();
    // When the thread does not start, PingThreadMain will not release the reference, so it is done
    // here.
    if (!m_Thread.Run(&PingThreadMain, request))
        request->Release();
}
