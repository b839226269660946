#pragma once

// Broadcast discovery, one record per library: the main thread builds the
// discovery packet once and sets the state; the reactor sends the packet
// from its own broadcast socket to every local broadcast address whenever
// the interval has passed, and turns a requested stop into idle.
//
// The state word is written by the main thread (idle -> running, running ->
// stop requested) and by the reactor (stop requested -> idle); the packet and
// its fields are written by the main thread only while the state is idle.

#include <atomic>
#include <cstdint>

enum BroadcastDiscoveryState : uint8_t
{
    kDiscoveryIdle = 0,
    kDiscoveryRunning = 1,
    kDiscoveryStopRequested = 2,
};

enum
{
    kMaxBroadcastAddresses = 16,
};

class BroadcastDiscovery
{
public:
    // Opens the broadcast socket; IsValid tells whether it worked (the
    // failure is logged). The addresses are IPv4 in host order.
    BroadcastDiscovery(const uint32_t* addresses, int count, uint16_t packetCapacity);
    ~BroadcastDiscovery();
    BroadcastDiscovery(const BroadcastDiscovery&) = delete;
    BroadcastDiscovery& operator=(const BroadcastDiscovery&) = delete;

    bool IsValid() const { return m_Socket >= 0; }
    uint8_t GetState() const { return m_State.load(std::memory_order_acquire); }
    // Main thread, while idle: the packet to send, the destination port and
    // the interval; the first packet leaves one interval after `now`.
    void Begin(const uint8_t* packet, uint16_t length, uint16_t port, uint32_t interval, uint32_t now);
    // Main thread: running -> stop requested.
    void RequestStop();
    // Reactor thread, each iteration.
    void Step(uint32_t now);
    uint64_t GetSentCount() const { return m_Sent.load(std::memory_order_acquire); }

private:
    uint32_t m_LastSend;
    uint32_t m_Interval;
    // Network order.
    uint16_t m_Port;
    uint16_t m_Length;
    int m_Socket;
    std::atomic<uint8_t> m_State{kDiscoveryIdle};
    uint8_t* m_Packet;
    uint16_t m_Capacity;
    uint32_t m_Addresses[kMaxBroadcastAddresses];
    int m_AddressCount;
    std::atomic<uint64_t> m_Sent{0};
};
