/*
 * Runs a small UDP relay on its own thread, so a test can talk to it through real sockets. Run
 * polls the socket and hands each non-empty datagram to Handle, which stores it, then routes,
 * answers or counts it. The test thread reads results through the public methods and the atomic
 * counters, while m_Lock guards the node map and the stored datagrams that both threads touch. The
 * destructor stops the thread before it closes the socket.
 */
#pragma once

// A relay server of the tests' own on 127.0.0.1: it answers registrations
// and peer requests (type 5) with 10-byte answers, records nodes by the
// address they spoke from, routes prefixed datagrams to the node named by
// the prefix without the prefix, and can close a session (type 6).

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FakeRelay
{
public:
    FakeRelay()
    {
        // The port stays 0 in the bind, so the system picks a free one and getsockname is needed
        // to learn it; tests running side by side then don't collide.
        m_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Started last, because Run uses the socket at once.
        m_Thread = std::thread([this] { Run(); });
    }
    ~FakeRelay()
    {
        // Run sees the flag within about a millisecond, its poll timeout. Joining before close
        // keeps the thread from polling a closed descriptor.
        m_Stop = true;
        m_Thread.join();
        close(m_Socket);
    }

    int Port() const { return m_Port; }
    // Registrations are answered with this second node id (0: the same).
    std::atomic<uint16_t> otherNode{0};
    // Copied into byte 3 of each answer at the moment it is sent.
    std::atomic<uint8_t> answerError{0};
    std::atomic<int> registrations{0};
    std::atomic<int> keepAlives{0};
    std::atomic<int> leaves{0};
    std::atomic<int> routed{0};

    // Every datagram received, in order.
    std::vector<std::vector<uint8_t>> Received()
    {
        // Returns a copy, since the relay thread may append while the caller looks through the
        // result.
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Received;
    }
    // Raw bytes to the node's address.
    void SendTo(uint16_t node, const uint8_t* data, size_t size)
    {
        // Meant for a node that has already spoken: operator[] adds a zeroed entry for an unknown
        // id. The datagram leaves from the relay's own socket, so it arrives from the relay's
        // address.
        sockaddr_in to;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            to = m_Nodes[node];
        }
        sendto(m_Socket, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    bool Knows(uint16_t node)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Nodes.count(node) != 0;
    }

private:
    // Ids travel high byte first: bytes 1 and 2 read as 258.
    static uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
    static void Put16(uint8_t* p, uint16_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }

    void Answer(const sockaddr_in& to, uint16_t connection, uint16_t first, uint16_t second)
    {
        uint8_t answer[10] = {0, 0, 5, answerError.load()};
        Put16(answer + 4, connection);
        Put16(answer + 6, first);
        Put16(answer + 8, second);
        sendto(m_Socket, answer, sizeof(answer), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

    void Handle(const uint8_t* data, size_t size, const sockaddr_in& from)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Received.emplace_back(data, data + size);
        }
        // Non-zero leading bytes mark a routed datagram: destination id, sender id, payload. For
        // example 0 7 0 9 'h' 'i' records the speaker as node 9 and sends "hi" to node 7. With
        // node 7 unknown, the sender is still recorded but nothing is sent or counted.
        if (size >= 4 && (data[0] != 0 || data[1] != 0))
        {
            uint16_t destination = Read16(data);
            sockaddr_in to;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Nodes[Read16(data + 2)] = from;
                if (m_Nodes.count(destination) == 0)
                    return;
                to = m_Nodes[destination];
            }
            routed.fetch_add(1);
            sendto(m_Socket, data + 4, size - 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            return;
        }
        if (size == 27 && data[2] == 5)
        {
            uint16_t node = Read16(data + 23);
            uint16_t connection = Read16(data + 25);
            if (connection == 0)
            {
                registrations.fetch_add(1);
                {
                    // Recorded before the answer goes out, so a client that has its answer can
                    // rely on Knows(node).
                    std::lock_guard<std::mutex> lock(m_Lock);
                    m_Nodes[node] = from;
                }
                uint16_t other = otherNode.load();
                Answer(from, 0, node, other != 0 ? other : node);
            }
            else
            {
                // A peer request: the requester's own node is assigned here.
                uint16_t own = 0;
                {
                    std::lock_guard<std::mutex> lock(m_Lock);
                    // Uses the size before the insertion: with two nodes known the requester
                    // becomes 902, and the next one 903.
                    own = static_cast<uint16_t>(900 + m_Nodes.size());
                    m_Nodes[own] = from;
                }
                Answer(from, connection, own, node);
            }
        }
        else if (size == 5 && data[2] == 7)
            keepAlives.fetch_add(1);
        else if (size == 5 && data[2] == 6)
            leaves.fetch_add(1);
    }

    void Run()
    {
        uint8_t buffer[2048];
        while (!m_Stop)
        {
            pollfd watch = {m_Socket, POLLIN, 0};
            // A short timeout lets the loop check m_Stop even when nothing arrives.
            if (poll(&watch, 1, 1) <= 0)
                continue;
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            ssize_t size = recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (size > 0)
                Handle(buffer, static_cast<size_t>(size), from);
        }
    }

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Lock;
    std::map<uint16_t, sockaddr_in> m_Nodes;
    std::vector<std::vector<uint8_t>> m_Received;
    std::thread m_Thread;
};
