#include "Platform/Windows/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Disk/PosixDisk.h"

namespace
{
constexpr uint64_t kAnswerTimeoutMs = 200;
constexpr char kRequestIdentity = 'I';
constexpr char kRequestActivate = 'A';

SingleInstanceClock s_Clock = nullptr;
std::string s_RuntimeFolder;

uint64_t NowMs()
{
    if (s_Clock != nullptr)
        return s_Clock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool IsAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Sanitized(const char* text)
{
    std::string out(text != nullptr ? text : "");
    for (char& c : out)
        if (!IsAsciiAlphanumeric(c))
            c = '-';
    return out;
}

// The user's runtime folder: $XDG_RUNTIME_DIR, else a private folder in /tmp
// that this user owns (made when missing, refused when it is a link or
// someone else's).
std::string RuntimeFolder()
{
    if (!s_RuntimeFolder.empty())
        return s_RuntimeFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime != nullptr && runtime[0] == '/' && lstat(runtime, &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == getuid())
        return runtime;
    const std::string folder = "/tmp/orvex-" + std::to_string(getuid());
    PosixDisk::CreateFolder(folder.c_str(), PosixDisk::kOwnerOnlyRules);
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return std::string();
    return folder;
}

// Socket paths are short (108 bytes in all): the lock name's hash.
std::string SocketPath(const std::string& folder, const CoreString& mutexName)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < mutexName.size(); ++i)
        hash = (hash ^ static_cast<uint8_t>(mutexName.c_str()[i])) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof(name), "/orvex-si-%016llx", static_cast<unsigned long long>(hash));
    return folder + name;
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// Waits until fd is ready for events or the timeout of the guard's clock has
// passed since start.
bool WaitReady(int fd, short events, uint64_t start)
{
    for (;;)
    {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, 10);
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready < 0 && errno != EINTR)
            return false;
        if (NowMs() - start >= kAnswerTimeoutMs)
            return false;
    }
}
} // namespace

// The first copy's answering side: a listening socket and its thread.
struct SingleInstance::Server
{
    SingleInstance* owner = nullptr;
    int listenFd = -1;
    int stopFd = -1;
    int answeredFd = -1;
    std::string path;
    std::thread thread;
    std::mutex lock;
    win32::WindowHandle window = nullptr;

    void Run()
    {
        for (;;)
        {
            pollfd entries[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (poll(entries, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (entries[1].revents != 0)
                return;
            if ((entries[0].revents & POLLIN) == 0)
                continue;
            const int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            Serve(peer);
            close(peer);
        }
    }

    // One request: the window procedure answers through the identity
    // message; its answer goes back to the asking copy.
    void Serve(int peer)
    {
        const uint64_t start = NowMs();
        char request = 0;
        if (!WaitReady(peer, POLLIN, start) || recv(peer, &request, 1, MSG_DONTWAIT) != 1)
            return;
        if (request != kRequestIdentity && request != kRequestActivate)
            return;
        win32::WindowHandle target;
        {
            std::lock_guard<std::mutex> guard(lock);
            target = window;
        }
        if (target == nullptr)
            return;
        uint64_t drained = 0;
        while (read(answeredFd, &drained, sizeof(drained)) > 0)
        {
        }
        if (!win32::PostMessage(target, owner->m_IdentityMessage, request == kRequestActivate ? 1 : 0, 0, nullptr))
            return;
        if (!WaitReady(answeredFd, POLLIN, start))
            return;
        const uint32_t answer = owner->m_IdentityMessage;
        send(peer, &answer, sizeof(answer), MSG_NOSIGNAL);
    }
};

CoreString MakeSingleInstanceIdentity(const char* executablePath)
{
    std::string path(executablePath != nullptr ? executablePath : "");
    if (path.size() > 30)
        path = path.substr(path.size() - 30);
    const std::string identity = Sanitized(path.c_str());
    return CoreString(identity.c_str(), static_cast<CoreString::size_type>(identity.size()));
}

SingleInstance::SingleInstance(const CoreString& identity) : m_Identity(identity)
{
    m_IdentityMessage = win32::RegisterWindowMessageA((std::string(identity.c_str()) + "IdentityMessage").c_str());
}

SingleInstance::~SingleInstance()
{
    if (m_Server != nullptr)
    {
        const uint64_t one = 1;
        if (write(m_Server->stopFd, &one, sizeof(one)) == sizeof(one) && m_Server->thread.joinable())
            m_Server->thread.join();
        close(m_Server->listenFd);
        close(m_Server->stopFd);
        close(m_Server->answeredFd);
        unlink(m_Server->path.c_str());
        delete m_Server;
    }
    if (m_LockFd >= 0)
        close(m_LockFd);
}

bool SingleInstance::IsAnotherInstanceRunning()
{
    if (m_IdentityMessage == 0)
        return false;
    if (m_OtherFound || m_LockFd >= 0)
        return m_OtherFound;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0)
        display = std::getenv("WAYLAND_DISPLAY");
    std::string name = std::string(m_Identity.c_str()) + "-SingleInstanceMutex-" + Sanitized(display);
    m_MutexName = CoreString(name.c_str(), static_cast<CoreString::size_type>(name.size()));

    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return false;
    const std::string lockPath = folder + "/" + name + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        // The first copy: keep the lock and answer on the socket.
        m_LockFd = fd;
        Server* server = new Server;
        server->owner = this;
        server->path = SocketPath(folder, m_MutexName);
        sockaddr_un address;
        server->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        server->stopFd = eventfd(0, EFD_CLOEXEC);
        server->answeredFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        unlink(server->path.c_str());
        if (server->listenFd < 0 || server->stopFd < 0 || server->answeredFd < 0 ||
            !FillAddress(server->path, address) ||
            bind(server->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(server->listenFd, 4) != 0)
        {
            if (server->listenFd >= 0)
                close(server->listenFd);
            if (server->stopFd >= 0)
                close(server->stopFd);
            if (server->answeredFd >= 0)
                close(server->answeredFd);
            delete server;
            return false;
        }
        m_Server = server;
        server->thread = std::thread([server] { server->Run(); });
        return false;
    }
    if (fd >= 0)
        close(fd);
    // Held elsewhere (or not ours to open): ask the running copy.
    m_OtherFound = Ask(kRequestIdentity);
    return m_OtherFound;
}

bool SingleInstance::Ask(char request)
{
    const std::string folder = RuntimeFolder();
    sockaddr_un address;
    if (folder.empty() || !FillAddress(SocketPath(folder, m_MutexName), address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const uint64_t start = NowMs();
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, &request, 1, MSG_NOSIGNAL) == 1 && WaitReady(fd, POLLIN, start))
    {
        uint32_t answer = 0;
        answered = recv(fd, &answer, sizeof(answer), 0) == sizeof(answer) && answer == m_IdentityMessage;
    }
    close(fd);
    return answered;
}

uint32_t SingleInstance::HandleIdentityMessage(win32::WindowHandle window, uint32_t message, uintptr_t wParam,
                                               intptr_t /*lParam*/)
{
    if (m_IdentityMessage == 0 || message != m_IdentityMessage)
        return 0;
    if (wParam == 1)
    {
        if (win32::IsIconic(window))
            win32::ShowWindow(window, win32::kSwRestore);
        win32::SetForegroundWindow(window);
    }
    if (m_Server != nullptr)
    {
        const uint64_t one = 1;
        if (write(m_Server->answeredFd, &one, sizeof(one)) != sizeof(one))
            return m_IdentityMessage;
    }
    return m_IdentityMessage;
}

bool SingleInstance::ActivateOtherInstance()
{
    return m_OtherFound && Ask(kRequestActivate);
}

void SingleInstance::SetAnsweringWindow(win32::WindowHandle window)
{
    if (m_Server == nullptr)
        return;
    std::lock_guard<std::mutex> guard(m_Server->lock);
    m_Server->window = window;
}

SingleInstance& GetSingleInstance()
{
    // Kept for the process lifetime: the lock is held until the process ends.
    static SingleInstance* instance =
        new SingleInstance(MakeSingleInstanceIdentity(DiskLayer::GetApplicationPath().c_str()));
    return *instance;
}

void SetSingleInstanceClock(SingleInstanceClock clock)
{
    s_Clock = clock;
}

void SetSingleInstanceRuntimeFolder(const char* folder)
{
    s_RuntimeFolder = folder != nullptr ? folder : "";
}
