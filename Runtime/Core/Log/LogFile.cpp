#include "Runtime/Core/Log/LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

extern char** environ;

namespace
{
char* g_LogFilePath = nullptr;
FILE* g_ConsoleStream = nullptr;
bool g_Redirected = false;
int g_SavedStdout = -1;
int g_SavedStderr = -1;

void StorePath(const char* path)
{
    ForgetLogFilePath();
    if (path == nullptr)
        return;
    size_t length = std::strlen(path);
    g_LogFilePath = static_cast<char*>(ORVEX_MALLOC(kMemLog, length + 1));
    std::memcpy(g_LogFilePath, path, length + 1);
}

bool RedirectInto(const char* path)
{
    g_SavedStdout = dup(STDOUT_FILENO);
    g_SavedStderr = dup(STDERR_FILENO);
    if (g_SavedStdout < 0 || g_SavedStderr < 0)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    g_Redirected = true;
    bool ok = dup2(fd, STDOUT_FILENO) >= 0 && dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
    close(fd);
    if (!ok)
        return false;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}
} // namespace

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrint(format, args);
    va_end(args);
}

void ConsolePrint(const char* format, va_list args)
{
    if (g_ConsoleStream == nullptr)
    {
        PlayerSettingsView* settings = GetPlayerSettingsView();
        if (settings == nullptr)
        {
            std::vfprintf(stdout, format, args);
            std::fflush(stdout);
            return;
        }
        if (!settings->usePlayerLog)
            g_ConsoleStream = stdout;
        else
            OpenLogFileRedirect();
    }
    std::vfprintf(g_ConsoleStream, format, args);
    std::fflush(g_ConsoleStream);
}

void PrintToConsoleLines(const char* text, int maxLength)
{
    if (text == nullptr)
        return;
    size_t limit = maxLength < 0 ? 1023 : static_cast<size_t>(maxLength);
    if (limit == 0)
        return;
    char local[1024];
    char* part = limit < sizeof(local) ? local : static_cast<char*>(ORVEX_MALLOC(kMemLog, limit + 1));
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p != '\0')
    {
        size_t length = std::strcspn(p, "\r\n");
        if (length > limit)
            length = limit;
        std::memcpy(part, p, length);
        part[length] = '\0';
        ConsolePrintf("%s\n", part);
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
    if (part != local)
        ORVEX_FREE(kMemLog, part);
}

const char* SetLogFilePath(const char* path)
{
    StorePath(path);
    const char* environment = GetLogFileFromEnvironment();
    if (g_LogFilePath != nullptr && environment[0] != '\0')
        StorePath(environment);
    return GetLogFilePath();
}

const char* GetLogFilePath()
{
    return g_LogFilePath != nullptr ? g_LogFilePath : "";
}

const char* GetLogFileFromEnvironment()
{
    const char* value = std::getenv("ORVEX_LOG_FILE");
    return value != nullptr ? value : "";
}

void OpenLogFileRedirect()
{
    if (g_LogFilePath == nullptr || std::strcmp(g_LogFilePath, "-") == 0)
    {
        g_ConsoleStream = stdout;
        return;
    }
    if (!RedirectInto(g_LogFilePath))
        CloseLogFile();
    g_ConsoleStream = stdout;
}

void CloseLogFile()
{
    g_ConsoleStream = nullptr;
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard output and standard error stay open as streams; only their
    // descriptors go back to where they pointed before the redirection.
    if (g_SavedStdout >= 0)
    {
        if (g_Redirected)
            dup2(g_SavedStdout, STDOUT_FILENO);
        close(g_SavedStdout);
        g_SavedStdout = -1;
    }
    if (g_SavedStderr >= 0)
    {
        if (g_Redirected)
            dup2(g_SavedStderr, STDERR_FILENO);
        close(g_SavedStderr);
        g_SavedStderr = -1;
    }
    g_Redirected = false;
    ForgetLogFilePath();
}

void ForgetLogFilePath()
{
    if (g_LogFilePath != nullptr)
        ORVEX_FREE(kMemLog, g_LogFilePath);
    g_LogFilePath = nullptr;
}

bool OpenLogFileInShell()
{
    return ShellOpenFile(GetLogFilePath());
}

bool ShellOpenFile(const char* path, int* error)
{
    int failure = 0;
    if (error == nullptr)
        error = &failure;
    *error = EINVAL;
    if (path == nullptr || path[0] == '\0' || path[0] == '-')
        return false;
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(path), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, opener, nullptr, nullptr, argv, environ);
    if (spawned != 0)
    {
        *error = spawned;
        return false;
    }
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
    {
        *error = errno;
        return false;
    }
    if (WIFEXITED(status))
        *error = WEXITSTATUS(status) == 0 ? 0 : 0x10000 + WEXITSTATUS(status);
    else
        *error = 0x20000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return *error == 0;
}
