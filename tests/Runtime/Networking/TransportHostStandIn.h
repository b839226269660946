#pragma once

// A host stand-in over one loopback socket: user packets go to the worker
// of (connection id % worker count), system packets to worker 0; the
// handlers count what they see and, when asked, echo user packets back to
// their sender through the reactor's flush.

#include <atomic>
#include <cstring>

#include "Runtime/Networking/Transport/TransportRuntime.h"

class TransportHostStandIn : public TransportHostBase
{
public:
    TransportHostStandIn(TransportRuntime& runtime, int socketHandle, uint32_t slotCount, bool echo)
        : TransportHostBase(socketHandle, slotCount, runtime.GetConfig().m_ReactorMaximumSentMessages,
                            runtime.GetConfig().m_MaxPacketSize),
          m_Runtime(runtime), m_Echo(echo)
    {
    }

    int RouteDatagram(const PacketBuffer& buffer) override
    {
        const uint8_t* data = buffer.Data();
        int connection = data[0] << 8 | data[1];
        return connection % m_Runtime.GetWorkerCount();
    }
    void HandleUserPacket(int, PacketBuffer& buffer) override
    {
        m_UserPackets.fetch_add(1);
        if (!m_Echo)
            return;
        PacketBuffer* reply = m_Runtime.GetSentPacketBus().Acquire();
        if (reply == nullptr)
            return;
        std::memcpy(reply->Data(), buffer.Data(), buffer.length);
        reply->length = buffer.length;
        reply->address = buffer.address;
        reply->addressLength = buffer.addressLength;
        m_Runtime.SendDatagram(m_HostId.load(), reply);
        reply->Release();
    }
    void HandleSystemPacket(int, PacketBuffer&) override { m_SystemPackets.fetch_add(1); }
    // Connect events are answered on the main thread's bus.
    // The values count last, once the event's answer is posted.
    void HandleEvent(int, const WorkerEvent& event) override
    {
        if (event.kind == kWorkerEventConnect)
        {
            WorkerEvent* answer = m_Runtime.AllocateEvent();
            *answer = event;
            if (!m_Runtime.PostMainThreadEvent(m_HostId.load(), answer))
            {
                m_Runtime.FreeEvent(answer);
                m_RefusedAnswers.fetch_add(1);
            }
        }
        m_EventValues.fetch_add(event.value);
    }
    void CleanupConnections(int) override { m_Cleanups.fetch_add(1); }

    TransportRuntime& m_Runtime;
    bool m_Echo;
    std::atomic<int> m_HostId{-1};
    std::atomic<int> m_UserPackets{0};
    std::atomic<int> m_SystemPackets{0};
    std::atomic<uint32_t> m_EventValues{0};
    std::atomic<int> m_RefusedAnswers{0};
    std::atomic<int> m_Cleanups{0};
};
