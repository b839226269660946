#pragma once

// A small HTTP/1.1 server for the web suites: it listens on 127.0.0.1 at a
// port the kernel picks, serves scripted routes on a thread of its own, one
// connection at a time, each answered once and closed ("Connection: close"),
// and records every request it read (request line, header lines, the body
// with a chunked upload decoded). It never listens anywhere but the loopback
// address, and it stops (joining its thread) when destroyed.
//
// Route kinds: a fixed body with Content-Length; one without (the end of the
// body is the end of the connection); a chunked body; a body written in
// timed pieces; a body cut off (Content-Length promises more than is sent
// before the connection closes); and an echo whose body is the request as
// read (line, headers, blank line, body). Any route may carry a status and
// extra header lines (a redirect's Location). The query of a request's path
// does not take part in the route; an unknown path answers 404.
//
// Threading: routes are set before requests arrive; Requests() may be read
// from any thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport
{
// A request to the loopback server goes straight to it: no proxy settings of
// the environment (libcurl's or the engine's own) take part.
inline void ClearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY",
                             "NO_PROXY", "ORVEX_PROXYSERVER", "ORVEX_NOPROXY"})
        unsetenv(name);
}

struct HttpRoute
{
    enum Kind
    {
        kFixed,
        kNoLength,
        kChunked,
        kSlow,
        kCutOff,
        kEcho,
    };
    Kind kind = kFixed;
    int status = 200;
    // The status line's reason phrase.
    std::string reason = "Status";
    std::vector<std::string> headers;
    std::string body;
    // kSlow: the body in pieces of this many bytes with a pause between.
    size_t pieceSize = 64;
    int pieceDelayMs = 20;
    // kSlow: while this is set and true, the body waits after the head (a
    // test sees the state before the first body bytes, then lets them go).
    std::shared_ptr<std::atomic<bool>> holdBody;
};

struct HttpRecordedRequest
{
    std::string method;
    std::string path;
    std::string requestLine;
    std::vector<std::string> headers;
    std::string body;
    bool chunkedBody = false;

    // The value of the first header of that name (ASCII case ignored), or
    // "<none>".
    std::string Header(const std::string& name) const
    {
        for (const std::string& line : headers)
        {
            size_t colon = line.find(':');
            if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0)
            {
                size_t start = line.find_first_not_of(" \t", colon + 1);
                return start == std::string::npos ? std::string() : line.substr(start);
            }
        }
        return "<none>";
    }
};

class LoopbackHttpServer
{
public:
    LoopbackHttpServer()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Socket, 16) != 0)
            return;
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }

    ~LoopbackHttpServer()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Socket >= 0)
            close(m_Socket);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_Port; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }

    void SetRoute(const std::string& path, const HttpRoute& route)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Routes[path] = route;
    }
    // A redirect with an optional Location (empty: none) and a small body.
    void SetRedirect(const std::string& path, int status, const std::string& location)
    {
        HttpRoute route;
        route.status = status;
        if (!location.empty())
            route.headers.push_back("Location: " + location);
        route.body = "redirect body";
        SetRoute(path, route);
    }

    std::vector<HttpRecordedRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    size_t RequestCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests.size();
    }

    // The raw bytes of every response written, in order (fuzz seeds).
    // A plain GET of each path, each over a connection of its own read to
    // its end (the heads then stand in Responses()).
    void Fetch(const std::vector<std::string>& paths) const
    {
        for (const std::string& path : paths)
        {
            const int client = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(m_Port));
            if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            {
                const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                send(client, request.data(), request.size(), MSG_NOSIGNAL);
                char buffer[4096];
                while (recv(client, buffer, sizeof(buffer), 0) > 0)
                {
                }
            }
            close(client);
        }
    }

    std::vector<std::string> Responses() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Responses;
    }

private:
    void Serve()
    {
        while (!m_Stop.load())
        {
            pollfd waiting{m_Socket, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            int connection = accept(m_Socket, nullptr, nullptr);
            if (connection < 0)
                continue;
            Answer(connection);
            close(connection);
        }
    }

    // Reads at least one more byte into `buffer`; false at the end, on an
    // error, on a stop or after two idle seconds.
    bool ReadMore(int connection, std::string& buffer)
    {
        for (int waited = 0; waited < 2000 && !m_Stop.load(); waited += 20)
        {
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0)
                continue;
            char chunk[16384];
            ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(got));
            return true;
        }
        return false;
    }

    bool SendAll(int connection, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            ssize_t put = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            sent += static_cast<size_t>(put);
        }
        return true;
    }

    // Takes `count` bytes from the front of `buffer`, reading as needed.
    bool Take(int connection, std::string& buffer, size_t count, std::string& out)
    {
        while (buffer.size() < count)
        {
            if (!ReadMore(connection, buffer))
                return false;
        }
        out.append(buffer, 0, count);
        buffer.erase(0, count);
        return true;
    }

    bool TakeLine(int connection, std::string& buffer, std::string& line)
    {
        size_t end;
        while ((end = buffer.find("\r\n")) == std::string::npos)
        {
            if (!ReadMore(connection, buffer))
                return false;
        }
        line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return true;
    }

    void Answer(int connection)
    {
        std::string buffer;
        HttpRecordedRequest request;
        if (!TakeLine(connection, buffer, request.requestLine))
            return;
        std::string line;
        while (TakeLine(connection, buffer, line) && !line.empty())
            request.headers.push_back(line);
        size_t space = request.requestLine.find(' ');
        request.method = request.requestLine.substr(0, space);
        request.path = request.requestLine.substr(space + 1, request.requestLine.find(' ', space + 1) - space - 1);
        if (strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0)
            SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        if (strcasecmp(request.Header("Transfer-Encoding").c_str(), "chunked") == 0)
        {
            request.chunkedBody = true;
            for (;;)
            {
                std::string size;
                if (!TakeLine(connection, buffer, size))
                    break;
                size_t count = std::strtoul(size.c_str(), nullptr, 16);
                std::string crlf;
                if (count == 0)
                {
                    TakeLine(connection, buffer, crlf);
                    break;
                }
                if (!Take(connection, buffer, count, request.body) || !Take(connection, buffer, 2, crlf))
                    break;
            }
        }
        else if (request.Header("Content-Length") != "<none>")
        {
            Take(connection, buffer, std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10),
                 request.body);
        }
        HttpRoute route;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
            // Routes are paths: a query does not change the route.
            std::map<std::string, HttpRoute>::const_iterator found =
                m_Routes.find(request.path.substr(0, request.path.find('?')));
            if (found != m_Routes.end())
            {
                route = found->second;
                known = true;
            }
        }
        if (!known)
        {
            route.status = 404;
            route.reason = "Not Found";
            route.body = "not found";
        }
        Respond(connection, request, route);
    }

    void Respond(int connection, const HttpRecordedRequest& request, const HttpRoute& route)
    {
        std::string body = route.body;
        if (route.kind == HttpRoute::kEcho)
        {
            body = request.requestLine + "\r\n";
            for (const std::string& header : request.headers)
                body += header + "\r\n";
            body += "\r\n" + request.body;
        }
        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + route.reason + "\r\nConnection: close\r\n";
        for (const std::string& header : route.headers)
            head += header + "\r\n";
        const bool headOnly = request.method == "HEAD";
        std::string response;
        switch (route.kind)
        {
        case HttpRoute::kNoLength:
            response = head + "\r\n" + (headOnly ? "" : body);
            break;
        case HttpRoute::kChunked:
        {
            response = head + "Transfer-Encoding: chunked\r\n\r\n";
            for (size_t at = 0; at < body.size() && !headOnly; at += 100)
            {
                std::string piece = body.substr(at, 100);
                char size[16];
                std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
                response += size + piece + "\r\n";
            }
            if (!headOnly)
                response += "0\r\n\r\n";
            break;
        }
        case HttpRoute::kCutOff:
            response = head + "Content-Length: " + std::to_string(body.size() * 2) + "\r\n\r\n" + body;
            break;
        case HttpRoute::kSlow:
        {
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            Record(head);
            if (!SendAll(connection, head))
                return;
            while (route.holdBody && route.holdBody->load() && !m_Stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (size_t at = 0; at < body.size() && !m_Stop.load(); at += route.pieceSize)
            {
                if (!SendAll(connection, body.substr(at, route.pieceSize)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(route.pieceDelayMs));
            }
            return;
        }
        default:
            response = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + (headOnly ? "" : body);
            break;
        }
        Record(response);
        SendAll(connection, response);
    }

    void Record(const std::string& response)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Responses.push_back(response.substr(0, response.find("\r\n\r\n") + 4));
    }

    int m_Socket = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::map<std::string, HttpRoute> m_Routes;
    std::vector<HttpRecordedRequest> m_Requests;
    std::vector<std::string> m_Responses;
};
} // namespace testsupport
