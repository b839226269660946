#pragma once

// A WebSocket client of the tests' own over a TCP socket (or TLS over it,
// without checking the server's certificate): the HTTP
// upgrade with the sub-protocol, masked frames (any opcode, fragments), and
// frame reads bounded by a poll limit. It answers nothing by itself, so a
// test decides whether pings get their pong.

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class WebSocketTestClient
{
public:
    enum
    {
        kContinuation = 0,
        kText = 1,
        kBinary = 2,
        kClose = 8,
        kPing = 9,
        kPong = 10,
    };

    ~WebSocketTestClient() { Close(); }

    // True after a "101" answer naming the protocol.
    bool Connect(int port, const char* protocol = "zazoraver", bool tls = false)
    {
        m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_Socket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
            return false;
        if (tls)
        {
            m_Context = SSL_CTX_new(TLS_client_method());
            m_Tls = SSL_new(m_Context);
            SSL_set_fd(m_Tls, m_Socket);
            if (SSL_connect(m_Tls) != 1)
                return false;
        }
        std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Protocol: " +
                              std::string(protocol) + "\r\n\r\n";
        SendAll(reinterpret_cast<const uint8_t*>(request.data()), request.size());
        std::string answer;
        while (answer.find("\r\n\r\n") == std::string::npos)
        {
            uint8_t byte = 0;
            if (!ReadExact(&byte, 1))
                return false;
            answer.push_back(static_cast<char>(byte));
        }
        return answer.compare(0, 12, "HTTP/1.1 101") == 0 &&
               answer.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos;
    }

    void Close()
    {
        if (m_Tls != nullptr)
            SSL_free(m_Tls);
        if (m_Context != nullptr)
            SSL_CTX_free(m_Context);
        m_Tls = nullptr;
        m_Context = nullptr;
        if (m_Socket >= 0)
            close(m_Socket);
        m_Socket = -1;
    }

    void SendFrame(int opcode, const std::vector<uint8_t>& payload, bool final = true)
    {
        std::vector<uint8_t> frame;
        frame.push_back(static_cast<uint8_t>((final ? 0x80 : 0) | opcode));
        size_t size = payload.size();
        if (size < 126)
            frame.push_back(static_cast<uint8_t>(0x80 | size));
        else if (size < 65536)
        {
            frame.push_back(0x80 | 126);
            frame.push_back(static_cast<uint8_t>(size >> 8));
            frame.push_back(static_cast<uint8_t>(size));
        }
        else
        {
            frame.push_back(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                frame.push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
        }
        const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.insert(frame.end(), mask, mask + 4);
        for (size_t i = 0; i < size; ++i)
            frame.push_back(static_cast<uint8_t>(payload[i] ^ mask[i % 4]));
        SendAll(frame.data(), frame.size());
    }

    // The next frame; false when nothing came within the poll limit or the
    // connection ended.
    bool ReadFrame(int* opcode, std::vector<uint8_t>* payload, int limitMs = 5000)
    {
        pollfd watch = {m_Socket, POLLIN, 0};
        if ((m_Tls == nullptr || SSL_pending(m_Tls) == 0) && poll(&watch, 1, limitMs) <= 0)
            return false;
        uint8_t head[2];
        if (!ReadExact(head, 2))
            return false;
        *opcode = head[0] & 0x0F;
        uint64_t size = head[1] & 0x7F;
        if (size == 126 || size == 127)
        {
            uint8_t extended[8];
            int count = size == 126 ? 2 : 8;
            if (!ReadExact(extended, static_cast<size_t>(count)))
                return false;
            size = 0;
            for (int i = 0; i < count; ++i)
                size = size << 8 | extended[i];
        }
        payload->resize(size);
        return size == 0 || ReadExact(payload->data(), size);
    }

    // Reads frames until a close frame; its status code, or -1. Pings are
    // answered when asked to.
    int ReadCloseCode(bool answerPings, int* pings = nullptr)
    {
        for (int i = 0; i < 10000; ++i)
        {
            int opcode = 0;
            std::vector<uint8_t> payload;
            if (!ReadFrame(&opcode, &payload))
                return -1;
            if (opcode == kPing)
            {
                if (pings != nullptr)
                    ++*pings;
                if (answerPings)
                    SendFrame(kPong, payload);
            }
            if (opcode == kClose)
                return payload.size() >= 2 ? payload[0] << 8 | payload[1] : 0;
        }
        return -1;
    }

private:
    void SendAll(const uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            ssize_t sent = m_Tls != nullptr ? SSL_write(m_Tls, data, static_cast<int>(size))
                                            : send(m_Socket, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
    }
    bool ReadExact(uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            pollfd watch = {m_Socket, POLLIN, 0};
            if ((m_Tls == nullptr || SSL_pending(m_Tls) == 0) && poll(&watch, 1, 5000) <= 0)
                return false;
            ssize_t got = m_Tls != nullptr ? SSL_read(m_Tls, data, static_cast<int>(size)) : recv(m_Socket, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    int m_Socket = -1;
    SSL_CTX* m_Context = nullptr;
    SSL* m_Tls = nullptr;
};
