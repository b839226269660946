// Least form of the player shell's log-file and crash-handler start-up; the
// player layer calls these (see PlayerShell.h).

#include "Platform/Windows/PlayerShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
enum
{
    kPathSize = 1040,
};

orvex::CrashHandler* g_PlayerCrashHandler = nullptr;
// Copied at install: the crash path reads it without allocating.
char g_CrashLogPath[kPathSize];
char g_DefaultLogPath[kPathSize];

void WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0)
    {
        ssize_t n = write(fd, bytes, count);
        if (n <= 0)
            return;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}
} // namespace

int32_t SplitCommandLine(char* text, char** arguments, int32_t capacity)
{
    int32_t count = 0;
    char* p = text;
    while (*p != '\0' && count < capacity)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (*p == '\0')
            break;
        char* out = p;
        arguments[count++] = p;
        if (*p == '"')
        {
            ++p;
            arguments[count - 1] = out;
            while (*p != '\0' && *p != '"')
            {
                if (p[0] == '\\' && p[1] == '"')
                    ++p;
                *out++ = *p++;
            }
            if (*p == '"')
                ++p;
        }
        else
        {
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                *out++ = *p++;
        }
        bool end = *p == '\0';
        *out = '\0';
        if (!end)
            ++p;
    }
    return count;
}

void PrepareCommandLine(int32_t argc, const char* const* argv)
{
    ParseCommonCommandLineOptions(argc, argv);
}

const char* InitializeLogFile(const char* dataFolder)
{
    const char* path = nullptr;
    if (HasCommandLineArgument("nolog"))
        path = nullptr;
    else if (HasCommandLineArgument("logfile"))
        path = GetFirstValueForCommandLineArgument("logfile");
    else
    {
        orvex::CrashFormat(g_DefaultLogPath, sizeof(g_DefaultLogPath), "%s/output_log.txt",
                           dataFolder != nullptr ? dataFolder : ".");
        path = g_DefaultLogPath;
    }
    const char* effective = SetLogFilePath(path);
    // Only a regular file is removed: never "-" (standard output) and never a
    // device or other special file the option may name.
    struct stat status;
    if (effective[0] != '\0' && std::strcmp(effective, "-") != 0 && lstat(effective, &status) == 0 &&
        S_ISREG(status.st_mode))
        unlink(effective);
    return effective;
}

void PlayerCrashCallback(const char* reportFolderPath)
{
    static const char kBanner[] = "**** Crash! ****\n";
    WriteAll(STDOUT_FILENO, kBanner, sizeof(kBanner) - 1);
    if (g_CrashLogPath[0] == '\0' || std::strcmp(g_CrashLogPath, "-") == 0)
        return;
    const char* slash = std::strrchr(g_CrashLogPath, '/');
    const char* name = slash != nullptr ? slash + 1 : g_CrashLogPath;
    char target[kPathSize * 2];
    orvex::CrashFormat(target, sizeof(target), "%s%s", reportFolderPath, name);
    int source = open(g_CrashLogPath, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    int copy = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy >= 0)
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(source, buffer, sizeof(buffer))) > 0)
            WriteAll(copy, buffer, static_cast<size_t>(n));
        close(copy);
    }
    close(source);
}

bool InstallPlayerCrashHandler(const char* logPath, const char* engineVersion, const char* parentFolder)
{
    if (g_PlayerCrashHandler != nullptr)
        return false;
    char executableFolder[kPathSize] = ".";
    if (parentFolder == nullptr)
    {
        ssize_t n = readlink("/proc/self/exe", executableFolder, sizeof(executableFolder) - 1);
        if (n > 0)
        {
            executableFolder[n] = '\0';
            if (char* slash = std::strrchr(executableFolder, '/'))
                *slash = '\0';
        }
        parentFolder = executableFolder;
    }
    orvex::CrashFormat(g_CrashLogPath, sizeof(g_CrashLogPath), "%s", logPath != nullptr ? logPath : "");
    g_PlayerCrashHandler = ORVEX_NEW(orvex::CrashHandler, kMemDefault, nullptr, "Orvex Player",
                                     engineVersion != nullptr ? engineVersion : "", parentFolder);
    g_PlayerCrashHandler->SetCrashCallback(&PlayerCrashCallback, HasCommandLineArgument("silent-crashes") ||
                                                                     HasCommandLineArgument("no-dialogs"));
    bool installed = g_PlayerCrashHandler->Install();
    if (g_CrashLogPath[0] != '\0')
        g_PlayerCrashHandler->AttachFile(g_CrashLogPath, "Output log file");
    return installed;
}

void UninstallPlayerCrashHandler()
{
    ORVEX_DELETE(g_PlayerCrashHandler, kMemDefault);
    g_PlayerCrashHandler = nullptr;
    g_CrashLogPath[0] = '\0';
}
